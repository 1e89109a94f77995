"""Peak memory of the event streams: a ~500 MB multi-document file and a
5 MB one of the same shape, each streamed in a fresh interpreter per road,
printing events, seconds and peak RSS. Not a test.

    PYTHONPATH=build/release/src/python python3 bench/stream_memory_bench.py [--mb 500] [--dir /tmp]

Every document has anchors, aliases, comments and multi-byte text. The
files are written piece by piece (never held whole), and removed at the end.
Roads: YAML().load_stream_file(path), YAML().load_stream(open(path, 'rb'))
and YAML().load_stream(open(path, encoding='utf-8')). The large file's peak
should stay within 16 MB of the small file's on every road.
"""

import argparse
import json
import os
import resource
import subprocess
import sys
import tempfile
import time

ROADS = {
    "load_stream_file": "yaml.load_stream_file(path)",
    "load_stream(open(p, 'rb'))": "yaml.load_stream(open(path, 'rb'))",
    "load_stream(open(p, text))": "yaml.load_stream(open(path, encoding='utf-8'))",
}


def document(i):
    return (
        f"# document {i}: Zürich ☃ 東京 𝄞\n"
        f"defaults: &defaults{i}\n"
        f"  region: 'eu-ü-{i % 7}'\n"
        f"  owner: \"チーム-{i % 13}\"  # multi-byte owner\n"
        f"  retries: {i % 5}\n"
        "services:\n"
        f"  - name: svc-{i}-α\n"
        f"    settings: *defaults{i}\n"
        f"    ports: [80, 443, {8000 + i % 1000}]\n"
        "    # standalone comment ☃\n"
        f"  - name: svc-{i}-β\n"
        f"    settings: *defaults{i}\n"
        "    notes: |\n"
        "      naïve café, 𝄞 clef\n"
        "      second line\n"
        "---\n"
    )


def write_file(path, target_bytes):
    size = 0
    i = 0
    with open(path, "w", encoding="utf-8") as out:
        while size < target_bytes:
            piece = "".join(document(i + k) for k in range(200))
            out.write(piece)
            size += len(piece.encode())
            i += 200
    return size


def run_road(road, path):
    import vesk_yaml

    yaml = vesk_yaml.YAML()
    start = time.perf_counter()
    stream = eval(ROADS[road], {"yaml": yaml, "path": path})
    events = 0
    for _ in stream:
        events += 1
    seconds = time.perf_counter() - start
    peak_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(json.dumps({"events": events, "seconds": seconds, "peak_mb": peak_kb / 1024}))


def measure(road, path):
    out = subprocess.run(
        [sys.executable, __file__, "--road", road, "--path", path],
        capture_output=True, text=True, check=True, env=os.environ,
    ).stdout
    return json.loads(out.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mb", type=float, default=500.0, help="size of the large file")
    parser.add_argument("--small-mb", type=float, default=5.0, help="size of the small file")
    parser.add_argument("--dir", default=None, help="where to write the files")
    parser.add_argument("--road", help=argparse.SUPPRESS)
    parser.add_argument("--path", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.road:
        run_road(args.road, args.path)
        return

    with tempfile.TemporaryDirectory(dir=args.dir) as folder:
        files = {}
        for label, mb in (("small", args.small_mb), ("large", args.mb)):
            path = os.path.join(folder, f"{label}.yaml")
            files[label] = (path, write_file(path, int(mb * 1_000_000)))
        print(f"files: small {files['small'][1] / 1e6:.1f} MB, large {files['large'][1] / 1e6:.1f} MB")
        print(f"{'road':30} {'file':6} {'events':>12} {'seconds':>8} {'peak RSS':>10}")
        worst = 0.0
        for road in ROADS:
            peaks = {}
            for label in ("small", "large"):
                result = measure(road, files[label][0])
                peaks[label] = result["peak_mb"]
                print(f"{road:30} {label:6} {result['events']:>12,} {result['seconds']:>8.2f} "
                      f"{result['peak_mb']:>8.1f} MB")
            growth = peaks["large"] - peaks["small"]
            worst = max(worst, growth)
            print(f"{'':30} large peak - small peak: {growth:+.1f} MB")
        print(f"largest growth over all roads: {worst:+.1f} MB "
              f"({'within' if worst <= 16 else 'beyond'} 16 MB)")


if __name__ == "__main__":
    main()
