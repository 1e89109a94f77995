"""Chains of edits of one YamlDocument, with no reparse between them: each
row gives the source, the edits and the text they must leave. The text is
read only at the end, so every edit splices into the pending pieces the
earlier ones left; and the text must reload to the document's value."""

import itertools

import pytest

import vesk_yaml
from edit_ops import apply_edit, try_edit


def run_chain(before, ops, **options):
    doc = vesk_yaml.parse(before, **options)
    for op in ops:
        apply_edit(doc, op)
    after = doc.source()
    reread = vesk_yaml.parse(after, **options).to_dict() if options else vesk_yaml.safe_load(after)
    assert reread == doc.to_dict(), after
    return after, doc


CHAINS = [
    # Deleting an entry whose value has no range of its own (an alias, a
    # value an earlier edit set) keeps the entries added after it.
    ("a: &x 1\nz: *x\n", [("set", ["c"], 2), ("del", ["z"])], "a: &x 1\nc: 2\n"),
    ("a: 1\nb: 2\n", [("set", ["c"], 3), ("set", ["b"], {"k": 1}), ("del", ["b"])],
     "a: 1\nc: 3\n"),
    ("l:\n  - a\nz: 0\n", [("append", ["l"], "b"), ("set", ["z"], [1]), ("del", ["z"])],
     "l:\n  - a\n  - b\n"),
    ("a: 1\n", [("set", ["b"], 1), ("set", ["a"], {}), ("del", ["a"]), ("set", ["c"], 7)],
     "b: 1\nc: 7\n"),
    # The last entries of a mapping gone, the added ones among them: its
    # lines say it is empty.
    ("m:\n  x: 1\nz: 0\n", [("set", ["m", "y"], 1), ("del", ["m", "x"]), ("del", ["m", "y"])],
     "m: {}\nz: 0\n"),
    ("\na: x\n", [("set", ["b"], 1), ("del", ["a"]), ("del", ["b"])], "\n{}\n"),
    # An empty value stands at its ":", which is its entry's text: the
    # entry goes or is written again with that line.
    (":", [("del", ["~"])], "{}\n"),
    (":\n", [("del", ["~"]), ("set", ["c"], 2)], "c: 2\n"),
    ("? a\n:\nb: 1\n", [("set", ["a"], "v")], "a: v\nb: 1\n"),
    ("? \n:\nb: 1\n", [("del", ["~"])], "b: 1\n"),
    ("x:\n  ? a\n  :   # c\nb: 1\n", [("set", ["x", "a"], {"m": 1})],
     "x:\n  a:   # c\n    m: 1\nb: 1\n"),
    # A new value is quoted for what it is, not for the style it replaces.
    ("a: 'x'\n", [("set", ["a"], 2**64)], "a: 18446744073709551616\n"),
    ("a: |\n  x\nb: 1\n", [("set", ["a"], -(2**70))], "a: -1180591620717411303424\nb: 1\n"),
    ("a: 'x'\n", [("set", ["a"], str(2**64))], 'a: "18446744073709551616"\n'),
    # ... in the quotes its neighbours use, when it needs quotes at all.
    ("py:\n  - '3.10'\n  - '3.11'\n", [("append", ["py"], "3.12"), ("insert", ["py"], 0, "3.9")],
     "py:\n  - '3.9'\n  - '3.10'\n  - '3.11'\n  - '3.12'\n"),
    ("py: ['3.10', '3.11']\nn: [a, 'b c']\n",
     [("append", ["py"], "3.12"), ("append", ["n"], "1.0"), ("append", ["n"], "x y")],
     "py: ['3.10', '3.11', '3.12']\nn: [a, 'b c', '1.0', x y]\n"),
    ("env:\n  A: 'x'\n  B: plain\n", [("set", ["env", "C"], "yes"), ("set", ["env", "D"], "d")],
     "env:\n  A: 'x'\n  B: plain\n  C: 'yes'\n  D: d\n"),
    # ... and a collection set over one of its kind keeps the quotes of the
    # one it replaces: a flow one its strings' shared quote, a block one its
    # single quotes for what needs quotes.
    ("m:\n  os: [a, b]\n  py: ['3.10', '3.11']\n", [("set", ["m", "py"], ["3.10", "3.11", "3.12"])],
     "m:\n  os: [a, b]\n  py: ['3.10', '3.11', '3.12']\n"),
    ('p: ["80:80", "b"]\n', [("set", ["p"], ["8:8", "x", 1])], 'p: ["8:8", "x", 1]\n'),
    ("py:\n  - '3.10'\n  - x\n", [("set", ["py"], ["3.12", "yes", "z"])],
     "py:\n  - '3.12'\n  - 'yes'\n  - z\n"),
    ("p: ['a']\n", [("set", ["p"], {"k": "1.0"})], 'p:\n  k: "1.0"\n'),
    # ... unless they mix quotes, or single quotes cannot carry it.
    ("p:\n- \"80:80\"\n- 'x'\nl: ['a']\n",
     [("append", ["p"], "22:22"), ("append", ["l"], "x\ny")],
     "p:\n- \"80:80\"\n- 'x'\n- \"22:22\"\nl: ['a', \"x\\ny\"]\n"),
    # Kept line breaks written above a blank line would take it in.
    ("a: |-\n  x\n\nb: 1\n", [("set", ["a"], "two\n\n")], 'a: "two\\n\\n"\n\nb: 1\n'),
    ("a: |-\n  x\nb: 1\n", [("set", ["a"], "two\n\n")], "a: |+\n  two\n\nb: 1\n"),
    # ... a lone line feed too, which only kept line breaks can hold.
    ("a: |-\n  x\n\nb: 1\n", [("set", ["a"], "\n")], 'a: "\\n"\n\nb: 1\n'),
    ("l:\n- |\n  x\n\n- y\n", [("set", ["l", 0], "\n")], 'l:\n- "\\n"\n\n- y\n'),
    ("a: |-\n  x\nb: 1\n", [("set", ["a"], "\n")], "a: |+\n\nb: 1\n"),
    # The comment block that opens the document is the file's, not the
    # first entry's; one directly above a later entry goes with it.
    ("# licence\n# more\na: 1\nb: 2\n", [("del", ["a"])], "# licence\n# more\nb: 2\n"),
    ("%YAML 1.2\n---\n# licence\na: 1\nb: 2\n", [("del", ["a"])],
     "%YAML 1.2\n---\n# licence\nb: 2\n"),
    ("# licence\n- a\n- b\n", [("del", [0])], "# licence\n- b\n"),
    ("x: 0\n# about a\na: 1\nb: 2\n", [("del", ["a"])], "x: 0\nb: 2\n"),
    ("x: 0\n# about x\n\na: 1\n", [("del", ["a"])], "x: 0\n# about x\n"),
    # A block collection set over a value with a trailing comment keeps the
    # comment on the key's line.
    ("k: v  # c\nz: 1\n", [("set", ["k"], {"m": 1})], "k:  # c\n  m: 1\nz: 1\n"),
    ("k:  # c\nz: 1\n", [("set", ["k"], [1, 2])], "k:  # c\n  - 1\n  - 2\nz: 1\n"),
    # A rename changes the key alone.
    ("k: |\n    x\n    y\nz: 1\n", [("rename", ["k"], "kk")], "kk: |\n    x\n    y\nz: 1\n"),
    ("k: " + " ".join(["word"] * 30) + "\n", [("rename", ["k"], "kk")],
     "kk: " + " ".join(["word"] * 30) + "\n"),
    ("k:   'v'   # c\n", [("rename", ["k"], "true")], "\"true\":   'v'   # c\n"),
    ("a:\n ? \n  b\n", [("rename", ["a", "b"], "c2")], "a:\n ? \n  c2\n"),
    # ... whatever its value: a flow collection, one an earlier edit set.
    ("a: [1, 2]   # c\nz:   1\n", [("rename", ["a"], "b")], "b: [1, 2]   # c\nz:   1\n"),
    ("k:  # note\n  {}\nz:   1\n", [("rename", ["k"], "b")], "b:  # note\n  {}\nz:   1\n"),
    ("a: 1\nz:   1\n", [("set", ["a"], [1]), ("rename", ["a"], "b")], "b:\n  - 1\nz:   1\n"),
    ("a: |\n x\nz:   1\n", [("set", ["a"], {}), ("rename", ["a"], "b")], "b: {}\nz:   1\n"),
    # ... after an earlier edit of its line, the line is written again.
    ("k:   'v'   # c\n", [("set", ["k"], "yes"), ("rename", ["k"], "j")], 'j: "yes"   # c\n'),
    ("- a:\n    x:   1\n", [("rename", [0, "a"], "b"), ("rename", [0, "b"], "c")],
     "- c:\n    x:   1\n"),
    # An entry beside the first key of an item's dash line, added after that
    # key's value was set, stays when the key is renamed or edited again or
    # something inside its value is.
    ("d:\n  - pip:\n", [("set", ["d", 0, "pip"], 3.5), ("set", ["d", 0, "m"], None),
                       ("rename", ["d", 0, "pip"], "r")], "d:\n  - r: 3.5\n    m: null\n"),
    ("- g: q\n", [("set", [0, "g"], []), ("set", [0, "f"], 1), ("rename", [0, "g"], "h")],
     "- h: []\n  f: 1\n"),
    ("- g: q\n", [("set", [0, "g"], {"a": 1}), ("set", [0, "f"], 1), ("set", [0, "g"], 5)],
     "- g: 5\n  f: 1\n"),
    ("- g: q\n- z: 1\n",
     [("set", [0, "g"], {"a": 1}), ("set", [0, "f"], 1), ("set", [0, "g", "b"], 5)],
     "- g:\n    a: 1\n    b: 5\n  f: 1\n- z: 1\n"),
    # In a flow mapping, a rename changes the key's bytes and a removal takes
    # the entry's bytes and its separator: the rest stays as written, merge
    # keys included.
    ("m: { a: 1,  b: 2 }  # c\n", [("rename", ["m", "a"], "true")],
     'm: { "true": 1,  b: 2 }  # c\n'),
    ("m: {a: 1, b: 2}\n", [("rename", ["m", "a"], "x, y")], 'm: {"x, y": 1, b: 2}\n'),
    ("m: {a: 1,  b: [1, 2]}  # c\n", [("del", ["m", "b"])], "m: {a: 1}  # c\n"),
    ("m: {a: 1, b: 2}\n", [("del", ["m", "a"]), ("set", ["m", "c"], 3)], "m: {b: 2, c: 3}\n"),
    ("b: &b {a: 1}\nu: {<<: *b, a: 2}\n", [("rename", ["u", "a"], "z")],
     "b: &b {a: 1}\nu: {<<: *b, z: 2}\n"),
    ("b: &b {a: 1}\nu: {<<: *b, a: 2, c: 3}\n", [("del", ["u", "a"])],
     "b: &b {a: 1}\nu: {<<: *b, c: 3}\n"),
    # An anchored item taken out while an alias names it: the alias's place
    # takes the node and keeps its own comments; the comment lines above
    # the item go with the item.
    ("l:\n  - a\n  # c1\n  - &m x  # on x\n  - b\nref: *m   # r\n", [("del", ["l", 1])],
     "l:\n  - a\n  - b\nref: &m x   # r\n"),
    ("l:\n  - &m x\n  - b\nref:\n  - 1\n  # c2\n  - *m\n", [("del", ["l", 0])],
     "l:\n  - b\nref:\n  - 1\n  # c2\n  - &m x\n"),
    # An alias value set anew changes its entry's lines alone (its text may
    # stand below the key); the comment after it stays.
    ("a: &x 1\nref: *x   # c\nz:    9\n", [("set", ["ref"], {"k": 1})],
     "a: &x 1\nref:   # c\n  k: 1\nz:    9\n"),
    ("a: &x 1\nref:\n  *x\nz:    9\n", [("set", ["ref"], 3), ("set", ["ref"], 4)],
     "a: &x 1\nref: 4\nz:    9\n"),
    # ... and an item appended just before its lines stays.
    ("l:\n  - &a x\nref: *a   # c\nz: 0\n", [("append", ["l"], "y"), ("set", ["ref"], {})],
     "l:\n  - &a x\n  - \"y\"\nref: {}   # c\nz: 0\n"),
    # The comment lines above a mapping's first entry go above its key
    # when the mapping is emptied to "{}", at the key's column also after
    # "? key" and ":": deeper, they would join a block scalar before them
    # once the entry between went.
    ("b:\n  e:\n  - >\n  b: a\n  ? 'eta'\n  :\n    # alpha\n    b:\n",
     [("set", ["b", "eta"], {}), ("del", ["b", "b"])], "b:\n  e:\n  - >\n  # alpha\n  'eta': {}\n"),
    # An empty item's dash stands before the comment on its line, which is
    # the item's own and stays after its new value.
    ("- # x -\n", [("set", [0], 5)], "- 5 # x -\n"),
    # New lines go before a last line of spaces without a line break, which
    # a kept block scalar would otherwise take in.
    ("a: |+\n\n ", [("set", ["z"], 1)], "a: |+\n\nz: 1\n "),
    ("- |+\n\n ", [("append", [], 1)], "- |+\n\n- 1\n "),
    # After it when that line is already one of a block scalar's body: wider
    # than the body's lines, or the one line below the header of a body
    # that keeps its line breaks.
    ("foo: |\n  x\n   ", [("set", ["z"], 1)], "foo: |\n  x\n   \nz: 1\n"),
    ("- |\n  x\n   ", [("append", [], 1)], "- |\n  x\n   \n- 1\n"),
    ("a: |2+\n    x\n   ", [("set", ["z"], 1)], "a: |2+\n    x\n   \nz: 1\n"),
    ("- |+\n   ", [("append", [], 1)], "- |+\n   \n- 1\n"),
    ("run: |\n  make\n  ", [("set", ["z"], 1)], "run: |\n  make\nz: 1\n  "),
    # An item appended after a last comment line without a line break, that
    # comment indented under the last item, is found again by later edits.
    ("t:\n- 1\n  # c", [("append", ["t"], "z"), ("del", ["t", 1])], "t:\n- 1\n  # c"),
    ("t:\n  - x:\n    # c", [("append", ["t"], "z"), ("set", ["t", 1], 5)],
     "t:\n  - x:\n    # c\n  - 5\n"),
    # A root block scalar whose body starts at column 0 goes with its header.
    ("|\n>x\n", [("set", [], 7)], "7\n"),
    # An alias key keeps its value when its anchor goes: it takes the anchor.
    ("k: &x 1\n*x : v\n", [("del", ["k"])], "&x 1: v\n"),
    ("&k a: 1\nb: *k\n", [("del", ["a"])], "b: &k a\n"),
    # ... also where the last entry of a collection goes and the alias
    # stands after the collection, and inside an entry an earlier edit wrote.
    ("k:\n  - q: 1\n    z: &a x\n  - *a\n", [("del", ["k", 0, "z"])], "k:\n  - q: 1\n  - &a x\n"),
    ("m:\n  a: &x 1\nb: *x\n", [("del", ["m", "a"])], "m: {}\nb: &x 1\n"),
    # ... and where it goes from inside a flow collection.
    ("a: [&k 1, 2]\nb: *k\n", [("del", ["a", 0])], "a: [2]\nb: &k 1\n"),
    ("a: {&k p: 1}\nb: *k\n", [("del", ["a", "p"])], "a: {}\nb: &k p\n"),
    ("a: {p: &k 1}\nb: [*k, *k]\n", [("del", ["a", "p"])], "a: {}\nb: [&k 1, *k]\n"),
    # ... and the node it takes holds aliases of anchors that went too.
    ("d:\n  - &b [1, 2]\n  - &a [*b, 3]\ne: *a\n", [("del", ["d"])], "e: &a [&b [1, 2], 3]\n"),
    ("d:\n  b: &b 1\n  a: &a\n    x: *b\n    y: *b\ne: *a\nf: *b\n", [("del", ["d"])],
     "e: &a\n  x: &b 1\n  y: *b\nf: *b\n"),
    ("k:\n  - l:\n      - &a t\n  - *a\n", [("rename", ["k", 0, "l"], "e"), ("del", ["k", 0, "e", 0])],
     "k:\n  - e: []\n  - &a t\n"),
    # An item that took a removed anchor is edited in its own lines.
    ("l:\n  - &x 1\nm:\n  - q\n  - *x\n  -   r\n",
     [("del", ["l", 0]), ("set", ["m", 1], 5), ("insert", ["m"], 2, "n")],
     'l: []\nm:\n  - q\n  - &x 5\n  - "n"\n  -   r\n'),
    ("a: &x\n  k: 1\nm:\n- *x\n-   r\n", [("del", ["a"]), ("set", ["m", 0, "j"], 2)],
     "m:\n- &x\n    k: 1\n    j: 2\n-   r\n"),
    # A sequence whose first item is an alias shows its dashes' column by
    # its own place: the items written again stand there.
    ("a: &x 1\nb:\n- *x\n- *x\nz:   1\n", [("set", ["b", 0], {"k": 1})],
     "a: &x 1\nb:\n- k: 1\n- *x\nz:   1\n"),
    ("a: &x 1\nb:\n    - *x\nz:   1\n", [("del", ["a"])], "b:\n    - &x 1\nz:   1\n"),
    # Aliases name the most recent anchor before them: one before the
    # removed node names an earlier anchor and stays.
    ("a: &x 1\nb: &x 2\nc: *x\n", [("del", ["b"])], "a: &x 1\nc: &x 2\n"),
    ("a: &x 1\nb: *x\nc: &x 2\nd: *x\n", [("del", ["c"])], "a: &x 1\nb: *x\nd: &x 2\n"),
    # A value an earlier edit set has the lines of its new text.
    ("a:\n  k: 1\nz:   1\n", [("set", ["a"], [1, 2]), ("del", ["a"])], "z:   1\n"),
    ("a: 1\nz:   1\n", [("set", ["a"], [1, 2]), ("set", ["a"], {"x": 1})], "a:\n  x: 1\nz:   1\n"),
    ("a: 1\nz:   1\n", [("set", ["a"], "x y"), ("set", ["a"], [1]), ("del", ["a"])], "z:   1\n"),
    # Comment lines indented below a removed entry go with it: left behind,
    # they would join a block scalar that keeps its final line breaks.
    ("t: |+\n  line\n\nk: 3\n  # after\ni: 1\n", [("del", ["k"])], "t: |+\n  line\n\ni: 1\n"),
    # A blank line between a dash alone on its line and its item.
    ("l:\n -\n\n   a: 1\n - 2\nz:   1\n", [("set", ["z"], 2)], "l:\n -\n\n   a: 1\n - 2\nz:   2\n"),
    ("l:\n -\n\n   a: 1\n   b: 2\nz:   1\n", [("del", ["l", 0, "a"])],
     "l:\n -\n\n   b: 2\nz:   1\n"),
    # A collection's range ends before its trailing aliases: the lines
    # written again, and new entries after it, take them in.
    ("l:\n  - &a x\n  - *a\n  - *a\nz: 1\n", [("set", ["l", 2], "yes")],
     'l:\n  - &a x\n  - *a\n  - "yes"\nz: 1\n'),
    ("m:\n  l:\n  - &a x\n  - *a\nz: 1\n", [("set", ["m", "k"], 2)],
     "m:\n  l:\n  - &a x\n  - *a\n  k: 2\nz: 1\n"),
    # ... and a collection that ends in aliases is removed whole, and new
    # items go after them.
    ("g:\n  - &a x:\n  - *a\nz: 1\n", [("del", ["g"])], "z: 1\n"),
    ("d:\n  - e: z\n    g:\n      - &a [1, 2]\n      - *a\nz: 1\n", [("del", ["d", 0, "g"])],
     "d:\n  - e: z\nz: 1\n"),
    ("i:\n - &m\n    - &a 3.5\n    - *a\n", [("append", ["i"], {"k": "v"})],
     "i:\n - &m\n    - &a 3.5\n    - *a\n - k: v\n"),
    # An entry added after the last one stays when that one, set to a
    # collection, is written again (renamed, or set once more).
    ("beta: kappa\nzeta:   eta\n", [("set", ["f"], 1), ("set", ["zeta"], {"k": "v"}),
                                     ("rename", ["zeta"], "kappa")],
     "beta: kappa\nkappa:\n  k: v\nf: 1\n"),
    ("m:\n  a: 1\nz: 0\n", [("set", ["m", "f"], 1), ("set", ["m", "a"], {"k": "v"}),
                            ("set", ["m", "a"], [1])],
     "m:\n  a:\n    - 1\n  f: 1\nz: 0\n"),
    # An entry whose key stands on its item's dash line, once its mapping
    # was written anew (a key added after it), has no lines of its own: the
    # mapping's text holds the added key, which stays.
    ("- theta: 1\n", [("set", [0, "theta"], ["x"]), ("set", [0, "fresh"], 7),
                      ("set", [0, "theta"], [1])],
     "- theta:\n    - 1\n  fresh: 7\n"),
    ("- &a theta: 1\n", [("set", [0, "theta"], ["x"]), ("set", [0, "fresh"], 7),
                         ("del", [0, "theta", 0])],
     "- &a theta: []\n  fresh: 7\n"),
    # A new item before one that stood on its parent's dash line moves that
    # one to a line of its own: its later edits start there (set, removed,
    # renamed or removed inside), and nothing else is written again.
    ("- - a\n  - b\n", [("insert", [0], 0, "n"), ("set", [0, 1], {"m": 1})],
     '- - "n"\n  - m: 1\n  - b\n'),
    ("- - a\n- c\n", [("insert", [0], 0, "n"), ("del", [0, 1])], '- - "n"\n- c\n'),
    # ... and an item put between the two keeps the moved one at its column
    # (it once stood at the parent's: "- []", which does not load).
    ("- - x\n  - y\n", [("insert", [0], 0, "new"), ("set", [0, 1], []), ("insert", [0], 1, "z")],
     "- - new\n  - z\n  - []\n  - y\n"),
    # ... and a new first item goes onto the dash line in front of the added
    # one there, also once the item that one moved down is gone.
    ("- - x\n  - y\n", [("insert", [0], 0, "a"), ("del", [0, 1]), ("insert", [0], 0, "b")],
     "- - b\n  - a\n  - y\n"),
    # The new item taken out again once the one it moved is gone: the item
    # left moves back up onto the dash line at its column.
    ("- - x\n  - y\n", [("insert", [0], 0, "n"), ("del", [0, 1]), ("del", [0, 0]),
                        ("append", [0], "line")],
     "- - y\n  - line\n"),
    # ... spliced: the item moves up alone, the bytes around it stay.
    ("- - x\n  - y:    1   #  c\n- z:   2\n",
     [("insert", [0], 0, "n"), ("del", [0, 1]), ("del", [0, 0])], "- - y:    1   #  c\n- z:   2\n"),
    ("k:\n  - - x\n    - y\n  - z:    1\n",
     [("insert", ["k", 0], 0, {"a": 1}), ("del", ["k", 0, 1]), ("del", ["k", 0, 0])],
     "k:\n  - - y\n  - z:    1\n"),
    ("- - x\n  - y:    1\n", [("insert", [0], 0, "n"), ("insert", [0], 0, "m"), ("del", [0, 2]),
                              ("del", [0, 1]), ("del", [0, 0])], "- - y:    1\n"),
    ("- - - x\n    - y:    1\n", [("insert", [0, 0], 0, "n"), ("del", [0, 0, 1]), ("del", [0, 0, 0])],
     "- - - y:    1\n"),
    # ... taken out before the item it moved: that item is back on its line.
    ("- - x\n  - y:    1\n", [("insert", [0], 0, "n"), ("del", [0, 0])], "- - x\n  - y:    1\n"),
    ("- - k: v\n    j: 1\n", [("insert", [0], 0, "n"), ("rename", [0, 1, "k"], "z")],
     '- - "n"\n  - z: v\n    j: 1\n'),
    ("- - k: v\n    j: 1\n- c\n", [("insert", [0], 0, "n"), ("del", [0, 1, "k"])],
     '- - "n"\n  - j: 1\n- c\n'),
    ("e:\n    - - x\n      - y\n", [("insert", ["e", 0], 0, {}), ("set", ["e", 0, 1], ["x", 1])],
     "e:\n    - - {}\n      - - x\n        - 1\n      - y\n"),
    # The first entry on a dash line goes, the one after it removed before:
    # the next the mapping still holds moves up onto the dash line.
    ("- a: 1\n  x: 0\n  y: 2\n", [("del", [0, "x"]), ("del", [0, "a"])], "- y: 2\n"),
    # An entry with an empty key (": x", or "?" alone above it) is an entry
    # of its own: the entry above keeps its lines, and it goes whole.
    ("a: 1\n: x\nb: 1\n", [("set", ["a"], {"k": 1})], "a:\n  k: 1\n: x\nb: 1\n"),
    ("? &a a\n: &b b\n: *a\n", [("set", ["a"], {"k": 1})], "&a a: &b\n  k: 1\n: *a\n"),
    ("a: 1\n? \n: x\nb: 2\n", [("del", ["~"])], "a: 1\nb: 2\n"),
    # (The comment after "?" is its key's, and stays with it.)
    ("a: 1\n? # c\n: x\nb: 2\n", [("set", ["~"], [7])], "a: 1\n~: # c\n  - 7\nb: 2\n"),
    # An alias value on a line of its own below its key goes with it.
    ("a: &x 1\nfoo:\n  *x\nz: 2\n", [("del", ["foo"])], "a: &x 1\nz: 2\n"),
    ("&a: key: &a value\nfoo:\n  *a:\n", [("del", ["foo"])], "&a: key: &a value\n"),
    # Lines of a block scalar's body that read like comments are not the
    # comment lines above the next item.
    ("- >\n \n  \n  # detected\n- |1\n  explicit\n", [("del", [1])],
     "- >\n \n  \n  # detected\n"),
    # A mapping emptied to "{}" leaves out the blank line that stood above
    # its first entry: above its key, it would join a "|+" scalar.
    ("t: |+\n  x\nm:   # c\n\n  k: 1\nz: 1\n", [("del", ["m", "k"])],
     "t: |+\n  x\nm: {}   # c\nz: 1\n"),
    # A sequence written at its key's column: items added next to its one
    # item stay when that item goes or is written anew.
    ("k:\n- 1\n", [("append", ["k"], "yes"), ("del", ["k", 0])], 'k:\n- "yes"\n'),
    ("g:\n- eta\n", [("insert", ["g"], 0, "x"), ("set", ["g", 1], {"a": 1})],
     "g:\n- x\n- a: 1\n"),
    # Items added after comment lines that close a sequence's last item go
    # with the sequence when it is written anew.
    ("z:\n  - a: 1\n    # kappa\n", [("append", ["z"], "yes"), ("set", ["z"], [])],
     "z: []\n    # kappa\n"),
    ("m:\n  z:\n    - a: 1\n      # kappa\n",
     [("append", ["m", "z"], "yes"), ("del", ["m", "z"])], "m: {}\n      # kappa\n"),
    # A new flow item never lands in the bytes an earlier removal took (the
    # line its neighbour shared with the removed item's comment).
    ("a: [1,  # n\n    2]\nz: 0\n", [("del", ["a", 0]), ("insert", ["a"], 0, 7)],
     "a: [7, 2]\nz: 0\n"),
    # A mapping's last entry gone, "<<" in its text as a value's text (not
    # a merge entry of its own, whatever the lines before it hold) leaves
    # it empty: "{}".
    ("\ufeffa: \"<<\"\n", [("del", ["a"])], "\ufeff{}\n"),
    ("x:\n  a: \"<<?\"\n", [("del", ["x", "a"])], "x: {}\n"),
    # An item put before one an earlier edit set, where that one stood on
    # its parent's dash line, stays in that parent (it went into the item
    # before).
    ("s:\n- - a\n- - b\n  - c\n", [("set", ["s", 1, 0], []), ("insert", ["s", 1], 0, None)],
     "s:\n- - a\n- - null\n  - []\n  - c\n"),
    # A flow entry's removal never counts on a separator an earlier removal
    # took (the comma after the first entry went with the last one, whose
    # new neighbour brought its own).
    ("t: [\n  1,\n  2  # n\n ]\nq: 0\n", [("append", ["t"], 3), ("del", ["t", 1]), ("del", ["t", 0])],
     "t: [3]\nq: 0\n"),
    ("t: {\n  e: e,\n  z: 12  # n\n }\nq: 0\n",
     [("set", ["t", "f"], []), ("del", ["t", "z"]), ("del", ["t", "e"])], "t: {f: []}\nq: 0\n"),
    # A scalar set over a collection on one line, set again: its entry's
    # lines are written again, not the document (whose sequences of
    # mappings with nested values would come back with a dash alone).
    ("pool: [1]   # c\njobs:\n  - v:\n      p: 1\n",
     [("set", ["pool"], "x"), ("set", ["pool"], "w")],
     "pool: w   # c\njobs:\n  - v:\n      p: 1\n"),
    ("l:\n  - - 1\n  - a\njobs:\n  - v:\n      p: 1\n",
     [("set", ["l", 0], "x"), ("set", ["l", 0], 7)],
     "l:\n  - 7\n  - a\njobs:\n  - v:\n      p: 1\n"),
    # Items appended after one an earlier edit set to a collection go after
    # the ones appended before them (that item's lines count among the
    # sequence's new texts), not with the whole sequence written again.
    ("- a: 1\n- name: x\n  m:\n    k: 1\n",
     [("set", [0], ["x", "y"]), ("append", [], True), ("append", [], 7)],
     "- - x\n  - \"y\"\n- name: x\n  m:\n    k: 1\n- true\n- 7\n"),
    # An edit inside a collection an earlier edit set as the value of the
    # text's last line, which has no line break, writes that entry again,
    # not the document.
    ("a:\n  - - x\nb: 1", [("set", ["b"], {"w": "x"}), ("set", ["b", "w"], "z")],
     "a:\n  - - x\nb:\n  w: z\n"),
    # A sequence item that is itself a sequence on its dash line ("- - 1")
    # keeps its dash once its first item went: a later set of it writes
    # that item again, not the document.
    ("- - 1\n  - 2\n- b: 2\n  c:\n    d: 1\n", [("del", [0, 0]), ("set", [0], 7)],
     "- 7\n- b: 2\n  c:\n    d: 1\n"),
    ("x:\n- - - 1\n  - 2\n- b\n", [("del", ["x", 0, 0, 0]), ("set", ["x", 0], 7)],
     "x:\n- 7\n- b\n"),
    # An entry a merge key brought in that an edit inside it makes the
    # mapping's own goes after the mapping's own entries: an alias in it
    # that a newer definition there would take from what it named is
    # written as a copy of that.
    ("e: &a [1, 2]\ng:\n  d: &m\n    z:\n      - *a\n      - &a i\n      - x\n  <<: *m\n",
     [("del", ["g", "z", 2])],
     "e: &a [1, 2]\ng:\n  d: &m\n    z:\n      - *a\n      - &a i\n      - x\n  <<: *m\n"
     "  z:\n    - [1, 2]\n    - i\n"),
    # A new entry of a mapping that an earlier edit wrote again with the
    # sequence around it goes into that text, not past the comment lines
    # the rewrite left below it.
    ("k:\n  - &a {x: 1}\ns:\n - *a\n - b: c\n    # c\nz: 1\n",
     [("append", ["s"], {}), ("set", ["s", 1, "q"], None)],
     "k:\n  - &a {x: 1}\ns:\n  - *a\n  - b: c\n    q: null\n  - {}\n    # c\nz: 1\n"),
]


