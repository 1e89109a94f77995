"""A scalar set over a scalar on one line changes only the old scalar's bytes.

The key, the spacing before the value, the properties and the comment after
it stay byte for byte; where the new value cannot stand in the old one's
place (a collection, a block scalar), the entry is written again."""

import pytest

import vesk_yaml

CASES = [
    ("a:   1   #  aligned\nb: 2\n", ["a"], 5, "a:   5   #  aligned\nb: 2\n"),
    ("image:   nginx:1.0   # pinned\n", ["image"], "nginx:1.1", "image:   nginx:1.1   # pinned\n"),
    ("- &x 1  # c\n- *x\n", [0], 2, "- &x 2  # c\n- *x\n"),
    ("a: 'q'    # c\n", ["a"], "r", "a: 'r'    # c\n"),
    ("a: 1  # c\n", ["a"], None, "a: null  # c\n"),
    ("a: 1  # c\n", ["a"], "two\nlines", 'a: "two\\nlines"  # c\n'),
    ("l:\n  -   x   # c\n", ["l", 0], "w", "l:\n  -   w   # c\n"),
    ("a: 1\nb: 2", ["b"], 3, "a: 1\nb: 3"),
    # A value that needs lines of its own writes the entry again.
    ("a:   1\nb: 2\n", ["a"], {"k": 1}, "a:\n  k: 1\nb: 2\n"),
    ("a: |\n  x\nb:   2\n", ["a"], "y\n", "a: |\n  y\nb:   2\n"),
]


@pytest.mark.parametrize("before, path, value, after", CASES)
def test_only_the_scalar_changes(before, path, value, after):
    doc = vesk_yaml.parse(before)
    doc._set_path(path, value)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()
