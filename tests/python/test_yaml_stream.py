"""YamlStream: YAML.load_stream and YAML.load_stream_file, one event per
step over a chunked reader."""

import io
import os
import signal
import threading
import time

import pytest

import vesk_yaml
from vesk_yaml import YAML, parse_stream

# Multi-byte text of every UTF-8 length, every scalar style, tags, comments
# and several documents; no anchors (a stream names them by number, the
# whole-text reader by the names written).
RICH = (
    "# zürich ☃ 𝄞\n"
    "name: Zoë ☃\n"
    "list: [1, 'ü', \"\\u00e9 𝄞\"]   # trailing\n"
    "block: |\n"
    "  ünïcödé\n"
    "  漢字\n"
    "folded: >-\n"
    "  a\n"
    "  b\n"
    "tagged: !!str 12\n"
    "---\n"
    "- 𝄞\n"
    "- ? key\n"
    "  : value\n"
    "...\n"
)
RICH_BYTES = RICH.encode()


def events_of(stream):
    return list(stream)


def without_comments(events):
    return [event for event in events if event["type"] != "comment"]


class Reader:
    """A file object whose read() hands out the given results in turn (an
    exception instance is raised), then b''; it records every argument."""

    def __init__(self, *results):
        self.results = list(results)
        self.sizes = []

    def read(self, size):
        self.sizes.append(size)
        if not self.results:
            return b""
        result = self.results.pop(0)
        if isinstance(result, BaseException):
            raise result
        return result


@pytest.fixture(autouse=True)
def english_afterwards():
    yield
    vesk_yaml.set_language("en")


def test_one_mapping_entry():
    stream = YAML().load_stream(io.StringIO("a: b\n"))
    assert iter(stream) is stream
    assert [e["type"] for e in stream] == [
        "stream_start", "document_start", "mapping_start", "scalar", "scalar", "mapping_end",
        "document_end", "stream_end"]
    with pytest.raises(StopIteration):
        next(stream)
    assert repr(stream) == "<YamlStream finished>"


def test_anchors_are_numbered_over_the_stream_and_comments_dropped():
    text = "# c\na: &x {k: v}\nb: *x  # t\n---\n- &y 1\n- *y\n"
    events = events_of(YAML().load_stream(io.StringIO(text)))
    assert all(event["type"] != "comment" for event in events)
    named = [(e["type"], e["anchor"] or e["value"]) for e in events
             if e["anchor"] or e["type"] == "alias"]
    assert named == [("mapping_start", "anchor_1"), ("alias", "anchor_1"),
                     ("scalar", "anchor_2"), ("alias", "anchor_2")]
    empty = events_of(YAML().load_stream(io.StringIO("a:\n")))
    assert empty[4]["value"] == "~" and empty[4]["style"] == "plain"


def test_settings_do_not_touch_streams():
    text = "a: [[1]]\na: 2\n"
    strict = events_of(YAML(max_depth=1).load_stream(io.StringIO(text)))
    assert strict == without_comments(list(parse_stream(text)))


@pytest.mark.parametrize(
    "make_reader",
    [
        lambda: Reader(RICH_BYTES),
        lambda: Reader(RICH),
        lambda: Reader(list(RICH_BYTES)),
        lambda: Reader(bytearray(RICH_BYTES)),
        lambda: Reader(*[RICH_BYTES[i:i + 1] for i in range(len(RICH_BYTES))]),
        # str and bytes alternating, cut at character boundaries
        lambda: Reader(*[part.encode() if i % 2 else part
                         for i, part in enumerate(RICH[j:j + 7] for j in range(0, len(RICH), 7))]),
        lambda: io.StringIO(RICH),
        lambda: io.BytesIO(RICH_BYTES),
    ],
    ids=["bytes", "str", "int-list", "bytearray", "byte-per-read", "str-bytes-alternating",
         "StringIO", "BytesIO"],
)
def test_readers_give_the_whole_text_events(make_reader):
    expected = without_comments(list(parse_stream(RICH)))
    reader = make_reader()
    assert events_of(YAML().load_stream(reader)) == expected
    if isinstance(reader, Reader):
        assert set(reader.sizes) == {65536}


def test_every_two_piece_byte_split():
    expected = without_comments(list(parse_stream(RICH)))
    yaml = YAML()
    # (an empty read ends the input, so neither piece is empty)
    for cut in range(1, len(RICH_BYTES)):
        reader = Reader(RICH_BYTES[:cut], RICH_BYTES[cut:])
        assert events_of(yaml.load_stream(reader)) == expected, cut


