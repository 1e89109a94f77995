"""register_schema: schemas written in YAML, usable at once as `schema=`."""

import itertools

import pytest

import vesk_yaml

_names = (f"test-schema-{n}" for n in itertools.count())


def register(text):
    """Registers `text` under a fresh name and returns the name."""
    name = next(_names)
    vesk_yaml.register_schema(name, text)
    return name


def rules(*pairs, extends=None):
    lines = [f"extends: {extends}"] if extends else []
    lines.append("rules:")
    for pattern, type_name in pairs:
        lines += [f"  - pattern: '{pattern}'", f"    type: {type_name}"]
    return "\n".join(lines) + "\n"


@pytest.mark.parametrize(
    "schema, text, expected",
    [
        # The documented example.
        (rules(("^0x[0-9a-fA-F]+$", "int"), extends="core"), "0x1F", 31),
        # \d is Unicode-aware: Arabic-Indic digits match.
        (rules(("^\\d+$", "null")), "١٢٣", None),
        # A rule is searched for, not matched against the whole text.
        (rules(("o", "null")), "box", None),
        (rules(("^o$", "null")), "box", "box"),
        # The first matching rule decides, even when its type cannot read the
        # text: the text then stays text.
        (rules(("^\\d", "int"), ("\\.", "float")), "1.5", "1.5"),
        (rules(("^\\d+$", "int"), ("\\.", "float")), "1.5", 1.5),
        (rules(("^y", "boolean"), ("^n", "bool")), "yes", True),
        (rules(("^-?[0-9]+$", "integer")), "-12", -12),
        (rules(("^x", "double")), "x", "x"),
        (rules(("^~", "string")), "~", "~"),
        # Texts no rule matches go to the base, named in any letter case.
        (rules(("^0x", "int"), extends="CORE"), "42", 42),
        (rules(("^0x", "int"), extends="Yaml11"), "yes", True),
        (rules(("^0x", "int"), extends="core"), "yes", "yes"),
        (rules(("^0o", "int"), extends="json"), "0x1F", "0x1F"),
        (rules(("^0x", "int"), extends="failsafe"), "42", "42"),
        # Without a base, or with a name that is not registered, they stay text.
        (rules(("^0x", "int")), "42", "42"),
        (rules(("^0x", "int"), extends="no-such-schema"), "true", "true"),
        ("name: ignored\nother: [1, 2]\n", "null", "null"),
    ],
)
def test_rules_type_plain_scalars(schema, text, expected):
    name = register(schema)
    value = vesk_yaml.safe_load(f"k: {text}\n", schema=name)["k"]
    assert value == expected and type(value) is type(expected)


def test_quoted_scalars_stay_text():
    name = register(rules(("^\\d+$", "int")))
    assert vesk_yaml.safe_load("- 1\n- '1'\n", schema=name) == [1, "1"]


def test_a_registered_schema_can_be_the_base_of_another():
    base = register(rules(("^0x[0-9a-f]+$", "int"), extends="core"))
    name = register(rules(("^on$", "bool"), extends=base))
    assert vesk_yaml.safe_load("[on, 0xff, 7, off]", schema=name) == [True, 255, 7, "off"]


def test_a_later_registration_replaces_the_earlier():
    name = register(rules(("^a$", "null")))
    assert vesk_yaml.safe_load("a", schema=name) is None
    vesk_yaml.register_schema(name, rules(("^a$", "bool")))
    assert vesk_yaml.safe_load("a", schema=name) == "a"  # bool cannot read "a"
    vesk_yaml.register_schema(name, rules(("^b$", "null")))
    assert vesk_yaml.safe_load("[a, b]", schema=name) == ["a", None]


def test_every_loader_takes_the_name():
    name = register(rules(("^0x", "int"), extends="core"))
    assert vesk_yaml.parse("x: 0x10", schema=name)["x"] == 16
    assert vesk_yaml.safe_loads("0x10\n---\n0x11", schema=name) == [16, 17]
    assert vesk_yaml.read_markdown_str("---\nx: 0x10\n---\n", schema=name) == ({"x": 16}, "")
    if hasattr(vesk_yaml, "YAML"):
        assert vesk_yaml.YAML(schema=name).safe_load("x: 0x10") == {"x": 16}


PATTERN = "Schema parse error: invalid schema pattern "


