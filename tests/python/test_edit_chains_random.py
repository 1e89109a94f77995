"""Random documents in every block layout under random chains of edits,
checked after each edit with no reparse between them.

The generator writes mappings and sequences at 1 to 4 columns per level,
sequences at their key's column or indented, CRLF texts, flow values (on
one line, or with their entries on lines of their own, as JSON is laid out),
anchored items and keys, aliases (also as keys), anchor names defined again, tags,
merge keys, repeated keys and streams of several documents; and, drawn apart so that they leave the
tree and the chain of edits as they are, a byte-order mark, quoted keys,
comments on a key's line, a scalar on the line below its key, kept line
breaks in block scalars, blank lines between items, a dash alone on its
line above its item, keys written after "?" (on their line or alone above
them) with their values after ":", comments after a mapping's last entry and the "..."
that ends a document. After every edit of a chain of up to 25:
- the text reloads to the document's value;
- the lines the edits may not touch stay byte for byte: the document's
  header comment, a sentinel entry at its end (its comment's spacing too,
  also when an edit writes the whole document anew), and the other
  documents of its stream;
- a `with doc:` block that raises leaves text, value and revision as they
  were.
The same chains run again with the text read only now and then, so that
runs of edits stay pending together.

VESK_EDIT_CHAINS sets the number of chains (default 400);
VESK_EDIT_CHAINS_PLAIN=1 writes documents without anchors, aliases, tags
and merge keys (to tell faults of the other layouts from theirs).
VESK_EDIT_CHAINS_FIRST sets the first seed (default 0), so that a long run
can be split over processes; VESK_EDIT_CHAINS_UNDRESSED=1 leaves out the
layouts drawn apart."""

import json
import os
import random

import pytest

import vesk_yaml
from edit_ops import try_edit

WORDS = ["alpha", "beta", "gamma", "delta", "eps", "zeta", "eta", "theta", "iota", "kappa"]
CHAINS = int(os.environ.get("VESK_EDIT_CHAINS", "400"))
PLAIN = os.environ.get("VESK_EDIT_CHAINS_PLAIN") == "1"
UNDRESSED = os.environ.get("VESK_EDIT_CHAINS_UNDRESSED") == "1"
FIRST = int(os.environ.get("VESK_EDIT_CHAINS_FIRST", "0"))
SENTINEL = "zz_sentinel: keep   #  sentinel, never edited"
HEADER = "#  header of the document"


