"""The dumping functions: safe_dump / from_dict, dump_file and from_json."""

import datetime
import json
import os
import subprocess
import sys
import textwrap

import pytest

import vesk_yaml
from same_values import same

# Integers beyond 64 bits are written with their exact digits; until the
# loader reads integers of any size they load back as str.
BIG_INTS_LOAD = isinstance(vesk_yaml.safe_load("18446744073709551616"), int)


@pytest.mark.parametrize("dump", [vesk_yaml.safe_dump, vesk_yaml.from_dict])
def test_safe_dump_and_from_dict_are_one_operation(dump):
    value = {"b": 1, "a": [1, "x", {"k": None}], "c": {}}
    assert dump(value) == "b: 1\na:\n  - 1\n  - x\n  - k: null\nc: {}\n"
    assert dump(data=value) == vesk_yaml.safe_dump(value)
    assert dump("plain") == "plain\n"


def test_failures_of_the_dumper_come_through():
    with pytest.raises(vesk_yaml.YamlTypeError, match="Unsupported Python type for YAML conversion"):
        vesk_yaml.safe_dump({"k": (1, 2)})
    items = []
    items.append(items)
    with pytest.raises(vesk_yaml.YamlMaxDepthError, match=r"Maximum YAML depth exceeded \(max=1000\)"):
        vesk_yaml.safe_dump(items)


def _set_in_document(value):
    vesk_yaml.parse("a: 1\n")["a"] = value


# A refused value deep inside a large dump: the note says what to look for.
@pytest.mark.parametrize("write", [vesk_yaml.safe_dump, vesk_yaml.from_dict, _set_in_document])
@pytest.mark.parametrize(
    "value, note",
    [
        ({"k": [1, {"d": datetime.date(2020, 1, 2)}]}, "a value is of type 'datetime.date'"),
        ([b"x"], "a value is of type 'bytes'"),
        ({"k": {(1, 2): 3}}, "a key is of type 'tuple'"),
        ({"k": {frozenset(): 3}}, "a key is of type 'frozenset'"),
    ],
)
def test_a_refused_value_is_named_by_its_type(write, value, note):
    with pytest.raises(vesk_yaml.YamlTypeError) as caught:
        write(value)
    assert str(caught.value) == "Unsupported Python type for YAML conversion"
    assert [n for n in caught.value.__notes__ if n.startswith(note)], caught.value.__notes__


def test_big_ints_are_written_exactly():
    assert vesk_yaml.safe_dump([2**64, -(2**64), 10**400]) == (
        f"- {2**64}\n- {-(2**64)}\n- {10**400}\n"
    )


@pytest.mark.skipif(not BIG_INTS_LOAD, reason="the loader does not read integers beyond 64 bits yet")
def test_big_ints_load_back_as_the_same_ints():
    value = [2**63, 2**64, -(2**64), 10**400]
    assert vesk_yaml.safe_load(vesk_yaml.safe_dump(value)) == value


def test_dump_file_writes_the_text(tmp_path):
    path = tmp_path / "out.yaml"
    path.write_text("old contents that are longer than the new ones\n")
    assert vesk_yaml.dump_file({"a": [1, 2]}, str(path)) is None
    assert path.read_text() == "a:\n  - 1\n  - 2\n"
    vesk_yaml.dump_file(data="x", path=str(path))
    assert path.read_text() == "x\n"


# A text of about 10 MB: more than dump_file keeps in memory, so it goes
# through a scratch file before it reaches the target.
LARGE_VALUE = [["x" * 1000] * 1000] * 10


@pytest.mark.parametrize(
    "value",
    [{"a": {1, 2}}, LARGE_VALUE + [{1, 2}]],
    ids=["refused at once", "refused after 10 MB of text"],
)
def test_dump_file_leaves_the_file_alone_when_the_value_is_refused(tmp_path, value):
    path = tmp_path / "keep.yaml"
    path.write_text("kept\n")
    with pytest.raises(vesk_yaml.YamlTypeError):
        vesk_yaml.dump_file(value, str(path))
    assert path.read_bytes() == b"kept\n"
    # No scratch file stays behind either.
    assert os.listdir(tmp_path) == ["keep.yaml"]


@pytest.mark.parametrize("value", [{"a": [1, 2]}, LARGE_VALUE], ids=["small", "large"])
def test_dump_file_rewrites_the_file_in_place(tmp_path, value):
    # The file keeps its inode, so its hard links and mode stay as they were.
    path = tmp_path / "out.yaml"
    path.write_text("old contents\n" * 100_000)
    os.chmod(path, 0o640)
    os.link(path, tmp_path / "link.yaml")
    before = os.stat(path)
    vesk_yaml.dump_file(value, str(path))
    after = os.stat(path)
    assert (after.st_ino, after.st_nlink, after.st_mode) == (before.st_ino, 2, before.st_mode)
    expected = vesk_yaml.safe_dump(value).encode()
    assert path.read_bytes() == expected
    assert (tmp_path / "link.yaml").read_bytes() == expected
    assert sorted(os.listdir(tmp_path)) == ["link.yaml", "out.yaml"]


