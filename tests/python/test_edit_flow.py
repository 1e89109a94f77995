"""Edits inside flow collections change only their own bytes.

A set over a written value replaces that value's bytes; a removal takes the
entry with one separator; a new item or key goes next to its siblings, on
their line or on a line of its own as theirs are. What cannot be placed
that plainly (an empty collection, merges) writes the outermost flow
collection on the edit's path again, in flow style, over exactly its old
bytes: the line's prefix, its key, its properties and the comment after it
stay, and so does every other line."""

import json
import random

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
    ("a: [\n  1,\n  2\n]\nb:   1\n", [("append", ["a"], 3)], "a: [\n  1,\n  2,\n  3\n]\nb:   1\n"),
    ("a: {x: 1, y: 2}  # c\n", [("rename", ["a", "x"], "z")], "a: {z: 1, y: 2}  # c\n"),
    ("a: {x: 1, y: 2}\nb:   1\n", [("del", ["a", "x"])], "a: {y: 2}\nb:   1\n"),
    ("a:\n  b: [1, [2, 3]]   # n\nc:   1\n", [("set", ["a", "b", 1, 0], 9)],
     "a:\n  b: [1, [9, 3]]   # n\nc:   1\n"),
    ("# top\n{a: 1, b: 2}\n", [("set", ["b"], 3)], "# top\n{a: 1, b: 3}\n"),
    ("a: !t [1]\n", [("append", ["a"], "two words")], "a: !t [1, two words]\n"),
    # A flow collection written anew keeps the styles its entries have in
    # the text: only new strings take the quotes of their siblings.
    ('d: {"g": 1, "e": {x: 1}}\n',
     [("set", ["d", "e", "f"], "v"), ("del", ["d", "e", "f"]), ("rename", ["d", "g"], "h")],
     'd: {"h": 1, "e": {x: 1}}\n'),
    # Entries whose value is a flow collection are edited like any other.
    ("a: [1, 2]\nb:   1\n", [("del", ["a"])], "b:   1\n"),
    # A new entry after one whose comma a removal took, or a removal of the
    # line an added entry went on, without a flush between: written again
    # (both once left the text without a comma, and it did not load).
    ("l: [\n  1,\n  2\n]\n", [("del", ["l", 1]), ("append", ["l"], 3)], "l: [1, 3]\n"),
    ("l: [\n  1,\n  2\n]\n", [("append", ["l"], 3), ("del", ["l", 1]), ("del", ["l", 0])],
     "l: [3]\n"),
    ("m: {\n  a: 1,\n  b: 2\n}\n", [("del", ["m", "b"]), ("set", ["m", "c"], 3)],
     "m: {a: 1, c: 3}\n"),
]


@pytest.mark.parametrize("before, ops, after", CASES)
def test_flow_collections_are_written_again_in_place(before, ops, after):
    doc = vesk_yaml.parse(before)
    for op in ops:
        apply_edit(doc, op)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


def test_a_flow_collection_written_again_goes_on_right_of_an_items_key():
    # Its lines after the first stand right of the key, not of the dash: at
    # the dash's column they would end the item's mapping.
    doc = vesk_yaml.parse("a:\n  - iota: [1, # c\n     2]\n")
    doc._delete_path(["a", 0, "iota", 1])
    assert doc.source() == "a:\n  - iota: [1 # c\n      ]\n"
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict() == {"a": [{"iota": [1]}]}


def test_a_flow_collection_that_merges_is_left_to_a_rewrite():
    text = "b: &b {x: 1}\nu: {<<: *b, y: 2}\n"
    doc = vesk_yaml.parse(text)
    doc._set_path(["u", "y"], 3)
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()