@pytest.mark.parametrize(
    "schema, message",
    [
        ("- a\n", "Schema parse error: schema must be a mapping"),
        ("", "Schema parse error: schema must be a mapping"),
        (" \u3000\n", "Schema parse error: schema must be a mapping"),
        ("just text\n", "Schema parse error: schema must be a mapping"),
        ("? [a]\n: 1\n", "Schema parse error: expected scalar"),
        ("extends: [core]\n", "Schema parse error: expected scalar"),
        ("rules: 1\n", "Schema parse error: 'rules' must be a sequence"),
        ("rules: [1]\n",
         "Schema parse error: each rule must be a mapping with 'pattern' and 'type'"),
        ("rules: [{}]\n", "Schema parse error: rule missing 'pattern'"),
        ("rules: [{type: int}]\n", "Schema parse error: rule missing 'pattern'"),
        ("rules: [{pattern: x}]\n", "Schema parse error: rule missing 'type'"),
        ("rules: [{pattern: [x], type: int}]\n", "Schema parse error: expected scalar"),
        ("rules: [{pattern: x, type: Int}]\n",
         "Schema parse error: invalid schema type 'Int'. Valid: null, bool, int, float, str"),
        # The first failure ends the reading: the bad type is met before the
        # missing pattern.
        ("rules: [{type: number}]\n",
         "Schema parse error: invalid schema type 'number'. Valid: null, bool, int, float, str"),
        ("a: 1\na: 2\n", "Schema parse error: duplicate key: a"),
        ("a: [\n", "Schema parse error: YAML parse error: "),
        ("rules: [{pattern: '[a[b]]', type: int}]\n", PATTERN + "'[a[b]]': "),
        ("rules: [{pattern: '[a-z&&[^aeiou]]', type: int}]\n", PATTERN + "'[a-z&&[^aeiou]]': "),
        ("rules: [{pattern: '\\Qa.b\\E', type: int}]\n", PATTERN + "'\\Qa.b\\E': "),
        ("rules: [{pattern: '[a', type: int}]\n", PATTERN + "'[a': "),
    ],
)
def test_refused_schemas_raise_and_store_nothing(schema, message):
    name = next(_names)
    with pytest.raises(vesk_yaml.YamlParseError) as caught:
        vesk_yaml.register_schema(name, schema)
    assert str(caught.value).startswith(message)
    if not message.endswith(": "):
        assert str(caught.value) == message
    with pytest.raises(vesk_yaml.YamlTypeError):
        vesk_yaml.safe_load("a", schema=name)
    if hasattr(vesk_yaml, "YAML"):
        with pytest.raises(vesk_yaml.YamlTypeError):
            vesk_yaml.YAML(schema=name)


def test_a_refused_text_leaves_an_earlier_registration_in_place():
    name = register(rules(("^a$", "null")))
    with pytest.raises(vesk_yaml.YamlParseError):
        vesk_yaml.register_schema(name, "rules: 1")
    assert vesk_yaml.safe_load("a", schema=name) is None


def test_messages_are_not_translated():
    try:
        vesk_yaml.set_language("ja-JP")
        with pytest.raises(vesk_yaml.YamlParseError, match="^Schema parse error: schema must"):
            vesk_yaml.register_schema(next(_names), "[]")
    finally:
        vesk_yaml.set_language("en")


@pytest.mark.parametrize(
    "args, parameter",
    [((1, "rules: []"), "name"), (("n", b"rules: []"), "schema_yaml"), ((None, ""), "name")],
)
def test_arguments_must_be_str(args, parameter):
    with pytest.raises(TypeError) as caught:
        vesk_yaml.register_schema(*args)
    assert f"while processing '{parameter}'" in getattr(caught.value, "__notes__", [""])[0]


def test_keyword_arguments():
    name = next(_names)
    assert vesk_yaml.register_schema(schema_yaml=rules(("^z$", "null")), name=name) is None
    assert vesk_yaml.safe_load("z", schema=name) is None


def test_the_doc_example_registers_as_documented():
    doc = vesk_yaml.register_schema.__doc__
    head, rest = doc.split("\n\n", 1)
    assert head == "Register a YAML Schema Language schema under a name."
    assert rest.startswith("`schema_yaml` is a schema definition in YAML format:\n```yaml\n")
    example = rest.split("```yaml\n", 1)[1].split("```", 1)[0]
    assert rest.endswith('Once registered, the schema can be used as `YAML(schema="myapp")`.')
    name = next(_names)
    vesk_yaml.register_schema(name, example)
    assert vesk_yaml.safe_load("[0x1F, 0xg, 12, true]", schema=name) == [31, "0xg", 12, True]
