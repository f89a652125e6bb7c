#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite under
# AddressSanitizer with UndefinedBehaviorSanitizer (that build also carries the
# plain run: every test), the threaded tests under ThreadSanitizer, and a bounded
# run of every fuzz target. Warnings are errors in every build. The benchmarks
# are left out: the optimised build of scripts/demo.sh carries them, and no test
# runs one.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
jobs="${SOLVANE_JOBS:-$(nproc)}"

# Both builds link with lld: the sanitized test programs with their debug
# information link in a third of the default linker's time. Both are unity
# builds: the sanitizers' code generation runs once per batch of files.
configure() {  # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S "$here" -B "$dir" -G Ninja -DSOLVANE_WERROR=ON -DSOLVANE_LINKER=lld -DSOLVANE_UNITY=ON \
    "$@" >/dev/null
}

echo "== build and test every test under AddressSanitizer + UndefinedBehaviorSanitizer"
configure "$here/build/asan" -DCMAKE_BUILD_TYPE=Debug -DSOLVANE_SANITIZE=address,undefined \
  -DSOLVANE_BUILD_BENCHMARKS=OFF
cmake --build "$here/build/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$here/build/asan" --output-on-failure -j "$jobs"

echo "== threaded tests under ThreadSanitizer"
configure "$here/build/tsan" -DCMAKE_BUILD_TYPE=Debug -DSOLVANE_SANITIZE=thread \
  -DSOLVANE_BUILD_BENCHMARKS=OFF
cmake --build "$here/build/tsan" -j "$jobs" --target solvane_threaded_tests \
  solvane_history_threaded_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$here/build/tsan" --output-on-failure -L threaded -j "$jobs"

echo "== fuzz every reader of outside input for a bounded number of executions"
"$here/scripts/fuzz.sh"

echo "== all test runs passed"