class Writer:
    def __init__(self, rng):
        self.rng = rng
        self.lines = []
        self.step = rng.choice([1, 2, 2, 3, 4])
        self.indentless = rng.random() < 0.4
        self.anchors = []
        self.mapping_anchors = []
        self.key_anchors = []
        self.quiet = PLAIN
        self.overridden = None
        self.merges = rng.random() < 0.3 and not PLAIN
        self.repeats = rng.random() < 0.15
        # Layouts that change neither the tree nor the paths the edits take
        # are drawn from their own generator, so that a seed gives the same
        # chain of edits with them or without.
        self.dress = random.Random(hash(tuple(rng.getstate()[1][:8])))

    def dressed(self, p):
        return not UNDRESSED and self.dress.random() < p

    def scalar(self, column):
        r = self.rng.random()
        if r < 0.4:
            return self.rng.choice(WORDS + ["12", "3.5", "true", "null"]), []
        if r < 0.5:
            return '"' + self.rng.choice(WORDS) + ' q"', []
        if r < 0.6 and not PLAIN:
            return "!t " + self.rng.choice(WORDS), []
        if r < 0.7 and self.anchors:
            return "*" + self.rng.choice(self.anchors), []
        if r < 0.75:
            return self.rng.choice(["[1, 2]", "{x: 1}", "[]", "{}"]), []
        if r < 0.8:
            return self.flow_lines(column)
        body = [" " * (column + self.step) + w for w in self.rng.sample(WORDS, 2)]
        return self.rng.choice(["|", ">", "|-"]), body

    def flow_lines(self, column):
        """A flow collection with its entries on lines of their own (as JSON
        is laid out): a comma after the last entry or not, comments after
        some, the closing bracket at the key's column or under the entries."""
        inner = " " * (column + self.step)
        mapping = self.rng.random() < 0.5
        count = self.rng.randint(1, 3)
        trailing = self.rng.random() < 0.5
        quote = '"%s"' if self.rng.random() < 0.5 else "%s"
        lines = []
        for i, word in enumerate(self.rng.sample(WORDS, count)):
            value = self.rng.choice([quote % word, "12", "[3, 4]", "{x: 1}", "null"])
            entry = f"{quote % word}: {value}" if mapping else value
            comma = "," if i < count - 1 or trailing else ""
            note = "  # n" if self.rng.random() < 0.2 else ""
            lines.append(inner + entry + comma + note)
        lines.append(" " * (column + self.rng.choice([0, self.step])) + ("}" if mapping else "]"))
        return ("{" if mapping else "["), lines

    def anchor(self):
        if self.rng.random() < 0.2 and not self.quiet:
            if self.anchors and self.repeats and self.rng.random() < 0.3:
                # A name defined again: the aliases after it name the new
                # node, those before it (also in a value a repeated key
                # drops) the old one.
                return "&" + self.rng.choice(self.anchors) + " "
            name = "a%d" % len(self.anchors)
            self.anchors.append(name)
            return "&" + name + " "
        return ""

    def mapping(self, column, depth, first_prefix=None):
        keys = self.rng.sample(WORDS, self.rng.randint(1, 4))
        if self.repeats and len(keys) > 1 and self.rng.random() < 0.3:
            keys.append(keys[0])
        repeated = len(set(keys)) < len(keys)
        for i, key in enumerate(keys):
            start = first_prefix if (i == 0 and first_prefix is not None) else " " * column
            if i == 0 and first_prefix is not None and first_prefix.strip() and self.dressed(0.1):
                self.lines.append(first_prefix.rstrip())
                start = " " * column
            if i > 0 or first_prefix is None:
                if self.rng.random() < 0.2:
                    self.lines.append(" " * column + "# " + self.rng.choice(WORDS))
                if self.rng.random() < 0.15:
                    self.lines.append("")
            # The first entry of a repeated key, whose value the load drops,
            # is written like any other (anchors and aliases inside it,
            # merges of it); it may also be a key anchor its own value
            # names, or a scalar an alias key names further on (the alias
            # then takes the dropped node).
            if repeated and key == keys[0]:
                self.overridden = self.key_anchors
            self.entry(start, key, column, depth)
        if depth > 0 and self.dressed(0.1):
            self.lines.append(" " * column + "# after " + keys[-1])

    def explicit_key(self, start, key_text, column):
        """Writes the key after "?" (on its line or alone above it) and
        returns what its value's line starts with (":" at the entry's
        column)."""
        if self.dress.random() < 0.7:
            self.lines.append(f"{start}? {key_text}")
        else:
            self.lines.append(f"{start}?")
            self.lines.append(" " * (column + self.step) + key_text)
        return " " * column + ":"

    def entry(self, start, key, column, depth):
        overridden, self.overridden = self.overridden, None
        if overridden is not None and not PLAIN and self.rng.random() < 0.4:
            name = "%d" % len(self.lines)
            if self.rng.random() < 0.5:
                self.lines.append(f"{start}&s{name} {key}: *s{name}")
            else:
                self.lines.append(f"{start}{key}: &k{name} key{name}")
                overridden.append("k" + name)
            return
        r = self.rng.random()
        key_text = (self.anchor() if self.rng.random() < 0.3 else "")
        key_text += self.dress.choice(["'%s'", '"%s"']) % key if self.dressed(0.1) else key
        if self.key_anchors and not self.quiet and self.rng.random() < 0.3:
            # An alias as the key: its anchored scalar's text, which no other
            # key has, is the key (also beside merges).
            key_text = "*" + self.key_anchors.pop() + " "
        opening = "   # opens" if self.dressed(0.15) else ""
        # The key after "?", the value after ":" on the next line.
        explicit = self.dressed(0.1)
        if depth < 3 and r < 0.25:
            # A collection's anchor is named once the collection is complete.
            mark = "m%d" % len(self.lines) if self.rng.random() < 0.3 and not self.quiet else None
            head = self.explicit_key(start, key_text, column) if explicit else f"{start}{key_text}:"
            self.lines.append(head + (f" &{mark}" if mark else "") + opening)
            self.mapping(column + self.step, depth + 1)
            if mark:
                self.mapping_anchors.append(mark)
        elif depth < 3 and r < 0.45:
            head = (self.explicit_key(start, key_text, column) if explicit and not self.indentless
                    else f"{start}{key_text}:")
            self.lines.append(head + opening)
            self.sequence(column + (0 if self.indentless else self.step), depth + 1)
        elif self.merges and self.mapping_anchors and r < 0.55 and depth > 0:
            self.lines.append(f"{start}<<: *{self.rng.choice(self.mapping_anchors)}")
        else:
            text, body = self.scalar(column)
            if not text.startswith("*") and not body and self.rng.random() < 0.5:
                text = self.anchor() + text
            elif not self.quiet and not body and self.rng.random() < 0.1:
                # A scalar that an alias key names further on.
                name = "k%d" % len(self.lines)
                text = f"&{name} key{len(self.lines)}"
                self.key_anchors.append(name)
            trail = "   # note" if not body and self.rng.random() < 0.3 else ""
            if not body and text[0] not in "*&!\"[{" and self.dressed(0.1):
                self.lines.append(f"{start}{key_text}:{trail}")
                self.lines.append(" " * (column + self.step) + text)
                return
            if body and text[0] in "|>" and self.dressed(0.2):
                text = text[0] + "+"
                if self.dressed(0.5):
                    body = body + [""]
            if explicit:
                head = self.explicit_key(start, key_text, column)
                self.lines.append(f"{head} {text}{trail}")
                self.lines.extend(body)
                return
            self.lines.append(f"{start}{key_text}: {text}{trail}")
            self.lines.extend(body)

    def sequence(self, column, depth):
        for n in range(self.rng.randint(1, 3)):
            r = self.rng.random()
            dash = " " * column + "- "
            if n > 0 and self.dressed(0.1):
                self.lines.append("")
            if depth < 3 and r < 0.35:
                self.mapping(column + 2, depth + 1, first_prefix=dash)
            elif depth < 3 and r < 0.45 and not PLAIN:
                mark = "m%d" % len(self.lines)
                self.lines.append(" " * column + "- &" + mark)
                self.mapping(column + 2, depth + 1)
                self.mapping_anchors.append(mark)
            else:
                text, body = self.scalar(column)
                if not text.startswith("*") and not body:
                    text = self.anchor() + text
                if not body and self.dressed(0.1):
                    self.lines.append(" " * column + "-")
                    self.lines.append(" " * (column + 2) + text)
                    continue
                self.lines.append(dash + text)
                self.lines.extend(body)


