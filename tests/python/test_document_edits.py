"""YamlDocument edits: set and delete by item and by path, spliced into the
loaded text. Each row gives the source before, the edits, and the source
after; text around the edited lines (comments, blank lines, odd spacing) is
there so that writing the whole tree anew instead of splicing fails the row.
After every edit the text reloads to the document's value."""

import pytest

import vesk_yaml


@pytest.fixture(autouse=True)
def english_afterwards():
    yield
    vesk_yaml.set_language("en")


def apply(doc, op):
    kind, path, *rest = op
    if kind == "set":
        doc._set_path(path, *rest)
    elif kind == "del":
        doc._delete_path(path)
    elif kind == "item":
        doc[path] = rest[0]
    else:
        del doc[path]


def reloads(doc, schema="core"):
    assert vesk_yaml.safe_load(doc.source(), schema=schema) == doc.to_dict()


def run_edits(before, ops, schema="core"):
    # source() flushes, after which edits are no longer spliced: the text is
    # read once, after the last edit.
    doc = vesk_yaml.parse(before, schema=schema)
    for op in ops:
        apply(doc, op)
    reloads(doc, schema)
    return doc


SPLICED = [
    # Scalars set beside comments, aliases and odd spacing.
    ("a: 1\nb:   2  # two\n", [("set", ["a"], 5)], "a: 5\nb:   2  # two\n"),
    ("a: 1  # note\n\nb:   2\n", [("set", ["a"], 5)], "a: 5  # note\n\nb:   2\n"),
    ("a: &x 1\nb: *x\n#  end\n", [("set", ["a"], 5)], "a: &x 5\nb: *x\n#  end\n"),
    ("a:\n  x: 1\nb:   2\n", [("set", ["a"], 3)], "a: 3\nb:   2\n"),
    ("a:   1\n", [("item", "c", 2)], "a:   1\nc: 2\n"),
    ("m:\n  x: 1\nz:   0\n", [("set", ["m", "y"], 2)], 'm:\n  x: 1\n  "y": 2\nz:   0\n'),
    ("items:\n  - a: 1\n    b: 2\nz:   0\n", [("set", ["items", 0, "a"], 9)],
     "items:\n  - a: 9\n    b: 2\nz:   0\n"),
    ("- x   # first\n- y\n", [("set", [-1], "z")], "- x   # first\n- z\n"),
    ("m:\n  x: 1\nz:   0\n", [("set", ["m", "p", "q"], 1, True)],
     "m:\n  x: 1\n  p:\n    q: 1\nz:   0\n"),
    ("# head\na: 1\n\n# about b\nb: 2\nc:   3\n", [("del", ["b"])], "# head\na: 1\n\nc:   3\n"),
    # The comment block that opens the document stays with it.
    ("# head\na: 1\n\n# about b\nb: 2\nc:   3\n", [("item-del", "a")],
     "# head\n\n# about b\nb: 2\nc:   3\n"),
    ("- a   # keep\n# c\n- b\n", [("del", [1])], "- a   # keep\n"),
    ("items:\n  - a: 1\n    b: 2\nz:   0\n", [("del", ["items", 0, "b"])],
     "items:\n  - a: 1\nz:   0\n"),
    ("a: 1\n", [("set", [], [1, 2])], "- 1\n- 2\n"),
    # 1. Block scalars end with their last body line.
    ("a: |\n  x\nb:   2\nc: 3\n", [("item-del", "a")], "b:   2\nc: 3\n"),
    ("a: |\n  x\nb:   2\nc: 3\n", [("item", "a", None)], "a: null\nb:   2\nc: 3\n"),
    ("m:\n  k: |\n    x\nz:   0 # z\n", [("set", ["m", "n"], 1)],
     'm:\n  k: |\n    x\n  "n": 1\nz:   0 # z\n'),
    # The blank lines after a block scalar (not kept by its chomping) part
    # it from what follows and stay when it is replaced or followed.
    ("a: |\n  x\n  y\n\nb:   2\n", [("item", "a", "new")], "a: |-\n  new\n\nb:   2\n"),
    ("a: >-\n  x\n\n  \n# c\nb:   2\n", [("item", "a", 5)], "a: 5\n\n  \n# c\nb:   2\n"),
    ("m:\n  k: |\n    x\n\nz:   0\n", [("set", ["m", "n"], 1)],
     'm:\n  k: |\n    x\n  "n": 1\n\nz:   0\n'),
    ("a: |+\n  x\n\nb:   2\n", [("item", "a", "new")], "a: |-\n  new\nb:   2\n"),
    ("a: |\n  x\n     \n\nb:   2\n", [("item", "a", 5)], "a: 5\nb:   2\n"),
    ("m:\n  a: |\n    x\n\n  b:   2\n", [("set", ["m", "a"], "y")],
     "m:\n  a: |-\n    y\n\n  b:   2\n"),
    # A comment after a flow collection or an alias is no next node's.
    ("a: [1, 2]   # c\nb: 1\n", [("item", "b", 2)], "a: [1, 2]   # c\nb: 2\n"),
    ("l:\n  - [1]  # c\n  - 2\n  - |\n    x\n", [("set", ["l", 1], 3), ("set", ["l", 2], "y")],
     "l:\n  - [1]  # c\n  - 3\n  - |-\n    y\n"),
    ("x: &x 1\na: *x   # c\nb: 1\n", [("item", "b", 2)], "x: &x 1\na: *x   # c\nb: 2\n"),
    # What follows a block scalar that keeps its line breaks ("|+") goes
    # with the blank lines below it, which would join that scalar's value.
    ("a: |+\n  k\n\nb: x\n\nm:   1\n", [("del", ["b"])], "a: |+\n  k\n\nm:   1\n"),
    ("p:\n  a: |+\n    k\nb: x\n  \n\n", [("del", ["b"])], "p:\n  a: |+\n    k\n"),
    ("l:\n  - |+\n    k\n\n  - x\n\nm:   1\n", [("del", ["l", 1])],
     "l:\n  - |+\n    k\n\nm:   1\n"),
    # Block scalars as sequence items ("- |", as CI scripts write them); a
    # comment on an item's header line is that item's.
    ("s:   # steps\n  - |\n    make\n  - >-  # folded | here\n    a\n  - x   # x\n",
     [("set", ["s", 0], "make all\n"), ("set", ["s", 2], "y")],
     's:   # steps\n  - |\n    make all\n  - >-  # folded | here\n    a\n  - "y"   # x\n'),
    ("s:   # steps\n  - |\n    make\n  - >-  # folded | here\n    a\n  - x   # x\n",
     [("set", ["s", 1], "b")],
     "s:   # steps\n  - |\n    make\n  - >-  # folded | here\n    b\n  - x   # x\n"),
    ("s:   # steps\n  - |\n    make\n  - &k !!str |2-\n     a\n  - x   # x\n",
     [("del", ["s", 0]), ("set", ["s", 1], "y")],
     's:   # steps\n  - &k !!str |2-\n     a\n  - "y"   # x\n'),
    # 2. Comment lines above re-rendered lines stay once; a key's trailing
    # comment stays on its line.
    ("a:  1\n# one\n# two\nb: 2\n", [("item", "b", 3)], "a:  1\n# one\n# two\nb: 3\n"),
    ("- a   # first\n# c\n- b\n", [("set", [1], "z")], "- a   # first\n# c\n- z\n"),
    ("k:  # why\n  x: 1\nz:   0\n", [("item", "k", 2)], "k: 2  # why\nz:   0\n"),
    # 3. Lines holding an enclosing item's dash.
    ("top:   1\nl:\n  - a:\n      x: 1\n    b: 2\n# end\n", [("set", ["l", 0, "a"], 3)],
     "top:   1\nl:\n  - a: 3\n    b: 2\n# end\n"),
    ("- n: x\n#  end\n", [("set", [0, "p"], 1)], "- n: x\n  p: 1\n#  end\n"),
    # 4. No final line break.
    ("x:   1\na: 1", [("item", "b", 2)], "x:   1\na: 1\nb: 2\n"),
    ("x:   1\nb: 2", [("item", "b", 3)], "x:   1\nb: 3"),
    # 5. Insertions neither lost nor misordered.
    ("a:   1\nb: 2\n", [("item", "c", 3), ("item-del", "b")], "a:   1\nc: 3\n"),
    ("m:\n  k:\n    x: 1\nz:   0\n", [("set", ["m", "k", "y"], 2), ("set", ["m", "j"], 1)],
     'm:\n  k:\n    x: 1\n    "y": 2\n  j: 1\nz:   0\n'),
    # 6. What the replaced node passes on.
    ("a: \"x\"\nb:   1\n", [("item", "a", 5)], "a: 5\nb:   1\n"),
    ("a: \"x\"\nb:   1\n", [("item", "a", "new")], "a: \"new\"\nb:   1\n"),
    ("b: &b 1\nu: *b\n#  c\n", [("item", "b", {"k": "v"})], "b: &b\n  k: v\nu: *b\n#  c\n"),
    ("a: |\n  old\nz:   0\n", [("item", "a", "new")], "a: |-\n  new\nz:   0\n"),
    ("t: 30  # seconds\nz:   0\n", [("item", "t", None)], "t: null  # seconds\nz:   0\n"),
    # A standard tag names the old value's type and goes; an application's
    # tag stays.
    ("a: !!int 42\nz:   0\n", [("item", "a", "x")], "a: x\nz:   0\n"),
    ("a: !point 1\nz:   0\n", [("item", "a", 2)], "a: !point 2\nz:   0\n"),
    # 8. An emptied block collection: its holder is written again, the
    # collection in flow style as it reads back.
    ("d:\n  - x\nn:   1\n", [("del", ["d", 0])], "d: []\nn:   1\n"),
    ("d:   # why\n  - x\nn:   1\n", [("del", ["d", 0])], "d: []   # why\nn:   1\n"),
    ("d:   # why\n  x: 1\nn:   1\n", [("del", ["d", "x"])], "d: {}   # why\nn:   1\n"),
    ("a: 1\nd:\n  k: v\n", [("del", ["d", "k"]), ("set", ["d", "k"], None)],
     "a: 1\nd: {k: null}\n"),
    # 13. Mappings that took in merge keys.
    ("d: &d {a: 1, b: 2}\ns:\n  <<: *d\n  c: 3   # own\n", [("set", ["s", "b"], 9)],
     "d: &d {a: 1, b: 2}\ns:\n  <<: *d\n  c: 3   # own\n  b: 9\n"),
    ("d: &d {a: 1, b: 2}\ns:\n  <<: *d\n  c: 3   # own\nz:   0\n", [("del", ["s", "c"])],
     "d: &d {a: 1, b: 2}\ns:\n  <<: *d\nz:   0\n"),
    # The anchored mapping merge keys copy: spliced, and the copies follow.
    ("base: &b\n  x: 1   # shared\n  y: 2\n\nm:\n  <<: *b\n  y: 0\n",
     [("set", ["base", "x"], 5), ("del", ["base", "y"]), ("set", ["base", "z"], 3)],
     "base: &b\n  x: 5   # shared\n  z: 3\n\nm:\n  <<: *b\n  y: 0\n"),
    # A value set twice, and two items of one sequence set: each edit
    # replaces its own lines again.
    ("m:   # c\n  a: 1\n  b: 2\nz:   1\n", [("set", ["m", "a"], 5), ("set", ["m", "a"], 6)],
     "m:   # c\n  a: 6\n  b: 2\nz:   1\n"),
    ("m:   # c\n  a:\n    x: 1\n  b: 2\nz:   1\n", [("set", ["m", "a"], 5), ("del", ["m", "a"])],
     "m:   # c\n  b: 2\nz:   1\n"),
    ("s:   # c\n  - a\n  - b   # b\nz:   1\n",
     [("set", ["s", 0], "q"), ("set", ["s", 1], "r"), ("set", ["s", 0], "w")],
     "s:   # c\n  - w\n  - r   # b\nz:   1\n"),
    # New keys the core schema would read as other than text are quoted, as
    # the dumper quotes them; a key already written keeps its spelling.
    ("500: x\n", [("item", "404", 1), ("set", ["r", "200", "d"], "ok", True), ("item", "500", "y"),
                  ("item", "~", 2), ("item", "on", 3)],
     '500: "y"\n"404": 1\nr:\n  "200":\n    d: ok\n"~": 2\n"on": 3\n'),
    # 12. Runs of comment lines stay whole; new lines end as the text's
    # first line does.
    ("# one\n# two\na: 1\r\n", [("item", "b", 2)], "# one\n# two\na: 1\r\nb: 2\n"),
    ("a:\n- x\n# c\n", [("item", "b", 1)], "a:\n- x\nb: 1\n# c\n"),
    # 14. Several new entries in one collection, and edits inside them.
    ("a: 1   # keep\n", [("item", "c", 3), ("item", "d", 4)], "a: 1   # keep\nc: 3\nd: 4\n"),
    ("a: 1   # keep\n", [("item", "c", {"x": 1}), ("set", ["c", "y"], 2)],
     'a: 1   # keep\nc:\n  x: 1\n  "y": 2\n'),
]


