"""Text written anew keeps the "<<" entries of the loaded text.

The loader copies the pairs a "<<" entry brings into the merging mapping;
whoever writes the tree again (`to_yaml()`, a document that must be written
anew after an edit, `dump_stream`) writes the entry back in its place and
leaves out the copies it gives, so that the text keeps its merges and a
later edit of the base still reaches every mapping that merges it."""

import io

import pytest

import vesk_yaml
from edit_ops import apply_edit

# (text, the "<<" line as it must come back, the merging mapping's path)
SHAPES = [
    ("base: &b\n  a: 1\n  b: 2\nuse:\n  <<: *b\n  c: 3\n", "  <<: *b\n", ["use"]),
    ("x: &x {a: 1}\ny: &y {b: 2}\nuse:\n  <<: [*x, *y]\n  c: 3\n", "  <<: [*x, *y]\n", ["use"]),
    ("base: &b\n  a: 1\nsvc:\n  - name: s\n    <<: *b\n", "    <<: *b\n", ["svc", 0]),
    ("base: &b\n  a: 1\n  b: 2\nuse:\n  <<: *b\n  b: 5\n", "  <<: *b\n", ["use"]),
    ("b1: &b1 {a: 1}\nb2: &b2\n  <<: *b1\n  b: 2\nuse:\n  <<: *b2\n  c: 3\n", "  <<: *b2\n",
     ["use"]),
    ("base: &b {a: 1}\nuse: {<<: *b, a: 2}\n", "use: {<<: *b, a: 2}\n", ["use"]),
    # The base inside the mapping that merges it: the entry stays after it.
    ("m:\n  in: &x\n    k: 1\n  <<: *x\n  z: 2\n", "  <<: *x\n", ["m"]),
    # The copy's alias would name another anchor where the copy stands: the
    # copy holds the node it named, which the entry still gives.
    ("a: &a 0\ne:\n  &a k: &m\n    b: *a\n  <<: *m\n", "  <<: *m\n", ["e"]),
    ("e:\n  &a k: &m\n    b: *a\n  <<: *m\n", "  <<: *m\n", ["e"]),
    ("y: &y 0\nbase: &b\n  x: *y\nmid: &y 2\nuse:\n  <<: *b\n  c: 3\n", "  <<: *b\n", ["use"]),
]

# Edits that write the whole document anew: of a text with an alias as a
# key, and the removal of an anchor that an alias still names.
ALIAS_KEY = "k: &k kk\n*k : v\n"
REWRITES = [
    ("to_yaml", "", None),
    ("alias key, new entry", ALIAS_KEY, ("set", ["new"], 1)),
    ("anchor removed", "q: &q 1\nr: *q\n", ("del", ["q"])),
]


def written(doc, how):
    return doc.to_yaml() if how == "to_yaml" else doc.source()


@pytest.mark.parametrize("text, entry, path", SHAPES)
@pytest.mark.parametrize("name, prefix, op", REWRITES, ids=[r[0] for r in REWRITES])
def test_text_written_anew_keeps_the_merge_entry(text, entry, path, name, prefix, op):
    doc = vesk_yaml.parse(prefix + text)
    if op is not None:
        apply_edit(doc, op)
    out = written(doc, "to_yaml" if op is None else "source")
    assert entry in out
    assert vesk_yaml.safe_load(out) == doc.to_dict()
    # The base's edits reach the merging mapping through the entry.
    base_keys = [k for k, v in doc.to_dict().items()
                 if isinstance(v, dict) and k not in ("use", "m", "svc") and "a" in v]
    if base_keys and op is not None:
        doc._set_path([base_keys[0], "a"], 99)
        assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()


CHANGED = [
    # A merged key set in the merging mapping is its own, written beside
    # the entry; the others still come from the base.
    ([("set", ["use", "a"], 9)], "  <<: *b\n", {"a": 9, "b": 2, "c": 3}),
    # A merged key deleted cannot be left out by the entry: the pairs are
    # written as they stand.
    ([("del", ["use", "a"])], None, {"b": 2, "c": 3}),
    # A base replaced by a scalar merges nothing: the copies stay, and the
    # base moves into the entry, which the scalar cannot stand for.
    ([("set", ["base"], "s")], "  <<: &b\n", {"a": 1, "b": 2, "c": 3}),
]


