"""Import, the module's contents and their order, and the exception classes."""

import importlib.util
import inspect

import pytest

import vesk_yaml

EXCEPTIONS = [
    # name, direct base
    ("YamlDuplicateKeyError", ValueError),
    ("YamlEditError", ValueError),
    ("YamlMaxDepthError", ValueError),
    ("YamlParseError", ValueError),
    ("YamlPathError", ValueError),
    ("YamlSerializeError", ValueError),
    ("YamlTagError", ValueError),
    ("YamlTagSkip", "YamlTagError"),
    ("YamlTypeError", TypeError),
    ("YamlValidateError", ValueError),
]

# Every module function with its text signature and the start of its doc text.
# Functions that are not built yet are skipped until their row exists.
FUNCTIONS = [
    ("clear_tag_handlers", "()", "Clear all tag handlers."),
    ("clear_type_handlers", "()", "Clear all custom type handlers."),
    ("detect_language", "()", "Detect the system default language."),
    ("dump_file", "(data, path)", "Serialize a Python object to YAML and write to a file."),
    ("from_dict", "(data)", "Convert a Python dict/list to a YAML string"),
    ("from_json", "(json_str)", "Convert a JSON string to a YAML string."),
    ("get_language", "()", "Return the current error message language."),
    ("list_languages", "()", "List supported language codes."),
    ("negotiate_language", '(user_locales, default="en")',
     "Negotiate a language from user locale list and default."),
    ("parse", '(yaml, resolve_merges=True, schema="core", max_depth=1000, '
              "allow_duplicate_keys=False)", "Parse a YAML string (str or bytes)"),
    ("parse_all_docs", '(yaml, resolve_merges=True, schema="core", max_depth=1000, '
                       "allow_duplicate_keys=False)", "Parse a multi-document YAML stream"),
    ("parse_file", '(path, schema="core", max_depth=1000, allow_duplicate_keys=False)',
     "Parse a YAML file"),
    ("parse_stream", "(yaml, on_event=None, max_depth=1000)", "Event-stream parsing."),
    ("read_markdown", '(path, schema="core", max_depth=1000)', "Read a Markdown file"),
    ("read_markdown_str", '(content, schema="core", max_depth=1000)',
     "Extract YAML front matter from a Markdown string"),
    ("register_schema", "(name, schema_yaml)", "Register a YAML Schema Language schema"),
    ("register_tag", "(name, handler, priority=0)", "Register a custom tag handler."),
    ("register_type", "(name, handler)", "Register a custom type handler"),
    ("remove_tag", "(name)", "Remove a specific tag handler."),
    ("remove_type", "(name)", "Remove a specific custom type handler."),
    ("safe_dump", "(data)", "Serialize a Python dict/list to a YAML string."),
    ("safe_load", '(yaml, schema="core", max_depth=1000, allow_duplicate_keys=False)',
     "Parse YAML into a Python dict/list"),
    ("safe_loads", '(yaml, schema="core", max_depth=1000, allow_duplicate_keys=False)',
     "Parse a multi-document YAML stream into a list"),
    ("set_language", "(lang)", "Set the error message language."),
    ("validate_custom_types", "(obj)", "Validate a Python object against all registered"),
]
FUNCTION_NAMES = [row[0] for row in FUNCTIONS]
CLASS_NAMES = ["YamlDocument", "YAML", "StreamIterator"]

# While functions are still being built, the checks below skip what is not
# there yet; once the module has as many functions as the list above, every
# name must be present and a missing one fails.
COMPLETE = sum(
    callable(getattr(vesk_yaml, name)) and not isinstance(getattr(vesk_yaml, name), type)
    for name in vesk_yaml.__all__
) >= len(FUNCTION_NAMES)


@pytest.mark.parametrize("name, base", EXCEPTIONS)
def test_exception_class(name, base):
    cls = getattr(vesk_yaml, name)
    if isinstance(base, str):
        base = getattr(vesk_yaml, base)
    assert cls.__bases__ == (base,)
    assert cls.__name__ == name
    assert cls.__module__ == "vesk_yaml"
    assert cls.__doc__ is None
    error = cls("the message")
    assert str(error) == "the message"
    assert error.args == ("the message",)


def test_exception_families():
    assert issubclass(vesk_yaml.YamlTagSkip, ValueError)
    assert issubclass(vesk_yaml.YamlTypeError, TypeError)
    assert not issubclass(vesk_yaml.YamlTypeError, ValueError)


def test_all_lists_exceptions_then_classes_then_functions_in_order():
    names = vesk_yaml.__all__
    assert names[:10] == [name for name, _ in EXCEPTIONS]
    classes = [n for n in names[10:] if n in CLASS_NAMES]
    assert classes == [n for n in CLASS_NAMES if n in classes]
    functions = names[10 + len(classes):]
    assert names[10:10 + len(classes)] == classes
    assert functions == sorted(functions)
    assert set(functions) <= set(FUNCTION_NAMES)
    assert len(set(names)) == len(names)
    for name in names:
        assert hasattr(vesk_yaml, name)
    assert "YamlStream" not in names and not hasattr(vesk_yaml, "YamlStream")


def test_all_is_the_complete_surface():
    if not COMPLETE:
        pytest.skip("the module does not have all its functions yet")
    expected = [name for name, _ in EXCEPTIONS] + CLASS_NAMES + FUNCTION_NAMES
    assert len(expected) == 38
    assert vesk_yaml.__all__ == expected


def test_module_doc_has_two_paragraphs():
    first, second = vesk_yaml.__doc__.split("\n\n")
    assert "native" in first or "C++" in first
    assert second == "vesk-yaml: high-performance YAML parsing with perfect round-trip support."


@pytest.mark.parametrize("name, signature, doc_start", FUNCTIONS)
def test_function_signature_and_doc(name, signature, doc_start):
    if not hasattr(vesk_yaml, name) and not COMPLETE:
        pytest.skip(f"{name} is not built yet")
    fn = getattr(vesk_yaml, name)
    assert fn.__name__ == name
    assert fn.__module__ == "vesk_yaml"
    assert fn.__self__ is vesk_yaml
    assert fn.__text_signature__ == signature
    assert fn.__doc__.startswith(doc_start)
    # The signature is usable by tools, and agrees with the binding: every
    # parameter may be passed by keyword.
    for parameter in inspect.signature(fn).parameters.values():
        assert parameter.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD


def test_a_second_module_object_shares_the_classes():
    # Multi-phase initialisation lets one process hold several module objects
    # from the same library; they must agree on the class objects, or an
    # exception raised through one could not be caught through the other.
    location = importlib.util.spec_from_file_location("vesk_yaml", vesk_yaml.__file__)
    other = importlib.util.module_from_spec(location)
    location.loader.exec_module(other)
    assert other is not vesk_yaml
    assert other.__all__ == vesk_yaml.__all__
    for name, _ in EXCEPTIONS:
        assert getattr(other, name) is getattr(vesk_yaml, name)
    assert other.list_languages.__self__ is other
