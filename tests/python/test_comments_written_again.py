"""Comments and blank lines of a loaded text survive every writer of the tree:
`to_yaml`, `to_yaml_with_options`, `dump_stream` of a document written from
its tree, and an edit that writes the document or a part of it anew. They
come back as the text wrote them (spacing inside and before them, "##",
commented-out blocks), where it wrote them, and never change a value."""

import io

import pytest

import vesk_yaml
from edit_ops import apply_edit

# Texts the writer's own layout holds (two columns a level, one space after
# ':'), so that everything else comes back byte for byte.
KEPT = [
    # inner whitespace, "##", trailing blanks, the gap before "#"
    "#  header\n\na: 1   #  trailing  \n\n##  b\n#    http://x\nb: 2\n",
    # a commented-out block, and blank lines among comment lines
    "a: 1\n# b:\n#   c: 2\n\n#   d: [3]\ne: 4\n",
    # blank lines between entries and items, at every level
    "a: 1\n\n\nb:\n  x: 1\n\n  y: 2\nl:\n  - 1\n\n  - 2\n",
    # comment lines between a key and its block collection
    "k:\n  # inside\n  a: 1\nl:\n\n  # first\n  - x\n",
    # comments after flow collections and inside them
    "d: [1, 2]   # flow\ne: {x: 1} # map\nf: [1, # one\n  2, {k: v,  # two\n  z: 1}]  # after\n",
    # block scalar headers, also below a comment line
    "c: |  # hdr\n  text\n# l\nd: >-   # folded\n  text\n",
    # aliases: the comment after one, the lines above one
    "a: &x 1\nb: *x   #  al\nl:\n  - 1\n\n  # why\n  - *x  # item\n",
    # the comment after a merge entry, of an alias or a list of them
    "b: &b {a: 1}\nuse:\n  # above\n  <<: *b   #  merged\n  c: 2\nl: {<<: [*b],   # m\n  c: 3}\n",
    # bare dashes, also below a blank line or a comment line
    "- # dash\n  k: 1\n- # bare\n  - z\n\n# c\n- # third\n  - y\n",
    # an item below a blank line with a comment after it
    "l:\n  - a\n\n  - b   # beta\n",
    # the comment lines after the last entry
    "a:\n  b: 1\nc: 2\n# end\n\n#   more\n",
    # comment lines at the end of a nested collection, at its indentation
    "a:\n  x: 1\n  # end of a\nb: 2\n",
    "a:\n  x:\n    y: 1\n    # end of x\n  # end of a\nb: 2\n",
    "l:\n  - a: 1\n    # end of item\n  - b\n",
    "a:\n  x: |\n    text\n  # end of a\nb: 2\n",
    "a:\n  x: 1\n  # end of a\n",
    # comment lines alone inside flow collections
    "k: [\n  # c\n  1]\n",
    "k: {\n  # c\n  a: 1, b: 2}\n",
    "k: [1, # t\n  # c\n\n  # d\n  2]\n",
    # a comment after the key and one after its value
    "a: # k\n  b # v\nc: 1\n",
    "x: &x 1\na: # k\n  *x # v\n",
    "a: # k\n  [1, 2] # v\n",
    "a: # k\n  | # v\n  text\n",
    "- a: # k\n    b # v\n",
    # a document of comments alone
    "# only\n\n#   comments\n",
    # blank lines after nodes that end below their first line, or that end
    # before the line breaks they hold (a block scalar's range)
    "a: |\n  x\n\nb: >-\n  y\n\n\nc: 1\nl:\n  - |\n    x\n\n  - y\n",
    # and after a quoted scalar, a flow collection and an alias
    "a: &x \"q\"\n\nb: [1, 2]\n\nc: *x\n\n\nd: 2\n",
]


@pytest.mark.parametrize("text", KEPT)
def test_a_document_written_from_its_tree_keeps_its_comments_and_blank_lines(text):
    doc = vesk_yaml.parse(text)
    assert doc.to_yaml() == text
    assert doc.to_yaml_with_options(indent_size=2) == text
    # A directive makes the stream writer write the document from its tree.
    directed = vesk_yaml.parse("%YAML 1.2\n---\n" + text)
    out = io.StringIO()
    vesk_yaml.YAML().dump_stream(out, [directed])
    assert out.getvalue() == text