@pytest.mark.parametrize("before, ops, after", CHAINS)
def test_chains_leave_the_text_they_must(before, ops, after):
    assert run_chain(before, ops)[0] == after


# Lines that come to stand right after a block scalar's body never read as
# part of it: a scalar written anew above comment lines as deep as its body,
# or above blank lines when it keeps its final line breaks, is written
# without "+" when that holds its text, else double-quoted; comment lines
# written first below such a body stand at their entry's column, and blank
# lines written first below one that keeps its line breaks are left out.
AFTER_BLOCK_SCALARS = [
    ("m:\n  a: |\n      x\n    # c\nz: 1\n", [("set", ["m", "a"], "y\n")], {},
     'm:\n  a: "y\\n"\n    # c\nz: 1\n'),
    ("l:\n  - |\n      x\n    # c\nz: 1\n", [("set", ["l", 0], "y\n")], {},
     'l:\n  - "y\\n"\n    # c\nz: 1\n'),
    # The entry after the scalar written anew with its key's comment lines.
    ("a:\n  - |\n    x\nd:\n     # c\n  - 1\nz: 1\n", [("del", ["d", 0])], {},
     "a:\n  - |\n    x\n# c\nd: []\nz: 1\n"),
    ("a: |+\n  x\nb:\n\n     # c\n  k: 1\nz: 1\n", [("del", ["b", "k"])], {},
     "a: |+\n  x\n# c\nb: {}\nz: 1\n"),
    # A repeated key's entries written anew at the first place: the scalar
    # that ended them no longer ends the lines above the comments and blank
    # lines that stood below the later place.
    ("k:\n   b: 0\n   a: |-\n      x\n   ? b\n   :\n      c:\n         d: 1\n"
     "         # after d\n   # after c\nz: 1\n", [("rename", ["k", "b"], "q")],
     {"allow_duplicate_keys": True},
     'k:\n   q:\n      c:\n         d: 1\n   a: "x"\n         # after d\n   # after c\nz: 1\n'),
    ("m:\n  z: 1\n  t: |+\n    x\n  ? z\n  : 2\n\nq: 1\n", [("del", ["m", "z"])],
     {"allow_duplicate_keys": True}, "m:\n  t: |\n    x\n\nq: 1\n"),
    ("m:\n  z: 1\n  t: |+\n    x\n\n  ? z\n  : 2\n\nq: 1\n", [("del", ["m", "z"])],
     {"allow_duplicate_keys": True}, 'm:\n  t: "x\\n\\n"\n\nq: 1\n'),
    # Comment lines left of the body end it: the scalar stays as it was.
    ("m:\n  z: 1\n  t: >+\n    x\n  ? z\n  : 2\n  # c\n\nq: 1\n", [("del", ["m", "z"])],
     {"allow_duplicate_keys": True}, "m:\n  t: >+\n    x\n  # c\n\nq: 1\n"),
    # Blank lines an earlier removal brought below the scalar count too.
    ("a: |\n  x\nb: 1\n\nz: 1\n", [("del", ["b"]), ("set", ["a"], "y\n\n")], {},
     'a: "y\\n\\n"\n\nz: 1\n'),
    # ... and the blank lines after lines an earlier edit removed go with
    # the removal that brings them below a scalar that keeps them.
    ("t: |+\n  x\na: 1\nb: 2\n\nz: 1\n", [("del", ["b"]), ("del", ["a"])], {},
     "t: |+\n  x\nz: 1\n"),
    ("l:\n- |+\n  x\n- 1\n- 2\n\n- 3\n", [("del", ["l", 2]), ("del", ["l", 1])], {},
     "l:\n- |+\n  x\n- 3\n"),
    # A line of spaces wider than the removed entry's column could hold
    # spaces past the body's indentation, which would make it a body line.
    ("a: |\n x\nd: 1\n   \ne: 2\n", [("del", ["d"])], {}, "a: |\n x\ne: 2\n"),
    ("l:\n- |\n  x\n- 1\n     \n- 2\n", [("del", ["l", 1])], {}, "l:\n- |\n  x\n- 2\n"),
    # The lines an earlier removal took are not read as those above an
    # edit: the scalar stands right above it.
    ("a: >-\n x\nd: v\ne:\n    # c\n  - 1\n", [("del", ["d"]), ("del", ["e", 0])], {},
     "a: >-\n x\n# c\ne: []\n"),
    # (Also when the item removed is one an earlier edit set or added.)
    ("l:\n- |+\n  x\n- 1\n\n- 3\n", [("set", ["l", 1], {"k": 1}), ("del", ["l", 1])], {},
     "l:\n- |+\n  x\n- 3\n"),
    ("l:\n- |+\n  x\n- 1\n\n- 3\n",
     [("insert", ["l"], 1, "n"), ("del", ["l", 2]), ("del", ["l", 1])], {},
     "l:\n- |+\n  x\n- 3\n"),
    # Comment lines indented into the block of a value an earlier edit set
    # go with its entry; left behind, they would join the scalar above.
    ("a: |\nb:\n  k: 1\n  # c\nz: 1\n", [("set", ["b"], {"n": 2}), ("del", ["b"])], {},
     "a: |\nz: 1\n"),
    ("s:\n- |-\n  x\n- t: |-\n  # c\nz: 1\n", [("set", ["s", 1], {}), ("del", ["s", 1])], {},
     "s:\n- |-\n  x\nz: 1\n"),
    # The line after the lines written again is the comment, not an item an
    # earlier edit appended to a sequence among them (it goes with them).
    ("e:\n  b:\n  g: >\n  d: 1\n  ? b\n  :\n    b:\n      - x\n    # after\n",
     [("append", ["e", "b", "b"], 2), ("del", ["e", "d"]), ("set", ["e", "b"], {"k": "v"})],
     {"allow_duplicate_keys": True}, 'e:\n  b:\n    k: v\n  g: ""\n    # after\n'),
    # The item above ends in a repeated key's later place, which the tree
    # does not show there: its "+" scalar is read from the text.
    ("b:\n  - k: |\n    g: 12\n    k: >+\n  - null\n\nz: 1\n", [("del", ["b", 1])],
     {"allow_duplicate_keys": True}, "b:\n  - k: |\n    g: 12\n    k: >+\nz: 1\n"),
]


