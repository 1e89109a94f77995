"""Edits of realistic files in every block layout change only their own lines.

The files beside this test use the layouts real config files use: sequences
at their key's column (generated manifests, CI files), four, three and one
columns per level, anchored and tagged items and keys, dashes alone on their
line, tabs after dashes and in comments, sequences of sequences written from
their parent's dash line ("- - a"), commented-out anchors and aliases; each is also tried with CRLF line
ends and after a byte-order mark.
Every edit kind is tried on every target: the text keeps all lines outside
one run of changed lines, reloads to the document's value, and new lines
take the text's line ends and the indentation of their neighbours."""

import difflib
import pathlib

import pytest

import vesk_yaml

HERE = pathlib.Path(__file__).resolve().parent
FIXTURES = [
    "k8s_indentless.yaml",
    "compose_four_space.yaml",
    "workflow_indentless.yaml",
    "playbook_properties.yaml",
    "three_space.yaml",
    "explicit_keys.yaml",
    "tabs_after_dashes.yaml",
    "compact_sequences.yaml",
    "pre_commit_gapped.yaml",
    "commented_anchors.yaml",
]


def variants():
    for name in FIXTURES:
        text = (HERE / "edit_corpus" / name).read_text(encoding="utf-8")
        yield pytest.param(text, id=name)
        yield pytest.param(text.replace("\n", "\r\n"), id=name + "-crlf")
        yield pytest.param("\ufeff" + text, id=name + "-bom")


def hunks(old, new):
    """The runs of changed lines between two texts, as opcodes."""
    matcher = difflib.SequenceMatcher(
        None, old.splitlines(keepends=True), new.splitlines(keepends=True), autojunk=False
    )
    return [op for op in matcher.get_opcodes() if op[0] != "equal"]


def value_at(value, path):
    for segment in path:
        value = value[segment]
    return value


def edits(doc):
    """Every edit of every kind on the document's targets."""
    tree = doc.to_dict()
    paths = [tuple(p) for p in doc._walk_paths() if p]
    for path in (tuple(p) for p in doc._scalar_paths() if p):
        yield "set", list(path), "edited value"
        yield "set", list(path), {"k": "v", "n": {"x": [1, 2]}}
        yield "set", list(path), [["a", "b"], "c"]
    for path in paths:
        # (An emptied root is written anew.)
        if len(path) > 1 or len(tree) > 1:
            yield "delete", list(path)
        if isinstance(path[-1], str):
            yield "rename", list(path), "renamed"
    for path in [(), *paths]:
        if isinstance(value_at(tree, path), list) and value_at(tree, path):
            yield "append", list(path), {"name": "new", "items": ["a", "b"]}
            yield "insert", list(path), 0, "first"
    if isinstance(tree, dict):
        yield "set", ["added"], {"nested": {"list": [1, 2]}}


def apply(doc, edit):
    kind, path, *args = edit
    if kind == "set":
        doc._set_path(path, args[0])
    elif kind == "delete":
        doc._delete_path(path)
    elif kind == "rename":
        doc._rename_path(path, args[0])
    elif kind == "append":
        doc._append_path(path, args[0])
    else:
        doc._insert_path(path, args[0], args[1])


@pytest.mark.parametrize("text", variants())
def test_every_edit_changes_only_its_own_lines(text):
    assert vesk_yaml.parse(text).source() == text
    crlf = "\r\n" in text
    tree = vesk_yaml.safe_load(text)
    for edit in edits(vesk_yaml.parse(text)):
        doc = vesk_yaml.parse(text)
        try:
            apply(doc, edit)
        except vesk_yaml.YamlEditError as error:
            # Only edits through an alias are refused.
            assert "cannot-edit-alias" in str(error), edit
            continue
        new = doc.source()
        assert vesk_yaml.safe_load(new) == doc.to_dict(), edit
        assert new.startswith("\ufeff") == text.startswith("\ufeff"), edit
        changed = hunks(text.lstrip("\ufeff"), new.lstrip("\ufeff"))
        assert len(changed) == 1, (edit, new)
        kind = edit[0]
        (tag, old_first, old_end, new_first, new_end), = changed
        if kind == "delete" and len(value_at(tree, edit[1][:-1])) > 1:
            # Lines go (the next entry of a dash line's mapping moves up
            # onto it, or under a dash alone); an emptied collection's entry
            # becomes "{}" or "[]".
            assert new_end - new_first <= old_end - old_first, edit
        elif kind == "insert" and edit[2] == 0 and tag == "replace":
            # Before an item on its parent's dash line ("- - a"): the new
            # item takes its place there and the item goes to the next line.
            old_line = text.lstrip("\ufeff").splitlines()[old_first]
            new_lines = new.lstrip("\ufeff").splitlines()[new_first:new_end]
            assert old_end - old_first == 1 and len(new_lines) == 2, edit
            assert any(old_line[c] == "-" and new_lines[0][:c] == old_line[:c] and
                       new_lines[1] == " " * c + old_line[c:]
                       for c in range(1, len(old_line))), (edit, new)
        elif kind in ("append", "insert") or edit[1] == ["added"]:
            assert tag == "insert", edit
        lines = new.splitlines(keepends=True)
        assert all(line.endswith("\r\n") == crlf for line in lines if line.strip()), edit
        # Written lines end where their content does, as the text's own do
        # (linters refuse a blank at a line's end: "- " alone above a list).
        written = new.lstrip("\ufeff").splitlines()[new_first:new_end]
        assert all(line == line.rstrip(" \t") for line in written), (edit, new)