@pytest.mark.parametrize("ops, entry, use", CHANGED)
def test_merging_mapping_changed_before_it_is_written_anew(ops, entry, use):
    doc = vesk_yaml.parse(ALIAS_KEY + "base: &b\n  a: 1\n  b: 2\nuse:\n  <<: *b\n  c: 3\n")
    for op in ops:
        apply_edit(doc, op)
    out = doc.source()
    assert doc.to_dict()["use"] == use
    assert vesk_yaml.safe_load(out) == doc.to_dict()
    if entry is None:
        assert "<<" not in out
    else:
        assert entry in out


def test_dump_stream_of_a_document_written_from_its_tree_keeps_the_merge_entry():
    # A directive makes the stream writer write the document from its tree.
    text = "base: &b {a: 1}\nuse:\n  <<: *b\n  c: 2\n"
    out = io.StringIO()
    vesk_yaml.YAML().dump_stream(out, [vesk_yaml.parse("%YAML 1.2\n---\n" + text)])
    assert out.getvalue() == text
def test_copies_follow_the_base_whatever_else_was_written_anew():
    # The same edit of the base, in a text spliced and in one written anew
    # before it: the merging mapping follows in both.
    text = "base: &b\n  a: 1\nuse:\n  <<: *b\n  c: 3\n"
    for prefix in ("", ALIAS_KEY):
        doc = vesk_yaml.parse(prefix + text)
        doc._set_path(["new"], 1)
        doc.source()
        doc._set_path(["base", "a"], 7)
        assert doc.to_dict()["use"] == {"a": 7, "c": 3}
        assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()
        assert "  <<: *b\n" in doc.source()




# An edit inside an entry a merge brought in (a set, a removal or a rename
# of a key in it) makes the entry the mapping's own, after its own keys, as
# a load of the text places it: the flushed text is found again, the merge
# stays written and its other copies follow the base. (A rename kept the
# entry first, the text could not be found again, and the next edit of the
# base wrote the mapping out with the old copies: "iota: 2" stayed.) Also
# where the mapping writes no key but "<<", so that nothing written follows
# the copies: the entry stayed at the copy's place there, and the next edit
# wrote the mapping out without its merge.
INSIDE_A_MERGED_ENTRY = [
    ("rename", ["use", 0, "alpha", "eps"], "e2"),
    ("set", ["use", 0, "alpha", "eps"], 5),
    ("del", ["use", 0, "alpha", "eps"]),
    ("del", ["use", 0, "alpha", "z"]),
    # An item added to a list in it: the list's entry stayed first in the
    # tree, and was written before the mapping's own keys.
    ("append", ["use", 0, "nu"], 3),
    ("insert", ["use", 0, "nu"], 0, 0),
]


@pytest.mark.parametrize("own", ["    kappa: k\n", ""], ids=["own-key", "merge-only"])
@pytest.mark.parametrize("op", INSIDE_A_MERGED_ENTRY)
def test_copies_follow_the_base_after_an_edit_inside_a_merged_entry(op, own):
    text = ("m: &m\n  alpha:\n    eps: 1\n    z: 0\n  nu:\n    - 1\n  iota: 2\nuse:\n  - <<: *m\n"
            + own)
    doc = vesk_yaml.parse(text)
    apply_edit(doc, op)
    flushed = doc.source()
    assert list(vesk_yaml.safe_load(flushed)["use"][0]) == list(doc.to_dict()["use"][0])
    doc._set_path(["m", "iota"], 3)
    assert doc.to_dict()["use"][0]["iota"] == 3
    after = doc.source()
    assert vesk_yaml.safe_load(after) == doc.to_dict()
    assert after == flushed.replace("iota: 2", "iota: 3")


def test_copies_keep_what_their_aliases_named_when_an_edit_moves_the_anchor():
    # Deleting the first "&a" makes the alias after it the anchored node; the
    # copy the merge made of the other alias still names that node, not the
    # "&a" written between the base and the merge.
    doc = vesk_yaml.parse("v0: &a A0\nb1: &m1\n  z: *a\n  y: *a\nr2: &a R2\nu0:\n  <<: *m1\n")
    del doc["v0"]
    assert doc.to_dict()["u0"] == {"z": "A0", "y": "A0"}
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()


