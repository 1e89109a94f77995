"""Edited text must read back the same in other YAML readers, not only in
this one: a text that vesk_yaml reads as the document's value but PyYAML
(its libyaml loader) or ruamel.yaml (its pure-Python safe loader) reads
otherwise is a fault of the writer that made it.

The random documents and chains of edits are those of the chain test
(every block layout, flow values, anchors, aliases, tags, merge keys,
repeated keys, streams, CRLF, byte-order marks), with values that stress
the writers added to the edits. A chain is checked against a reader only
when that reader reads the unedited text as vesk_yaml does (PyYAML reads
YAML 1.1, where some plain words are typed otherwise; ruamel.yaml keeps the
first of repeated keys; readers differ on two merge keys in one mapping,
so such texts are left out); after each edit the text must then still read to
the document's value.

VESK_EDIT_CHAINS sets the number of chains (default 200), and
VESK_EDIT_CHAINS_FIRST the first seed (default 0)."""

import os
import random
import warnings

import pytest
import yaml
from ruamel.yaml import YAML
from ruamel.yaml import nodes as ruamel_nodes

import vesk_yaml
from edit_ops import try_edit
from test_edit_chains_random import generate, random_edit

CHAINS = int(os.environ.get("VESK_EDIT_CHAINS", "200"))
FIRST = int(os.environ.get("VESK_EDIT_CHAINS_FIRST", "0"))

# Values a writer must quote, escape or lay out with care for every reader.
AWKWARD = [
    "x #y", "- x", "a: b", " lead", "trail ", "multi\nline", "tab\there", "\u2028",
    "\x85", "caf\u00e9", "\x00", "---", "...", "", "?", ":", "-", "@x", "%x", "`x",
    "x" * 90 + " " + "y" * 90, "a\n\n", "\n", " ", "a\r\nb", "on", "0o17", "1e3",
    "2001-12-14", "~", "<<", "=", 1e300, 1e-7, -0.0, float("inf"), 10 ** 20,
    {"a b": [None, True]}, [[], {}], {"k": "line\n", "q": "'"}, ["- x", "#"],
]


class PyYamlReader(yaml.CSafeLoader):
    """libyaml's safe loader, which takes the tests' local tags as the
    untagged node (as vesk_yaml does with a tag it has no handler for)."""


def _untagged_pyyaml(loader, suffix, node):
    if isinstance(node, yaml.ScalarNode):
        plain = node.style in (None, "")
        tag = loader.resolve(yaml.ScalarNode, node.value, (plain, not plain))
        return loader.construct_object(yaml.ScalarNode(tag, node.value))
    if isinstance(node, yaml.SequenceNode):
        return loader.construct_sequence(node, deep=True)
    return loader.construct_mapping(node, deep=True)


PyYamlReader.add_multi_constructor("!", _untagged_pyyaml)


def _ruamel():
    reader = YAML(typ="safe", pure=True)
    reader.allow_duplicate_keys = True

    def untagged(loader, suffix, node):
        if isinstance(node, ruamel_nodes.ScalarNode):
            plain = node.style in (None, "")
            tag = loader.resolver.resolve(ruamel_nodes.ScalarNode, node.value, (plain, not plain))
            return loader.construct_object(ruamel_nodes.ScalarNode(tag, node.value))
        if isinstance(node, ruamel_nodes.SequenceNode):
            return loader.construct_sequence(node, deep=True)
        return loader.construct_mapping(node, deep=True)

    reader.constructor.add_multi_constructor("!", untagged)
    return reader


RUAMEL = _ruamel()


class PyYamlAnchorsAgain(yaml.SafeLoader):
    """PyYAML's own composer refuses an anchor named twice, which YAML 1.2
    allows (an alias names the latest): the same reader, told to allow it."""

    def compose_node(self, parent, index):
        event = self.peek_event()
        if event.anchor is not None and not isinstance(event, yaml.AliasEvent):
            self.anchors.pop(event.anchor, None)
        return super().compose_node(parent, index)


PyYamlAnchorsAgain.add_multi_constructor("!", _untagged_pyyaml)


