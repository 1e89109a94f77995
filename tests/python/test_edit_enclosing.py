"""Edits that find no lines of their own rewrite only the entry around them.

An item or entry an earlier edit added has no place in the loaded text,
and a node an earlier edit set anew has only the text that edit wrote.
Edits of or inside them write again the smallest entry or item on their
path that the text holds, from the tree; every other line stays byte for
byte (the odd spacing of `a:   1` and `z:   0` shows it)."""

import pytest

import vesk_yaml
from edit_ops import apply_edit

TEXT = "a:   1\nl:\n  - x\nz:   0\n"


CASES = [
    # Items and entries earlier edits added.
    (TEXT, [("append", ["l"], "v"), ("set", ["l", 1], "w")], "a:   1\nl:\n  - x\n  - w\nz:   0\n"),
    (TEXT, [("append", ["l"], "v"), ("del", ["l", 1])], TEXT),
    (TEXT, [("append", ["l"], {"k": 1}), ("set", ["l", 1, "j"], 2)],
     "a:   1\nl:\n  - x\n  - k: 1\n    j: 2\nz:   0\n"),
    (TEXT, [("insert", ["l"], 0, "v"), ("set", ["l", 0], "w")], "a:   1\nl:\n  - w\n  - x\nz:   0\n"),
    (TEXT, [("set", ["n"], {"k": [1]}), ("append", ["n", "k"], 2)],
     TEXT + '"n":\n  k:\n    - 1\n    - 2\n'),
    (TEXT, [("set", ["n"], {"k": 1}), ("rename", ["n", "k"], "j")], TEXT + '"n":\n  j: 1\n'),
    # Nodes earlier edits set anew.
    (TEXT, [("set", ["a"], {"k": 1}), ("set", ["a", "j"], 2), ("del", ["a", "k"])],
     "a:\n  j: 2\nl:\n  - x\nz:   0\n"),
    (TEXT, [("set", ["l"], [1, 2]), ("append", ["l"], 3)], "a:   1\nl:\n  - 1\n  - 2\n  - 3\nz:   0\n"),
    (TEXT, [("set", ["l", 0], {"k": 1}), ("set", ["l", 0, "k"], 3)], "a:   1\nl:\n  - k: 3\nz:   0\n"),
    # An item written again holds its entries: a later one goes inside it,
    # not after the text that replaced it.
    ("l:\n  - a: 1\nz:   0\n",
     [("set", ["l", 0, "b"], 2), ("append", ["l"], "x"), ("set", ["l", 1], "v"),
      ("set", ["l", 0, "c"], 3)],
     "l:\n  - a: 1\n    b: 2\n    c: 3\n  - v\nz:   0\n"),
    # An entry on an item's dash line written again alone, not the item.
    ("l:\n  - g: d\n    t: z\nz:   0\n",
     [("set", ["l", 0, "t"], {"k": "v"}), ("set", ["l", 0, "t"], 7), ("set", ["l", 0, "g"], ["x"]),
      ("set", ["l", 0, "g", 0], {"k": "v"})],
     "l:\n  - g:\n      - k: v\n    t: 7\nz:   0\n"),
    # A sequence holding an alias item is written again with its entry; the
    # comment lines that closed nested collections in it go back to the
    # column of the collection they closed, whatever the text's steps (the
    # first nested mapping's step, four, is every nested mapping's).
    ("top:\n   l:\n     - m:\n           n:\n              c: 1\n              # closes n\n"
     "           # closes m\n       k: 1\n     - &x 5\n     - *x\nz: 0\n",
     [("append", ["top", "l"], "v")],
     "top:\n   l:\n     - m:\n           n:\n               c: 1\n               # closes n\n"
     "           # closes m\n       k: 1\n     - &x 5\n     - *x\n     - v\nz: 0\n"),
]


@pytest.mark.parametrize("before, ops, after", CASES)
def test_the_smallest_entry_around_the_edit_is_written_again(before, ops, after):
    doc = vesk_yaml.parse(before)
    for op in ops:
        apply_edit(doc, op)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


def test_an_anchor_moved_elsewhere_is_not_left_out():
    # Deleting the anchored node moves its anchor to the first alias: the
    # whole text follows, not only the deleted entry's parent.
    doc = vesk_yaml.parse("m:\n  a: &x 1\n  b: 2\nc: *x\n")
    doc._delete_path(["m", "a"])
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict() == {"m": {"b": 2}, "c": 1}