def test_a_document_written_anew_by_an_edit_keeps_every_comment():
    # Removing an anchor that an alias names moves the anchor to the
    # alias's place, which makes the edit write the whole root again.
    text = ("k: &k a\nn: 1\n\n#   note\nlist:\n  - x   #  t\n\n  - y\n"
            "flow: [1, # one\n  2]   #  after\nlit: |  # hdr\n  text\nz: *k\n# end\n")
    doc = vesk_yaml.parse(text)
    del doc["k"]
    assert doc.source() == text.replace("k: &k a\n", "").replace("z: *k", "z: &k a")


# (text, edit, text after): the edited lines are written again with the
# comments in and around them.
REWRITTEN = [
    # a flow collection written again in place keeps the comments inside it
    ("x:\n  a: [1, # one\n    2]  # after\nb: 1\n", ("set", ["x", "a", 0], 5),
     "x:\n  a: [5, # one\n    2]  # after\nb: 1\n"),
    ("x:\n  a: [1, # one\n    2]\nb: 1\n", ("append", ["x", "a"], 3),
     "x:\n  a: [1, # one\n    2, 3]\nb: 1\n"),
    ("x:\r\n  a: [1, # one\r\n    2]\r\n", ("set", ["x", "a", 1], 7),
     "x:\r\n  a: [1, # one\r\n    7]\r\n"),
    # a value replaced keeps the comment after it, spacing and all
    ("a: [1, 2]   #  c\nb: 1\n", ("set", ["a"], "x"), "a: x   #  c\nb: 1\n"),
]


@pytest.mark.parametrize("before, op, after", REWRITTEN)
def test_edits_that_write_lines_again_keep_their_comments(before, op, after):
    doc = vesk_yaml.parse(before)
    apply_edit(doc, op)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


# (text, what to_yaml writes): comments whose place the writer's layout
# cannot keep move next to it, whole.
MOVED = [
    # a comment after "k:" above a plain scalar goes after the scalar
    ("k:   # c\n  plain\n", "k: plain   # c\n"),
    # after a bare dash above a scalar, likewise
    ("- # x\n  plain\n", "- plain # x\n"),
    ("- a\n\n- # x\n  plain\n", "- a\n\n- plain # x\n"),
    # after a bare dash with nothing below it, the empty item's own: it
    # stays with it (it went to the next item, and the last one's was lost)
    ("-  # n1\n- a: 1\n-  # n2\n", "- ~  # n1\n- a: 1\n- ~  # n2\n"),
    ("l:\n  - # x\n\n  - b\n  -   # y\nz: 1\n", "l:\n  - ~ # x\n\n  - b\n  - ~   # y\nz: 1\n"),
    # a flow mapping's key broken over lines by a comment is made explicit
    ("k: {[1, # c\n  2]: v}\n", "k: {? [1, # c\n  2]: v}\n"),
    # an explicit key's comment and its value's, the value below the key
    ("? a # k\n: b # v\n", "a: # k\n  b # v\n"),
    ("- ? a # k\n  : [1] # v\n", "- a: # k\n    [1] # v\n"),
    # comments on directive and marker lines become comment lines there
    ("%YAML 1.2 # d\n--- # m\na: 1\n...   # e\n", "# d\n# m\na: 1\n# e\n"),
    ("# h\n%YAML 1.2 #  d\n---\n# lead\n\na: 1\n", "# h\n#  d\n# lead\n\na: 1\n"),
    ("a: 1\n... # e\n--- # m\nb: 1\n", "# m\nb: 1\n"),
    # a document without content after its marker reads back as null
    ("--- # m\n# c\n... # e\n", "# m\n# c\n# e\n"),
]


@pytest.mark.parametrize("text, written", MOVED)
def test_comments_the_layout_cannot_hold_in_place_move_beside_it(text, written):
    doc = vesk_yaml.parse(text)
    assert doc.to_yaml() == written
    assert vesk_yaml.safe_load(written) == doc.to_dict()


