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
. "$here/scripts/simulated-instrument.sh"
simulated_prepare
serial=2711
failed=0
plan="$out/plan.json"
simulated_plan "$plan"

for ((m = 0; m < months; m++)); do
  month=$(simulated_month_date "$m")
  # The lamp loses about 2.5 % of its light a month (its second intensity
  # figure 60 counts toward the instrument's minimum of 4500); the wheel needs
  # 8 ms more per position each month (its sweep moves toward the 3 s limit).
  scenario="$out/scenario-$month.json"
  echo "== visit $month: $(simulated_month "$scenario" "$serial" "$m" 1000 60 8)"
  status=0
  simulated_visit "$solvane" "$plan" "$scenario" "$m" "$out/visit-$month" "$history" \
    --site "Training lab" || status=$?
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    echo "   the visit ended with exit status $status; see $out/visit-$month.log"
  fi
done
echo "== $months visits, $failed of them not passed"

"$solvane" history show "$serial" --history "$history"
"$solvane" history report "$serial" --history "$history" -o "$out/history.html"
