"""Items added to block sequences one after another while the earlier ones
are still pending (no source() between them): appends, inserts at one
index, next to the item the last edit added, next to other added items, in
a sequence whose last item is a sequence whose new items go in at the same
offset, with raised `with doc:` blocks and reads of the text in between.
The new items' lines must stand in the order of the items."""

import random

import pytest

import vesk_yaml
from edit_ops import apply_edit, try_edit

FIXTURE = "l:\n  - a   # a\n  # about b\n  - b\n  - - n1\n    - n2\nz: 0\n"

ONE_PLACE = [
    ([("append", ["l"], f"c{i}") for i in range(3)],
     "l:\n  - a   # a\n  # about b\n  - b\n  - - n1\n    - n2\n  - c0\n  - c1\n  - c2\nz: 0\n"),
    ([("insert", ["l"], 0, f"c{i}") for i in range(3)],
     "l:\n  - c2\n  - c1\n  - c0\n  - a   # a\n  # about b\n  - b\n  - - n1\n    - n2\nz: 0\n"),
    ([("insert", ["l"], 1, f"c{i}") for i in range(3)],
     "l:\n  - a   # a\n  - c2\n  - c1\n  - c0\n  # about b\n  - b\n  - - n1\n    - n2\nz: 0\n"),
    ([("insert", ["l"], 1 + i, f"c{i}") for i in range(3)],
     "l:\n  - a   # a\n  - c0\n  - c1\n  - c2\n  # about b\n  - b\n  - - n1\n    - n2\nz: 0\n"),
    # Before the written item after them, a new item goes after all the
    # added ones, also after one put in before the last added.
    ([("insert", ["l"], 1, "c0"), ("insert", ["l"], 1, "c1"), ("insert", ["l"], 3, "c2")],
     "l:\n  - a   # a\n  - c1\n  - c0\n  - c2\n  # about b\n  - b\n  - - n1\n    - n2\nz: 0\n"),
    # The nested sequence's new items and the outer one's meet at one
    # offset; a new key of the root goes there too.
    ([("append", ["l"], "c0"), ("append", ["l", 2], "m0"), ("append", ["l"], "c1"),
      ("insert", ["l", 2], 0, "m1"), ("insert", ["l"], 4, "c2"), ("set", ["y"], 1),
      ("append", ["l"], "c3")],
     "l:\n  - a   # a\n  # about b\n  - b\n  - - m1\n    - n1\n    - n2\n    - m0\n"
     "  - c0\n  - c2\n  - c1\n  - c3\nz: 0\n\"y\": 1\n"),
]


@pytest.mark.parametrize("raised_after", [None, 0, 1])
@pytest.mark.parametrize("ops, after", ONE_PLACE, ids=range(len(ONE_PLACE)))
def test_items_added_at_one_place_keep_the_sequences_order(ops, after, raised_after):
    doc = vesk_yaml.parse(FIXTURE)
    for n, op in enumerate(ops):
        apply_edit(doc, op)
        if n == raised_after:
            # Rolled back, the block leaves the place of the last new item
            # as it was.
            with pytest.raises(KeyError):
                with doc:
                    doc._insert_path(["l"], 0, "gone")
                    doc._append_path(["l"], "gone")
                    raise KeyError
    assert doc.source() == after
    assert vesk_yaml.safe_load(after) == doc.to_dict()


def generate(rng):
    pad = " " * rng.choice([0, 2, 4])
    lines = ["# header", "top:"]
    count = rng.randint(1, 6)
    for i in range(count):
        r = rng.random()
        if r < 0.15 and i > 0:
            lines.append(f"{pad}# about item {i}")
        if r < 0.3 and i == count - 1:
            lines += [f"{pad}- - n{i}a", f"{pad}  - n{i}b"]
        elif r < 0.4:
            lines += [f"{pad}- k{i}: v{i}", f"{pad}  j{i}:", f"{pad}    - d{i}"]
        elif r < 0.5:
            lines += [f"{pad}- |", f"{pad}  block {i}"]
        else:
            lines.append(f"{pad}- item{i}   # c{i}")
        if rng.random() < 0.1:
            lines.append("")
    if rng.random() < 0.5:
        lines += ["other:", f"{pad}- o1"]
    lines.append("zz: keep   #  sentinel")
    return "\n".join(lines) + "\n"


def sequence_paths(data, path=()):
    found = [list(path)] if isinstance(data, list) else []
    items = enumerate(data) if isinstance(data, list) else (
        data.items() if isinstance(data, dict) else ())
    for key, value in items:
        found += sequence_paths(value, path + (key,))
    return found


def value_at(data, path):
    for segment in path:
        data = data[segment]
    return data


def check_text(doc, context):
    text = doc.source()
    assert vesk_yaml.safe_load(text) == doc.to_dict(), (context, text)
    assert text.startswith("# header\n") and "zz: keep   #  sentinel\n" in text, (context, text)


@pytest.mark.parametrize("seed", range(150))
def test_random_chains_of_pending_inserts(seed):
    rng = random.Random(seed)
    text = generate(rng)
    doc = vesk_yaml.parse(text)
    last = None  # the sequence and index of the last insert
    done = [text]
    for step in range(40):
        data = doc.to_dict()
        paths = sequence_paths(data)
        path = last[0] if last and last[0] in paths and rng.random() < 0.6 else rng.choice(paths)
        size = len(value_at(data, path))
        value = rng.choice([f"x{step}", {"m": step}, ["p", "q"], "two words"])
        r = rng.random()
        if r < 0.6:
            if last and last[0] == path and rng.random() < 0.5:
                index = min(last[1] + rng.choice([0, 0, 1]), size)
            else:
                index = rng.choice([0, size, rng.randint(0, size)])
            op = ("insert", path, index, value)
            last = (path, index)
        elif r < 0.7 and size:
            op = ("del", path + [rng.randrange(size)])
        elif r < 0.78 and size:
            op = ("set", path + [rng.randrange(size)], value)
        elif r < 0.83:
            op = ("set", [f"new{step}"], step)
        elif r < 0.95:
            before = (doc.to_dict(), doc._revision())
            with pytest.raises(KeyError):
                with doc:
                    for _ in range(rng.randint(1, 3)):
                        doc._insert_path(path, rng.choice([0, size]), "rolled back")
                    raise KeyError
            assert (doc.to_dict(), doc._revision()) == before, (seed, done)
            continue
        else:
            check_text(doc, (seed, done))
            continue
        try_edit(doc, op)
        done.append(op)
    check_text(doc, (seed, done))
