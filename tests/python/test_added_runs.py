"""Edits among many items and entries that earlier edits added, all still
pending (no source() between them): a set, delete, rename or insert of one
in the middle of a run of appends or new keys, mixed with edits that move
the run (a written item before it removed), raised `with doc:` blocks and
flushes. Each edit must reach its own item's text: the pending chain writes
what the same chain writes with a flush after every edit (where each edit
starts from a fresh text), and the text reloads as the tree, keys in the
tree's order."""

import random

import pytest

import vesk_yaml
from edit_ops import try_edit

FIXTURE = "# head\nl:\n  - a   # a\n  - b\nm:\n  k: 1   # k\n  j: 2\nz: 0   # tail\n"
LAYOUTS = [
    FIXTURE,
    "# head\nl:\n- a   # a\n- b\nm:\n    k: 1   # k\n    j: 2\nz: 0   # tail\n",
    "# head\r\nl:\r\n    - a   # a\r\n    - b\r\nm:\r\n  k: 1   # k\r\n  j: 2\r\nz: 0   # tail\r\n",
    "# head\nl:\n  - a\n  - b\n  # after b\nm:\n  k: 1\n  j: 2\n\n# closing\nz: 0   # tail\n",
]

APPENDS = [("append", ["l"], f"c{i}") for i in range(6)]
NEW_KEYS = [("set", ["m", f"n{i}"], i) for i in range(6)]
# ("raised", ops): the ops in a `with doc:` block that raises.
CHAINS = [
    APPENDS + [("set", ["l", 4], "s"), ("set", ["l", 3], {"x": 1}), ("del", ["l", 5]),
               ("insert", ["l"], 4, "i"), ("set", ["l", 6], "t")],
    # A written item before the run goes: the run's items move up.
    APPENDS + [("del", ["l", 0]), ("set", ["l", 3], "s"), ("insert", ["l"], 2, "i"),
               ("del", ["l", 4])],
    APPENDS + [("set", ["l", 4], "s"),
               ("raised", [("set", ["l", 5], "r"), ("del", ["l", 3]), ("append", ["l"], "r")]),
               ("set", ["l", 5], "t"), ("del", ["l", 2])],
    APPENDS + [("set", ["l", 4], "s"), ("flush",), ("set", ["l", 5], "t"),
               ("append", ["l"], "u"), ("set", ["l", 3], "v")],
    # Appends between edits of the run, and inserts among it.
    APPENDS + [("set", ["l", 3], "s"), ("append", ["l"], "u"), ("set", ["l", 7], "t"),
               ("insert", ["l"], 5, "i"), ("append", ["l"], "w"), ("del", ["l", 4]),
               ("set", ["l", 9], "x")],
    NEW_KEYS + [("set", ["m", "n3"], "s"), ("del", ["m", "n2"]), ("rename", ["m", "n4"], "r"),
                ("set", ["m", "n1"], {"a": 1}), ("set", ["m", "n9"], 9),
                ("set", ["m", "n0"], "t")],
    # The mapping's written keys go: its added entries are all it holds.
    NEW_KEYS + [("del", ["m", "k"]), ("set", ["m", "n3"], "s"), ("del", ["m", "j"]),
                ("del", ["m", "n1"]), ("set", ["m", "n5"], [1, 2])],
    NEW_KEYS + APPENDS + [("set", ["m", "n2"], "s"), ("set", ["l", 3], "t"),
                          ("set", ["m", "n4"], "u"), ("del", ["l", 4]), ("del", ["m", "n1"]),
                          ("insert", ["l"], 3, "w"),
                          ("raised", [("set", ["m", "n3"], "r"), ("rename", ["m", "n5"], "q")]),
                          ("set", ["m", "n3"], "v")],
]


def run_chain(text, ops, flush_each):
    doc = vesk_yaml.parse(text)
    for op in ops:
        if op[0] == "flush":
            doc.source()
        elif op[0] == "raised":
            before = (doc.to_dict(), doc._revision())
            with pytest.raises(KeyError):
                with doc:
                    for inner in op[1]:
                        try_edit(doc, inner)
                    raise KeyError
            assert (doc.to_dict(), doc._revision()) == before
        else:
            try_edit(doc, op)
            if flush_each:
                doc.source()
    text = doc.source()
    reloaded = vesk_yaml.safe_load(text)
    assert reloaded == doc.to_dict(), (ops, text)
    assert list(reloaded["m"]) == list(doc.to_dict()["m"]), (ops, text)
    return text


@pytest.mark.parametrize("text", LAYOUTS, ids=range(len(LAYOUTS)))
@pytest.mark.parametrize("ops", CHAINS, ids=range(len(CHAINS)))
def test_edits_inside_a_run_of_added_items_write_their_own_lines(text, ops):
    assert run_chain(text, ops, False) == run_chain(text, ops, True)


def test_edits_of_appended_items_in_their_middle_write_them_in_place():
    doc = vesk_yaml.parse(FIXTURE)
    for i in range(40):
        doc._append_path(["l"], f"c{i}")
        doc._set_path(["m", f"n{i}"], i)
    doc._set_path(["l", 20], "s")
    doc._delete_path(["l", 30])
    doc._insert_path(["l"], 10, "i")
    doc._set_path(["m", "n15"], "t")
    doc._delete_path(["m", "n25"])
    doc._rename_path(["m", "n5"], "r")
    items = [f"c{i}" for i in range(40)]
    items[18] = "s"
    del items[28]
    items.insert(8, "i")
    keys = [f"n{i}: {i}" for i in range(40)]
    keys[15] = "n15: t"
    del keys[25]
    keys[5] = "r: 5"
    assert doc.source() == (
        "# head\nl:\n  - a   # a\n  - b\n" + "".join(f"  - {item}\n" for item in items)
        + "m:\n  k: 1   # k\n  j: 2\n" + "".join(f"  {key}\n" for key in keys)
        + "z: 0   # tail\n")


def random_chain(rng):
    ops = []
    items, keys = 2, ["k", "j"]
    for step in range(rng.randint(20, 60)):
        r = rng.random()
        value = rng.choice([f"v{step}", {"x": step}, [1, 2]])
        if r < 0.2:
            ops.append(("append", ["l"], f"c{step}"))
            items += 1
        elif r < 0.35:
            ops.append(("set", ["m", f"n{step}"], step))
            keys.append(f"n{step}")
        elif r < 0.5:
            ops.append(("set", ["l", rng.randrange(items)], value))
        elif r < 0.6 and items > 1:
            ops.append(("del", ["l", rng.randrange(items)]))
            items -= 1
        elif r < 0.7:
            ops.append(("insert", ["l"], rng.randint(0, items), f"i{step}"))
            items += 1
        elif r < 0.8 and len(keys) > 1:
            ops.append(("set", ["m", rng.choice(keys)], value))
        elif r < 0.87 and len(keys) > 1:
            key = rng.choice(keys)
            keys.remove(key)
            ops.append(("del", ["m", key]))
        elif r < 0.93:
            key = rng.choice(keys)
            keys[keys.index(key)] = f"r{step}"
            ops.append(("rename", ["m", key], f"r{step}"))
        else:
            ops.append(("raised", [("append", ["l"], "gone"), ("set", ["m", "gone"], 1),
                                   ("set", ["l", rng.randrange(items)], "gone")]))
    return ops


@pytest.mark.parametrize("seed", range(120))
def test_random_chains_among_added_items_and_entries(seed):
    rng = random.Random(seed)
    text = LAYOUTS[seed % len(LAYOUTS)]
    ops = random_chain(rng)
    assert run_chain(text, ops, False) == run_chain(text, ops, True), ops