def test_each_document_of_a_stream_keeps_the_comments_on_its_marker_lines():
    docs = vesk_yaml.parse_all_docs("a: 1\n... # e\n--- # m\nb: 1\n... # f\n")
    assert [d.to_yaml() for d in docs] == ["a: 1\n# e\n", "# m\nb: 1\n# f\n"]


# A document with an alias as a key: an edit of it keeps the comments the
# rows above keep (its root was once written anew for the alias key; now
# the edit is spliced, and the comments stand as they were).
ALIAS_KEY = "k: &k z\n*k : 1\n"


@pytest.mark.parametrize("text, after", [
    (ALIAS_KEY + "a:\n  x: 1\n  # end of a\nb: 2\n",
     ALIAS_KEY + "a:\n  x: 1\n  # end of a\nb: 2\nnew: 1\n"),
    (ALIAS_KEY + "f: [\n  # c\n  1]\n", ALIAS_KEY + "f: [\n  # c\n  1]\nnew: 1\n"),
    (ALIAS_KEY + "? q # k\n: b # v\n", ALIAS_KEY + "? q # k\n: b # v\nnew: 1\n"),
    ("%YAML 1.2 # d\n--- # m\n" + ALIAS_KEY + "... # e\n",
     "%YAML 1.2 # d\n--- # m\n" + ALIAS_KEY + "new: 1\n... # e\n"),
])
def test_a_root_written_anew_keeps_them(text, after):
    doc = vesk_yaml.parse(text)
    doc["new"] = 1
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


# A root whose properties stand on its "---" line is written anew in place
# of that line and its own: the comment lines above the marker stay where
# they are (once), a comment between the properties and the root and one
# after the properties keep a place of their own, and a comment after the
# marker holds no properties.
@pytest.mark.parametrize("text, op, after", [
    ("# top\n--- !t\nname: x\n", ("delete", ["name"]), "# top\n--- !t {}\n"),
    ("# top\n--- &a\nname: x\n", ("delete", ["name"]), "# top\n--- &a {}\n"),
    ("# top\n!t\nname: x\n", ("delete", ["name"]), "# top\n!t {}\n"),
    ("%YAML 1.2\n# top\n--- !t\n- a\n", ("delete", [0]), "%YAML 1.2\n# top\n--- !t []\n"),
    ("# top\n---\n# two\nname: x\n", ("delete", ["name"]), "# top\n---\n# two\n{}\n"),
    ("# c\n--- !t\n# c\nname: x\n", ("delete", ["name"]), "# c\n--- # c\n!t {}\n"),
    ("# top\n--- !t  # m\nname: x\n", ("delete", ["name"]), "# top\n---  # m\n!t {}\n"),
    ("# top\n--- !t  # m\nname: x\n", ("set", [], {"q": 1}), "# top\n---  # m\nq: 1\n"),
    ("# top\r\n--- !t  # m\r\nname: x\r\n", ("set", [], 7), "# top\r\n---  # m\r\n7\r\n"),
    ("--- # &a\nname: x\n", ("delete", ["name"]), "--- # &a\n{}\n"),
    ("a: 1\n--- !t # m\n- x\n", ("set", [], 7), "a: 1\n--- # m\n7\n"),
])
def test_a_root_with_properties_on_its_marker_line_keeps_the_comments_around_it(text, op, after):
    doc = vesk_yaml.parse(text)
    if op[0] == "delete":
        doc._delete_path(op[1])
    else:
        doc._set_path(op[1], op[2])
    assert doc.source() == after
    assert [d.to_dict() for d in vesk_yaml.parse_all_docs(after)][-1] == doc.to_dict()


