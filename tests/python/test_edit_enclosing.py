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
