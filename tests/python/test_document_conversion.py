"""YamlDocument as plain values: to_dict, to_json and validate (through the
json and jsonschema modules), and the path walks _walk_paths and
_scalar_paths."""

import json
import sys

import jsonschema
import pytest

import vesk_yaml


@pytest.fixture(autouse=True)
def english_and_no_type_handlers():
    vesk_yaml.clear_type_handlers()
    yield
    vesk_yaml.clear_type_handlers()
    vesk_yaml.set_language("en")


class Failing:
    """A type handler whose from_yaml raises: the document does not convert."""

    python_type = None

    def can_parse(self, text):
        return True

    def from_yaml(self, text):
        raise LookupError(f"cannot read {text}")


def failing_document():
    vesk_yaml.register_type("!bad", Failing())
    return vesk_yaml.parse("a: !bad x\n")


class TestToDict:
    @pytest.mark.parametrize(
        "text, schema, expected",
        [
            ("a: 1\nb: [x, 2.5, null, true]\n", "core", {"a": 1, "b": ["x", 2.5, None, True]}),
            ("a: 1\nb: [x, yes]\n", "failsafe", {"a": "1", "b": ["x", "yes"]}),
            ("a: yes\n", "yaml1.1", {"a": True}),
            ("- 1\n- '1'\n", "core", [1, "1"]),
            ("42", "core", 42),
            ("", "core", None),
            ("a: &x 1\nb: *x\n", "core", {"a": 1, "b": 1}),
            ("a: &x 1\nb: *x\nc: &x 2\nd: *x\n", "core", {"a": 1, "b": 1, "c": 2, "d": 2}),
            ("k: &x [1, *x]\n", "core", {"k": [1, [1, None]]}),
            ("base: &b {x: 1}\nc:\n  <<: *b\n  y: 2\n", "core", {"base": {"x": 1}, "c": {"x": 1, "y": 2}}),
            ("v: !!str 1.10\n", "json", {"v": "1.10"}),
        ],
    )
    def test_the_whole_document_as_values(self, text, schema, expected):
        assert vesk_yaml.parse(text, schema=schema).to_dict() == expected

    def test_each_call_builds_new_values_and_changes_nothing(self):
        doc = vesk_yaml.parse("a: &x {k: [1]}\nb: *x\n")
        first = doc.to_dict()
        assert first["a"] is not first["b"]
        first["a"]["k"].append(2)
        assert doc.to_dict() == {"a": {"k": [1]}, "b": {"k": [1]}}
        assert doc._revision() == 0

    def test_nested_aliases_stop_at_the_expansion_budget(self):
        lines = ["l0: &l0 [lol]"]
        for level in range(1, 10):
            lines.append(f"l{level}: &l{level} [" + ", ".join([f"*l{level - 1}"] * 9) + "]")
        doc = vesk_yaml.parse("\n".join(lines))
        with pytest.raises(vesk_yaml.YamlParseError, match="alias expansion exceeds its limit of 1000000"):
            doc.to_dict()
        # Item access expands against the same budget.
        with pytest.raises(vesk_yaml.YamlParseError, match="1000000"):
            doc["l9"]

    def test_a_handler_failure_passes_unchanged(self):
        with pytest.raises(LookupError, match="^cannot read x$"):
            failing_document().to_dict()

    def test_no_arguments(self):
        with pytest.raises(TypeError):
            vesk_yaml.parse("a: 1").to_dict(1)


