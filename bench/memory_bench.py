"""Peak resident memory per MB of input for vesk_yaml.parse and
vesk_yaml.safe_load on texts of 5-key records and on the generated config text
(bench_texts.py), of 8, 64 and 256 MB.

    PYTHONPATH=build/release/src/python python3 bench/memory_bench.py \
        [--sizes 8 64 256] [--texts records config] [--functions "vesk parse"]

Each load runs once in its own child process (see peer_bench.py), with the text
already in memory; the figure is the growth of resident memory while the
result is held, divided by the text's size. A size whose load would not fit
in the memory available now (judged from the previous size's figure) is
skipped and said so; children run under an address-space cap of half the
available memory, so an unexpected blow-up fails there instead of pressing
the machine's other users.
"""

import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_texts  # noqa: E402
import peer_bench  # noqa: E402

FUNCTIONS = ["vesk parse", "vesk safe_load"]
# text name -> maker of a text of about the given size in bytes
TEXTS = {"records": bench_texts.records_text_of_size, "config": bench_texts.config_text}


def available_bytes():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[8, 64, 256],
                        help="text sizes in MB")
    parser.add_argument("--texts", nargs="+", choices=sorted(TEXTS), default=["records", "config"],
                        help="which generated texts")
    parser.add_argument("--functions", nargs="+", choices=FUNCTIONS, default=FUNCTIONS,
                        help="which loads to measure")
    args = parser.parse_args()

    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    print("| text | function | peak growth MB | per MB of text |")
    print("|---|---|---:|---:|")
    last_ratio = {}
    with tempfile.TemporaryDirectory(prefix="vesk_memory_bench_") as tmp:
        for text_name, mb in [(t, mb) for t in args.texts for mb in args.sizes]:
            folder = os.path.join(tmp, f"{text_name}_{mb}")
            os.makedirs(folder)
            path = os.path.join(folder, "00000.yaml")
            text = TEXTS[text_name](mb * 1_000_000)
            size = len(text.encode())
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            del text
            for name in args.functions:
                label = f"{text_name} {size / 1e6:.0f} MB"
                ratio_key = (text_name, name)
                avail = available_bytes()
                need = last_ratio.get(ratio_key, 0) * size * 1.2 + 2 * size
                if need > avail / 2:
                    print(f"| {label} | {name} | skipped: needs about {need / 1e9:.1f} GB, "
                          f"{avail / 1e9:.1f} GB available | - |")
                    continue
                env["VESK_BENCH_AS_LIMIT"] = str(int(avail / 2))
                peak = peer_bench.measure_peak(name, folder, env)
                if peak is None:
                    print(f"| {label} | {name} | failed (over the cap?) | - |")
                    continue
                last_ratio[ratio_key] = peak / size
                print(f"| {label} | {name} | {peak / 1e6:.0f} | {peak / size:.1f} |")
                sys.stdout.flush()
            os.remove(path)


if __name__ == "__main__":
    main()