@pytest.mark.parametrize("before, ops, after", SPLICED)
def test_edits_splice_only_the_lines_they_change(before, ops, after):
    assert run_edits(before, ops).source() == after


RESERIALISED = [
    # A path through a flow collection or an alias.
    ("a: {x: 1}\n# c\n", [("set", ["a", "x"], 2)], "a: {x: 2}\n# c\n"),
    ("a: &x 1\nb: *x\n# c\n", [("item", "b", 5)], "a: &x 1\nb: 5\n# c\n"),
    # Deleting the only entry of a line that holds the dash.
    ("# top\nl:\n  - a:\n      x: 1\n    b: 2\n", [("del", ["l", 0, "a"])],
     "# top\nl:\n  - b: 2\n"),
    # 8. An emptied root.
    ("a: 1\n# end\n", [("item-del", "a")], "{}\n# end\n"),
    # 9. An anchor still named moves to its first alias.
    ("a: &x 1\nb: *x\n", [("item-del", "a")], "b: &x 1\n"),
]


def test_merged_copies_follow_an_edit_of_their_anchored_mapping():
    text = "defaults: &d\n  retries: 3\n  timeout: 10\nsvc:\n  <<: *d\n  timeout: 30\n"
    doc = vesk_yaml.parse(text)
    doc._set_path(["defaults", "retries"], 5)
    doc._set_path(["defaults", "timeout"], 20)
    assert doc["svc"] == {"retries": 5, "timeout": 30}
    assert doc.to_dict() == vesk_yaml.safe_load(doc.source())
    assert doc.source() == text.replace("retries: 3", "retries: 5").replace("timeout: 10", "timeout: 20")
    assert doc._revision() == 2