def read_pyyaml(text):
    try:
        return list(yaml.load_all(text, Loader=PyYamlReader))
    except yaml.composer.ComposerError as error:
        if "duplicate anchor" not in str(error):
            raise
        return list(yaml.load_all(text, Loader=PyYamlAnchorsAgain))


def read_ruamel(text):
    # ruamel.yaml warns of an anchor named twice (YAML 1.2 allows it), as
    # a text written from merged copies may have.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return list(RUAMEL.load_all(text))


READERS = {"PyYAML": read_pyyaml, "ruamel.yaml": read_ruamel}


def read(reader, text):
    try:
        return READERS[reader](text)
    except Exception as error:  # each reader has its own error classes
        return f"{reader} refused it: {type(error).__name__}: {error}"


def same(a, b):
    """Equal values, with NaN equal to itself."""
    if isinstance(a, float) and isinstance(b, float) and a != a:
        return b != b
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return type(a) is type(b) and a == b


def awkward_edit(rng, doc):
    """An edit of the chain test's kinds with one of the awkward values, or a
    rename to an awkward key."""
    edit = random_edit(rng, doc)
    kind = edit[0]
    if kind in ("set", "append"):
        return edit[:2] + (rng.choice(AWKWARD),)
    if kind == "insert":
        return edit[:3] + (rng.choice(AWKWARD),)
    if kind == "rename" and rng.random() < 0.5:
        return (kind, edit[1], rng.choice([k for k in AWKWARD if isinstance(k, str) and k]))
    return edit


def merges_twice(text):
    """Whether a mapping of `text` has two merge keys: readers differ there
    (the last one alone counts here, every one of them in PyYAML), and an
    edit may split mappings that read alike."""
    def walk(node, seen):
        if id(node) in seen:
            return False
        seen.add(id(node))
        if isinstance(node, yaml.MappingNode):
            merges = [k for k, _ in node.value if k.tag == "tag:yaml.org,2002:merge"]
            return len(merges) > 1 or any(walk(k, seen) or walk(v, seen) for k, v in node.value)
        if isinstance(node, yaml.SequenceNode):
            return any(walk(v, seen) for v in node.value)
        return False

    return any(walk(root, set()) for root in yaml.compose_all(text, Loader=PyYamlAnchorsAgain))


def repeats_a_key(text):
    """Whether a mapping of `text` writes one key twice. ruamel.yaml keeps
    the first place's value where the others keep the last: it reads the
    unedited text alike only while both places hold the same value, which a
    set of the key (written at the last place) ends."""
    def walk(node, seen):
        if id(node) in seen:
            return False
        seen.add(id(node))
        if isinstance(node, yaml.MappingNode):
            keys = [k.value for k, _ in node.value if isinstance(k, yaml.ScalarNode)]
            return len(set(keys)) < len(keys) or any(walk(v, seen) for _, v in node.value)
        if isinstance(node, yaml.SequenceNode):
            return any(walk(v, seen) for v in node.value)
        return False

    return any(walk(root, set()) for root in yaml.compose_all(text, Loader=PyYamlAnchorsAgain))


def check_chain(seed):
    rng = random.Random(seed)
    text, count = generate(rng)
    index = rng.randrange(count)
    docs = vesk_yaml.parse_all_docs(text, allow_duplicate_keys=True)
    doc = docs[index] if count > 1 else vesk_yaml.parse(text, allow_duplicate_keys=True)
    readers = [r for r in READERS if same(read(r, text), [d.to_dict() for d in docs])]
    if "ruamel.yaml" in readers and repeats_a_key(text):
        readers.remove("ruamel.yaml")
    if not readers or merges_twice(text):
        return
    history = [text]
    for step in range(rng.randint(1, 25)):
        edit = awkward_edit(rng, doc) if rng.random() < 0.5 else random_edit(rng, doc)
        if not try_edit(doc, edit):
            continue
        after = doc.source()
        history.append(after)
        expected = doc.to_dict()
        for reader in readers:
            values = read(reader, after)
            got = values[index] if isinstance(values, list) and len(values) == count else values
            assert same(got, expected), (reader, seed, step, edit, history[-2], after)


@pytest.mark.parametrize("seed", range(FIRST, FIRST + CHAINS))
def test_edited_text_reads_the_same_in_other_readers(seed):
    check_chain(seed)
