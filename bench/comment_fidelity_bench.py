"""What a document written from its tree keeps of its text's comments and
blank lines, on real files, beside ruamel.yaml's round trip.

    PYTHONPATH=build/release/src/python python3 bench/comment_fidelity_bench.py [FOLDER ...]
        [--ansible] [--limit N] [--no-ruamel] [--examples]

For every .yaml/.yml file below each folder that holds one document,
`parse(text).to_yaml()` is read back and compared with the text:
  own-line comments   every comment line of the text is in the output as
                      the same bytes from "#" to the line's end (as a
                      multiset of lines);
  same columns        ... and at the same column;
  all comments        every comment of the text (own-line or after a node,
                      as parse_stream reports them) is in the output with
                      the same text;
  blank lines         the output has as many blank lines as the text;
  reloads             safe_load of the output equals to_dict().
ruamel.yaml's round trip (typ="rt", preserve_quotes, width 4096) is measured
the same way on the same files; its reload is compared with safe_load of
the text. --ansible adds the YAML files of the `ansible` package (fetched
once by edit_bench.py's set-up into --cache, never into the repository).
"""

import argparse
import collections
import io
import pathlib
import sys

import vesk_yaml

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from edit_bench import corpus_files, fetch_ansible  # noqa: E402

CHECKS = ("own-line comments", "same columns", "all comments", "blank lines", "reloads")


def comment_lines(text):
    """The own-line comments of a text: (column, bytes from '#')."""
    lines = collections.Counter()
    for line in text.splitlines():
        stripped = line.lstrip(" \t")
        if stripped.startswith("#"):
            lines[(len(line) - len(stripped), stripped.rstrip("\r"))] += 1
    return lines


def all_comments(text):
    found = collections.Counter()
    for event in vesk_yaml.parse_stream(text):
        if event.get("type") == "comment":
            found[event.get("value")] += 1
    return found


def blank_lines(text):
    return sum(1 for line in text.splitlines() if not line.strip(" \t\r"))


def verdicts(text, out, reloads):
    before, after = comment_lines(text), comment_lines(out)

    def words(lines):
        found = collections.Counter()
        for (_, line), n in lines.items():
            found[line] += n
        return found

    return {
        "own-line comments": not (words(before) - words(after)),
        "same columns": not (before - after),
        "all comments": not (all_comments(text) - all_comments(out)),
        "blank lines": blank_lines(out) == blank_lines(text),
        "reloads": reloads,
    }


def vesk_round_trip(text):
    doc = vesk_yaml.parse(text)
    out = doc.to_yaml()
    try:
        reloads = vesk_yaml.safe_load(out) == doc.to_dict()
    except Exception:
        reloads = False
    return out, reloads


def ruamel_round_trip(text):
    from ruamel.yaml import YAML

    yaml = YAML(typ="rt")
    yaml.preserve_quotes = True
    yaml.width = 4096
    data = yaml.load(text)
    stream = io.StringIO()
    yaml.dump(data, stream)
    out = stream.getvalue()
    try:
        reloads = vesk_yaml.safe_load(out) == vesk_yaml.safe_load(text)
    except Exception:
        reloads = False
    return out, reloads


def one_document(text):
    try:
        return len(vesk_yaml.parse_all_docs(text)) == 1
    except Exception:
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folders", nargs="*", help="folders of real YAML files")
    parser.add_argument("--ansible", action="store_true",
                        help="add the ansible package's YAML files")
    parser.add_argument("--cache", default="~/.cache/vesk-yaml-bench")
    parser.add_argument("--limit", type=int, default=0, help="at most this many files")
    parser.add_argument("--no-ruamel", action="store_true")
    parser.add_argument("--examples", action="store_true",
                        help="name a few files that fail each check")
    args = parser.parse_args()
    folders = list(args.folders)
    if args.ansible:
        folders.append(fetch_ansible(args.cache))
    if not folders:
        parser.error("name a folder or --ansible")
    libs = {"vesk_yaml": vesk_round_trip}
    if not args.no_ruamel:
        libs["ruamel.yaml"] = ruamel_round_trip
    files = [p for folder in folders for p in corpus_files(folder)]
    if args.limit and len(files) > args.limit:
        files = [files[i * len(files) // args.limit] for i in range(args.limit)]
    kept = {lib: collections.Counter() for lib in libs}
    failed = {lib: collections.defaultdict(list) for lib in libs}
    measured = collections.Counter()
    with_comments = 0
    for path in files:
        try:
            text = path.read_bytes().decode("utf-8")
        except (OSError, UnicodeDecodeError):
            continue
        if not one_document(text):
            continue
        with_comments += bool(comment_lines(text))
        for lib, round_trip in libs.items():
            try:
                out, reloads = round_trip(text)
            except Exception:
                continue  # a text the library does not load
            measured[lib] += 1
            for check, ok in verdicts(text, out, reloads).items():
                kept[lib][check] += ok
                if not ok:
                    failed[lib][check].append(str(path))
    print(f"{measured['vesk_yaml']} one-document files, {with_comments} with comment lines")
    print(f"{'check':<20}" + "".join(f"{lib:>14}" for lib in libs))
    for check in CHECKS:
        row = "".join(f"{100.0 * kept[lib][check] / max(1, measured[lib]):>13.1f}%"
                      for lib in libs)
        print(f"{check:<20}{row}")
    if args.examples:
        for lib in libs:
            for check in CHECKS:
                for path in failed[lib][check][:5]:
                    print(f"  {lib} {check}: {path}")


if __name__ == "__main__":
    main()
