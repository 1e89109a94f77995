"""A document of a stream never loses its neighbours.

Documents of parse_all_docs share the stream's text, and parse() of a
stream edits its last document: whether an edit is spliced or the root is
written anew, only that document's root lines change, and a root that
stood on its "---" line keeps the marker there."""

import io
import sys

import pytest

import vesk_yaml
from edit_ops import apply_edit, try_edit


STREAM = "# head\na: 1\n---\nb: [1, 2]\n# after b\n---\nc:   3\n"

CASES = [
    # (text, document index or None for parse(), op, new text)
    ("%YAML 1.2\n--- x\n", None, ("set", [], 5), "%YAML 1.2\n--- 5\n"),
    ("--- a\n--- b\n", 1, ("set", [], 7), "--- a\n--- 7\n"),
    ("--- a\n--- b\n", None, ("set", [], 7), "--- a\n--- 7\n"),
    ("--- a\n--- b\n", 1, ("set", [], {"k": 1}), "--- a\n---\nk: 1\n"),
    ("--- a\n--- b\n", 0, ("set", [], [1, 2]), "---\n- 1\n- 2\n--- b\n"),
    ("--- !t a\n--- b\n", 0, ("set", [], "z"), "--- z\n--- b\n"),
    # Edits through a flow collection write the root anew.
    (STREAM, 1, ("set", ["b", 0], {"x": 1}),
     "# head\na: 1\n---\nb: [{x: 1}, 2]\n# after b\n---\nc:   3\n"),
    (STREAM, 0, ("set", ["a"], 2), "# head\na: 2\n---\nb: [1, 2]\n# after b\n---\nc:   3\n"),
    (STREAM, None, ("set", ["c"], [1]), "# head\na: 1\n---\nb: [1, 2]\n# after b\n---\nc:   3\n"
     .replace("c:   3", "c:\n  - 1")),
    ("a: 1\n---\nb: [1, 2]\n", None, ("set", ["b", 0], {"x": 1}), "a: 1\n---\nb: [{x: 1}, 2]\n"),
    ("a: 1\n...\n%YAML 1.2\n---\nl: []\n...\n", None, ("append", ["l"], "x"),
     "a: 1\n...\n%YAML 1.2\n---\nl: [x]\n...\n"),
    ("x: 1\n--- !!set\n? a\n? b\n", 1, ("del", ["a"]), "x: 1\n--- !!set\n? b\n"),
    ("a: 1\r\n---\r\nb: [1]\r\n", 1, ("append", ["b"], 2), "a: 1\r\n---\r\nb: [1, 2]\r\n"),
    # A document without content gets its first entry where it ends.
    ("a: 1\n---\n", 1, ("set", ["k"], 1), "a: 1\n---\nk: 1\n"),
    ("a: 1\n---\n# c\n---\nb: 2\n", 1, ("set", ["k"], 1), "a: 1\n---\n# c\nk: 1\n---\nb: 2\n"),
    ("a: 1\n--- # c\n...\nb: 2\n", 1, ("set", ["k"], 1), "a: 1\n--- # c\nk: 1\n...\nb: 2\n"),
]


@pytest.mark.parametrize("text, index, op, after", CASES)
def test_an_edit_changes_only_its_own_document(text, index, op, after):
    if index is None:
        doc = vesk_yaml.parse(text)
    else:
        doc = vesk_yaml.parse_all_docs(text)[index]
    apply_edit(doc, op)
    assert doc.source() == after
    loaded = vesk_yaml.safe_loads(after)
    assert loaded[-1 if index is None else index] == doc.to_dict()
    assert len(loaded) == len(vesk_yaml.safe_loads(text))


def test_every_document_gives_the_whole_stream_with_every_documents_edits():
    docs = vesk_yaml.parse_all_docs(STREAM)
    docs[1]._append_path(["b"], 3)
    docs[2]["c"] = 4
    want = STREAM.replace("[1, 2]", "[1, 2, 3]").replace("c:   3", "c:   4")
    assert [doc.source() for doc in docs] == [want] * 3
    # Later edits of a flushed document splice into its new text.
    docs[1]["z"] = 0
    want = want.replace("[1, 2, 3]", "[1, 2, 3]\nz: 0")
    assert [doc.source() for doc in docs] == [want] * 3
    docs[1].reparse()
    assert docs[1].to_dict() == {"b": [1, 2, 3], "z": 0}
    assert vesk_yaml.safe_loads(docs[0].source()) == [doc.to_dict() for doc in docs]


