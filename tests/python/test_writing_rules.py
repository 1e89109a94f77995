"""The rules every writer shares: safe_dump, dump_file, dump_stream,
from_json, NumPy arrays and the edit writer produce text that reads back as
the same values in vesk_yaml (core and yaml1.1 schemas), in a YAML 1.1
reader (PyYAML) and in ruamel.yaml's YAML 1.2 reader."""

import io
import json
import math
import os
import tempfile

import pytest

import vesk_yaml
from same_values import same
from vesk_yaml import YAML

yaml = pytest.importorskip("yaml")
np = pytest.importorskip("numpy")
ruamel = pytest.importorskip("ruamel.yaml")


def dump_stream_text(value):
    out = io.StringIO()
    YAML().dump_stream(out, [value])
    return out.getvalue()


def dump_file_text(value):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "out.yaml")
        vesk_yaml.dump_file(value, path)
        with open(path, encoding="utf-8") as written:
            return written.read()


def edited_text(value):
    doc = vesk_yaml.parse("k: 0\n")
    doc["k"] = value
    return doc.source()


def edited_value(text):
    return vesk_yaml.safe_load(text)["k"]


# Each writer: the text it writes for a value, and how to take that value
# back out of what a reader loads.
WRITERS = {
    "safe_dump": (vesk_yaml.safe_dump, lambda loaded: loaded),
    "dump_file": (dump_file_text, lambda loaded: loaded),
    "dump_stream": (dump_stream_text, lambda loaded: loaded),
    "edit": (edited_text, lambda loaded: loaded["k"]),
}


def readers():
    return {
        "core": lambda text: vesk_yaml.safe_load(text, schema="core"),
        "yaml1.1": lambda text: vesk_yaml.safe_load(text, schema="yaml1.1"),
        "pyyaml": yaml.safe_load,
        "ruamel": ruamel.YAML(typ="safe", pure=True).load,
    }


def assert_reads_back(text, value, unwrap=lambda loaded: loaded):
    for name, read in readers().items():
        loaded = unwrap(read(text))
        assert same(loaded, value), f"{name} read {loaded!r} from {text!r}"


# --- Strings that some reader would type -----------------------------------

TYPED_BY_SOME_READER = [
    # yaml1.1 words, in every spelling the yaml1.1 schema reads as a bool
    "yes", "Yes", "YES", "no", "No", "NO", "on", "On", "ON", "off", "Off", "OFF",
    "y", "Y", "n", "N",
    # numbers a YAML 1.1 reader types
    "1_000", "0b101", "0777", "1:20", "-1:20:30.5", "1.", ".5", "1_0.5", "+.inf", "0x_1",
    "-0x1F",
    # numbers a reader taking "_" anywhere types
    "+_0", "+_", "0_1e3", "1_e1",
    # dates and timestamps
    "2024-01-15", "2001-12-14t21:59:43.10-05:00", "2001-12-14 21:59:43.10 -5",
    "2001-12-15T02:59:43.1Z",
    # merge and value keys
    "<<", "=",
    # the core schema's own
    "null", "~", "", "true", "1", "-0", "0o17", "0x1f", "1e3", ".nan", "inf",
]


@pytest.mark.parametrize("text", TYPED_BY_SOME_READER)
@pytest.mark.parametrize("writer", sorted(WRITERS))
def test_strings_a_reader_would_type_are_quoted(writer, text):
    write, unwrap = WRITERS[writer]
    value = {"key": text, text: "value"} if writer != "edit" else {"key": text}
    assert_reads_back(write(value), value, unwrap)


@pytest.mark.parametrize("text", ["<<", "yes", "2024-01-15", "1_000"])
def test_from_json_quotes_what_a_reader_would_type(text):
    value = {text: text}
    assert_reads_back(vesk_yaml.from_json(json.dumps(value)), value)


