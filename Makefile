# Developer and CI entry points. `make test` is all a new machine needs.

PYTHON ?= python3
CMAKE ?= cmake
CTEST ?= ctest
NPROC := $(shell nproc 2>/dev/null || echo 2)

RELEASE_DIR := build/release
# The Python module is built for this interpreter (not a shim or another python3 on PATH)
# and the tests import it from MODULE_DIR.
PYTHON_EXE = $(shell $(PYTHON) -c 'import sys; print(sys.executable)')
MODULE_DIR := $(RELEASE_DIR)/src/python
ASAN_DIR := build/asan

DEB_PACKAGES := pkg-config libre2-dev libtsl-ordered-map-dev libboost-dev \
	nlohmann-json3-dev libgtest-dev libbenchmark-dev libyaml-dev locales
# Import names of the PyPI packages the tests need (they match the package names).
PY_TEST_MODULES := pytest numpy jsonschema hypothesis

ASAN_ENV := UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The YAML conformance corpus the tests read (the CMake default). Without it
# the conformance tests are skipped; with VESK_REQUIRE_TEST_SUITE set (as CI
# sets it) they fail instead.
SUITE_DIR := $(abspath ../shared/yaml-test-suite)

# Targets run one after another; ninja and ctest do the parallel work.
.NOTPARALLEL:
.PHONY: deps build build-asan test run clean

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg -s $$p 2>/dev/null | grep -q '^Status: install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  sudo=""; [ "$$(id -u)" -eq 0 ] || sudo=sudo; \
	  echo "Installing Debian packages:$$missing"; \
	  $$sudo apt-get update && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive \
	    apt-get install -y --no-install-recommends $$missing; \
	fi
	@missing=""; \
	for m in $(PY_TEST_MODULES); do \
	  $(PYTHON) -c "import $$m" >/dev/null 2>&1 || missing="$$missing $$m"; \
	done; \
	command -v $(CMAKE) >/dev/null 2>&1 || missing="$$missing cmake"; \
	command -v ninja >/dev/null 2>&1 || missing="$$missing ninja"; \
	if [ -n "$$missing" ]; then \
	  echo "Installing PyPI packages:$$missing"; \
	  $(PYTHON) -m pip install $$missing; \
	fi

build:
	$(CMAKE) -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_BUILD_TESTS=ON \
	  -DPython_EXECUTABLE=$(PYTHON_EXE)
	$(CMAKE) --build $(RELEASE_DIR) -j $(NPROC)

# The sanitizer build leaves out the Python module: an extension built with
# sanitizers loads into the interpreter only with their runtime preloaded.
build-asan:
	$(CMAKE) -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESK_BUILD_TESTS=ON -DVESK_SANITIZE=ON \
	  -DVESK_BUILD_MODULE=OFF
	$(CMAKE) --build $(ASAN_DIR) -j $(NPROC)

# LeakSanitizer stops the process with ptrace-like calls at exit; some sandboxes forbid
# that and then every program fails. A clean program built with ASan tells which case holds.
test: deps build build-asan
	@if [ ! -d "$(SUITE_DIR)" ]; then \
	  if [ -n "$$VESK_REQUIRE_TEST_SUITE" ] && [ "$$VESK_REQUIRE_TEST_SUITE" != 0 ]; then \
	    echo "Conformance corpus not found at $(SUITE_DIR), and VESK_REQUIRE_TEST_SUITE is set"; \
	    exit 1; \
	  fi; \
	  echo "Conformance corpus not found at $(SUITE_DIR): the conformance tests are skipped"; \
	fi
	$(CTEST) --test-dir $(RELEASE_DIR) --output-on-failure -j $(NPROC)
	@probe=$(ASAN_DIR)/lsan_probe; \
	echo 'int main() { return 0; }' | \
	  $${CXX:-c++} -x c++ -fsanitize=address -o $$probe - && \
	if ASAN_OPTIONS=detect_leaks=1 $$probe >/dev/null 2>&1; then leaks=1; \
	else leaks=0; echo "LeakSanitizer cannot run here; leak detection is off"; fi; \
	echo "ASAN_OPTIONS=detect_leaks=$$leaks:abort_on_error=1 $(ASAN_ENV) ctest --test-dir $(ASAN_DIR)"; \
	ASAN_OPTIONS=detect_leaks=$$leaks:abort_on_error=1 $(ASAN_ENV) \
	  $(CTEST) --test-dir $(ASAN_DIR) --output-on-failure -j $(NPROC)
	@if [ -d tests/python ] && \
	    find tests/python -name 'test_*.py' -o -name '*_test.py' | grep -q .; then \
	  echo "VESK_YAML_BUILD_DIR=$(MODULE_DIR) $(PYTHON) -m pytest -q tests/python"; \
	  VESK_YAML_BUILD_DIR=$(MODULE_DIR) $(PYTHON) -m pytest -q tests/python; \
	fi

# Builds the module and runs every example against it.
run: deps
	$(CMAKE) -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_BUILD_TESTS=ON \
	  -DPython_EXECUTABLE=$(PYTHON_EXE)
	$(CMAKE) --build $(RELEASE_DIR) -j $(NPROC) --target vesk_yaml
	@for example in examples/*.py; do \
	  echo "== $$example"; \
	  PYTHONPATH=$(MODULE_DIR) $(PYTHON) $$example || exit 1; \
	done

clean:
	rm -rf build
