"""Peak memory of the event streams: a ~500 MB multi-document file and a
5 MB one of the same shape, each streamed in a fresh interpreter per road,
printing events, seconds and peak RSS. Not a test.

    PYTHONPATH=build/release/src/python python3 bench/stream_memory_bench.py [--mb 500] [--dir /tmp]

Every document has anchors, aliases, comments and multi-byte text. The
files are written piece by piece (never held whole), and removed at the end.
Roads: YAML().load_stream_file(path), YAML().load_stream(open(path, 'rb'))
and YAML().load_stream(open(path, encoding='utf-8')). The large file's peak
should stay within 16 MB of the small file's on every road.

Two more cases, each in a fresh interpreter beside a small run of the same
shape: a stream whose text holds one comment line of --comment-mb MB (read
in 64 KiB chunks, never written out), and YAML().dump_stream / dump_file and
the module's dump_file of [list(range(1000))] * --dump-copies, a value of a
few MB whose text is about 7.9 MB per thousand copies (10**6 copies, 7.9 GB
of text, take minutes). Their peaks too should stay within 16 MB of the
small runs'. The module's dump_file writes nothing before the text is
complete: past a few MB it keeps the text in a scratch file in $TMPDIR (or
/tmp) for a target such as /dev/null, so that needs room for the text.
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


def run_comment_line(mb):
    import vesk_yaml

    class Reader:
        def __init__(self, chunks):
            self.chunks = chunks
            self.chunk = b"x" * 65536
            self.step = 0

        def read(self, size):
            self.step += 1
            if self.step == 1:
                return b"a: 1\n# "
            if self.step - 2 < self.chunks:
                return self.chunk
            if self.step - 2 == self.chunks:
                return b"\nb: 2\n"
            return b""

    start = time.perf_counter()
    events = sum(1 for _ in vesk_yaml.YAML().load_stream(Reader(int(mb * 16))))
    seconds = time.perf_counter() - start
    peak_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(json.dumps({"events": events, "seconds": seconds, "peak_mb": peak_kb / 1024}))


def run_dump(road, copies):
    import vesk_yaml

    data = [list(range(1000))] * copies

    class Counter:
        written = 0

        def write(self, text):
            Counter.written += len(text)

    start = time.perf_counter()
    written = None
    if road == "dump_stream":
        vesk_yaml.YAML().dump_stream(Counter(), [data])
        written = Counter.written
    elif road == "module dump_file":
        vesk_yaml.dump_file(data, os.devnull)
    else:
        vesk_yaml.YAML().dump_file(os.devnull, [data])
    seconds = time.perf_counter() - start
    peak_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(json.dumps({"events": written, "seconds": seconds, "peak_mb": peak_kb / 1024}))


def measure(road, path):
    out = subprocess.run(
        [sys.executable, __file__, "--road", road, "--path", path],
        capture_output=True, text=True, check=True, env=os.environ,
    ).stdout
    return json.loads(out.strip().splitlines()[-1])


def measure_case(case, size):
    out = subprocess.run(
        [sys.executable, __file__, "--case", case, "--size", str(size)],
        capture_output=True, text=True, check=True, env=os.environ,
    ).stdout
    return json.loads(out.strip().splitlines()[-1])


def compare_cases(case, small, large, unit):
    peaks = {}
    for label, size in (("small", small), ("large", large)):
        result = measure_case(case, size)
        peaks[label] = result["peak_mb"]
        count = "" if result["events"] is None else f"{result['events']:,}"
        print(f"{case:30} {f'{size:g} {unit}':>14} {count:>14} {result['seconds']:>8.2f} "
              f"{result['peak_mb']:>8.1f} MB")
    growth = peaks["large"] - peaks["small"]
    print(f"{'':30} large peak - small peak: {growth:+.1f} MB")
    return growth


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mb", type=float, default=500.0, help="size of the large file")
    parser.add_argument("--small-mb", type=float, default=5.0, help="size of the small file")
    parser.add_argument("--dir", default=None, help="where to write the files")
    parser.add_argument("--comment-mb", type=float, default=200.0,
                        help="length of the comment line")
    parser.add_argument("--dump-copies", type=int, default=100_000,
                        help="copies of the shared list in the dump case")
    parser.add_argument("--road", help=argparse.SUPPRESS)
    parser.add_argument("--path", help=argparse.SUPPRESS)
    parser.add_argument("--case", help=argparse.SUPPRESS)
    parser.add_argument("--size", type=float, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.road:
        run_road(args.road, args.path)
        return
    if args.case == "comment line":
        run_comment_line(args.size)
        return
    if args.case:
        run_dump(args.case, int(args.size))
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

    print(f"{'case':30} {'size':>14} {'events/bytes':>14} {'seconds':>8} {'peak RSS':>10}")
    worst = compare_cases("comment line", 1, args.comment_mb, "MB")
    for road in ("dump_stream", "dump_file", "module dump_file"):
        growth = compare_cases(road, max(args.dump_copies // 100, 1), args.dump_copies, "copies")
        worst = max(worst, growth)
    print(f"largest growth over the cases: {worst:+.1f} MB "
          f"({'within' if worst <= 16 else 'beyond'} 16 MB)")


if __name__ == "__main__":
    main()
