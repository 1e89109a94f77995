"""Edits of a round-trip document against ruamel.yaml's: what one edit costs
as the document grows, and how often an edit changes only its own lines.

    PYTHONPATH=build/release/src/python python3 bench/edit_bench.py [sections] [options]

Sections (all of them when none is named):
  --curve      the cost of one edit of each kind at 10^3 .. 10^6 keys (median of
               --edits edits on one parsed document, each on another target,
               after its first edit, which is shown apart),
               and of source() after them, beside ruamel.yaml's edit and dump
               up to --ruamel-max keys (its load takes seconds per megabyte);
               in a flat document (all keys in the root mapping), a nested
               one (ten keys to a group mapping) and a nested one where every
               tenth group merges a mapping of defaults ("<<"); also a
               `with doc:` block around one set. Then the same for one block sequence of
               10^3 .. 10^6 items under one key: an item set to a string and
               to a mapping, deleted, an item appended, inserted at 0 and at
               a position in the first half, a key set inside an item an
               earlier edit set to a mapping; and for one flow sequence of
               as many items on its key's line.
               Then a chain of k edits of one document (k = 100 .. 5*10^4):
               the cost of an edit as earlier ones pile up, and of source();
               edits of new keys of one nested mapping among many pending
               ones ("among new keys": a set, a delete or a rename of one at
               random); and chains of inserts (at random places, at one
               index) and appends into one sequence of 10^5 items, and edits
               at random places among k pending appends ("among appends").
  --layouts    generated files in each block layout (two columns, indentless
               sequences, four columns, CRLF, flow values, anchored items,
               streams, keys written after "?") and JSON documents: for each
               edit kind the share of files where the edit
               changed only its own lines and the text reloads to the edited
               value, vesk_yaml beside ruamel.yaml (round-trip, preserve_quotes)
               on the same targets.
  --large      one nested edit, one append and a `with doc:` block on a
               --mb megabyte generated config against ruamel.yaml's load, edit
               and dump.
  --stream     a stream of --docs generated manifests (and a tenth and ten
               times as many): parse_all_docs, one set in every document,
               then one source() (the whole stream with every edit) and a
               dump_stream of the documents, against ruamel.yaml's load_all,
               the same sets and dump_all.
  FOLDER ...   the same shares as --layouts over every .yaml/.yml file below
               each folder (with --line-ends, also with CRLF line ends and
               after a byte-order mark). --ansible fetches the `ansible` package from PyPI
               once (pip download into --cache, never into the repository) and
               adds its YAML files (about 4,700: playbooks, roles, CI files,
               changelogs) as a folder.

Edit kinds: set scalar (a scalar value set to a string), set mapping (the same
target set to a two-key mapping), delete (that entry removed), append and
insert at 0 (into a sequence), rename (the scalar entry's key) and new
top-level key. Targets are chosen from the text by PyYAML's composer (so the
same for both libraries): the middle one, in document order (with --targets N,
N of them spread through the file, the middle one among them), of the entries
with a plain (or, as in JSON, double-quoted) word key in mappings without
merge keys or repeated keys, not reached through an anchored or aliased node.
"Own lines" are the lines from the entry's key (or the sequence's key) through
its value's last line, and for a block sequence the comment lines after it
that stand right of its dashes (its last item's); a
delete may also take the comment lines directly above, the comment lines
below that stand right of its key (and, for the first key
of an item on its dash line, the next key's line, which moves up onto the
dash line; for the last entry of a flow mapping, the line of the entry before
it, whose comma goes), an insertion goes
between those lines or right after them, a new top-level key after the root's
last entry and before the next document. The edit may write its own lines
anew, as long as every line before them and every line after them stays. An edit counts when the text outside
those lines is byte for byte the same and the text loads (vesk_yaml.safe_load)
to the original value with the edit applied in Python. ruamel.yaml keeps
quotes, a leading "---" and long lines (width 4096); its indentation is its
default.

Needs PyYAML (target choice) and ruamel.yaml (pip install pyyaml ruamel.yaml).
"""

import argparse
import copy
import io
import json
import os
import pathlib
import random
import re
import statistics
import subprocess
import sys
import time
import zipfile

import vesk_yaml

try:
    import yaml as pyyaml
    from ruamel.yaml import YAML
except ImportError:
    sys.exit("PyYAML and ruamel.yaml are needed: pip install pyyaml ruamel.yaml")

KINDS = ["set scalar", "set mapping", "delete", "append", "insert at 0", "rename",
         "new top-level key"]
SET_VALUE = "edited value"
MAP_VALUE = {"x": 1, "y": "two"}
NEW_KEY, NEW_VALUE = "added_key", "added value"
RENAME_SUFFIX = "_renamed"


def timed(work):
    start = time.perf_counter()
    result = work()
    return time.perf_counter() - start, result


# --------------------------------------------------------------------------
# The cost curve


SHAPES = ["flat", "nested", "merged"]


def keyed_text(n, shape):
    """A document of `n` keys, scalar entries with every tenth a two-item
    block sequence: all in the root mapping ("flat"), or ten to a group
    mapping under the root ("nested", the usual shape of a large file),
    or nested with every tenth group merging a mapping of defaults
    ("merged", as CI files and compose files share settings)."""
    parts = ["defaults: &defaults\n  retries: 3\n  timeout: 30\n"] if shape == "merged" else []
    pad = "" if shape == "flat" else "  "
    for i in range(n):
        if shape != "flat" and i % 10 == 0:
            parts.append(f"g{i // 10}:\n")
            if shape == "merged" and i % 100 == 0:
                parts.append(f"{pad}<<: *defaults\n")
        if i % 10 == 9:
            parts.append(f"{pad}k{i}:\n{pad}  - a\n{pad}  - b\n")
        else:
            parts.append(f"{pad}k{i}: value {i}\n")
    return "".join(parts)


def key_path(shape, i):
    return [f"k{i}"] if shape == "flat" else [f"g{i // 10}", f"k{i}"]


def curve_targets(n, count, rng):
    scalars = [i for i in range(n) if i % 10 != 9]
    lists = [i for i in range(n) if i % 10 == 9]
    return rng.sample(scalars, min(count, len(scalars))), \
        rng.sample(lists, min(count, len(lists)))


CURVE_KINDS = KINDS + ["with doc: set"]


# Edits of own keys of the mappings that merge the defaults (one group in
# ten of the merged document): a key taken out may let a merged value show
# through, so these follow the merges; the medians of the kinds above,
# nine in ten of whose targets merge nothing, do not show what they cost.
MERGING_KINDS = ["delete, merging", "rename, merging", "new key, merging"]