def test_load_stream_file(tmp_path):
    path = tmp_path / "rich.yaml"
    path.write_bytes(RICH_BYTES)
    expected = without_comments(list(parse_stream(RICH)))
    assert events_of(YAML().load_stream_file(str(path))) == expected
    # a text longer than one chunk, a multi-byte character across the border
    big = "k: " + "ü" * 40000 + "\n"
    path.write_text(big, encoding="utf-8")
    assert events_of(YAML().load_stream_file(str(path)))[4]["value"] == "ü" * 40000


def test_every_cut_point_gives_a_prefix_then_the_error_once():
    complete = without_comments(list(parse_stream(RICH)))
    yaml = YAML()
    for cut in range(len(RICH_BYTES)):
        prefix = [RICH_BYTES[:cut]] if cut else []
        stream = yaml.load_stream(Reader(*prefix, OSError("gone")))
        got = []
        with pytest.raises(vesk_yaml.YamlParseError) as raised:
            for event in stream:
                got.append(event)
        assert str(raised.value) == "YAML parse error: file read failed: OSError: gone", cut
        assert got == complete[:len(got)], cut
        with pytest.raises(StopIteration):
            next(stream)


def test_a_reader_failure_drops_what_was_never_read():
    stream = YAML().load_stream(Reader(b"name: Jo", OSError("gone")))
    got = []
    with pytest.raises(vesk_yaml.YamlParseError) as raised:
        for event in stream:
            got.append((event["type"], event["value"]))
    assert got == [("stream_start", None), ("document_start", None), ("mapping_start", None),
                   ("scalar", "name")]
    assert str(raised.value) == "YAML parse error: file read failed: OSError: gone"
    assert list(stream) == []


@pytest.mark.parametrize(
    "results, message",
    [
        ((b"a: 1\n", None), "Expected str or bytes from file object read()"),
        ((b"a: 1\n", 5), "Expected str or bytes from file object read()"),
        ((b"a: 1\n", ValueError("bad value")), "file read failed: ValueError: bad value"),
        ((b"a: \xe2\x98",), "Invalid UTF-8 (truncated): [226, 152]"),
        ((b"a: x\xffyz\n",), "Invalid UTF-8: [255, 121, 122, 10]"),
        # the first failure wins over the truncation it leaves behind
        ((b"a: \xe2\x98", OSError("gone")), "file read failed: OSError: gone"),
        ((b"a: \xe2\x98", None), "Expected str or bytes from file object read()"),
    ],
    ids=["none", "int", "raises", "truncated", "invalid", "read-failure-over-carry",
         "bad-result-over-carry"],
)
def test_reader_failures(results, message):
    stream = YAML().load_stream(Reader(*results))
    with pytest.raises(vesk_yaml.YamlParseError) as raised:
        events_of(stream)
    assert str(raised.value) == "YAML parse error: " + message
    assert list(stream) == []


def test_characters_before_invalid_bytes_are_delivered():
    stream = YAML().load_stream(Reader(b"- ok\n- x\xff\n"))
    got = []
    with pytest.raises(vesk_yaml.YamlParseError):
        for event in stream:
            got.append(event["value"])
    assert "ok" in got


def test_empty_read_ends_the_input():
    assert [e["type"] for e in YAML().load_stream(Reader("", b"a: 1"))] == [
        "stream_start", "stream_end"]


def test_parser_failure_is_raised_once():
    stream = YAML().load_stream(io.StringIO("a: [1\n"))
    with pytest.raises(vesk_yaml.YamlParseError) as raised:
        events_of(stream)
    assert str(raised.value).startswith("YAML parse error: ")
    assert list(stream) == []


def test_close_and_repr():
    stream = YAML().load_stream(io.StringIO("a: 1\n"))
    assert repr(stream) == "<YamlStream running>"
    assert stream.close() is None
    assert stream.close() is None
    assert repr(stream) == "<YamlStream finished>"
    assert list(stream) == []
    other = YAML().load_stream(io.StringIO("a: 1\n"))
    other.__del__()
    assert list(other) == []


def test_stepping_from_inside_read_is_a_borrow_failure():
    holder = {}

    class Reentrant:
        def read(self, size):
            next(holder["stream"])
            return b"a: 1"

    holder["stream"] = YAML().load_stream(Reentrant())
    with pytest.raises(vesk_yaml.YamlParseError) as raised:
        events_of(holder["stream"])
    assert str(raised.value) == (
        "YAML parse error: file read failed: RuntimeError: Already borrowed")


