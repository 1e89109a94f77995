"""parse_stream: the events of a whole text as dicts, through a
StreamIterator or a callback."""

import pytest

import vesk_yaml
from vesk_yaml import parse_stream

KEYS = ["line", "column", "type", "value", "style", "anchor", "tag"]


def ev(line, column, kind, value=None, style=None, anchor=None, tag=None):
    return {"line": line, "column": column, "type": kind, "value": value, "style": style,
            "anchor": anchor, "tag": tag}


def kinds(events):
    return [event["type"] for event in events]


@pytest.fixture(autouse=True)
def english_afterwards():
    yield
    vesk_yaml.set_language("en")


def test_a_mapping_gives_its_events_with_positions():
    assert list(parse_stream("a: 1")) == [
        ev(0, 0, "stream_start"), ev(0, 0, "document_start"), ev(0, 0, "mapping_start"),
        ev(0, 0, "scalar", "a", "plain"), ev(0, 3, "scalar", "1", "plain"),
        ev(1, 0, "mapping_end"), ev(1, 0, "document_end"), ev(1, 0, "stream_end"),
    ]


@pytest.mark.parametrize(
    "text, wanted",
    [
        # every scalar style, tags as handle + suffix, anchors and aliases by
        # the names written
        ("- 'q'\n- \"d\\\\n\"\n- |\n  l\n- >\n  f\n- !!str s\n- !local t\n",
         [("scalar", "q", "single_quoted", None, None),
          ("scalar", "d\\n", "double_quoted", None, None),
          ("scalar", "l\n", "literal", None, None),
          ("scalar", "f\n", "folded", None, None),
          ("scalar", "s", "plain", None, "!!str"),
          ("scalar", "t", "plain", None, "!local")]),
        ("&m {a: &s x, b: *s}\n",
         [("mapping_start", None, None, "m", None), ("scalar", "a", "plain", None, None),
          ("scalar", "x", "plain", "s", None), ("scalar", "b", "plain", None, None),
          ("alias", "s", None, None, None), ("mapping_end", None, None, None, None)]),
        # an anchor name comes from the parser, not from an '&' inside a scalar
        ("a: b&c\nd: &x 1\ne: *x\n",
         [("mapping_start", None, None, None, None), ("scalar", "a", "plain", None, None),
          ("scalar", "b&c", "plain", None, None), ("scalar", "d", "plain", None, None),
          ("scalar", "1", "plain", "x", None), ("scalar", "e", "plain", None, None),
          ("alias", "x", None, None, None), ("mapping_end", None, None, None, None)]),
        # an empty value
        ("a:\n", [("mapping_start", None, None, None, None), ("scalar", "a", "plain", None, None),
                  ("scalar", "~", "plain", None, None), ("mapping_end", None, None, None, None)]),
    ],
    ids=["styles-and-tags", "anchors", "anchor-names-from-the-parser", "empty-value"],
)
def test_event_payloads(text, wanted):
    events = [e for e in parse_stream(text)
              if e["type"] not in ("stream_start", "document_start", "document_end", "stream_end",
                                   "sequence_start", "sequence_end")]
    assert [(e["type"], e["value"], e["style"], e["anchor"], e["tag"]) for e in events] == wanted
    for event in parse_stream(text):
        assert list(event) == KEYS


def test_comments():
    # a trailing comment comes where it stands; standalone ones wait for the
    # next event that is no scalar, and none is lost
    events = list(parse_stream("a: 1 # note\n"))
    assert events[5] == ev(0, 5, "comment", "note", "inline")
    events = list(parse_stream("a: 1\n# one\nb: 2\n# two\nc: 3\n"))
    comments = [(e["line"], e["column"], e["value"], e["style"]) for e in events
                if e["type"] == "comment"]
    assert comments == [(5, 0, "one", "standalone"), (5, 0, "two", "standalone")]
    assert kinds(events)[-4:] == ["comment", "mapping_end", "document_end", "stream_end"]