SPACED = "b: [ x,   y ]  # c\nz:   0\n"
LINES = "l: [\n  1,  # one\n  2,\n]\nz:   0\n"
BARE = "l: [\n  1,\n  2\n]\n"
# Each row: the text, the edits, the text after them. The rows pin every
# byte, so the bytes outside the edit are checked with the edit's own.
OWN_BYTES = [
    # Sets replace the value's bytes alone; the spacing around stays.
    (SPACED, [("set", ["b", 0], "X")], "b: [ X,   y ]  # c\nz:   0\n"),
    (SPACED, [("set", ["b", 1], "a, b")], 'b: [ x,   "a, b" ]  # c\nz:   0\n'),
    (SPACED, [("set", ["b", 1], "[x")], 'b: [ x,   "[x" ]  # c\nz:   0\n'),
    (SPACED, [("set", ["b", 0], {"k": [1, 2]})], "b: [ {k: [1, 2]},   y ]  # c\nz:   0\n"),
    (SPACED, [("set", ["b", 0], "X"), ("set", ["b", 0], "W")], "b: [ W,   y ]  # c\nz:   0\n"),
    ("m: {a: 'x',  b: 2}\n", [("set", ["m", "a"], "w")], "m: {a: 'w',  b: 2}\n"),
    ("m: {a: &k 1,  b: 2}\nr: *k\n", [("set", ["m", "a"], 5)], "m: {a: &k 5,  b: 2}\nr: *k\n"),
    (LINES, [("set", ["l", 1], 9)], "l: [\n  1,  # one\n  9,\n]\nz:   0\n"),
    # Removals take the entry and one separator, also when the entries on
    # both sides of it went before it (with their separators).
    ("s: [a,  b,  c,  d,  e]  # keep\n",
     [("del", ["s", 1]), ("del", ["s", 2]), ("del", ["s", 1])], "s: [a,  e]  # keep\n"),
    ("s: [a,  b,  c,  d,  e]  # keep\n",
     [("del", ["s", 1]), ("del", ["s", 2]), ("set", ["s", 1], "X"), ("del", ["s", 1])],
     "s: [a,  e]  # keep\n"),
    ("m: {a: 1,  b: 2,  c: 3,  d: 4,  e: 5}\n",
     [("del", ["m", "b"]), ("del", ["m", "d"]), ("del", ["m", "c"])], "m: {a: 1,  e: 5}\n"),
    (SPACED, [("del", ["b", 0])], "b: [ y ]  # c\nz:   0\n"),
    (SPACED, [("del", ["b", 1])], "b: [ x ]  # c\nz:   0\n"),
    ("s: [a,  b,  c]\n", [("del", ["s", 1]), ("del", ["s", 1])], "s: [a]\n"),
    ("s: [a,  b,  c]\n", [("del", ["s", 0]), ("del", ["s", 0])], "s: [c]\n"),
    (LINES, [("del", ["l", 0])], "l: [\n  2,\n]\nz:   0\n"),
    (LINES, [("del", ["l", 1])], "l: [\n  1,  # one\n]\nz:   0\n"),
    (BARE, [("del", ["l", 1])], "l: [\n  1\n]\n"),
    ("l: [\n  1,\n  2]\n", [("del", ["l", 1])], "l: [\n  1]\n"),
    ("m: {a: 1,   b: 2}\n", [("del", ["m", "b"])], "m: {a: 1}\n"),
    # An entry whose value is left out ends after its key's ':'.
    ("m: {a: 1, b:}\n", [("del", ["m", "b"])], "m: {a: 1}\n"),
    ("m: {b:, a: 1}\n", [("del", ["m", "b"])], "m: {a: 1}\n"),
    ("m: {\n  a: 1,\n  b:\n}\n", [("del", ["m", "b"])], "m: {\n  a: 1\n}\n"),
    ("m: {\n  a: 1,\n  b\n}\n", [("del", ["m", "b"])], "m: {\n  a: 1\n}\n"),
    # New items and keys go next to their siblings, in their layout.
    (SPACED, [("append", ["b"], "z")], "b: [ x,   y, z ]  # c\nz:   0\n"),
    (SPACED, [("insert", ["b"], 0, "w")], "b: [ w, x,   y ]  # c\nz:   0\n"),
    (SPACED, [("insert", ["b"], 1, "w")], "b: [ x,   w, y ]  # c\nz:   0\n"),
    (SPACED, [("append", ["b"], 1), ("append", ["b"], 2)], "b: [ x,   y, 1, 2 ]  # c\nz:   0\n"),
    ("m: { a: 1 }\n", [("set", ["m", "b"], [1, "x"])], "m: { a: 1, b: [1, x] }\n"),
    ("m: {a: 1}\n", [("set", ["m", "q", "k"], 2, True)], "m: {a: 1, q: {k: 2}}\n"),
    (LINES, [("append", ["l"], 3)], "l: [\n  1,  # one\n  2,\n  3,\n]\nz:   0\n"),
    (LINES, [("append", ["l"], 3), ("append", ["l"], 4)],
     "l: [\n  1,  # one\n  2,\n  3,\n  4,\n]\nz:   0\n"),
    (LINES, [("insert", ["l"], 1, 5)], "l: [\n  1,  # one\n  5,\n  2,\n]\nz:   0\n"),
    (BARE, [("append", ["l"], 3)], "l: [\n  1,\n  2,\n  3\n]\n"),
    (BARE, [("append", ["l"], 3), ("append", ["l"], 4)], "l: [\n  1,\n  2,\n  3,\n  4\n]\n"),
    ("l: [\n  1,\n  2  # two\n]\n", [("append", ["l"], 3)], "l: [\n  1,\n  2,  # two\n  3\n]\n"),
    # ... next to entries earlier edits added, in the tree's order, without a
    # flush between (an insert then two appends once left "[w, , 2, x1, y]").
    (SPACED, [("insert", ["b"], 0, "w"), ("append", ["b"], 1), ("append", ["b"], 2)],
     "b: [ w, x,   y, 1, 2 ]  # c\nz:   0\n"),
    (SPACED, [("insert", ["b"], 0, "w"), ("insert", ["b"], 0, "v")],
     "b: [ v, w, x,   y ]  # c\nz:   0\n"),
    (SPACED, [("insert", ["b"], 1, "p"), ("insert", ["b"], 1, "q")],
     "b: [ x,   q, p, y ]  # c\nz:   0\n"),
    (SPACED, [("append", ["b"], "p"), ("insert", ["b"], 2, "q")],
     "b: [ x,   y, q, p ]  # c\nz:   0\n"),
    (LINES, [("insert", ["l"], 0, 5), ("insert", ["l"], 1, 6)],
     "l: [\n  5,\n  6,\n  1,  # one\n  2,\n]\nz:   0\n"),
    (LINES, [("insert", ["l"], 0, 5), ("append", ["l"], 7), ("append", ["l"], 8)],
     "l: [\n  5,\n  1,  # one\n  2,\n  7,\n  8,\n]\nz:   0\n"),
    # A collection an earlier edit set in place of an item or value is written
    # again over its own bytes when a later edit changes what it holds (the
    # flow collection around once went with it, spacing and all).
    (SPACED, [("set", ["b", 0], {"k": 1}), ("set", ["b", 0, "k"], 2)],
     "b: [ {k: 2},   y ]  # c\nz:   0\n"),
    (SPACED, [("set", ["b", 1], [1, 2]), ("append", ["b", 1], 3), ("insert", ["b", 1], 0, 0)],
     "b: [ x,   [0, 1, 2, 3] ]  # c\nz:   0\n"),
    (SPACED, [("set", ["b", 1], {"k": {"p": 1}, "n": 2}), ("set", ["b", 1, "k", "p"], 3),
              ("del", ["b", 1, "n"]), ("rename", ["b", 1, "k"], "r")],
     "b: [ x,   {r: {p: 3}} ]  # c\nz:   0\n"),
    ("m: { a: 1,  b: 2 }\n", [("set", ["m", "a"], {"p": 1}), ("set", ["m", "a", "q", "r"], 1, True)],
     "m: { a: {p: 1, q: {r: 1}},  b: 2 }\n"),
    ("s: [ &x a,  b ]\nr: *x\n", [("set", ["s", 0], {"k": 1}), ("set", ["s", 0, "k"], 2)],
     "s: [ &x {k: 2},  b ]\nr: *x\n"),
    # ... also when it is the root, or takes the place of the other kind of
    # collection: a new key once went after "{...}" as a block entry.
    ("[]\n", [("set", [], {"a": 1}), ("set", ["b"], 2)], "{a: 1, b: 2}\n"),
    ("# c\n--- []  # t\n", [("set", [], {"a": [1]}), ("append", ["a"], 2), ("set", ["b"], 3)],
     "# c\n--- {a: [1, 2], b: 3}  # t\n"),
    ("s: [ [x],  y ]\n", [("set", ["s", 0], {"k": 1}), ("set", ["s", 0, "m"], 2)],
     "s: [ {k: 1, m: 2},  y ]\n"),
    ("s: [ {a: 1},  y ]\n", [("set", ["s", 0], [1]), ("append", ["s", 0], 2)],
     "s: [ [1, 2],  y ]\n"),
    # ... and its neighbours come and go beside those bytes.
    (SPACED, [("set", ["b", 1], {"k": 1}), ("del", ["b", 1])], "b: [ x ]  # c\nz:   0\n"),
    (SPACED, [("set", ["b", 0], [1]), ("del", ["b", 0])], "b: [ y ]  # c\nz:   0\n"),
    (SPACED, [("set", ["b", 0], {"k": 1}), ("insert", ["b"], 0, "w")],
     "b: [ w, {k: 1},   y ]  # c\nz:   0\n"),
    (SPACED, [("set", ["b", 1], {}), ("append", ["b"], "z"), ("del", ["b", 0])],
     "b: [ {}, z ]  # c\nz:   0\n"),
    # New strings take the quotes their siblings share.
    ("s: ['a', 'b']\n", [("append", ["s"], "c")], "s: ['a', 'b', 'c']\n"),
    ("s: ['a', b]\n", [("append", ["s"], "c")], "s: ['a', b, c]\n"),
    ("s: {'a': 1}\n", [("set", ["s", "b"], "x")], "s: {'a': 1, 'b': 'x'}\n"),
    # Written again around a later edit, the collection gives its quotes to
    # what that edit puts in (keys it creates too), and to nothing an earlier
    # edit wrote.
    ('d: ["a", {"x": 1}]\n',
     [("set", ["d", 1, "f"], {}), ("set", ["d", 1, "f", "k", "m"], "v", True)],
     'd: ["a", {"x": 1, "f": {"k": {"m": "v"}}}]\n'),
    ("d: [{x: 1}]\n",
     [("set", ["d", 0, "f"], {"n": 1}), ("append", ["d"], "yes"), ("del", ["d", 0, "f", "n"])],
     'd: [{x: 1, f: {}}, "yes"]\n'),
]


