"""Memory bounded by the input: small texts that would multiply into gigabytes
(merge chains, long scalars behind many aliases) load within a fixed multiple
of their size or fail cleanly first. Each case runs in a child interpreter
whose address space is capped at 1 GB, so a load that spends the memory
before refusing dies there instead of passing."""

import os
import subprocess
import sys
import textwrap

import pytest

ADDRESS_SPACE_CAP = 1 << 30

# A sanitizer runtime maps terabytes of shadow memory before anything runs.
pytestmark = pytest.mark.not_under_sanitizers("an address-space cap cannot hold a sanitized process")


def run_capped(module_path, body, headroom=None):
    """Runs `body` with vesk_yaml imported under the address-space cap and
    returns what it printed; the child must exit cleanly. With `headroom`
    the cap is that many bytes above what the child has mapped once
    vesk_yaml is imported, for cases whose input is smaller than 1 GB."""
    if headroom is None:
        cap = f"{ADDRESS_SPACE_CAP}"
    else:
        cap = (
            "int(open('/proc/self/status').read().split('VmSize:')[1].split()[0]) * 1024"
            f" + {headroom}"
        )
    script = textwrap.dedent(
        f"""
        import resource, sys
        sys.path.insert(0, {str(module_path.parent)!r})
        import vesk_yaml
        cap = {cap}
        resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
        """
    ) + textwrap.dedent(body)
    done = subprocess.run(
        [sys.executable, "-c", script], capture_output=True, text=True, timeout=300
    )
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


def test_a_chain_of_merges_is_refused_before_its_copies_are_made(module_path):
    out = run_capped(
        module_path,
        """
        n = 40000
        t = "m0: &m0\\n" + "".join(f"  k{j}: {j}\\n" for j in range(1000)) + "".join(
            f"m{i}: &m{i}\\n  <<: *m{i-1}\\n  x{i}: 1\\n" for i in range(1, n + 1))
        for load in (vesk_yaml.safe_load, vesk_yaml.parse, vesk_yaml.safe_loads):
            try:
                load(t)
            except vesk_yaml.YamlParseError as e:
                print(str(e))
        """,
    )
    assert out.splitlines() == [
        "merge keys would copy too many nodes (more than 100 times the size of the document)"
    ] * 3


def test_ordinary_merges_still_load(module_path):
    out = run_capped(
        module_path,
        """
        base = "defaults: &d\\n" + "".join(f"  k{j}: {j}\\n" for j in range(50))
        jobs = "".join(f"job{i}:\\n  <<: *d\\n  name: j{i}\\n" for i in range(1000))
        loaded = vesk_yaml.safe_load(base + jobs)
        print(len(loaded), len(loaded["job999"]), loaded["job7"]["k49"])
        """,
    )
    assert out == "1001 51 49"


def test_a_long_scalar_behind_many_aliases_is_one_object(module_path):
    out = run_capped(
        module_path,
        """
        t = "a: &a " + "x" * (10 << 20) + "\\nb: [" + ", ".join(["*a"] * 1000) + "]\\n"
        loaded = vesk_yaml.safe_load(t)
        print(len(loaded["b"]), all(v is loaded["a"] for v in loaded["b"]))
        d = vesk_yaml.parse(t).to_dict()
        print(all(v is d["a"] for v in d["b"]))
        # Inside an anchored collection too: fresh lists, one str.
        t = "a: &a [" + "y" * (10 << 20) + "]\\nb: [" + ", ".join(["*a"] * 1000) + "]\\n"
        loaded = vesk_yaml.safe_load(t)
        print(loaded["b"][0] is not loaded["b"][1], loaded["b"][0][0] is loaded["a"][0])
        """,
    )
    assert out.splitlines() == ["1000 True", "True", "True True"]


def test_to_json_counts_every_place_a_long_scalar_stands(module_path):
    out = run_capped(
        module_path,
        """
        t = "a: &a " + "x" * (1 << 20) + "\\nb: [" + ", ".join(["*a"] * 1000) + "]\\n"
        doc = vesk_yaml.parse(t)
        try:
            doc.to_json()
        except vesk_yaml.YamlParseError as e:
            print(str(e).split(" (")[0])
        # A few places are fine.
        t = "a: &a " + "x" * (1 << 20) + "\\nb: [" + ", ".join(["*a"] * 10) + "]\\n"
        print(len(vesk_yaml.parse(t).to_json()) > 11 * (1 << 20))
        """,
    )
    refusal, fine = out.splitlines()
    assert refusal.startswith("YAML alias expansion exceeds its limit of ")
    assert refusal.endswith(" bytes of text") and fine == "True"


def test_a_stream_skips_a_long_comment_line_without_keeping_it(module_path):
    # 400 MB of comment on one line, read in chunks, 128 MB of headroom: a
    # stream that kept the line's text to drop it would need it whole.
    out = run_capped(
        module_path,
        """
        class Reader:
            def __init__(self):
                self.pieces = [b"a: 1\\n# "] + [b"x" * 65536] * 6400 + [b"\\nb: 2\\n"]
                self.pieces.reverse()

            def read(self, size):
                return self.pieces.pop() if self.pieces else b""

        stream = vesk_yaml.YAML().load_stream(Reader())
        print([e["value"] for e in stream if e["type"] == "scalar"])
        """,
        headroom=128 << 20,
    )
    assert out == "['a', '1', 'b', '2']"


def test_a_streaming_dump_writes_in_pieces(module_path, tmp_path):
    # 150 MB of text from a value of a few MB (one list shared 150 times),
    # 96 MB of headroom: the text may never be held whole.
    path = str(tmp_path / "out.yaml")
    out = run_capped(
        module_path,
        f"""
        data = [["x" * 1000] * 1000] * 150
        class Sink:
            written = 0
            largest = 0

            def write(self, text):
                Sink.written += len(text)
                Sink.largest = max(Sink.largest, len(text))

        vesk_yaml.YAML().dump_stream(Sink(), [data, {{"end": 1}}])
        print(Sink.written, Sink.largest <= 1 << 20)
        vesk_yaml.YAML().dump_file({path!r}, [data, {{"end": 1}}])
        """,
        headroom=96 << 20,
    )
    written, bounded = out.split()
    assert bounded == "True"
    assert int(written) == os.path.getsize(path) > 150_000_000
    with open(path, "rb") as written_file:
        head = written_file.read(2100)
        written_file.seek(-1100, os.SEEK_END)
        tail = written_file.read()
    row = b"x" * 1000
    assert head.startswith(b"- \n  - " + row + b"\n  - " + row + b"\n")
    assert tail.endswith(b"  - " + row + b"\n---\nend: 1\n")


def test_module_dump_file_keeps_a_large_text_out_of_memory(module_path, tmp_path):
    # 150 MB of text from a value of a few MB, 96 MB of headroom: dump_file
    # holds the text until it is complete, but never in memory whole.
    path = tmp_path / "out.yaml"
    run_capped(
        module_path,
        f"""
        vesk_yaml.dump_file([["x" * 1000] * 1000] * 150 + [{{"end": 1}}], {str(path)!r})
        """,
        headroom=96 << 20,
    )
    row = b"x" * 1000
    with open(path, "rb") as written:
        assert written.read(2100).startswith(b"- \n  - " + row + b"\n  - " + row + b"\n")
        assert os.fstat(written.fileno()).st_size == 150 * (3 + 1005 * 1000) + 9
        written.seek(-1100, os.SEEK_END)
        assert written.read().endswith(b"  - " + row + b"\n- end: 1\n")