@pytest.mark.parametrize(
    "value, text",
    [
        ({"<<": {"a": 1}, "b": 2}, '"<<":\n  a: 1\nb: 2\n'),
        ({"<<": []}, '"<<": []\n'),
        ({"a": "yes"}, 'a: "yes"\n'),
        ({"a": "2024-01-15"}, 'a: "2024-01-15"\n'),
        ({"a": "x\u2028y\u2029z"}, 'a: "x\\Ly\\Pz"\n'),
        ({"a": "\\\u2028"}, 'a: "\\\\\\L"\n'),
        # Texts no reader types stay plain.
        ({"a": "yes please", "b": "1.2.3", "c": "no-op", "d": "2024-01"},
         "a: yes please\nb: 1.2.3\nc: no-op\nd: 2024-01\n"),
    ],
)
def test_written_text(value, text):
    assert vesk_yaml.safe_dump(value) == text


def test_a_line_separator_in_a_comment_is_written_escaped():
    # A YAML 1.1 reader ends the comment's line there and reads the rest.
    doc = vesk_yaml.parse("a: 1  # x\u2028b: 2\n")
    assert doc.to_yaml() == "a: 1  # x\\u2028b: 2\n"
    assert_reads_back(doc.to_yaml(), {"a": 1})


def test_a_merge_key_text_set_through_an_edit_stays_a_key():
    doc = vesk_yaml.parse("a: 1\n")
    doc["<<"] = {"x": 1}
    assert_reads_back(doc.source(), {"a": 1, "<<": {"x": 1}})
    doc = vesk_yaml.parse("a: 1\n")
    doc._set_path(["a"], {"<<": {"x": 1}, "y": 2})
    assert_reads_back(doc.source(), {"a": {"<<": {"x": 1}, "y": 2}})
    doc = vesk_yaml.parse("a: 1\nb:\n  x: 1\n")
    doc._set_path(["n", "<<"], {"x": 1}, create_missing=True)
    doc._rename_path(["b"], "<<")
    doc._rename_path(["a"], "yes")
    assert_reads_back(doc.source(), {"yes": 1, "<<": {"x": 1}, "n": {"<<": {"x": 1}}})


# --- Floats ------------------------------------------------------------------

INF = float("inf")
NAN = float("nan")


@pytest.mark.parametrize(
    "value, text",
    [
        ([INF, -INF, NAN], "- .inf\n- -.inf\n- .nan\n"),
        ([0.0, -0.0, 1.0, 2.5, 1e20], "- 0.0\n- -0.0\n- 1.0\n- 2.5\n- 100000000000000000000.0\n"),
    ],
)
def test_python_floats(value, text):
    assert vesk_yaml.safe_dump(value) == text
    for writer in WRITERS.values():
        assert_reads_back(writer[0](value), value, writer[1])


@pytest.mark.parametrize(
    "array, text",
    [
        (np.array([0.0, 1.0, -0.0, 2.5]), "- 0.0\n- 1.0\n- -0.0\n- 2.5\n"),
        (np.array([0.0, 1.0, -0.0, 0.1], dtype=np.float32), "- 0.0\n- 1.0\n- -0.0\n- 0.1\n"),
        (np.array([INF, -INF, NAN]), "- .inf\n- -.inf\n- .nan\n"),
        (np.array([INF, NAN], dtype=np.float32), "- .inf\n- .nan\n"),
        (np.array([1 - 2j, complex(-0.0, 1.0), complex(INF, NAN)]),
         "- (1-2j)\n- (-0+1j)\n- (inf+nanj)\n"),
        (np.array([complex(1.5, -0.0)], dtype=np.complex64), "- (1.5-0j)\n"),
    ],
)
def test_numpy_floats(array, text):
    assert vesk_yaml.safe_dump(array) == text
    loaded = vesk_yaml.safe_load(text)
    if array.dtype.kind == "c":
        back = np.array([complex(item) for item in loaded], dtype=array.dtype)
        assert np.array_equal(back, array, equal_nan=True)
        assert list(np.signbit(back.real)) == list(np.signbit(array.real))
        assert list(np.signbit(back.imag)) == list(np.signbit(array.imag))
    else:
        assert all(isinstance(x, float) for x in loaded)
        assert same(np.array(loaded, dtype=array.dtype).tolist(), array.tolist())


