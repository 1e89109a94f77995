"""An edit inside a flow collection writes that collection again in place.

The outermost flow collection on the edit's path is written again, in flow
style, over exactly its old bytes: the line's prefix, its key, its
properties and the comment after it stay, and so does every other line."""

import pytest

import vesk_yaml
from edit_ops import apply_edit


CASES = [
    ("a: [1, 2]  # c\nz:   0\n", [("set", ["a", 0], {"x": 1})], "a: [{x: 1}, 2]  # c\nz:   0\n"),
    ("- &x {a: 1}  # c\n- b\n", [("set", [0, "a"], 2)], "- &x {a: 2}  # c\n- b\n"),
    ("items: []\nz:   0\n", [("append", ["items"], "x")], "items: [x]\nz:   0\n"),
    ("items: []  # none yet\nz:   0\n", [("insert", ["items"], 0, "x"), ("append", ["items"], "y")],
     'items: [x, "y"]  # none yet\nz:   0\n'),
    ("m: {}\nz:   0\n", [("set", ["m", "x", "y"], 1, True)], "m: {x: {\"y\": 1}}\nz:   0\n"),
    ("a: [\n  1,\n  2\n]\nb:   1\n", [("append", ["a"], 3)], "a: [1, 2, 3]\nb:   1\n"),
    ("a: {x: 1, y: 2}  # c\n", [("rename", ["a", "x"], "z")], "a: {z: 1, y: 2}  # c\n"),
    ("a: {x: 1, y: 2}\nb:   1\n", [("del", ["a", "x"])], "a: {y: 2}\nb:   1\n"),
    ("a:\n  b: [1, [2, 3]]   # n\nc:   1\n", [("set", ["a", "b", 1, 0], 9)],
     "a:\n  b: [1, [9, 3]]   # n\nc:   1\n"),
    ("# top\n{a: 1, b: 2}\n", [("set", ["b"], 3)], "# top\n{a: 1, b: 3}\n"),
    ("a: !t [1]\n", [("append", ["a"], "two words")], "a: !t [1, two words]\n"),
    # Entries whose value is a flow collection are edited like any other.
    ("a: [1, 2]\nb:   1\n", [("del", ["a"])], "b:   1\n"),
]


@pytest.mark.parametrize("before, ops, after", CASES)
def test_flow_collections_are_written_again_in_place(before, ops, after):
    doc = vesk_yaml.parse(before)
    for op in ops:
        apply_edit(doc, op)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


def test_a_flow_collection_that_merges_is_left_to_a_rewrite():
    text = "b: &b {x: 1}\nu: {<<: *b, y: 2}\n"
    doc = vesk_yaml.parse(text)
    doc._set_path(["u", "y"], 3)
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()
