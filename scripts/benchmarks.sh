#!/usr/bin/env bash
# Builds the benchmarks in the optimised build the README's first command makes
# (build/release) and runs them, writing each one's figures as JSON and a
# summary of medians into a folder of its own:
#
#   scripts/benchmarks.sh [--out DIR] [--quick] [BINARY...]
#
# BINARY names benchmark programs to run (solvane_bench, solvane_link_bench, ...);
# none runs them all. --quick runs each benchmark once instead of three times.
# Some of them run checks in real time: all of them take some 45 minutes, and the
# first run fills the fleet benchmark's stores once (some 7 minutes more).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build/release"
out="benchmarks-$(date -u +%Y%m%d-%H%M%S)"
repetitions=3
only=()
while (($#)); do
  case "$1" in
    --out) out="$2"; shift 2 ;;
    --quick) repetitions=1; shift ;;
    -h|--help) sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "benchmarks.sh: unknown option $1" >&2; exit 2 ;;
    *) only+=("$1"); shift ;;
  esac
done

all=(solvane_bench solvane_link_bench solvane_history_report_bench solvane_history_bench
  solvane_fleet_bench solvane_station_bench solvane_four_instruments_bench solvane_noise_bench
  solvane_optics_bench solvane_block_bench)
if ((${#only[@]} == 0)); then only=("${all[@]}"); fi
for name in "${only[@]}"; do
  if [[ ! " ${all[*]} " == *" $name "* ]]; then
    echo "benchmarks.sh: no benchmark program $name; there are: ${all[*]}" >&2
    exit 2
  fi
done

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSOLVANE_BUILD_TESTS=OFF -DSOLVANE_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target "${only[@]}"

mkdir -p "$out"
for name in "${only[@]}"; do
  echo "== $name"
  "$build/bench/$name" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only="$( ((repetitions > 1)) && echo true || echo false)" \
    --benchmark_out="$out/$name.json" --benchmark_out_format=json
done

# One line per benchmark: its median (or its only run), wall and CPU time.
/usr/bin/python3 - "$out" "${only[@]}" >"$out/summary.md" <<'EOF'
import json, sys
folder, names = sys.argv[1], sys.argv[2:]
print("| Program | Benchmark | Wall time | CPU time | Unit |")
print("|---|---|---|---|---|")
for name in names:
    with open(f"{folder}/{name}.json") as f:
        runs = json.load(f)["benchmarks"]
    for run in runs:
        if run.get("aggregate_name", "median") != "median":
            continue
        label = run.get("run_name", run["name"])
        print(f"| {name} | {label} | {run['real_time']:.4g} | {run['cpu_time']:.4g} "
              f"| {run['time_unit']} |")
EOF
echo "The figures are in $out: one JSON file per program, and summary.md"
