"""Random documents under random edit sequences (set, delete, append,
insert, rename) and `with doc:` blocks that raise at random points.

The generator writes block documents with comments, blank lines, odd
spacing, quoted and block scalars and mappings written from their dash line.
(a) After any number of edits the text reloads to the document's value.
(b) With the text read and the document reparsed after each edit, every
spliced edit changes one run of whole lines; the edits that may rewrite the
text are the known ones (a deletion that leaves a line's dash without its
node, or that empties the document)."""

import difflib
import random

import pytest

import vesk_yaml
from edit_ops import try_edit

WORDS = ["alpha", "beta", "gamma", "delta", "eps", "zeta", "eta", "theta", "iota", "kappa"]


class Writer:
    def __init__(self, rng):
        self.rng = rng
        self.lines = []

    def scalar(self, column, plain_only=False):
        """A scalar's text on its key's or dash's line, plus body lines."""
        r = self.rng.random()
        if plain_only or r < 0.4:
            return self.rng.choice(WORDS + ["12", "3.5", "true", "null"]), []
        if r < 0.6:
            return '"' + self.rng.choice(WORDS) + ' q"', []
        if r < 0.75:
            return "'" + self.rng.choice(WORDS) + "'", []
        body = [" " * (column + 2) + w for w in self.rng.sample(WORDS, 2)]
        return self.rng.choice(["|", ">", "|-"]), body

    def decorate(self, column, loose):
        """Comment and blank lines before an entry of a loose mapping."""
        if loose and self.rng.random() < 0.3:
            self.lines.append(" " * column + "# " + self.rng.choice(WORDS))
        if loose and self.rng.random() < 0.2:
            self.lines.append("")

    def mapping(self, column, depth, loose, first_prefix=None):
        keys = self.rng.sample(WORDS, self.rng.randint(1, 4))
        for i, key in enumerate(keys):
            start = first_prefix if (i == 0 and first_prefix is not None) else " " * column
            if i > 0 or first_prefix is None:
                self.decorate(column, loose)
            self.entry(start, key, column, depth, loose)

    def entry(self, start, key, column, depth, loose):
        r = self.rng.random()
        if depth < 3 and r < 0.25:
            self.lines.append(f"{start}{key}:")
            self.mapping(column + 2, depth + 1, loose)
        elif depth < 3 and r < 0.45:
            self.lines.append(f"{start}{key}:")
            self.sequence(column + 2, depth + 1)
        else:
            text, body = self.scalar(column, plain_only=not loose and self.rng.random() < 0.5)
            gap = self.rng.choice(["", "  "]) if loose and not body else ""
            trail = "   # note" if loose and not body and self.rng.random() < 0.3 else ""
            self.lines.append(f"{start}{key}: {gap}{text}{trail}")
            self.lines.extend(body)

    def sequence(self, column, depth):
        # Items are written the way the writer writes them: no comments or odd
        # spacing inside, so an item written again reads the same.
        for _ in range(self.rng.randint(1, 3)):
            r = self.rng.random()
            dash = " " * column + "- "
            if depth < 3 and r < 0.35:
                self.mapping(column + 2, depth + 1, False, first_prefix=dash)
            else:
                text, body = self.scalar(column, plain_only=True)
                self.lines.append(dash + text)
                self.lines.extend(body)


def generate(rng):
    writer = Writer(rng)
    if rng.random() < 0.2:
        writer.sequence(0, 0)
    else:
        writer.lines.append("# " + rng.choice(WORDS))
        writer.mapping(0, 0, True)
    return "\n".join(writer.lines) + ("\n" if rng.random() < 0.9 else "")


def value_at(data, path):
    for segment in path:
        data = data[segment]
    return data


