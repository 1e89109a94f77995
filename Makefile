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
ASAN_MODULE_DIR := $(ASAN_DIR)/src/python
# Warnings stop the build only when VESK_WERROR is set (to anything but 0 or
# OFF): CI sets it. A user's build with a newer compiler warns and goes on.
WERROR = $(if $(filter-out 0 OFF off,$(VESK_WERROR)),ON,OFF)

DEB_PACKAGES := pkg-config libre2-dev libtsl-ordered-map-dev libboost-dev \
	nlohmann-json3-dev libgtest-dev libbenchmark-dev libyaml-dev locales
# The PyPI packages the tests need, by import name, written `import:package`
# where the two differ (PyYAML is the reader the writers' output must suit).
PY_TEST_MODULES := pytest numpy jsonschema hypothesis mypy yaml:PyYAML ruamel.yaml:ruamel.yaml

ASAN_ENV := UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The YAML conformance corpus the tests read (the CMake default). Without it
# the conformance tests are skipped; with VESK_REQUIRE_TEST_SUITE set (as CI
# sets it) they fail instead.
SUITE_DIR := $(abspath ../shared/yaml-test-suite)

# Targets run one after another; ninja and ctest do the parallel work.
.NOTPARALLEL:
.PHONY: deps build build-asan test test-asan-python run clean fuzz-deps build-fuzz fuzz fuzz-smoke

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
	  $(PYTHON) -c "import $${m%%:*}" >/dev/null 2>&1 || missing="$$missing $${m#*:}"; \
	done; \
	command -v $(CMAKE) >/dev/null 2>&1 || missing="$$missing cmake"; \
	command -v ninja >/dev/null 2>&1 || missing="$$missing ninja"; \
	if [ -n "$$missing" ]; then \
	  echo "Installing PyPI packages:$$missing"; \
	  $(PYTHON) -m pip install $$missing; \
	fi

build:
	$(CMAKE) -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_BUILD_TESTS=ON \
	  -DVESK_WERROR=$(WERROR) -DPython_EXECUTABLE=$(PYTHON_EXE)
	$(CMAKE) --build $(RELEASE_DIR) -j $(NPROC)

# The sanitizer build holds the module too; the Python tests run against it
# with the sanitizer runtime preloaded into the interpreter (test-asan-python).
build-asan:
	$(CMAKE) -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESK_BUILD_TESTS=ON -DVESK_SANITIZE=ON \
	  -DVESK_BUILD_MODULE=ON -DVESK_WERROR=$(WERROR) -DPython_EXECUTABLE=$(PYTHON_EXE)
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
	@$(MAKE) --no-print-directory test-asan-python

# The Python tests against the sanitizer build. The interpreter is not built
# with the sanitizers, so their runtime is preloaded, and the C++ runtime with
# it (ASan's interceptor of C++ throws finds nothing to call when libstdc++
# arrives only with the module). Python's own allocator is switched off so
# that ASan sees every object the module touches; leaks are not looked for
# (the interpreter keeps much alive at exit on purpose). Hypothesis's time
# limits are off there, and tests that measure memory skip themselves
# (VESK_YAML_SANITIZED).
ASAN_RUNTIME = $(shell $${CXX:-c++} -print-file-name=libasan.so) \
	$(shell $${CXX:-c++} -print-file-name=libstdc++.so)
test-asan-python:
	@if [ -d tests/python ] && \
	    find tests/python -name 'test_*.py' -o -name '*_test.py' | grep -q .; then \
	  echo "LD_PRELOAD='$(ASAN_RUNTIME)' VESK_YAML_BUILD_DIR=$(ASAN_MODULE_DIR) $(PYTHON) -m pytest -q tests/python"; \
	  LD_PRELOAD='$(ASAN_RUNTIME)' PYTHONMALLOC=malloc VESK_YAML_SANITIZED=1 \
	    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 $(ASAN_ENV) \
	    VESK_YAML_BUILD_DIR=$(ASAN_MODULE_DIR) $(PYTHON) -m pytest -q tests/python; \
	fi

# Builds the module and runs every example against it.
run: deps
	$(CMAKE) -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_BUILD_TESTS=ON \
	  -DVESK_WERROR=$(WERROR) -DPython_EXECUTABLE=$(PYTHON_EXE)
	$(CMAKE) --build $(RELEASE_DIR) -j $(NPROC) --target vesk_yaml
	@for example in examples/*.py; do \
	  echo "== $$example"; \
	  PYTHONPATH=$(MODULE_DIR) $(PYTHON) $$example || exit 1; \
	done

# Fuzzing (fuzz/README.md): libFuzzer targets built with clang in their own
# build folder. `make fuzz-smoke` runs each target briefly (CI);
# `make fuzz FUZZ_SECONDS=N` runs each for N seconds.
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 600
FUZZ_SMOKE_SECONDS ?= 60
FUZZ_TARGETS := parser_fuzz load_fuzz emit_roundtrip_fuzz
# The module built with coverage instrumentation only, for the atheris target.
FUZZ_MODULE_DIR := build/fuzz-module
FUZZ_RUN = CXX=clang++ PYTHON=$(PYTHON_EXE) VESK_FUZZ_MODULE_DIR=$(FUZZ_MODULE_DIR)/src/python \
	fuzz/run_fuzzers.sh $(FUZZ_DIR)

# clang and its libFuzzer runtime (Debian: clang and libclang-rt-<version>-dev).
fuzz-deps: deps
	@if ! printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' | \
	    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1; then \
	  sudo=""; [ "$$(id -u)" -eq 0 ] || sudo=sudo; \
	  echo "Installing clang and libFuzzer"; \
	  $$sudo apt-get update && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends clang && \
	  major=$$(clang++ -dumpversion | cut -d. -f1) && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive \
	    apt-get install -y --no-install-recommends libclang-rt-$$major-dev; \
	fi
	@$(PYTHON) -c "import atheris" >/dev/null 2>&1 || $(PYTHON) -m pip install atheris

build-fuzz: fuzz-deps
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVESK_FUZZ=ON -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_MODULE=OFF -DVESK_BUILD_BENCH=OFF \
	  -DVESK_WERROR=OFF
	$(CMAKE) --build $(FUZZ_DIR) -j $(NPROC) --target $(FUZZ_TARGETS)
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ_MODULE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF \
	  -DVESK_WERROR=OFF -DPython_EXECUTABLE=$(PYTHON_EXE)
	$(CMAKE) --build $(FUZZ_MODULE_DIR) -j $(NPROC) --target vesk_yaml

fuzz: build-fuzz
	$(FUZZ_RUN) $(FUZZ_SECONDS) $(FUZZ_TARGETS) module_fuzz

fuzz-smoke: build-fuzz
	$(FUZZ_RUN) $(FUZZ_SMOKE_SECONDS) $(FUZZ_TARGETS) module_fuzz

clean:
	rm -rf build