# New text in the style of its neighbours: the columns of the siblings it
# joins, and for a new nested collection the steps its parent shows.
STYLED = [
    ("k8s_indentless.yaml", ("append", ["spec", "template", "spec", "tolerations"],
                             {"key": "gpu", "values": ["a"]}),
     "      - key: gpu\n        values:\n        - a\n"),
    ("k8s_indentless.yaml", ("set", ["metadata", "annotations"], {"team": ["web", "api"]}),
     "  annotations:\n    team:\n    - web\n    - api\n"),
    ("compose_four_space.yaml", ("set", ["services", "cache"],
                                 {"image": "redis", "ports": ["6379:6379"]}),
     "    cache:\n        image: redis\n        ports:\n            - 6379:6379\n"),
    ("compose_four_space.yaml", ("set", ["services", "web", "ports"], {"http": 80}),
     "        ports:\n            http: 80\n"),
    ("three_space.yaml", ("set", ["logging", "sinks"], {"file": {"path": "/var/log"}}),
     "   sinks:\n      file:\n         path: /var/log\n"),
    ("playbook_properties.yaml", ("insert", [0, "vars", "groups"], 1, {"name": "ops"}),
     "    - name: ops\n"),
    ("workflow_indentless.yaml", ("set", ["jobs", "build", "steps", 0], {"uses": "x", "with": {"a": 1}}),
     "    - uses: x\n      with:\n        a: 1\n"),
    # Items that read "-   x" get new ones the same way, a scalar item too.
    ("pre_commit_gapped.yaml", ("append", ["repos", 1, "hooks", 0, "types"], "pyi"),
     "        -   python\n        -   pyi\n"),
    ("pre_commit_gapped.yaml", ("append", ["repos", 0, "hooks"], {"id": "check-yaml", "files": ["a"]}),
     "    -   id: check-yaml\n        files:\n        -   a\n"),
    # Steps that only collections further down show: the lists of module
    # arguments stand at their key's column while the tasks are indented,
    # both in a mapping written again (a merged key renamed writes the "<<"
    # entry out) and in a new task.
    ("playbook_mixed_sequences.yaml",
     ("rename", [0, "tasks", 0, "cisco.ucs.ucs_disk_group_policy", "username"], "user"),
     "        user: admin\n        name: DEE-DG\n        manual_disks:\n        - slot_num: '1'\n"),
    ("playbook_mixed_sequences.yaml",
     ("append", [0, "tasks"], {"name": "Add pool", "pool": {"ranges": [{"first": "a"}]}}),
     "    - name: Add pool\n      pool:\n        ranges:\n        - first: a\n"),
]


@pytest.mark.parametrize("name, edit, added", STYLED)
def test_new_text_takes_the_style_of_its_neighbours(name, edit, added):
    text = (HERE / "edit_corpus" / name).read_text(encoding="utf-8")
    doc = vesk_yaml.parse(text)
    apply(doc, edit)
    new = doc.source()
    assert added in new
    assert vesk_yaml.safe_load(new) == doc.to_dict()
    assert len(hunks(text, new)) == 1


