"""Memory bounded by the input: small texts that would multiply into gigabytes
(merge chains, long scalars behind many aliases) load within a fixed multiple
of their size or fail cleanly first. Each case runs in a child interpreter
whose address space is capped at 1 GB, so a load that spends the memory
before refusing dies there instead of passing."""

import subprocess
import sys
import textwrap

import pytest

ADDRESS_SPACE_CAP = 1 << 30


def run_capped(module_path, body):
    """Runs `body` with vesk_yaml imported under the address-space cap and
    returns what it printed; the child must exit cleanly."""
    script = textwrap.dedent(
        f"""
        import resource, sys
        resource.setrlimit(resource.RLIMIT_AS, ({ADDRESS_SPACE_CAP}, {ADDRESS_SPACE_CAP}))
        sys.path.insert(0, {str(module_path.parent)!r})
        import vesk_yaml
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
