"""The API description records exported by the library, read through ctypes
and checked against the module's real attributes, signatures and doc
strings."""

import ctypes
import inspect
import io
import json
import re
import shutil
import struct
import subprocess

import pytest

import vesk_yaml

SYMBOL = re.compile(r"^PYO3_INTROSPECTION_1_(\d+)$")


MODULE_PATH = vesk_yaml.__file__


@pytest.fixture(scope="module")
def records():
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm is needed to list the library's symbols")
    listing = subprocess.run(
        [nm, "-D", "--defined-only", MODULE_PATH],
        capture_output=True, text=True, check=True,
    ).stdout
    exported = [line.split()[-1] for line in listing.splitlines() if line.split()]
    # The library exports its init function and the records, nothing else.
    assert {name for name in exported if not SYMBOL.match(name)} == {"PyInit_vesk_yaml"}
    names = [name for name in exported if SYMBOL.match(name)]
    library = ctypes.CDLL(MODULE_PATH)
    result = []
    for name in names:
        (length,) = struct.unpack("<I", bytes((ctypes.c_ubyte * 4).in_dll(library, name)))
        raw = bytes((ctypes.c_ubyte * (4 + length)).in_dll(library, name))[4:]
        text = raw.decode("utf-8")
        result.append((name, text, json.loads(text)))
    return result


# The module's functions and classes once every one is built, and the methods
# each class has records for.
FUNCTION_COUNT = 25
CLASS_METHODS = {
    "YamlStream": ["__iter__", "__next__", "__repr__", "__del__", "close"],
    "YamlDocument": [
        "__contains__", "__delitem__", "__enter__", "__exit__", "__getitem__", "__iter__",
        "__len__", "__repr__", "__setitem__", "__str__", "_append_path", "_delete_path",
        "_insert_path", "_rename_path", "_revision", "_scalar_paths", "_set_path",
        "_walk_paths", "flush_source", "get", "reparse", "root_type", "source", "to_dict",
        "to_json", "to_yaml", "to_yaml_with_options", "validate", "version",
    ],
    "YAML": [
        "__new__", "parse", "safe_load", "safe_loads", "parse_file", "parse_all_docs",
        "load_stream", "load_stream_file", "dump_stream", "dump_file",
    ],
    "StreamIterator": ["__iter__", "__next__"],
}
# Methods whose records carry no doc text.
UNDOCUMENTED = {
    ("YamlDocument", "__exit__"), ("YamlStream", "__iter__"), ("YamlStream", "__next__"),
    ("YamlStream", "__repr__"), ("YamlStream", "__del__"),
}
COMPLETE = sum(
    callable(getattr(vesk_yaml, name)) and not isinstance(getattr(vesk_yaml, name), type)
    for name in vesk_yaml.__all__
) >= FUNCTION_COUNT


def by_id(records):
    return {record["id"]: record for _, _, record in records if "id" in record}


def constant_value(expr):
    assert expr["type"] == "constant"
    kind = expr["kind"]
    if kind == "none":
        return None
    if kind == "int":
        return int(expr["value"])
    return expr["value"]


def walk_expressions(node):
    """Yields every expression object inside a record."""
    if isinstance(node, dict):
        if "type" in node and node["type"] in ("constant", "name", "attribute", "id", "subscript", "binop"):
            yield node
        for value in node.values():
            yield from walk_expressions(value)
    elif isinstance(node, list):
        for value in node:
            yield from walk_expressions(value)


def test_records_are_compact_json_with_ordered_keys(records):
    assert records
    for name, text, record in records:
        assert json.dumps(record, separators=(",", ":"), ensure_ascii=False) == text, name
        assert list(record) == sorted(record), name
        for entry in record.get("arguments", {}).get("args", []):
            assert list(entry) == sorted(entry), name
        for expr in walk_expressions(record):
            assert next(iter(expr)) == "type", name


