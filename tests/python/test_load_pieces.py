"""safe_load cuts a large text at entry lines of its longest collection and
parses the pieces on threads of their own. A cut is a guess that the pieces'
parses check; wherever the guess is wrong the text must be loaded whole, so
the outcome (value, or exception type and message in every language) never
depends on the cutting.

Each text here is loaded in child processes: once cut into pieces of a few
hundred bytes (VESK_YAML_LOAD_PIECE_BYTES, so that small texts are cut as
megabytes are) and once on the calling thread alone (VESK_YAML_LOAD_THREADS=1).
The texts are random, built from entries written every way a cut can meet
them: inside block, plain and quoted scalars, flow collections spanning
lines, comment lines and block scalar lines that look like entries, explicit
keys, tabs, CRLF and lone CR line ends, a BOM, document markers, directives,
deep nesting, anchors, merges, repeated keys, and lines broken on purpose.

VESK_PIECE_TEXTS=N sets the number of random texts, VESK_PIECE_SEED the
first seed (a failure names its seed)."""

import os
import pickle
import random
import subprocess
import sys

import pytest

from test_direct_road import same

CHILD = r"""
import pickle, sys
import vesk_yaml
cases = pickle.load(sys.stdin.buffer)
out = []
for text, options in cases:
    options = dict(options)
    vesk_yaml.set_language(options.pop("language", "en"))
    load = getattr(vesk_yaml, options.pop("function", "safe_load"))
    try:
        out.append(("value", load(text, **options)))
    except Exception as error:
        out.append(("error", type(error).__name__, str(error)))
pickle.dump(out, sys.stdout.buffer)
"""

PIECE_BYTES = 256


def outcomes(cases, **settings):
    import vesk_yaml

    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        [os.path.dirname(vesk_yaml.__file__), env.get("PYTHONPATH", "")])
    for name in ("VESK_YAML_TREE_ROAD", "VESK_YAML_LOAD_THREADS", "VESK_YAML_LOAD_PIECE_BYTES"):
        env.pop(name, None)
    env.update({name: str(value) for name, value in settings.items()})
    done = subprocess.run([sys.executable, "-c", CHILD], input=pickle.dumps(cases),
                          capture_output=True, env=env, check=True)
    return pickle.loads(done.stdout)


def check_cut_and_whole(cases):
    cut = outcomes(cases, VESK_YAML_LOAD_PIECE_BYTES=PIECE_BYTES, VESK_YAML_LOAD_THREADS=5)
    whole = outcomes(cases, VESK_YAML_LOAD_THREADS=1)
    differing = [(cases[i], cut[i], whole[i]) for i in range(len(cases))
                 if not same(cut[i], whole[i])]
    assert differing == []
    return cut


# Entry values, each a list of lines relative to the entry's own indentation
# (`n`, the column of its key or dash): what a cut at a line of the
# collection's column may fall into. With probability `rng.hazard` a value is
# written a way that may not load, or loads only whole.
def scalar_value(rng, n, i):
    if rng.random() < rng.hazard:
        return hazard_value(rng, n, i)
    kind = rng.randrange(16)
    pad = " " * (n + 2)
    if kind < 8:
        return [rng.choice([f"{i}", f"value {i}", f"{i}.5", "true", "null", "~", "''",
                            f"'it''s {i}'", f'"esc\\t{i}"', "-1e3", "0x1F", f"a#b{i}",
                            "http://x.example/a:b", f"-{i}", f"{i}  # trailing comment",
                            f"[{i}, {{a: {i}}}]", f"{{k: {i}, l: [1, 2]}}", ""])]
    if kind < 10:  # a block scalar whose lines look like entries
        indicator = rng.choice(["|", ">", "|+", "|-", ">-", "|2", ">+"])
        return [indicator, pad + "text"] + [pad + rng.choice([f"- fake {i}", f"key{i}: fake",
                                                              "# text", "", "  deeper", f"k{i}:"])
                                            for _ in range(rng.randrange(0, 4))]
    if kind == 10:  # a plain scalar over several lines
        return [f"start {i}", pad + "more words", pad + rng.choice(["end", "k:v", "#5"])]
    if kind == 11:
        return [f'"quoted {i}', pad + rng.choice([f"- {i}", f"k{i}: v", "x", ""]) + '"']
    if kind == 12:
        return [f"'single {i}", "", pad + rng.choice([f"- {i}", f"k{i}: v", "x"]) + "'"]
    if kind == 13:  # a flow collection over lines
        return rng.choice([["[a,", pad + f"-{i},", pad + "b]"],
                           ["{a: 1,", pad + f"k{i}: v,", pad + "}"],
                           ["[", pad + f"{{x: {i}}}", pad + "]"]])
    if kind == 14:
        return [f"{i}\t# a tab before a comment"]
    return [f"v{i}"]


