"""The direct dumper (direct_dump) through the probe module: layout,
quoting, numbers, keys, depth, type handlers, NumPy arrays and sort_keys.
safe_dump and from_dict are this same writer without sorting; their own
tests are in test_dumping.py."""

import decimal
import enum

import pytest

import vesk_yaml

vesk_dump_probe = pytest.importorskip("vesk_dump_probe")
np = pytest.importorskip("numpy")

dump = vesk_dump_probe.direct_dump

LAYOUT = {
    "name": "x",
    "n": 1,
    "f": 1.5,
    "ok": True,
    "none": None,
    "list": [1, "a b", {"k": "v", "k2": 2}, [1, 2], {}],
    "empty_list": [],
    "empty": {},
    "nested": {"a": {"b": 1}},
}
LAYOUT_TEXT = """\
name: x
"n": 1
f: 1.5
ok: true
none: null
list:
  - 1
  - a b
  - k: v
    k2: 2
  - 
    - 1
    - 2
  - {}
empty_list: []
empty: {}
nested:
  a:
    b: 1
"""


def test_layout():
    assert dump(LAYOUT) == LAYOUT_TEXT
    assert vesk_yaml.safe_load(LAYOUT_TEXT) == {**LAYOUT}


@pytest.mark.parametrize(
    "value, text",
    [
        (None, "null\n"),
        ("abc", "abc\n"),
        ([], "[]\n"),
        ({}, "{}\n"),
        ([1, "x"], "- 1\n- x\n"),
        # Strings the core schema would read as something else, and texts a
        # plain scalar cannot carry.
        ("1", '"1"\n'),
        ("", '""\n'),
        ("true", '"true"\n'),
        ("null", '"null"\n'),
        (" 42 ", '" 42 "\n'),
        ("a: b", '"a: b"\n'),
        (" a\\b", "' a\\b'\n"),
        ("C: \\dir", "'C: \\dir'\n"),
        # A ':' or '#' inside a word ends nothing.
        ("C:\\dir", "C:\\dir\n"),
        ("see https://example.com/a#top", "see https://example.com/a#top\n"),
        ("x #y", '"x #y"\n'),
        ("...", '"..."\n'),
        ("\ufeffx", '"\\ufeffx"\n'),
        ("a\\b\r", '"a\\\\b\\r"\n'),
        ("two\nlines", '"two\\nlines"\n'),
        ("it's", "it's\n"),
        # Numbers.
        (1.0, "1.0\n"),
        (-0.0, "-0.0\n"),
        (float("nan"), ".nan\n"),
        (float("inf"), ".inf\n"),
        (float("-inf"), "-.inf\n"),
        (1e20, "100000000000000000000.0\n"),
        (1e-7, "0.0000001\n"),
        (2**63, "9223372036854775808\n"),
        (2**64, "18446744073709551616\n"),
        (10**400, "1" + "0" * 400 + "\n"),
        (-(2**64), "-18446744073709551616\n"),
        (np.float32(0.1), "0.10000000149011612\n"),
        (np.bool_(True), "true\n"),
        (np.int64(-3), "-3\n"),
        (decimal.Decimal("2.5"), "2.5\n"),
        (True, "true\n"),
    ],
)
def test_scalars(value, text):
    assert dump(value) == text


class Level(enum.IntEnum):
    HIGH = 2


def test_an_int_enum_is_its_number():
    assert dump({"level": Level.HIGH}) == "level: 2\n"


@pytest.mark.parametrize(
    "value, text",
    [
        ({None: 1}, "null: 1\n"),
        ({True: 1}, "true: 1\n"),
        ({7: 1}, "7: 1\n"),
        ({1.5: 1}, "1.5: 1\n"),
        ({2.0: 1}, "2.0: 1\n"),
        ({"1": 1}, '"1": 1\n'),
        ({"a b": 1}, "a b: 1\n"),
        ({"k#": 1}, "k#: 1\n"),
        ({"k:": 1}, '"k:": 1\n'),
        ({"#k": 1}, '"#k": 1\n'),
    ],
)
def test_keys(value, text):
    assert dump(value) == text


@pytest.mark.parametrize("value", [{(1, 2): 1}, {frozenset(): 1}, (1,), {1}, b"x", 1 + 2j,
                                   np.complex128(1 + 2j), {"k": object()}])
def test_unsupported(value):
    for sort_keys in (False, True):
        with pytest.raises(TypeError, match="Unsupported Python type for YAML conversion") as caught:
            dump(value, sort_keys)
        assert type(caught.value).__name__ == "YamlTypeError"


