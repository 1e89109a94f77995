"""YAML.dump_stream and YAML.dump_file: documents and values written as one
YAML stream in bounded pieces."""

import io
import os
import threading

import pytest

import vesk_yaml
from vesk_yaml import YAML


class Sink:
    """A file object that records every write."""

    def __init__(self):
        self.pieces = []

    def write(self, text):
        assert isinstance(text, str)
        self.pieces.append(text)
        return len(text)

    @property
    def text(self):
        return "".join(self.pieces)


def dumped(items, **flags):
    sink = Sink()
    assert YAML().dump_stream(sink, items, **flags) is None
    return sink.text


@pytest.fixture(autouse=True)
def english_afterwards():
    yield
    vesk_yaml.set_language("en")


@pytest.mark.parametrize(
    "flags, expected",
    [
        ({}, "a: 1\n---\nb: 2\n"),
        ({"explicit_start": True}, "---\na: 1\n---\nb: 2\n"),
        ({"explicit_end": True}, "a: 1\n---\nb: 2\n...\n"),
        ({"explicit_start": True, "explicit_end": True}, "---\na: 1\n---\nb: 2\n...\n"),
    ],
)
def test_separators(flags, expected):
    assert dumped([{"a": 1}, {"b": 2}], **flags) == expected


@pytest.mark.parametrize("flags", [{}, {"explicit_start": True, "explicit_end": True}])
def test_an_empty_iterable_writes_nothing(flags):
    sink = Sink()
    YAML().dump_stream(sink, [], **flags)
    assert sink.pieces == []


def test_items_reload_to_their_values():
    items = [{"a": [1, 2.5, None, True]}, ["x", "ü ☃"], "text", 7, {"multi": "l1\nl2\n\n"}]
    assert vesk_yaml.safe_loads(dumped(items)) == items


def test_documents_keep_their_final_line_feeds():
    document = vesk_yaml.parse("a: |+\n  x\n\n")
    out = dumped([document, {"b": 1}])
    assert vesk_yaml.safe_loads(out) == [{"a": "x\n\n"}, {"b": 1}]


def test_an_edited_document_is_written_with_its_edits_and_flushed():
    document = vesk_yaml.parse("# keep\na: 1   # one\nb: 2\n")
    document["a"] = 5
    assert vesk_yaml.safe_loads(dumped([document])) == [{"a": 5, "b": 2}]
    # The write flushed the document: its source shows the edit, spliced.
    assert document.source() == "# keep\na: 5   # one\nb: 2\n"


def test_documents_are_written_from_their_tree_with_sort_keys():
    document = vesk_yaml.parse("b: 1  # note\na: [1, 2]\n")
    assert vesk_yaml.safe_loads(dumped([document], sort_keys=True)) == [{"b": 1, "a": [1, 2]}]
    out = dumped([document], sort_keys=True)
    assert out.index("a:") < out.index("b:")
    # each of several documents loaded from one stream is written alone
    documents = vesk_yaml.parse_all_docs("x: 1\n---\ny: 2\n")
    assert vesk_yaml.safe_loads(dumped(documents)) == [{"x": 1}, {"y": 2}]


@pytest.mark.parametrize(
    "stream",
    [
        # A file's header above the first marker, comments between an end
        # marker and the next document, and after the last end marker; the
        # markers themselves, with the comments on their lines.
        "# licence\n\n---\na: 1\n...\n# the next one\n---\nb: 2\n... # end\n# tail\n",
        "--- # first\na: 1\n--- # second\nb: 2\n",
    ],
)
def test_a_stream_written_back_document_by_document_keeps_its_comments(stream):
    documents = vesk_yaml.parse_all_docs(stream)
    documents[1]["b"] = 3
    out = dumped(documents)
    assert out == stream.replace("b: 2", "b: 3")
    assert vesk_yaml.safe_loads(out) == [{"a": 1}, {"b": 3}]


@pytest.mark.parametrize("stream", [
    "  - a\n  - b\n",
    "  a: 1\n  z: 0\n---\n  - b: 2\n    c: 0\n",
    "  - a: 1\n    z: 0\n...\n  b: 2\n  c: 0\n",
    " \n  a: 1\n  z: 0\n",
    "  a: 1\r\n  z: 0\r\n",
])
def test_a_root_indented_on_its_first_line_keeps_its_indentation(stream):
    assert dumped(vesk_yaml.parse_all_docs(stream)) == stream


def test_writes_are_bounded_pieces():
    items = [{"key": "v" * 1000, "n": i} for i in range(300)]
    sink = Sink()
    YAML().dump_stream(sink, iter(items))
    sizes = [len(piece.encode()) for piece in sink.pieces]
    assert len(sizes) > 2
    one_document = max(len(dumped([item]).encode()) for item in items) + 4
    for size in sizes[:-1]:
        assert 65536 <= size < 65536 + one_document
    assert vesk_yaml.safe_loads(sink.text) == items
    small = Sink()
    YAML().dump_stream(small, [{"a": 1}, {"b": 2}])
    assert len(small.pieces) == 1


def test_the_instance_settings_play_no_part():
    deep = {"a": [[1]]}
    document = vesk_yaml.parse("a: [[1]]\n")
    sink = Sink()
    YAML(max_depth=1).dump_stream(sink, [deep, document])
    assert vesk_yaml.safe_loads(sink.text) == [deep, deep]


