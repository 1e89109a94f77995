"""Streams the config text of bench/safe_load_bench.py, written to a file,
through the event readers and PyYAML's libyaml event parser in one process,
and prints the best of 3 times, the event counts and the ratios.

    PYTHONPATH=build/release/src/python python3 bench/stream_bench.py [--mb 5] [--runs 3]

Roads: yaml.parse(f, Loader=yaml.CLoader) on the binary file (the peer),
YAML().load_stream on the same binary file, YAML().load_stream_file on the
path, and parse_stream on the whole text (which collects every event first
and also hands out comments).
"""

import argparse
import os
import pathlib
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import vesk_yaml  # noqa: E402
from safe_load_bench import config_text  # noqa: E402

try:
    import yaml
except ImportError:
    sys.exit("PyYAML is needed: pip install PyYAML")


def best_of(runs, road):
    best = float("inf")
    count = None
    for _ in range(runs):
        start = time.perf_counter()
        count = road()
        best = min(best, time.perf_counter() - start)
    return best, count


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mb", type=float, default=5.0)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    if not getattr(yaml, "__with_libyaml__", False):
        sys.exit("this PyYAML has no libyaml: CLoader is missing")

    text = config_text(int(args.mb * 1_000_000))
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "config.yaml")
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)

        def pyyaml():
            with open(path, "rb") as source:
                return sum(1 for _ in yaml.parse(source, Loader=yaml.CLoader))

        def load_stream():
            with open(path, "rb") as source:
                return sum(1 for _ in vesk_yaml.YAML().load_stream(source))

        def load_stream_file():
            return sum(1 for _ in vesk_yaml.YAML().load_stream_file(path))

        def parse_stream():
            events = 0
            comments = 0
            for event in vesk_yaml.parse_stream(text):
                events += 1
                comments += event["type"] == "comment"
            return events - comments, comments

        peer, peer_count = best_of(args.runs, pyyaml)
        rows = [
            ("yaml.parse CLoader (rb file)", peer, peer_count, ""),
        ]
        for name, road in (("YAML().load_stream (rb file)", load_stream),
                           ("YAML().load_stream_file", load_stream_file)):
            seconds, count = best_of(args.runs, road)
            rows.append((name, seconds, count, f"{peer / seconds:.2f}x CLoader"))
        seconds, (count, comments) = best_of(args.runs, parse_stream)
        rows.append(("parse_stream (whole text)", seconds, count,
                     f"{peer / seconds:.2f}x CLoader; +{comments:,} comment events"))

    print(f"text: {len(text.encode()) / 1e6:.1f} MB, best of {args.runs}")
    for name, seconds, count, note in rows:
        print(f"  {name:32} {seconds:7.3f} s  {count:>9,} events  {note}")
    counts = {count for _, _, count, _ in rows}
    if len(counts) != 1:
        sys.exit(f"the readers disagree on the number of (non-comment) events: {sorted(counts)}")


if __name__ == "__main__":
    main()