# A "<<" entry that can no longer be written (its base gone or no longer a
# mapping), in a mapping whose own keys before the entry define an anchor
# that an alias inside the copies also names.
COPIES_NAMING_OWN_ANCHORS = [
    ("v: &a A\nb: &b {y: *a}\nu:\n  &a x: S\n  <<: *b\n", ("del", ["b"])),
    ("v: &a A\nb: &b {y: *a, z: 1}\nu:\n  &a x: S\n  <<: *b\n  z: 2\n", ("del", ["b"])),
    ("v: &a A\nb: &b {y: [*a], z: 1}\nu:\n  x: &a S\n  <<: *b\n", ("set", ["b"], 5)),
    # The base's anchor moves to a later alias, which the entry cannot name.
    ("v: &a A\nw: &m {w: W}\nb: &n\n  y: [*a, S]\n  <<: *m\nu:\n  &a x: S2\n"
     "  <<: [*n, *m]\nlater: *m\n", ("del", ["w"])),
]


@pytest.mark.parametrize("text, op", COPIES_NAMING_OWN_ANCHORS)
def test_copies_written_without_their_entry_keep_what_their_aliases_named(text, op):
    doc = vesk_yaml.parse(text)
    before = doc.to_dict()
    apply_edit(doc, op)
    tree = doc.to_dict()
    assert tree["u"] == before["u"]
    assert vesk_yaml.safe_load(doc.source()) == tree


def in_order(value):
    """`value` with every mapping as its list of pairs, so that comparing
    two values compares the order of their keys too."""
    if isinstance(value, dict):
        return [(k, in_order(v)) for k, v in value.items()]
    if isinstance(value, list):
        return [in_order(v) for v in value]
    return value


def assert_edit_writes(text, op, after):
    """`op` on `text` writes exactly `after`, which loads as the tree does,
    keys in the same order."""
    doc = vesk_yaml.parse(text)
    apply_edit(doc, op)
    assert doc.source() == after
    assert in_order(vesk_yaml.safe_load(after)) == in_order(doc.to_dict())


# A "<<" entry that can no longer be written, in a text written anew: the
# mapping's pairs go out in the tree's order (the copies first), the order
# a load of the text gives, so the flushed text stands for the tree and the
# next edit changes only its own line.
EXPANDED = [
    ("- s:\n    o: &o\n      u: 1\n      p: 2\n- a:\n    url: x\n    <<: *o\n    m: 3\n- z:   q\n",
     ("del", [0, "s"]), [1, "a"]),
    (ALIAS_KEY + "base: &b\n  u: 1\nuse:\n  url: x\n  <<: *b\n  m: 3\nz:   q\n",
     ("set", ["base"], 5), ["use"]),
]


@pytest.mark.parametrize("text, op, path", EXPANDED)
@pytest.mark.parametrize("then", [("rename", "url", "r"), ("rename", "m", "r"), ("set", "url", 7)])
def test_a_merge_written_out_keeps_the_trees_order_and_later_edits_splice(text, op, path, then):
    doc = vesk_yaml.parse(text)
    apply_edit(doc, op)
    flushed = doc.source()
    assert in_order(vesk_yaml.safe_load(flushed)) == in_order(doc.to_dict())
    kind, key, arg = then
    apply_edit(doc, (kind, path + [key], arg))
    after = doc.source()
    assert in_order(vesk_yaml.safe_load(after)) == in_order(doc.to_dict())
    changed = [(a, b) for a, b in zip(flushed.splitlines(), after.splitlines()) if a != b]
    assert len(flushed.splitlines()) == len(after.splitlines()) and len(changed) == 1
    assert key in changed[0][0]