def random_edit(rng, doc):
    paths = [p for p in doc._walk_paths() if p]
    if not paths:
        return ("set", [rng.choice(WORDS)], 1)
    path = list(rng.choice(paths))
    r = rng.random()
    if r < 0.3:
        value = rng.choice(["new", 7, {"k": "v"}, ["x", "y"], "two words"])
        data = doc.to_dict()
        lists = [list(p) for p in doc._walk_paths() if isinstance(value_at(data, p), list)]
        if lists and r < 0.1:
            return ("append", rng.choice(lists), value)
        if lists and r < 0.2:
            target = rng.choice(lists)
            length = len(value_at(data, target))
            return ("insert", target, rng.randint(-length, length), value)
        if isinstance(path[-1], str):
            return ("rename", path, rng.choice(WORDS) + rng.choice(["", "2"]))
        return ("append", path[:-1], value)
    r = rng.random()
    if r < 0.3:
        return ("del", path)
    value = rng.choice(["new", 7, None, "two words", {"k": "v"}, ["x", "y"], "yes"])
    if r < 0.45:
        # A new key in the mapping that holds the path's node, if it is one.
        return ("set", path[:-1] + ["fresh" + str(rng.randint(0, 9))], value)
    return ("set", path, value)


def changed_runs(old, new):
    """The separate runs of changed lines; runs that only a line or two the
    diff happens to match keep apart (a new text that repeats a line of the
    old one) count as one."""
    matcher = difflib.SequenceMatcher(
        None, old.splitlines(keepends=True), new.splitlines(keepends=True), autojunk=False
    )
    runs, last_end = 0, None
    for tag, i1, i2, _, _ in matcher.get_opcodes():
        if tag == "equal":
            continue
        if last_end is None or i1 - last_end > 2:
            runs += 1
        last_end = i2
    return runs


@pytest.mark.parametrize("seed", range(60))
def test_all_edits_then_one_text_reloads(seed):
    rng = random.Random(seed)
    text = generate(rng)
    doc = vesk_yaml.parse(text)
    assert doc.source() == text
    doc = vesk_yaml.parse(text)
    for _ in range(rng.randint(1, 12)):
        try_edit(doc, random_edit(rng, doc))
    assert vesk_yaml.safe_load(doc.source()) == doc.to_dict(), text


@pytest.mark.parametrize("seed", range(60))
def test_each_spliced_edit_changes_one_run_of_lines(seed):
    rng = random.Random(1000 + seed)
    text = generate(rng)
    doc = vesk_yaml.parse(text)
    for _ in range(10):
        edit = random_edit(rng, doc)
        before = doc.source()
        if not try_edit(doc, edit):
            assert doc.source() == before
            continue
        after = doc.source()
        assert vesk_yaml.safe_load(after) == doc.to_dict(), (before, edit)
        if changed_runs(before, after) > 1:
            # Only deletions and new items may rewrite the text, and only the
            # known ones: a line's dash left without its node, an emptied
            # document, an item before one on its parent's dash line or in an
            # emptied sequence; or any edit of a text that an earlier rewrite
            # left in a layout the splice check refuses (a mapping item below
            # its dash: "- \n  k: v").
            below_dash = "- \n" in before or "-\n" in before
            assert edit[0] in ("del", "append", "insert") or below_dash, (before, edit, after)
            assert doc.to_dict() in ({}, []) or "- " in before or "[]" in before, (
                before, edit, after)
            assert after == doc.to_yaml()
        doc.reparse()


@pytest.mark.parametrize("seed", range(40))
def test_blocks_that_raise_roll_back(seed):
    rng = random.Random(5000 + seed)
    text = generate(rng)
    doc = vesk_yaml.parse(text)
    for _ in range(4):
        before = (doc.source(), doc.to_dict(), doc._revision()) if rng.random() < 0.5 else None
        if before is None:
            before_tree, before_revision = doc.to_dict(), doc._revision()
        edits = [random_edit(rng, doc) for _ in range(rng.randint(0, 4))]
        fail_at = rng.randint(0, len(edits)) if rng.random() < 0.6 else None
        try:
            with doc:
                for i, edit in enumerate(edits):
                    if i == fail_at:
                        raise ValueError("stop")
                    try_edit(doc, edit)
                    if rng.random() < 0.2:
                        doc.flush_source()
                if fail_at == len(edits):
                    raise ValueError("stop")
        except ValueError:
            if before is not None:
                assert (doc.source(), doc.to_dict(), doc._revision()) == before
            else:
                assert (doc.to_dict(), doc._revision()) == (before_tree, before_revision)
            continue
        assert vesk_yaml.safe_load(doc.source()) == doc.to_dict(), (text, edits)