@pytest.mark.parametrize("before, ops, after", OWN_BYTES)
def test_an_edit_in_a_flow_collection_changes_its_own_bytes(before, ops, after):
    doc = vesk_yaml.parse(before)
    for op in ops:
        apply_edit(doc, op)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


PACKAGE = """{
  "name": "pkg",
  "version": "1.0.0",
  "scripts": {
    "test": "jest"
  },
  "files": ["dist", "src"],
  "ports": [80, 443]
}
"""

# A JSON document edited stays JSON, laid out as it was.
JSON_EDITS = [
    ([("set", ["version"], "2.0.0")], ('  "version": "1.0.0",\n', '  "version": "2.0.0",\n')),
    ([("set", ["version"], 2)], ('  "version": "1.0.0",\n', '  "version": 2,\n')),
    ([("set", ["scripts", "lint"], "eslint")],
     ('    "test": "jest"\n', '    "test": "jest",\n    "lint": "eslint"\n')),
    ([("set", ["scripts"], {"build": "tsc", "n": None, "ok": True})],
     ('{\n    "test": "jest"\n  }', '{"build": "tsc", "n": null, "ok": true}')),
    ([("del", ["scripts", "test"]), ("set", ["scripts", "x"], "y")], None),
    ([("del", ["version"])], ('  "version": "1.0.0",\n', "")),
    ([("del", ["ports"])], ('"files": ["dist", "src"],\n  "ports": [80, 443]\n',
                            '"files": ["dist", "src"]\n')),
    ([("del", ["name"])], ('  "name": "pkg",\n', "")),
    ([("append", ["files"], "lib")], ('["dist", "src"]', '["dist", "src", "lib"]')),
    ([("append", ["ports"], "any")], ("[80, 443]", '[80, 443, "any"]')),
    ([("insert", ["files"], 0, "lib")], ('["dist", "src"]', '["lib", "dist", "src"]')),
    ([("del", ["files", 0])], ('["dist", "src"]', '["src"]')),
    ([("set", ["license"], "MIT")], ('  "ports": [80, 443]\n',
                                     '  "ports": [80, 443],\n  "license": "MIT"\n')),
    ([("set", ["extra"], {"a": [1, "b"]})],
     ('  "ports": [80, 443]\n', '  "ports": [80, 443],\n  "extra": {"a": [1, "b"]}\n')),
    ([("rename", ["name"], "title")], ('"name"', '"title"')),
]


