"""Every input the module fuzz target (fuzz/python/module_fuzz.py) ever
failed on, replayed through its rules without atheris."""

import importlib.util
import pathlib

import pytest

FUZZ = pathlib.Path(__file__).resolve().parents[2] / "fuzz"
CORPUS = sorted(
    path for path in (FUZZ / "regressions" / "module_fuzz").iterdir()
    if path.is_file() and not path.name.startswith((".", "README"))
)


def load_target():
    spec = importlib.util.spec_from_file_location("module_fuzz", FUZZ / "python" / "module_fuzz.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_the_corpus_is_there():
    assert CORPUS


@pytest.mark.parametrize("path", CORPUS, ids=[path.name for path in CORPUS])
def test_fuzz_regression(path):
    load_target().check_input(path.read_bytes())