@pytest.mark.parametrize("before, ops, options, after", AFTER_BLOCK_SCALARS)
def test_lines_after_a_block_scalar_stay_out_of_it(before, ops, options, after):
    assert run_chain(before, ops, **options)[0] == after


# Edits whose text cannot be confined to their lines; the text must still
# reload to the document's value.
CONSISTENT = [
    # A repeated key (allowed by the load) keeps the first key's place and
    # the last value: an edit of it must not take the entries between.
    ("a: 1\nx: 0\na: 2\n", [("set", ["a"], 5)]),
    ("a: 1\nx: 0\na: 2\n", [("rename", ["a"], "q")]),
    ("a: 1\nx: 0\na: 2\n", [("del", ["a"])]),
    ("m:\n  a: 1\n  x: 0\n  a: 2\nz: 1\n", [("del", ["m", "a"]), ("set", ["m", "y"], 1)]),
    ("- a: 1\n  x: 0\n  a: 2\n- z: 1\n", [("del", [0, "a"])]),
    # ... also when the value the tree keeps is an alias (it has no range
    # to tell the later place by).
    ("a: &q 1\nb:\n  k: t\n  x: 0\n  k: *q\nz: 0\n", [("set", ["b", "k"], {})]),
    ("a: &q 1\nb:\n  k: t\n  x: 0\n  k: *q\nz: 0\n", [("del", ["b", "k"])]),
    ("a: &q 1\nk: t\nx: 0\nk: *q\n", [("rename", ["k"], "n")]),
    # (Also when the first key is written after "?".)
    ("? e\nx: 0\n&s e: *s\n", [("del", ["e"])]),
    ("? e\nx: 0\n&s e: *s\n", [("rename", ["e"], "q")]),
    ("? e\n: {\n}\nx: 0\n&s e: *s\n", [("del", ["e"])]),
    ("a:\n\n  e: z\nb:\n  e: &a b\nx: 0\n?\n  a\n: *a\n", [("set", ["b"], {})]),
    # ... also when an anchor on the repeats moves the pair to the end.
    ("a: &q 1\nx: 0\na: 2\n", [("rename", ["a"], "q")]),
    ("a: &q 1\nx: 0\na: 2\n", [("del", ["a"])]),
    ("k:\n  - &q 1\nx: 0\nk: 2\n", [("set", ["k"], [3])]),
    # A collection's range ends before its trailing aliases, also those
    # after a comment line: lines written again take them in.
    ("a: &x 1\nl:\n  - k: 1\n  # c\n  - *x\nz: 1\n", [("append", ["l"], 2)]),
    ("a: &x 1\nl:\n- k: 1\n  # c\n- *x\nz: 1\n", [("append", ["l"], [1])]),
    # An anchored mapping a merge key names: the merge takes copies, so no
    # alias is left to take the anchor when it goes.
    ("d: &d\n  a: 1\ns:\n  <<: *d\n  c: 3\n", [("del", ["d"])]),
    ("d: &d\n  a: 1\ns:\n  <<: *d\n  c: 3\n", [("set", ["d"], [1])]),
    # Merging a mapping again moves its pairs: an anchor inside them that a
    # later merge names is looked up where it stands now.
    ("k: &m\n  b: &a {x: 1}\ne:\n  <<: *m\n  c: &n\n    d: *a\nz:\n  <<: *n\n",
     [("set", ["k", "b"], "w")]),
    # An anchor that a value a repeated key overrode still names in the text
    # (the tree holds the last value alone) goes: no alias may be left
    # without it.
    ("a: &x 1\nb:\n  c: *x\nb: 2\n", [("del", ["a"])]),
    ("a: &x 1\nb: [*x]\nb: 2\nz: 0\n", [("del", ["a"])]),
    ("- &x 1\n- {b: *x, b: 2}\n", [("del", [0])]),
    # An anchor defined in an overridden value and named by an alias after
    # it: the tree holds the anchored node at the alias's place, the text
    # holds the definition, which an edit of the repeated key takes out.
    ("a: &a b\ne:\n  k: &a {x: 1}\n  k: 2\nz: *a\n", [("del", ["e", "k"])]),
    ("a: &a b\ne:\n  k: &a {x: 1}\n  k: 2\nz: *a\n", [("set", ["e", "k"], {"n": 1})]),
    ("&a k:\n  i:\n    &a d: 1\n  e: |\n    x\n  i: 2\nb: *a\n", [("del", ["k", "i"])]),
    # ... also when the alias is a key: it takes the anchored node as its key.
    ("k: &a key\n*a : v\nx: 0\nk: x\n", [("set", ["k"], 5)]),
    ("m:\n  k: &a key\n  *a : v\n  x: 0\n  k: x\n", [("del", ["m", "k"])]),
    ("k: &a key\n*a : v\nx: 0\nk: x\n", [("rename", ["k"], "q"), ("set", ["key"], [1])]),
    # ... and when the alias is the later place's value, the key's entry
    # holds the anchored node where the alias stands: an edit of the key
    # reaches every place.
    ("b:\n  - &a e\nx: 0\nb: *a\n", [("del", ["b"])]),
    ("b:\n  - &a e\nx: 0\nb: *a\n", [("rename", ["b"], "c")]),
    ("&a t: 1\nx: 0\nt: *a\n", [("rename", ["t"], "n")]),
    ("&a t: *a\nx: 0\nt: *a\n", [("rename", ["t"], "n")]),
    ("&a t: 1\nx: 0\nt: [*a]\n", [("rename", ["t"], "n")]),
    ("&a t: *a\nx: 0\nt:\n  i: *a\n", [("rename", ["t"], "n")]),
    ("d: &m\n  z: &k key\n*k :\nx: 0\nd:\n", [("rename", ["d"], "g")]),
    ("a:\n  e: &m\n    - &a eps\n  e:\nx: 0\nd: *a\n", [("del", ["a"])]),
    ("e:\n - b:\n    a: 1\n    &a a: 2\n   b: g\n - *a\nx: 0\n", [("set", ["e", 0], [])]),
    # An edit that takes an anchor an alias names to the alias's place
    # removes no definition another alias (here an alias key) still needs.
    ("e:\n  k: &k key\n  &a g:\n  k: d\n*k : x\nx: 0\nz: *a\n", [("set", ["e"], "new")]),
    ("e:\n  k: &k key\n  &a g:\n  k: d\n*k : x\nx: 0\nz: *a\n", [("del", ["e"])]),
    ("g:\n  e: &a k\n  e:\n    t: {\n    }\n    t: *a\nx: 0\n", [("set", ["g", "e", "t"], {})]),
    # ... or defines again a name an alias an edit writes after it names:
    # there the text would name the overridden node, which the tree does
    # not hold (a merged list set as the mapping's own).
    ("m: &m\n  &a k: 1\n  l:\n    - *a\n    - q\no:\n  b:\n    x: &a 2\n  b: 3\nc:\n  <<: *m\n",
     [("set", ["c", "l", 1], 7)]),
    ("m: &m\n  k: &a 1\n  l: [*a, q]\no:\n  b: &a 2\n  b: 3\nc:\n  <<: *m\n",
     [("set", ["c", "l", 1], 7)]),
    # A mapping that merges, written anew, keeps an alias key after the key
    # that defines its anchor: the alias key is written text, not a copy
    # the merge brought in.
    ("b: &m\n  d: [x]\ni:\n  - g: &k key\n    <<: *m\n    *k : v\n",
     [("append", ["i", 0, "d"], "y")]),
    ("b: &m\n  d:\n    - x\ng: &k key\n<<: *m\n*k : v\n", [("append", ["d"], "y")]),
    # An anchor an edit removes goes to the alias key the text holds, not to
    # the copy of it that a merge brought in ahead of it in the tree.
    ("e:\n  i: &m\n    d:\n      i: &k key\n    *k : [z]\n  <<: *m\n",
     [("set", ["e", "key", 0], 1), ("rename", ["e", "i", "d"], "q"), ("del", ["e", "i", "q"])]),
    # An own key hides the pair a merge brings in under an alias key of its
    # text (the alias key is its anchored scalar's text): the tree holds
    # one pair for it, as the text does, also once the base is gone.
    ("kappa:\n  gamma:\n    - &m5\n      gamma: &k6 key6\n      *k6 : 1\n  <<: *m5\n",
     [("set", ["kappa", "key6"], 2), ("set", ["kappa", "gamma"], 7)]),
    # An alias key that takes the anchored scalar a merge's dropped source
    # defined stands where the alias is written: its entry is edited there,
    # not written again as a second entry of that key.
    ("delta: &m1\n  zeta: &k key\nalpha:\n  *k :\n  x:\n    <<: *m1\ndelta: 2\nz: 0\n",
     [("set", ["alpha", "key"], "new"), ("set", ["delta"], "two words")]),
    # Copies a merge brought in of a base that an edit set over are the
    # mapping's own: an anchor a later edit removes goes to an alias there.
    ("theta: &m1\n  gamma: &a0 x\n  g: *a0\ngamma:\n  eta:\n    <<: *m1\n  iota:\n    <<: *m1\n",
     [("set", ["theta"], 1), ("set", ["gamma", "eta"], "yes")]),
    # ... and so is an entry an edit inside it made the mapping's own.
    ("eps: &m5\n  zeta:\n    - iota: x\n      &a0 kappa: kappa\n      delta: *a0\nalpha:\n"
     "  - eps:\n    eta:\n      <<: *m5\n",
     [("del", ["alpha", 0, "eta", "zeta", 0, "kappa"]), ("set", ["eps", "zeta"], {"n": 1})]),
    # A set of a merged alias key writes an own key that keeps the anchor,
    # so its name is defined twice with one text: the copied alias key is
    # still that key, hidden by the own one, not written beside it (before
    # any anchor, once the overridden base is gone) when the text is
    # written anew.
    # A key an edit left its old text (the scalar an alias key named went
    # null) keeps the alias's place: it is no copy a merge key brought in,
    # to move after the keys written below it.
    ("g:\n  t: &k key\n  *k :\n    - a: 1\n      b: &j j\n  *j : x\n",
     [("set", ["g", "t"], None), ("del", ["g", "key", 0, "a"])]),
    ("theta: &m1\n  alpha:\n    kappa: &k9 key9\n  *k9 : eps\nbeta:\n  gamma:\n    <<: *m1\n"
     "    eps: 1\nzeta:\n  - delta: 1\n    <<: *m1\ntheta:\nz: 1\n",
     [("set", ["beta", "gamma", "key9"], "two"), ("del", ["zeta", 0, "delta"])]),
]