def test_one_module_record_whose_members_are_the_module_contents(records):
    modules = [record for _, _, record in records if record["type"] == "module"]
    assert len(modules) == 1
    module = modules[0]
    assert module["name"] == "vesk_yaml"
    assert module["doc"] == vesk_yaml.__doc__
    assert module["incomplete"] is False

    ids = by_id(records)
    exceptions, items = module["members"][:10], module["members"][10:]
    assert exceptions == ["vesk_yaml" + name for name in vesk_yaml.__all__[:10]]
    assert [ids[item]["name"] for item in items] == vesk_yaml.__all__[10:]


def test_ids_and_symbol_numbers_are_unique(records):
    numbers = [SYMBOL.match(name).group(1) for name, _, _ in records]
    assert len(set(numbers)) == len(numbers)
    ids = [record["id"] for _, _, record in records if "id" in record]
    assert len(set(ids)) == len(ids)
    for record_id in ids:
        assert 0 <= int(record_id) < 2**64


def test_function_records_match_the_functions(records):
    functions = [record for _, _, record in records if record["type"] == "function" and "parent" not in record]
    assert sorted(record["name"] for record in functions) == sorted(
        name for name in vesk_yaml.__all__[10:] if callable(getattr(vesk_yaml, name))
        and not isinstance(getattr(vesk_yaml, name), type)
    )
    for record in functions:
        fn = getattr(vesk_yaml, record["name"])
        assert record["doc"] == fn.__doc__
        parameters = list(inspect.signature(fn).parameters.values())
        args = record["arguments"]["args"]
        assert [arg["name"] for arg in args] == [p.name for p in parameters]
        for arg, parameter in zip(args, parameters):
            if parameter.default is inspect.Parameter.empty:
                assert "default" not in arg
            else:
                assert constant_value(arg["default"]) == parameter.default


FINAL = {"type": "attribute", "value": {"type": "name", "id": "typing"}, "attr": "final"}


def class_named(name):
    """The class of a record: a module attribute, or YamlStream, which the
    module does not hold (its objects come from YAML.load_stream)."""
    if name == "YamlStream":
        import io

        stream = vesk_yaml.YAML().load_stream(io.StringIO(""))
        stream.close()
        return type(stream)
    return getattr(vesk_yaml, name)


def test_class_records_match_the_classes(records):
    classes = [record for _, _, record in records if record["type"] == "class"]
    assert classes
    for record in classes:
        cls = class_named(record["name"])
        assert isinstance(cls, type)
        assert record["decorators"] == [FINAL]
        # The doc as the interpreter shows it: a constructor's text signature
        # is the record's parameters, not part of its doc.
        assert record["doc"] == cls.__doc__
        assert "\n--\n" not in record["doc"]


# Doc texts the interpreter gives slot wrappers that changed between the
# supported versions (3.11 on). One abi3 module serves them all, so its
# record holds one of the texts and the running interpreter another.
SLOT_WRAPPER_DOCS = {
    "__contains__": {"Return key in self.", "Return bool(key in self)."},  # 3.11-3.12, 3.13-
}


def test_method_records_match_the_methods(records):
    ids = by_id(records)
    by_class = {}
    for _, _, record in records:
        if "parent" in record:
            assert "id" not in record
            by_class.setdefault(ids[record["parent"]]["name"], []).append(record)
    assert by_class
    for class_name, methods in by_class.items():
        cls = class_named(class_name)
        defined = {name for name in vars(cls) if name not in ("__doc__", "__module__")}
        assert {record["name"] for record in methods} == defined
        for record in methods:
            method = getattr(cls, record["name"])
            if record["name"] == "__new__":
                # The constructor: documented by the class doc, receiver "cls",
                # parameters those of the class's signature.
                assert record["doc"] == cls.__doc__
                assert record["arguments"]["posonlyargs"] == [{"name": "cls"}]
                assert record["returns"] == {"type": "id", "id": next(
                    r["id"] for r in ids.values() if r["type"] == "class" and r["name"] == class_name)}
                parameters = list(inspect.signature(cls).parameters.values())
            else:
                if type(method).__name__ == "wrapper_descriptor" and record["name"] in SLOT_WRAPPER_DOCS:
                    accepted = SLOT_WRAPPER_DOCS[record["name"]]
                    assert method.__doc__ in accepted, record["name"]
                    assert record.get("doc") in accepted, record["name"]
                elif "doc" in record or not record["name"].startswith("__"):
                    assert record.get("doc") == method.__doc__, record["name"]
                elif type(method).__name__ == "method_descriptor":
                    # A method of the class's own without a doc text.
                    assert method.__doc__ is None, record["name"]
                else:
                    # A slot row without a doc of its own: the interpreter's
                    # wrapper documents it.
                    assert class_name == "YamlStream", record["name"]
                assert record["arguments"]["posonlyargs"] == [{"name": "self"}]
                parameters = list(inspect.signature(method).parameters.values())[1:]
            args = record["arguments"]["args"]
            assert [arg["name"] for arg in args] == [p.name for p in parameters]
            for arg, parameter in zip(args, parameters):
                if parameter.default is inspect.Parameter.empty:
                    assert "default" not in arg
                else:
                    assert constant_value(arg["default"]) == parameter.default


