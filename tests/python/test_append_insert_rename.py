"""YamlDocument edits that add sequence items and rename keys, spliced into
the loaded text. Each row gives the source before, the edits and the source
after; comments, blank lines and odd spacing outside the edited lines make
a rewrite of the whole text fail the row. After the edits the text reloads
to the document's value."""

import pytest

import vesk_yaml
from edit_ops import apply_edit


def run_edits(before, ops, schema="core"):
    doc = vesk_yaml.parse(before, schema=schema)
    for op in ops:
        apply_edit(doc, op)
    after = doc.source()
    assert vesk_yaml.safe_load(after, schema=schema) == doc.to_dict()
    return after


SPLICED = [
    # Appends and inserts.
    ("items:\n  - a\n  - b\nz:   0  # z\n", [("append", ["items"], "c")],
     "items:\n  - a\n  - b\n  - c\nz:   0  # z\n"),
    ("- a   # a\n\n- b\n", [("append", [], "c")], "- a   # a\n\n- b\n- c\n"),
    # A new item goes above the comment lines that belong to the item it
    # goes before (a deletion of that item takes them with it).
    ("- a   # a\n# about b\n- b\n", [("insert", [], 1, "x")], "- a   # a\n- x\n# about b\n- b\n"),
    ("- a   # a\n# about b\n- b\n", [("insert", [], -1, "x")], "- a   # a\n- x\n# about b\n- b\n"),
    ("- a   # a\n# about b\n- b\n", [("insert", [], 2, "x")], "- a   # a\n# about b\n- b\n- x\n"),
    ("- a   # a\n- b\n", [("insert", [], 0, {"k": 1, "j": "v"})],
     "- k: 1\n  j: v\n- a   # a\n- b\n"),
    ("m:\n  l:\n    - x: |\n        body\n#  end\n", [("append", ["m", "l"], "y")],
     'm:\n  l:\n    - x: |\n        body\n    - "y"\n#  end\n'),
    # 1. No final line break.
    ("#  c\n- a\n- b", [("append", [], "c")], "#  c\n- a\n- b\n- c\n"),
    ("#  c\n- a\n- b", [("insert", [], 2, "c")], "#  c\n- a\n- b\n- c\n"),
    # 2. The dash column of the item a new one follows, not the line's.
    ("x:\n  - - a\n#  c\n", [("append", ["x", 0], "b")], "x:\n  - - a\n    - b\n#  c\n"),
    ("x:\n  - - a\n    - c\n#  c\n", [("insert", ["x", 0], 1, "b")],
     "x:\n  - - a\n    - b\n    - c\n#  c\n"),
    # 3. Inserted items neither lost nor misordered.
    ("l:\n  - a\n  - b\n#  c\n", [("append", ["l"], "c"), ("set", ["l", 1], "B")],
     "l:\n  - a\n  - B\n  - c\n#  c\n"),
    ("- a   # a\n# about b\n- b\n", [("insert", [], 1, "x"), ("del", [2])], "- a   # a\n- x\n"),
    ("m:\n  k:\n    - x\nz:   0\n", [("append", ["m", "k"], "y"), ("set", ["m", "j"], 1)],
     'm:\n  k:\n    - x\n    - "y"\n  j: 1\nz:   0\n'),
    ("l:\n  - a\n  - b\n  - c\nz:   0\n", [("append", ["l"], "y"), ("del", ["l", 2]),
                                          ("append", ["l"], "w")],
     'l:\n  - a\n  - b\n  - "y"\n  - w\nz:   0\n'),
    # 6. Several new items in one sequence.
    ("l:\n  - a   # first\n", [("append", ["l"], "b"), ("append", ["l"], "c")],
     "l:\n  - a   # first\n  - b\n  - c\n"),
    ("l:\n  - a   # first\n", [("append", ["l"], "b"), ("insert", ["l"], 1, "x"),
                               ("insert", ["l"], 3, "y"), ("insert", ["l"], 0, "w")],
     'l:\n  - w\n  - a   # first\n  - x\n  - b\n  - "y"\n'),
    # Renames.
    ("a: 1\nb:   2  # b\n", [("rename", ["a"], "c")], "c: 1\nb:   2  # b\n"),
    ("a:   1\nb: 2\n", [("rename", ["a"], "a")], "a:   1\nb: 2\n"),
    ("# note\na: 1\nb:   2\n", [("rename", ["a"], "c")], "# note\nc: 1\nb:   2\n"),
    ("items:\n  - a: 1\n    b: 2\nz:   0\n", [("rename", ["items", 0, "a"], "k")],
     "items:\n  - k: 1\n    b: 2\nz:   0\n"),
    ("l:\n  - a:\n      x: 1\n    b: 2\n#  c\n", [("rename", ["l", 0, "a"], "k")],
     "l:\n  - k:\n      x: 1\n    b: 2\n#  c\n"),
    ("'a': 1\nb:   2\n", [("rename", ["a"], "c")], "c: 1\nb:   2\n"),
    # Over a block value only the key's line changes.
    ("'a':   # why\n  # x\n\n  x:   1\n  l:\n    - y\n", [("rename", ["a"], "c")],
     "c:   # why\n  # x\n\n  x:   1\n  l:\n    - y\n"),
    ("- a:\n    x:   1\n\n    y: 2\n", [("rename", [0, "a"], "b"), ("rename", [0, "b"], "c")],
     "- c:\n    x:   1\n\n    y: 2\n"),
    ("a:\n  - x   # x\n", [("insert", ["a"], 0, "w"), ("rename", ["a"], "b")],
     "b:\n  - w\n  - x   # x\n"),
    ("a:\n  x:   1\n", [("rename", ["a"], "b"), ("set", ["b", "y"], 2), ("set", ["b"], 3)],
     "b: 3\n"),
    ("a:\n  x:   1\nz:   0\n", [("rename", ["a"], "b"), ("set", ["b", "x"], 2)],
     "b:\n  x:   2\nz:   0\n"),
    ("a: 1\nb:   2\n", [("rename", ["a"], "two words: x")], "\"two words: x\": 1\nb:   2\n"),
    # 4. The key's anchor and comments stay.
    ("a:  # why\n  x: 1\nz:   0\n", [("rename", ["a"], "c")], "c:  # why\n  x: 1\nz:   0\n"),
    ("z:   0\n# one\n# two\na: 1\n", [("rename", ["a"], "c")], "z:   0\n# one\n# two\nc: 1\n"),
    # In an anchored mapping that merge keys copy: spliced, and the copies
    # follow (the document reloads its tree from the new text).
    ("d: &d\n  a: 1\n  l: [x]\ns:\n  <<: *d\n# c\n", [("rename", ["d", "a"], "b")],
     "d: &d\n  b: 1\n  l: [x]\ns:\n  <<: *d\n# c\n"),
    ("d: &d\n  l:\n    - x\ns:\n  <<: *d\n# c\n", [("append", ["d", "l"], "y")],
     'd: &d\n  l:\n    - x\n    - "y"\ns:\n  <<: *d\n# c\n'),
    # 4. A key with properties: the anchor stays, so the alias still reads.
    ("&k a: 1\nb: *k\n#  c\n", [("rename", ["a"], "c")], "&k c: 1\nb: *k\n#  c\n"),
    # Renames of entries an earlier edit added, and inside them.
    ("a: 1   # keep\n", [("set", ["c"], 3), ("rename", ["c"], "d")], "a: 1   # keep\nd: 3\n"),
    ("a: 1   # keep\n", [("set", ["c"], {"x": 1}), ("rename", ["c", "x"], "y")],
     'a: 1   # keep\nc:\n  "y": 1\n'),
    # Before an item on its parent's dash line: the new item takes its place
    # there, and the item goes to the next line; so do later ones before it,
    # and edits of them.
    ("x:\n  - - a\n# c\n", [("insert", ["x", 0], 0, "b")], "x:\n  - - b\n    - a\n# c\n"),
    ("s:\r\n- - a\r\n  - b\r\n", [("insert", ["s", 0], 0, {"k": 1, "j": [1]})],
     "s:\r\n- - k: 1\r\n    j:\r\n    - 1\r\n  - a\r\n  - b\r\n"),
    ("- - - a\n", [("insert", [0, 0], 0, "b")], "- - - b\n    - a\n"),
    ("s:\n- - a\n", [("insert", ["s", 0], 0, "x"), ("insert", ["s", 0], 0, "y"),
                    ("insert", ["s", 0], 2, "z")],
     's:\n- - "y"\n  - x\n  - z\n  - a\n'),
    ("s:\n- - a\n", [("insert", ["s", 0], 0, "x"), ("set", ["s", 0, 0], {"k": 1})],
     "s:\n- - k: 1\n  - a\n"),
    ("s:\n- - a\n", [("insert", ["s", 0], 0, "x"), ("del", ["s", 0, 0])], "s:\n- - a\n"),
    # An item there set to a collection, then edited inside: the dashes
    # before it stay.
    ("s:\n- - a\n  - b\n", [("set", ["s", 0, 0], ["x"]), ("set", ["s", 0, 0, 0], "w")],
     "s:\n- - - w\n  - b\n"),
    ("s:\n- - a\n  - b\n", [("set", ["s", 0, 0], ["x"]), ("append", ["s", 0, 0], "w")],
     "s:\n- - - x\n    - w\n  - b\n"),
    ("s:\n- - a\n  - b\n", [("set", ["s", 0, 0], {"k": [1]}), ("append", ["s", 0, 0, "k"], 2)],
     "s:\n- - k:\n    - 1\n    - 2\n  - b\n"),
    # New sequences inside items are written from their dash line, as
    # files and other writers have them.
    ("- a\n", [("append", [], ["x", {"k": 1}, ["p", "q"]])],
     "- a\n- - x\n  - k: 1\n  - - p\n    - q\n"),
    ("l:\n-   a\n", [("append", ["l"], [1, 2])], "l:\n-   a\n-   -   1\n    -   2\n"),
]


