"""Dumps the value of bench/safe_load_bench.py's generated config with
vesk_yaml.safe_dump, PyYAML's CSafeDumper and json.dumps in the same run,
and JSON text with vesk_yaml.from_json against json.loads + safe_dump; prints
the times and their ratios.

    PYTHONPATH=build/release/src/python python3 bench/safe_dump_bench.py [--mb 5] [--runs 3]

Needs PyYAML built with libyaml (pip install PyYAML). Every dumper gets the
same value; each is run several times and the best time counts. The YAML
texts are checked to load back as the value.
"""

import argparse
import json
import os
import sys

import vesk_yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_texts import config_text  # noqa: E402
from safe_load_bench import best_time  # noqa: E402

try:
    import yaml
except ImportError:
    sys.exit("PyYAML is needed: pip install PyYAML")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mb", type=float, default=5.0, help="size of the generated text in MB")
    parser.add_argument("--runs", type=int, default=3, help="runs per dumper (best counts)")
    args = parser.parse_args()

    if not getattr(yaml, "__with_libyaml__", False):
        sys.exit("this PyYAML has no libyaml: CSafeDumper is missing")

    value = vesk_yaml.safe_load(config_text(int(args.mb * 1_000_000)))
    ours, ours_text = best_time(vesk_yaml.safe_dump, value, args.runs)
    peer, peer_text = best_time(
        lambda v: yaml.dump(v, Dumper=yaml.CSafeDumper, sort_keys=False), value, args.runs
    )
    js, json_text = best_time(json.dumps, value, args.runs)
    if vesk_yaml.safe_load(ours_text) != value:
        sys.exit("safe_dump's text does not load back as the value")
    if yaml.load(peer_text, Loader=yaml.CSafeLoader) != value:
        sys.exit("CSafeDumper's text does not load back as the value")

    converted, converted_text = best_time(vesk_yaml.from_json, json_text, args.runs)
    via_python, _ = best_time(lambda t: vesk_yaml.safe_dump(json.loads(t)), json_text, args.runs)
    if vesk_yaml.safe_load(converted_text) != json.loads(json_text):
        sys.exit("from_json's text does not load back as the JSON value")

    print(f"value of a {args.mb:.1f} MB config; YAML text {len(ours_text) / 1e6:.2f} MB; "
          f"best of {args.runs} runs")
    print(f"vesk_yaml.safe_dump            {ours * 1000:9.1f} ms")
    print(f"yaml.dump(CSafeDumper)         {peer * 1000:9.1f} ms")
    print(f"json.dumps                     {js * 1000:9.1f} ms")
    print(f"vesk_yaml.from_json            {converted * 1000:9.1f} ms")
    print(f"json.loads + safe_dump         {via_python * 1000:9.1f} ms")
    print(f"ratio (CSafeDumper / safe_dump):          {peer / ours:.2f}x")
    print(f"ratio (safe_dump / json.dumps):           {ours / js:.2f}x")
    print(f"ratio (from_json / (json.loads + dump)):  {converted / via_python:.2f}x")


if __name__ == "__main__":
    main()