def generate_document(rng, last):
    writer = Writer(rng)
    writer.lines.append(HEADER)
    writer.mapping(0, 0)
    writer.lines.append(SENTINEL)
    if not last and writer.dressed(0.2):
        writer.lines.append("...")
    if writer.dressed(0.05):
        # A byte-order mark starts the stream, on a line of its own.
        writer.lines.insert(0, "\ufeff# file")
    return writer, writer.lines


def generate(rng):
    """The text, the number of documents and the index of the one edited."""
    while True:
        text, count = generate_stream(rng)
        try:
            vesk_yaml.parse_all_docs(text, allow_duplicate_keys=True)
        except vesk_yaml.YamlParseError:
            continue  # an alias the generator let stand before its anchor
        return text, count


def generate_stream(rng):
    count = 1 if rng.random() < 0.7 else rng.randint(2, 3)
    lines = []
    for i in range(count):
        if count > 1:
            lines.append("---")
        writer, document = generate_document(rng, i == count - 1)
        if i > 0 and document[0].startswith("\ufeff"):
            document = document[1:]
        elif count > 1 and document[0].startswith("\ufeff"):
            lines[-1] = "\ufeff---"
            document = document[1:]
        lines.extend(document)
    newline = "\r\n" if rng.random() < 0.2 else "\n"
    return newline.join(lines) + newline, count


