# What the simulated life and the simulated fleet share, sourced by both
# (scripts/simulated-life.sh, scripts/simulated-fleet.sh): the visit's plan,
# the scenario of an ageing instrument's month, and the visit itself, run with
# the real program.

# simulated_prepare: checks the program ($solvane) and the months ($months),
# makes the folder ($out), which must be new or empty, and names the history
# ($history, by default in that folder).
simulated_prepare() {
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
}

# simulated_plan FILE: the optics service and the lamp's figures read on its
# exchange screen, where the engineer declines the exchange (the check counts a
# declined exchange as failed).
simulated_plan() {
  cat >"$1" <<'JSON'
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
}

# simulated_month_date M: "2026-01" for the first month (M = 0), one a month on.
simulated_month_date() {
  printf '%04d-%02d' $((2026 + $1 / 12)) $(($1 % 12 + 1))
}

# simulated_month FILE SERIAL M LAMP_LOSS INTENSITY_LOSS WHEEL_SLOWING: the
# scenario of month M (from 0) of instrument SERIAL, written to FILE. Each month
# its lamp loses LAMP_LOSS of its level (of 40000) and its second intensity
# figure INTENSITY_LOSS counts (of 5400, toward the instrument's minimum of
# 4500), and its excitation wheel needs WHEEL_SLOWING ms more per position (of
# 180; its sweep moves toward the 3 s limit). Prints what the month is like.
simulated_month() {
  local file="$1" serial="$2" m="$3"
  local level=$((40000 - m * $4)) intensity=$((5400 - m * $5)) ex_ms=$((180 + m * $6))
  cat >"$file" <<JSON
{"description": "month $((m + 1)) of the simulated life of $serial",
 "system": {"serial_number": "$serial"},
 "lamp": {"level": $level},
 "counters": {"lamp_intensity_1": $((intensity - 200)), "lamp_intensity_2": $intensity},
 "wheels": {"ex_ms_per_position": $ex_ms}}
JSON
  echo "lamp level $level, intensity $intensity, EX wheel $ex_ms ms a position"
}

# simulated_visit PROGRAM PLAN SCENARIO M OUT HISTORY [--site S] [--customer C]…:
# the visit of month M (on its 15th) into folder OUT, its log beside it
# (OUT.log), kept in HISTORY. Returns the program's exit status.
simulated_visit() {
  local program="$1" plan="$2" scenario="$3" m="$4" out="$5" history="$6"
  shift 6
  "$program" visit "$plan" --scenario "$scenario" \
    --date "$(simulated_month_date "$m")-15T09:00:00Z" --out "$out" --plain \
    --history "$history" "$@" >"$out.log"
}