# Own keys of a mapping that merges: a merged value shows through where an
# own key goes, and the tree follows the text.
MERGES = [
    ("d: &d\n  a: 1\ns:\n  <<: *d\n  c: 3\n", [("set", ["s", "a"], 9), ("del", ["s", "a"])],
     "d: &d\n  a: 1\ns:\n  <<: *d\n  c: 3\n", {"a": 1, "c": 3}),
    ("b: &b\n  a: 1\nu:\n  <<: *b\n  a: 2\n", [("rename", ["u", "a"], "z")],
     "b: &b\n  a: 1\nu:\n  <<: *b\n  z: 2\n", {"a": 1, "z": 2}),
    ("b: &b\n  a: 1\nu:\n  <<: *b\n  a: 2\n  c: 3\n", [("del", ["u", "a"])],
     "b: &b\n  a: 1\nu:\n  <<: *b\n  c: 3\n", {"a": 1, "c": 3}),
    # The last own key going leaves the merge entry, not an empty mapping;
    # in a flow mapping the separator beside the entry goes with it.
    ("b: &b {a: 1}\nw:\n  <<: *b\n  a: 2\n", [("del", ["w", "a"])],
     "b: &b {a: 1}\nw:\n  <<: *b\n", {"a": 1}),
    ("w:\n  <<: {a: 1}\n  a: 2\n", [("del", ["w", "a"])], "w:\n  <<: {a: 1}\n", {"a": 1}),
    ("b: &b {a: 1}\nw: {<<: *b, a: 2}\n", [("del", ["w", "a"])], "b: &b {a: 1}\nw: {<<: *b}\n",
     {"a": 1}),
    ("b: &b {a: 1}\nw: {a: 2, <<: *b}\n", [("del", ["w", "a"])], "b: &b {a: 1}\nw: {<<: *b}\n",
     {"a": 1}),
    ("b: &b {a: 1}\nw: {<<: *b,  c: 2 }  # c\n", [("del", ["w", "c"])],
     "b: &b {a: 1}\nw: {<<: *b }  # c\n", {"a": 1}),
]


