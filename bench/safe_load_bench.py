"""Loads a generated config-like YAML file with vesk_yaml.safe_load and with
PyYAML's CSafeLoader in the same run and prints the times and their ratio.

    PYTHONPATH=build/release/src/python python3 bench/safe_load_bench.py [--mb 5] [--runs 5]

Needs PyYAML built with libyaml (pip install PyYAML). Both loaders get the
same str; each is run several times and the best time counts.
"""

import argparse
import sys
import time

import vesk_yaml

try:
    import yaml
except ImportError:
    sys.exit("PyYAML is needed: pip install PyYAML")


def config_text(target_bytes):
    """The same shape as bench/config_text.cc: services with scalars of every
    kind, comments, flow collections and folded text."""
    parts = ["# generated service configuration\nversion: 3\nservices:\n"]
    size = len(parts[0])
    i = 0
    while size < target_bytes:
        n = str(i)
        block = (
            f"  service-{n}:\n"
            f"    image: \"registry.example.com/team/app-{n}:1.{i % 17}\"\n"
            f"    replicas: {i % 5 + 1}\n"
            f"    enabled: {'true' if i % 3 else 'false'}\n"
            "    # ports exposed to the mesh\n"
            "    ports:\n"
            f"      - name: http\n        port: {8000 + i % 1000}\n"
            f"      - name: metrics\n        port: {9000 + i % 1000}\n"
            "    env:\n"
            "      LOG_LEVEL: info\n"
            f"      REGION: 'eu-west-{i % 3}'\n"
            f"      TIMEOUT_MS: {250 * (i % 8 + 1)}  # per request\n"
            f"    labels: {{tier: backend, owner: team-{i % 11}}}\n"
            "    hosts: [alpha.internal, beta.internal, gamma.internal]\n"
            f"    description: >\n      Service number {n} handles requests for\n"
            "      the example workload.\n"
        )
        parts.append(block)
        size += len(block)
        i += 1
    return "".join(parts)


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
