"""Makes the tests import the module from the build tree, not an installed copy.

The module's directory is $VESK_YAML_BUILD_DIR when set, else the release
build of the Makefile (build/release/src/python).
"""

import os
import pathlib
import sys

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(
    os.environ.get("VESK_YAML_BUILD_DIR", REPO / "build" / "release" / "src" / "python")
).resolve()

sys.path.insert(0, str(BUILD_DIR))

# Set by `make test-asan-python`: the module under test is the sanitizer
# build, loaded with the sanitizer runtime preloaded. Everything runs several
# times slower, and the address space holds the sanitizer's shadow memory.
SANITIZED = os.environ.get("VESK_YAML_SANITIZED", "0") not in ("", "0")

if SANITIZED:
    try:
        import hypothesis
    except ImportError:
        pass
    else:
        hypothesis.settings.register_profile("sanitized", deadline=None)
        hypothesis.settings.load_profile("sanitized")


def pytest_collection_modifyitems(config, items):
    if not SANITIZED:
        return
    for item in items:
        marker = item.get_closest_marker("not_under_sanitizers")
        if marker is not None:
            item.add_marker(pytest.mark.skip(reason=marker.args[0]))


def pytest_configure(config):
    config.addinivalue_line(
        "markers",
        "not_under_sanitizers(reason): skipped when the module is the sanitizer build",
    )
    if not any(BUILD_DIR.glob("vesk_yaml*.so")):
        raise pytest.UsageError(
            f"no built vesk_yaml module in {BUILD_DIR}: run `make build` "
            "or set VESK_YAML_BUILD_DIR to the directory that holds it"
        )
    import vesk_yaml

    if pathlib.Path(vesk_yaml.__file__).resolve().parent != BUILD_DIR:
        raise pytest.UsageError(
            f"imported vesk_yaml from {vesk_yaml.__file__}, not from {BUILD_DIR}"
        )


@pytest.fixture
def module_path():
    """The file of the built module under test."""
    import vesk_yaml

    return pathlib.Path(vesk_yaml.__file__)


@pytest.fixture
def clean_tag_handlers():
    """Leaves the process-wide tag-handler registry empty before and after."""
    import vesk_yaml

    vesk_yaml.clear_tag_handlers()
    yield
    vesk_yaml.clear_tag_handlers()


@pytest.fixture
def clean_type_handlers():
    """Leaves the process-wide type-handler registry empty before and after."""
    import vesk_yaml

    vesk_yaml.clear_type_handlers()
    yield
    vesk_yaml.clear_type_handlers()