# An anchored mapping that only "<<" entries name, taken out: it moves into
# the first entry that names it, its lines and comments with it, and the
# rest of the text stays byte for byte.
BASE = "base: &b\n  a:   1  # one\n  # own\n  c: [1,  2]\n"
MOVED_INTO_THE_FIRST_MERGE = [
    (BASE + "use:\n  <<: *b   # merged\n  d: 4\nother:\n  <<: *b\n  e:   5\n", ("del", ["base"]),
     "use:\n  <<: &b   # merged\n    a:   1  # one\n    # own\n    c: [1,  2]\n  d: 4\n"
     "other:\n  <<: *b\n  e:   5\n"),
    # Nested in what goes, under an item, four columns.
    ("- s:\n    o: &o\n        u: 1\n- a:\n    url: x\n    <<: *o\n    m: 3\n- z:   q\n",
     ("del", [0, "s"]), "- {}\n- a:\n    url: x\n    <<: &o\n        u: 1\n    m: 3\n- z:   q\n"),
    ("k:\n  base: &b\n    a: 1\nuse:\n  - <<: *b\n    c:   3\n", ("set", ["k"], 3),
     "k: 3\nuse:\n  - <<: &b\n      a: 1\n    c:   3\n"),
    # A block scalar's lines move with it.
    ("base: &b\n  a: |\n    t\n\n  z: 2\nuse:\n  <<: *b\n", ("del", ["base"]),
     "use:\n  <<: &b\n    a: |\n      t\n\n    z: 2\n"),
    # In flow, and a base written in flow.
    ("base: &b {a:   1}\nuse: {<<: *b, c: 2}\nother:\n  <<: [*b]\n", ("del", ["base"]),
     "use: {<<: &b {a:   1}, c: 2}\nother:\n  <<: [*b]\n"),
    ("base: &b {a: 1}\nuse:\n  <<: *b\n  c:   2\n", ("del", ["base"]),
     "use:\n  <<: &b {a: 1}\n  c:   2\n"),
    # A plain alias after the entry keeps naming it.
    ("base: &b\n  a: 1\nuse:\n  <<: *b\nl:   *b\n", ("del", ["base"]),
     "use:\n  <<: &b\n    a: 1\nl:   *b\n"),
    ("base: &b\r\n  a: 1\r\nuse:\r\n  <<: *b\r\n  c:  2\r\n", ("del", ["base"]),
     "use:\r\n  <<: &b\r\n    a: 1\r\n  c:  2\r\n"),
    ("%YAML 1.2\n---\nbase: &b\n  a: 1\nuse:\n  <<: *b\n...\n", ("del", ["base"]),
     "%YAML 1.2\n---\nuse:\n  <<: &b\n    a: 1\n...\n"),
    # Two anchors go at once, each into its own first entry.
    ("vars:\n  x: &x\n    p: 1\n  y: &y\n    q: 2\nt:\n  - <<: *y\n  - <<: *x\n    r: 3\n"
     "  - <<: *x\n", ("del", ["vars"]),
     "t:\n  - <<: &y\n      q: 2\n  - <<: &x\n      p: 1\n    r: 3\n  - <<: *x\n"),
    # Replaced by what cannot be merged, it keeps no anchor: the mapping
    # takes it into the first entry. (A plain alias of it keeps it where it
    # stands.)
    ("vars:\n  login: &login\n    h: x   # c\n    u: y\ntasks:\n  - m:\n      <<: *login\n"
     "      z:   1\n  - n:\n      <<: *login\n", ("set", ["vars", "login"], "val"),
     "vars:\n  login: val\ntasks:\n  - m:\n      <<: &login\n        h: x   # c\n        u: y\n"
     "      z:   1\n  - n:\n      <<: *login\n"),
    ("base: &b\n  a: 1\nuse:\n  <<: *b\n  c:  2\n", ("set", ["base"], [1]),
     "base:\n  - 1\nuse:\n  <<: &b\n    a: 1\n  c:  2\n"),
    # A plain alias before the first entry takes it; the entries name it there.
    ("x-log: &log\n  driver: json\nweb:\n  logging: *log\nworker:\n  logging:\n    <<: *log\n"
     "    driver:   local\n", ("del", ["x-log"]),
     "web:\n  logging: &log\n    driver: json\nworker:\n  logging:\n    <<: *log\n"
     "    driver:   local\n"),
    # A list of that one alias takes it as the alias alone does; a comment
    # after its last value goes along. (The list took only a mapping written
    # in flow, and the comment was lost.)
    ("base: &b\n  a:   1  # c\nuse:\n  <<: [ *b ]   # one\n  d:   4\n", ("del", ["base"]),
     "use:\n  <<: &b   # one\n    a:   1  # c\n  d:   4\n"),
    ("- <<: &b\n    a:   1\n  c: 3\n- <<: [*b]\n  d:   4\n- <<: *b\n", ("del", [0]),
     "- <<: &b\n    a:   1\n  d:   4\n- <<: *b\n"),
    # Into a list of several, a block mapping of scalars goes in flow; the
    # list's other names stay. (The merging mapping was written out.)
    ("a: &a\n  p: 1\n  q: \"x, y\"\nb: &b\n  r: 3\nuse:\n  <<: [*a, *b]\n  c:   3\n",
     ("del", ["a"]), "b: &b\n  r: 3\nuse:\n  <<: [&a {p: 1, q: \"x, y\"}, *b]\n  c:   3\n"),
    ("x: &x\n  p: 1\nuse:\n  <<: [*x, *x]\n  c:   3\n", ("set", ["x"], 5),
     "x: 5\nuse:\n  <<: [&x {p: 1}, *x]\n  c:   3\n"),
    # One flow cannot hold (a comment, a nested list) turns the list into a
    # block sequence below the key, comments kept.
    (".d: &d\n  image: py   # pinned\n  tags:\n    - docker\n.c: &c\n  k: 1\nbuild:\n"
     "  <<: [*d, *c]   # both\n  s:   1\nt:\n  <<: *d\n", ("del", [".d"]),
     ".c: &c\n  k: 1\nbuild:\n  <<:   # both\n    - &d\n      image: py   # pinned\n"
     "      tags:\n        - docker\n    - *c\n  s:   1\nt:\n  <<: *d\n"),
    # Only merges inside what goes named it: nothing moves.
    ("a: 1\nblock:\n  - v: &v\n      p: 1\n  - <<: *v\nz:   2\n", ("del", ["block"]),
     "a: 1\nz:   2\n"),
]


