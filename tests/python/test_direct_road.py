"""safe_load and safe_loads make plain texts' values straight from the parse events and
leaves everything else to the document tree. Both roads must give the same
value, exception and message for every input: each input here is loaded once
with the direct road on and once with it off (VESK_YAML_TREE_ROAD, read once
per process, hence the child processes), and the outcomes are compared with
types, key order and float signs included."""

import math
import os
import pathlib
import pickle
import random
import subprocess
import sys

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SUITE = REPO.parent / "shared" / "yaml-test-suite"

# Run in a child: loads every (text, options) pair of the pickled list on
# stdin and writes the outcomes to stdout.
CHILD = r"""
import pickle, sys
import vesk_yaml
cases = pickle.load(sys.stdin.buffer)
out = []
for text, options in cases:
    options = dict(options)
    if "register" in options:
        options["schema"] = options["register"][0]
        vesk_yaml.register_schema(*options.pop("register"))
    handlers = options.pop("handlers", ())
    if "tag" in handlers:
        vesk_yaml.register_tag("!Ref", lambda text: "ref:" + text)
    if "type" in handlers:
        class Upper:
            def can_parse(self, text):
                return True
            def from_yaml(self, text):
                return text.upper()
        vesk_yaml.register_type("!!int", Upper())
    load = getattr(vesk_yaml, options.pop("function", "safe_load"))
    try:
        out.append(("value", load(text, **options)))
    except Exception as error:
        out.append(("error", type(error).__name__, str(error)))
    if "tag" in handlers:
        vesk_yaml.clear_tag_handlers()
    if "type" in handlers:
        vesk_yaml.register_type("!!int", None)
pickle.dump(out, sys.stdout.buffer)
"""


def outcomes(cases, tree_road, env_extra=None):
    import vesk_yaml

    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        [str(pathlib.Path(vesk_yaml.__file__).parent), env.get("PYTHONPATH", "")])
    env.pop("VESK_YAML_TREE_ROAD", None)
    if tree_road:
        env["VESK_YAML_TREE_ROAD"] = "1"
    env.update(env_extra or {})
    done = subprocess.run([sys.executable, "-c", CHILD], input=pickle.dumps(cases),
                          capture_output=True, env=env, check=True)
    return pickle.loads(done.stdout)


def same(a, b):
    """Equal with types, dict order and float signs (and NaN) taken into account."""
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float):
        if math.isnan(a):
            return math.isnan(b)
        return a == b and math.copysign(1, a) == math.copysign(1, b)
    return a == b


def shared_container(value, seen=None):
    """A list or dict reached twice in `value` (pickling keeps such sharing)."""
    seen = set() if seen is None else seen
    if isinstance(value, (list, dict)):
        if id(value) in seen:
            return value
        seen.add(id(value))
        for item in (value.values() if isinstance(value, dict) else value):
            found = shared_container(item, seen)
            if found is not None:
                return found
    elif isinstance(value, tuple):
        for item in value:
            found = shared_container(item, seen)
            if found is not None:
                return found
    return None


def check_both_roads(cases, env_extra=None):
    direct = outcomes(cases, tree_road=False, env_extra=env_extra)
    tree = outcomes(cases, tree_road=True)
    differing = [(cases[i], direct[i], tree[i]) for i in range(len(cases))
                 if not same(direct[i], tree[i])]
    assert differing == []
    # Every alias and merge gives values of their own, as the tree road's do.
    shared = [(cases[i], direct[i]) for i in range(len(cases))
              if shared_container(direct[i]) is not None]
    assert shared == []


OPTION_SETS = [
    {},
    {"function": "safe_loads"},
    {"function": "safe_loads", "max_depth": 2, "schema": "yaml1.1"},
    {"schema": "json"},
    {"schema": "failsafe"},
    {"schema": "yaml1.1"},
    {"allow_duplicate_keys": True},
    {"max_depth": 2},
]


def suite_texts():
    if not SUITE.is_dir():
        return []
    texts = []
    for path in sorted(SUITE.rglob("in.yaml")):
        try:
            texts.append(path.read_text(encoding="utf-8"))
        except UnicodeDecodeError:
            continue
    return texts


@pytest.mark.skipif(not SUITE.is_dir(), reason=f"no YAML test suite at {SUITE}")
def test_both_roads_agree_on_the_yaml_test_suite():
    check_both_roads([(text, options) for text in suite_texts() for options in OPTION_SETS])