# create_missing builds a branch below an anchored base (or below a mapping
# inside one): the copies take the branch in, as a load of the text does.
@pytest.mark.parametrize("path", [
    ["base", "fresh", "deep"],
    ["base", "log", "opts", "level"],
    ["base", "log", "fresh", "deep", "er"],
])
def test_merged_copies_follow_a_branch_create_missing_builds(path):
    text = "base: &b\n  x: 1\n  log:\n    driver: file\nsvc:\n  <<: *b\n  y: 2\n"
    doc = vesk_yaml.parse(text)
    doc._set_path(path, {"k": "v"}, create_missing=True)
    assert doc.to_dict() == vesk_yaml.safe_load(doc.source())
    assert doc.source().endswith("svc:\n  <<: *b\n  y: 2\n")
    assert doc["svc"][path[1]] == doc["base"][path[1]]


@pytest.mark.parametrize("before, ops, after", RESERIALISED)
def test_edits_the_text_cannot_take_rewrite_it(before, ops, after):
    assert run_edits(before, ops).source() == after


@pytest.mark.parametrize("op", [("del", ["vars"]), ("set", ["vars"], 1), ("item", "vars", {"x": 1})])
def test_removing_a_block_that_holds_a_merged_anchor_keeps_the_text_loadable(op):
    text = ("vars:   # shared\n  defaults: &d\n    mode: '0644'\n"
            "task:\n  <<: *d\n  src: a.j2\n")
    doc = run_edits(text, [op])
    assert doc["task"] == {"mode": "0644", "src": "a.j2"}