# The values the document must hold after edits around merge keys; the text
# must reload to them (run_chain).
MERGE_VALUES = [
    # A "<<" that merged nothing is an ordinary key: set to a mapping or a
    # list, it stays one rather than turning into a merge.
    ("a: &n\nm:\n  <<: *n\n", [("set", ["m", "<<"], {"k": "v"})],
     {"a": None, "m": {"<<": {"k": "v"}}}),
    ("a: 1\nm:\n  <<: 5\n  z: 1\n", [("set", ["m", "<<"], [{"q": 1}])],
     {"a": 1, "m": {"<<": [{"q": 1}], "z": 1}}),
    # A "<<" key made where no merge is: a string key, not a merge.
    ("m:\n  y: {q: 1}\n  z: 3\n", [("rename", ["m", "y"], "<<")], {"m": {"<<": {"q": 1}, "z": 3}}),
    ("m: {y: 2}\n", [("set", ["m", "<<"], {"q": 1})], {"m": {"y": 2, "<<": {"q": 1}}}),
    # ... which a merge of its mapping does not take, also where the text is
    # written anew (the first edit's base is merged elsewhere).
    ("w: &w {x: 1}\nv:\n  <<: *w\nb: &m\n  x: A\n  y: B\nu:\n  <<: *m\n",
     [("set", ["w"], None), ("rename", ["b", "y"], "<<")],
     {"w": None, "v": {"x": 1}, "b": {"x": "A", "<<": "B"}, "u": {"x": "A"}}),
    ("w: &w {x: 1}\nv:\n  <<: *w\nb: &m\n  x: A\nu:\n  <<: *m\n",
     [("set", ["w"], None), ("set", ["b", "<<"], 5), ("set", ["b", "x"], 6)],
     {"w": None, "v": {"x": 1}, "b": {"x": 6, "<<": 5}, "u": {"x": 6}}),
    # The mapping a merge names replaced by a scalar or a list: the merging
    # mappings keep the values they had (no literal "<<" key appears).
    ("b: &b\n  a: 1\nu:\n  <<: *b\n  c: 3\n", [("set", ["b"], 5)],
     {"b": 5, "u": {"a": 1, "c": 3}}),
    ("b: &b\n  a: 1\nu:\n  <<: *b\n  c: 3\n", [("set", ["b"], [1, 2])],
     {"b": [1, 2], "u": {"a": 1, "c": 3}}),
    # ... also when the anchored mapping lies inside the replaced node.
    ("g:\n- &o\n  t: &b\n    d: 1\nu:\n  <<: *b\n  e: 2\n", [("set", ["g", 0], "x")],
     {"g": ["x"], "u": {"d": 1, "e": 2}}),
    # An own key renamed or removed in a flow mapping that merges: the merged
    # value shows through, as in a block mapping.
    ("b: &b {a: 1, q: 0}\nu: {<<: *b, a: 2}\n", [("rename", ["u", "a"], "z")],
     {"b": {"a": 1, "q": 0}, "u": {"a": 1, "q": 0, "z": 2}}),
    ("b: &b {a: 1, q: 0}\nu: {<<: *b, a: 2, c: 3}\n", [("del", ["u", "a"])],
     {"b": {"a": 1, "q": 0}, "u": {"a": 1, "q": 0, "c": 3}}),
    ("b: &b {a: 1, q: 0}\nu: {<<: *b, c: 3}\n", [("rename", ["b", "a"], "z")],
     {"b": {"z": 1, "q": 0}, "u": {"z": 1, "q": 0, "c": 3}}),
    # A key renamed in the mapping a merge names shows through where the
    # merging mapping's own keys hid every copy before.
    ("b: &b\n  k: []\nk:\n  <<: *b\n  k: 12\n", [("rename", ["b", "k"], "e")],
     {"b": {"e": []}, "k": {"e": [], "k": 12}}),
    ("u:\n  z: &b\n    g: e\n  <<: *b\n  g: 1\n", [("rename", ["u", "z", "g"], "k")],
     {"u": {"z": {"k": "e"}, "k": "e", "g": 1}}),
    # ... and so does a key added to it after an edit made a copied entry
    # the merging mapping's own.
    ("b: &b\n  e:\n  - z: 1\ng:\n  c: 0\n  <<: *b\n", [("set", ["g", "e", 0, "z"], 7),
                                                     ("set", ["b", "f"], 2)],
     {"b": {"e": [{"z": 1}], "f": 2}, "g": {"e": [{"z": 7}], "c": 0, "f": 2}}),
    # Written anew, a merged copy stands ahead of its mapping's own entries:
    # an alias in it of an anchor an own entry defines is written as a copy,
    # and takes the anchor when the own entry goes.
    ("e:\n  &a i: &m\n    z: *a\n  <<: *m\n", [("rename", ["e", "z"], "d")],
     {"e": {"d": "i", "i": {"z": "i"}}}),
    ("e: &n\n  t:\n    &a k: |-\n  b:\n    - &m\n      i: *a\n  <<: *m\n",
     [("set", ["e", "b"], "new"), ("set", ["e", "t"], {"k": "v"})],
     {"e": {"i": "k", "t": {"k": "v"}, "b": "new"}}),
    # ... also where only the entry around them is written again.
    ("e:\n  t:\n    &a k: v\n    m: &m\n      g: {x: 1}\n      b: *a\n  <<: *m\nz: 1\n",
     [("rename", ["e", "g", "x"], "y")],
     {"e": {"g": {"y": 1}, "b": "k", "t": {"k": "v", "m": {"g": {"x": 1}, "b": "k"}}}, "z": 1}),
    ("- e:\n    u: &a 3\n    t: &m\n      g: {x: 1}\n      b: [*a]\n    <<: *m\n- 1\n",
     [("del", [0, "e", "g", "x"]), ("set", [0, "e", "u"], 4)],
     [{"e": {"g": {}, "b": [4], "u": 4, "t": {"g": {"x": 1}, "b": [4]}}}, 1]),
    # A key renamed whose anchor an alias in a merged mapping names: the
    # copies read the new text, as the alias does (they kept the old one
    # when the key stood inside the merging mapping).
    ("b:\n  e:\n    &k x: 1\n  t: &m\n    d:\n      - *k\n  <<: *m\n",
     [("rename", ["b", "e", "x"], "io")], {"b": {"d": ["io"], "e": {"io": 1}, "t": {"d": ["io"]}}}),
    ("b: {e: {&k x: 1}, t: &m {d: [*k]}, <<: *m}\n", [("rename", ["b", "e", "x"], "io")],
     {"b": {"d": ["io"], "e": {"io": 1}, "t": {"d": ["io"]}}}),
    # A scalar a "<<" named becomes a mapping: the "<<" now merges it.
    ("a: &m x\nz:\n  <<: *m\n", [("set", ["a"], {"k": 1})], {"a": {"k": 1}, "z": {"k": 1}}),
]