def test_failures():
    with pytest.raises(vesk_yaml.YamlTypeError) as raised:
        YAML().dump_stream(5, [{"a": 1}])
    assert str(raised.value) == "Expected an object with a write() method"

    consumed = []

    def items():
        consumed.append(1)
        yield {"a": 1}

    with pytest.raises(vesk_yaml.YamlTypeError):
        YAML().dump_stream(object(), items())
    assert consumed == []

    class Failing:
        def write(self, text):
            raise ValueError("disk full")

    with pytest.raises(OSError) as raised:
        YAML().dump_stream(Failing(), [{"a": 1}])
    assert str(raised.value) == "Failed to write file: ValueError: disk full"

    with pytest.raises(TypeError):
        YAML().dump_stream(Sink(), 5)
    with pytest.raises(TypeError):
        YAML().dump_stream(Sink(), [], explicit_start=1)

    vesk_yaml.set_language("ja-JP")
    with pytest.raises(vesk_yaml.YamlTypeError) as raised:
        YAML().dump_stream(5, [])
    assert str(raised.value) != "Expected an object with a write() method"


def test_a_failing_iteration_keeps_the_documents_before_it():
    class Broken(Exception):
        pass

    def items():
        yield {"a": 1}
        yield {"b": 2}
        raise Broken

    sink = Sink()
    with pytest.raises(Broken):
        YAML().dump_stream(sink, items())
    assert vesk_yaml.safe_loads(sink.text) == [{"a": 1}, {"b": 2}]


def test_a_failing_item_keeps_the_documents_before_it():
    sink = Sink()
    with pytest.raises(vesk_yaml.YamlTypeError):
        YAML().dump_stream(sink, [{"a": 1}, {"b": object()}])
    assert vesk_yaml.safe_loads(sink.text) == [{"a": 1}]

    class FailingLater:
        def __init__(self):
            self.calls = 0

        def write(self, text):
            raise ValueError("no room")

    # the flush failure comes first when the item and the flush both fail
    with pytest.raises(OSError):
        YAML().dump_stream(FailingLater(), [{"a": 1}, {"b": object()}])


def test_a_borrowed_document_item():
    document = vesk_yaml.parse("a: 1\n")

    def items():
        for key in document:  # the document's iterator borrows it meanwhile
            yield document
            break

    sink = Sink()
    YAML().dump_stream(sink, items())
    assert vesk_yaml.safe_loads(sink.text) == [{"a": 1}]


@pytest.mark.parametrize(
    "exception", [KeyboardInterrupt, SystemExit, MemoryError, RecursionError]
)
def test_interrupts_from_write_propagate_unchanged(exception):
    class Interrupting:
        def write(self, text):
            raise exception()

    with pytest.raises(exception):
        YAML().dump_stream(Interrupting(), [{"a": 1}])


def test_dump_file(tmp_path):
    path = tmp_path / "out.yaml"
    path.write_text("old content\n")
    items = [{"a": 1}, vesk_yaml.parse("b: [1, 2]\n")]
    assert YAML().dump_file(str(path), items, explicit_end=True) is None
    assert path.read_text() == "a: 1\n---\nb:\n- 1\n- 2\n...\n" or \
        vesk_yaml.safe_loads(path.read_text()) == [{"a": 1}, {"b": [1, 2]}]
    assert path.read_text().endswith("...\n")
    # a non-iterable truncates the file and raises
    with pytest.raises(TypeError):
        YAML().dump_file(str(path), 5)
    assert path.read_text() == ""
    with pytest.raises(OSError) as raised:
        YAML().dump_file(str(tmp_path / "missing" / "out.yaml"), [{"a": 1}])
    assert str(raised.value).startswith("Failed to write file: No such file or directory")


def test_dump_file_into_a_fifo_read_by_a_thread(tmp_path):
    fifo = str(tmp_path / "fifo")
    os.mkfifo(fifo)
    received = []

    def reader():
        with open(fifo, "rb") as source:
            received.append(source.read())

    thread = threading.Thread(target=reader)
    thread.start()
    YAML().dump_file(fifo, [{"a": 1}])
    thread.join()
    assert received == [b"a: 1\n"]


def test_a_failed_file_write_is_reported(tmp_path):
    full = "/dev/full"
    if not os.path.exists(full):
        pytest.skip("no /dev/full")
    with pytest.raises(OSError) as raised:
        YAML().dump_file(full, [{"a": 1}])
    assert str(raised.value).startswith("Failed to write file: No space left on device")


def test_documents_deeper_than_the_emitter_limit():
    deep = "".join("  " * i + "k:\n" for i in range(1100)) + "  " * 1100 + "k: 1\n"
    document = YAML(max_depth=5000).parse(deep)
    sink = Sink()
    with pytest.raises(vesk_yaml.YamlMaxDepthError) as raised:
        YAML(max_depth=5000).dump_stream(sink, [{"a": 1}, document])
    assert "1000" in str(raised.value)
    assert vesk_yaml.safe_loads(sink.text) == [{"a": 1}]


class Interrupted(Exception):
    pass


def test_a_signal_handler_interrupts_a_blocked_write(tmp_path):
    import signal

    fifo = str(tmp_path / "fifo")
    os.mkfifo(fifo)
    release = threading.Event()

    def reader():
        with open(fifo, "rb") as source:
            release.wait(10)  # reads nothing until the writer has given up
            source.read()

    thread = threading.Thread(target=reader)
    thread.start()
    calls = []

    def handler(signum, frame):
        calls.append(signum)
        if len(calls) >= 2:
            raise Interrupted

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.2, 0.2)
        # far more than a pipe holds, so the write blocks
        with pytest.raises(Interrupted):
            YAML().dump_file(fifo, ({"k": "v" * 1000} for _ in range(2000)))
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
        release.set()
        thread.join()
    assert len(calls) >= 2