@pytest.mark.parametrize("ops, change", JSON_EDITS)
def test_a_json_document_stays_json_and_keeps_its_lines(ops, change):
    doc = vesk_yaml.parse(PACKAGE)
    for op in ops:
        apply_edit(doc, op)
    after = doc.source()
    assert json.loads(after) == doc.to_dict() == vesk_yaml.safe_load(after)
    if change is not None:
        old, new = change
        assert after == PACKAGE.replace(old, new, 1)
    else:
        # An emptied collection is written "{}" and then anew with its new
        # entry; the lines around it stay.
        assert after.count("\n") >= PACKAGE.count("\n") - 2
        assert after.startswith('{\n  "name": "pkg",\n  "version": "1.0.0",\n')


# A removal keeps the spacing the remaining separators have in the text:
# no separator's blank is left before a bracket or a comma, and no comma
# without an entry. (text of the collection, what deleting each of its
# entries in turn, each from the text, leaves)
SEPARATORS = [
    ("{a: 1 , b: 2 , c: 3}", ["{b: 2 , c: 3}", "{a: 1 , c: 3}", "{a: 1 , b: 2}"]),
    ("{a: 1, b: , c: 2}", ["{b: , c: 2}", "{a: 1, c: 2}", "{a: 1, b:}"]),
    ("{a: 1 , b:, c: 2}", ["{b:, c: 2}", "{a: 1 , c: 2}", "{a: 1 , b:}"]),
    ("{a: 1, b: 2,}", ["{b: 2,}", "{a: 1,}"]),
    ("{a , b , c}", ["{b , c}", "{a , c}", "{a , b}"]),
    ("{ a: 1, b: 2 }", ["{ b: 2 }", "{ a: 1 }"]),
    ("[1 , 2 , 3]", ["[2 , 3]", "[1 , 3]", "[1 , 2]"]),
    ("[1 ,2 ,3]", ["[2 ,3]", "[1 ,3]", "[1 ,2]"]),
    ("[ 1, 2, 3, ]", ["[ 2, 3, ]", "[ 1, 3, ]", "[ 1, 2, ]"]),
    ("{a: 1}", ["{}"]),
    ("[ x ]", ["[]"]),
]


