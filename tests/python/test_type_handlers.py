"""Type handlers: loading tagged scalars through can_parse and from_yaml,
the registry's order of precedence, and validate_custom_types."""

import gc

import pytest

import vesk_yaml

pytestmark = pytest.mark.usefixtures("clean_type_handlers")


class Point:
    def __init__(self, x, y):
        self.x, self.y = x, y

    def __eq__(self, other):
        return isinstance(other, Point) and (self.x, self.y) == (other.x, other.y)

    def __hash__(self):
        return hash((self.x, self.y))


class PointType:
    python_type = Point

    def __init__(self, answer=True, valid=True):
        self.answer = answer
        self.valid = valid
        self.seen = []

    def can_parse(self, text):
        self.seen.append(text)
        return self.answer

    def from_yaml(self, text):
        x, y = text.split(",")
        return Point(int(x), int(y))

    def to_yaml(self, value):
        return f"{value.x},{value.y}"

    def validate(self, value):
        return self.valid


def test_a_claimed_tagged_scalar_becomes_the_handlers_value():
    handler = PointType()
    vesk_yaml.register_type("!point", handler)
    loaded = vesk_yaml.safe_load("at: !point 1,2\nplain: 1,2\nquoted: !point '3,4'\n")
    assert loaded == {"at": Point(1, 2), "plain": "1,2", "quoted": Point(3, 4)}
    assert handler.seen == ["1,2", "3,4"]
    assert vesk_yaml.parse("at: !point 5,6")["at"] == Point(5, 6)


def test_a_refused_scalar_is_left_to_the_schema():
    vesk_yaml.register_type("!point", PointType(answer=False))
    assert vesk_yaml.safe_load("a: !point 1,2\nb: !point 7") == {"a": "1,2", "b": 7}


@pytest.mark.parametrize("answer", [1, None, "yes"])
def test_can_parse_must_answer_with_a_bool(answer):
    vesk_yaml.register_type("!point", PointType(answer=answer))
    with pytest.raises(TypeError, match="cannot be converted to 'bool'"):
        vesk_yaml.safe_load("a: !point 1,2")


def test_handler_exceptions_pass_through_unchanged():
    class Broken(PointType):
        def from_yaml(self, text):
            raise KeyError("boom")

    vesk_yaml.register_type("!point", Broken())
    with pytest.raises(KeyError, match="boom"):
        vesk_yaml.safe_load("a: [1, !point 1,2]")


def test_handlers_are_found_by_exact_tag_text():
    vesk_yaml.register_type("point", PointType())  # no "!": never matches a tag
    vesk_yaml.register_type("!!str", PointType())  # a handler outranks !!str
    assert vesk_yaml.safe_load("a: !point 1,2\nb: !!str 3,4") == {"a": "1,2", "b": Point(3, 4)}


def test_a_handler_without_python_type_still_loads():
    handler = PointType()
    handler.python_type = None
    vesk_yaml.register_type("!point", handler)
    assert vesk_yaml.safe_load("!point 1,2") == Point(1, 2)
    vesk_yaml.validate_custom_types([Point(0, 0)])  # never consulted


class Recorder:
    """A handler that claims everything and records which handler it is."""

    python_type = object
    calls = []

    def __init__(self, name, valid=True):
        self.name, self.valid = name, valid

    def validate(self, value):
        Recorder.calls.append(self.name)
        return self.valid


def deciding_handler():
    Recorder.calls = []
    vesk_yaml.validate_custom_types(1)
    return Recorder.calls


def test_newest_handler_decides_and_removal_moves_the_last_entry():
    vesk_yaml.register_type("A", Recorder("A"))
    vesk_yaml.register_type("B", Recorder("B"))
    assert deciding_handler() == ["B"]
    vesk_yaml.remove_type("A")
    vesk_yaml.register_type("C", Recorder("C"))
    assert deciding_handler() == ["C"]
    vesk_yaml.remove_type("C")
    assert deciding_handler() == ["B"]


def test_registering_a_name_again_keeps_its_place():
    vesk_yaml.register_type("A", Recorder("A"))
    vesk_yaml.register_type("B", Recorder("B"))
    vesk_yaml.register_type("A", Recorder("A2"))
    assert deciding_handler() == ["B"]
    vesk_yaml.remove_type("B")
    assert deciding_handler() == ["A2"]
    vesk_yaml.remove_type("never-registered")
    vesk_yaml.clear_type_handlers()
    assert deciding_handler() == []