class TestToJson:
    TEXT = "a: 1\nb: [x, y]\nc: {d: null, e: 2.5, f: \u00e9}\n"

    @pytest.mark.parametrize("indent", [2, 0, 7])
    def test_equals_json_dumps_of_the_value(self, indent):
        doc = vesk_yaml.parse(self.TEXT)
        expected = json.dumps(doc.to_dict(), indent=indent)
        assert doc.to_json(indent) == expected
        assert doc.to_json(indent=indent) == expected

    def test_default_indent_is_two(self):
        doc = vesk_yaml.parse(self.TEXT)
        assert doc.to_json() == json.dumps(doc.to_dict(), indent=2)

    def test_index_objects_are_accepted(self):
        class Three:
            def __index__(self):
                return 3

        doc = vesk_yaml.parse(self.TEXT)
        assert doc.to_json(Three()) == json.dumps(doc.to_dict(), indent=3)

    @pytest.mark.parametrize(
        "indent, exception",
        [(None, TypeError), ("2", TypeError), (2.0, TypeError), (-1, OverflowError), (2**64, OverflowError)],
    )
    def test_indent_must_be_an_unsigned_integer(self, indent, exception):
        with pytest.raises(exception) as caught:
            vesk_yaml.parse("a: 1").to_json(indent)
        assert caught.value.__notes__ == ["while processing 'indent'"]

    def test_the_document_converts_before_indent_is_looked_at(self):
        with pytest.raises(LookupError):
            failing_document().to_json(None)

    def test_only_indent_is_passed_to_dumps(self, monkeypatch):
        seen = []

        def dumps(*args, **kwargs):
            seen.append((args, kwargs))
            return "text"

        monkeypatch.setattr(json, "dumps", dumps)
        assert vesk_yaml.parse("a: [1]").to_json(5) == "text"
        assert seen == [(({"a": [1]},), {"indent": 5})]

    def test_failures_of_dumps_pass_unchanged(self, monkeypatch):
        class Custom:
            python_type = None

            def can_parse(self, text):
                return True

            def from_yaml(self, text):
                return {1, 2}  # json cannot write a set

        vesk_yaml.register_type("!set", Custom())
        with pytest.raises(TypeError, match="not JSON serializable"):
            vesk_yaml.parse("a: !set x").to_json()

    def test_dumps_must_give_a_str(self, monkeypatch):
        class Text(str):
            pass

        monkeypatch.setattr(json, "dumps", lambda value, indent: Text("sub"))
        result = vesk_yaml.parse("a: 1").to_json()
        assert result == "sub" and type(result) is str
        monkeypatch.setattr(json, "dumps", lambda value, indent: b"bytes")
        with pytest.raises(TypeError, match="bytes"):
            vesk_yaml.parse("a: 1").to_json()


OBJECT_SCHEMA = {"type": "object", "properties": {"a": {"type": "integer"}}, "required": ["a"]}


class TestValidate:
    @pytest.mark.parametrize("schema", [OBJECT_SCHEMA, json.dumps(OBJECT_SCHEMA)])
    def test_a_valid_document_gives_none(self, schema):
        doc = vesk_yaml.parse("a: 1\nb: x\n")
        assert doc.validate(schema) is None
        assert doc.validate(schema=schema) is None

    @pytest.mark.parametrize(
        "text, schema",
        [
            ("- 1\n", json.dumps({"type": "object"})),
            ("a: x\n", OBJECT_SCHEMA),
            ("b: 1\n", OBJECT_SCHEMA),
            ("a: 1\n", {"type": 12}),  # the schema itself is invalid
        ],
    )
    def test_the_validators_message_becomes_a_validate_error(self, text, schema):
        doc = vesk_yaml.parse(text)
        given = json.loads(schema) if isinstance(schema, str) else schema
        with pytest.raises((jsonschema.ValidationError, jsonschema.SchemaError)) as expected:
            jsonschema.validate(instance=doc.to_dict(), schema=given)
        with pytest.raises(vesk_yaml.YamlValidateError) as caught:
            doc.validate(schema)
        assert caught.value.args == (expected.value.message,)
        assert isinstance(caught.value, ValueError)

    def test_the_message_stays_in_the_validators_words(self):
        vesk_yaml.set_language("ja-JP")
        with pytest.raises(vesk_yaml.YamlValidateError, match="is not of type 'object'"):
            vesk_yaml.parse("- 1").validate({"type": "object"})

    def test_a_str_that_is_not_json_fails_in_json(self):
        with pytest.raises(json.JSONDecodeError):
            vesk_yaml.parse("a: 1").validate("not json")

    def test_schema_is_required(self):
        with pytest.raises(TypeError, match="missing 1 required argument: 'schema'"):
            vesk_yaml.parse("a: 1").validate()

    def test_the_document_converts_before_the_schema_is_read(self):
        with pytest.raises(LookupError):
            failing_document().validate("not json")

    def test_the_validator_is_called_with_instance_and_schema_only(self, monkeypatch):
        seen = []

        def validate(*args, **kwargs):
            seen.append((args, kwargs))
            return "ignored"

        monkeypatch.setattr(jsonschema, "validate", validate)
        schema = object()
        assert vesk_yaml.parse("a: [1]").validate(schema) is None
        assert seen == [((), {"instance": {"a": [1]}, "schema": schema})]

    class NoStr(Exception):
        def __str__(self):
            raise RuntimeError("no text")

    class WithMessage(Exception):
        def __init__(self, message):
            super().__init__("display")
            self.message = message

    @pytest.mark.parametrize(
        "raised, message",
        [
            (ValueError("plain"), "ValueError: plain"),
            (WithMessage("own words"), "own words"),
            (WithMessage(5), "TestValidate.WithMessage: display"),
            (NoStr(), "TestValidate.NoStr: <exception str() failed>"),
        ],
    )
    def test_message_of_any_validator_exception(self, monkeypatch, raised, message):
        def validate(instance, schema):
            raise raised

        monkeypatch.setattr(jsonschema, "validate", validate)
        with pytest.raises(vesk_yaml.YamlValidateError) as caught:
            vesk_yaml.parse("a: 1").validate({})
        assert caught.value.args == (message,)

    def test_interrupts_are_not_verdicts(self, monkeypatch):
        def validate(instance, schema):
            raise KeyboardInterrupt

        monkeypatch.setattr(jsonschema, "validate", validate)
        with pytest.raises(KeyboardInterrupt):
            vesk_yaml.parse("a: 1").validate({})

    def test_a_missing_jsonschema_is_pythons_import_error(self, monkeypatch):
        monkeypatch.setitem(sys.modules, "jsonschema", None)
        with pytest.raises(ImportError):
            vesk_yaml.parse("a: 1").validate({})

    def test_the_validator_may_read_the_same_document(self, monkeypatch):
        doc = vesk_yaml.parse("a: 1\nb: [2]\n")
        seen = []

        def validate(instance, schema):
            seen.append((doc["a"], doc.to_dict(), doc.to_json(0), doc._walk_paths()))

        monkeypatch.setattr(jsonschema, "validate", validate)
        doc.validate({})
        assert seen == [(1, {"a": 1, "b": [2]}, '{\n"a": 1,\n"b": [\n2\n]\n}',
                         [(), ("a",), ("b",), ("b", 0)])]


