#!/usr/bin/env bash
# A simulated fleet: N instruments, each living the simulated life
# (scripts/simulated-life.sh: the optics service and a look at the lamp's
# figures once a month) with wear rates of its own, at customers and sites drawn
# from a small fixed list, all kept in one service history. Ends with the fleet
# as `solvane history fleet` shows it.
#
#   scripts/simulated-fleet.sh OUT --instruments N --months M [--history LOCATION] [--solvane PROGRAM]
#
# It runs the real program for every visit, so it is for small fleets: up to 20
# instruments over a year take some minutes (for 10,000 instruments see
# solvane_fleet_bench, which writes its store in bulk). OUT gets a folder per
# instrument (its visit folders and month's scenarios); the history is
# OUT/history.db unless --history names another store. PROGRAM is
# build/release/solvane (what scripts/demo.sh builds) unless given. A visit that
# fails is kept like any other; the script says at the end how many did.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage() {
  echo "usage: $0 OUT --instruments N --months M [--history LOCATION] [--solvane PROGRAM]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
out="$1"; shift
instruments=""
months=""
solvane="$here/build/release/solvane"
history=""
while [ $# -gt 0 ]; do
  case "$1" in
    --instruments) instruments="$2"; shift 2 ;;
    --months) months="$2"; shift 2 ;;
    --history) history="$2"; shift 2 ;;
    --solvane) solvane="$2"; shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$instruments" ] && [ -n "$months" ] || usage
[[ "$instruments" =~ ^[0-9]+$ ]] && [ "$instruments" -ge 1 ] && [ "$instruments" -le 99 ] ||
  { echo "$0: --instruments takes 1 to 99" >&2; exit 2; }
. "$here/scripts/simulated-instrument.sh"
simulated_prepare
plan="$out/plan.json"
simulated_plan "$plan"

customers=("Lab North" "Lab South" "Clinic East")
sites=("Building 1" "Building 2" "Hall A")
# Each instrument's wear a month, by its number: the lamp's loss of level and
# of intensity counts, and the excitation wheel's slowing in ms a position.
lamp_losses=(600 1000 1400 800 1200)
intensity_losses=(30 60 90 45 75 20 110)
wheel_slowings=(4 8 12 6 10 2)

visits=0
failed=0
for ((i = 0; i < instruments; i++)); do
  serial=$(printf 'SIM-%02d' $((i + 1)))
  customer="${customers[i % ${#customers[@]}]}"
  site="${sites[(i / ${#customers[@]}) % ${#sites[@]}]}"
  lamp=${lamp_losses[i % ${#lamp_losses[@]}]}
  intensity=${intensity_losses[i % ${#intensity_losses[@]}]}
  wheel=${wheel_slowings[i % ${#wheel_slowings[@]}]}
  echo "== $serial at $customer, $site: a month the lamp loses $lamp of its level and" \
    "$intensity intensity counts, the EX wheel $wheel ms a position"
  mkdir -p "$out/$serial"
  for ((m = 0; m < months; m++)); do
    month=$(simulated_month_date "$m")
    scenario="$out/$serial/scenario-$month.json"
    simulated_month "$scenario" "$serial" "$m" "$lamp" "$intensity" "$wheel" >/dev/null
    visits=$((visits + 1))
    simulated_visit "$solvane" "$plan" "$scenario" "$m" "$out/$serial/visit-$month" "$history" \
      --customer "$customer" --site "$site" || failed=$((failed + 1))
  done
done
echo "== $visits visits of $instruments instruments, $failed of them not passed"

"$solvane" history fleet --history "$history" --all