def test_strings_the_schema_would_retype_are_quoted():
    doc = run_edits("a: x\nz:   0\n", [("item", "a", "yes")], schema="yaml1.1")
    assert doc.source() == 'a: "yes"\nz:   0\n'
    assert doc["a"] == "yes"


def test_after_a_flush_edits_splice_into_the_flushed_text():
    doc = vesk_yaml.parse("a: 1\nb:   2\n")
    doc["a"] = 5
    assert doc.source() == "a: 5\nb:   2\n"
    doc["a"] = 6
    assert doc.source() == "a: 6\nb:   2\n"
    doc.reparse()
    doc["b"] = 7
    assert doc.source() == "a: 6\nb:   7\n"
    assert doc._revision() == 3


@pytest.mark.parametrize(
    "before, op, detail",
    [
        ("- x\n- y\n", ("set", [2], 1), "index-out-of-range-edit:2"),
        ("- x\n- y\n", ("set", [-3], 1), "index-out-of-range-edit:-3"),
        ("a: 1\n", ("set", ["a", "b", "c"], 1, True), "cannot-descend-into-scalar:b"),
        ("x: 1\n", ("set", ["a", "b"], 1), "missing-path:a"),
        ("- x\n", ("item", "k", 1), "create-needs-mapping"),
        ("x: &a 1\ny: *a\n", ("set", ["y", "k"], 1), "cannot-edit-alias"),
        # A path that goes on inside an alias's node names the alias's fault,
        # however deep it goes.
        ("a: &m {k: {j: 1}}\nb: *m\n", ("set", ["b", "k", "j"], 1), "cannot-edit-alias"),
        ("a: &m {k: [1]}\nb: [*m]\n", ("del", ["b", 0, "k", 0]), "cannot-edit-alias"),
        ("a: &m {k: 1}\nb: *m\n", ("set", ["b", "x", "y"], 1, True), "cannot-edit-alias"),
        ("b: &b {x: 1}\nm:\n  <<: *b\n  y: 2\n", ("set", ["m", "<<"], 5), "merge-key-exists"),
        ("b: &b {x: 1}\n<<: *b\n", ("set", ["<<", "q"], 5, True), "merge-key-exists"),
        ("a: 1\n", ("del", []), "edit-error"),
        ("a: 1\n", ("item-del", "b"), "missing-path"),
        ("- x\n", ("del", [3]), "index-out-of-range-edit"),
        ("a: 1\n", ("del", [0]), "missing-path"),
        ("x: [1]\n", ("set", ["x", "0", "y"], 1), "cannot-descend-into-scalar:0"),
    ],
)
def test_a_failed_edit_changes_nothing(before, op, detail):
    doc = vesk_yaml.parse(before)
    with pytest.raises(vesk_yaml.YamlEditError) as raised:
        apply(doc, op)
    assert str(raised.value) == f"edit failed: {detail}"
    assert doc.source() == before
    assert doc._revision() == 0
    assert doc.to_dict() == vesk_yaml.safe_load(before)


