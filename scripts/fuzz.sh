#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, the whole code instrumented, and runs
# each from its seed corpus (the project's own data files and tests/fuzz/corpus).
#   scripts/fuzz.sh                bounded: a fixed number of executions each (fewer for
#                                  the slow report target), fixed seed
#   scripts/fuzz.sh --runs N       N executions each
#   scripts/fuzz.sh --long SECONDS each target for SECONDS
# Without clang's libFuzzer it says so and skips. The corpus each run grows lies
# in build/fuzz/corpus/; what was run goes to build/fuzz/summary.txt
# (SOLVANE_FUZZ_BUILD names another build folder).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SOLVANE_FUZZ_BUILD:-$here/build/fuzz}"
limit=(-runs=5000 -seed=1)
bounded=1
while (($#)); do
  case "$1" in
    --runs) limit=(-runs="$2" -seed=1); bounded=0; shift 2 ;;
    --long) limit=(-max_total_time="$2"); bounded=0; shift 2 ;;
    *) echo "fuzz.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  > "$probe/probe.cpp"
if ! command -v clang++ >/dev/null ||
   ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "== fuzzing skipped: clang++ with libFuzzer is not installed (Debian: clang libclang-rt-14-dev)"
  exit 0
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLVANE_WERROR=ON -DSOLVANE_BUILD_BENCHMARKS=OFF \
  -DSOLVANE_UNITY=ON -DSOLVANE_LINKER=lld \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  >/dev/null

# target: seed folders
declare -A seeds=(
  [refchannel_xml_fuzzer]="tests/fuzz/corpus/refchannel_xml data"
  [scenario_fuzzer]="data/scenarios"
  [answers_fuzzer]="tests/fuzz/corpus/answers"
  [catalogue_fuzzer]="data"
  [instruction_texts_fuzzer]="data"
  [station_request_fuzzer]="tests/fuzz/corpus/station_request"
  [visit_plan_fuzzer]="tests/fuzz/corpus/visit_plan data/visits"
  [record_fuzzer]="tests/fuzz/corpus/record"
  [history_import_fuzzer]="tests/fuzz/corpus/record"
  [parameters_fuzzer]="tests/fuzz/corpus/parameters"
)
# The bounded run of a slow target (a report or a store written per input): fewer executions.
declare -A bounded_runs=(
  [record_fuzzer]=1500
  [history_import_fuzzer]=500
)
cmake --build "$build" -j "${SOLVANE_JOBS:-$(nproc)}" --target "${!seeds[@]}"

: > "$build/summary.txt"
for target in $(printf '%s\n' "${!seeds[@]}" | sort); do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  dirs=()
  for d in ${seeds[$target]}; do dirs+=("$here/$d"); done
  echo "== $target"
  log="$build/$target.log"
  budget=("${limit[@]}")
  if ((bounded)) && [[ -n "${bounded_runs[$target]:-}" ]]; then
    budget=(-runs="${bounded_runs[$target]}" -seed=1)
  fi
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1 \
    "$build/tests/fuzz/$target" "${budget[@]}" -max_len=16384 -timeout=10 \
    -print_final_stats=1 "$corpus" "${dirs[@]}") >"$log" 2>&1 || {
    tail -40 "$log"
    echo "== $target found a fault (log: $log)"
    exit 1
  }
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')"
  echo "$target: $runs executions, no fault" | tee -a "$build/summary.txt"
done
echo "== fuzzing passed"
