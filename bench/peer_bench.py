"""Loads the same inputs with vesk_yaml and every peer in one run and prints a
table of times, MB/s, ratios to vesk_yaml.safe_load and peak memory.

    PYTHONPATH=build/release/src/python python3 bench/peer_bench.py [--runs 5] [--quick]
        [--inputs config records files folder] [--only WORD ...] [--files-dir FOLDER]

Peers (pip install '.[bench]'): PyYAML with libyaml (CSafeLoader), ruamel.yaml
(safe), rapidyaml (`parse_in_arena`: a native tree, no Python values), libfyaml
(`loads(...).to_python()`), and for the records text `json.loads` and
`orjson.loads` of the same data as JSON. A peer that is not installed is left out.

Inputs (generated, see bench_texts.py): the config text at 1, 5 and 50 MB, a
text of 40,000 records with its JSON, and a folder of 4,000 small files (CI
pipelines, manifests, compose files, with anchors and merge keys) loaded one
call per file; with --files-dir, also the YAML files (*.yaml, *.yml) found
under a folder of your own (a repository, say), loaded the same way. Of
those, a file that one of the contenders cannot load (a syntax it refuses,
several documents, text that is not UTF-8) is left out for all of them, and
the count left out is printed; their values are not compared (real files
hold what the two schemas read differently, such as `yes` and `0777`).

Times: contenders take turns within each round, so the machine's noise falls
on all of them. Best and median are shown; ratios and MB/s use the best time
(noise only ever adds time). Ratios are the contender's time over
safe_load's: 2.0 means twice as slow as vesk_yaml.safe_load; and over the
best peer's (the fastest contender that is not vesk_yaml, named in the
input's summary line): below 1.0 is faster than every peer. Peak memory: each
contender loads the input once more in its own child process; the figure is
the growth of resident memory (VmHWM after, VmRSS before, with the input text
already in memory) while the result is held (for the folder of small files,
the highest point of the loop, each result being dropped). It includes the
library code the process's first load maps, a fixed cost that shows on the
small inputs (for vesk_yaml about 0.3 MB: the functions loading runs are laid
out side by side, see tools/write_load_path_layout.py).
"""

import argparse
import gc
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_texts  # noqa: E402

# A contender slower than this on its first run gets one more run at most.
SLOW_RUN_SECONDS = 2.0


def _contenders():
    """name -> (factory, needs) where factory(item) makes a loader of one input
    item and needs is "yaml" (a YAML str), "bytes" (the YAML as UTF-8) or "json"."""
    out = {}
    import vesk_yaml

    out["vesk safe_load"] = (lambda: vesk_yaml.safe_load, "yaml")
    out["vesk parse"] = (lambda: vesk_yaml.parse, "yaml")
    try:
        import yaml

        if getattr(yaml, "__with_libyaml__", False):
            out["PyYAML CSafeLoader"] = (
                lambda: (lambda t: yaml.load(t, Loader=yaml.CSafeLoader)), "yaml")
    except ImportError:
        pass
    try:
        import ryml

        out["rapidyaml parse_in_arena"] = (lambda: ryml.parse_in_arena, "bytes")
    except ImportError:
        pass
    try:
        import libfyaml

        out["libfyaml to_python"] = (lambda: (lambda t: libfyaml.loads(t).to_python()), "yaml")
    except ImportError:
        pass
    try:
        from ruamel.yaml import YAML

        def ruamel_loader():
            y = YAML(typ="safe")
            return y.load

        out["ruamel.yaml safe"] = (ruamel_loader, "yaml")
    except ImportError:
        pass
    out["json.loads (JSON)"] = (lambda: json.loads, "json")
    try:
        import orjson

        out["orjson.loads (JSON)"] = (lambda: orjson.loads, "json")
    except ImportError:
        pass
    return out


SLOW_PEERS = {"ruamel.yaml safe"}


class Workload:
    """One benchmark input: a list of YAML texts (one for a single file) and,
    for the records, the same data as JSON texts."""

    def __init__(self, name, yaml_texts, json_texts=None):
        self.name = name
        self.yaml_texts = yaml_texts
        self.yaml_bytes = [t.encode() for t in yaml_texts]
        self.json_texts = json_texts
        self.size = sum(len(b) for b in self.yaml_bytes)

    def inputs(self, needs):
        if needs == "yaml":
            return self.yaml_texts
        if needs == "bytes":
            return self.yaml_bytes
        return self.json_texts


