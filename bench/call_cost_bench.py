"""Counts the machine instructions one call of a loading function costs, with
callgrind, for texts from a few bytes to a megabyte: the fixed cost of a call
(argument parsing, schema look-up, parser set-up, the interpreter lock, the
result's record) shows on the short texts, the cost per byte on the long.

    PYTHONPATH=build/release/src/python python3 bench/call_cost_bench.py \
        [--functions safe_load parse] [--texts tiny 1kb files 1mb] [--calls N]
        [--profile FOLDER] [--files-dir FOLDER]

Instruction counts do not move with the machine's load the way times do, so
two builds can be compared on a busy machine. Each count is the difference
between a run that makes `--calls` more calls and one that makes none (the
interpreter's start, the import and the texts' making cancel out), divided
by the calls; it includes the interpreter's share of a call (the loop, the
call itself, dropping the result). Needs valgrind.

Texts: tiny "a: 1"; 1kb a CI pipeline of about 1 KB (anchors and a merge
key); files 300 small files of the peer benchmark's mix, one call each
(the count is per file); 1mb the generated config text of 1 MB; folder the
YAML files (*.yaml, *.yml) under --files-dir that vesk_yaml loads, one call
each (the count is per file), as peer_bench.py reads them.

--profile FOLDER keeps a callgrind profile of each case (the larger run,
collected inside the called function only), for callgrind_annotate
--inclusive=yes: the per-function share of a call, times the calls made.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_texts  # noqa: E402

TEXTS = ("tiny", "1kb", "files", "1mb", "folder")
CALLS = {"tiny": 2000, "1kb": 500, "files": 2, "1mb": 3, "folder": 2}
# The measured process learns the folder from here.
FOLDER_VARIABLE = "VESK_CALL_COST_FILES_DIR"


def texts_of(name):
    """The texts one round loads, one call each."""
    if name == "tiny":
        return ["a: 1"]
    if name == "1kb":
        return [bench_texts.small_files(1)[0][1]]
    if name == "files":
        return [text for _, text in bench_texts.small_files(300)]
    if name == "folder":
        import peer_bench
        import vesk_yaml

        texts, _ = peer_bench.read_files_dir(os.environ[FOLDER_VARIABLE])
        loadable = []
        for text in texts:
            try:
                vesk_yaml.safe_load(text)
                vesk_yaml.parse(text)
            except Exception:  # noqa: BLE001 - a file either loads or is left out
                continue
            loadable.append(text)
        return loadable
    return [bench_texts.config_text(1 << 20)]


def child(function, text_name, rounds):
    """Runs in the measured process: warms up, then makes `rounds` rounds."""
    import vesk_yaml

    load = getattr(vesk_yaml, function)
    texts = texts_of(text_name)
    for text in texts:
        load(text)
    for _ in range(rounds):
        for text in texts:
            load(text)


def collected(function, text_name, rounds, profile_path):
    out = profile_path or os.path.join(tempfile.mkdtemp(), "callgrind.out")
    command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"]
    if profile_path:
        command.append(f"--toggle-collect=vesk::py::{function}(*")
    command += [sys.executable, os.path.abspath(__file__), "--child", function, text_name,
                str(rounds)]
    env = dict(os.environ, PYTHONHASHSEED="0")
    run = subprocess.run(command, env=env, capture_output=True, text=True, check=True)
    found = re.search(r"Collected : (\d+)", run.stderr)
    if not found:
        sys.exit("callgrind printed no count:\n" + run.stderr[-2000:])
    if not profile_path:
        shutil.rmtree(os.path.dirname(out), ignore_errors=True)
    return int(found.group(1))


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        return
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--functions", nargs="+", default=["safe_load", "parse"])
    parser.add_argument("--texts", nargs="+", choices=TEXTS,
                        default=[t for t in TEXTS if t != "folder"])
    parser.add_argument("--calls", type=int, help="rounds per case (default: by text)")
    parser.add_argument("--profile", metavar="FOLDER", help="keep a profile of each case here")
    parser.add_argument("--files-dir", metavar="FOLDER",
                        help="the folder of YAML files the text 'folder' loads")
    args = parser.parse_args()
    if "folder" in args.texts:
        if not args.files_dir:
            sys.exit("the text 'folder' needs --files-dir")
        os.environ[FOLDER_VARIABLE] = os.path.abspath(args.files_dir)
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is needed (apt-get install valgrind)")
    if args.profile:
        os.makedirs(args.profile, exist_ok=True)
    print("| function | text | bytes per call | instructions per call | per byte |")
    print("|---|---|---:|---:|---:|")
    for function in args.functions:
        for name in args.texts:
            rounds = args.calls or CALLS[name]
            texts = texts_of(name)
            calls = rounds * len(texts)
            size = sum(len(t.encode()) for t in texts) / len(texts)
            base = collected(function, name, 0, None)
            more = collected(function, name, rounds, None)
            per_call = (more - base) / calls
            print(f"| {function} | {name} | {size:,.0f} | {per_call:,.0f} | "
                  f"{per_call / size:,.1f} |", flush=True)
            if args.profile:
                path = os.path.join(args.profile, f"callgrind.{function}.{name}")
                collected(function, name, rounds, path)


if __name__ == "__main__":
    main()