@pytest.mark.parametrize(
    "exception", [KeyboardInterrupt, SystemExit, MemoryError, RecursionError]
)
def test_interrupts_from_read_propagate_unchanged(exception):
    stream = YAML().load_stream(Reader(b"a: 1\nb: ", exception()))
    with pytest.raises(exception):
        events_of(stream)
    assert list(stream) == []


def test_a_str_that_is_no_text_is_named_so():
    stream = YAML().load_stream(Reader("a: \ud800\n"))
    with pytest.raises(vesk_yaml.YamlParseError) as raised:
        events_of(stream)
    message = str(raised.value)
    assert "Expected str or bytes" not in message
    assert "read() returned a str that is not valid text: UnicodeEncodeError" in message


def test_opening_failures_and_messages(tmp_path):
    with pytest.raises(vesk_yaml.YamlTypeError) as raised:
        YAML().load_stream(5)
    assert str(raised.value) == "Expected an object with a read() method"
    missing = str(tmp_path / "missing.yaml")
    with pytest.raises(OSError) as raised:
        YAML().load_stream_file(missing)
    assert str(raised.value).startswith("Failed to read file: No such file or directory")
    with pytest.raises(TypeError):
        YAML().load_stream_file(b"path")
    vesk_yaml.set_language("ja-JP")
    with pytest.raises(vesk_yaml.YamlTypeError) as raised:
        YAML().load_stream(5)
    assert str(raised.value) == "read() メソッドを持つオブジェクトが必要です"


@pytest.fixture
def fifo(tmp_path):
    path = tmp_path / "fifo"
    os.mkfifo(path)
    return str(path)


def test_fifo_written_by_a_thread_of_this_process(fifo):
    # Opening a FIFO blocks until the writer opens it; the writer here needs
    # the interpreter lock to do so.
    def writer():
        with open(fifo, "wb") as out:
            out.write(b"a: 1\n")

    thread = threading.Thread(target=writer)
    thread.start()
    events = events_of(YAML().load_stream_file(fifo))
    thread.join()
    assert [e["value"] for e in events if e["type"] == "scalar"] == ["a", "1"]


@pytest.mark.parametrize("road", ["load_stream_file", "load_stream"])
def test_events_the_text_so_far_settles_come_before_the_next_read(fifo, road):
    # The writer sends four entries, then waits until the reader has seen
    # the key of the last before it sends the rest. A stream that read ahead
    # of what it handed out would block on the pipe with those events held
    # back, and the writer's wait would run out.
    seen_d = threading.Event()
    before_more = []

    def writer():
        with open(fifo, "wb", buffering=0) as out:
            out.write(b"a: 1\nb: 2\nc: 3\nd: 4\n")
            seen_d.wait(30)
            before_more.extend(got)
            out.write(b"e: 5\n")

    got = []
    thread = threading.Thread(target=writer)
    thread.start()
    if road == "load_stream_file":
        stream = YAML().load_stream_file(fifo)
    else:
        stream = YAML().load_stream(open(fifo, "rb", buffering=0))
    for event in stream:
        got.append(event["value"] if event["type"] == "scalar" else event["type"])
        if got[-1] == "d":
            seen_d.set()
    thread.join()
    assert before_more[:10] == [
        "stream_start", "document_start", "mapping_start", "a", "1", "b", "2", "c", "3", "d"
    ]
    assert got[9:] == ["d", "4", "e", "5", "mapping_end", "document_end", "stream_end"]


class Interrupted(Exception):
    pass


def test_a_signal_handler_interrupts_a_blocked_read(fifo):
    release = threading.Event()

    def writer():
        with open(fifo, "wb") as out:
            out.write(b"a: ")
            out.flush()
            release.wait(10)

    thread = threading.Thread(target=writer)
    thread.start()

    calls = []

    def handler(signum, frame):
        calls.append(signum)
        if len(calls) == 1:
            return  # a handler that does not raise: the read goes on
        raise Interrupted

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        stream = YAML().load_stream_file(fifo)
        signal.setitimer(signal.ITIMER_REAL, 0.2, 0.2)
        with pytest.raises(Interrupted):
            events_of(stream)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
        release.set()
        thread.join()
    assert len(calls) >= 2
    assert list(stream) == []