# An empty collection has no lines of its own: "{}" or "[]" goes on the
# line of its key or dash, in every layout, with the comment of that line.
TWO = "l:\n  - a\nm:\n  k: v\n"
INDENTLESS = "l:\n- a\nm:\n  k: v\n"
FOUR = "l:\n    - a\nm:\n    k: v\n"
EMPTY = [
    (TWO, ("set", ["l", 0], {}), "l:\n  - {}\nm:\n  k: v\n"),
    (TWO, ("append", ["l"], []), "l:\n  - a\n  - []\nm:\n  k: v\n"),
    (TWO, ("insert", ["l"], 0, {}), "l:\n  - {}\n  - a\nm:\n  k: v\n"),
    (TWO, ("set", ["m", "k"], []), "l:\n  - a\nm:\n  k: []\n"),
    (TWO, ("set", ["m", "new"], {}), "l:\n  - a\nm:\n  k: v\n  new: {}\n"),
    (TWO, ("set", ["m"], {"x": [], "y": {"z": {}}}),
     'l:\n  - a\nm:\n  x: []\n  "y":\n    z: {}\n'),
    (INDENTLESS, ("set", ["l", 0], []), "l:\n- []\nm:\n  k: v\n"),
    (INDENTLESS, ("append", ["l"], {}), "l:\n- a\n- {}\nm:\n  k: v\n"),
    (INDENTLESS, ("insert", ["l"], 0, []), "l:\n- []\n- a\nm:\n  k: v\n"),
    (FOUR, ("set", ["l", 0], {}), "l:\n    - {}\nm:\n    k: v\n"),
    (FOUR, ("append", ["l"], {"e": []}), "l:\n    - a\n    - e: []\nm:\n    k: v\n"),
    (FOUR, ("set", ["m", "k"], {}), "l:\n    - a\nm:\n    k: {}\n"),
    (FOUR, ("set", ["m", "new"], []), "l:\n    - a\nm:\n    k: v\n    new: []\n"),
    ("- a: 1\n  b: 2\n", ("set", [0, "b"], {}), "- a: 1\n  b: {}\n"),
    ("k: v  # c\nz: 1\n", ("set", ["k"], {}), "k: {}  # c\nz: 1\n"),
    ("k:   # c\n  a: 1\nz: 1\n", ("set", ["k"], []), "k: []   # c\nz: 1\n"),
    ("a: &x 1\n", ("set", ["a"], {}), "a: &x {}\n"),
]


@pytest.mark.parametrize("before, edit, after", EMPTY)
def test_an_empty_collection_stays_on_its_keys_or_dashs_line(before, edit, after):
    doc = vesk_yaml.parse(before)
    apply(doc, edit)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


@pytest.mark.parametrize(
    "before, after",
    [
        ("a: 1\r\n# c\r\n", "{}\r\n# c\r\n"),
        ("\ufeffa: 1\n# c\n", "\ufeff{}\n# c\n"),
        ("\ufeffa: 1\r\n", "\ufeff{}\r\n"),
    ],
)
def test_a_text_written_anew_keeps_its_line_ends_and_byte_order_mark(before, after):
    # Emptying the document writes it anew.
    doc = vesk_yaml.parse(before)
    del doc["a"]
    assert doc.source() == after


# Aliases as keys ("*home : primary") stand where the text has them: the
# entries around them, and entries of the mappings their values hold, are
# edited in their own lines. Removing the anchor an alias key names moves
# the anchor to that key.
ALIAS_KEYS = ("home:   &home eu-west\nregions:\n  *home :  primary\n  far: &far us-east\n"
              "  *far :\n    tier:   2\n  other: secondary\nports:   [80]\n")


@pytest.mark.parametrize("edit, changed", [
    (("set", ["regions", "other"], "tertiary"), "  other: tertiary\n"),
    (("set", ["regions", "other"], {"k": 1}), "  other:\n    k: 1\n"),
    (("delete", ["regions", "other"]), ""),
    (("rename", ["regions", "other"], "rest"), "  rest: secondary\n"),
    (("set", ["regions", "new"], 1), "  new: 1\n"),
    (("set", ["regions", "far"], "eu-north"), "  far: &far eu-north\n"),
    (("set", ["ports"], {"http": 80}), "ports:\n  http: 80\n"),
    (("set", ["home"], "x"), "home:   &home x\n"),
    (("set", ["added"], 1), "added: 1\n"),
])
def test_entries_beside_alias_keys_change_only_their_own_lines(edit, changed):
    doc = vesk_yaml.parse(ALIAS_KEYS)
    apply(doc, edit)
    new = doc.source()
    assert vesk_yaml.safe_load(new) == doc.to_dict()
    (tag, _, _, first, end), = hunks(ALIAS_KEYS, new)
    assert "".join(new.splitlines(keepends=True)[first:end]) == changed


