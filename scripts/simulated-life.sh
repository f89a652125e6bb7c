#!/usr/bin/env bash
# A year in the life of a simulated instrument: one service visit a month, with
# a lamp that loses light and an excitation filter wheel that slows, each visit
# kept in the service history. Each visit is the optics service
# (data/visits/optics-service.json's checks) and a look at the lamp's intensity figures on
# the lamp exchange screen, where the engineer declines the exchange while the
# lamp is good enough (the check counts a declined exchange as failed); the
# instrument states the lamp's minimum intensity there, so the history can say
# when the lamp reaches it. Ends with the instrument's history in the
# terminal and as a trend report.
#
#   scripts/simulated-life.sh OUT [--months N] [--history LOCATION] [--solvane PROGRAM]
#
# OUT gets the visit folders, the month's scenarios and history.html; the history
# is OUT/history.db unless --history names another store. PROGRAM is
# build/release/solvane (what scripts/demo.sh builds) unless given. A visit that
# fails (a check past its limit, as the ageing instrument's will be) is kept like
# any other and the life goes on; the script says at the end how many failed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage() { echo "usage: $0 OUT [--months N] [--history LOCATION] [--solvane PROGRAM]" >&2; exit 2; }

[ $# -ge 1 ] || usage
out="$1"; shift
months=12
# The program scripts/demo.sh builds, unless another is named.
solvane="$here/build/release/solvane"
history=""
while [ $# -gt 0 ]; do
  case "$1" in
    --months) months="$2"; shift 2 ;;
    --history) history="$2"; shift 2 ;;
    --solvane) solvane="$2"; shift 2 ;;
    *) usage ;;
  esac
done
[ -x "$solvane" ] ||
  { echo "$0: no program at $solvane: run scripts/demo.sh first, or name one with --solvane" >&2; exit 2; }
[[ "$months" =~ ^[0-9]+$ ]] && [ "$months" -ge 1 ] && [ "$months" -le 120 ] ||
  { echo "$0: --months takes 1 to 120" >&2; exit 2; }
if [ -e "$out" ] && [ -n "$(ls -A "$out")" ]; then
  echo "$0: $out is not empty; name a new folder" >&2
  exit 2
fi
mkdir -p "$out"
[ -n "$history" ] || history="$out/history.db"
serial=2711
failed=0
plan="$out/plan.json"
# The optics service and the lamp's figures read on its exchange screen.
cat >"$plan" <<'JSON'
{
  "time_scale": "max",
  "seed": 1,
  "engineer": "Field service",
  "checks": [
    {"check": "Checkpowersupply.TCheckPowerSupply"},
    {"check": "Checklampstability.TCheckLampStability"},
    {"check": "Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime"},
    {"check": "Readbiasvalue.TReadBiasValue"},
    {"check": "Measurenoise.TMeasureNoise"},
    {"check": "Exchangelamp.TExchangeLamp", "answers": "no"}
  ]
}
JSON

for ((m = 0; m < months; m++)); do
  year=$((2026 + m / 12))
  month=$(printf '%02d' $((m % 12 + 1)))
  # The lamp loses about 2.5 % of its light a month (its second intensity
  # figure 60 counts toward the instrument's minimum of 4500); the wheel needs
  # 8 ms more per position each month (its sweep moves toward the 3 s limit).
  level=$((40000 - m * 1000))
  intensity=$((5400 - m * 60))
  ex_ms=$((180 + m * 8))
  scenario="$out/scenario-$year-$month.json"
  cat >"$scenario" <<JSON
{"description": "month $((m + 1)) of the simulated life",
 "system": {"serial_number": "$serial"},
 "lamp": {"level": $level},
 "counters": {"lamp_intensity_1": $((intensity - 200)), "lamp_intensity_2": $intensity},
 "wheels": {"ex_ms_per_position": $ex_ms}}
JSON
  echo "== visit $year-$month: lamp level $level, intensity $intensity, EX wheel $ex_ms ms a position"
  status=0
  "$solvane" visit "$plan" --scenario "$scenario" \
    --date "$year-$month-15T09:00:00Z" --out "$out/visit-$year-$month" --plain \
    --site "Training lab" --history "$history" >"$out/visit-$year-$month.log" || status=$?
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    echo "   the visit ended with exit status $status; see $out/visit-$year-$month.log"
  fi
done
echo "== $months visits, $failed of them not passed"

"$solvane" history show "$serial" --history "$history"
"$solvane" history report "$serial" --history "$history" -o "$out/history.html"
