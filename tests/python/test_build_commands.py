"""What the Makefile runs: a user's build warns where CI's fails, and the
sanitizer build holds the module, whose Python tests run with the sanitizer
runtime preloaded."""

import os
import pathlib
import shutil
import subprocess

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]

pytestmark = pytest.mark.skipif(
    shutil.which("make") is None or not (REPO / "Makefile").is_file(),
    reason="needs make and the repository's Makefile")


def planned_commands(target, **environment):
    """The commands `make TARGET` would run (make -n runs nothing)."""
    env = {k: v for k, v in os.environ.items() if k != "VESK_WERROR"}
    env.update(environment)
    result = subprocess.run(["make", "-n", "--no-print-directory", "-C", str(REPO), target],
                            capture_output=True, text=True, env=env, check=True)
    return result.stdout


def test_warnings_stop_the_build_only_when_asked():
    rows = [({}, "OFF"), ({"VESK_WERROR": "0"}, "OFF"), ({"VESK_WERROR": "1"}, "ON")]
    for environment, setting in rows:
        for target in ("build", "build-asan"):
            commands = planned_commands(target, **environment)
            assert f"-DVESK_WERROR={setting}" in commands, (target, environment)
    ci = (REPO / ".ci" / "run").read_text(encoding="utf-8")
    assert "export VESK_WERROR=1" in ci.split("make test")[0]


def test_the_python_tests_run_against_the_sanitizer_build_too():
    assert "-DVESK_BUILD_MODULE=ON" in planned_commands("build-asan")
    commands = planned_commands("test-asan-python")
    for part in ("LD_PRELOAD='/", "ASAN_OPTIONS=detect_leaks=0",
                 "VESK_YAML_BUILD_DIR=build/asan/src/python", "-m pytest"):
        assert part in commands, (part, commands)
    assert "test-asan-python" in planned_commands("test")