@pytest.mark.parametrize("before, ops, value", MERGE_VALUES)
def test_edits_around_merge_keys(before, ops, value):
    assert run_chain(before, ops)[1].to_dict() == value


@pytest.mark.parametrize("before, ops, after, merged", MERGES)
def test_merged_values_show_through_own_keys(before, ops, after, merged):
    text, doc = run_chain(before, ops)
    assert text == after
    assert doc.to_dict()[list(doc.to_dict())[-1]] == merged


# A key written at several places (allowed by the load): the tree holds the
# first key's place and the last value. An edit changes each place and no
# line between them: a removal or rename reaches every place, a new value
# goes to the first place and the later ones go.
REPEATED = [
    # A removed entry after a repeated key whose later place ends in a "|+"
    # scalar takes the blank lines below it along.
    ("m:\n  a: 1\n  k: 2\n  a: >+\n    x\n\ng: 1\n\nz: 1\n", [("del", ["g"])],
     "m:\n  a: 1\n  k: 2\n  a: >+\n    x\n\nz: 1\n"),
    ("a: 1\nx: 0\na: 2\nz:   1\n", [("set", ["a"], 5)], "a: 1\nx: 0\na: 5\nz:   1\n"),
    ("a: 1\nx: 0\na: 2\nz:   1\n", [("set", ["a"], {"k": 1})], "a:\n  k: 1\nx: 0\nz:   1\n"),
    ("a: 1\nx: 0\na: 2\nz:   1\n", [("rename", ["a"], "q")], "q: 1\nx: 0\nq: 2\nz:   1\n"),
    # (A later place whose key carries an anchor is one too.)
    ("a: 1\nx: 0\n&s a: 2\nz: 1\n", [("rename", ["a"], "q")], "q: 1\nx: 0\n&s q: 2\nz: 1\n"),
    ("a: 1\nx: 0\n# about a\na: 2\nz:   1\n", [("del", ["a"])], "x: 0\nz:   1\n"),
    # A new value at the first place leaves the comment lines above a later
    # place where they stand.
    ("a: 1\nx: 0\n# about a\na: 2\nz:   1\n", [("set", ["a"], {"k": 1})],
     "a:\n  k: 1\nx: 0\n# about a\nz:   1\n"),
    ("a: 1\nx: 0\na: 2\na: 3\nz:   1\n", [("del", ["a"])], "x: 0\nz:   1\n"),
    ("'a': 1\nx: 0\na: 2\nz:   1\n", [("del", ["a"])], "x: 0\nz:   1\n"),
    ("a: 1\nx: 0\na: 2\nx: 3\nz:   1\n", [("del", ["x"]), ("del", ["a"])], "z:   1\n"),
    ("- a: 1\n  x: 0\n  a: 2\n- z:   1\n", [("del", [0, "a"])], "- x: 0\n- z:   1\n"),
    # (The next entry lifted onto the dash line: an item added before that
    # line stays.)
    ("l:\n  - a: 1\n    b: 1\n    a: 2\n", [("insert", ["l"], 0, "x"), ("del", ["l", 1, "a"])],
     "l:\n  - x\n  - b: 1\n"),
    ("- a: 1\n  x: 0\n  a: 2\n- z:   1\n", [("set", [0, "a"], [4])],
     "- a:\n    - 4\n  x: 0\n- z:   1\n"),
    ("m:\n  a:\n    k: 1\n  x: 0\n  a:\n    j: 2\nz:   1\n", [("del", ["m", "a", "j"])],
     "m:\n  a: {}\n  x: 0\nz:   1\n"),
    # Blank lines after a removed place would join a scalar before it that
    # keeps its line breaks; comment lines indented below the first place
    # would join a block scalar written there.
    ("a:\n - k: t\n   b: |+\n    x\n\n   k: [1]  # note\n\n - 3\nz: 1\n", [("del", ["a", 0, "k"])],
     "a:\n - b: |+\n    x\n\n - 3\nz: 1\n"),
    ("e:\n  - x\n  # after\nt: 1\ne: |\n  old\nz: 1\n", [("set", ["e"], "new")],
     "e: |-\n  new\nt: 1\nz: 1\n"),
    # A value that would move to the first place across an anchor of a name
    # it defines or aliases is written where the tree has it: an alias
    # after it, or inside it, keeps naming the same node.
    ("m:\n  x:\n  &a k: *a\n  x:\n    y: [\n    ]\n    z: &a {}\n    y: 1\nw: *a\n",
     [("set", ["m", "x", "y"], {"n": [1, 2]})],
     "m:\n  &a k: *a\n  x:\n    y:\n      \"n\":\n        - 1\n        - 2\n    z: &a {}\nw: *a\n"),
    ("a: &a 0\nm:\n  x:\n  k: &a 1\n  x:\n    y: [\n    ]\n    z: *a\n    y: 1\n",
     [("set", ["m", "x", "y"], {"n": [1, 2]})],
     "a: &a 0\nm:\n  k: &a 1\n  x:\n    y:\n      \"n\":\n        - 1\n        - 2\n    z: *a\n"),
    # The comment after the value the tree keeps (the later place's) goes
    # with that value to the first place.
    ('x: 0\n"eta": 1\nb: 2\n"eta": {}   # note\nc: 3\n', [("set", ["eta"], 5)],
     'x: 0\n"eta": 5   # note\nb: 2\nc: 3\n'),
    ("eta: 1  # first\nb: 2\neta: [1]   # note\nc: 3\n", [("set", ["eta"], {"z": 1})],
     "eta:   # note\n  z: 1\nb: 2\nc: 3\n"),
    ("eta:  # first\n  q: 0\nb: 2\neta:   # note\n  q: 1\nc: 3\n", [("set", ["eta"], 5)],
     "eta: 5   # note\nb: 2\nc: 3\n"),
    # After a new value, later edits find the key at one place.
    ("a:\n  k: 1\nx: 0\na:\n  j: 2\nz:   1\n", [("set", ["a"], [1, 2]), ("del", ["a"])],
     "x: 0\nz:   1\n"),
    ("a:\n  k: 1\nx: 0\na:\n  j: 2\nz:   1\n", [("set", ["a"], [1, 2]), ("append", ["a"], 3)],
     "a:\n  - 1\n  - 2\n  - 3\nx: 0\nz:   1\n"),
    ('"delta":\ndelta:\n    - {x: 1}\n', [("set", ["delta"], 7), ("set", ["delta"], 8)],
     '"delta": 8\n'),
    # The first place on a dash line goes, the entry after it removed
    # before: the next entry the mapping still holds moves up.
    ("- a: 1\n  x: 0\n  y: 2\n  a: 2\n", [("del", [0, "x"]), ("del", [0, "a"])], "- y: 2\n"),
    # Once a later place went to the first one, edits inside its value go
    # there too, not into the bytes removed with that place.
    ("k: 0\nz:\nk:\n  x: 1\n  ? x\n  : 2\n", [("set", ["k", "x"], "new"), ("set", ["k", "f"], 7)],
     "k:\n  x: new\n  f: 7\nz: ~\n"),
    ("k: 0\nz:\nk:\n  l: [1]\n  x: 1\n  ? x\n", [("del", ["k", "x"]), ("append", ["k", "l"], 7)],
     "k:\n  l: [1, 7]\nz: ~\n"),
    # ... also an entry whose own later place that edit took along: its new
    # lines go to the first place, not where the removed ones stood.
    ("a: 1\nt: 2\na:\n  k: []\n  ? e\n  k: x\n", [("set", ["a", "k"], {}), ("set", ["a", "k"], [1])],
     "a:\n  k:\n    - 1\n  e: ~\nt: 2\n"),
    ("d:\na: 12\nd:\n  g: b\n  b: q\n  b:\n    b:\n",
     [("set", ["d", "g"], {"k": "v"}), ("del", ["d", "b", "b"]), ("set", ["d", "b"], "two words"),
      ("set", ["d", "g"], "yes")],
     'd:\n  g: "yes"\n  b: two words\na: 12\n'),
    # An entry whose value is the anchored node the load moved to its alias
    # goes with the alias's line below an explicit key.
    ("b: &a x\nt:\n  e:\n    ? k\n    : *a\n    j: 1\nb: 2\n", [("del", ["t", "e", "k"])],
     "b: &a x\nt:\n  e:\n    j: 1\nb: 2\n"),
    # Aliases after the first one of a node inside an overridden value that
    # waits for its own alias name the copy the first took, and follow it.
    ("i: &m [&a q]\na: *a\ni:\nz: *a\n", [("set", ["a"], "yes")],
     'i: &m [&a q]\na: &a "yes"\ni:\nz: *a\n'),
    # A set of a node the load moved to an alias's place keeps an entry an
    # earlier edit added above its line.
    ("k:\n  al:\n  - &a z: k\n    z: 1\n  e:\n    kk:\n      b: 1\n    g: *a\n",
     [("set", ["k", "e", "kk", "f"], "x"), ("set", ["k", "e", "g"], "two")],
     "k:\n  al:\n  - &a z: k\n    z: 1\n  e:\n    kk:\n      b: 1\n      f: x\n    g: &a two\n"),
    # A rename of a repeated key whose first key's anchor the load gave to
    # an alias, when the later key carries an anchor of its own.
    ("t:\n  &a k: 1\n  &b k: 2\n  z: *a\n", [("rename", ["t", "k"], "d")],
     "t:\n  &b d: 2\n  z: &a k\n"),
    # An anchor an alias in a dropped value names, taken out, takes that
    # value's place along (the text would not load).
    ("b:\n  i:\n    d:\n      &a b: 1\n  t:\n  - *a\n  z: *a\n  z: 2\n",
     [("set", ["b", "i", "d"], 5), ("set", ["b", "t"], "x")], "b:\n  i:\n    d: 5\n  t: x\n  z: 2\n"),
]


@pytest.mark.parametrize("before, ops, after", REPEATED)
def test_repeated_keys_change_at_each_place(before, ops, after):
    assert run_chain(before, ops, allow_duplicate_keys=True)[0] == after


@pytest.mark.parametrize("before, ops", CONSISTENT)
def test_unconfined_edits_keep_text_and_value_together(before, ops):
    after, doc = run_chain(before, ops, allow_duplicate_keys=True)
    assert "x" not in doc.to_dict() or "x: 0" in after


# Edits of a mapping that merge keys copy reload the tree from the text; the
# values tag handlers gave stay, in the copies too, where the text is the
# same; a tagged scalar the edit wrote anew holds what the edit set.
TAGGED = [
    ([("set", ["b", "a"], 2)],
     {"t": "HELLO", "b": {"a": 2, "q": "X"}, "u": {"a": 2, "q": "X"}, "l": ["Y"]}),
    ([("rename", ["b", "a"], "z"), ("set", ["u", "c"], 1)],
     {"t": "HELLO", "b": {"z": 1, "q": "X"}, "u": {"z": 1, "q": "X", "c": 1}, "l": ["Y"]}),
    ([("set", ["b", "q"], "new")],
     {"t": "HELLO", "b": {"a": 1, "q": "new"}, "u": {"a": 1, "q": "new"}, "l": ["Y"]}),
]