# A block sequence written as a key ("?" then its dashes) does not show the
# column its mapping's entries stand in. Only an edit that reaches that
# mapping writes the text anew (keeping its comments); the layout of the
# collections an edit does not reach never decides how it is written.
SEQUENCE_KEY = "m:\n  ? - a\n    - b\n  : 1\n  k: 2  # keep\nz: 0   # z\nl:\n  - x\n"


@pytest.mark.parametrize("edit, changed", [
    (("set", ["z"], 5), "z: 5   # z\n"),
    (("delete", ["z"]), ""),
    (("append", ["l"], "w"), "  - w\n"),
    (("set", ["added"], 1), "added: 1\n"),
])
def test_edits_beside_a_collection_that_cannot_be_spliced_change_only_their_lines(edit, changed):
    doc = vesk_yaml.parse(SEQUENCE_KEY)
    apply(doc, edit)
    new = doc.source()
    assert vesk_yaml.safe_load(new) == doc.to_dict()
    (tag, _, _, first, end), = hunks(SEQUENCE_KEY, new)
    assert "".join(new.splitlines(keepends=True)[first:end]) == changed


def test_an_edit_inside_a_collection_that_cannot_be_spliced_writes_the_text_anew():
    doc = vesk_yaml.parse(SEQUENCE_KEY)
    doc._set_path(["m", "k"], 7)
    new = doc.source()
    assert vesk_yaml.parse(new).to_dict() == doc.to_dict()
    assert "  k: 7  # keep\n" in new and "z: 0   # z\n" in new


def test_removing_the_anchor_of_an_alias_key_moves_it_to_the_key():
    doc = vesk_yaml.parse(ALIAS_KEYS)
    doc._delete_path(["regions", "far"])
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()
    assert doc.to_dict()["regions"] == {"eu-west": "primary", "us-east": {"tier": 2},
                                        "other": "secondary"}


# Removing the anchor aliases still name writes the anchored node where its
# first alias stood: in the indentation the text showed, with the comments
# written around the alias (the anchored node's own went with its lines).
@pytest.mark.parametrize("before, path, after", [
    ("a: &x 1  # on a\nb: *x   # on b\nc: 2\n", ["a"], "b: &x 1   # on b\nc: 2\n"),
    ("a: &x\n  k: 1  # in\nb: *x   # tail\n", ["a"], "b: &x   # tail\n  k: 1  # in\n"),
    ("# top\na:\n    g: &x false\n    t:\n        n: r\n\n# mid\nb: *x   # tail\n",
     ["a", "g"], "# top\na:\n    t:\n        n: r\n\n# mid\nb: &x false   # tail\n"),
    ("l:\n- &x 1\n- 2\n\n# last\n- *x  # copy\n", ["l", 0],
     "l:\n- 2\n\n# last\n- &x 1  # copy\n"),
    ("a: &x 1\nl:\n- 1\n- 2\nb: *x\n", ["a"], "l:\n- 1\n- 2\nb: &x 1\n"),
    ("- h: d\n  g: &x false\n  t:\n    - n: r\n- *x\n", [0, "g"],
     "- h: d\n  t:\n    - n: r\n- &x false\n"),
])
def test_an_alias_that_takes_a_removed_anchor_keeps_its_comments_and_layout(before, path, after):
    doc = vesk_yaml.parse(before)
    doc._delete_path(path)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


