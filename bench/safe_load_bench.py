"""Loads generated YAML with vesk_yaml.safe_load and with a peer in the same run
and prints the times and their ratio.

    PYTHONPATH=build/release/src/python python3 bench/safe_load_bench.py \
        [--workload config|records|small] [--mb 5] [--records 40000] [--files 4000] [--runs 5]

Workloads and their peer:
  config   a generated config-like text (--mb) against PyYAML's CSafeLoader;
  records  a block sequence of JSON-shaped records (--records) against
           json.loads of the same data as JSON (the floor of object building);
  small    a folder's worth of small files (--files: CI pipelines, manifests,
           compose files with anchors and merge keys), one call per file,
           against CSafeLoader.

Needs PyYAML built with libyaml for config and small (pip install PyYAML). The
contenders take turns in each round, so the machine's noise falls on both;
the best round counts. Both must give the same values.
"""

import argparse
import json
import os
import sys
import time

import vesk_yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_texts import config_text, records_text, small_files  # noqa: E402


def csafe_loader():
    try:
        import yaml
    except ImportError:
        sys.exit("PyYAML is needed: pip install PyYAML")
    if not getattr(yaml, "__with_libyaml__", False):
        sys.exit("this PyYAML has no libyaml: CSafeLoader is missing")
    return lambda text: yaml.load(text, Loader=yaml.CSafeLoader)


def workload(args):
    """(description, ours, peer name, peer): ours and peer take no arguments."""
    if args.workload == "records":
        yaml_text, json_text = records_text(args.records)
        return (f"{args.records:,} records, {len(yaml_text) / 1e6:.2f} MB of YAML",
                lambda: vesk_yaml.safe_load(yaml_text),
                "json.loads (same data)", lambda: json.loads(json_text))
    if args.workload == "small":
        texts = [text for _, text in small_files(args.files)]
        peer = csafe_loader()
        size = sum(len(t) for t in texts)
        return (f"{len(texts):,} small files, {size / 1e6:.2f} MB, one call each",
                lambda: [vesk_yaml.safe_load(t) for t in texts],
                "yaml.load(CSafeLoader)", lambda: [peer(t) for t in texts])
    text = config_text(int(args.mb * 1_000_000))
    peer = csafe_loader()
    return (f"config text, {len(text) / 1e6:.2f} MB", lambda: vesk_yaml.safe_load(text),
            "yaml.load(CSafeLoader)", lambda: peer(text))


def best_time(load, text, runs):
    """The best of `runs` times of load(text), and its value (the other
    benches time their loaders with it too)."""
    best = float("inf")
    result = None
    for _ in range(runs):
        # Freeing the previous run's value is no part of this load.
        result = None
        start = time.perf_counter()
        result = load(text)
        best = min(best, time.perf_counter() - start)
    return best, result


def timed(load):
    start = time.perf_counter()
    result = load()
    return time.perf_counter() - start, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--workload", choices=["config", "records", "small"], default="config")
    parser.add_argument("--mb", type=float, default=5.0, help="size of the config text in MB")
    parser.add_argument("--records", type=int, default=40_000, help="records in the records text")
    parser.add_argument("--files", type=int, default=4_000, help="small files")
    parser.add_argument("--runs", type=int, default=5, help="rounds (best counts)")
    args = parser.parse_args()

    description, ours, peer_name, peer = workload(args)
    best_ours = best_peer = float("inf")
    for _ in range(args.runs):
        # Freeing the previous round's values is no part of a load.
        ours_time, ours_value = timed(ours)
        peer_time, peer_value = timed(peer)
        best_ours = min(best_ours, ours_time)
        best_peer = min(best_peer, peer_time)
    if ours_value != peer_value:
        sys.exit("the two loaders disagree on the generated text")

    print(f"{description}, best of {args.runs} rounds")
    print(f"vesk_yaml.safe_load        {best_ours * 1000:9.1f} ms")
    print(f"{peer_name:<26} {best_peer * 1000:9.1f} ms")
    print(f"ratio (safe_load / peer): {best_ours / best_peer:.2f}x, "
          f"(peer / safe_load): {best_peer / best_ours:.2f}x")


if __name__ == "__main__":
    main()