# Enough events for several read-ahead batches, with comments and
# multi-byte text between them.
LONG = "".join(f"k{i}: [v{i}, 'ü{i}']  # c{i}\n" for i in range(120))
LONG_BYTES = LONG.encode()


# Short entries, then a scalar longer than the characters a step keeps in
# reserve when it parses ahead: a reader failure inside it is met while the
# entries before it wait to be handed out.
BATCHED = "".join(f"k{i}: v{i}  # c{i}\n" for i in range(40)) + "big: " + "ü" * 3000 + "\nend: 1\n"
BATCHED_BYTES = BATCHED.encode()


@pytest.mark.parametrize("failure", [OSError("gone"), KeyboardInterrupt()],
                         ids=["reader-error", "interrupt"])
def test_a_failure_inside_a_batch_comes_after_the_events_before_it(failure):
    complete = without_comments(list(parse_stream(BATCHED)))
    big_key = next(i for i, e in enumerate(complete) if e["value"] == "big")
    start = BATCHED_BYTES.index(b"big: ") + 5
    for cut in (start, start + 1000, start + 2001, start + 5999):
        stream = YAML().load_stream(Reader(BATCHED_BYTES[:cut], failure))
        got = []
        expected = pytest.raises(type(failure)) if isinstance(failure, KeyboardInterrupt) \
            else pytest.raises(vesk_yaml.YamlParseError, match="^YAML parse error: file read failed: OSError: gone$")
        with expected:
            for event in stream:
                got.append(event)
        # An interrupt comes from the pull that met it, a reader failure from
        # the one that used the last character read.
        if isinstance(failure, KeyboardInterrupt):
            assert got == complete[:len(got)] and len(got) >= big_key - 1, cut
        else:
            assert got == complete[:big_key + 1], cut
        assert list(stream) == []


@pytest.mark.parametrize("text, make_reader", [
    (LONG * 20, lambda text: Reader(text.encode())),  # full batches, one read
    (LONG * 20, lambda text: io.BytesIO(text.encode())),  # over several chunks
    ("k: '" + "é" * 70000 + "'\n" + LONG, Reader),  # past the batch's byte bound
], ids=["one-read", "chunks", "long-text"])
def test_many_events_per_read(text, make_reader):
    expected = without_comments(list(parse_stream(text)))
    assert events_of(YAML().load_stream(make_reader(text))) == expected


def test_batches_end_at_the_readers_chunk_boundaries():
    lines = [line + "\n" for line in LONG.split("\n")[:-1]]

    class LineReader(Reader):
        def __init__(self):
            super().__init__(*[line.encode() for line in lines])
            self.reads_at = []  # events handed out when each read came

        def read(self, size):
            self.reads_at.append(len(got))
            return super().read(size)

    reader = LineReader()
    got = []
    for event in YAML().load_stream(reader):
        got.append(event)
    assert got == without_comments(list(parse_stream(LONG)))
    # Each line is read only once the events before it are handed out, not
    # a whole batch ahead: two reads never come within one step.
    assert reader.reads_at == sorted(set(reader.reads_at))
    assert len(reader.reads_at) == len(lines) + 1


# Escapes, "---" and "..." markers, a block scalar, and a parse failure
# near the end, for cuts inside each of them.
MARKED = "k: \"a\\x41\\u00e9\\U0001D11E b\"\n--- |\n  line\n...\n--- 'it''s'\n- [1, 2\n"


@pytest.mark.parametrize("text", [RICH, MARKED], ids=["rich", "marked"])
@pytest.mark.parametrize("tail", [[OSError("gone")], [b"\xff"], []], ids=["read-error", "invalid", "end"])
def test_reads_in_small_pieces_fail_where_one_read_fails(text, tail):
    # The reader is read only as far as the parser has looked, so how the
    # text before a failure is cut into reads changes neither the events
    # handed out before it nor the failure, wherever the failure comes:
    # inside a character, a token, a marker or an escape.
    data = text.encode()
    yaml = YAML()

    def outcome(pieces):
        got = []
        try:
            for event in yaml.load_stream(Reader(*pieces, *tail)):
                got.append(event)
        except vesk_yaml.YamlParseError as raised:
            return got, str(raised)
        return got, None

    for cut in range(len(data) + 1):
        head = data[:cut]
        one_read = outcome([head] if head else [])
        for size in (1, 3, 7):
            pieces = [head[i:i + size] for i in range(0, len(head), size)]
            assert outcome(pieces) == one_read, (cut, size)
