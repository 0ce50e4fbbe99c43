#!/bin/bash
# The chain's two protein-search stages, annotwell and cardmatch, each run by two builds at the same
# time on two core sets (A on CORES_A, B on CORES_B; the sets swapped every round), with the stages'
# own command lines taken from a chain run kept by the engine (its run.json), on that run's inputs.
# Prints, per round and program, wall s, user s, system s and peak KB of each build, and whether
# the outputs are the same: annotwell's output folder and standard output; cardmatch's run folder
# (out/, the local database, standard output and error), B's folder name replaced by A's, the two
# database digests that name their folder apart.
#
# Usage: bench/search/run-stages-side-by-side.sh <bin folder A> <bin folder B> <kept chain folder>
# Environment: ROUNDS (3), CORES_A (0,1), CORES_B (2,3), PROGRAMS ("annotwell cardmatch").
set -euo pipefail
bin_a=$(cd "$1" && pwd)
bin_b=$(cd "$2" && pwd)
chain=$(cd "$3" && pwd)
rounds=${ROUNDS:-3}
cores_a=${CORES_A:-0,1}
cores_b=${CORES_B:-2,3}
work=$(mktemp -d)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# Each stage's command line, its program replaced by a placeholder, its folders by the work folder's.
python3 - "$chain/run.json" "$work" <<'PY'
import json, shlex, sys
run, work = sys.argv[1:]
stages = {s["name"]: s for s in json.load(open(run))["stages"]}
for name in ("annotwell", "cardmatch"):
    cmd = stages[name]["command"]
    with open(f"{work}/{name}.args", "w") as f:
        f.write("\n".join(cmd[1:]) + "\n")
PY
annot_input=$(tail -n 1 "$work/annotwell.args")
card_input=$(sed -n '/^-i$/{n;p}' "$work/cardmatch.args")
card_db=$(dirname "$(dirname "$annot_input")")/tmp/cardmatch/localDB/card.json
mkdir -p "$work/input"
cp "$card_input" "$work/input/"

run_annotwell() {  # bin folder, run folder, cores
  local bin=$1 dir=$2 cores=$3
  rm -rf "$dir"
  mkdir -p "$dir/tmp"
  mapfile -t args < "$work/annotwell.args"
  for i in "${!args[@]}"; do
    case ${args[$i]} in
      --outdir) args[$((i + 1))]="$dir/out" ;;
      --minced-bin | --tbl2asn-bin | --cmscan-bin | --signalp-bin) args[$((i + 1))]="$dir/tmp/unconfigured" ;;
    esac
  done
  (cd "$dir" && /usr/bin/time -f "%e %U %S %M" -o "$dir/time" taskset -c "$cores" "$bin/annotwell" "${args[@]}" \
    > "$dir/stdout.log" 2> "$dir/stderr.log")
}

run_cardmatch() {  # bin folder, run folder, cores
  local bin=$1 dir=$2 cores=$3
  rm -rf "$dir"
  mkdir -p "$dir/localDB" "$dir/out"
  cp "$card_db" "$dir/localDB/"
  mapfile -t args < "$work/cardmatch.args"
  for i in "${!args[@]}"; do
    case ${args[$i]} in
      -i) args[$((i + 1))]="$work/input/$(basename "$card_input")" ;;
      -o) args[$((i + 1))]="$dir/out/$(basename "${args[$((i + 1))]}")" ;;
    esac
  done
  (cd "$dir" && /usr/bin/time -f "%e %U %S %M" -o "$dir/time" taskset -c "$cores" "$bin/cardmatch" "${args[@]}" \
    > "$dir/stdout.log" 2> "$dir/stderr.log")
}

same_annotwell() {
  diff -rq "$work/runA/out" "$work/runB/out" > /dev/null && cmp -s "$work/runA/stdout.log" "$work/runB/stdout.log" &&
    echo same || echo DIFFERENT
}

same_cardmatch() {
  rm -rf "$work/cmpB"
  cp -r "$work/runB" "$work/cmpB"
  find "$work/cmpB" -type f ! -name time -exec perl -pi -e "s#/runB/#/runA/#g" {} +
  local differ
  differ=$(diff -rq -x time "$work/runA" "$work/cmpB" | grep -v -e 'protein.db.pin.sha256' -e 'db.nin.sha256' || true)
  [ -z "$differ" ] && echo same || { echo DIFFERENT; echo "$differ"; }
}

for round in $(seq 1 "$rounds"); do
  ca=$cores_a cb=$cores_b
  if [ $((round % 2)) -eq 0 ]; then ca=$cores_b cb=$cores_a; fi
  for program in ${PROGRAMS:-annotwell cardmatch}; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    "run_$program" "$bin_a" "$work/runA" "$ca" &
    pid_a=$!
    "run_$program" "$bin_b" "$work/runB" "$cb" &
    pid_b=$!
    # Two failed runs have the same (empty) outputs: a failure is reported, not compared.
    status_a=0 status_b=0
    wait "$pid_a" || status_a=$?
    wait "$pid_b" || status_b=$?
    if [ "$status_a" -ne 0 ] || [ "$status_b" -ne 0 ]; then
      verdict="FAILED (status A $status_a, B $status_b; KEEP=1 keeps $work)"
    else
      verdict=$("same_$program")
    fi
    echo "round $round $program load $load: A on $ca $(tail -n 1 "$work/runA/time") | B on $cb $(tail -n 1 "$work/runB/time") | $verdict"
  done
done