def test_an_empty_document_stays_empty_when_the_edit_fails():
    doc = vesk_yaml.parse("")
    with pytest.raises(vesk_yaml.YamlEditError, match="create-needs-mapping"):
        doc._set_path([0], 1)
    assert doc.to_dict() is None
    assert doc.source() == ""
    doc["a"] = 1
    assert doc.source() == "a: 1\n"


@pytest.mark.parametrize("text", ["---\n", "--- # empty\n...\n", "---\n# nothing yet\n"])
def test_a_document_of_markers_alone_takes_entries_as_an_empty_one_does(text):
    doc = vesk_yaml.parse(text)
    doc["a"] = 1
    doc._set_path(["b", "c"], 2, create_missing=True)
    assert doc.to_dict() == {"a": 1, "b": {"c": 2}}
    reloads(doc)


@pytest.mark.parametrize(
    "text",
    [
        "# settings go here\n# one per line\n",
        "# no line break at the end",
        "%YAML 1.2\n--- # empty\n\n# below the marker\n\n",
        "---\n",
    ],
)
@pytest.mark.parametrize(
    "edit",
    [
        lambda doc: doc.__setitem__("a", 1),
        lambda doc: doc._set_path(["a", "b"], 1, create_missing=True),
        lambda doc: doc._set_path([], {"a": 1}),
    ],
)
def test_content_set_into_a_document_of_comments_goes_after_its_lines(text, edit):
    doc = vesk_yaml.parse(text)
    edit(doc)
    written = doc.source()
    assert written.startswith(text)
    assert vesk_yaml.safe_load(written) == doc.to_dict()
    # The new nodes have their places: a later edit is spliced too.
    doc["later"] = 2
    assert doc.source() == written + "later: 2\n"


@pytest.mark.parametrize("text", ["--- ~\n", "--- ''\n", "--- !!str\n"])
def test_a_written_scalar_root_takes_no_entries(text):
    with pytest.raises(vesk_yaml.YamlEditError, match="create-needs-mapping"):
        vesk_yaml.parse(text)["a"] = 1


