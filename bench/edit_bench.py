"""One nested edit of a large document, written back: vesk_yaml's parse, set
and source() against ruamel.yaml's round-trip load, the same edit and dump,
in one process. Prints each phase, the ratio of the totals, and how many
lines of the text each changed.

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
    return load_s, edit_s, dump_s, out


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
    load_s, edit_s, dump_s, peer_out = ruamel_round(text, path, value)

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


if __name__ == "__main__":
    main()