def hazard_value(rng, n, i):
    kind = rng.randrange(7)
    pad = " " * rng.choice([n, n + 1, max(n - 1, 0), 0])
    if kind == 0:
        return [rng.choice(["|", ">", "|1", ">2"])] + [pad + rng.choice([f"- {i}", f"k{i}: v"])]
    if kind == 1:
        return [f"start {i}", pad + rng.choice(["- dash", f"k{i}: v", "more"])]
    if kind == 2:
        return [f'"quoted {i}', pad + rng.choice([f"- {i}", f"k{i}: v", "x"]) + '"']
    if kind == 3:
        return [f"'single {i}", pad + rng.choice([f"- {i}", f"k{i}: v", "x"]) + "'"]
    if kind == 4:
        return [rng.choice(["[a,", "{a: 1,", "[", "{"]),
                pad + rng.choice([f"- {i}", f"k{i}: v", f"b{i}", "c: 2"]),
                pad + rng.choice(["]", "}", "x]", "y: 3}"])]
    if kind == 5:
        return [rng.choice([f"&a{i} anchored", f"*a{max(i - 1, 0)}", f"!!str {i}",
                            f"!tag {i}", f"&b{i % 3} x"])]
    return [rng.choice([f"x\t{i}", f"{i}: {i}: {i}", f"{{{i}", "- - x"])]


def node_lines(rng, n, i, depth):
    """A value at indentation `n`: either on its key's or dash's line (the
    first line, relative) or a block collection on the lines after it."""
    if depth > 0 and rng.random() < 0.35:
        inner = n + rng.choice([2, 2, 4, 1])
        if rng.random() < 0.5:
            return [""] + mapping_lines(rng, inner, i, depth - 1)
        # A sequence at the key's own column (indentless) or deeper.
        column = rng.choice([n, inner])
        return [""] + sequence_lines(rng, column, i, depth - 1)
    return scalar_value(rng, n, i)


def join_value(head, value_lines):
    first = value_lines[0]
    rest = value_lines[1:]
    return [head + (" " + first if first else "")] + rest


def mapping_lines(rng, n, i, depth, count=None, first=0):
    lines = []
    pad = " " * n
    for k in range(first, first + (count if count is not None else rng.randrange(1, 5))):
        key = rng.choice([f'"q{k}"', f"? c{k}", f"'s{k}'"] if rng.random() < 0.1 else
                         ["<<", "key0"] if rng.random() < rng.hazard else
                         [f"key{k}", f"name{k}", f"k{k}"])
        if key.startswith("?"):
            lines += [pad + key, pad + f": {i}"]
            continue
        lines += join_value(f"{pad}{key}:", node_lines(rng, n, i * 7 + k, depth))
        extra(rng, lines, n, i)
    return lines


def sequence_lines(rng, n, i, depth, count=None):
    lines = []
    pad = " " * n
    for k in range(count if count is not None else rng.randrange(1, 4)):
        if rng.random() < 0.2:
            inner = mapping_lines(rng, n + 2, i * 5 + k, max(depth - 1, 0))
            lines.append(pad + "- " + inner[0].lstrip(" "))
            lines += inner[1:]
        elif rng.random() < 0.05:
            lines += [pad + "-", pad + f"  {i}"]
        else:
            lines += join_value(f"{pad}-", node_lines(rng, n, i * 5 + k, depth))
        extra(rng, lines, n, i)
    return lines


def extra(rng, lines, n, i):
    """Lines that hold nothing a parse reads, some looking like entries."""
    if rng.random() < 0.1:
        lines.append(rng.choice(["", "   ", "# - not an entry", f"{' ' * n}# key: no",
                                 f"{' ' * n}#- no", "\t", " \t "]))


def top_level(rng, size):
    """A text of about `size` bytes: one long collection somewhere near the
    margin, with what comes around it."""
    shape = rng.randrange(6)
    column = rng.choice([0, 0, 2, 4])
    head = []
    if shape >= 3:
        head = ["version: 3", "services:"] if column else ["items:"]
    body = []
    i = 0
    total = 0
    while total < size:
        if shape in (0, 3, 5):
            entry = sequence_lines(rng, column if shape != 0 else 0, i, 2, count=1)
        else:
            entry = mapping_lines(rng, column if shape != 1 else 0, i, 2, count=1, first=i)
        body += entry
        total += sum(len(line) + 1 for line in entry)
        i += 1
    tail = []
    if rng.random() < 0.4:
        # What may follow the collection, and now and then what may not.
        ends = [["..."], ["...", "# after"], ["# after"], ["--- 2"]]
        if shape >= 3:
            ends += [["volumes:", "  data: {}", "  logs:", "  - a"], ["other: 1"]] * 3
            if column:
                ends.append([" odd: 1"] if column == 2 else ["  back: 1"])
        elif shape in (2, 4) and column:
            ends += [["other: 1"]] * 3
        if rng.random() < 0.1:
            ends = [["- trailing"], ["other: 1"], ["  back: 1"], ["\tx: 1"]]
        tail = rng.choice(ends)
    if shape in (0, 1):
        head = []
    elif shape == 2 or shape == 4:
        head = ["top:"] if column else []
    lines = head + body + tail
    return lines