# ... and only two places change: the removed node's lines and the first
# alias's entry or item (or the flow collection that holds it); every other
# byte stays, odd spacing and the other documents of a stream included.
# One row sets a value over a mapping that held the anchor.
@pytest.mark.parametrize("before, edit, after", [
    ("a: &x 1\nb:   2\nc: *x   # why\nd: 4\n", ("delete", ["a"]),
     "b:   2\nc: &x 1   # why\nd: 4\n"),
    ("l:\n  - &x 1\n  -   2\nm:\n  - q\n  - *x\nz:   'q'\n", ("delete", ["l", 0]),
     "l:\n  -   2\nm:\n  - q\n  - &x 1\nz:   'q'\n"),
    ("l:\n  - &x 1\n  - 2\nm:\n  - q\n\n  # c\n  - *x   # tail\n  -   r\n", ("delete", ["l", 0]),
     "l:\n  - 2\nm:\n  - q\n\n  # c\n  - &x 1   # tail\n  -   r\n"),
    ("a: &x [1, 2]\nm:\n- p\n- *x\n-   r\n", ("delete", ["a"]), "m:\n- p\n- &x [1, 2]\n-   r\n"),
    ("a: &x 1\nf: [p,   *x, q]   # flow\nz:   'q'\n", ("delete", ["a"]),
     "f: [p, &x 1, q]   # flow\nz:   'q'\n"),
    ("f: [&x 1,   2]   # flow\ng: *x\nz:   'q'\n", ("delete", ["f", 0]),
     "f: [2]   # flow\ng: &x 1\nz:   'q'\n"),
    ("a: &x\n  k: 1\nb:\n- *x\n- *x\nz:   'q'\n", ("delete", ["a"]),
     "b:\n- &x\n  k: 1\n- *x\nz:   'q'\n"),
    ("a: &x 1\r\nb:   2\r\nc: *x\r\n", ("delete", ["a"]), "b:   2\r\nc: &x 1\r\n"),
    ("d:\n    b: &b 1\n    a: &a\n        x: *b\ne: *a\nf: *b\nz:   'q'\n", ("delete", ["d"]),
     "e: &a\n    x: &b 1\nf: *b\nz:   'q'\n"),
    ("%YAML 1.2\n---\na: &x 1\nb:   2\nc: *x\n...\n", ("delete", ["a"]),
     "%YAML 1.2\n---\nb:   2\nc: &x 1\n...\n"),
    ("a:\n  k: &x 1\n  j: 2\nb: *x   # why\nz:   'q'\n", ("set", ["a"], 3),
     "a: 3\nb: &x 1   # why\nz:   'q'\n"),
])
def test_a_removed_anchor_moves_to_its_alias_in_two_places(before, edit, after):
    doc = vesk_yaml.parse(before)
    apply(doc, edit)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


def test_a_removed_anchor_moves_within_its_own_document_of_a_stream():
    docs = vesk_yaml.parse_all_docs("a: 0\n---\na: &x 1\nb:   *x\nz:   'q'\n---\nc: 1\n")
    docs[1]._delete_path(["a"])
    assert docs[1].source() == "a: 0\n---\nb: &x 1\nz:   'q'\n---\nc: 1\n"


# The moved node has no lines left where the anchor stood: later edits
# inside it change its new lines.
@pytest.mark.parametrize("ops, after", [
    ([("set", ["e", "x"], 7)], "e: &a\n  x: 7\n  y: 2\nz:   'q'\n"),
    ([("rename", ["e", "y"], "w")], "e: &a\n  x: 1\n  w: 2\nz:   'q'\n"),
    ([("delete", ["e", "x"]), ("set", ["z"], 0)], "e: &a\n  y: 2\nz:   0\n"),
])
def test_edits_inside_a_moved_anchor_change_its_new_lines(ops, after):
    doc = vesk_yaml.parse("d:\n  a: &a\n    x: 1\n    y: 2\ne: *a\nz:   'q'\n")
    doc._delete_path(["d"])
    for op in ops:
        apply(doc, op)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


# A path names an alias key's entry by no text, so an edit that names the
# key it stands for is refused rather than written beside it: a second
# entry of that key would not load.
@pytest.mark.parametrize("edit, error", [
    (lambda d: d._set_path(["regions", "eu-west"], 1), "cannot-edit-alias"),
    (lambda d: d._set_path(["regions", "eu-west", "k"], 1, create_missing=True),
     "cannot-edit-alias"),
    (lambda d: d._delete_path(["regions", "us-east"]), "cannot-edit-alias"),
    (lambda d: d._rename_path(["regions", "us-east"], "z"), "cannot-edit-alias"),
    (lambda d: d._rename_path(["regions", "other"], "eu-west"), "rename-key-exists"),
])
def test_edits_naming_the_key_an_alias_key_stands_for_are_refused(edit, error):
    doc = vesk_yaml.parse(ALIAS_KEYS)
    with pytest.raises(vesk_yaml.YamlEditError, match=error):
        edit(doc)
    assert doc.source() == ALIAS_KEYS
    assert doc.to_dict() == vesk_yaml.safe_load(ALIAS_KEYS)


@pytest.mark.parametrize("newline", ["\n", "\r\n"])
@pytest.mark.parametrize("header, written", [("|", "|-"), (">", ">-"), ("|-", "|-"), ("|2", "|-")])
def test_a_block_scalar_replaced_leaves_the_blank_lines_after_it(newline, header, written):
    # With CR LF line ends the CR of a break is no blank of the line: the
    # blank lines below the scalar stay the layout between it and "b".
    text = f"a: {header}\n  x\n\n  \n\nb: 1\n".replace("\n", newline)
    doc = vesk_yaml.parse(text)
    doc["a"] = "new"
    assert doc.source() == f"a: {written}\n  new\n\n  \n\nb: 1\n".replace("\n", newline)
