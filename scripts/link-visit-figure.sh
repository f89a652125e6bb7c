#!/bin/bash
# The wall time of a healthy visit of every check at time scale 100: with the
# simulator in process, then with the simulator in a process of its own over the
# instrument link (docs/performance.md).
#   scripts/link-visit-figure.sh [BUILD-FOLDER] [PORT]     default build/release, 47222
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
solvane=${1:-$here/build/release}/solvane
port=${2:-47222}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plan=$here/data/visits/all-checks.json

# Runs a visit with the options given; prints its wall time in milliseconds.
timed_visit() {
  local name=$1
  shift
  local start end
  start=$(date +%s%3N)
  "$solvane" visit "$plan" --plain --no-history --out "$work/$name" "$@" > "$work/$name.log" 2>&1 ||
    echo "the visit $name ended with $? (see $work/$name.log)" >&2
  end=$(date +%s%3N)
  echo $((end - start))
}

in_process=$(timed_visit in-process --time-scale 100)
"$solvane" instrument serve --time-scale 100 --token-file "$work/token" \
  --address "127.0.0.1:$port" > "$work/serve.log" 2>&1 &
server=$!
until grep -q "Clients connect" "$work/serve.log"; do sleep 0.1; done
over_link=$(timed_visit over-link --instrument "grpc://127.0.0.1:$port" --token-file "$work/token")
kill -INT "$server"
wait "$server"
echo "in process: $in_process ms; over the link: $over_link ms; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