# A removed base the first entry that names it cannot take (a flow mapping
# cannot hold its comment): the mappings that merged it are written out
# where they stand, and the rest of the text stays. (The whole document was
# written anew: "x:   0" lost its spacing.)
NO_ENTRY_TAKES_IT = [
    ("x:   0\n.d: &d\n  image: py   # pinned\n  tags:\n    - docker\n.c: &c\n  k: 1\n"
     "build: {<<: [*d, *c], s: 1}\nt:\n  <<: *d\n  u:   2\nz:   9\n", ("del", [".d"]),
     "x:   0\n.c: &c\n  k: 1\nbuild: {image: py,   # pinned\n  tags: [docker], k: 1, s: 1}\n"
     "t:\n  image: py   # pinned\n  tags:\n    - docker\n  u: 2\nz:   9\n"),
    ("x:   0\n.d: &d\n  a: 1   # one\nl:\n  - {<<: *d, s: 1}\nz:   9\n", ("set", [".d"], 5),
     "x:   0\n.d: 5\nl:\n  - {a: 1,   # one\n    s: 1}\nz:   9\n"),
]


# A merging mapping written out without its "<<" entry (a key the entry
# gives was taken out of it) keeps the entry's comments, as lines above the
# pairs it brought in. (They were lost.)
ENTRY_COMMENTS_KEPT = [
    ("x:   0\nuse:\n  # above\n  <<: &b   #  c\n    a:   1\n    b: 2\n  c:   3\n",
     ("rename", ["use", "a"], "q"), "x:   0\nuse:\n  # above\n  #  c\n  q: 1\n  b: 2\n  c: 3\n"),
    ("x:   0\nb: &b\n  a: 1\n  b: 2\nuse:\n  <<: *b   # merged\n  c:   3\n", ("del", ["use", "a"]),
     "x:   0\nb: &b\n  a: 1\n  b: 2\nuse:\n  # merged\n  b: 2\n  c: 3\n"),
]


@pytest.mark.parametrize("text, op, after", ENTRY_COMMENTS_KEPT)
def test_a_merge_written_out_keeps_the_comments_of_its_entry(text, op, after):
    assert_edit_writes(text, op, after)


@pytest.mark.parametrize("text, op, after", NO_ENTRY_TAKES_IT)
def test_a_removed_base_no_entry_can_take_writes_out_only_the_mappings_merging_it(text, op, after):
    assert_edit_writes(text, op, after)


@pytest.mark.parametrize("text, op, after", MOVED_INTO_THE_FIRST_MERGE)
def test_a_removed_base_moves_into_the_first_merge_entry_that_names_it(text, op, after):
    assert_edit_writes(text, op, after)