# (stream, the edits of each document by its index, the stream afterwards)
SHARED = [
    ("a: 1\n---\nb: 2\n", {0: [("set", ["a"], 5)], 1: [("set", ["b"], 6)]},
     "a: 5\n---\nb: 6\n"),
    ("a: 1\r\n---\r\nb: 2\r\n...\r\n", {0: [("set", ["z"], 1)], 1: [("set", ["b"], [1, 2])]},
     "a: 1\r\nz: 1\r\n---\r\nb:\r\n  - 1\r\n  - 2\r\n...\r\n"),
    ("a: 1\n...\nb: [1]\n...\n# tail\n",
     {0: [("rename", ["a"], "x")], 1: [("append", ["b"], 2)]},
     "x: 1\n...\nb: [1, 2]\n...\n# tail\n"),
    # Roots on their "---" lines, written anew.
    ("--- x\n--- y\n--- z\n", {0: [("set", [], 1)], 2: [("set", [], {"k": 3})]},
     "--- 1\n--- y\n---\nk: 3\n"),
    ("%YAML 1.2\n---\na: 1\n...\n%YAML 1.2\n%TAG !e! tag:e.com,2000:\n--- !e!m\nb: 2\n",
     {0: [("set", ["a"], 5)], 1: [("set", ["c"], 3)]},
     "%YAML 1.2\n---\na: 5\n...\n%YAML 1.2\n%TAG !e! tag:e.com,2000:\n--- !e!m\nb: 2\nc: 3\n"),
    # Comments before, between and after the documents stay where they are.
    ("# head\na: 1  # one\n\n# about b\n---\nb: 2   # two\n# tail\n",
     {0: [("set", ["a"], 5)], 1: [("set", ["b"], 6), ("set", ["m"], {"x": 1})]},
     "# head\na: 5  # one\n\n# about b\n---\nb: 6   # two\nm:\n  x: 1\n# tail\n"),
    # Documents emptied, and a root written anew in the middle of the stream.
    ("a: 1\n---\nb: 2\n---\nc: 3\n",
     {0: [("set", ["a"], 0)], 1: [("del", ["b"])], 2: [("del", ["c"])]},
     "a: 0\n---\n{}\n---\n{}\n"),
    ("a: 1\n---\nb:\n  - x\n  - y\n---\nc: 3\n",
     {0: [("set", ["a"], 0)], 1: [("set", [], ["new", {"k": 1}])], 2: [("set", ["c"], 4)]},
     "a: 0\n---\n- new\n- k: 1\n---\nc: 4\n"),
    ("\ufeffa: 1\n--- # two\nb: [1, 2]  # flow\n",
     {0: [("set", ["a"], "x y")], 1: [("set", ["b", 0], {"x": 1})]},
     "\ufeffa: x y\n--- # two\nb: [{x: 1}, 2]  # flow\n"),
]


@pytest.mark.parametrize("text, edits, after", SHARED)
def test_the_documents_of_a_stream_share_their_edits(text, edits, after):
    docs = vesk_yaml.parse_all_docs(text)
    for index, ops in edits.items():
        for op in ops:
            apply_edit(docs[index], op)
    assert [doc.source() for doc in docs] == [after] * len(docs)
    assert vesk_yaml.safe_loads(after) == [doc.to_dict() for doc in docs]
    if "%" not in text and not text.startswith("\ufeff"):
        assert dumped(docs) == after
    # Flushed, reloaded and edited again, each document still shows them all.
    for doc in docs:
        doc.flush_source()
        doc.reparse()
    assert [doc.source() for doc in docs] == [after] * len(docs)


def test_a_document_that_goes_away_leaves_its_edits_to_the_others():
    docs = vesk_yaml.parse_all_docs("a: 1\n---\nb: 2\n---\nc: 3\n")
    last = docs[2]
    docs[0]["a"] = 5
    docs[1]._set_path([], [1])  # pending, written anew when it goes
    del docs
    assert last.source() == "a: 5\n---\n- 1\n---\nc: 3\n"
    last["c"] = 4
    assert last.source() == "a: 5\n---\n- 1\n---\nc: 4\n"


def test_the_documents_keep_no_hold_on_each_other():
    docs = vesk_yaml.parse_all_docs("a: 1\n---\nb: 2\n")
    counts = [sys.getrefcount(docs[i]) for i in range(2)]
    docs[0]["a"] = 5
    docs[1]["b"] = 6
    docs[0].source()
    docs[1].source()
    assert [sys.getrefcount(docs[i]) for i in range(2)] == counts


def test_a_rolled_back_block_takes_its_edits_out_of_every_documents_source():
    docs = vesk_yaml.parse_all_docs("a: 1\n---\nb: 2\n")
    docs[1]["b"] = 6
    with pytest.raises(KeyError):
        with docs[0]:
            docs[0]["a"] = 5
            docs[0]._set_path([], [1])
            assert docs[1].source() == "- 1\n---\nb: 6\n"
            raise KeyError("undo")
    assert [doc.source() for doc in docs] == ["a: 1\n---\nb: 6\n"] * 2


def test_a_document_being_changed_is_not_read_by_its_neighbours():
    docs = vesk_yaml.parse_all_docs("a: 1\n---\nb: 2\n")
    seen = []

    class Reading:
        def __index__(self):
            with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
                docs[1].source()
            seen.append(True)
            return 3

    docs[0]["a"] = Reading()
    assert seen == [True]
    assert docs[1].source() == "a: 3\n---\nb: 2\n"