@pytest.mark.parametrize("ops, value", TAGGED)
def test_reloads_after_merged_edits_keep_tag_handler_results(ops, value, clean_tag_handlers):
    vesk_yaml.register_tag("!up", lambda text: text.upper())
    doc = vesk_yaml.parse("t: !up hello\nb: &b\n  a: 1\n  q: !up x\nu:\n  <<: *b\nl: [!up y]\n")
    for op in ops:
        apply_edit(doc, op)
    assert doc.to_dict() == value


# A set or an insert under a key a merging mapping's text wrote leaves what
# its merges show, so the tree is not reloaded from the text: values tag
# handlers gave elsewhere stay as they are, and the tree still reads as the
# text does. An edit that lets a merged value show through (a delete, a
# rename) or adds a key gives what the text gives.
OWN_KEY_EDITS = [
    ([("set", ["u", "a"], 5)], {"a": 5, "q": "X", "l": [1]}),
    ([("set", ["u", "l"], {"k": 1})], {"a": 2, "q": "X", "l": {"k": 1}}),
    ([("append", ["u", "l"], 2), ("insert", ["u", "l"], 0, 0)], {"a": 2, "q": "X", "l": [0, 1, 2]}),
    ([("set", ["u", "l", 0], "one")], {"a": 2, "q": "X", "l": ["one"]}),
    ([("set", ["u", "n"], 1)], {"a": 2, "q": "X", "l": [1], "n": 1}),
    ([("del", ["u", "a"])], {"a": 1, "q": "X", "l": [1]}),
    ([("rename", ["u", "a"], "z")], {"a": 1, "q": "X", "l": [1], "z": 2}),
    ([("set", ["u", "a"], 5), ("del", ["u", "a"])], {"a": 1, "q": "X", "l": [1]}),
]


@pytest.mark.parametrize("ops, merged", OWN_KEY_EDITS)
def test_edits_under_own_keys_of_a_merging_mapping(ops, merged, clean_tag_handlers):
    vesk_yaml.register_tag("!up", lambda text: text.upper())
    before = "t: !up hello\nb: &b\n  a: 1\n  q: !up x\nu:\n  <<: *b\n  a: 2\n  l: [1]\n"
    doc = vesk_yaml.parse(before)
    for op in ops:
        apply_edit(doc, op)
        assert vesk_yaml.parse(doc.source()).to_dict() == doc.to_dict(), doc.source()
    assert doc.to_dict()["u"] == merged
    assert doc.to_dict()["t"] == "HELLO"
    assert doc.source().startswith("t: !up hello\nb: &b\n  a: 1\n  q: !up x\nu:\n  <<: *b\n")


# Own keys of merging mappings taken out, renamed or added, without the
# text read between the edits: after each, the tree is what a load of the
# text gives, the order of its pairs too (a pair a removed key hid comes
# back among the copies where a load puts it: in the order its key first
# comes among the bases), and a `with doc:` block that raises gives back
# both. `u` merges two bases, one of which merges the other; `l` holds a
# merging item; `m1` and `m2` merge two mappings of one anchor name.
MERGED_VIEW_TEXT = (
    "t: !up hello\n"
    "b1: &b1\n  a: 1\n  c: 3\n"
    "b2: &b2\n  <<: *b1\n  d: 4\n  a: 2\n"
    "u:\n  x: 0\n  <<: [*b2, *b1]\n  c: 30\n  a: 10\n"
    "l:\n  - <<: *b1\n    a: 5\n"
    "b: &b {a: 1}\nm1:\n  <<: *b\n  a: 5\nb3: &b {a: 2}\nm2:\n  <<: *b\n  a: 6\n"
)
MERGED_VIEW_EDITS = [
    ([("del", ["u", "a"])], ["u"], [("d", 4), ("a", 2), ("x", 0), ("c", 30)]),
    ([("del", ["u", "c"])], ["u"], [("c", 3), ("d", 4), ("x", 0), ("a", 10)]),
    ([("del", ["u", "c"]), ("del", ["u", "a"])], ["u"],
     [("c", 3), ("d", 4), ("a", 2), ("x", 0)]),
    ([("rename", ["u", "x"], "y")], ["u"], [("d", 4), ("y", 0), ("c", 30), ("a", 10)]),
    ([("rename", ["u", "c"], "z"), ("set", ["u", "n"], 1)], ["u"],
     [("c", 3), ("d", 4), ("x", 0), ("z", 30), ("a", 10), ("n", 1)]),
    ([("set", ["u", "n"], 1), ("del", ["u", "n"]), ("del", ["u", "x"])], ["u"],
     [("d", 4), ("c", 30), ("a", 10)]),
    ([("del", ["l", 0, "a"])], ["l", 0], [("a", 1), ("c", 3)]),
    ([("del", ["m1", "a"]), ("del", ["m2", "a"])], ["m1"], [("a", 1)]),
    ([("del", ["m2", "a"]), ("rename", ["m1", "a"], "k")], ["m2"], [("a", 2)]),
]


def ordered(value):
    if isinstance(value, dict):
        return [(k, ordered(v)) for k, v in value.items()]
    if isinstance(value, list):
        return [ordered(v) for v in value]
    return value


@pytest.mark.parametrize("ops, path, pairs", MERGED_VIEW_EDITS)
def test_own_keys_of_merging_mappings_taken_out_or_added(ops, path, pairs, clean_tag_handlers):
    vesk_yaml.register_tag("!up", lambda text: text.upper())
    doc = vesk_yaml.parse(MERGED_VIEW_TEXT)
    for op in ops:
        apply_edit(doc, op)
    value = doc.to_dict()
    mapping = value
    for segment in path:
        mapping = mapping[segment]
    assert list(mapping.items()) == pairs
    assert value["t"] == "HELLO"
    text = doc.source()
    assert ordered(vesk_yaml.parse(text).to_dict()) == ordered(value), text
    # The same edits in a block that raises, on a document edited before.
    with pytest.raises(KeyError):
        with doc:
            for op in ops:
                try_edit(doc, op)
            raise KeyError
    assert ordered(doc.to_dict()) == ordered(value) and doc.source() == text


def test_a_document_of_a_stream_written_anew_after_a_merged_edit_keeps_the_others():
    # The edit's spliced text would put a copied alias before its anchor, so
    # the document is written anew: only its own lines change.
    text = ("---\nx: 1\n---\neta:\n   - &a0 beta: &m2\n        alpha: *a0\n        theta: 5\n"
            "     <<: *m2\n     k: 1\n---\nz: 1\n")
    doc = vesk_yaml.parse_all_docs(text)[1]
    doc._delete_path(["eta", 0, "theta"])
    after = doc.source()
    assert after.startswith("---\nx: 1\n---\n") and after.endswith("---\nz: 1\n")
    assert vesk_yaml.parse_all_docs(after)[1].to_dict() == doc.to_dict()


# A block sequence as a key ("?" then its dashes) gives its entry no column
# to read new siblings' from: such a document is written anew, and reads
# back as its tree.
@pytest.mark.parametrize("before", [
    "?\n- a\n- b\n:\n- c\n- d\n",
    "? - a\n  - b\n: - c\n  - d\n",
    "x: 1\n? - a\n: 2\n",
])
@pytest.mark.parametrize("ops", [[("set", ["z"], 1)], [("set", ["x"], [1, {"k": 2}])]])
def test_a_block_sequence_key_keeps_every_edit_readable(before, ops):
    run_chain(before, ops)


# A path names a key that is a collection by the text to_dict() shows for
# it: the edit reaches that entry, not a new scalar key of that text.
COLLECTION_KEYS = [
    ("? [a, b]\n: 1\nc: 2\n", "set", (5,), "? [a, b]\n: 5\nc: 2\n"),
    ("? {x: 1}\n: 1\nc: 2\n", "del", (), "c: 2\n"),
    ("? [a, b]\n: 1\nc: 2\n", "rename", ("q",), "? q\n: 1\nc: 2\n"),
    ("? [a]\n:\n  k: 1\nc: 2\n", "set-inside", (9,), "? [a]\n:\n  k: 9\nc: 2\n"),
]


@pytest.mark.parametrize("before, kind, args, after", COLLECTION_KEYS)
def test_a_path_reaches_a_collection_key_by_its_shown_text(before, kind, args, after):
    doc = vesk_yaml.parse(before)
    key = next(iter(doc.to_dict()))
    assert key in doc and doc[key] == doc.get(key) == doc.to_dict()[key]
    if kind == "set-inside":
        op = ("set", [key, "k"], *args)
    else:
        op = (kind, [key], *args)
    assert run_chain(before, [op])[0] == after


# Entries set apart by blank lines stay as far apart as they were when one
# between them goes: the removal takes the blank lines below it when blank
# lines stand above it (or it opens the text), and those above it when only
# blank lines follow. Lines a scalar may hold (a block scalar keeping its
# line breaks, a plain scalar's folded lines) and lines an earlier edit
# wrote beside the removal stay.
BLANK_LINES_AROUND_A_REMOVAL = [
    ("a: 1\n\nb: 2\n\nc: 3\n", [("del", ["b"])], "a: 1\n\nc: 3\n"),
    ("a: 1\r\n\r\nb: 2\r\n\r\nc: 3\r\n", [("del", ["b"])], "a: 1\r\n\r\nc: 3\r\n"),
    ("jobs:\n  a:\n    x: 1\n\n  b:\n    x: 2\n\n  c:\n    x: 3\n", [("del", ["jobs", "b"])],
     "jobs:\n  a:\n    x: 1\n\n  c:\n    x: 3\n"),
    ("l:\n  - 1\n\n  - 2\n\n  - 3\n", [("del", ["l", 1])], "l:\n  - 1\n\n  - 3\n"),
    ("a: 1\n\n# about b\nb: 2\n\nc: 3\n", [("del", ["b"])], "a: 1\n\nc: 3\n"),
    ("a: 1\n\nb: 2\n\nc: 3\n", [("del", ["a"])], "b: 2\n\nc: 3\n"),
    ("---\na: 1\n\nb: 2\n", [("del", ["a"])], "---\nb: 2\n"),
    ("a: 1\n\nb: 2\n", [("del", ["b"])], "a: 1\n"),
    ("m:\n  x: 1\n\n  y: 2\n", [("del", ["m", "y"])], "m:\n  x: 1\n"),
    ("- a: 1\n  b: 2\n\n- c\n", [("del", [0, "b"])], "- a: 1\n\n- c\n"),
    ("a: |+\n  x\n\nb: 2\n", [("del", ["b"])], "a: |+\n  x\n\n"),
    ("a: x\n\n  y\n\nb: 1\n", [("del", ["b"])], "a: x\n\n  y\n\n"),
    ("a: 1\n\nb: 2\n", [("set", ["c"], 3), ("del", ["b"])], "a: 1\n\nc: 3\n"),
    ("a: 1\n\nb: 2\n\nc: 3\n", [("set", ["z"], 1), ("del", ["c"])],
     "a: 1\n\nb: 2\n\nz: 1\n"),
]


@pytest.mark.parametrize("before, ops, after", BLANK_LINES_AROUND_A_REMOVAL)
def test_a_removal_leaves_the_blank_lines_between_its_neighbours_as_they_were(before, ops, after):
    assert run_chain(before, ops)[0] == after