FULL_DISK_SCRIPT = textwrap.dedent(
    """
    import os, resource, signal, sys
    import vesk_yaml
    path = sys.argv[1]
    # Files may grow to 6 MB here: the scratch file fills up as a full disk
    # would, but with EFBIG.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (6 << 20, 6 << 20))
    try:
        vesk_yaml.dump_file([["x" * 1000] * 1000] * 20, path)
    except OSError as e:
        print(str(e))
        print(e.__notes__[0])
        print(e.__notes__[-1])
    """
)


def test_a_scratch_file_that_cannot_grow_leaves_the_file_alone(tmp_path):
    path = tmp_path / "keep.yaml"
    path.write_text("kept\n")
    env = dict(os.environ)
    env["PYTHONPATH"] = os.path.dirname(vesk_yaml.__file__)
    result = subprocess.run(
        [sys.executable, "-c", FULL_DISK_SCRIPT, str(path)],
        capture_output=True, text=True, timeout=60, env=env,
    )
    message, scratch_note, file_note = result.stdout.splitlines() or [result.stderr] * 3
    assert message == "Failed to write file: File too large (os error 27)"
    # The target's directory, unless its file system has no unnamed files.
    assert scratch_note in [
        f"while keeping the text in a temporary file in '{folder}' until it was complete"
        for folder in (tmp_path, os.environ.get("TMPDIR") or "/tmp")
    ]
    assert file_note == f"while writing file '{path}'"
    assert path.read_bytes() == b"kept\n"
    assert os.listdir(tmp_path) == ["keep.yaml"]


@pytest.mark.parametrize(
    "path, detail",
    [
        ("/nonexistent-dir/x/out.yaml", "No such file or directory (os error 2)"),
        ("a\0b", "file name contained an unexpected NUL byte"),
    ],
)
def test_dump_file_failures(path, detail):
    with pytest.raises(OSError) as caught:
        vesk_yaml.dump_file({"a": 1}, path)
    assert str(caught.value) == "Failed to write file: " + detail
    # The streaming writer's files fail alike.
    with pytest.raises(OSError) as caught:
        vesk_yaml.YAML().dump_file(path, [{"a": 1}])
    assert str(caught.value) == "Failed to write file: " + detail


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
@pytest.mark.parametrize("value", [{"a": "x" * 100}, LARGE_VALUE], ids=["small", "large"])
def test_a_full_device_is_a_failure_not_success(value):
    with pytest.raises(OSError) as caught:
        vesk_yaml.dump_file(value, "/dev/full")
    assert str(caught.value) == "Failed to write file: No space left on device (os error 28)"


def test_dump_file_path_must_be_a_str(tmp_path):
    with pytest.raises(TypeError):
        vesk_yaml.dump_file({}, tmp_path / "x.yaml")


FIFO_SCRIPT = textwrap.dedent(
    """
    import os, sys, threading
    import vesk_yaml
    path = sys.argv[1]
    os.mkfifo(path)
    got = []
    def reader():
        with open(path) as f:
            got.append(f.read())
    # The reader is a Python thread: it can only open the FIFO while the
    # writer waits without the interpreter lock.
    t = threading.Thread(target=reader)
    t.start()
    value = {"k": list(range(int(sys.argv[2])))}
    vesk_yaml.dump_file(value, path)
    t.join()
    assert got[0] == vesk_yaml.safe_dump(value), got[0][:80]
    print("ok")
    """
)


# The larger text goes through a scratch file, which the kernel cannot copy
# into a FIFO as it copies between files.
@pytest.mark.parametrize("items", [20_000, 1_000_000])
def test_dump_file_to_a_fifo_read_by_another_thread(tmp_path, items):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.path.dirname(vesk_yaml.__file__)
    result = subprocess.run(
        [sys.executable, "-c", FIFO_SCRIPT, str(tmp_path / "fifo"), str(items)],
        capture_output=True, text=True, timeout=60, env=env,
    )
    assert result.stdout.strip() == "ok", result.stderr


