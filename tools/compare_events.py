"""Compares the events of two builds of the event parser, field by field.

Each build is a kerval-events program. Every input goes through both as a
whole text and as a stream handed over in blocks of 7, 64 and 65,536 bytes,
with `--fields` (every field of every event, a failure's kind, place and
text); the first difference per input is printed.

Inputs: every in.yaml of the conformance corpus, the YAML files under
tests/, a few generated small files and a generated configuration and
records text (bench/bench_texts.py).

    python3 tools/compare_events.py OLD/kerval-events NEW/kerval-events \
        [--suite DIR] [--jobs N]

Exit status 0 when every input gives the same events through both.
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "bench"))

import bench_texts  # noqa: E402

BLOCKS = [None, 7, 64, 65536]


def inputs(suite, scratch):
    paths = []
    for folder, _, files in os.walk(suite):
        if "in.yaml" in files:
            paths.append(os.path.join(folder, "in.yaml"))
    for folder, _, files in os.walk(os.path.join(ROOT, "tests")):
        paths.extend(os.path.join(folder, f) for f in files if f.endswith((".yaml", ".yml")))
    generated = [("config.yaml", bench_texts.config_text(300_000)),
                 ("records.yaml", bench_texts.records_text(2000, with_json=False)[0])]
    generated += bench_texts.small_files(6)
    for name, text in generated:
        path = os.path.join(scratch, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        paths.append(path)
    return sorted(paths)


def dump(program, path, block):
    command = [program, "--fields"]
    if block is not None:
        command += ["--ring", "--block", str(block)]
    run = subprocess.run(command + [path], capture_output=True, timeout=300)
    return run.returncode, run.stdout, run.stderr


def compare(old, new, path):
    for block in BLOCKS:
        a = dump(old, path, block)
        b = dump(new, path, block)
        if a != b:
            how = "whole text" if block is None else f"blocks of {block}"
            old_lines = a[1].decode("utf-8", "replace").splitlines()
            new_lines = b[1].decode("utf-8", "replace").splitlines()
            for i, (x, y) in enumerate(zip(old_lines, new_lines)):
                if x != y:
                    return f"{path} ({how}) event {i}:\n  old {x}\n  new {y}"
            return (f"{path} ({how}): {len(old_lines)} against {len(new_lines)} lines, "
                    f"status {a[0]} against {b[0]} {b[2][-300:]!r}")
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--suite", default=os.path.join(ROOT, "..", "shared", "yaml-test-suite"))
    parser.add_argument("--jobs", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        paths = inputs(args.suite, scratch)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            found = [d for d in pool.map(lambda p: compare(args.old, args.new, p), paths) if d]
    for difference in found:
        print(difference)
    print(f"{len(paths)} inputs, {len(BLOCKS)} ways each: {len(found)} differ")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
