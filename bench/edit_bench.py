"""One nested edit of a large document, written back: vesk_yaml's parse, set
and source() against ruamel.yaml's round-trip load, the same edit and dump,
in one process. Prints each phase, the ratio of the totals, and how many
lines of the text each changed. Then an appended sequence item written back
(append + source() against ruamel.yaml's append + dump), and a `with doc:`
block (the snapshot of the tree, one edit, and the roll-back of a block that
raises, or the commit and source() of one that does not).

    PYTHONPATH=build/release/src/python python3 bench/edit_bench.py [--mb 5] [--runs 5]

Needs ruamel.yaml (pip install ruamel.yaml). The text is the generated
config of bench/safe_load_bench.py. vesk_yaml's phases are timed as the best
of --runs; ruamel.yaml's (tens of seconds at 5 MB) once.
"""

import argparse
import difflib
import io
import sys
import time

import vesk_yaml
from safe_load_bench import config_text

try:
    from ruamel.yaml import YAML
except ImportError:
    sys.exit("ruamel.yaml is needed: pip install ruamel.yaml")


def timed(work):
    start = time.perf_counter()
    result = work()
    return time.perf_counter() - start, result


def changed_lines(old, new):
    """Lines of `old` that `new` does not keep as they are: compared line by
    line when both have as many lines, else by a diff."""
    old_lines, new_lines = old.splitlines(), new.splitlines()
    if len(old_lines) == len(new_lines):
        return sum(a != b for a, b in zip(old_lines, new_lines))
    matcher = difflib.SequenceMatcher(None, old_lines, new_lines)
    return sum(max(i2 - i1, j2 - j1) for tag, i1, i2, j1, j2 in matcher.get_opcodes()
               if tag != "equal")


def vesk_round(text, path, value):
    parse_s, doc = timed(lambda: vesk_yaml.parse(text))
    set_s, _ = timed(lambda: doc._set_path(path, value))
    source_s, out = timed(doc.source)
    return parse_s, set_s, source_s, out


def vesk_append(text, path, value):
    doc = vesk_yaml.parse(text)
    append_s, _ = timed(lambda: doc._append_path(path, value))
    source_s, out = timed(doc.source)
    return append_s, source_s, out


def vesk_blocks(text, path, value):
    doc = vesk_yaml.parse(text)

    def rolled_back():
        try:
            with doc:
                doc._set_path(path, value)
                raise ValueError
        except ValueError:
            pass

    def committed():
        with doc:
            doc._set_path(path, value)
        return doc.source()

    rollback_s, _ = timed(rolled_back)
    if doc.source() != text:
        sys.exit("the rolled-back block changed the text")
    commit_s, out = timed(committed)
    return rollback_s, commit_s, out


def ruamel_append(data, path, value):
    yaml = YAML()

    def edit():
        node = data
        for segment in path:
            node = node[segment]
        node.append(value)

    append_s, _ = timed(edit)

    def dump():
        stream = io.StringIO()
        yaml.dump(data, stream)
        return stream.getvalue()

    dump_s, out = timed(dump)
    return append_s, dump_s, out


def ruamel_round(text, path, value):
    yaml = YAML()  # round-trip mode
    load_s, data = timed(lambda: yaml.load(text))

    def edit():
        node = data
        for segment in path[:-1]:
            node = node[segment]
        node[path[-1]] = value

    edit_s, _ = timed(edit)

    def dump():
        stream = io.StringIO()
        yaml.dump(data, stream)
        return stream.getvalue()

    dump_s, out = timed(dump)
    return load_s, edit_s, dump_s, out, data


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mb", type=float, default=5.0, help="size of the generated text in MB")
    parser.add_argument("--runs", type=int, default=5, help="runs of vesk_yaml (best counts)")
    args = parser.parse_args()

    text = config_text(int(args.mb * 1_000_000))
    services = vesk_yaml.safe_load(text)["services"]
    middle = sorted(services)[len(services) // 2]
    path = ["services", middle, "env", "LOG_LEVEL"]
    value = "debug"

    runs = [vesk_round(text, path, value) for _ in range(args.runs)]
    parse_s = min(r[0] for r in runs)
    set_s = min(r[1] for r in runs)
    source_s = min(r[2] for r in runs)
    ours_out = runs[0][3]
    load_s, edit_s, dump_s, peer_out, peer_data = ruamel_round(text, path, value)

    if vesk_yaml.safe_load(ours_out) != vesk_yaml.safe_load(peer_out):
        sys.exit("the two edited texts do not load to the same value")
    lines = text.count("\n")
    ours_total = parse_s + set_s + source_s
    peer_total = load_s + edit_s + dump_s
    print(f"text: {len(text) / 1e6:.1f} MB, {lines} lines; edit: {'.'.join(path)} = {value}")
    print(f"vesk_yaml   parse {parse_s * 1e3:9.1f} ms  set {set_s * 1e3:7.3f} ms  "
          f"source {source_s * 1e3:7.1f} ms  total {ours_total * 1e3:9.1f} ms  "
          f"lines changed {changed_lines(text, ours_out)}")
    print(f"ruamel.yaml load  {load_s * 1e3:9.1f} ms  edit {edit_s * 1e3:6.3f} ms  "
          f"dump {dump_s * 1e3:9.1f} ms  total {peer_total * 1e3:9.1f} ms  "
          f"lines changed {changed_lines(text, peer_out)}")
    print(f"ratio (ruamel.yaml / vesk_yaml, totals): {peer_total / ours_total:.1f}")

    # An appended item, on the text already edited above for ruamel.yaml
    # (its data stays loaded) and on a fresh parse for vesk_yaml.
    list_path = ["services", middle, "ports"]
    item = {"name": "admin", "port": 7000}
    appends = [vesk_append(text, list_path, item) for _ in range(args.runs)]
    append_s = min(r[0] for r in appends)
    append_source_s = min(r[1] for r in appends)
    peer_append_s, peer_dump_s, peer_append_out = ruamel_append(peer_data, list_path, item)
    ours_append = vesk_yaml.safe_load(appends[0][2])
    peer_append = vesk_yaml.safe_load(peer_append_out)
    if ours_append["services"][middle]["ports"] != peer_append["services"][middle]["ports"]:
        sys.exit("the two appended texts do not load to the same list")
    ours_append_total = append_s + append_source_s
    peer_append_total = peer_append_s + peer_dump_s
    print(f"append {'.'.join(list_path)} += {item}")
    print(f"vesk_yaml   append {append_s * 1e3:7.3f} ms  source {append_source_s * 1e3:7.1f} ms  "
          f"total {ours_append_total * 1e3:9.1f} ms  lines changed "
          f"{changed_lines(text, appends[0][2])}")
    print(f"ruamel.yaml append {peer_append_s * 1e3:7.3f} ms  dump {peer_dump_s * 1e3:9.1f} ms  "
          f"total {peer_append_total * 1e3:9.1f} ms")
    print(f"ratio (ruamel.yaml / vesk_yaml, append + write): "
          f"{peer_append_total / ours_append_total:.1f}")

    blocks = [vesk_blocks(text, path, value) for _ in range(args.runs)]
    rollback_s = min(r[0] for r in blocks)
    commit_s = min(r[1] for r in blocks)
    print(f"with doc: set, raise (snapshot + roll-back) {rollback_s * 1e3:7.1f} ms "
          f"({rollback_s / parse_s:.2f} x parse); set, commit + source {commit_s * 1e3:7.1f} ms "
          f"({commit_s / parse_s:.2f} x parse)")


if __name__ == "__main__":
    main()