# Texts whose comment lines and blank lines, written where the writer's
# layout puts them, could change a value: after a block scalar the
# comment's lines stand left of its body, and after one that keeps its
# final line breaks no blank line is added to them.
SAFE = [
    "a: |\n    x\n  # deeper than the body the writer gives\nb: 1\n",
    "a: |\n    x\n\n      # c\n    # d\nb: 1\n",
    "a: |+\n  x\n\n# c\n\nb: 1\n",
    "l:\n- |+\n  x\n\n-   # c\n  y\n",
    "a: 1\n\n  # indented\n\n# c\nb: 1\n",
    # The next item's blank line and its key's comment, written apart: the
    # comment still stands left of the body (found by the emit fuzz).
    "- |\n x\n- \n \n ? \n  # c\n",
    "a:\n  - |\n    x\n  - \n\n    ? \n      # c\n",
    # A comment inside a flow collection ends at a carriage return alone:
    # what follows it is content (found by the emit fuzz).
    "[\n? #foo\r x\n-\n\n bar : z\n]\n",
    "a: [1, # c\r 2]\n",
]


@pytest.mark.parametrize("text", SAFE)
def test_comment_lines_written_again_never_change_a_value(text):
    doc = vesk_yaml.parse(text)
    for written in (doc.to_yaml(), doc.to_yaml_with_options(indent_size=1),
                    doc.to_yaml_with_options(indent_size=6)):
        assert vesk_yaml.safe_load(written) == vesk_yaml.safe_load(text), written


def test_a_value_set_to_kept_line_breaks_takes_no_blank_line_from_below():
    doc = vesk_yaml.parse("a: x\n\n# c\nb: 1\n")
    doc["a"] = "two\n\n"
    assert vesk_yaml.safe_load(doc.to_yaml()) == {"a": "two\n\n", "b": 1}
    assert vesk_yaml.safe_load(doc.source()) == {"a": "two\n\n", "b": 1}


# A text whose lines end in a carriage return alone: its comment lines are
# written back as comment lines, not as text (a CR written as "\u000d" would
# turn the comment into a plain scalar).
# (A line of blanks alone among them is a blank line.)
@pytest.mark.parametrize("text", ["\r#.nan\n|", "a: 1\r# c\rb: 2\r", "a: 1\r\n\r\n# c\r\nb: 2\r\n",
                                  "\r \r #pl\n:\n"])
def test_comment_lines_after_a_lone_carriage_return(text):
    document = vesk_yaml.parse(text)
    written = document.to_yaml()
    assert "\\u000d" not in written
    assert vesk_yaml.parse(written).to_dict() == document.to_dict()


def test_a_marker_after_a_comment_ended_by_a_lone_carriage_return_stays_out_of_it():
    # "\r" ends the comment's line: the "..." after it is a marker, not
    # part of the comment (written indented, it joined the root's text).
    document = vesk_yaml.parse("# c\r...\r\nx\r...\r\n")
    assert document.to_yaml() == "# c\nx\n"


# (text, what to_yaml writes): comments inside flow collections that no
# entry follows on its line, and comments on a bare dash's line, written
# from the tree.
FLOW_AND_DASH = [
    # comment lines before the closing bracket stay inside it
    ("a: [1,\n  2\n  # c\n]\n", "a: [1, 2\n  # c\n  ]\n"),
    ("a: {x: 1,\n  # c\n  }\n", "a: {x: 1\n  # c\n  }\n"),
    ("a: [\n  # c\n]\n", "a: [\n  # c\n  ]\n"),
    ("a: [1, 2 # t\n  # c\n  ]\nb: 1\n", "a: [1, 2 # t\n  # c\n  ]\nb: 1\n"),
    ("a: [[1,\n  # inner\n  ],\n  # outer\n  ]\n", "a: [[1\n  # inner\n  ]\n  # outer\n  ]\n"),
    ("[1,\r\n # c\r\n]", "[1\n  # c\n  ]\n"),
    # a comment after "[", "{", "? " or a comma that ends a line goes on a
    # line of its own before the entry that follows it
    ("a: [ # c\n  1, 2]\n", "a: [\n  # c\n  1, 2]\n"),
    ("{? # c\n a: b}\n", "{\n  # c\n  a: b}\n"),
    ("k: [1\n  , # c\n  2]\n", "k: [1,\n  # c\n  2]\n"),
    # after a flow key's ":" with the value below, and after the key
    ("k: {a: # c\n  b}\n", "k: {a: # c\n  b}\n"),
    ("k: {a # c\n  : b}\n", "k: {a: # c\n  b}\n"),
    # a bare dash's comment: after the node when it has none of its own,
    # else on a line of its own above the item
    ("- # x\n  [1, 2]\n", "- [1, 2] # x\n"),
    ("- &a # x\n  [1]\n", "- &a [1] # x\n"),
    ("- # x\n  plain # y\n", "# x\n- plain # y\n"),
    ("- # x\n  [1] # y\n", "# x\n- [1] # y\n"),
]