# Texts at the edges of what the direct road takes: every one of them either
# stays on it or is handed to the tree road, and must not tell.
EDGE_TEXTS = [
    "",
    "   \n",
    "# only a comment\n",
    "\u3000",
    "a: 1\n",
    "a: 1\na: 2\n",
    "a: 1\n'a': 2\n",
    "~: 1\nnull: 2\n~: 3\n",
    "? a\n: 1\n? [b]\n: 2\n",
    "{[x]: 1}",
    "a: &x 1\nb: *x\n",
    "a: *x\n",
    "<<: {a: 1}\nb: 2\n",
    "a: <<\n",
    "'<<': 1\n",
    "a: !!str 1\n",
    "!!map {a: 1}",
    "%YAML 1.2\n---\na: 1\n",
    "a: 1\n---\nb: 2\n",
    "--- 1\n--- 2\n...\n--- [3]\n",
    "a: 1\n...\n# trailing\n",
    "a: 1\n---\na: 1\na: 2\n",
    "--- a\n...\n",
    "---\n",
    "a:\n  b:\n    c: [1, {d: e}]\n",
    "[[[[[[1]]]]]]",
    "- 1\n- 1.5\n- .inf\n- -.inf\n- .nan\n- -0.0\n- 0x1f\n- 0o17\n- 1e3\n",
    "- 123456789012345678901234567890\n- -98765432109876543210\n",
    "- true\n- True\n- yes\n- on\n- null\n- Null\n- ~\n-\n",
    "a: 'quoted'\nb: \"dq \\u00e9\"\nc: |\n  lit\n  eral\nd: >\n  fol\n  ded\n",
    "key with spaces: value with spaces\n\"k\\ty\": x\n",
    "a: [1, 2\n",
    "a: 1\n b: 2\n",
    "- a\nb: c\n",
    "\t- a\n",
    "a: b: c\n",
    # Comments, which the direct road's parse passes over without reporting
    # them: values, failures and their messages must not tell.
    "--- # c\n...\n--- # d\n",
    "a: # c\n  # d\n  b # e\n# f\nc: [1, # g\n  2] # h\n",
    "- &x # c\n  !!str # d\n  v\n- ? # e\n    k\n  : # f\n    w\n",
    "{a: 1, # c\n # d\n b: 2}\n",
    "a: b # c\n  d\n",
    "a: b#c\n",
    "a: 1 #\x01\n",
    "a: |  # c\n  x\n# d\n",
    "- a\n  # c\n- b\n",
    "a: [b,\n# c\n]\n",
]


def random_text(rng, depth=0):
    """A random document of mappings, sequences and scalars in both styles,
    with repeated keys, anchors and tags now and then."""
    scalars = ["1", "-2", "3.5", "true", "null", "~", "''", "x", "hello world", "'q'",
               "\"d\\n\"", "0x10", "1e5", ".nan", "yes", "!!str 4", "&a v", "*a", "<<"]
    if depth > 3 or rng.random() < 0.3:
        return rng.choice(scalars)
    if rng.random() < 0.5:
        items = [random_text(rng, depth + 1) for _ in range(rng.randint(0, 4))]
        return "[" + ", ".join(items) + "]"
    keys = ["a", "b", "c", "'a'", "~", "1", "k k"]
    pairs = [f"{rng.choice(keys)}: {random_text(rng, depth + 1)}"
             for _ in range(rng.randint(0, 4))]
    return "{" + ", ".join(pairs) + "}"


def random_block_text(rng, indent=0, depth=0):
    pad = " " * indent
    lines = []
    for _ in range(rng.randint(1, 4)):
        key = rng.choice(["a", "b", "name", "'name'", "x y", "7"])
        if depth < 3 and rng.random() < 0.4:
            lines.append(f"{pad}{key}:\n" + random_block_text(rng, indent + 2, depth + 1))
        elif rng.random() < 0.2:
            lines.append(f"{pad}{key}:\n{pad}  - {random_text(rng, 3)}\n{pad}  - v\n")
        else:
            lines.append(f"{pad}{key}: {random_text(rng, 2)}\n")
    return "".join(lines)


def test_both_roads_agree_on_edges_and_random_documents():
    rng = random.Random(17)
    texts = list(EDGE_TEXTS)
    texts += [random_text(rng) for _ in range(400)]
    texts += [random_block_text(rng) for _ in range(400)]
    check_both_roads([(text, options) for text in texts for options in OPTION_SETS])


