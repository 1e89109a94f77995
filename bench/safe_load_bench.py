"""Loads a generated config-like YAML file with vesk_yaml.safe_load and with
PyYAML's CSafeLoader in the same run and prints the times and their ratio.

    PYTHONPATH=build/release/src/python python3 bench/safe_load_bench.py [--mb 5] [--runs 5]

Needs PyYAML built with libyaml (pip install PyYAML). Both loaders get the
same str; each is run several times and the best time counts.
"""

import argparse
import os
import sys
import time

import vesk_yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_texts import config_text  # noqa: E402

try:
    import yaml
except ImportError:
    sys.exit("PyYAML is needed: pip install PyYAML")


def best_time(load, text, runs):
    best = float("inf")
    result = None
    for _ in range(runs):
        # Freeing the previous run's value is no part of this load.
        result = None
        start = time.perf_counter()
        result = load(text)
        best = min(best, time.perf_counter() - start)
    return best, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mb", type=float, default=5.0, help="size of the generated text in MB")
    parser.add_argument("--runs", type=int, default=5, help="runs per loader (best counts)")
    args = parser.parse_args()

    if not getattr(yaml, "__with_libyaml__", False):
        sys.exit("this PyYAML has no libyaml: CSafeLoader is missing")

    text = config_text(int(args.mb * 1_000_000))
    ours, ours_value = best_time(vesk_yaml.safe_load, text, args.runs)
    peer, peer_value = best_time(lambda t: yaml.load(t, Loader=yaml.CSafeLoader), text, args.runs)
    if ours_value != peer_value:
        sys.exit("the two loaders disagree on the generated text")

    print(f"text: {len(text) / 1e6:.2f} MB, best of {args.runs} runs")
    print(f"vesk_yaml.safe_load        {ours * 1000:9.1f} ms")
    print(f"yaml.load(CSafeLoader)     {peer * 1000:9.1f} ms")
    print(f"ratio (CSafeLoader / safe_load): {peer / ours:.2f}x")


if __name__ == "__main__":
    main()
