"""A document of a stream never loses its neighbours.

Documents of parse_all_docs share the stream's text, and parse() of a
stream edits its last document: whether an edit is spliced or the root is
written anew, only that document's root lines change, and a root that
stood on its "---" line keeps the marker there."""

import io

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


def test_each_document_edits_its_own_copy_of_the_stream():
    docs = vesk_yaml.parse_all_docs(STREAM)
    docs[1]._append_path(["b"], 3)
    docs[2]["c"] = 4
    assert docs[1].source() == STREAM.replace("[1, 2]", "[1, 2, 3]")
    assert docs[2].source() == STREAM.replace("c:   3", "c:   4")
    assert docs[0].source() == STREAM
    # Later edits of a rewritten document splice into its new text.
    docs[1]["z"] = 0
    assert docs[1].source() == STREAM.replace("[1, 2]", "[1, 2, 3]\nz: 0")
    docs[1].reparse()
    assert docs[1].to_dict() == {"b": [1, 2, 3], "z": 0}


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