def test_validation_walks_containers_but_not_keys():
    vesk_yaml.register_type("!point", PointType(valid=False))
    vesk_yaml.validate_custom_types({"k": 1, "ok": [1, "x", {"n": None}]})
    bad = Point(0, 0)
    for container in ([bad], (1, [bad]), {"k": bad}, {bad}, frozenset([bad]), [{"a": (bad,)}]):
        with pytest.raises(ValueError, match=r"^value failed validation for custom type 'point'$"):
            vesk_yaml.validate_custom_types(container)


def test_keys_are_not_validated():
    vesk_yaml.register_type("!!point", PointType(valid=False))
    vesk_yaml.validate_custom_types({Point(0, 0): 1})
    with pytest.raises(ValueError, match="custom type 'point'"):
        vesk_yaml.validate_custom_types({1: Point(0, 0)})


def test_a_handler_for_dict_is_not_consulted_for_a_dict():
    class DictType(Recorder):
        python_type = dict

    vesk_yaml.register_type("d", DictType("d", valid=False))
    vesk_yaml.validate_custom_types({"a": {}})


@pytest.mark.parametrize("verdict", [0, None, "no"])
def test_validate_must_answer_with_a_bool(verdict):
    vesk_yaml.register_type("r", Recorder("r", valid=verdict))
    with pytest.raises(TypeError, match="cannot be converted to 'bool'"):
        vesk_yaml.validate_custom_types(1)


def test_failing_python_type_checks_skip_the_handler():
    class NoType:
        @property
        def python_type(self):
            raise RuntimeError("lookup fails")

    class NotAType(Recorder):
        python_type = "not a class"

    vesk_yaml.register_type("r", Recorder("r", valid=False))
    vesk_yaml.register_type("no-type", NoType())
    vesk_yaml.register_type("not-a-type", NotAType("x"))
    with pytest.raises(ValueError, match="custom type 'r'"):
        vesk_yaml.validate_custom_types(1)


@pytest.mark.parametrize("build", ["list", "dict", "nested"])
def test_a_container_that_holds_itself_stops_at_the_depth_limit(build):
    vesk_yaml.register_type("r", Recorder("r"))
    if build == "list":
        value = []
        value.append(value)
    elif build == "dict":
        value = {}
        value["self"] = value
    else:
        value = [{"a": None}]
        value[0]["a"] = (value,)
    with pytest.raises(vesk_yaml.YamlMaxDepthError, match=r"^Maximum YAML depth exceeded \(max=1000\)$"):
        vesk_yaml.validate_custom_types(value)


def test_deep_but_finite_nesting_is_validated():
    vesk_yaml.register_type("r", Recorder("r", valid=False))
    value = "leaf"
    for _ in range(999):
        value = [value]
    with pytest.raises(ValueError, match="custom type 'r'"):
        vesk_yaml.validate_custom_types(value)


def test_without_handlers_nothing_is_walked():
    value = []
    value.append(value)
    assert vesk_yaml.validate_custom_types(value) is None


def test_argument_errors():
    with pytest.raises(TypeError) as caught:
        vesk_yaml.register_type(1, Recorder("x"))
    assert caught.value.__notes__ == ["while processing 'name'"]
    with pytest.raises(TypeError) as caught:
        vesk_yaml.remove_type(None)
    assert caught.value.__notes__ == ["while processing 'name'"]
    assert deciding_handler() == []


def test_a_handler_finaliser_may_call_the_registry():
    seen = []

    class Finalising(Recorder):
        def __del__(self):
            vesk_yaml.register_type("other", Recorder("other"))
            seen.append("finalised")

    vesk_yaml.register_type("f", Finalising("f"))
    vesk_yaml.register_type("f", Finalising("g"))  # replaces, dropping the first
    vesk_yaml.remove_type("f")
    vesk_yaml.register_type("f", Finalising("h"))
    vesk_yaml.clear_type_handlers()
    gc.collect()
    assert seen == ["finalised"] * 3


def test_a_handler_finds_the_garbage_collector_as_the_caller_left_it():
    seen = []

    class Probe(PointType):
        def from_yaml(self, text):
            seen.append(gc.isenabled())
            if text == "0,0":
                raise KeyError("origin")
            return super().from_yaml(text)

    vesk_yaml.register_type("!point", Probe())
    for enabled in (True, False):
        (gc.enable if enabled else gc.disable)()
        try:
            assert vesk_yaml.safe_load("a:\n- b: !point 1,2\n") == {"a": [{"b": Point(1, 2)}]}
            with pytest.raises(KeyError, match="origin"):
                vesk_yaml.safe_load("a:\n- b: !point 0,0\n")
            assert gc.isenabled() == enabled
        finally:
            gc.enable()
    assert seen == [True, True, False, False]