@pytest.mark.parametrize(
    "json_text, yaml_text",
    [
        ('{"b": 1, "a": 2}', "a: 2\nb: 1\n"),
        ('{"a": 1, "b": 0, "a": 2}', "a: 2\nb: 0\n"),
        ("  [1, 2]\n", "- 1\n- 2\n"),
        ("[1.0, 1e2, 0.5, -0, 9223372036854775807]", "- 1\n- 100\n- 0.5\n- -0.0\n- 9223372036854775807\n"),
        ("[9223372036854775808, 1e20, -1e20]",
         "- 9223372036854775808\n- 100000000000000000000.0\n- -100000000000000000000.0\n"),
        ('["1", "true", "null", "abc", ""]', '- "1"\n- "true"\n- "null"\n- abc\n- ""\n'),
        ('{"123": [], "x": {}}', '"123": []\nx: {}\n'),
        ("null", "null\n"),
    ],
)
def test_from_json(json_text, yaml_text):
    assert vesk_yaml.from_json(json_text) == yaml_text
    assert vesk_yaml.from_json(json_str=json_text) == yaml_text


@pytest.mark.parametrize(
    "json_text, message",
    [
        ("", "EOF while parsing a value at line 1 column 0"),
        ("{} a", "trailing characters at line 1 column 4"),
        ("[" * 128 + "]" * 128, "recursion limit exceeded at line 1 column 128"),
        ("\ufeff{}", "expected value at line 1 column 1"),
        ('{\n  "a": 1,\n  "b": x\n}', "expected value at line 3 column 8"),
    ],
)
def test_from_json_failures(json_text, message):
    with pytest.raises(vesk_yaml.YamlParseError) as caught:
        vesk_yaml.from_json(json_text)
    assert str(caught.value) == message


def test_from_json_nesting_127_converts():
    text = vesk_yaml.from_json("[" * 127 + "]" * 127)
    assert vesk_yaml.safe_load(text) == json.loads("[" * 127 + "]" * 127)


def test_from_json_needs_a_str():
    with pytest.raises(TypeError):
        vesk_yaml.from_json(b"{}")


hypothesis = pytest.importorskip("hypothesis")
st = hypothesis.strategies

TEXTS = st.text(st.characters(exclude_categories=("Cs",))) | st.lists(
    st.sampled_from(["word", "a:b", "#", "-", " ", "x y", "é", "'", '"', "\\"]), max_size=60
).map(" ".join)
INTS = st.integers(min_value=-(2**63), max_value=2**63 - 1)
if BIG_INTS_LOAD:
    INTS = INTS | st.integers(min_value=-(10**60), max_value=10**60)
SCALARS = (
    st.none()
    | st.booleans()
    | INTS
    | st.floats(allow_nan=True, allow_infinity=True)
    | TEXTS
)
VALUES = st.recursive(
    SCALARS,
    lambda children: st.lists(children, max_size=5) | st.dictionaries(TEXTS, children, max_size=5),
    max_leaves=30,
)


@hypothesis.settings(max_examples=300, deadline=None)
@hypothesis.given(VALUES)
def test_dumps_load_back_as_the_value(value):
    assert same(vesk_yaml.safe_load(vesk_yaml.safe_dump(value)), value)


def numerically_equal(a, b):
    if isinstance(a, (int, float)) and isinstance(b, (int, float)) and not isinstance(a, bool):
        # JSON's 1.0 is written 1 and reads back as an int: the same number
        # as a float.
        if isinstance(b, bool):
            return False
        return float(a) == float(b) if isinstance(b, float) or isinstance(a, float) else a == b
    if isinstance(a, dict):
        return isinstance(b, dict) and sorted(a) == sorted(b) and all(
            numerically_equal(a[k], b[k]) for k in a
        )
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(
            numerically_equal(x, y) for x, y in zip(a, b)
        )
    return type(a) is type(b) and a == b


JSON_VALUES = st.recursive(
    st.none() | st.booleans() | st.integers(min_value=-(2**63), max_value=2**63 - 1)
    | st.floats(allow_nan=False, allow_infinity=False) | TEXTS,
    lambda children: st.lists(children, max_size=5) | st.dictionaries(TEXTS, children, max_size=5),
    max_leaves=30,
)


@hypothesis.settings(max_examples=300, deadline=None)
@hypothesis.given(JSON_VALUES)
def test_json_loads_back_as_the_json_value(value):
    text = json.dumps(value)
    assert numerically_equal(vesk_yaml.safe_load(vesk_yaml.from_json(text)), json.loads(text))


def test_deep_values_need_no_deep_c_stack():
    """Nesting is walked on the heap: a thread with a small stack dumps a
    value 998 levels deep, and a self-containing one fails cleanly."""
    import threading

    deep = 1
    for _ in range(998):
        deep = {"k": deep}
    looped = []
    looped.append(looped)
    results = []

    def run():
        results.append(vesk_yaml.safe_dump(deep).count("\n"))
        try:
            vesk_yaml.safe_dump(looped)
        except vesk_yaml.YamlMaxDepthError:
            results.append("limit")

    previous = threading.stack_size(256 * 1024)
    try:
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    assert results == [998, "limit"]