def editable_paths(doc):
    return [list(p) for p in doc._walk_paths() if p and p[0] != "zz_sentinel"]


def value_at(data, path):
    for segment in path:
        data = data[segment]
    return data


def random_edit(rng, doc):
    data = doc.to_dict()
    paths = editable_paths(doc)
    value = rng.choice(["new", 7, None, "two words", {"k": "v"}, ["x", "y"], "yes", 2**65,
                        "line\n\n", {}, [], {"n": {"m": [1, 2]}}])
    if not paths:
        return ("set", ["fresh"], value)
    path = rng.choice(paths)
    r = rng.random()
    if r < 0.15:
        lists = [p for p in paths if isinstance(value_at(data, p), list)]
        if lists:
            target = rng.choice(lists)
            if rng.random() < 0.5:
                return ("append", target, value)
            length = len(value_at(data, target))
            return ("insert", target, rng.randint(-length, length), value)
    if r < 0.3 and isinstance(path[-1], str):
        return ("rename", path, rng.choice(WORDS) + rng.choice(["", "2", "3"]))
    if r < 0.5:
        return ("del", path)
    if r < 0.6:
        return ("set", path[:-1] + ["fresh" + str(rng.randint(0, 4))], value)
    return ("set", path, value)


def documents_of(text):
    """The stream's documents as texts, split at their "---" lines."""
    parts, current = [], []
    for line in text.splitlines(keepends=True):
        if line.rstrip("\r\n") == "---" and current:
            parts.append("".join(current))
            current = []
        current.append(line)
    parts.append("".join(current))
    return parts


def loads_strictly(text):
    try:
        vesk_yaml.parse(text)
    except vesk_yaml.YamlDuplicateKeyError:
        return False
    return True


def check_text(doc, text, count, index, after, context):
    """`after`, the source of document `index` of the `count` in `text`,
    reloads to the document's value, keeps the lines no edit touches and
    leaves the stream's other documents as they were."""
    parts = documents_of(after) if count > 1 else [after]
    assert len(parts) == count, context
    reread = vesk_yaml.parse(parts[index], allow_duplicate_keys=True).to_dict()
    assert reread == doc.to_dict(), context
    if loads_strictly(documents_of(text)[index] if count > 1 else text):
        # No edit writes a key twice where the text did not.
        vesk_yaml.parse(parts[index])
    assert reread["zz_sentinel"] == "keep", context
    newline = "\r\n" if "\r\n" in text else "\n"
    lines = parts[index].splitlines(keepends=True)
    assert HEADER + newline in lines and SENTINEL + newline in lines, context
    originals = documents_of(text) if count > 1 else [text]
    for i, part in enumerate(parts):
        if i != index:
            assert part == originals[i], context


def check_chain(seed):
    rng = random.Random(seed)
    text, count = generate(rng)
    index = rng.randrange(count)
    doc = (vesk_yaml.parse_all_docs(text, allow_duplicate_keys=True)[index] if count > 1
           else vesk_yaml.parse(text, allow_duplicate_keys=True))
    history = [text]
    for step in range(rng.randint(1, 25)):
        edit = random_edit(rng, doc)
        if rng.random() < 0.15:
            before = (doc.source(), doc.to_dict(), doc._revision())
            try:
                with doc:
                    try_edit(doc, edit)
                    raise ValueError("roll back")
            except ValueError:
                pass
            assert (doc.source(), doc.to_dict(), doc._revision()) == before, (seed, edit)
            continue
        try_edit(doc, edit)
        after = doc.source()
        history.append(after)
        check_text(doc, text, count, index, after, (seed, step, edit, history[-2], after))