# The lines above a mapping's first key are the mapping's when the text
# loads: a key that is a collection, shown with its comment, comes first
# once the entry before it goes, and must read the same in the tree and in
# the text, which keeps those lines (an item "- &m" alone elsewhere, whose
# dash the layout check cannot find, leaves the edit spliced: only the
# edit's own collections are read).
FIRST_COLLECTION_KEYS = [
    ("a: 1\n\n# about x\n? [x]\n: 1\nb: 2\n", ["a"], "# about x\n? [x]\n: 1\nb: 2\n"),
    ("a: 1\n\n# about x\n? [x]\n: 1\nb:\n  - &m\n", ["a"],
     "# about x\n? [x]\n: 1\nb:\n  - &m\n"),
    ("# head\n\na: 1\n\n# about x\n? [x]\n: 1\nb:\n  - &m\n", ["a"],
     "# head\n\n# about x\n? [x]\n: 1\nb:\n  - &m\n"),
    ("m:\n  # m\n  a: 1\n\n  # about x\n  ? [x]\n  : 1\n  b:\n    - &m\n", ["m", "a"],
     "m:\n\n  # about x\n  ? [x]\n  : 1\n  b:\n    - &m\n"),
    ("? - t\n:\n  - 1\n\n? [x]\n: 2\n", ["~"], "\n? [x]\n: 2\n"),
]


@pytest.mark.parametrize("before, path, after", FIRST_COLLECTION_KEYS)
def test_a_collection_key_that_comes_first_reads_as_the_text_shows_it(before, path, after):
    doc = vesk_yaml.parse(before)
    if path == ["~"]:
        path = [next(iter(doc.to_dict()))]
    assert run_chain(before, [("del", path)])[0] == after


# An alias key is the node its anchor names, shown with the styles its text
# gives it: an edit of or inside that node leaves a key that reads the same
# in the tree and in the text (a string that must be quoted, None written
# "null", an empty list written "[]"). A scalar that an alias key names and
# an edit makes a collection leaves the key its old text (see
# ALIAS_KEYS_KEEP_THEIR_TEXT below).
EDITS_OF_ALIASED_KEYS = [
    ("&a a: &b b\n*b : *a\n", ("set", ["a"], ["- x", None, []]),
     '&a a: &b\n  - "- x"\n  - null\n  - []\nb: *a\n'),
    ("a: &b [1]\n*b : v\n", ("append", ["a"], None), "a: &b [1, null]\n*b : v\n"),
    ("a: &b\n  - 1\n*b : v\n", ("set", ["a", 0], "- y"), 'a: &b\n  - "- y"\n*b : v\n'),
    ("a: &b\n  k: 1\n*b : v\n", ("set", ["a", "k"], {}), "a: &b\n  k: {}\n*b : v\n"),
]


@pytest.mark.parametrize("before, op, after", EDITS_OF_ALIASED_KEYS)
def test_an_alias_key_reads_as_its_edited_node_is_written(before, op, after):
    assert run_chain(before, [op])[0] == after


# An alias key follows the scalar it names as alias values do, while that
# scalar can be its key: made a collection or null, a scalar other readers
# would not read as text (a key that is text is quoted where it would be,
# and an alias cannot be), or given (by a set or a rename) a text the alias
# key's mapping already holds, the scalar leaves each alias key that named
# it a plain key of the text it had (its quotes kept), and nothing of the
# mapping is lost.
ALIAS_KEYS_KEEP_THEIR_TEXT = [
    ("m:\n  x: &k key\nn:\n  *k : 2\n", ("set", ["m", "x"], [1]),
     "m:\n  x: &k\n    - 1\nn:\n  key: 2\n", {"key": 2}),
    ("m:\n  x: &k key\nn:\n  *k : 2\n", ("set", ["m", "x"], None),
     "m:\n  x: &k null\nn:\n  key: 2\n", {"key": 2}),
    ('m:\n  x: &k "12"\nn: {a: 1, *k : 2}\nq: *k\n', ("set", ["m", "x"], {"a": 1}),
     'm:\n  x: &k\n    a: 1\nn: {a: 1, "12": 2}\nq: *k\n', {"a": 1, "12": 2}),
    ("m:\n  x: &k key\nn:\n  a: 1\n  *k : 2\n", ("set", ["m", "x"], "a"),
     "m:\n  x: &k a\nn:\n  a: 1\n  key: 2\n", {"a": 1, "key": 2}),
    ("m:\n  &k key: 1\nn:\n  other: 3\n  *k : 2\n", ("rename", ["m", "key"], "other"),
     "m:\n  &k other: 1\nn:\n  other: 3\n  key: 2\n", {"other": 3, "key": 2}),
    ("m:\n  x: &k key\nn:\n  *k : 2\n", ("set", ["m", "x"], 7),
     "m:\n  x: &k 7\nn:\n  key: 2\n", {"key": 2}),
    ("m:\n  x: &k key\nn:\n  *k : 2\n", ("set", ["m", "x"], "true"),
     'm:\n  x: &k "true"\nn:\n  key: 2\n', {"key": 2}),
    # A text no key of the mapping has: the alias key follows.
    ("m:\n  x: &k key\nn:\n  *k : 2\n", ("set", ["m", "x"], "other"),
     "m:\n  x: &k other\nn:\n  *k : 2\n", {"other": 2}),
]


@pytest.mark.parametrize("before, op, after, n", ALIAS_KEYS_KEEP_THEIR_TEXT)
def test_an_alias_key_keeps_its_text_where_its_scalar_cannot_be_a_key(before, op, after, n):
    text, doc = run_chain(before, [op])
    assert text == after and doc.to_dict()["n"] == n
    assert vesk_yaml.safe_load(after)["n"] == n
    # Taken back, the edit leaves the alias key as it was.
    doc = vesk_yaml.parse(before)
    with pytest.raises(ValueError), doc:
        apply_edit(doc, op)
        raise ValueError("roll back")
    assert doc.source() == before and doc.to_dict() == vesk_yaml.safe_load(before)


# The root set anew, then edited inside, with the text read between or not:
# every pair of edits after every kind of root replacing every kind of root
# (flow, block, scalar, on a "---" line, in a stream) reloads as the tree,
# and the stream keeps its other documents.
ROOT_TEXTS = ["[]\n", "{}\n", "--- []\n", "---\n{a: 1}\n", "x: 1\n", "- 1\n",
              "# c\n[1, 2]  # t\n", "a\n", "--- a\n--- {}\n", "{}\r\n---\r\nb\r\n"]
NEW_ROOTS = [{"name": "v", "z": [1, 2]}, [1, {"q": 1}], "scalar", {}, []]
INNER_EDITS = [("set", ["other"], "o"), ("set", ["name"], "m"), ("set", ["z", 0], {"k": 1}),
               ("del", ["name"]), ("rename", ["name"], "nn"), ("append", [], "a"),
               ("insert", [], 0, "i"), ("append", ["z"], 3), ("del", [0]),
               ("set", [1, "q"], [5])]


@pytest.mark.parametrize("flush", [False, True])
@pytest.mark.parametrize("before", ROOT_TEXTS)
def test_edits_inside_a_root_set_anew_keep_text_and_tree_together(before, flush):
    for root in NEW_ROOTS:
        for first in INNER_EDITS:
            for second in INNER_EDITS:
                docs = vesk_yaml.parse_all_docs(before)
                doc = docs[-1]
                doc._set_path([], root)
                if flush:
                    doc.source()
                for op in (first, second):
                    try_edit(doc, op)
                after = doc.source()
                context = (root, first, second, after)
                reread = vesk_yaml.safe_loads(after)
                assert len(reread) == len(docs), context
                assert reread[-1] == doc.to_dict(), context
                assert reread[:-1] == [d.to_dict() for d in docs[:-1]], context


# An item lifted back onto its parent's dash line (the item before it there
# taken out) keeps that line from its dash for the key on its first line
# too: a rename of that key or a set of its value wrote the item after the
# indentation it had on its own line ("-   - kr: v"), out of line with its
# next key.
LIFTED_ITEM_FIRST_KEY = [
    ("- - x\n  - k: v\n    j: w\n", [0], ("rename", "kr"), "- - kr: v\n    j: w\n"),
    ("- - x\n  - k: v\n    j: w\n", [0], ("set", {"z": 3}), "- - k:\n      z: 3\n    j: w\n"),
    ("k:\n    - - a: 1\n      - k: v\n", ["k", 0], ("rename", "kr"), "k:\n    - - kr: v\n"),
    ("- - x\r\n  - k: v\r\n    j: w\r\n", [0], ("rename", "kr"), "- - kr: v\r\n    j: w\r\n"),
]


@pytest.mark.parametrize("before, path, last, after", LIFTED_ITEM_FIRST_KEY)
def test_the_first_key_of_an_item_lifted_onto_the_dash_line_stays_on_it(before, path, last, after):
    doc = vesk_yaml.parse(before)
    doc._insert_path(path, 0, {"n": 0})
    doc._delete_path(path + [1])
    doc._delete_path(path + [0])
    if last[0] == "rename":
        doc._rename_path(path + [0, "k"], last[1])
    else:
        doc._set_path(path + [0, "k"], last[1])
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


# Items around one that stands on its parent's dash line ("- - x"): every
# chain of up to four inserts, removals and sets among them, pending
# together or read once between, reloads as the tree. (Chains of a new
# item on the dash line, a set of the item it moved down and items put in
# between once left "- - - q", "- []" or a bare "- "; one lifted back
# onto the dash line and then set was written after the indentation it had.)
DASH_LINE_TEXTS = ["- - x\n  - y\n", "- - x\n  - y\n  - z\n", "- - x\n  - y\n- z\n", "k:\n  - - x\n    - y\n  - z\n",
                   "k:\n- - x\n  - y\n", "- - - x\n    - y\n  - w\n", "- - x\r\n  - y\r\n",
                   "-   - x\n    - y\n-   z\n"]
DASH_LINE_OPS = {
    "insert at 0": lambda d, p, n: d._insert_path(p, 0, f"a{n}"),
    "insert at 1": lambda d, p, n: d._insert_path(p, 1, f"b{n}"),
    "append": lambda d, p, n: d._append_path(p, {"e": n}),
    "delete 0": lambda d, p, n: d._delete_path(p + [0]),
    "delete 1": lambda d, p, n: d._delete_path(p + [1]),
    "set 0 to a scalar": lambda d, p, n: d._set_path(p + [0], f"s{n}"),
    "set 0 to []": lambda d, p, n: d._set_path(p + [0], []),
    "set 0 to a mapping": lambda d, p, n: d._set_path(p + [0], {"m": n}),
    "set 1 to a list": lambda d, p, n: d._set_path(p + [1], ["q"]),
}


@pytest.mark.parametrize("before", DASH_LINE_TEXTS)
def test_chains_around_an_item_on_its_parents_dash_line_reload_as_the_tree(before):
    path = ["k", 0] if before.startswith("k") else [0]
    for length in (1, 2, 3, 4):
        for names in itertools.product(DASH_LINE_OPS, repeat=length):
            for read_at in ([None] if length < 3 else [None, 1]):
                doc = vesk_yaml.parse(before)
                for n, name in enumerate(names):
                    if read_at == n:
                        doc.source()
                    try:
                        DASH_LINE_OPS[name](doc, path, n)
                    except (vesk_yaml.YamlEditError, vesk_yaml.YamlPathError):
                        pass
                after = doc.source()
                assert vesk_yaml.safe_load(after) == doc.to_dict(), (names, read_at, after)