WORDS = " ".join(["word"] * 30)
FIRST = " ".join(["word"] * 16)
REST = " ".join(["word"] * 14)


@pytest.mark.parametrize(
    "value, text",
    [
        (WORDS, f"{FIRST}\n  {REST}\n"),
        ({"a": WORDS}, f"a: {FIRST}\n  {REST}\n"),
        ({"a": {"b": WORDS}}, f"a:\n  b: {FIRST}\n    {REST}\n"),
        ([{"k": WORDS}], f"- k: {FIRST}\n    {REST}\n"),
        ([[WORDS]], f"- \n  - {FIRST}\n    {REST}\n"),
        ({WORDS: 1}, f"{WORDS}: 1\n"),
    ],
)
def test_long_strings_fold_below_their_collection(value, text):
    assert dump(value) == text
    assert vesk_yaml.safe_load(text) == value


def test_keys_too_long_for_an_implicit_key_are_explicit():
    key = "k" * 2000
    assert dump({key: 1}) == "? " + key + "\n: 1\n"
    assert dump({key: [1]}) == "? " + key + "\n:\n  - 1\n"
    assert dump([{key: 1, "b": 2}]) == "- \n  ? " + key + "\n  : 1\n  b: 2\n"
    for value in ({key: 1}, [{key: 1, "b": 2}], {"x": {key: {"y": None}}}):
        assert vesk_yaml.safe_load(dump(value)) == value


def nest_dicts(depth, leaf):
    value = leaf
    for _ in range(depth):
        value = {"k": value}
    return value


def nest_lists(depth, leaf):
    value = leaf
    for _ in range(depth):
        value = [value]
    return value


def test_depth_limit():
    assert dump(nest_dicts(999, 1)).endswith("k: 1\n")
    assert dump(nest_lists(999, 1)).endswith("- 1\n")
    for value in (nest_dicts(1000, 1), nest_lists(1000, 1), nest_lists(999, [1])):
        with pytest.raises(ValueError, match=r"^Maximum YAML depth exceeded \(max=1000\)$") as caught:
            dump(value)
        assert type(caught.value).__name__ == "YamlMaxDepthError"


def test_containers_that_hold_themselves():
    items = []
    items.append(items)
    table = {}
    table["me"] = table
    for value in (items, table, [table]):
        with pytest.raises(ValueError, match="max=1000"):
            dump(value)


def test_sort_keys():
    assert dump({"b": 1, "a": 2, 10: 3, 9: 4}, True) == "10: 3\n9: 4\na: 2\nb: 1\n"
    assert dump({"n": {"z": 1, None: 2, "a": 3}}, True) == '"n":\n  a: 3\n  null: 2\n  z: 1\n'
    # A dict written on a dash line keeps its own order.
    assert dump([{"b": 1, "a": 2}], True) == "- b: 1\n  a: 2\n"
    assert dump([{"b": [1], "a": 2}], True) == "- \n  a: 2\n  b:\n    - 1\n"


@pytest.fixture
def handlers():
    vesk_dump_probe.clear_type_handlers()
    yield vesk_dump_probe.register_type
    vesk_dump_probe.clear_type_handlers()


class Point:
    def __init__(self, x, y):
        self.x, self.y = x, y


class PointType:
    python_type = Point

    def to_yaml(self, value):
        return f"{value.x},{value.y}"


class DecimalType:
    python_type = decimal.Decimal

    def to_yaml(self, value):
        return f"{value}"


class Refusing:
    python_type = Point

    def to_yaml(self, value):
        raise KeyError("refused")


def test_type_handler_values(handlers):
    handlers("!point", PointType())
    handlers("dec", DecimalType())
    assert dump(Point(1, 2)) == "!point 1,2\n"
    # Below the key; a float-like value stays on the key's line.
    assert dump({"p": Point(1, 2), "d": decimal.Decimal("1.5")}) == "p:\n  !point 1,2\nd: !dec 1.5\n"
    assert dump([Point(0, 0)]) == "- \n  !point 0,0\n"


def test_a_handler_exception_comes_through_unchanged(handlers):
    handlers("point", Refusing())
    with pytest.raises(KeyError, match="refused"):
        dump({"p": Point(1, 2)})


