"""Python values to document trees (python_to_node), seen through the probe
module as the emitter writes the tree. The probe is built from the module's
own sources, so its exception classes are its own: they are matched by
name."""

import decimal
import enum

import pytest

import vesk_yaml

vesk_dump_probe = pytest.importorskip("vesk_dump_probe")
np = pytest.importorskip("numpy")


class Color(enum.IntEnum):
    RED = 3


@pytest.mark.parametrize(
    "value, text",
    [
        (None, "null\n"),
        (True, "true\n"),
        (np.bool_(False), "false\n"),
        (1, "1\n"),
        (-5, "-5\n"),
        (Color.RED, "3\n"),
        (np.int64(7), "7\n"),
        (2**63, "9223372036854775808\n"),
        (2**64, "18446744073709551616\n"),
        (-(10**400), "-" + "1" + "0" * 400 + "\n"),
        (1.0, "1.0\n"),
        (0.1, "0.1\n"),
        (-0.0, "-0.0\n"),
        (1e20, "100000000000000000000.0\n"),
        (1e-7, "0.0000001\n"),
        (float("nan"), ".nan\n"),
        (float("-inf"), "-.inf\n"),
        (np.float32(0.1), "0.10000000149011612\n"),
        (decimal.Decimal("1.5"), "1.5\n"),
        ("hello", "hello\n"),
        ("1", '"1"\n'),
        ("true", '"true"\n'),
        ("", '""\n'),
        ("a: b", '"a: b"\n'),
        ({}, "{}\n"),
        ([], "[]\n"),
        ({"true": 1, False: 2, None: 3, 1.5: 5}, '"true": 1\nfalse: 2\nnull: 3\n1.5: 5\n'),
        ({"a": [1, {"b": None}]}, "a:\n  - 1\n  - b: null\n"),
    ],
)
def test_values(value, text):
    assert vesk_dump_probe.node_yaml(value) == text


def test_str_styles_and_tags_in_the_tree():
    debug = vesk_dump_probe.node_debug({"k": "1", "v": "x"})
    assert 'value: "1", style: DoubleQuoted' in debug
    assert 'value: "x", style: Plain' in debug
    assert "source_range: Some" not in debug


@pytest.mark.parametrize(
    "value",
    [(1,), {1, 2}, b"x", {(1, 2): 3}, 1 + 2j, np.complex128(1 + 2j), np.complex64(1), object()],
)
def test_unsupported_values(value):
    with pytest.raises(TypeError, match="Unsupported Python type for YAML conversion") as caught:
        vesk_dump_probe.node_yaml(value)
    assert type(caught.value).__name__ == "YamlTypeError"


def test_a_str_with_a_lone_surrogate_fails_with_the_encoder_error():
    with pytest.raises(UnicodeEncodeError):
        vesk_dump_probe.node_yaml({"k": "\ud800"})


def nested(depth, leaf):
    value = leaf
    for _ in range(depth):
        value = [value]
    return value


def test_depth_limit():
    assert vesk_dump_probe.node_yaml(nested(999, [])).endswith("[]\n")
    for value in (nested(1000, 1), nested(999, {"k": 1})):
        with pytest.raises(ValueError, match=r"Maximum YAML depth exceeded \(max=1000\)") as caught:
            vesk_dump_probe.node_yaml(value)
        assert type(caught.value).__name__ == "YamlMaxDepthError"


def test_containers_that_hold_themselves_fail_with_the_depth_limit():
    items = []
    items.append(items)
    table = {}
    table["self"] = table
    for value in (items, table):
        with pytest.raises(ValueError, match="max=1000"):
            vesk_dump_probe.node_yaml(value)


@pytest.mark.parametrize(
    "array, text",
    [
        (np.array(5), "- 5\n"),
        (np.array(True), "- true\n"),
        (np.array(1 + 2j), "- (1+2j)\n"),
        (np.array([1.0, 0.5, 1e20, -0.0]), "- 1.0\n- 0.5\n- 100000000000000000000.0\n- -0.0\n"),
        (np.asfortranarray([[1, 2], [3, 4]]), "- \n  - 1\n  - 2\n- \n  - 3\n  - 4\n"),
        (np.zeros((2, 0)), "[]\n"),
    ],
)
def test_arrays_are_sequences_never_scalars(array, text):
    assert vesk_dump_probe.node_yaml(array) == text


def test_type_handlers_tag_their_values():
    class Point:
        def __init__(self, x, y):
            self.x, self.y = x, y

    class PointType:
        python_type = Point

        def to_yaml(self, value):
            return f"{value.x},{value.y}"

    class Money(decimal.Decimal):
        pass

    class MoneyType:
        python_type = Money

        def to_yaml(self, value):
            return f"{value}$"

    vesk_dump_probe.clear_type_handlers()
    try:
        vesk_dump_probe.register_type("!!point", PointType())
        vesk_dump_probe.register_type("money", MoneyType())
        assert vesk_dump_probe.node_yaml({"p": Point(1, 2)}) == "p: !point 1,2\n"
        # A handler is asked before the float conversion.
        assert vesk_dump_probe.node_yaml(Money("2.5")) == "!money 2.5$\n"
        assert 'tag: Some(Tag { handle: "!", suffix: "point" })' in vesk_dump_probe.node_debug(Point(0, 0))
    finally:
        vesk_dump_probe.clear_type_handlers()


def test_a_repeated_key_keeps_the_first_place_and_the_new_value():
    # Keys are one key when their texts are: the int 1 and the str "1" both
    # load as the key "1".
    assert vesk_dump_probe.node_yaml({1: "int", 1.5: "f", "1": "str"}) == "1: str\n1.5: f\n"


def test_list_items_convert_in_order():
    assert vesk_dump_probe.list_nodes_yaml([1, "a", None]) == "1\na\nnull\n"


def test_trees_load_back_as_the_value():
    value = {"a": [1, 2.5, None, True, "x y", "1"], "b": {"c": -0.0, "d": "null"}}
    assert vesk_yaml.safe_load(vesk_dump_probe.node_yaml(value)) == value


def test_deep_values_need_no_deep_c_stack():
    import threading

    deep = 1
    for _ in range(998):
        deep = [deep]
    results = []

    def run():
        results.append(vesk_dump_probe.node_yaml(deep).count("\n"))

    previous = threading.stack_size(256 * 1024)
    try:
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    assert results == [998]