def make_runner(factory, inputs):
    load = factory()
    if len(inputs) == 1:
        only = inputs[0]
        return lambda: load(only)

    def run_all():
        last = None
        for item in inputs:
            last = load(item)
        return last

    return run_all


def read_files_dir(folder):
    """The texts of the YAML files under `folder` (walked in name order), and
    how many could not be read as UTF-8."""
    texts, unreadable = [], 0
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        for name in sorted(names):
            if not name.endswith((".yaml", ".yml")):
                continue
            try:
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    texts.append(f.read())
            except (OSError, UnicodeDecodeError):
                unreadable += 1
    return texts, unreadable


def loadable_by_all(texts, contenders):
    """The texts every contender loads without an exception."""
    loaders = [(factory(), needs) for factory, needs in contenders.values() if needs != "json"]
    kept = []
    for text in texts:
        data = text.encode()
        try:
            for load, needs in loaders:
                load(data if needs == "bytes" else text)
        except Exception:  # noqa: BLE001 - any refusal leaves the file out
            continue
        kept.append(text)
    return kept


def time_once(run):
    gc.collect()
    start = time.perf_counter()
    result = run()
    elapsed = time.perf_counter() - start
    del result
    return elapsed


def write_workloads(folder, workloads):
    """Writes each workload's inputs where a child process finds them."""
    for w in workloads:
        base = os.path.join(folder, w.name)
        os.makedirs(base, exist_ok=True)
        for i, text in enumerate(w.yaml_texts):
            with open(os.path.join(base, f"{i:05d}.yaml"), "w", encoding="utf-8") as f:
                f.write(text)
        for i, text in enumerate(w.json_texts or []):
            with open(os.path.join(base, f"{i:05d}.json"), "w", encoding="utf-8") as f:
                f.write(text)