# A mapping written in place as a "<<" value is no node of the tree (its
# pairs were merged into copies): an edit that writes out or takes away the
# lines that define it moves it on into the next entry that names it. (The
# definition went, the next entries named nothing, and the whole document
# was written anew with every merge expanded.)
INLINE_BASE_MOVES_ON = [
    ("x:   0\nuse:\n  <<: &b\n    a:   1\n    b: 2\n  c:   3\nother:\n  <<: *b\n  d:   4\n",
     ("rename", ["use", "a"], "q"),
     "x:   0\nuse:\n  q: 1\n  b: 2\n  c: 3\nother:\n  <<: &b\n    a:   1\n    b: 2\n  d:   4\n"),
    ("x:   0\nuse:\n  <<: &b {a: 1,  b: 2}\n  c:   3\nother:\n  - <<: *b\n    d:   4\n",
     ("del", ["use"]), "x:   0\nother:\n  - <<: &b {a: 1,  b: 2}\n    d:   4\n"),
    ("use:\r\n  <<: &b\r\n    a:   1\r\n  c: 3\r\nother:\r\n  <<: *b\r\n", ("set", ["use"], 5),
     "use: 5\r\nother:\r\n  <<: &b\r\n    a:   1\r\n"),
    # The comment after the definition stays once: with the mapping written
    # out, or, where its lines went, with the base: after the next entry, or
    # below it when that entry has a comment of its own. (It was lost.)
    ("use:\n  <<: &b   #  why\n    a:   1\n  c:   3\nother:\n  <<: *b\n  d:   4\n",
     ("rename", ["use", "a"], "q"),
     "use:\n  #  why\n  q: 1\n  c: 3\nother:\n  <<: &b\n    a:   1\n  d:   4\n"),
    ("use:\r\n  <<: &b  # why\r\n    a:   1\r\n  c: 3\r\nother:\r\n  - <<: *b  # own\r\n",
     ("del", ["use"]), "other:\r\n  - <<: &b  # own\r\n      # why\r\n      a:   1\r\n"),
    ("base: &b   # the base\n  a: 1\nuse:\n  <<: *b\n  c:   3\n", ("del", ["base"]),
     "use:\n  <<: &b   # the base\n    a: 1\n  c:   3\n"),
]


@pytest.mark.parametrize("text, op, after", INLINE_BASE_MOVES_ON)
def test_a_base_written_in_a_merge_entry_moves_on_when_its_lines_go(text, op, after):
    assert_edit_writes(text, op, after)


# A mapping written in place as a "<<" value, in a text written from the
# tree: the entry goes back as it stood (anchor, flow or block, comments),
# and the entries after it still name it. (Its pairs were written as the
# mapping's own, and every later "<<: *b" expanded with them.)
INLINE_BASES_WRITTEN_AGAIN = [
    "use:\n  <<: &b {a: 1, b: \"x, y\"}   # c\n  c: 3\nother:\n  <<: *b\n  d: 4\n",
    "use:\n  k: 0\n  # about the base\n  <<: &b   #  c\n    a: 1\n\n    # own\n    b: 2\n  b: 3\n"
    "l:\n  - <<: [*b]\n    d: 4\n",
    "use: {a: 0, <<: &b {x: 1, y: 1}, y: 2}\nn: [{<<: *b}]\n",
    "use:\n  <<: {a: 1}\n  a: 2\n",
]


@pytest.mark.parametrize("text", INLINE_BASES_WRITTEN_AGAIN)
def test_a_base_written_in_a_merge_entry_is_written_again_in_place(text):
    doc = vesk_yaml.parse(text)
    assert doc.to_yaml() == text
    out = io.StringIO()
    vesk_yaml.YAML().dump_stream(out, [vesk_yaml.parse("%YAML 1.2\n---\n" + text)])
    assert out.getvalue() == text
    # Only what the merging mapping holds the base did not give is its own.
    doc._set_path(["use", "a"], 9)
    assert vesk_yaml.safe_load(doc.to_yaml()) == doc.to_dict()


def test_an_edit_that_writes_out_the_merging_mapping_keeps_its_base_in_place():
    # The sequence holding an alias item is written again with its entry:
    # its first item's "<<" entry and the later one that names it stay.
    text = ("l:\n  - <<: &b   # c\n      a:   1\n    c:   3\n  - &x 5\n  - *x\n"
            "  - <<: *b\nz:   0\n")
    doc = vesk_yaml.parse(text)
    doc._append_path(["l"], "v")
    assert doc.source() == ("l:\n  - <<: &b   # c\n      a: 1\n    c: 3\n  - &x 5\n  - *x\n"
                            "  - <<: *b\n  - v\nz:   0\n")
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()


def test_a_base_written_in_a_merge_entry_moves_on_within_its_document_of_a_stream():
    docs = vesk_yaml.parse_all_docs("a: 1\n---\nuse:\n  <<: &b\n    a:   1\n  c: 3\n"
                                    "other:\n  <<: *b\n---\nz:   0\n")
    docs[1]._delete_path(["use"])
    assert docs[1].source() == "a: 1\n---\nother:\n  <<: &b\n    a:   1\n---\nz:   0\n"
    assert vesk_yaml.safe_loads(docs[1].source())[1] == docs[1].to_dict()