def large_texts():
    """Texts large enough to be parsed on a worker thread while their values
    are made, with what sends them to the tree road at the start, in the
    middle or at the very end."""
    records = "".join(f"- id: {i}\n  name: 'user {i}'\n  tags: [a, \"b\\tc\", {i}.5]\n"
                      f"  note: >\n    folded\n    text {i}\n" for i in range(4000))
    anchored = "".join(f"- &n{i} {{k: v{i}, i: {i}}}\n- *n{i}\n- <<: *n{i}\n  own: {i}\n"
                       for i in range(6000))
    assert len(records) > 300_000 and len(anchored) > 300_000
    return [
        records,
        anchored,
        "- {a: 1, a: 2}\n" + records,
        records + "- {a: 1, a: 2}\n",
        records + "- [unclosed\n",
        records[: len(records) // 2] + "- !!str tagged\n" + records,
        records + "- *undefined\n",
        records + "---\n- second document\n",
        "---\n" + records + "...\n--- " + "x" * 300 + "\n",
        anchored + "- " + "y" * 400 + "\n",
    ]


def test_both_roads_agree_on_large_texts():
    check_both_roads([(text, options) for text in large_texts()
                      for options in ({}, {"function": "safe_loads"})])


def texts_cut_into_pieces():
    """Texts of over a megabyte, which are cut at entry lines of their longest
    collection and parsed piece by piece on several threads: each is made of
    one block repeated, so that wherever a cut falls it meets what the block
    holds: entries that fit, or what a piece must not part (open quotes and
    flow collections, block scalars, less indented lines, repeated keys,
    anchors, more documents, deep nesting)."""
    def repeat(block, size=1_200_000):
        count = size // len(block(0)) + 1
        return "".join(block(i) for i in range(count))

    records = repeat(lambda i: f"- id: {i}\n  name: user {i}\n  score: {i}.5\n")
    services = "version: 3\nservices:\n" + repeat(
        lambda i: f"  service-{i}:\n    image: app:{i}\n    ports:\n    - {i}\n"
                  f"    - 80\n    # a comment\n# at the margin\n    env: {{A: {i}}}\n")
    return [
        records,
        services,
        services + "other: 1\n",
        "---\n" + records + "...\n",
        records + "---\n- second\n",
        repeat(lambda i: f"- \"quoted\n- {i}\"\n- plain\n"),
        repeat(lambda i: f"- [flow,\n- {i}]\n- x\n"),
        repeat(lambda i: f"- |\n  literal\n- {i}\n  tail\n"),
        repeat(lambda i: f"k{i % 5000}: {i}\n"),
        repeat(lambda i: f"- &a{i} x\n- *a{max(i - 1, 0)}\n- plain\n") + "- *a0\n",
        repeat(lambda i: f"key{i}:\n- a\n- {i}\n  more\n"),
        repeat(lambda i: f"a{i}:\n  b:\n    c: [{i}]\n"),
        repeat(lambda i: f"  - x: {i}\n    y:\n  - z\n"),
        repeat(lambda i: f"- a{i}: 1\r\n  b: 2\r\n"),
    ]


@pytest.mark.parametrize("options", [{}, {"function": "safe_loads"}, {"max_depth": 3},
                                     {"allow_duplicate_keys": True}])
def test_both_roads_agree_on_texts_cut_into_pieces(options):
    check_both_roads([(text, options) for text in texts_cut_into_pieces()],
                     env_extra={"VESK_YAML_LOAD_THREADS": "5"})


def test_the_direct_road_keeps_a_document_whole():
    import vesk_yaml

    text = "".join(f"k{i}:\n  - {i}\n  - {{v: 'x{i}', n: ~}}\n" for i in range(500))
    value = vesk_yaml.safe_load(text)
    assert len(value) == 500
    assert value["k499"] == [499, {"v": "x499", "n": None}]
    assert list(value)[:2] == ["k0", "k1"]


@pytest.mark.parametrize("text", ["a: [1, {b: c}]\n", "a: 1\na: 2\n", "a: [1\n"])
def test_loading_leaves_the_garbage_collector_as_it_was(text):
    import gc

    import vesk_yaml

    for enabled in (True, False):
        (gc.enable if enabled else gc.disable)()
        try:
            vesk_yaml.safe_load(text)
        except (vesk_yaml.YamlDuplicateKeyError, vesk_yaml.YamlParseError):
            pass
        finally:
            assert gc.isenabled() == enabled
            gc.enable()


# Anchors, aliases and merge keys: what the direct road takes and what it
# leaves to the tree road (reused names, alias and anchored keys, aliases of
# a node still open, merged pairs whose aliases name a node inside the
# merging mapping, anchors inside a merge source written in place, "<<"
# values that merge nothing, copies beyond the budgets).
ANCHOR_TEXTS = [
    "a: &x {p: [1, {q: 2}]}\nb: *x\nc: [*x, *x]\n",
    "a: &x .nan\nb: [*x, *x]\nc: &y -0.0\nd: *y\n",
    "a: &x\nb: *x\n",
    "- &s [1, 2]\n- *s\n- {k: *s}\n",
    "a: &x {p: 1}\nb: &x {q: 2}\nc: *x\n",
    "a: &x 1\na: *x\n",
    "&k a: 1\nb: *k\n",
    "a: &k key\nb: {*k : v}\n",
    "a: &x [1, *x]\n",
    "a: &x {b: *x}\n",
    "a: &x {p: 1}\nb:\n  <<: *x\n  q: 2\n",
    "a: &x {p: 1, q: 1}\nb:\n  q: 2\n  <<: *x\n",
    "a: &x {p: 1}\nb: &y {p: 2, r: 2}\nc:\n  <<: [*x, *y, {s: 3}]\n",
    "a: &x {p: 1}\nb:\n  <<: *x\n  <<: *x\n",
    "a: &x {p: 1}\nb:\n  <<: *x\n  '<<': 2\n",
    "a: &x {p: 1}\nb:\n  '<<': *x\n",
    "a: &x [1]\nb:\n  <<: *x\n",
    "a: &x 1\nb:\n  <<: *x\n",
    "b:\n  <<: 5\n",
    "b:\n  <<:\n",
    "b:\n  <<: [{p: 1}, 5]\n",
    "b:\n  <<: [[{p: 1}]]\n",
    "b:\n  <<: &m {p: 1}\nc: *m\n",
    "b:\n  <<: {p: &v 1}\nc: *v\n",
    "b:\n  <<: {p: &v 1}\n  p: 2\nc: *v\n",
    "b:\n  a: &x 1\n  <<: {k: *x}\n",
    "b:\n  a: &x 1\n  s: &s {k: *x}\n  <<: *s\n",
    "a: &x 1\nb:\n  s: &s {k: *x}\n  <<: *s\n",
    "a: &x {p: 1}\nb: &y\n  <<: *x\n  q: 2\nc:\n  <<: *y\n  r: 3\n",
    "a: &x {p: &q [1]}\nb:\n  <<: *x\nc: *q\n",
    "a: &x {p: 1}\nb:\n  <<: []\n  c: 1\n",
    "a: &x {}\nb:\n  <<: *x\n",
    "a: &x {p: 1}\nb: {<<: *x, p: 2}\n",
    "a: &x {p: 1}\nb:\n  - <<: *x\n  - [<<: *x]\n",
    "a: &x {p: 1}\nb:\n  <<: *x\n  p: 2\n  p: 3\n",
    "--- &x {p: 1}\n--- &x {q: 2}\n--- {<<: *x, r: 3}\n",
    "a: &x {p: 1}\n--- *x\n",
    "a: &x {p: 1}\n? *x\n: 2\n",
    "a: &x ~\nb: {<<: *x}\n",
    "a: !!map &x {p: 1}\nb: {<<: *x}\n",
    "a: &x {p: !!str 1}\nb: {<<: *x}\n",
    # Own keys after "<<": many of them (some the source has, one repeated),
    # and keys too long to share one str, so that equal keys are two objects.
    "a: &x {k0: s, k5: s, z: s}\nb:\n  <<: *x\n" + "".join(f"  k{i}: {i}\n" for i in range(20)),
    "a: &x {k0: s, z: s}\nb:\n  <<: *x\n" + "".join(f"  k{i}: {i}\n" for i in range(20))
    + "  k3: again\n",
    f"a: &x {{{'k' * 60}: 1, q: 1}}\nb:\n  <<: *x\n  {'k' * 60}: 2\n",
    f"a: &x {{q: 1}}\nb:\n  <<: *x\n  {'k' * 60}: 2\n  {'k' * 60}: 3\n",
    # Copies of containers whose items are containers and floats, nested,
    # through a merge of one source and through aliases.
    "a: &x {l: [1.5, {m: [2, .nan]}, s], f: -0.0, t: x}\nb:\n  <<: *x\n  c: 1\nc: [*x, *x]\n",
    "a: &x [[1, 2.5], {k: [3]}, t, -0.0]\nb: *x\nc: {<<: {p: *x}}\nd: {<<: {p: *x}, q: *x}\n",
    # Expansion and merge budgets: refused alike.
    "a: &a [x, x, x, x, x, x, x, x, x, x]\n"
    + "".join(f"{chr(98 + i)}: &{chr(98 + i)} [{', '.join(['*' + chr(97 + i)] * 10)}]\n"
              for i in range(6)),
    "a: &a {" + ", ".join(f"k{i}: {i}" for i in range(1000)) + "}\n"
    + "".join(f"m{i}: {{<<: *a}}\n" for i in range(120)),
    "a: &a {" + ", ".join(f"k{i}: {i}" for i in range(100)) + "}\n"
    + "".join(f"m{i}: {{<<: *a}}\n" for i in range(300)),
    "a: &a '" + "x" * 100_000 + "'\nb: [" + ", ".join(["*a"] * 400) + "]\n",
    # A source of 2,001 nodes merged 64 times copies just inside the merge
    # budget of a small text (131,072 nodes), 65 times just past it.
    *("a: &a {" + ", ".join(f"k{i}: {i}" for i in range(1000)) + "}\n"
      + "".join(f"m{i}: {{<<: *a}}\n" for i in range(count)) for count in (64, 65)),
    # Many merges of small sources, far inside the budgets.
    "".join(f"m{i}: {{<<: {{p: 1, q: [2, .5]}}, r: 4}}\n" for i in range(12_000)),
    "a: &a {p: 1, q: [2, .5]}\nitems:\n" + "".join(f"- {{<<: *a, r: {i}}}\n" for i in range(12_000)),
]

MERGE_OPTION_SETS = [
    {},
    {"function": "safe_loads"},
    {"allow_duplicate_keys": True},
    {"schema": "yaml1.1"},
    {"max_depth": 3},
]


def loaded_values_rows():
    import test_loaded_values as rows

    texts = [text for text, _, _ in rows.KEY_IDENTITY + rows.ALIAS_KEYS + rows.MERGES]
    return texts + [text for text, _ in rows.REPLACED_ANCHORS]


def realistic_texts():
    sys.path.insert(0, str(REPO / "bench"))
    try:
        import bench_texts
    finally:
        sys.path.pop(0)
    return [text for _, text in bench_texts.small_files(24)]


def random_anchored_text(rng):
    """A random flow document with anchors (names reused now and then),
    aliases of what came before or is still open, and merge keys of every
    kind of value."""
    names = "abcd"
    complete = []  # (name, is a mapping), latest last
    scalars = ["1", "x", "~", "'q'", ".nan", "-0.0", "true", "0x10", "hello world"]
    keys = ["p", "q", "r", "p", "'p'", "~", "1"]

    def alias(mappings_only=False):
        pool = [n for n, m in complete if m or not mappings_only]
        return "*" + rng.choice(pool) if pool else None

    def node(depth):
        anchor = rng.choice(names) if rng.random() < 0.25 else None
        prefix = f"&{anchor} " if anchor else ""
        if rng.random() < 0.05 and anchor:
            complete.append((anchor, False))  # an alias of a node still open
        r = rng.random()
        if depth > 3 or r < 0.35:
            if not anchor and rng.random() < 0.3 and alias():
                return alias()
            text, mapping = prefix + rng.choice(scalars), False
        elif r < 0.6:
            text = prefix + "[" + ", ".join(node(depth + 1) for _ in range(rng.randint(0, 3))) + "]"
            mapping = False
        else:
            pairs = []
            for _ in range(rng.randint(0, 4)):
                if rng.random() < 0.3:
                    pairs.append("<<: " + merge_value(depth))
                else:
                    pairs.append(f"{rng.choice(keys)}: {node(depth + 1)}")
            rng.shuffle(pairs)
            text, mapping = prefix + "{" + ", ".join(pairs) + "}", True
        if anchor:
            complete.append((anchor, mapping))
        return text

    def merge_value(depth):
        r = rng.random()
        if r < 0.4 and alias(True):
            return alias(True)
        if r < 0.6:
            return node(3)
        if r < 0.9:
            items = []
            for _ in range(rng.randint(0, 3)):
                items.append(alias(True) if rng.random() < 0.6 and alias(True) else node(3))
            return "[" + ", ".join(items) + "]"
        return alias() or "5"

    pairs = [f"k{i}: {node(1)}" for i in range(rng.randint(1, 5))]
    if rng.random() < 0.5:
        pairs.append("<<: " + merge_value(1))
    return "{" + ", ".join(pairs) + "}"


# Tagged nodes: tags of a template's own (which keep the untagged value),
# the standard scalar types in their spellings (which read the text as the
# type, or refuse it), and tags where the direct road steps aside (keys,
# merge sources, collections as keys), loaded with no handler, with a tag
# handler and with a type handler registered.
TAGGED_TEXTS = [
    "Bucket: !Ref Name\nArn: !GetAtt [Role, Arn]\nCmd: !Sub\n  - 'x ${A}'\n  - {A: !Ref B}\n",
    "- !Ref 12\n- !Ref '12'\n- !Ref\n- !Ref ~\n- !Ref true\n- ! 12\n- ! '12'\n",
    "a: !!str 12\nb: !!int '12'\nc: !!float 3\nd: !!bool true\ne: !!null ''\nf: !!null\n",
    "a: !!int 123456789012345678901234567890\nb: !!float 99999999999999999999\n",
    "a: !!int x\n", "a: !!bool 1\n", "a: !!null 0\n", "a: !!float 1e400\n",
    "a: !!binary aGk=\nb: !!timestamp 2001-01-01\nc: !!map {x: 1}\nd: !!seq [1]\n",
    "a: !!set {x, y}\nb: !!omap [{x: 1}]\nc: !!str [1]\n",
    "%TAG !e! tag:yaml.org,2002:\n---\na: !e!int '5'\nb: !e!str 5\n",
    "%TAG !e! tag:yaml.org,2002:s\n---\na: !e!tr 5\nb: !e!trx 5\n",
    "%TAG ! tag:yaml.org,2002:\n---\na: !int '5'\n",
    "%TAG !! tag:example.com,2000:\n---\na: !!int '5'\n",
    "a: !<tag:yaml.org,2002:int> '7'\nb: !<!Ref> x\nc: !<tag:yaml.org,2002:in> 1\n",
    "!Ref x", "!!int '3'", "!!map {a: !!str 1}", "--- !Ref\n...\n",
    "!Ref a: 1\n", "a: 1\n!!str b: 2\n", "{!Ref a: 1}", "[!Ref a: 1]",
    "? !Ref [a]\n: 1\n",
    "a: &x !Ref v\nb: *x\nc: &y !!int '4'\nd: [*y, *y]\n",
    "base: &b {x: !Ref y}\nm:\n  <<: *b\n  z: 1\n",
    "m:\n  <<: !Ref {x: 1}\n  z: 1\n", "m:\n  <<: [!Ref {x: 1}]\n  z: 1\n",
    "m:\n  <<: {x: !!int '1'}\n  z: 1\n", "m:\n  !Ref <<: {x: 1}\n",
    "a: !Ref <<\n", "a: !!str 1\na: 2\n", "- !!int '1'\n- !!int 'one'\n",
    "--- !Ref 1\n--- !!int '2'\n", "a: !Ref [1\n",
]


def test_both_roads_agree_on_tagged_nodes():
    check_both_roads([(text, dict(options, handlers=handlers))
                      for text in TAGGED_TEXTS
                      for options in ({}, {"function": "safe_loads"}, {"schema": "yaml1.1"},
                                      {"schema": "failsafe"})
                      for handlers in ((), ("tag",), ("type",))])


def test_tagged_template_values_keep_their_untagged_values():
    import vesk_yaml

    text = ("Resources:\n  Bucket:\n    Properties:\n      Name: !Sub '${Env}-data'\n"
            "      Tags: !If [IsProd, [{Key: a, Value: !Ref Env}], !Ref 'AWS::NoValue']\n"
            "      Size: !!int '10'\n")
    assert vesk_yaml.safe_load(text) == {"Resources": {"Bucket": {"Properties": {
        "Name": "${Env}-data",
        "Tags": ["IsProd", [{"Key": "a", "Value": "Env"}], "AWS::NoValue"],
        "Size": 10}}}}


def test_both_roads_agree_on_anchors_aliases_and_merge_keys():
    rng = random.Random(20)
    texts = ANCHOR_TEXTS + loaded_values_rows() + realistic_texts()
    texts += [random_anchored_text(rng) for _ in range(3000)]
    check_both_roads([(text, options) for text in texts for options in MERGE_OPTION_SETS])


# Plain scalars where a typing from the first byte and a glance at the rest
# could part from the schema's full reading: words in other letter cases,
# signs, points, prefixes, exponents, underscores, long digit runs, one-char
# texts, blanks and non-ASCII bytes (a no-break space is trimmed by the
# readings), under every built-in schema and a registered one whose rules
# come before its base.
TYPING_TEXTS = [
    "0", "7", "00", "007", "1", "12", "123456789012345678", "1234567890123456789",
    "9223372036854775807", "9223372036854775808", "99999999999999999999",
    ".5", "0.5", "1.", "1.5", "12.50", "1.2.3", "0.1", "3.14159265358979323846",
    "99999999999999.9", "999999999999999.9", "0.000000000000001", "9007199254740993.0",
    "1e3", "1E3", "1.5e3", ".e1", "1e", "1_000", "1,000", "1:20", "190:20:30",
    "0o7", "0o8", "0x", "0x1F", "0xG", "0b101", "+1", "-1", "+.5", "-.inf", ".inf", ".NaN",
    "~", "null", "Null", "NULL", "nULL", "nul", "nulls", "true", "True", "TRUE", "tRUE",
    "truee", "false", "False", "fALSE", "y", "Y", "yes", "n", "N", "no", "on", "off",
    "On", "t", "f", "x", "a", "text", "inf", "nan", "Infinity", "_", "=", "<<x", "a1",
    "infinity", "info", "inf.e", "nan.e", "nane", "i", "nO", "noo", "nn", "~~", "~1e5", "t.e",
    "fe", "te", "ni", "8080:80", "100m", "1 week", "10e", "0x1Fg", "0o7:", "1e+3", "1e-3",
    "3.8.1", "1.5 ", "1.2:3", "0b", "12_", "1a", "1f", "1/2", "1,5", "1e3x", "tr\u00e9s",
    "TCP", "Tru", "Trues", "FALSe", "Fal", "Nul", "NULLs", "Nan", "NaNs", "INFO", "Infinity",
    "INFINITY", "NO", "No", "Nope", "Info", "True x", "TRUE\u00a0", "N\u00a0", "I", "NaN",
    "NAN", "Inf", "INF", "FALSE", "OFF", "Off", "YES", "Yes", "ON",
    "true\u00a0", "null\u2003", "n\u00a0", "12\u00a0m", "1\u00a0", "7 \u00a0",
    "\u00e91", "\u00a01", "1\u00a0", "\u00a0true", "\u20031", "12\u2003",
    "\u0661\u0662", "\u00e9t\u00e9",
]

REGISTERED_SCHEMA = ("quick-typing-rules", "extends: core\nrules:\n"
                     "  - pattern: '^[0-9]+$'\n    type: str\n"
                     "  - pattern: '^t'\n    type: null\n")


def test_the_first_byte_typing_agrees_with_each_schema():
    texts = TYPING_TEXTS
    documents = []
    for text in texts:
        documents += [f"- {text}\n", f"k: {text}\n", f"[{text}, {text}]\n"]
    documents += ["- \n", "k:\n", "k: -\n", "[a, , b]\n"]
    # Decimals of every length around where doubles stop holding the digits
    # exactly.
    rng = random.Random(25)
    decimals = []
    for digits in range(1, 21):
        for _ in range(20):
            number = "".join(rng.choice("0123456789") for _ in range(digits))
            point = rng.randrange(digits + 1)
            decimals.append(f"{number[:point] or '0'}.{number[point:]}")
    documents.append("".join(f"- {d}\n" for d in decimals))
    # Short texts of the bytes that numbers and typed words are made of.
    alphabet = "0123456789.eExXoO+-_:aflnrstuTFIN~ \u00a0"
    randoms = ["".join(rng.choice(alphabet) for _ in range(rng.randrange(1, 7)))
               for _ in range(1500)]
    documents += [f"- {t.strip()}\n" for t in randoms if t.strip()]
    option_sets = [{"schema": "core"}, {"schema": "json"}, {"schema": "yaml1.1"},
                   {"schema": "failsafe"}, {"register": REGISTERED_SCHEMA}]
    check_both_roads([(text, options) for text in documents for options in option_sets])