@pytest.mark.parametrize(
    "json_text, value, yaml_text",
    [
        ('{"id": 123456789012345678901234567890}', {"id": 123456789012345678901234567890},
         "id: 123456789012345678901234567890\n"),
        ("[18446744073709551615, -9223372036854775809]",
         [18446744073709551615, -9223372036854775809],
         "- 18446744073709551615\n- -9223372036854775809\n"),
        ("[-0.0, -0, 0.0, 1.0, 1e2]", [-0.0, -0.0, 0, 1, 100], "- -0.0\n- -0.0\n- 0\n- 1\n- 100\n"),
    ],
)
def test_from_json_numbers(json_text, value, yaml_text):
    assert vesk_yaml.from_json(json_text) == yaml_text
    assert_reads_back(yaml_text, value)


# --- Type handlers and tags --------------------------------------------------


class Point:
    def __init__(self, text):
        self.text = text

    def __eq__(self, other):
        return isinstance(other, Point) and other.text == self.text


class PointHandler:
    python_type = Point

    @staticmethod
    def to_yaml(value):
        return value.text

    @staticmethod
    def validate(value):
        return True

    @staticmethod
    def can_parse(text):
        return True

    @staticmethod
    def from_yaml(text):
        return Point(text)


@pytest.fixture
def point_handler():
    vesk_yaml.clear_type_handlers()
    vesk_yaml.register_type("!p", PointHandler)
    yield
    vesk_yaml.clear_type_handlers()


HANDLER_TEXTS = [
    "x\nadmin: true", "# hidden", "", "a: b", "[1, 2", "12", "null", " lead", "trail ",
    "'q'", '"', "- item", "x" * 200 + " y" * 50, "\t", "é\u2028",
]


@pytest.mark.parametrize("text", HANDLER_TEXTS)
def test_handler_text_reads_back_as_itself(point_handler, text):
    value = {"user": Point(text), "role": "guest", "list": [Point(text)]}
    for dump in (vesk_yaml.safe_dump, dump_file_text, dump_stream_text):
        written = dump(value)
        assert vesk_yaml.safe_load(written) == value, written
        # A reader that knows no handler sees the same structure.
        plain = yaml.safe_load(written.replace("!p ", "").replace("!p\n", "\n"))
        assert sorted(plain) == ["list", "role", "user"], written
    doc = vesk_yaml.parse("k: 0\n")
    doc["k"] = Point(text)
    assert vesk_yaml.safe_load(doc.source()) == {"k": Point(text)}


def test_handler_name_that_is_no_tag_is_escaped(point_handler):
    class Other(Point):
        pass

    class OtherHandler(PointHandler):
        python_type = Other

    vesk_yaml.register_type("!bad name", OtherHandler)
    text = vesk_yaml.safe_dump({"a": Other("v")})
    assert text == "a:\n  !bad%20name v\n"
    assert vesk_yaml.safe_load(text) == {"a": Point("v")}
    doc = vesk_yaml.parse("a: 0\n")
    doc["a"] = Other("v")
    assert doc.source() == "a: !bad%20name v\n"


@pytest.mark.parametrize("name", ["", "!", "!!"])
def test_handler_name_without_a_tag_is_refused(name):
    with pytest.raises(ValueError):
        vesk_yaml.register_type(name, PointHandler)


@pytest.mark.parametrize(
    "source, expected",
    [
        ("a: !tag\n", "a: !tag\n"),
        ("- !tag\n- b\n", "- !tag\n- b\n"),
        ("a: [!tag , b]\n", "a: [!tag , b]\n"),
        ("a: !tag ''\n", "a: !tag ''\n"),
    ],
)
def test_tagged_empty_scalar_is_written_as_the_tag_alone(source, expected):
    doc = vesk_yaml.parse(source)
    assert doc.to_yaml() == expected
    assert vesk_yaml.safe_load(doc.to_yaml()) == vesk_yaml.safe_load(source)


# --- Keys --------------------------------------------------------------------


def test_a_none_key_set_through_an_edit_is_its_text():
    doc = vesk_yaml.parse("a: 1\n")
    doc["y"] = {None: 2}
    assert doc.to_dict() == {"a": 1, "y": {"null": 2}}
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()


def test_the_text_of_a_complex_key_holds_no_offsets():
    doc = vesk_yaml.parse("? [a, b]\n: 1\n")
    (key,) = doc.to_dict()
    assert "source_range" not in key
    doc = vesk_yaml.parse("first: 0\n? [a, b]\n: 1\n")
    assert key in doc.to_dict()