@pytest.mark.parametrize("value, written", [("off", ' "off"\n'), ([1], "\n  - 1\n")])
def test_a_base_set_to_what_no_merge_takes_while_an_alias_names_it(value, written):
    # The alias keeps naming the new value; the mappings that merged the old
    # one are written out where they stand, the rest stays as written (the
    # whole document was written anew: "<<: &env" and "<<: *env" expanded).
    text = ("x-log: &log\n  driver: json\nweb:\n  logging:\n    <<: *log\n    tag:   w\n"
            "  env:\n    <<: &env\n      TZ: UTC\nworker:\n  logging: *log\n  env:\n    <<: *env\n")
    doc = vesk_yaml.parse(text)
    doc._set_path(["x-log"], value)
    assert doc.source() == ("x-log: &log" + written + "web:\n  logging:\n    driver: json\n    tag: w\n"
                            "  env:\n    <<: &env\n      TZ: UTC\nworker:\n  logging: *log\n"
                            "  env:\n    <<: *env\n")
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()


@pytest.mark.parametrize("flush", [False, True])
def test_a_base_moved_twice_then_taken_away_leaves_no_alias_without_anchor(flush):
    # The base moves into the first entry, then on into the second when the
    # first goes; removing that second holder must not take the definition
    # with it while the third still names it. (Pending, the moved definition
    # stood in new text the removal's check did not read: "*l" named nothing.)
    doc = vesk_yaml.parse("vars:\n  l: &l\n    h: 1\ntasks:\n  - u:\n      <<: *l\n      o: 2\n"
                          "  - q:\n      <<: *l\n      d: 3\n  - r:\n      <<: *l\n")
    doc._delete_path(["vars"])
    doc._set_path(["tasks", 0, "u"], "v")
    if flush:
        doc.source()
    doc._delete_path(["tasks", 1])
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict() == {"tasks": [{"u": "v"}, {"r": {"h": 1}}]}


@pytest.mark.parametrize("flush", [False, True])
def test_edits_after_a_base_moved_into_a_merge_entry(flush):
    # Each edit beside the moved mapping changes its own lines. One that
    # must write the entry's mapping out (a merged key renamed or removed,
    # the mapping itself replaced) moves the mapping on into the next entry
    # that names it; only the mapping written out is in the writer's layout.
    # (The definition went with the mapping written out, and the whole
    # document was written anew, every merge expanded.)
    text = BASE + "use:\n  <<: *b\n  d:   4\nother:\n  <<: *b\n  e:   5\nz:   0\n"
    moved = "use:\n  <<: &b\n    a:   1  # one\n    # own\n    c: [1,  2]\n  d:   4\n"
    rest = "other:\n  <<: *b\n  e:   5\nz:   0\n"
    moved_on = "other:\n  <<: &b\n    a:   1  # one\n    # own\n    c: [1,  2]\n  e:   5\nz:   0\n"
    spliced = [
        (("rename", ["use", "d"], "dd"), moved.replace("d:", "dd:") + rest),
        (("del", ["other"]), moved + "z:   0\n"),
        (("set", ["other", "e"], 6), moved + rest.replace("e:   5", "e:   6")),
        (("set", ["use", "d"], {"k": 1}), moved.replace("d:   4", "d:\n    k: 1") + rest),
        (("set", ["use", "a"], 9), moved + "  a: 9  # one\n" + rest),
        (("rename", ["use", "a"], "aa"),
         "use:\n  aa: 1  # one\n  # own\n  c: [1, 2]\n  d: 4\n" + moved_on),
        (("del", ["use", "a"]), "use:\n  # own\n  c: [1, 2]\n  d: 4\n" + moved_on),
        (("del", ["use"]), moved_on),
        (("set", ["use"], 3), "use: 3\n" + moved_on),
        (("del", ["other", "c"]), moved + "other:\n  a: 1  # one\n  e: 5\nz:   0\n"),
    ]
    for op, after in spliced:
        doc = vesk_yaml.parse(text)
        apply_edit(doc, ("del", ["base"]))
        if flush:
            doc.source()
        apply_edit(doc, op)
        if after is not None:
            assert doc.source() == after
        assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()
        doc["later"] = 1
        assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()