def _status_kb(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def child_peak_growth(contender, folder):
    """Run in a child: loads the workload in `folder` once with `contender` and
    prints the growth of resident memory in bytes while the result is held."""
    factory, needs = _contenders()[contender]
    suffix = ".json" if needs == "json" else ".yaml"
    inputs = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(suffix):
            mode = "rb" if needs == "bytes" else "r"
            with open(os.path.join(folder, name), mode) as f:
                inputs.append(f.read())
    run = make_runner(factory, inputs)
    limit = os.environ.get("VESK_BENCH_AS_LIMIT")
    if limit:
        # A cap on the address space turns a runaway load into MemoryError
        # instead of pressing the machine's other users.
        import resource

        resource.setrlimit(resource.RLIMIT_AS, (int(limit), int(limit)))
    gc.collect()
    before = _status_kb("VmRSS")
    try:
        # Resets the peak (VmHWM) to the current size.
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        peak_of = lambda: _status_kb("VmHWM")  # noqa: E731
    except OSError:
        import resource

        before = max(before, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
        peak_of = lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss  # noqa: E731
    result = run()
    peak = peak_of()
    del result
    print(max(0, peak - before) * 1024)


def measure_peak(contender, folder, env):
    out = subprocess.run(
        [sys.executable, os.path.abspath(__file__), "--child", contender, folder],
        capture_output=True, text=True, env=env)
    if out.returncode != 0:
        return None
    try:
        return int(out.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        return None


def bench_workload(w, contenders, runs, include_slow, check):
    """Returns rows (name, times) for one workload, in the contenders' order."""
    runners = {}
    for name, (factory, needs) in contenders.items():
        inputs = w.inputs(needs)
        if not inputs:
            continue
        if name in SLOW_PEERS and not include_slow:
            continue
        runners[name] = make_runner(factory, inputs)
    if check and "PyYAML CSafeLoader" in runners:
        # The inputs avoid what the two schemas read differently, so the values agree.
        ours = runners["vesk safe_load"]()
        theirs = runners["PyYAML CSafeLoader"]()
        if ours != theirs:
            sys.exit(f"{w.name}: vesk_yaml.safe_load and CSafeLoader disagree")
        del ours, theirs
    times = {name: [] for name in runners}
    for round_no in range(runs):
        for name, run in runners.items():
            if round_no >= 2 and times[name] and times[name][0] > SLOW_RUN_SECONDS:
                continue
            times[name].append(time_once(run))
    return times


def fmt_mb(n):
    return "-" if n is None else f"{n / 1e6:.0f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="rounds per input (best counts)")
    parser.add_argument("--quick", action="store_true",
                        help="smaller inputs (config 1 and 5 MB, 10,000 records, 1,000 files)")
    parser.add_argument("--no-rss", action="store_true", help="skip the child processes")
    parser.add_argument("--slow-limit-mb", type=float, default=10.0,
                        help="ruamel.yaml only on inputs up to this size")
    parser.add_argument("--inputs", nargs="+", choices=["config", "records", "files", "folder"],
                        help="only these inputs (default: all; folder needs --files-dir)")
    parser.add_argument("--files-dir", metavar="FOLDER",
                        help="also load the *.yaml and *.yml files under FOLDER, one call each")
    parser.add_argument("--only", nargs="+", metavar="WORD",
                        help="only contenders whose name holds one of these words (vesk"
                        " safe_load always runs: the ratios are to it)")
    parser.add_argument("--child", nargs=2, metavar=("CONTENDER", "FOLDER"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child_peak_growth(*args.child)
        return

    contenders = _contenders()
    if args.only:
        contenders = {name: c for name, c in contenders.items()
                      if name == "vesk safe_load" or any(w in name for w in args.only)}
    inputs = set(args.inputs or ["config", "records", "files", "folder"])
    sizes = [1, 5] if args.quick else [1, 5, 50]
    record_count = 10_000 if args.quick else 40_000
    file_count = 1_000 if args.quick else 4_000

    workloads = []
    if "config" in inputs:
        workloads += [Workload(f"config {mb} MB", [bench_texts.config_text(mb * 1_000_000)])
                      for mb in sizes]
    if "records" in inputs:
        records_yaml, records_json = bench_texts.records_text(record_count)
        workloads.append(Workload(f"{record_count:,} records", [records_yaml], [records_json]))
    if "files" in inputs:
        workloads.append(Workload(f"{file_count:,} small files",
                                  [t for _, t in bench_texts.small_files(file_count)]))
    left_out = {}
    if "folder" in inputs and args.files_dir:
        texts, unreadable = read_files_dir(args.files_dir)
        kept = loadable_by_all(texts, contenders)
        if kept:
            name = f"{len(kept):,} files of {os.path.basename(os.path.abspath(args.files_dir))}"
            workloads.append(Workload(name, kept))
            left_out[name] = unreadable + len(texts) - len(kept)
        else:
            print(f"{args.files_dir}: no YAML file that every contender loads", file=sys.stderr)

    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    print(f"Python {sys.version.split()[0]}, {args.runs} rounds; MB/s and x (time / vesk"
          " safe_load time) from the best round; peak = resident growth while the result is held")
    print()
    print("| input | contender | best ms | median ms | MB/s | x safe_load | x best peer | peak MB"
          " | peak / text |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    summaries = []
    with tempfile.TemporaryDirectory(prefix="vesk_peer_bench_") as tmp:
        for w in workloads:
            include_slow = w.size <= args.slow_limit_mb * 1e6
            times = bench_workload(w, contenders, args.runs, include_slow,
                                   check=w.name not in left_out)
            peaks = {}
            if not args.no_rss:
                folder = os.path.join(tmp, w.name.replace(" ", "_").replace(",", ""))
                write_workloads(os.path.dirname(folder), [Workload(os.path.basename(folder),
                                                                   w.yaml_texts, w.json_texts)])
                for name in times:
                    peaks[name] = measure_peak(name, folder, env)
            ref = min(times["vesk safe_load"])
            peer_bests = {name: min(ts) for name, ts in times.items()
                          if not name.startswith("vesk")}
            best_peer = min(peer_bests, key=peer_bests.get) if peer_bests else None
            label = f"{w.name} ({w.size / 1e6:.1f} MB)"
            for name, ts in times.items():
                best = min(ts)
                peak = peaks.get(name)
                per_text = "-" if peak is None else f"{peak / w.size:.1f}x"
                per_peer = "-" if best_peer is None else f"{best / peer_bests[best_peer]:.2f}"
                print(f"| {label} | {name} | {best * 1000:.1f} | "
                      f"{statistics.median(ts) * 1000:.1f} | {w.size / best / 1e6:.1f} | "
                      f"{best / ref:.2f} | {per_peer} | {fmt_mb(peak)} | {per_text} |")
                label = ""
            if best_peer is not None:
                ours = ", ".join(f"{name} {min(ts) / peer_bests[best_peer]:.2f}x"
                                 for name, ts in times.items() if name.startswith("vesk"))
                note = f" ({left_out[w.name]} files left out)" if left_out.get(w.name) else ""
                summaries.append(f"- {w.name}{note}: best peer {best_peer}; {ours}")
            sys.stdout.flush()
    if summaries:
        print()
        print("Time over the best peer's (below 1.0: faster than every peer):")
        print("\n".join(summaries))


if __name__ == "__main__":
    main()