@pytest.mark.parametrize("text, written", FLOW_AND_DASH)
def test_comments_in_flow_collections_and_after_a_bare_dash_are_kept(text, written):
    doc = vesk_yaml.parse(text)
    assert doc.to_yaml() == written
    assert vesk_yaml.safe_load(written) == doc.to_dict()
    # The stream writer writes the same.
    directed = vesk_yaml.parse("%YAML 1.2\n---\n" + text)
    out = io.StringIO()
    vesk_yaml.YAML().dump_stream(out, [directed])
    assert out.getvalue() == written


@pytest.mark.parametrize("body", ["a: [1,\n  2\n  # c\n]\n", "k: {? # c\n a: b}\n", "l:\n- # x\n  [1] # y\n"])
def test_a_root_written_anew_by_an_edit_keeps_the_comments_of_its_flow_collections(body):
    # Removing the anchor an alias names writes the whole root again.
    doc = vesk_yaml.parse("k0: &k v\n" + body + "z: *k\n")
    del doc["k0"]
    written = doc.source()
    for comment in ("# c", "# x", "# y"):
        assert (comment in body) == (comment in written), written
    assert vesk_yaml.safe_load(written) == doc.to_dict()


# Comment lines at the end of nested collections in a text indented by
# other steps than the writer's go to the collection whose column they
# stood at, whatever the writer's indentation.
NESTED_ENDS = [
    ("top:\n    inner:\n        x: 1\n        # closing inner\n    # closing top\nz: 0\n",
     "top:\n  inner:\n    x: 1\n    # closing inner\n  # closing top\nz: 0\n", None),
    ("a:\n   b:\n      c:\n         x: 1\n         # c\n      # b\n   # a\nz: 0\n",
     "a:\n  b:\n    c:\n      x: 1\n      # c\n    # b\n  # a\nz: 0\n", None),
    ("l:\n    -   a: 1\n        # end item\n    # end l\nz: 0\n",
     "l:\n  - a: 1\n    # end item\n  # end l\nz: 0\n", None),
    ("top:\n    inner:\n        x: 1\n        # closing inner\n    # closing top\n    k: 2\n",
     "top:\n  inner:\n    x: 1\n    # closing inner\n  # closing top\n  k: 2\n", None),
    # ... when the next item stands below a bare dash too (the writer's own
    # layout for an item holding a block collection; a text written anew
    # starts such an item on its dash line, as it does every mapping item).
    ("l:\n-\n  a:\n    b: 1\n  # end item\n\n-\n  c:\n    d: 2\nz: 0\n",
     "l:\n  - \n    a:\n      b: 1\n    # end item\n\n  - \n    c:\n      d: 2\nz: 0\n",
     "l:\n- a:\n    b: 1\n  # end item\n\n- c:\n    d: 2\nz: 0\n"),
]


@pytest.mark.parametrize("text, written, anew", NESTED_ENDS)
def test_comment_lines_ending_nested_collections_keep_their_level(text, written, anew):
    assert vesk_yaml.parse(text).to_yaml() == written
    directed = vesk_yaml.parse("%YAML 1.2\n---\n" + text)
    out = io.StringIO()
    vesk_yaml.YAML().dump_stream(out, [directed])
    assert out.getvalue() == written
    # A whole root written anew by an edit places them alike, in the
    # indentation the text showed (the anchor goes to an alias key, which
    # has no lines of its own to take it).
    doc = vesk_yaml.parse("k0: &k v\n" + text + "*k : zz\n")
    del doc["k0"]
    assert doc.source() == (anew or text) + "&k v: zz\n"