@pytest.mark.parametrize("flow, left", SEPARATORS)
def test_a_removal_leaves_the_other_separators_as_they_were(flow, left):
    text = "m: " + flow + "\nz: 0\n"
    value = vesk_yaml.safe_load(text)["m"]
    keys = list(value) if isinstance(value, dict) else list(range(len(value)))
    for key, expected in zip(keys, left, strict=True):
        doc = vesk_yaml.parse(text)
        doc._delete_path(["m", key])
        assert doc.source() == "m: " + expected + "\nz: 0\n"
        assert vesk_yaml.safe_load(doc.source()) == doc.to_dict()


# Emptied, a flow collection over several lines keeps its lines and the
# comments among them; the entry goes with its line when it stands alone
# there. A later entry goes back in below the comments.
EMPTIED = [
    ("s: [1\n  , 2\n  ]\nz: 0\n", [("del", ["s", 0]), ("del", ["s", 0])], "s: [\n  ]\nz: 0\n"),
    ("s: [ # c\n  1\n]\nz: 0\n", [("del", ["s", 0])], "s: [ # c\n]\nz: 0\n"),
    ("s: [\n  # c\n  1\n]\nz: 0\n", [("del", ["s", 0])], "s: [\n  # c\n]\nz: 0\n"),
    ("s: [\n  1\n  # c\n]\nz: 0\n", [("del", ["s", 0])], "s: [\n  # c\n]\nz: 0\n"),
    ("s: [1 # c\n  ]\nz: 0\n", [("del", ["s", 0])], "s: [ # c\n  ]\nz: 0\n"),
    ("s: {\n  # c\n  a: 1,\n}\nz: 0\n", [("del", ["s", "a"])], "s: {\n  # c\n}\nz: 0\n"),
    ("s: [\n  # c\n  1\n]\nz: 0\n", [("del", ["s", 0]), ("append", ["s"], 2), ("append", ["s"], 3)],
     "s: [\n  # c\n  2,\n  3,\n]\nz: 0\n"),
    ("s: {\n  # c\n}\nz: 0\n", [("set", ["s", "k"], 1)], "s: {\n  # c\n  k: 1,\n}\nz: 0\n"),
    ("s: [\r\n  # c\r\n]\r\n", [("append", ["s"], 1)], "s: [\r\n  # c\r\n  1,\r\n]\r\n"),
]