@pytest.mark.parametrize("before, ops, after", SPLICED)
def test_edits_splice_only_the_lines_they_change(before, ops, after):
    assert run_edits(before, ops) == after


REWRITTEN = [
    # An empty sequence has no line to go after. The root is written anew in
    # place of its own lines: the comment lines after it stay.
    ("items: []\n# c\n", [("append", ["items"], "x")], "items: [x]\n# c\n"),
    ("items: []\n# c\n", [("insert", ["items"], 0, "x")], "items: [x]\n# c\n"),
    # A flow value on the path.
    ("a: [1, 2]\n# c\n", [("rename", ["a"], "b")], "b: [1, 2]\n# c\n"),
    ("a: [1, 2]\n# c\n", [("append", ["a"], 3)], "a: [1, 2, 3]\n# c\n"),
]


@pytest.mark.parametrize("before, ops, after", REWRITTEN)
def test_edits_the_text_cannot_take_rewrite_it(before, ops, after):
    assert run_edits(before, ops) == after


def test_strings_the_schema_would_retype_are_quoted():
    assert run_edits("- x\n", [("append", [], "yes")], schema="yaml1.1") == '- x\n- "yes"\n'


@pytest.mark.parametrize(
    "before, op, detail",
    [
        ("a: 1\n", ("append", ["a"], 1), "not-a-sequence"),
        ("a: 1\n", ("append", ["b"], 1), "missing-path:b"),
        ("a: 1\n", ("insert", ["a", "x"], 0, 1), "cannot-descend-into-scalar:x"),
        ("a: &x [1]\nb: *x\n", ("append", ["b"], 1), "cannot-edit-alias"),
        ("- a\n- b\n", ("insert", [], 3, "x"), "index-out-of-range-edit"),
        ("- a\n- b\n", ("insert", [], -3, "x"), "index-out-of-range-edit"),
        ("a: 1\nb: 2\n", ("rename", ["a"], "b"), "rename-key-exists"),
        # The "<<" entry is a key of that text: readers would find it twice.
        ("b: &b {x: 1}\nm:\n  <<: *b\n  y: 2\n", ("rename", ["m", "y"], "<<"), "rename-key-exists"),
        ("b: &b {x: 1}\nm: {<<: *b, y: 2}\n", ("rename", ["m", "x"], "<<"), "rename-key-exists"),
        ("a: 1\n", ("rename", ["x"], "y"), "missing-path"),
        ("a: 1\n", ("rename", [], "y"), "cannot-rename-root"),
        ("- a\n", ("rename", [0], "y"), "cannot-rename-complex-key"),
        ("a:\n  - x\n", ("rename", ["a", 0], "y"), "cannot-rename-complex-key"),
        ("a: &m {k: 1}\nb: *m\n", ("rename", ["b", "k"], "j"), "cannot-edit-alias"),
        ("a: &m {k: {j: 1}}\nb: *m\n", ("rename", ["b", "k", "j"], "z"), "cannot-edit-alias"),
        ("a: &m {k: [1]}\nb: *m\n", ("append", ["b", "k"], 1), "cannot-edit-alias"),
        ("a: &m {k: [1]}\nb: [*m]\n", ("insert", ["b", 0, "k"], 0, 1), "cannot-edit-alias"),
        ("a: 1\n", ("rename", ["x", "k"], "j"), "missing-path:x"),
    ],
)
def test_a_failed_edit_changes_nothing(before, op, detail):
    doc = vesk_yaml.parse(before)
    with pytest.raises(vesk_yaml.YamlEditError) as raised:
        apply_edit(doc, op)
    assert str(raised.value) == f"edit failed: {detail}"
    assert doc.source() == before
    assert doc._revision() == 0
    assert doc.to_dict() == vesk_yaml.safe_load(before)