def test_the_records_cover_the_whole_surface(records):
    kinds = [record["type"] for _, _, record in records]
    classes = {r["name"]: r for _, _, r in records if r["type"] == "class"}
    ids = by_id(records)
    methods = {}
    for _, _, record in records:
        if "parent" in record:
            methods.setdefault(ids[record["parent"]]["name"], []).append(record)
    # Only the expected methods have records, and only those without a doc
    # text lack one.
    for class_name, rows in methods.items():
        assert {row["name"] for row in rows} <= set(CLASS_METHODS[class_name])
        for row in rows:
            assert ("doc" in row) == ((class_name, row["name"]) not in UNDOCUMENTED)
    if not COMPLETE:
        pytest.skip("the module does not have all its functions yet")
    # One module record, a record for each of the four classes (there is no
    # NumPy container class to describe), the 25 functions and 46 methods.
    assert kinds.count("module") == 1
    assert sorted(classes) == sorted(CLASS_METHODS)
    assert kinds.count("function") == FUNCTION_COUNT + 46
    assert {name: sorted(r["name"] for r in rows) for name, rows in methods.items()} == {
        name: sorted(rows) for name, rows in CLASS_METHODS.items()}
    assert len(records) == 76


def test_yaml_new_returns_the_class(records):
    found = [r for _, _, r in records if r.get("name") == "__new__" and "parent" in r]
    if not found and not COMPLETE:
        pytest.skip("YAML is not built yet")
    (record,) = found
    assert record["returns"] == {"type": "id", "id": record["parent"]}


STR = {"type": "constant", "kind": "str", "value": "str"}
NONE = {"type": "constant", "kind": "none"}
LOAD_OPTIONS = [
    {"annotation": STR, "default": {"type": "constant", "kind": "str", "value": "core"}, "name": "schema"},
    {"annotation": {"type": "constant", "kind": "str", "value": "int"},
     "default": {"type": "constant", "kind": "int", "value": "1000"}, "name": "max_depth"},
    {"annotation": {"type": "constant", "kind": "str", "value": "bool"},
     "default": {"type": "constant", "kind": "bool", "value": False}, "name": "allow_duplicate_keys"},
]
PARSE_OPTIONS = [
    {"annotation": {"type": "constant", "kind": "str", "value": "bool"},
     "default": {"type": "constant", "kind": "bool", "value": True}, "name": "resolve_merges"},
] + LOAD_OPTIONS