def hazards(rng, lines):
    """Breaks or decorates a few lines at random."""
    for _ in range(rng.randrange(1, 3)):
        at = rng.randrange(len(lines))
        kind = rng.randrange(10)
        if kind == 0:
            lines[at] = " " + lines[at]
        elif kind == 1 and lines[at].startswith(" "):
            lines[at] = lines[at][1:]
        elif kind == 2:
            lines.insert(at, rng.choice(["key: [", "- \"open", "]", ": x", "- - - deep",
                                         "\tkey: tab", "? ", "--- ", "...", "%YAML 1.2",
                                         "&x - 1", "*x", "<<: *x", "k: v: w"]))
        elif kind == 3:
            lines[at] = lines[at].replace(": ", ":\t", 1)
        elif kind == 4:
            lines.insert(at, lines[at])  # a repeated key or item
        elif kind == 5 and lines[at]:
            cut = rng.randrange(len(lines[at]))
            lines[at] = lines[at][:cut] + lines[at][cut + 1:]
        elif kind == 6:
            depth = rng.randrange(5, 40)
            lines.insert(at, "".join("  " * d + "- " for d in range(1)) + "[" * depth + "]" * depth)
        elif kind == 7:
            lines.insert(at, lines[at] + " # comment")
    return lines


def random_text(seed):
    rng = random.Random(seed)
    rng.hazard = rng.choice([0, 0, 0.002, 0.01, 0.05])
    lines = top_level(rng, rng.choice([1500, 3000, 6000]))
    if rng.random() < 0.15:
        lines = hazards(rng, lines)
    ending = rng.choice(["\n"] * 6 + ["\r\n", "\r\n", "\r"])
    text = ending.join(lines) + (ending if rng.random() < 0.9 else "")
    if rng.random() < 0.05:
        text = "\ufeff" + text
    if rng.random() < 0.05:
        text = rng.choice(["---\n", "%YAML 1.2\n---\n", "--- # doc\n", "--- |\n"]) + text
    return text


OPTIONS = [{}, {}, {}, {"function": "safe_loads"}, {"allow_duplicate_keys": True},
           {"max_depth": 4}, {"schema": "json"}, {"schema": "yaml1.1"}]
LANGUAGES = ["en", "ja-JP", "ko-KR", "zh-CN"]


def test_random_texts_load_alike_cut_or_whole():
    count = int(os.environ.get("VESK_PIECE_TEXTS", "400"))
    first = int(os.environ.get("VESK_PIECE_SEED", "0"))
    cases = []
    for seed in range(first, first + count):
        options = dict(OPTIONS[seed % len(OPTIONS)])
        options["language"] = LANGUAGES[seed // len(OPTIONS) % len(LANGUAGES)]
        cases.append((random_text(seed), options))
    outcomes_cut = check_cut_and_whole(cases)
    # The texts must reach both ends: values, and failures.
    kinds = {outcome[0] for outcome in outcomes_cut}
    assert kinds == {"value", "error"}


def repeat(block, size=12_000):
    count = size // len(block(0)) + 1
    return "".join(block(i) for i in range(count))


RECORDS = repeat(lambda i: f"- id: {i}\n  name: user {i}\n  tags: [a, b]\n")


@pytest.mark.parametrize("text", [
    # A fault at the end: the last piece fails, and the message is the
    # whole text's, with its line and column.
    RECORDS + "- id: x\n  name: [unclosed\n",
    RECORDS[:len(RECORDS) * 3 // 4] + "- id: 1\n bad indent: 2\n" + RECORDS[len(RECORDS) * 3 // 4:],
    RECORDS + "- id: 1\n  id: 2\n",
    RECORDS.replace("- id: 700\n", "- id: 700\n  <<: {a: 1}\n"),
    RECORDS.replace("- id: 500\n", "- id: &a 500\n") + "- *a\n",
    # The collection ends before the text does.
    "items:\n" + RECORDS + "count: 3\n",
    "top:\n" + RECORDS.replace("\n", "\n  ").replace("- id", "  - id", 1)[:-2] + "other: 1\n",
    RECORDS + "...\n",
    RECORDS + "---\n- 1\n",
    RECORDS.replace("\n", "\r\n"),
])
@pytest.mark.parametrize("language", LANGUAGES)
def test_texts_cut_where_they_must_not_be_load_as_whole(text, language):
    check_cut_and_whole([(text, {"language": language}),
                         (text, {"language": language, "function": "safe_loads"})])


@pytest.mark.parametrize("max_depth", [3, 4, 5, 6])
def test_nesting_counted_across_pieces(max_depth):
    """A later piece counts its nesting from the cut collection; the limit is
    the whole text's: five levels at the end of a top sequence, six when
    the sequence is a mapping's value."""
    deep = "- a:\n    b:\n      - [x]\n"
    nested = "top:\n" + (RECORDS + deep).replace("\n", "\n  ").rstrip(" ").replace("- id", "  - id", 1)
    check_cut_and_whole([(RECORDS + deep, {"max_depth": max_depth}),
                         (nested, {"max_depth": max_depth}),
                         (nested, {"max_depth": max_depth + 1})])