@pytest.mark.parametrize(
    "text, wanted",
    [
        ("a: [\n  1,\n  # own\n  2\n]\n",
         [("mapping_start", None, 0, 0), ("scalar", "a", 0, 0), ("sequence_start", None, 0, 3),
          ("scalar", "1", 1, 2), ("comment", "own", 2, 2), ("scalar", "2", 3, 2),
          ("sequence_end", None, 4, 0), ("mapping_end", None, 5, 0)]),
        ("{\n  # first\n  x: [1,  # one\n     # nested\n     2],\n  y: 3\n}\n",
         [("mapping_start", None, 0, 0), ("comment", "first", 1, 2), ("scalar", "x", 2, 2),
          ("sequence_start", None, 2, 5), ("scalar", "1", 2, 6), ("comment", "one", 2, 10),
          ("comment", "nested", 3, 5), ("scalar", "2", 4, 5), ("sequence_end", None, 4, 6),
          ("scalar", "y", 5, 2), ("scalar", "3", 5, 5), ("mapping_end", None, 6, 0)]),
    ],
    ids=["sequence", "nested"],
)
def test_comment_lines_inside_flow_collections_come_where_they_stand(text, wanted):
    events = [(e["type"], e["value"], e["line"], e["column"]) for e in parse_stream(text)]
    assert events[2:-2] == wanted


@pytest.mark.parametrize("text", ["", "  \n\t\n", "\u3000"])
def test_blank_texts_give_no_events(text):
    assert list(parse_stream(text)) == []


def test_iterator_rules():
    iterator = parse_stream("x")
    assert iter(iterator) is iterator
    assert kinds(iterator) == ["stream_start", "document_start", "scalar", "document_end",
                               "stream_end"]
    with pytest.raises(StopIteration):
        next(iterator)
    assert type(iterator).__name__ == "StreamIterator"
    with pytest.raises(TypeError):
        type(iterator)()


def test_callback_rules():
    seen = []
    assert parse_stream("a: 1", on_event=lambda e: seen.append(e) or True) is None
    assert kinds(seen) == kinds(parse_stream("a: 1"))

    calls = []
    assert parse_stream("a: 1", lambda e: calls.append(e) or False) is None
    assert len(calls) == 1

    for answer in (None, 1, "yes"):
        with pytest.raises(TypeError):
            parse_stream("a: 1", lambda e, answer=answer: answer)

    class Stop(Exception):
        pass

    def fail(event):
        raise Stop

    with pytest.raises(Stop):
        parse_stream("a: 1", fail)
    with pytest.raises(TypeError):
        parse_stream("a: 1", on_event=42)


def test_callback_accepts_numpy_bools():
    numpy = pytest.importorskip("numpy")
    calls = []
    parse_stream("a: 1", lambda e: calls.append(e) or numpy.bool_(len(calls) < 2))
    assert len(calls) == 2


@pytest.mark.parametrize(
    "args, exception, message",
    [
        ((b"a: \xff",), vesk_yaml.YamlParseError,
         "Invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 3"),
        ((3,), vesk_yaml.YamlTypeError, "Expected str or bytes"),
        (("a: [1",), vesk_yaml.YamlParseError, None),
        (("[[1]]", None, 1), vesk_yaml.YamlMaxDepthError, None),
    ],
)
def test_failures_deliver_no_events(args, exception, message):
    with pytest.raises(exception) as raised:
        parse_stream(*args)
    if message is not None:
        assert str(raised.value) == message
    if exception is vesk_yaml.YamlParseError and message is None:
        assert str(raised.value).startswith("YAML parse error: ")


def test_inputs_and_depth():
    assert kinds(parse_stream(b"[1]", max_depth=1)) == kinds(parse_stream("[1]"))
    assert kinds(parse_stream([97])) == kinds(parse_stream("a"))
    with pytest.raises(OverflowError):
        parse_stream("a", max_depth=-1)
    with pytest.raises(TypeError):
        parse_stream("a", max_depth="1")


def test_messages_are_translated():
    vesk_yaml.set_language("ja-JP")
    with pytest.raises(vesk_yaml.YamlTypeError) as raised:
        parse_stream(3.5)
    assert str(raised.value) != "Expected str or bytes"