def test_a_rename_that_cannot_be_rendered_changes_nothing():
    deep = "a:\n" + "".join("  " * i + "x:\n" for i in range(1, 1100)) + "b: 1\n"
    doc = vesk_yaml.parse(deep, max_depth=5000)
    with pytest.raises(vesk_yaml.YamlEditError, match=r"max depth exceeded \(max=1000\)"):
        doc._rename_path(["a"], "c")
    assert list(doc) == ["a", "b"]
    assert doc._revision() == 0
    assert doc.source() == deep


def test_argument_conversions():
    doc = vesk_yaml.parse("- a\n")
    with pytest.raises(TypeError):
        doc._insert_path([], "0", "x")
    with pytest.raises(OverflowError):
        doc._insert_path([], 2**63, "x")
    with pytest.raises(TypeError):
        vesk_yaml.parse("a: 1\n")._rename_path(["a"], 5)
    doc._insert_path(segments=[], index=True, value="z")  # True is the position 1
    doc._append_path(value="y", segments=())
    assert doc.to_dict() == ["a", "z", "y"]
    assert doc._revision() == 2


def test_a_rename_keeps_the_place_and_the_value():
    doc = vesk_yaml.parse("a: 1\nb:\n  x: &v [1]\nc: 3\n")
    doc._rename_path(["b"], "k")
    assert list(doc) == ["a", "k", "c"]
    assert doc["k"] == {"x": [1]}
    assert "b" not in doc
    assert doc.source() == "a: 1\nk:\n  x: &v [1]\nc: 3\n"


