"""Writes src/python/load_path.ld: the module's functions that loading runs,
for the link to lay out side by side.

    python3 tools/write_load_path_layout.py build/release/src/python \
        build/cp311-abi3-linux_x86_64/src/python

Why: the kernel maps a shared library's code into a process a window of 64 KB
(or a whole large folio) at a time, on the first call into each window. A
load runs about 200 KB of the module's code, but spread over the whole
library it touches most of its windows: the first `parse` of a process grew
its resident memory by 1.4 MB of code alone, more than a 1 MB text's whole
tree. With the load path's functions in one run of the library, the first
load maps only the few windows that hold them.

How: runs parse and safe_load over a few kinds of text (a tiny one, small CI,
manifest and compose files, a config text and a records text) under callgrind,
and lists every function of the module that ran, one input-section pattern
each (the module is compiled with a section per function). A function that is
renamed or new since the list was written is simply laid out with the rest:
the list only needs writing again when the layout has drifted far (the first
`parse` of `bench/peer_bench.py`'s memory figure shows it). Needs valgrind.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "bench"))
import bench_texts  # noqa: E402

# The loads whose code is laid out together: what a user's first calls run.
# Each profile makes the texts, imports the module and makes `calls` on each.
TRAINING = """
import sys
sys.path.insert(0, {bench!r})
import bench_texts
texts = ["a: 1\\n", bench_texts.config_text(300_000), bench_texts.records_text(2_000)[0]]
texts += [text for _, text in bench_texts.small_files(6)]
import vesk_yaml
for text in texts:
    for call in {calls!r}:
        eval(call)
"""
PROFILES = {
    "import": [],
    "parse": ["vesk_yaml.parse(text)", "vesk_yaml.parse(text.encode())"],
    "safe_load": ["vesk_yaml.safe_load(text)"],
}

HEADER = """\
    /* The functions that loading runs, side by side in the module's code, so
       that the first load of a process maps few pages of code (written by
       tools/write_load_path_layout.py from a profile of parse and safe_load;
       a function missing here is only laid out with the rest). The build adds
       these lines to the linker's own script (src/python/CMakeLists.txt). */
"""


def executed_functions(profile, module_name):
    """The mangled names of the functions of `module_name` that ran."""
    objects, functions, names = {}, {}, set()
    current = None
    for line in open(profile, encoding="utf-8", errors="replace"):
        defined = re.match(r"c?(ob|fn)=\((\d+)\) (.*)", line.rstrip("\n"))
        if defined:
            table = objects if defined.group(1) == "ob" else functions
            table[defined.group(2)] = defined.group(3)
        if line.startswith("ob="):
            current = objects[re.match(r"ob=\((\d+)\)", line).group(1)]
        elif line.startswith("fn=") and current and current.endswith(module_name):
            # callgrind marks a recursive function's deeper calls name'2.
            name = functions[re.match(r"fn=\((\d+)\)", line).group(1)]
            names.add(name.split("'")[0])
    return names


def laid_out(name):
    """Whether `name` is a function the layout can place: the C++ runtime and
    the other libraries linked in have no section per function, while this
    project's functions (and the standard library's templates they
    instantiate) do. The cold parts GCC splits off (name.cold) live in
    sections of their own kind and stay where they are."""
    return (name.startswith("_Z") or name.startswith("Py")) and not name.endswith(".cold")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=os.path.join(ROOT, "src", "python", "load_path.ld"))
    parser.add_argument("module_dirs", nargs="*", metavar="FOLDER",
                        help="folders of built modules (vesk_yaml.abi3.so) to profile, e.g. a"
                        " developer build and an optimised one, whose functions inline"
                        " differently (default: the vesk_yaml that imports)")
    args = parser.parse_args()
    module_dirs = args.module_dirs
    if not module_dirs:
        import vesk_yaml

        module_dirs = [os.path.dirname(os.path.abspath(vesk_yaml.__file__))]

    ran = {name: set() for name in PROFILES}
    with tempfile.TemporaryDirectory(prefix="vesk_layout_") as tmp:
        for module_dir in module_dirs:
            env = dict(os.environ, PYTHONPATH=module_dir)
            for name, calls in PROFILES.items():
                script = os.path.join(tmp, f"{name}.py")
                with open(script, "w") as f:
                    f.write(TRAINING.format(bench=os.path.join(ROOT, "bench"), calls=calls))
                profile = os.path.join(tmp, f"{name}.out")
                subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                                f"--callgrind-out-file={profile}", sys.executable, script],
                               check=True, capture_output=True, env=env)
                ran[name] |= {n for n in executed_functions(profile, "vesk_yaml.abi3.so")
                              if laid_out(n)}
    # The code the import runs has run before any load: it is left out. Then
    # what both loads run comes first, what only parse runs next and what
    # only safe_load runs last, so that each of them touches one stretch.
    parse = ran["parse"] - ran["import"]
    safe_load = ran["safe_load"] - ran["import"]
    names = sorted(parse & safe_load) + sorted(parse - safe_load) + sorted(safe_load - parse)
    with open(args.output, "w") as f:
        f.write(HEADER)
        for name in names:
            f.write(f"    *(.text.{name})\n")
            # A complete-object constructor or destructor (C1, D1) is an alias
            # of the base-object one (C2, D2), whose section holds the code.
            base = re.sub(r"([CD])1(E|I)", r"\g<1>2\g<2>", name)
            if base != name:
                f.write(f"    *(.text.{base})\n")
    print(f"{args.output}: {len(names)} functions")


if __name__ == "__main__":
    main()