@pytest.mark.parametrize(
    "text, every_node, value_nodes",
    [
        (
            "a: 1\nb:\n  - x\n  - {c: 2}\n",
            [(), ("a",), ("b",), ("b", 0), ("b", 1), ("b", 1, "c")],
            [("a",), ("b", 0), ("b", 1, "c")],
        ),
        ("5", [()], [()]),
        ("", [()], [()]),
        ("1: a\n'2': b\n", [(), ("1",), ("2",)], [("1",), ("2",)]),
        ("a: &x 1\nb: *x\n", [(), ("a",), ("b",)], [("a",)]),
        ("? [1, 2]\n: {v: [w]}\nz: 1\n", [(), ("z",)], [("z",)]),
        ("a:\n", [(), ("a",)], [("a",)]),
        ("a: []\nb: {}\n", [(), ("a",), ("b",)], []),
        ('"q k": 1\n&n !t k2: [[x]]\n', [(), ("q k",), ("k2",), ("k2", 0), ("k2", 0, 0)],
         [("q k",), ("k2", 0, 0)]),
        ("- - - x\n- y\n", [(), (0,), (0, 0), (0, 0, 0), (1,)], [(0, 0, 0), (1,)]),
    ],
)
def test_path_walks(text, every_node, value_nodes):
    doc = vesk_yaml.parse(text)
    assert doc._walk_paths() == every_node
    assert doc._scalar_paths() == value_nodes


def test_path_walks_use_the_key_text_whatever_the_schema():
    doc = vesk_yaml.parse("1: a\ntrue: b\n", schema="core")
    assert doc._scalar_paths() == [("1",), ("true",)]
    assert all(type(segment) is str for path in doc._scalar_paths() for segment in path)


def test_path_walks_of_a_deep_document():
    depth = 5000
    doc = vesk_yaml.parse("- " * depth + "x", max_depth=depth)
    assert doc._scalar_paths() == [(0,) * depth]
    paths = doc._walk_paths()
    assert len(paths) == depth + 1
    assert paths[-1] == (0,) * depth