@pytest.mark.parametrize(
    "name, arguments, returns",
    [
        ("clear_tag_handlers", [], NONE),
        ("get_language", [], STR),
        ("list_languages", [], {"type": "constant", "kind": "str", "value": "list[str]"}),
        ("negotiate_language",
         [{"annotation": {"type": "constant", "kind": "str", "value": "list[str]"}, "name": "user_locales"},
          {"annotation": STR, "default": {"type": "constant", "kind": "str", "value": "en"}, "name": "default"}],
         STR),
        ("set_language", [{"annotation": STR, "name": "lang"}],
         {"type": "constant", "kind": "str", "value": "None"}),
        ("parse",
         [{"annotation": {"type": "constant", "kind": "str", "value": "str | bytes"}, "name": "yaml"}]
         + PARSE_OPTIONS,
         {"type": "constant", "kind": "str", "value": "YamlDocument"}),
        ("safe_loads",
         [{"annotation": STR, "name": "yaml"}] + LOAD_OPTIONS,
         {"type": "constant", "kind": "str", "value": "list[dict[str, Any] | list[Any]]"}),
        ("validate_custom_types",
         [{"annotation": {"type": "constant", "kind": "str", "value": "Py<PyAny>"}, "name": "obj"}],
         NONE),
        ("register_tag",
         [{"annotation": STR, "name": "name"},
          {"annotation": {"type": "constant", "kind": "str", "value": "Py<PyAny>"}, "name": "handler"},
          {"annotation": {"type": "constant", "kind": "str", "value": "u32"},
           "default": {"type": "constant", "kind": "int", "value": "0"}, "name": "priority"}],
         NONE),
        ("clear_type_handlers", [], NONE),
        ("detect_language", [], STR),
        ("register_type",
         [{"annotation": STR, "name": "name"},
          {"annotation": {"type": "constant", "kind": "str", "value": "Py<PyAny>"}, "name": "handler"}],
         NONE),
        ("remove_tag", [{"annotation": STR, "name": "name"}], NONE),
        ("remove_type", [{"annotation": STR, "name": "name"}], NONE),
        ("parse_all_docs",
         [{"annotation": STR, "name": "yaml"}] + PARSE_OPTIONS,
         {"type": "constant", "kind": "str", "value": "list[YamlDocument]"}),
        ("parse_file",
         [{"annotation": STR, "name": "path"}] + LOAD_OPTIONS,
         {"type": "constant", "kind": "str", "value": "YamlDocument"}),
        ("safe_load",
         [{"annotation": STR, "name": "yaml"}] + LOAD_OPTIONS,
         {"type": "constant", "kind": "str", "value": "dict[str, Any] | list[Any]"}),
        ("dump_file",
         [{"annotation": {"type": "constant", "kind": "str", "value": "Any"}, "name": "data"},
          {"annotation": STR, "name": "path"}],
         {"type": "constant", "kind": "str", "value": "None"}),
        ("safe_dump",
         [{"annotation": {"type": "constant", "kind": "str", "value": "dict[str, Any] | list[Any]"},
           "name": "data"}],
         STR),
        ("from_dict",
         [{"annotation": {"type": "constant", "kind": "str", "value": "dict[str, Any] | list[Any]"},
           "name": "data"}],
         STR),
        ("from_json", [{"annotation": STR, "name": "json_str"}], STR),
        ("read_markdown",
         [{"annotation": STR, "name": "path"}] + LOAD_OPTIONS[:2],
         {"type": "constant", "kind": "str", "value": "tuple[dict[str, Any] | None, str]"}),
        ("read_markdown_str",
         [{"annotation": STR, "name": "content"}] + LOAD_OPTIONS[:2],
         {"type": "constant", "kind": "str", "value": "tuple[dict[str, Any] | None, str]"}),
        ("register_schema",
         [{"annotation": STR, "name": "name"}, {"annotation": STR, "name": "schema_yaml"}],
         NONE),
    ],
)
def test_function_record_annotations(records, name, arguments, returns):
    found = [r for _, _, r in records
             if r["type"] == "function" and r["name"] == name and "parent" not in r]
    if not found:
        pytest.skip(f"{name} is not built yet")
    (record,) = found
    assert record["arguments"] == {"args": arguments}
    assert record["returns"] == returns


def test_path_walk_records_return_a_list_of_any(records):
    list_of_any = {
        "type": "subscript",
        "value": {"type": "attribute", "value": {"type": "name", "id": "builtins"}, "attr": "list"},
        "slice": {"type": "attribute", "value": {"type": "name", "id": "typing"}, "attr": "Any"},
    }
    found = {r["name"]: r for _, _, r in records if r["type"] == "function" and "parent" in r}
    for name in ("_walk_paths", "_scalar_paths"):
        assert found[name]["returns"] == list_of_any
        assert found[name]["arguments"] == {"args": [], "posonlyargs": [{"name": "self"}]}