@pytest.mark.parametrize("before, ops, after", EMPTIED)
def test_an_emptied_flow_collection_keeps_its_comments(before, ops, after):
    doc = vesk_yaml.parse(before)
    for op in ops:
        apply_edit(doc, op)
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


# Chains of inserts, appends, removals and sets in one flow collection,
# without a flush between: each edit finds its place among the entries
# earlier ones added or removed, and the text reads back as the tree.
FLOW_LAYOUTS = [
    ("a: [1, 2]\n", ["a"]),
    ("a: [ 1 ,  2 ]  # c\n", ["a"]),
    ("a: [\n    1,\n    2\n  ]\n", ["a"]),
    ("a: [\n    1,\n    2,\n  ]\n", ["a"]),
    ('{"a": [\n  1,\n  2\n]}\n', ["a"]),
    ("a: [\n    1  # one\n  ]\n", ["a"]),
    ("a: {x: 1, y: 2}\n", ["a"]),
    ("a: {\n    x: 1,\n    y: 2\n  }\n", ["a"]),
]


def random_flow_edit(rng, doc, path, step):
    value = doc.to_dict()
    for segment in path:
        value = value[segment]
    r = rng.random()
    if isinstance(value, dict):
        keys = list(value)
        if keys and r < 0.4:
            return ("del", path + [rng.choice(keys)])
        if keys and r < 0.6:
            return ("set", path + [rng.choice(keys)], f"s{step}")
        return ("set", path + [f"n{rng.randint(0, 4)}"], step)
    size = len(value)
    if r < 0.45:
        return ("insert", path, rng.randint(-size, size), f"v{step}")
    if r < 0.7 or size == 0:
        return ("append", path, f"v{step}")
    if r < 0.85:
        return ("del", path + [rng.randrange(size)])
    return ("set", path + [rng.randrange(size)], f"s{step}")


@pytest.mark.parametrize("text, path", FLOW_LAYOUTS)
def test_chains_of_edits_in_one_flow_collection_read_back_as_the_tree(text, path):
    rng = random.Random(text)
    for _ in range(150):
        doc = vesk_yaml.parse(text)
        ops = []
        for step in range(rng.randint(2, 7)):
            ops.append(random_flow_edit(rng, doc, path, step))
            apply_edit(doc, ops[-1])
        assert vesk_yaml.safe_load(doc.source()) == doc.to_dict(), ops


# An entry of a flow mapping written before its "<<" entry goes with the
# separator after it, and the "<<" entry stays: it went along, and the
# merged values with it once the mapping's own key that hid them went too.
@pytest.mark.parametrize("before, path, after", [
    ("b: &b {e: 0, z: 0}\ng: {a: 1, <<: *b, e: 2}\n", ["g", "a"],
     "b: &b {e: 0, z: 0}\ng: {<<: *b, e: 2}\n"),
    ("b: &b {e: 0, z: 0}\ng: {a: 1,   <<: [*b], e: 2, f: 3}\n", ["g", "a"],
     "b: &b {e: 0, z: 0}\ng: {<<: [*b], e: 2, f: 3}\n"),
    ("b: &b {e: 0, z: 0}\ng: {x: 0, a: 1, <<: *b, e: 2}\n", ["g", "a"],
     "b: &b {e: 0, z: 0}\ng: {x: 0, <<: *b, e: 2}\n"),
])
def test_removing_the_entry_before_a_flow_merge_keeps_the_merge(before, path, after):
    doc = vesk_yaml.parse(before)
    doc._delete_path(path)
    assert doc.source() == after
    doc._delete_path(["g", "e"])
    assert doc.to_dict()["g"]["e"] == 0 and doc.to_dict()["g"]["z"] == 0
    assert vesk_yaml.parse(doc.source()).to_dict() == doc.to_dict()