# --- Every writer, generated values --------------------------------------------

hypothesis = pytest.importorskip("hypothesis")
st = hypothesis.strategies
hnp = pytest.importorskip("hypothesis.extra.numpy")

TEXTS = st.text(st.characters(exclude_categories=("Cs",))) | st.lists(
    st.sampled_from(
        ["word", "yes", "no", "y", "on", "1_000", "2024-01-15", "<<", "=", "1:20", "a:b", "#",
         "-", "--", "://", ": ", " #", "x y", "é", "'", '"', "\\", "\u2028", ".inf", "0777", "\t"]
    ),
    max_size=8,
).map(lambda words: "".join(words))
SCALARS = (
    st.none()
    | st.booleans()
    | st.integers()
    | st.integers(min_value=-(10**40), max_value=10**40)
    | st.floats(allow_nan=True, allow_infinity=True)
    | st.sampled_from([0.0, -0.0, INF, -INF, NAN, 1.0, 1e20])
    | TEXTS
)
VALUES = st.recursive(
    SCALARS,
    lambda children: st.lists(children, max_size=4) | st.dictionaries(TEXTS, children, max_size=4),
    max_leaves=16,
)
EXAMPLES = hypothesis.settings(max_examples=120, deadline=None)


@EXAMPLES
@hypothesis.given(VALUES)
def test_every_writer_reads_back_in_every_reader(value):
    for write, unwrap in WRITERS.values():
        assert_reads_back(write(value), value, unwrap)


def json_same(loaded, value):
    """JSON has one number type: an integral float may come back an int."""
    if isinstance(value, float):
        if isinstance(loaded, int) and not isinstance(loaded, bool):
            # Its shortest digits, which read back as the same float.
            negative_zero = value == 0 and math.copysign(1, value) < 0
            return float(loaded) == value and not negative_zero
        return same(loaded, value)
    if isinstance(value, dict):
        return isinstance(loaded, dict) and sorted(loaded) == sorted(value) and all(
            json_same(loaded[k], value[k]) for k in value
        )
    if isinstance(value, list):
        return isinstance(loaded, list) and len(loaded) == len(value) and all(
            json_same(x, y) for x, y in zip(loaded, value)
        )
    return same(loaded, value)


JSON_VALUES = st.recursive(
    st.none() | st.booleans() | st.integers() | st.integers(min_value=-(10**40), max_value=10**40)
    | st.floats(allow_nan=False, allow_infinity=False) | st.sampled_from([0.0, -0.0, 1.0]) | TEXTS,
    lambda children: st.lists(children, max_size=4) | st.dictionaries(TEXTS, children, max_size=4),
    max_leaves=16,
)


@EXAMPLES
@hypothesis.given(JSON_VALUES)
def test_from_json_reads_back_in_every_reader(value):
    text = vesk_yaml.from_json(json.dumps(value))
    for name, read in readers().items():
        loaded = read(text)
        assert json_same(loaded, value), f"{name} read {loaded!r} from {text!r}"


NUMPY_DTYPES = [
    np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64,
    np.float32, np.float64, np.bool_,
]
ARRAYS = st.sampled_from(NUMPY_DTYPES).flatmap(
    lambda dtype: hnp.arrays(dtype, hnp.array_shapes(min_dims=0, max_dims=3, max_side=3))
)


def leaves(value):
    if isinstance(value, list):
        for item in value:
            yield from leaves(item)
    else:
        yield value


@EXAMPLES
@hypothesis.given(ARRAYS)
def test_numpy_arrays_read_back_as_their_elements(array):
    # A 0-d array is a list of its element; one without elements is [].
    if array.size == 0:
        expected = []
    else:
        expected = array.tolist() if array.ndim > 0 else [array.tolist()]
    for name, read in readers().items():
        loaded = read(vesk_yaml.safe_dump({"a": array}))["a"]
        if array.dtype.kind == "f" and array.size:
            assert all(type(x) is float for x in leaves(loaded)), f"{name} read {loaded!r}"
            # float32 elements are written with their own shortest digits:
            # compared at their own width.
            loaded = np.array(loaded, dtype=array.dtype).reshape(array.shape or (1,)).tolist()
        assert same(loaded, expected), f"{name} read {loaded!r} for {array!r}"