def test_a_kept_block_scalar_that_now_ends_the_item_does_not_take_the_comment_below():
    # The key written twice ("? eta" first) keeps its first place, so the
    # item written again ends with "al: |+"; the comment line below the old
    # item, indented past its dash, would be read as more of that scalar.
    text = ("- ? eta\n  : 1\n  al: |+\n    e\n\n  eta:\n      alpha: [1, 2]\n"
            "      eps: []\n      ? alpha\n      : gamma\n      # after alpha\n- zeta\n")
    doc = vesk_yaml.parse(text, allow_duplicate_keys=True)
    doc._delete_path([0, "eta", "alpha"])
    new = doc.source()
    assert vesk_yaml.parse(new).to_dict() == doc.to_dict()
    assert doc.to_dict()[0]["al"] == "e\n\n"
    assert new.endswith("      # after alpha\n- zeta\n")


# Items of a block sequence that an earlier edit set to a collection or
# added: later edits of them, inside them, before and after them write
# that item's lines alone. The odd spacing of the other items (`[1,2]`,
# `-   x`), which the sequence written again would lose, shows it.
SEQ = "a:   1\nl:\n  - [1,2]\n  -   x\n  # about y\n  - y\n  -   z\nz:   0\n"
HEAD = "a:   1\nl:\n  - [1,2]\n  -   x\n  # about y\n"
INDENTLESS = "l:\n- name: a\n  tag:   1\n- name: b\n  tag:   2\nz:   0\n"

ITEMS_SET_ANEW = [
    (SEQ, [("set", ["l", 2], {"k": 1}), ("set", ["l", 2, "k"], 2)],
     HEAD + "  - k: 2\n  -   z\nz:   0\n"),
    (SEQ, [("set", ["l", 3], {"k": 1}), ("set", ["l", 3], "w")], HEAD + "  - y\n  - w\nz:   0\n"),
    (SEQ, [("set", ["l", 3], {"k": 1}), ("rename", ["l", 3, "k"], "j")],
     HEAD + "  - y\n  - j: 1\nz:   0\n"),
    # Removed, it takes the comment lines directly above it, as a written
    # item does.
    (SEQ, [("set", ["l", 2], {"k": 1}), ("del", ["l", 2])],
     "a:   1\nl:\n  - [1,2]\n  -   x\n  -   z\nz:   0\n"),
    (SEQ, [("set", ["l", 3], {"k": 1}), ("del", ["l", 3]), ("append", ["l"], "e")],
     HEAD + "  - y\n  - e\nz:   0\n"),
    # New items go before and after its lines.
    (SEQ, [("set", ["l", 2], {"k": 1}), ("insert", ["l"], 2, "v")],
     HEAD + "  - v\n  - k: 1\n  -   z\nz:   0\n"),
    (SEQ, [("set", ["l", 3], {"k": [1]}), ("append", ["l"], "e"), ("append", ["l", 3, "k"], 2)],
     HEAD + "  - y\n  - k:\n      - 1\n      - 2\n  - e\nz:   0\n"),
    (SEQ, [("set", ["l", 0], {"k": 1}), ("insert", ["l"], 0, "v"), ("del", ["l", 1])],
     "a:   1\nl:\n  - v\n  -   x\n  # about y\n  - y\n  -   z\nz:   0\n"),
    # Neighbours set anew or added: each is found among the others.
    (SEQ, [("set", ["l", 2], {"k": 1}), ("set", ["l", 3], {"m": 1}), ("set", ["l", 2, "k"], 5),
           ("del", ["l", 3])],
     HEAD + "  - k: 5\nz:   0\n"),
    (SEQ, [("append", ["l"], "v"), ("set", ["l", -1], {"q": 1}), ("set", ["l", -1, "q"], 2)],
     HEAD + "  - y\n  -   z\n  - q: 2\nz:   0\n"),
    (SEQ, [("insert", ["l"], 2, "v"), ("set", ["l", 3], {"k": 1}), ("insert", ["l"], 3, "m"),
           ("set", ["l", 4, "k"], 3), ("del", ["l", 2])],
     HEAD + "  - m\n  - k: 3\n  -   z\nz:   0\n"),
    (INDENTLESS, [("set", ["l", 0], {"name": "c"}), ("set", ["l", 0, "tag"], 3),
                  ("rename", ["l", 0, "name"], "id")],
     "l:\n- id: c\n  tag: 3\n- name: b\n  tag:   2\nz:   0\n"),
    (INDENTLESS, [("set", ["l", 1], {"name": "c"}), ("insert", ["l"], 1, "v"), ("del", ["l", 2]),
                  ("append", ["l"], "w")],
     "l:\n- name: a\n  tag:   1\n- v\n- w\nz:   0\n"),
]


@pytest.mark.parametrize("before, ops, after", ITEMS_SET_ANEW)
def test_edits_of_items_set_anew_write_that_item_alone(before, ops, after):
    doc = vesk_yaml.parse(before)
    # No source() between the edits: it would make the text written so far
    # the new base, and the items written ones.
    for op in ops:
        apply_edit(doc, op)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()