def test_detail_codes_are_not_translated():
    vesk_yaml.set_language("ja-JP")
    doc = vesk_yaml.parse("x: 1\n")
    with pytest.raises(vesk_yaml.YamlEditError) as raised:
        doc._set_path(["a", "b"], 1)
    assert "missing-path:a" in str(raised.value)
    assert str(raised.value) != "edit failed: missing-path:a"


@pytest.mark.parametrize("segment", [1.5, 2**64, None])
def test_bad_segments_fail_before_the_value_is_read(segment):
    doc = vesk_yaml.parse("a: 1\n")
    with pytest.raises(vesk_yaml.YamlEditError) as raised:
        doc._set_path(["a", segment], object())
    assert str(raised.value) == "ValueError: segment must be str or int"


def test_argument_conversions():
    doc = vesk_yaml.parse("- a\n- b\n")
    with pytest.raises(TypeError):
        doc._set_path("0", 1)
    with pytest.raises(TypeError):
        doc._set_path([0], 1, create_missing=1)
    with pytest.raises(vesk_yaml.YamlTypeError):
        doc._set_path([0], object())
    doc._set_path((True,), "c")  # True is the position 1
    assert doc.to_dict() == ["a", "c"]
    with pytest.raises(TypeError):
        doc[0] = 1
    assert doc._revision() == 1


def test_stream_documents_edit_and_reparse_as_themselves():
    docs = vesk_yaml.parse_all_docs("a: 1\n---\nb:   2\n")
    docs[0].reparse()
    assert docs[0].to_dict() == {"a": 1}
    docs[0]["a"] = 5
    assert docs[0].source() == "a: 5\n---\nb:   2\n"
    docs[0].reparse()
    assert docs[0].to_dict() == {"a": 5}
    docs[1]["c"] = 3
    assert vesk_yaml.safe_loads(docs[1].source())[1] == docs[1].to_dict()
    # A new root replaces this document's lines only.
    docs = vesk_yaml.parse_all_docs("a: 1\n---\nb:   2\n")
    docs[0]._set_path([], [1])
    assert docs[0].source() == "- 1\n---\nb:   2\n"


def test_rendering_methods():
    doc = vesk_yaml.parse("a: {b: 1}\n")
    assert str(doc) == "a: {b: 1}\n"
    assert repr(vesk_yaml.parse("a: 1")) == "YamlDocument(a: 1\n)"
    doc["c"] = 2
    with pytest.raises(vesk_yaml.YamlMaxDepthError, match=r"max=1\)"):
        doc.to_yaml_with_options(max_depth=1)
    assert doc.source() == "a: {b: 1}\nc: 2\n"  # flushed all the same
    assert doc.to_yaml_with_options(indent_mapping=None, indent_offset=None) == doc.to_yaml()
    assert doc.to_yaml_with_options(explicit_start=True).startswith("---\n")


def test_reparse():
    doc = vesk_yaml.parse("a: yes\n", schema="yaml1.1")
    assert doc["a"] is True
    with pytest.raises(vesk_yaml.YamlTypeError):
        doc.reparse(schema="nope")
    assert doc["a"] is True
    doc.reparse()
    assert doc["a"] == "yes"
    doc["a"] = 1
    doc.reparse()
    assert doc._revision() == 1


@pytest.mark.parametrize(
    "before, path, value, after",
    [
        ("a: [1, 2]   # c\nb: 1\n", ["a"], "x", "a: x   # c\nb: 1\n"),
        ("a: {x: 1}  # c\n", ["a"], [1], "a:  # c\n  - 1\n"),
        ("l:\n- [1]  # c\n- 2\n", ["l", 0], 5, "l:\n- 5  # c\n- 2\n"),
    ],
)
def test_the_comment_after_a_flow_collection_outlives_its_replacement(before, path, value, after):
    doc = vesk_yaml.parse(before)
    doc._set_path(path, value)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


def test_a_document_written_anew_keeps_the_comments_after_flow_collections():
    doc = vesk_yaml.parse("b: [1, 2]   # flow\nc: {x: 1} # map\n")
    assert doc.to_yaml() == "b: [1, 2]   # flow\nc: {x: 1} # map\n"