ARRAYS = [
    (np.array([1, -2, 3], dtype=np.int8), "- 1\n- -2\n- 3\n"),
    (np.array([1, -2], dtype=np.int16), "- 1\n- -2\n"),
    (np.array([-(2**31)], dtype=np.int32), "- -2147483648\n"),
    (np.array([-(2**63)], dtype=np.int64), "- -9223372036854775808\n"),
    (np.array([255], dtype=np.uint8), "- 255\n"),
    (np.array([65535], dtype=np.uint16), "- 65535\n"),
    (np.array([2**32 - 1], dtype=np.uint32), "- 4294967295\n"),
    (np.array([2**64 - 1], dtype=np.uint64), "- 18446744073709551615\n"),
    (np.array([0.1, 1.0, np.nan, -np.inf], dtype=np.float32), "- 0.1\n- 1.0\n- .nan\n- -.inf\n"),
    (np.array([1.0, 0.5, -0.0, 1e20, -1e20]), "- 1.0\n- 0.5\n- -0.0\n- 100000000000000000000.0\n"
                                               "- -100000000000000000000.0\n"),
    (np.array([True, False]), "- true\n- false\n"),
    (np.array([1 + 2j, 3 - 4j, complex(np.nan, 0)]), "- (1+2j)\n- (3-4j)\n- (nan+0j)\n"),
    (np.array([1.5 + 0.5j], dtype=np.complex64), "- (1.5+0.5j)\n"),
    (np.array(5), "- 5\n"),
    (np.array(True), "- true\n"),
    (np.array(1 + 2j), "- (1+2j)\n"),
    (np.zeros((0,)), "[]\n"),
    (np.zeros((2, 0)), "[]\n"),
    (np.arange(6).reshape(2, 3), "- \n  - 0\n  - 1\n  - 2\n- \n  - 3\n  - 4\n  - 5\n"),
    (np.arange(8).reshape(2, 2, 2), "- \n  - \n    - 0\n    - 1\n  - \n    - 2\n    - 3\n"
                                    "- \n  - \n    - 4\n    - 5\n  - \n    - 6\n    - 7\n"),
    (np.asfortranarray([[1, 2], [3, 4]]), "- \n  - 1\n  - 2\n- \n  - 3\n  - 4\n"),
    (np.arange(4)[::2].copy(), "- 0\n- 2\n"),
]


@pytest.mark.parametrize("array, text", ARRAYS)
def test_arrays(array, text):
    assert dump(array) == text


def test_arrays_in_collections():
    assert dump({"arr": np.array([1, 2])}) == "arr:\n  - 1\n  - 2\n"
    assert dump([np.array([1, 2])]) == "- \n  - 1\n  - 2\n"
    assert vesk_yaml.safe_load(dump({"m": {"arr": np.arange(4).reshape(2, 2)}})) == {
        "m": {"arr": [[0, 1], [2, 3]]}
    }


@pytest.mark.parametrize(
    "array",
    [
        np.array([1.0], dtype=np.float16),
        np.array(["a"]),
        np.array([b"a"]),
        np.array([object()], dtype=object),
        np.array(["2020-01-01"], dtype="datetime64[D]"),
        np.zeros(1, dtype=[("a", "i4")]),
        np.array([1], dtype=np.longdouble),
        np.array([1, 2], dtype=">i4" if np.little_endian else "<i4"),
        np.arange(4)[::2],
        np.arange(6).reshape(2, 3)[:, ::2],
        np.frombuffer(b"\x00" + np.arange(2, dtype=np.int64).tobytes(), dtype=np.int64, offset=1),
    ],
)
def test_arrays_not_taken(array):
    with pytest.raises(TypeError, match="Unsupported Python type"):
        dump(array)


class Mutating:
    """A value whose type handler changes the container being written."""

    def __init__(self, change):
        self.change = change


class MutatingType:
    python_type = Mutating

    def to_yaml(self, value):
        value.change()
        return "x"


@pytest.mark.parametrize("convert", ["direct_dump", "node_yaml"])
def test_containers_changed_while_written(handlers, convert):
    handlers("m", MutatingType())
    convert = getattr(vesk_dump_probe, convert)
    table = {"a": 1}
    table["m"] = Mutating(lambda: table.update(z=1))
    table["b"] = 2
    with pytest.raises(RuntimeError, match="dictionary changed size during iteration"):
        convert(table)
    # A list that shrinks ends early; items added beyond its first length
    # are not written.
    items = [1, None, 2, 3]
    items[1] = Mutating(lambda: (items.pop(), items.pop()))
    assert convert(items).endswith("!m x\n")
    items = [1, None]
    items[1] = Mutating(lambda: items.append(9))
    assert convert(items).endswith("!m x\n")


def test_a_str_that_cannot_be_utf8_fails_with_the_encoder_error():
    for value in ("\udc80", {"\udc80": 1}, ["ok", "\ud800x"]):
        with pytest.raises(UnicodeEncodeError):
            dump(value)
