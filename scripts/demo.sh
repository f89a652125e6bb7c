#!/usr/bin/env bash
# Installs what is missing, builds, and runs the power supply check on the
# embedded simulated instrument. Extra arguments go to 'solvane run'.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSOLVANE_BUILD_TESTS=OFF -DSOLVANE_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target solvane_host_program solvane
exec "$build/solvane" run Checkpowersupply.TCheckPowerSupply "$@"