@pytest.mark.parametrize("seed", range(FIRST, FIRST + CHAINS))
def test_random_chains_of_edits(seed):
    check_chain(seed)


def check_pending_chain(seed):
    """The same documents and edits with the text read only now and then:
    the edits between two reads stay pending together, so each builds on
    what the earlier ones left unflushed."""
    rng = random.Random(seed)
    text, count = generate(rng)
    index = rng.randrange(count)
    doc = (vesk_yaml.parse_all_docs(text, allow_duplicate_keys=True)[index] if count > 1
           else vesk_yaml.parse(text, allow_duplicate_keys=True))
    edits = []
    steps = rng.randint(1, 25)
    for step in range(steps):
        edit = random_edit(rng, doc)
        if try_edit(doc, edit):
            edits.append(edit)
        if rng.random() >= 0.05 and step < steps - 1:
            continue
        after = doc.source()
        check_text(doc, text, count, index, after, (seed, step, edits, text, after))


@pytest.mark.parametrize("seed", range(FIRST, FIRST + CHAINS))
def test_random_chains_of_pending_edits(seed):
    check_pending_chain(seed)


# JSON documents, laid out as JSON writers lay them out (an entry per line,
# arrays of scalars on one line or not), under the same chains of edits:
# after each, the text is still JSON with the document's value, and the
# first entry (never edited) keeps its line, so that no edit wrote the
# document anew on one line.
JSON_CHAINS = int(os.environ.get("VESK_EDIT_CHAINS", "400")) // 2


def json_value(rng, depth):
    r = rng.random()
    if depth < 3 and r < 0.25:
        return {w: json_value(rng, depth + 1) for w in rng.sample(WORDS, rng.randint(0, 4))}
    if depth < 3 and r < 0.45:
        return [json_value(rng, depth + 1) for _ in range(rng.randint(0, 3))]
    return rng.choice(["text", "two words", 7, 3.5, True, None, "", "a,b", "[x"])


def json_layout(value, indent, level, inline):
    pad, end = " " * (indent * (level + 1)), " " * (indent * level)
    if isinstance(value, dict) and value:
        parts = [pad + json.dumps(k) + ": " + json_layout(v, indent, level + 1, inline)
                 for k, v in value.items()]
        return "{\n" + ",\n".join(parts) + "\n" + end + "}"
    if isinstance(value, list) and value:
        if inline and not any(isinstance(v, (dict, list)) for v in value):
            return "[" + ", ".join(json.dumps(v) for v in value) + "]"
        parts = [pad + json_layout(v, indent, level + 1, inline) for v in value]
        return "[\n" + ",\n".join(parts) + "\n" + end + "]"
    return json.dumps(value)


def check_json_chain(seed):
    rng = random.Random(seed)
    data = {"zz_sentinel": "keep"}
    data.update({w: json_value(rng, 1) for w in rng.sample(WORDS, rng.randint(0, 5))})
    indent = rng.choice([2, 4])
    text = json_layout(data, indent, 0, rng.random() < 0.5) + "\n"
    first = " " * indent + '"zz_sentinel": "keep"'
    doc = vesk_yaml.parse(text)
    history = [text]
    for step in range(rng.randint(1, 25)):
        edit = random_edit(rng, doc)
        try_edit(doc, edit)
        after = doc.source()
        history.append(after)
        context = (seed, step, edit, history[-2], after)
        try:
            loaded = json.loads(after)
        except ValueError:
            loaded = "not JSON"
        assert loaded == doc.to_dict() == vesk_yaml.safe_load(after), context
        lines = after.splitlines()
        assert lines[0] == "{" and lines[1].startswith(first), context


@pytest.mark.parametrize("seed", range(FIRST, FIRST + JSON_CHAINS))
def test_random_chains_of_edits_of_json(seed):
    check_json_chain(seed)
