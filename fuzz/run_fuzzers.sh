#!/usr/bin/env bash
# Runs libFuzzer targets for a bounded time each.
#   fuzz/run_fuzzers.sh BUILD_DIR SECONDS TARGET...
# A TARGET is a libFuzzer program BUILD_DIR/fuzz/TARGET, or the atheris
# target module_fuzz (fuzz/python/module_fuzz.py), run by $PYTHON against
# the module in $VESK_FUZZ_MODULE_DIR (built with coverage instrumentation).
# Each target's working corpus is BUILD_DIR/corpus/TARGET, seeded on first
# use with every in.yaml of the YAML test suite and the target's regression
# inputs; new inputs go there. Findings (crash-*, timeout-*, oom-*) are
# written to BUILD_DIR/findings/TARGET/ and end the run with a failure:
# copy each into fuzz/regressions/TARGET/ once it is mended.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"; seconds="$2"; shift 2
suite="${VESK_YAML_TEST_SUITE:-$here/../../shared/yaml-test-suite}"

# LeakSanitizer needs ptrace-like calls some sandboxes forbid; a clean
# program built with ASan tells whether leaks can be checked here.
probe="$build/lsan_probe"
echo 'int main() { return 0; }' | ${CXX:-clang++} -x c++ -fsanitize=address -o "$probe" -
if ASAN_OPTIONS=detect_leaks=1 "$probe" >/dev/null 2>&1; then leaks=1; else
  leaks=0; echo "LeakSanitizer cannot run here; leak detection is off"; fi

status=0
for target in "$@"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  if [ -z "$(ls -A "$corpus")" ]; then
    if [ -d "$suite" ]; then
      find "$suite" -name in.yaml | while read -r f; do
        cp "$f" "$corpus/suite-$(echo "$f" | md5sum | cut -c1-16)"
      done
    fi
    cp "$here/regressions/$target/"* "$corpus/" 2>/dev/null || true
  fi
  echo "== $target: ${seconds}s"
  if [ "$target" = module_fuzz ]; then
    command=(env PYTHONPATH="$VESK_FUZZ_MODULE_DIR" "${PYTHON:-python3}"
             "$here/python/module_fuzz.py")
    target_leaks=0  # the module is built without sanitizers
  else
    command=("$build/fuzz/$target")
    target_leaks=$leaks
  fi
  if ! ASAN_OPTIONS="detect_leaks=$target_leaks:abort_on_error=1" \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "${command[@]}" "$corpus" \
      -max_total_time="$seconds" -dict="$here/yaml.dict" -max_len=8192 \
      -timeout=60 -rss_limit_mb=3072 -detect_leaks="$target_leaks" -print_final_stats=1 \
      -artifact_prefix="$findings/" 2>"$build/$target.log"; then
    status=1
    tail -n 60 "$build/$target.log"
    echo "== $target FAILED: the input is in $findings/"
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+.*DONE)' \
      "$build/$target.log" || true
  fi
done
exit $status
