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
    load = getattr(vesk_yaml, options.pop("function", "safe_load"))
    try:
        out.append(("value", load(text, **options)))
    except Exception as error:
        out.append(("error", type(error).__name__, str(error)))
pickle.dump(out, sys.stdout.buffer)
"""


def outcomes(cases, tree_road):
    import vesk_yaml

    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        [str(pathlib.Path(vesk_yaml.__file__).parent), env.get("PYTHONPATH", "")])
    env.pop("VESK_YAML_TREE_ROAD", None)
    if tree_road:
        env["VESK_YAML_TREE_ROAD"] = "1"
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


def check_both_roads(cases):
    direct = outcomes(cases, tree_road=False)
    tree = outcomes(cases, tree_road=True)
    differing = [(cases[i], direct[i], tree[i]) for i in range(len(cases))
                 if not same(direct[i], tree[i])]
    assert differing == []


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


def test_the_direct_road_keeps_a_document_whole():
    import vesk_yaml

    text = "".join(f"k{i}:\n  - {i}\n  - {{v: 'x{i}', n: ~}}\n" for i in range(500))
    value = vesk_yaml.safe_load(text)
    assert len(value) == 500
    assert value["k499"] == [499, {"v": "x499", "n": None}]
    assert list(value)[:2] == ["k0", "k1"]