# New keys of three nested mappings that all end at the end of the text go
# in one after another at that one place: each mapping's new lines after
# its earlier ones and ahead of those of the mappings around it, however
# the edits alternate between them, also when a raised `with doc:` block
# added some in between and took them back.
NESTED_NEW_KEYS = [(["a", "b", "x"], 1), (["a", "y"], 2), (["z"], 3), (["z3"], 9),
                   (["a", "b", "w"], 4), (["a", "v"], 5), (["q"], 6), (["q2"], 7),
                   (["a", "b", "w2"], 8)]


@pytest.mark.parametrize("raised_block_after", [None, 1, 3, 6])
def test_new_keys_at_one_place_keep_their_mappings_order(raised_block_after):
    doc = vesk_yaml.parse("a:\n  b:\n    c: 1\n")
    for n, (path, value) in enumerate(NESTED_NEW_KEYS):
        doc._set_path(path, value)
        if n == raised_block_after:
            with pytest.raises(KeyError):
                with doc:
                    doc._set_path(["t"], 0)
                    doc._set_path(["a", "b", "t"], 0)
                    doc._set_path(["t2"], 0)
                    raise KeyError
    assert doc.source() == ("a:\n  b:\n    c: 1\n    x: 1\n    w: 4\n    w2: 8\n"
                            "  \"y\": 2\n  v: 5\nz: 3\nz3: 9\nq: 6\nq2: 7\n")
