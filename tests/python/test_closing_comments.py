"""Comment lines indented past a collection's entries close the block of the
entry above them: an edit of the collection leaves them with that entry. A
new entry or item goes after them, a deleted one does not take them, and a
new item goes above the comment lines of the item it goes before."""

import pytest

import vesk_yaml
from edit_ops import apply_edit

FOUR = "top:\n    inner:\n        x: 1\n        # closing inner\n    # closing top\nz: 0\n"
TWO = "top:\n  inner:\n    x: 1\n    # closing inner\n  # closing top\nz: 0\n"
ITEMS = "l:\n  - a:\n      x: 1\n      # closing a\n    # closing item\n  # closing l\nz: 0\n"
INDENTLESS = "l:\n- a:\n    x: 1\n    # closing a\n  # closing item\n# closing l\nz: 0\n"

# (text, edit, text after)
KEPT = [
    (FOUR, ("set", ["top", "k"], {"a": [1]}),
     "top:\n    inner:\n        x: 1\n        # closing inner\n"
     "    k:\n        a:\n            - 1\n    # closing top\nz: 0\n"),
    (TWO, ("set", ["top", "k"], 1),
     "top:\n  inner:\n    x: 1\n    # closing inner\n  k: 1\n  # closing top\nz: 0\n"),
    (TWO.replace("\n", "\r\n"), ("set", ["top", "k"], 1),
     "top:\r\n  inner:\r\n    x: 1\r\n    # closing inner\r\n  k: 1\r\n  # closing top\r\nz: 0\r\n"),
    (ITEMS, ("append", ["l"], "b"),
     "l:\n  - a:\n      x: 1\n      # closing a\n    # closing item\n  - b\n  # closing l\nz: 0\n"),
    (ITEMS, ("set", ["l", 0, "b"], 2),
     "l:\n  - a:\n      x: 1\n      # closing a\n    b: 2\n    # closing item\n  # closing l\nz: 0\n"),
    (INDENTLESS, ("append", ["l"], "b"),
     "l:\n- a:\n    x: 1\n    # closing a\n  # closing item\n- b\n# closing l\nz: 0\n"),
    ("a:\n  x: |\n    text\n    # text\n  # end of a\n", ("set", ["k"], 1),
     "a:\n  x: |\n    text\n    # text\n  # end of a\nk: 1\n"),
    ("a:\n  x: 1\n  # end of a", ("set", ["k"], 1), "a:\n  x: 1\n  # end of a\nk: 1\n"),
    # A deleted item or entry takes the comment lines above it at its
    # column, not those that close the block before it.
    ("l:\n  - a:\n      x: 1\n      # closing a\n  # about b\n  - b\n", ("del", ["l", 1]),
     "l:\n  - a:\n      x: 1\n      # closing a\n"),
    ("a:\n    x: 1\n    # closing a\n# about b\nb: 2\nz: 0\n", ("del", ["b"]),
     "a:\n    x: 1\n    # closing a\nz: 0\n"),
    # A new item before another goes above that one's comment lines.
    ("l:\n  - a:\n      x: 1\n      # closing a\n  # about b\n  - b\n", ("insert", ["l"], 1, "new"),
     "l:\n  - a:\n      x: 1\n      # closing a\n  - new\n  # about b\n  - b\n"),
    ("# head\n- a\n", ("insert", [], 0, "new"), "# head\n- new\n- a\n"),
]


@pytest.mark.parametrize("before, op, after", KEPT)
def test_comment_lines_closing_a_block_stay_with_it(before, op, after):
    doc = vesk_yaml.parse(before)
    apply_edit(doc, op)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()