def merging_targets(n, count, rng):
    """Scalar keys of the groups that merge the defaults."""
    keys = [i for i in range(n) if i % 10 != 9 and (i // 10) % 10 == 0]
    return rng.sample(keys, min(count, len(keys)))


def vesk_curve_edit(kind, doc, shape, i, j):
    path, seq = key_path(shape, i), key_path(shape, j)
    if kind == "delete, merging":
        doc._delete_path(path)
    elif kind == "rename, merging":
        doc._rename_path(path, f"k{i}{RENAME_SUFFIX}")
    elif kind == "new key, merging":
        doc._set_path(path[:-1] + [f"new{i}"], i)
    elif kind == "set scalar":
        doc._set_path(path, SET_VALUE)
    elif kind == "set mapping":
        doc._set_path(path, MAP_VALUE)
    elif kind == "delete":
        doc._delete_path(path)
    elif kind == "append":
        doc._append_path(seq, "c")
    elif kind == "insert at 0":
        doc._insert_path(seq, 0, "c")
    elif kind == "rename":
        doc._rename_path(path, f"k{i}{RENAME_SUFFIX}")
    elif kind == "new top-level key":
        doc[f"new{i}"] = i
    else:
        with doc:
            doc._set_path(path, SET_VALUE)


def ruamel_curve_edit(kind, data, shape, i, j):
    path, seq = key_path(shape, i), key_path(shape, j)
    parent = walk_path(data, path[:-1])
    key = path[-1]
    if kind in ("set scalar", "with doc: set"):
        parent[key] = SET_VALUE
    elif kind == "set mapping":
        parent[key] = dict(MAP_VALUE)
    elif kind == "delete":
        del parent[key]
    elif kind == "append":
        walk_path(data, seq).append("c")
    elif kind == "insert at 0":
        walk_path(data, seq).insert(0, "c")
    elif kind == "rename":
        ruamel_rename(parent, key, f"k{i}{RENAME_SUFFIX}")
    else:
        data[f"new{i}"] = i


def ruamel_rename(mapping, old, new):
    position = list(mapping.keys()).index(old)
    mapping.insert(position, new, mapping.pop(old))


def print_first_edits(firsts, kinds, sizes, header):
    """The first edit of a freshly parsed document, apart from the median:
    it alone meets the text unedited (one sample each, so noisier)."""
    print("first edit after parse(), microseconds")
    print(header)
    for kind in kinds:
        row = [firsts[kind, n] * 1e6 for n in sizes]
        print(f"{kind:<18}" + "".join(f"{c:12.1f}" for c in row) + f"{row[-1] / row[0]:11.1f}")


def per_edit(edit, targets):
    costs = []
    for i, j in targets:
        costs.append(timed(lambda: edit(i, j))[0])
    return statistics.median(costs)


CURVE_PARTS = SHAPES + ["sequence", "flow sequence", "chain"]


def run_curve(args):
    parts = args.part or CURVE_PARTS
    for shape in SHAPES:
        if shape in parts:
            run_curve_shape(args, shape)
    if "sequence" in parts:
        run_curve_sequence(args)
    if "flow sequence" in parts:
        run_curve_sequence(args, flow=True)
    if "chain" in parts:
        run_chain(args)


SEQUENCE_KINDS = ["set item", "set item mapping", "delete item", "append", "insert at 0",
                  "insert at i", "in a set item", "with doc: set"]
# "in a set item": a key set inside an item that an earlier edit (not
# timed, all targets first) set to a mapping, without source() between.
SET_FIRST = {"in a set item"}


def sequence_text(n, flow=False):
    """One block sequence of `n` scalar items under one key, or one flow
    sequence on the key's line."""
    if flow:
        return "items: [" + ", ".join(f"value {i}" for i in range(n)) + "]\n"
    return "items:\n" + "".join(f"  - value {i}\n" for i in range(n))


def sequence_edit(kind, items, i):
    """The edit of item `i` (or at it) through `items`: a document or
    ruamel.yaml's list; `i` stays below the length however many items the
    deletes took."""
    if kind in ("set item", "with doc: set"):
        items[i] = SET_VALUE
    elif kind == "set item mapping":
        items[i] = dict(MAP_VALUE)
    elif kind == "delete item":
        del items[i]
    elif kind == "in a set item":
        items[i]["x"] = 2
    elif kind == "append":
        items.append("c")
    elif kind == "insert at 0":
        items.insert(0, "c")
    else:
        items.insert(i, "c")


def vesk_sequence_edit(kind, doc, i):
    path = ["items", i]
    if kind in ("set item", "set item mapping"):
        doc._set_path(path, SET_VALUE if kind == "set item" else MAP_VALUE)
    elif kind == "delete item":
        doc._delete_path(path)
    elif kind == "in a set item":
        doc._set_path(path + ["x"], 2)
    elif kind == "append":
        doc._append_path(["items"], "c")
    elif kind == "insert at 0":
        doc._insert_path(["items"], 0, "c")
    elif kind == "insert at i":
        doc._insert_path(["items"], i, "c")
    else:
        with doc:
            doc._set_path(path, SET_VALUE)


def run_curve_sequence(args, flow=False):
    """Edits of one long block (or flow) sequence: setting, removing and
    adding items must not read the other items, except to move those after
    the place; in a flow sequence an item goes in beside the items earlier
    edits put at its place."""
    sizes = [10 ** e for e in range(3, 7) if 10 ** e <= args.max_keys]
    style = "flow sequence on its key's line" if flow else "sequence"
    print(f"Cost of one edit, a {style} of n items under one key (median of {args.edits} edits "
          "on one document, each at another position in its first half), microseconds; "
          "source() after them, ms")
    header = f"{'kind':<18}" + "".join(f"{n:>12,}" for n in sizes) + f"{'last/first':>11}"
    rng = random.Random(5)
    ours = {}
    firsts = {}
    sources = {}
    for n in sizes:
        text = sequence_text(n, flow)
        targets = rng.sample(range(n // 2), min(args.edits, n // 2))
        for kind in SEQUENCE_KINDS:
            doc = None  # released before the next load (see run_curve_shape)
            doc = vesk_yaml.parse(text)
            if kind not in SET_FIRST:
                firsts[kind, n] = timed(lambda: vesk_sequence_edit(kind, doc, targets[0]))[0]
            for i in targets if kind in SET_FIRST else ():
                doc._set_path(["items", i], MAP_VALUE)
            ours[kind, n] = per_edit(lambda i, _: vesk_sequence_edit(kind, doc, i),
                                     [(i, None) for i in targets[kind not in SET_FIRST:]])
            sources[kind, n] = timed(doc.source)[0]
            if vesk_yaml.safe_load(doc.source()) != doc.to_dict():
                sys.exit(f"{kind}: the edited sequence's text reloads otherwise")
    print("vesk_yaml")
    print(header)
    for kind in SEQUENCE_KINDS:
        row = [ours[kind, n] * 1e6 for n in sizes]
        print(f"{kind:<18}" + "".join(f"{c:12.1f}" for c in row) + f"{row[-1] / row[0]:11.1f}")
    row = [statistics.median(sources[k, n] for k in SEQUENCE_KINDS) * 1e3 for n in sizes]
    print(f"{'source() ms':<18}" + "".join(f"{c:12.2f}" for c in row))
    print_first_edits(firsts, [k for k in SEQUENCE_KINDS if k not in SET_FIRST], sizes, header)
    peer_sizes = [n for n in sizes if n <= args.ruamel_max]
    if not peer_sizes:
        return
    print("ruamel.yaml (round-trip): the same edits of the loaded list, microseconds")
    print(f"{'kind':<18}" + "".join(f"{n:>12,}" for n in peer_sizes))
    rng = random.Random(5)
    peer = {}
    for n in peer_sizes:
        text = sequence_text(n, flow)
        targets = rng.sample(range(n // 2), min(args.edits, n // 2))
        for kind in SEQUENCE_KINDS[:-1]:
            # A fresh load: deepcopy of its commented list costs more still.
            items = YAML().load(text)["items"]
            for i in targets if kind in SET_FIRST else ():
                items[i] = dict(MAP_VALUE)
            peer[kind, n] = per_edit(lambda i, _: sequence_edit(kind, items, i),
                                     [(i, None) for i in targets])
    for kind in SEQUENCE_KINDS[:-1]:
        print(f"{kind:<18}" + "".join(f"{peer[kind, n] * 1e6:12.1f}" for n in peer_sizes))


CHAIN_KINDS = ["set scalar", "delete", "append", "rename", "new top-level key"]
# Chains into one block sequence of as many items: inserts at random places
# (at k = 5*10^4 a third of the items are new, so many go next to one),
# inserts all at one index, and appends. "among appends": appends, then the
# timed edits are a set, a delete or an insert at a random place among the
# items the appends added (all of them pending).
SEQUENCE_CHAIN_KINDS = ["insert at random", "insert at index 5", "append", "among appends"]


def among_appends_edit(doc, rng, written, size):
    """A set, a delete or an insert at a random place among the items after
    the `written` ones; size[0] is the sequence's length, kept."""
    i = rng.randrange(written, size[0])
    edit = rng.randrange(3)
    if edit == 0:
        doc._set_path(["items", i], SET_VALUE)
    elif edit == 1:
        doc._delete_path(["items", i])
        size[0] -= 1
    else:
        doc._insert_path(["items"], i, "c")
        size[0] += 1


def sequence_chain_edit(kind, doc, rng, length):
    if kind == "insert at random":
        doc._insert_path(["items"], rng.randint(0, length), "c")
    elif kind == "insert at index 5":
        doc._insert_path(["items"], 5, "c")
    else:
        doc._append_path(["items"], "c")


def among_new_keys_edit(doc, rng, keys, timed_part):
    """New keys of one nested mapping; timed: a set, a delete or a rename
    of one of them at a random place (all pending)."""
    if not timed_part:
        keys.append(f"new{len(keys)}")
        doc._set_path(["g0", keys[-1]], len(keys))
        return
    at = rng.randrange(len(keys))
    edit = rng.randrange(3)
    if edit == 0:
        doc._set_path(["g0", keys[at]], SET_VALUE)
    elif edit == 1:
        doc._delete_path(["g0", keys.pop(at)])
    else:
        renamed = keys[at] + "r"
        doc._rename_path(["g0", keys[at]], renamed)
        keys[at] = renamed


def run_chain(args):
    """What an edit costs after k earlier edits of the same document, and
    source() after them: the pending edits are pieces over the loaded text,
    so both should grow with k alone, not with the document. New top-level
    keys all go in at one place, the end of the text, one after another."""
    n = min(args.max_keys, 10 ** 5)
    counts = [k for k in (100, 1000, 10 ** 4, 5 * 10 ** 4) if k <= n // 2]
    print(f"Edits in a chain, nested document of {n:,} keys: microseconds for one edit after "
          "k earlier ones (mean of the last tenth of the chain); source() after the chain, ms")
    print(f"{'kind':<18}" + "".join(f"{'k=' + format(k, ','):>12}" for k in counts)
          + f"{'last/first':>11}")
    text = keyed_text(n, "nested")
    warm = vesk_yaml.parse(text)  # the first large source() also maps its memory
    vesk_curve_edit("set scalar", warm, "nested", 0, 9)
    warm.source()
    rng = random.Random(11)
    scalars, lists = curve_targets(n, counts[-1], rng)
    sources = []
    for kind in CHAIN_KINDS:
        row = []
        for k in counts:
            doc = None  # released before the next load (see run_curve_shape)
            doc = vesk_yaml.parse(text)
            targets = list(zip(scalars[:k], lists * (k // max(len(lists), 1) + 1)))
            tail = max(k // 10, 1)
            for i, j in targets[:-tail]:
                vesk_curve_edit(kind, doc, "nested", i, j)
            spent = timed(lambda: [vesk_curve_edit(kind, doc, "nested", i, j)
                                   for i, j in targets[-tail:]])[0]
            row.append(spent / tail * 1e6)
            if kind == CHAIN_KINDS[0]:
                sources.append(timed(doc.source)[0] * 1e3)
        print(f"{kind:<18}" + "".join(f"{c:12.1f}" for c in row) + f"{row[-1] / row[0]:11.1f}")
    row = []
    for k in counts:
        doc = None
        doc = vesk_yaml.parse(text)
        rng = random.Random(k)
        keys = []
        tail = max(k // 10, 1)
        for _ in range(k - tail):
            among_new_keys_edit(doc, rng, keys, False)
        spent = timed(lambda: [among_new_keys_edit(doc, rng, keys, True) for _ in range(tail)])[0]
        row.append(spent / tail * 1e6)
        if vesk_yaml.safe_load(doc.source()) != doc.to_dict():
            sys.exit("among new keys: the edited mapping's text reloads otherwise")
    print(f"{'among new keys':<18}" + "".join(f"{c:12.1f}" for c in row)
          + f"{row[-1] / row[0]:11.1f}")
    print(f"{'source() ms':<18}" + "".join(f"{c:12.2f}" for c in sources))
    print(f"The same for edits of one block sequence of {n:,} items, all pending")
    text = sequence_text(n)
    for kind in SEQUENCE_CHAIN_KINDS:
        row = []
        for k in counts:
            doc = None
            doc = vesk_yaml.parse(text)
            rng = random.Random(k)
            tail = max(k // 10, 1)
            for e in range(k - tail):
                sequence_chain_edit(kind, doc, rng, n + e)
            if kind == "among appends":
                size = [n + k - tail]
                spent = timed(lambda: [among_appends_edit(doc, rng, n, size)
                                       for e in range(k - tail, k)])[0]
            else:
                spent = timed(lambda: [sequence_chain_edit(kind, doc, rng, n + e)
                                       for e in range(k - tail, k)])[0]
            row.append(spent / tail * 1e6)
            if vesk_yaml.safe_load(doc.source()) != doc.to_dict():
                sys.exit(f"{kind}: the edited sequence's text reloads otherwise")
        print(f"{kind:<18}" + "".join(f"{c:12.1f}" for c in row) + f"{row[-1] / row[0]:11.1f}")


def run_curve_shape(args, shape):
    sizes = [10 ** e for e in range(3, 7) if 10 ** e <= args.max_keys]
    print(f"Cost of one edit, {shape} document (median of {args.edits} edits on one document, "
          "each on another target), microseconds; source() after them, ms")
    header = f"{'kind':<18}" + "".join(f"{n:>12,}" for n in sizes) + f"{'last/first':>11}"
    rng = random.Random(7)
    texts = {n: keyed_text(n, shape) for n in sizes}
    ours = {}
    firsts = {}
    sources = {}
    for n in sizes:
        scalars, lists = curve_targets(n, args.edits, rng)
        targets = list(zip(scalars, lists * (len(scalars) // max(len(lists), 1) + 1)))
        for kind in CURVE_KINDS:
            # The last kind's document goes before this one is loaded: freed
            # after the load, the first edit of a 10^6-key document took
            # milliseconds that went with that release (with it released
            # first, 0.15 to 0.25 ms like the later kinds' first edits).
            doc = None
            doc = vesk_yaml.parse(texts[n])
            firsts[kind, n] = timed(lambda: vesk_curve_edit(kind, doc, shape, *targets[0]))[0]
            ours[kind, n] = per_edit(lambda i, j: vesk_curve_edit(kind, doc, shape, i, j),
                                     targets[1:])
            sources[kind, n] = timed(doc.source)[0]
        if shape == "merged":
            merging = merging_targets(n, args.edits, random.Random(13))
            for kind in MERGING_KINDS:
                doc = None
                doc = vesk_yaml.parse(texts[n])
                firsts[kind, n] = timed(lambda: vesk_curve_edit(kind, doc, shape, merging[0], 0))[0]
                ours[kind, n] = per_edit(lambda i, _: vesk_curve_edit(kind, doc, shape, i, 0),
                                         [(i, None) for i in merging[1:]])
    kinds = CURVE_KINDS + (MERGING_KINDS if shape == "merged" else [])
    print("vesk_yaml")
    print(header)
    for kind in kinds:
        row = [ours[kind, n] * 1e6 for n in sizes]
        print(f"{kind:<18}" + "".join(f"{c:12.1f}" for c in row) + f"{row[-1] / row[0]:11.1f}")
    print_first_edits(firsts, kinds, sizes, header)
    row = [statistics.median(sources[k, n] for k in KINDS) * 1e3 for n in sizes]
    print(f"{'source() ms':<18}" + "".join(f"{c:12.2f}" for c in row))
    parse_ms = [timed(lambda: vesk_yaml.parse(texts[n]))[0] * 1e3 for n in sizes]
    print(f"{'parse() ms':<18}" + "".join(f"{c:12.2f}" for c in parse_ms))

    peer_sizes = [n for n in sizes if n <= args.ruamel_max]
    if not peer_sizes:
        return
    print("ruamel.yaml (round-trip): the same edits of the loaded data, microseconds; "
          "dump after them, ms")
    print(f"{'kind':<18}" + "".join(f"{n:>12,}" for n in peer_sizes))
    peer = {}
    dumps = {}
    rng = random.Random(7)
    for n in peer_sizes:
        scalars, lists = curve_targets(n, args.edits, rng)
        targets = list(zip(scalars, lists * (len(scalars) // max(len(lists), 1) + 1)))
        yaml = YAML()
        loaded = yaml.load(texts[n])
        for kind in KINDS:
            data = copy.deepcopy(loaded) if kind != KINDS[-1] else loaded
            peer[kind, n] = per_edit(lambda i, j: ruamel_curve_edit(kind, data, shape, i, j),
                                     targets)
            if kind == KINDS[0]:
                stream = io.StringIO()
                dumps[n] = timed(lambda: yaml.dump(data, stream))[0]
    for kind in KINDS:
        print(f"{kind:<18}" + "".join(f"{peer[kind, n] * 1e6:12.1f}" for n in peer_sizes))
    print(f"{'dump() ms':<18}" + "".join(f"{dumps[n] * 1e3:12.1f}" for n in peer_sizes))
    print(f"{'source/dump':<18}" + "".join(
        f"{statistics.median(sources[k, n] for k in KINDS) / dumps[n]:12.4f}"
        for n in peer_sizes))


# --------------------------------------------------------------------------
# Generated layouts

WORDS = ["alpha", "beta", "gamma", "delta", "name", "image", "port", "host", "path", "mode",
         "user", "level", "retries", "timeout", "enabled", "region", "tier", "owner"]


def random_scalar(rng):
    pick = rng.random()
    if pick < 0.45:
        return f"{rng.choice(WORDS)}-{rng.randrange(100)}"
    if pick < 0.7:
        return str(rng.randrange(10000))
    if pick < 0.85:
        return f'"{rng.choice(WORDS)} {rng.randrange(10)}"'
    return f"'{rng.choice(WORDS)}:{rng.randrange(10)}'"


class LayoutWriter:
    """Writes a random config-like document in one layout: `step` columns per
    level, sequences indented under their key or not, flow values, anchors on
    items and keys, comment lines and blank lines between entries."""

    def __init__(self, rng, step=2, indentless=False, flow=False, anchors=False,
                 explicit=False):
        self.rng, self.step, self.indentless = rng, step, indentless
        self.flow, self.anchors, self.explicit = flow, anchors, explicit
        self.lines = []
        self.anchor_count = 0

    def anchor(self):
        self.anchor_count += 1
        return f"&a{self.anchor_count} "

    def keys(self, count):
        return [f"{w}{i}" for i, w in enumerate(self.rng.sample(WORDS, count))]

    def mapping(self, col, depth, first_prefix=None):
        rng = self.rng
        for n, key in enumerate(self.keys(rng.randrange(2, 6))):
            pad = first_prefix if (n == 0 and first_prefix is not None) else " " * col
            if depth == 0 and n > 0 and rng.random() < 0.4:
                self.lines.append("")
            if rng.random() < 0.15:
                self.lines.append(" " * col + f"# about {key}")
            key_text = (self.anchor() if self.anchors and rng.random() < 0.15 else "") + key
            shape = rng.random() if depth < 3 else 0.0
            trailing = "  # note" if rng.random() < 0.1 else ""
            if self.explicit and rng.random() < 0.3:
                # The key after "?" (a long one, or one over several lines),
                # its value after ":".
                if rng.random() < 0.3:
                    self.lines.append(f"{pad}? |")
                    self.lines.append(" " * (col + self.step) + f"{key} written")
                    self.lines.append(" " * (col + self.step) + "over two lines")
                else:
                    self.lines.append(f"{pad}? {key_text}/with/a/long/path/{rng.randrange(100)}")
                if shape < 0.5:
                    self.lines.append(" " * col + f": {random_scalar(rng)}{trailing}")
                elif shape < 0.8:
                    self.lines.append(" " * col + f":{trailing}")
                    self.mapping(col + self.step, depth + 1)
                else:
                    self.lines.append(" " * col + f":{trailing}")
                    self.sequence(col + self.step, depth + 1)
                continue
            if shape < 0.5:
                self.lines.append(f"{pad}{key_text}: {random_scalar(rng)}{trailing}")
            elif self.flow and shape < 0.62:
                items = ", ".join(random_scalar(rng) for _ in range(rng.randrange(0, 4)))
                self.lines.append(f"{pad}{key_text}: [{items}]{trailing}")
            elif self.flow and shape < 0.7:
                pairs = ", ".join(f"{k}: {random_scalar(rng)}" for k in self.keys(2))
                self.lines.append(f"{pad}{key_text}: {{{pairs}}}{trailing}")
            elif shape < 0.8:
                self.lines.append(f"{pad}{key_text}:{trailing}")
                self.mapping(col + self.step, depth + 1)
            else:
                self.lines.append(f"{pad}{key_text}:{trailing}")
                dash = col if self.indentless else col + self.step
                self.sequence(dash, depth + 1)

    def sequence(self, dash, depth):
        rng = self.rng
        of_mappings = rng.random() < 0.5
        for _ in range(rng.randrange(1, 5)):
            prefix = " " * dash + "- "
            if self.anchors and rng.random() < 0.25:
                if of_mappings and rng.random() < 0.5:
                    # Properties alone on the dash line, the mapping below.
                    self.lines.append(" " * dash + "- " + self.anchor().rstrip())
                    self.mapping(dash + self.step, depth + 1)
                    continue
                prefix += self.anchor()
            if of_mappings and depth < 3:
                self.mapping(dash + 2, depth + 1, first_prefix=prefix)
            else:
                self.lines.append(prefix + random_scalar(rng))

    def text(self, newline="\n"):
        return newline.join(self.lines) + newline


def json_text(rng):
    """A JSON document as JSON writers lay it out: an entry per line, arrays
    of scalars on one line or one item per line."""
    inline = rng.random() < 0.5

    def scalar():
        return rng.choice([f"{rng.choice(WORDS)}-{rng.randrange(100)}", rng.randrange(10000),
                           True, None, f"{rng.choice(WORDS)} {rng.randrange(10)}"])

    def value(depth):
        pick = rng.random()
        if depth < 3 and pick < 0.25:
            return {f"{w}{i}": value(depth + 1)
                    for i, w in enumerate(rng.sample(WORDS, rng.randrange(1, 5)))}
        if depth < 3 and pick < 0.4:
            return [scalar() if inline else value(depth + 1) for _ in range(rng.randrange(1, 4))]
        return scalar()

    def layout(node, level):
        pad, end = "  " * (level + 1), "  " * level
        if isinstance(node, dict):
            parts = [f"{pad}{json.dumps(k)}: {layout(v, level + 1)}" for k, v in node.items()]
            return "{\n" + ",\n".join(parts) + "\n" + end + "}"
        if isinstance(node, list):
            if inline and not any(isinstance(v, (dict, list)) for v in node):
                return "[" + ", ".join(json.dumps(v) for v in node) + "]"
            return "[\n" + ",\n".join(pad + layout(v, level + 1) for v in node) + "\n" + end + "]"
        return json.dumps(node)

    data = {f"{w}{i}": value(0) for i, w in enumerate(rng.sample(WORDS, rng.randrange(3, 8)))}
    return layout(data, 0) + "\n"


def layout_texts(layout, count, seed):
    rng = random.Random(seed)
    texts = []
    for _ in range(count):
        if layout == "JSON":
            texts.append(json_text(rng))
            continue
        if layout == "streams":
            docs = []
            for _ in range(rng.randrange(2, 5)):
                writer = LayoutWriter(rng)
                writer.mapping(0, 0)
                docs.append("---\n" + writer.text())
            texts.append("".join(docs))
            continue
        writer = LayoutWriter(
            rng,
            step=4 if layout == "four columns" else 2,
            indentless=layout == "indentless sequences",
            flow=layout == "flow values",
            anchors=layout == "anchored items",
            explicit=layout == "explicit keys",
        )
        writer.mapping(0, 0)
        texts.append(writer.text("\r\n" if layout == "CRLF" else "\n"))
    return texts


LAYOUTS = ["two columns", "indentless sequences", "four columns", "CRLF", "flow values",
           "anchored items", "streams", "explicit keys", "JSON"]


# --------------------------------------------------------------------------
# Targets and confinement

PLAIN_WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_.-]*\Z")
RETYPED_WORDS = {"y", "n", "yes", "no", "on", "off", "true", "false", "null"}


def split_lines(text):
    """Lines with their line feeds ('\\r\\n' stays at the end of its line)."""
    parts = text.split("\n")
    return [part + "\n" for part in parts[:-1]] + ([parts[-1]] if parts[-1] else [])


def word_key(node):
    # Double-quoted keys are the keys of JSON documents.
    return (isinstance(node, pyyaml.ScalarNode) and node.style in (None, "", '"')
            and node.tag == "tag:yaml.org,2002:str" and PLAIN_WORD.match(node.value)
            and node.value.lower() not in RETYPED_WORDS)


def last_line(node):
    """The line of the last byte of `node`'s text."""
    if isinstance(node, pyyaml.MappingNode) and not node.flow_style and node.value:
        return last_line(node.value[-1][1])
    if isinstance(node, pyyaml.SequenceNode) and not node.flow_style and node.value:
        return last_line(node.value[-1])
    end = node.end_mark
    line = end.line
    if end.column == 0 and line > node.start_mark.line:
        line -= 1
    return line


class Target:
    """An edit target: the document's position in the stream, the path from
    its root, and the own lines of the edit (first and last, 0-based)."""

    def __init__(self, doc, path, first, last, key=None):
        self.doc, self.path, self.first, self.last, self.key = doc, path, first, last, key


def find_targets(text, per_kind=1):
    """The targets of each edit kind in `text` (an empty list where it has
    none): the middle candidate, and with `per_kind` above 1 that many spread
    through the text, so that one file tries several places."""
    roots = list(pyyaml.compose_all(text, Loader=pyyaml.CSafeLoader))
    shared = set()
    seen = set()

    def mark(node):
        if id(node) in seen:
            shared.add(id(node))
            return
        seen.add(id(node))
        if isinstance(node, pyyaml.MappingNode):
            for k, v in node.value:
                mark(k)
                mark(v)
        elif isinstance(node, pyyaml.SequenceNode):
            for v in node.value:
                mark(v)

    for root in roots:
        mark(root)

    entries, sequences, tops = [], [], []
    lines = split_lines(text)

    def on_dash_line(key):
        """Whether `key` is the first key of a mapping that is a sequence item
        written on its dash's line ("- name: x")."""
        # (A byte-order mark is no column of the first line.)
        before = lines[key.start_mark.line].lstrip("\ufeff")[:key.start_mark.column].strip()
        return before.startswith("-")

    def ends_in_alias(node):
        """Whether the text of `node` may end in an alias, whose marks are
        its anchor's (PyYAML hands out the anchored node again), so that
        last_line cannot tell where `node` ends."""
        while True:
            if id(node) in shared:
                return True
            if isinstance(node, pyyaml.MappingNode) and not node.flow_style and node.value:
                node = node.value[-1][1]
            elif isinstance(node, pyyaml.SequenceNode) and not node.flow_style and node.value:
                node = node.value[-1]
            else:
                return False

    def with_comments_right_of(column, last):
        """`last` moved over the comment lines after it (blank lines between
        them aside) that stand right of `column`."""
        n = last + 1
        while n < len(lines):
            line = lines[n]
            body = line.lstrip(" ")
            if body.strip():
                if not body.startswith("#") or len(line) - len(body) <= column:
                    break
                last = n
            n += 1
        return last

    def with_item_comments_below(sequence, last):
        """Comment lines after a block sequence that stand right of its
        dashes belong to its last item: an append may go after them."""
        if sequence.flow_style:
            return last
        return with_comments_right_of(sequence.start_mark.column, last)

    def walk(node, d, path, clean):
        if id(node) in shared:
            return
        if isinstance(node, pyyaml.MappingNode):
            keys = [k.value for k, _ in node.value if isinstance(k, pyyaml.ScalarNode)]
            plain = (len(set(keys)) == len(node.value) and "<<" not in keys)
            for n, (k, v) in enumerate(node.value):
                if not (plain and clean and word_key(k)) or id(v) in shared:
                    continue
                p = path + [k.value]
                own = (k.start_mark.line, last_line(v))
                if isinstance(v, pyyaml.ScalarNode):
                    # Deleting the key on a dash line moves the next key up
                    # onto that line: the next key's line is the delete's too.
                    moved = (node.value[n + 1][0].start_mark.line
                             if n + 1 < len(node.value) and on_dash_line(k) else own[1])
                    # Deleting the last entry of a flow mapping takes the
                    # comma after the entry before it, on that entry's line.
                    first = own[0]
                    if node.flow_style and n > 0 and n + 1 == len(node.value):
                        first = min(first, last_line(node.value[n - 1][1]))
                    # Comment lines below a block entry that stand right of
                    # its key are its own (a trailing comment run on, or a
                    # commented-out value): a delete may take them.
                    gone = max(moved, own[1])
                    if not node.flow_style:
                        gone = with_comments_right_of(k.start_mark.column, gone)
                    entries.append((d, p, own, len(node.value), keys, gone, first))
                elif isinstance(v, pyyaml.SequenceNode) and not ends_in_alias(v):
                    sequences.append((d, p, (own[0], with_item_comments_below(v, own[1]))))
                walk(v, d, p, clean)
        elif isinstance(node, pyyaml.SequenceNode):
            for i, v in enumerate(node.value):
                if not isinstance(v, pyyaml.ScalarNode):
                    walk(v, d, path + [i], clean)

    for d, root in enumerate(roots):
        walk(root, d, [], True)
        if isinstance(root, pyyaml.MappingNode) and root.value and id(root) not in shared:
            keys = [k.value for k, _ in root.value if isinstance(k, pyyaml.ScalarNode)]
            if "<<" not in keys and NEW_KEY not in keys:
                tops.append((d, root.value[-1][0].start_mark.line, last_line(root)))

    def with_comments_above(first):
        while first > 0 and lines[first - 1].strip().startswith("#"):
            first -= 1
        return first

    def with_blank_lines_around(first, last):
        """A removed entry's own lines include the blank lines that set it
        apart from its neighbours: taking it out may take them too, so
        that its neighbours stay as far apart as they were."""
        while first > 0 and not lines[first - 1].strip():
            first -= 1
        while last + 1 < len(lines) and not lines[last + 1].strip():
            last += 1
        return first, last

    def spread(candidates):
        """The middle candidate first, then up to `per_kind - 1` more spaced
        evenly through the rest, in document order."""
        if not candidates:
            return []
        middle = len(candidates) // 2
        picks = [middle]
        if per_kind > 1:
            step = len(candidates) / per_kind
            picks += sorted({int(n * step) for n in range(per_kind)} - {middle})
        return [candidates[n] for n in picks[:per_kind]]

    targets = {kind: [] for kind in KINDS}
    for d, p, (a, b), _, _, _, _ in spread(entries):
        targets["set scalar"].append(Target(d, p, a, b))
        targets["set mapping"].append(Target(d, p, a, b))
    renamable = [e for e in entries if e[1][-1] + RENAME_SUFFIX not in e[4]]
    for d, p, (a, b), _, _, _, _ in spread(renamable):
        targets["rename"].append(Target(d, p, a, b))
    deletable = [e for e in entries if e[3] >= 2]
    for d, p, _, _, _, b, a in spread(deletable):
        targets["delete"].append(Target(d, p, *with_blank_lines_around(with_comments_above(a), b)))
    for d, p, (a, b) in spread(sequences):
        targets["append"].append(Target(d, p, a, b))
        targets["insert at 0"].append(Target(d, p, a, b))
    for d, after, last in spread(tops):
        end = len(lines)
        for n in range(last + 1, len(lines)):
            if lines[n].startswith(("---", "...")):
                end = n
                break
        targets["new top-level key"].append(Target(d, [], after, end - 1))
    return targets


def confined(old, new, target):
    """Whether `new` is `old` with only the target's own lines replaced: the
    lines before them and the lines after them are both kept. (Trimming the
    common head and tail instead misplaces the change where an own line
    repeats the next line outside, as "# a comment" above two entries.)"""
    # A byte-order mark stays in front of whatever line comes first.
    if old.startswith("\ufeff") != new.startswith("\ufeff"):
        return False
    a, b = split_lines(old.removeprefix("\ufeff")), split_lines(new.removeprefix("\ufeff"))
    head, tail = a[:target.first], a[target.last + 1:]
    return (len(b) >= len(head) + len(tail) and b[:len(head)] == head
            and b[len(b) - len(tail):] == tail)


def walk_path(data, path):
    for segment in path:
        data = data[segment]
    return data


def edit_value(kind, data, path, sequence_item):
    """Applies the edit to plain Python data (the expected value)."""
    if kind == "new top-level key":
        data[NEW_KEY] = NEW_VALUE
        return
    parent = walk_path(data, path[:-1])
    key = path[-1]
    if kind == "set scalar":
        parent[key] = SET_VALUE
    elif kind == "set mapping":
        parent[key] = dict(MAP_VALUE)
    elif kind == "delete":
        del parent[key]
    elif kind == "append":
        parent[key].append(sequence_item)
    elif kind == "insert at 0":
        parent[key].insert(0, sequence_item)
    elif kind == "rename":
        items = list(parent.items())
        parent.clear()
        for k, v in items:
            parent[key + RENAME_SUFFIX if k == key else k] = v


def new_item(data, path):
    seq = walk_path(data, path)
    if seq and isinstance(seq[0], dict):
        return {"name": "added", "value": 1}
    return "added item"


def vesk_edit(text, ndocs, kind, target, item):
    if ndocs > 1:
        doc = vesk_yaml.parse_all_docs(text)[target.doc]
    else:
        doc = vesk_yaml.parse(text)
    path = target.path
    if kind == "set scalar":
        doc._set_path(path, SET_VALUE)
    elif kind == "set mapping":
        doc._set_path(path, MAP_VALUE)
    elif kind == "delete":
        doc._delete_path(path)
    elif kind == "append":
        doc._append_path(path, item)
    elif kind == "insert at 0":
        doc._insert_path(path, 0, item)
    elif kind == "rename":
        doc._rename_path(path, path[-1] + RENAME_SUFFIX)
    else:
        doc[NEW_KEY] = NEW_VALUE
    return doc.source()


def ruamel_edit(text, ndocs, kind, target, item):
    yaml = YAML()
    yaml.preserve_quotes = True
    yaml.width = 4096  # long lines are not folded
    # A "---" before the first document stays.
    yaml.explicit_start = re.match(r"(?:[ \t]*(?:#[^\n]*)?\r?\n)*---", text) is not None
    docs = list(yaml.load_all(text))
    data = docs[target.doc]
    if kind == "rename":
        parent = walk_path(data, target.path[:-1])
        ruamel_rename(parent, target.path[-1], target.path[-1] + RENAME_SUFFIX)
    else:
        edit_value(kind, data, target.path, copy.deepcopy(item))
    stream = io.StringIO()
    if ndocs > 1:
        yaml.explicit_start = True
        yaml.dump_all(docs, stream)
    else:
        yaml.dump(data, stream)
    return stream.getvalue()


def load_all(text):
    return vesk_yaml.safe_loads(text)


class Tally:
    def __init__(self):
        self.files = 0
        self.skipped = 0
        self.counts = {(lib, kind, verdict): 0 for lib in ("vesk", "ruamel") for kind in KINDS
                       for verdict in ("confined", "changed more", "wrong value", "failed")}
        self.tried = dict.fromkeys(KINDS, 0)
        self.examples = {}

    def add(self, lib, kind, verdict, name):
        self.counts[lib, kind, verdict] += 1
        if lib == "vesk" and verdict != "confined":
            self.examples.setdefault((kind, verdict), []).append(name)


def measure_text(text, tally, name, peers=True, per_kind=1):
    try:
        values = load_all(text)
        targets = find_targets(text, per_kind)
        if len(values) != len(list(pyyaml.compose_all(text, Loader=pyyaml.CSafeLoader))):
            raise ValueError("document count")
        doc = vesk_yaml.parse_all_docs(text)[0] if len(values) > 1 else vesk_yaml.parse(text)
        if doc.source() != text:
            raise ValueError("not kept byte for byte")
    except Exception:
        tally.skipped += 1
        return
    tally.files += 1
    for kind in KINDS:
        for target in targets[kind]:
            measure_edit(text, values, kind, target, tally, name, peers)


def measure_edit(text, values, kind, target, tally, name, peers):
    try:
        expected = copy.deepcopy(values)
        data = expected[target.doc]
        item = new_item(data, target.path) if kind in ("append", "insert at 0") else None
        edit_value(kind, data, target.path, item)
    except Exception:
        return
    tally.tried[kind] += 1
    runners = [("vesk", vesk_edit)] + ([("ruamel", ruamel_edit)] if peers else [])
    for lib, run in runners:
        try:
            out = run(text, len(values), kind, target, item)
            if load_all(out) != expected:
                verdict = "wrong value"
            elif confined(text, out, target):
                verdict = "confined"
            else:
                verdict = "changed more"
        except Exception:
            verdict = "failed"
        where = name if len(values) == 1 and target.doc == 0 else f"{name} (document {target.doc})"
        tally.add(lib, kind, verdict, f"{where} {target.path}")


def print_tally(title, tally, peers=True, examples=0):
    print(f"{title}: {tally.files} files ({tally.skipped} left out: not loaded alike by "
          f"the three libraries or not kept byte for byte unedited)")
    print(f"  {'kind':<18}{'edits':>7}{'vesk confined':>15}{'ruamel confined':>17}"
          f"{'vesk wrong':>12}{'vesk failed':>13}")
    for kind in KINDS:
        n = tally.tried[kind]
        if n == 0:
            continue
        ours = tally.counts["vesk", kind, "confined"] / n * 100
        peer = (f"{tally.counts['ruamel', kind, 'confined'] / n * 100:16.1f}%" if peers
                else f"{'-':>17}")
        print(f"  {kind:<18}{n:7d}{ours:14.1f}%{peer}"
              f"{tally.counts['vesk', kind, 'wrong value']:12d}"
              f"{tally.counts['vesk', kind, 'failed']:13d}")
    for (kind, verdict), names in sorted(tally.examples.items()):
        for name in names[:examples]:
            print(f"    e.g. {kind}, {verdict}: {name}")


def run_layouts(args):
    print("Share of edits confined to their own lines, generated files "
          f"({args.files} per layout)")
    for n, layout in enumerate(LAYOUTS):
        tally = Tally()
        for k, text in enumerate(layout_texts(layout, args.files, seed=100 + n)):
            measure_text(text, tally, f"{layout} #{k}", peers=not args.no_ruamel,
                         per_kind=args.targets)
        print_tally(layout, tally, peers=not args.no_ruamel, examples=args.examples and args.examples_per_miss)


def corpus_files(folder):
    return sorted(p for p in pathlib.Path(folder).rglob("*")
                  if p.suffix in (".yaml", ".yml") and p.is_file())


def fetch_ansible(cache):
    """The YAML files of the `ansible` package, fetched once into `cache`."""
    cache = pathlib.Path(cache).expanduser()
    folder = cache / "ansible-yaml"
    if folder.is_dir() and any(folder.iterdir()):
        return folder
    cache.mkdir(parents=True, exist_ok=True)
    wheels = sorted(cache.glob("ansible-*.whl"))
    if not wheels:
        subprocess.run([sys.executable, "-m", "pip", "download", "--no-deps", "--only-binary",
                        ":all:", "-d", str(cache), "ansible"], check=True)
        wheels = sorted(cache.glob("ansible-*.whl"))
    with zipfile.ZipFile(wheels[-1]) as wheel:
        for name in wheel.namelist():
            if name.endswith((".yaml", ".yml")):
                wheel.extract(name, folder)
    return folder


# The same files rewritten as other editors save them: Windows line ends, a
# byte-order mark (files that already have one are left out of a variant).
VARIANTS = {
    "": lambda text: text,
    "with CRLF line ends": lambda text: None if "\r" in text else text.replace("\n", "\r\n"),
    "after a byte-order mark": lambda text: None if text.startswith("\ufeff") else "\ufeff" + text,
}


def run_corpus(folder, args):
    files = corpus_files(folder)
    if args.limit and len(files) > args.limit:
        files = [files[i * len(files) // args.limit] for i in range(args.limit)]
    texts = []
    for path in files:
        try:
            texts.append((path, path.read_bytes().decode("utf-8")))
        except (OSError, UnicodeDecodeError):
            texts.append((path, None))
    for variant, convert in VARIANTS.items():
        if variant and not args.line_ends:
            continue
        tally = Tally()
        for path, text in texts:
            text = convert(text) if text is not None else None
            if text is None:
                tally.skipped += 1
                continue
            measure_text(text, tally, str(path), peers=not args.no_ruamel,
                         per_kind=args.targets)
        print_tally(f"real files under {folder} {variant}".rstrip(), tally,
                    peers=not args.no_ruamel,
                    examples=args.examples and args.examples_per_miss)


# --------------------------------------------------------------------------
# One large file


def run_large(args):
    from safe_load_bench import config_text

    text = config_text(int(args.mb * 1_000_000))
    services = vesk_yaml.safe_load(text)["services"]
    middle = sorted(services)[len(services) // 2]
    path = ["services", middle, "env", "LOG_LEVEL"]
    list_path = ["services", middle, "ports"]
    item = {"name": "admin", "port": 7000}

    def ours():
        parse_s, doc = timed(lambda: vesk_yaml.parse(text))
        set_s, _ = timed(lambda: doc._set_path(path, "debug"))
        append_s, _ = timed(lambda: doc._append_path(list_path, item))
        source_s, out = timed(doc.source)
        return parse_s, set_s, append_s, source_s, out

    runs = [ours() for _ in range(args.runs)]
    parse_s, set_s, append_s, source_s = (min(r[k] for r in runs) for k in range(4))
    yaml = YAML()
    load_s, data = timed(lambda: yaml.load(text))
    edit_s, _ = timed(lambda: (walk_path(data, path[:-1]).__setitem__(path[-1], "debug"),
                               walk_path(data, list_path).append(item)))
    stream = io.StringIO()
    dump_s, _ = timed(lambda: yaml.dump(data, stream))
    if vesk_yaml.safe_load(runs[0][4]) != vesk_yaml.safe_load(stream.getvalue()):
        sys.exit("the two edited texts do not load to the same value")
    ours_total = parse_s + set_s + append_s + source_s
    peer_total = load_s + edit_s + dump_s
    print(f"One file, {len(text) / 1e6:.1f} MB: set {'.'.join(path)}, append to "
          f"{'.'.join(list_path)}, write back")
    print(f"  vesk_yaml   parse {parse_s * 1e3:8.1f} ms  set {set_s * 1e3:7.3f} ms  append "
          f"{append_s * 1e3:7.3f} ms  source {source_s * 1e3:7.1f} ms  total "
          f"{ours_total * 1e3:8.1f} ms")
    print(f"  ruamel.yaml load {load_s * 1e3:8.1f} ms  edits {edit_s * 1e3:7.3f} ms  dump "
          f"{dump_s * 1e3:8.1f} ms  total {peer_total * 1e3:8.1f} ms")
    print(f"  ratio (ruamel.yaml / vesk_yaml, totals): {peer_total / ours_total:.1f}")

    doc = vesk_yaml.parse(text)

    def rolled_back():
        try:
            with doc:
                doc._set_path(path, "debug")
                raise ValueError
        except ValueError:
            pass

    rollback_s = min(timed(rolled_back)[0] for _ in range(args.runs))
    if doc.source() != text:
        sys.exit("the rolled-back block changed the text")
    print(f"  with doc: one set, raised (snapshot + roll-back) {rollback_s * 1e3:.1f} ms "
          f"({rollback_s / parse_s:.2f} x parse)")


# --------------------------------------------------------------------------
# A stream of many documents


def manifest_stream(count):
    """`count` small manifests, each after its own "---" and comment line."""
    return "".join(
        f"# service {i}\n---\napiVersion: v1\nkind: Service\nmetadata:\n"
        f"  name: svc-{i}\n  labels:\n    app: web  # owner\nspec:\n  ports:\n"
        f"    - port: {8000 + i % 100}\n      protocol: TCP\n"
        for i in range(count))


def run_stream(args):
    print("A stream of manifests: parse_all_docs, one set in every document, one "
          "source(); dump_stream of the documents; ruamel.yaml load_all, the same sets, "
          "dump_all")
    for count in (args.docs // 10, args.docs, args.docs * 10):
        text = manifest_stream(count)

        def ours():
            parse_s, docs = timed(lambda: vesk_yaml.parse_all_docs(text))

            def edit_all():
                for i, doc in enumerate(docs):
                    doc._set_path(["spec", "ports", 0, "port"], 9000 + i)

            edit_s, _ = timed(edit_all)
            source_s, out = timed(docs[len(docs) // 2].source)
            sink = io.StringIO()
            dump_s, _ = timed(lambda: vesk_yaml.YAML().dump_stream(sink, docs))
            if sink.getvalue() != out:
                sys.exit("dump_stream and source() of the documents differ")
            return parse_s, edit_s, source_s, dump_s, out

        runs = [ours() for _ in range(args.runs)]
        parse_s, edit_s, source_s, dump_s = (min(r[k] for r in runs) for k in range(4))
        out = runs[0][4]
        if len(out.splitlines()) != len(text.splitlines()) or sum(
                a != b for a, b in zip(out.splitlines(), text.splitlines())) != count:
            sys.exit("the edits changed lines other than their own")
        line = (f"  {count:6} docs ({len(text) / 1e6:5.2f} MB)  vesk_yaml parse "
                f"{parse_s * 1e3:7.1f} ms  sets {edit_s * 1e3:7.1f} ms "
                f"({edit_s / count * 1e6:5.1f} us each)  source {source_s * 1e3:6.1f} ms  "
                f"dump_stream {dump_s * 1e3:6.1f} ms")
        if count <= args.ruamel_docs:
            yaml = YAML()
            load_s, data = timed(lambda: list(yaml.load_all(text)))

            def peer_edits():
                for i, document in enumerate(data):
                    document["spec"]["ports"][0]["port"] = 9000 + i

            peer_edit_s, _ = timed(peer_edits)
            sink = io.StringIO()
            peer_dump_s, _ = timed(lambda: yaml.dump_all(data, sink))
            if vesk_yaml.safe_loads(sink.getvalue()) != vesk_yaml.safe_loads(out):
                sys.exit("the two edited streams do not load to the same values")
            ours_total = parse_s + edit_s + source_s
            peer_total = load_s + peer_edit_s + peer_dump_s
            line += (f"\n  {'':6}       {'':11} ruamel.yaml {peer_total * 1e3:8.1f} ms "
                     f"(load {load_s * 1e3:.1f}, sets {peer_edit_s * 1e3:.1f}, dump "
                     f"{peer_dump_s * 1e3:.1f}); ratio {peer_total / ours_total:.1f}")
        print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folders", nargs="*", help="folders of real YAML files")
    parser.add_argument("--curve", action="store_true", help="the per-edit cost curve")
    parser.add_argument("--layouts", action="store_true", help="generated files per layout")
    parser.add_argument("--large", action="store_true", help="one large file against ruamel")
    parser.add_argument("--stream", action="store_true",
                        help="a stream of many documents against ruamel")
    parser.add_argument("--docs", type=int, default=3000, help="--stream: documents")
    parser.add_argument("--ruamel-docs", type=int, default=3000,
                        help="--stream: most documents ruamel.yaml loads")
    parser.add_argument("--ansible", action="store_true",
                        help="add the YAML files of the ansible package (fetched once)")
    parser.add_argument("--cache", default="~/.cache/vesk-yaml-bench",
                        help="where --ansible keeps the package")
    parser.add_argument("--part", action="append", choices=CURVE_PARTS,
                        help="--curve: only this document (repeatable; all by default)")
    parser.add_argument("--max-keys", type=int, default=10 ** 6, help="largest curve size")
    parser.add_argument("--ruamel-max", type=int, default=10 ** 4,
                        help="largest curve size ruamel.yaml loads")
    parser.add_argument("--edits", type=int, default=200, help="edits per kind and size")
    parser.add_argument("--files", type=int, default=60, help="generated files per layout")
    parser.add_argument("--limit", type=int, default=0,
                        help="at most this many files a folder (evenly spaced in name order)")
    parser.add_argument("--no-ruamel", action="store_true",
                        help="leave ruamel.yaml out of the shares (much faster)")
    parser.add_argument("--examples", action="store_true",
                        help="name a file for each kind of miss")
    parser.add_argument("--examples-per-miss", type=int, default=1,
                        help="--examples: how many files to name for each kind of miss")
    parser.add_argument("--line-ends", action="store_true",
                        help="FOLDER: also with CRLF line ends and after a byte-order mark")
    parser.add_argument("--targets", type=int, default=1,
                        help="edit targets of each kind per file: the middle one, and more "
                             "spread through the file")
    parser.add_argument("--mb", type=float, default=5.0, help="--large: size in MB")
    parser.add_argument("--runs", type=int, default=3, help="--large: runs of vesk_yaml")
    args = parser.parse_args()
    folders = list(args.folders)
    if args.ansible:
        folders.append(fetch_ansible(args.cache))
    everything = not (args.curve or args.layouts or args.large or args.stream or folders)
    if args.curve or everything:
        run_curve(args)
    if args.layouts or everything:
        run_layouts(args)
    for folder in folders:
        run_corpus(folder, args)
    if args.large or everything:
        run_large(args)
    if args.stream or everything:
        run_stream(args)


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    main()