STREAM_TEXT = "# c\na: 1  # x\n---\nb: [1, 2]   # flow\n\n# tail\n...\n%YAML 1.2\n--- x\n"


def dumped(items, **flags):
    out = io.StringIO()
    vesk_yaml.YAML().dump_stream(out, items, **flags)
    return out.getvalue()


def test_dump_stream_writes_a_document_as_its_text_shows_it():
    doc = vesk_yaml.parse("\ufeff---\nb: [1, 2]   # flow\n\nc:  'q'\n")
    # Its own "---" goes with it, in place of a separator.
    assert dumped([doc, {"z": 1}, doc]) == (
        "---\nb: [1, 2]   # flow\n\nc:  'q'\n---\nz: 1\n---\nb: [1, 2]   # flow\n\nc:  'q'\n")
    doc._append_path(["b"], 3)
    assert dumped([doc]) == "---\nb: [1, 2, 3]   # flow\n\nc:  'q'\n"
    docs = vesk_yaml.parse_all_docs(STREAM_TEXT)
    text = dumped(docs)
    # A document that needs its directive is written by the emitter.
    assert text.startswith("# c\na: 1  # x\n---\nb: [1, 2]   # flow\n\n# tail\n...\n---\n")
    assert vesk_yaml.safe_loads(text) == vesk_yaml.safe_loads(STREAM_TEXT)
    # Sorted keys are the emitter's.
    assert dumped([vesk_yaml.parse("b: 1  # one\na: 2\n")], sort_keys=True) == "a: 2\nb: 1  # one\n"


# Streams that dump_stream of their documents writes back byte for byte:
# each document's own markers, line ends and the comments outside them.
STREAMS_KEPT = [
    "---\napiVersion: v1\nkind: A\n---\napiVersion: v1\nkind: B\n",
    "# licence\n---\na: 1\n---\nb: 2\n...\n# tail\n",
    "a: 1\n...\nb: 2\n",
    "a: 1\n... # end of a\n# between\n---\nb: 2\n",
    "--- x\n--- y\n",
    "--- # first\na: 1\n",
    "--- |\n  x\n--- >-\n  y\n...\n",
    "a: 1\r\n---\r\nb: 2\r\n...\r\n",
]


@pytest.mark.parametrize("text", STREAMS_KEPT)
def test_dump_stream_of_a_streams_documents_gives_the_stream_back(text):
    docs = vesk_yaml.parse_all_docs(text)
    assert dumped(docs) == text
    assert vesk_yaml.safe_loads(dumped(docs, explicit_start=True, explicit_end=True)) == (
        vesk_yaml.safe_loads(text))
    # An edit in each document changes only its own lines.
    for doc in docs:
        if isinstance(doc.to_dict(), dict):
            doc["z"] = 9
    edited = dumped(docs)
    assert vesk_yaml.safe_loads(edited) == [doc.to_dict() for doc in docs]
    kept = [line for line in text.splitlines(True) if not line.startswith("z: 9")]
    assert [line for line in edited.splitlines(True) if not line.startswith("z: 9")] == kept


def stream_of(rng):
    from test_edit_random import generate

    documents = [generate(rng) for _ in range(rng.randint(2, 3))]
    separators = ["---\n", "--- # next\n", "...\n---\n"]
    text = documents[0]
    for document in documents[1:]:
        if not text.endswith("\n"):
            text += "\n"
        text += rng.choice(separators) + document
    return text


@pytest.mark.parametrize("seed", range(60))
def test_random_edits_of_one_document_leave_the_others(seed):
    import random

    from test_edit_random import random_edit

    rng = random.Random(7000 + seed)
    text = stream_of(rng)
    before = vesk_yaml.safe_loads(text)
    index = rng.randrange(len(before))
    doc = vesk_yaml.parse_all_docs(text)[index]
    for _ in range(rng.randint(1, 25)):
        try_edit(doc, random_edit(rng, doc))
        if rng.random() < 0.3:
            doc.flush_source()
    after = vesk_yaml.safe_loads(doc.source())
    assert len(after) == len(before), text
    assert after[index] == doc.to_dict(), text
    assert [d for i, d in enumerate(after) if i != index] == [
        d for i, d in enumerate(before) if i != index]


@pytest.mark.parametrize("seed", range(40))
def test_random_edits_of_every_document_show_in_each_ones_source(seed):
    import random

    from test_edit_random import random_edit

    rng = random.Random(9000 + seed)
    text = stream_of(rng)
    docs = vesk_yaml.parse_all_docs(text)
    for _ in range(rng.randint(1, 30)):
        doc = rng.choice(docs)
        try_edit(doc, random_edit(rng, doc))
        if rng.random() < 0.2:
            rng.choice(docs).flush_source()
    sources = [doc.source() for doc in docs]
    assert sources == [sources[0]] * len(docs), text
    assert vesk_yaml.safe_loads(sources[0]) == [doc.to_dict() for doc in docs], text
    # (the writer ends the stream with a line break where the text has none)
    assert dumped(docs) in (sources[0], sources[0] + "\n"), text
