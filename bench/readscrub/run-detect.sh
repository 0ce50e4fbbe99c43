#!/usr/bin/env bash
# readscrub as the engine runs it on read pairs (`--detect_adapter_for_pe` and the engine's other
# options), on pairs simulated by simulated_pairs.py (2 x 150 bases, 35 % of the inserts shorter
# than a read), against the same run given the adapters that detection finds: wall time, CPU
# seconds and peak memory of each, and the detecting run's peak against the given run's.
# With BEFORE=<another readscrub program> its runs come in turn with this build's, and each run's
# outputs are compared byte for byte with the other program's: the cleaned reads, the JSON and
# HTML reports (the run's folder and the program's path masked: they stand in the command line),
# and the messages but for the time line.
#   bench/readscrub/run-detect.sh [build folder]   (default: build)
# Settings: PAIRS (default "200000 2000000"), SHORT (the share of short inserts, 0.35; 0 makes reads
# without adapters), THREADS (4), ROUNDS (3), GENOME (default the kaptive
# assembly exact_match.fasta.gz under data/), DATA (a folder where the simulated pairs are kept
# and found again; default a temporary one), BEFORE.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
after="$build/bin/readscrub"
before="${BEFORE:-}"
pairs_list="${PAIRS:-200000 2000000}"
short="${SHORT:-0.35}"
threads="${THREADS:-4}"
rounds="${ROUNDS:-3}"
genome="${GENOME:-$root/data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz}"
[ -x "$after" ] || { echo "run-detect: $after is missing (release build)" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "run-detect: $before is not a program" >&2; exit 1; }
[ -r "$genome" ] || { echo "run-detect: $genome is missing (scripts/install-deps)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run-detect: /usr/bin/time is missing (scripts/install-deps)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
data="${DATA:-$work/data}"

builds=(after)
[ -n "$before" ] && builds+=(before)
program() { if [ "$1" = after ]; then echo "$after"; else echo "$before"; fi; }

# run <program> <reads folder> <run folder> <adapter options...>: one run as the engine starts it;
# "wall user system peak-KiB" go to <run folder>/time.
run() {
  local prog="$1" reads="$2" out="$3"
  shift 3
  rm -rf "$out"
  mkdir -p "$out"
  /usr/bin/time -f "%e %U %S %M" -o "$out/time" "$prog" --in1 "$reads/r1.fq.gz" --in2 "$reads/r2.fq.gz" \
    --out1 "$out/o1.fq.gz" --out2 "$out/o2.fq.gz" --json "$out/r.json" --html "$out/r.html" --thread "$threads" \
    --length_required 50 --qualified_quality_phred 20 --unqualified_percent_limit 40 --dedup \
    --dup_calc_accuracy 4 --cut_front --cut_tail --cut_window_size 4 --cut_mean_quality 20 --correction \
    "$@" 2>"$out/messages" || { echo "run-detect: $prog failed:" >&2; tail -3 "$out/messages" >&2; exit 1; }
}

# masked <run folder> <program> <file>: the file with the run's folder and the program's path masked.
masked() { sed -e "s#$1#RUN#g" -e "s#$2#PROGRAM#g" "$1/$3" | grep -v "time used"; }

# same <run folder> <program> <run folder> <program>: "yes" when every output is the same.
same() {
  local f
  for f in o1.fq.gz o2.fq.gz; do cmp -s "$1/$f" "$3/$f" || { echo "no ($f)"; return; }; done
  for f in r.json r.html messages; do
    cmp -s <(masked "$1" "$2" "$f") <(masked "$3" "$4" "$f") || { echo "no ($f)"; return; }
  done
  echo yes
}

printf "machine: %d cores, load %s at the start; %s threads, %s rounds\n" "$(nproc)" \
  "$(cut -d' ' -f1 /proc/loadavg)" "$threads" "$rounds"
for pairs in $pairs_list; do
  reads="$data/$pairs-$short"
  if [ ! -s "$reads/r2.fq.gz" ]; then
    python3 "$here/simulated_pairs.py" "$pairs" "$reads" "$genome" "$short"
  fi
  # The adapters to give: those this build detects (an empty sequence for none: the overlap of the
  # mates still trims, as after a detection that found none).
  run "$after" "$reads" "$work/probe" --detect_adapter_for_pe
  read -r ad1 ad2 < <(python3 -c 'import json,sys; a=json.load(open(sys.argv[1])).get("adapter_cutting", {})
f = lambda k: a.get(k) if a.get(k) not in (None, "", "unspecified") else "-"
print(f("read1_adapter_sequence"), f("read2_adapter_sequence"))' "$work/probe/r.json")
  given=(--adapter-sequence "${ad1#-}" --adapter-sequence-r2 "${ad2#-}")
  for round in $(seq "$rounds"); do
    for b in "${builds[@]}"; do
      run "$(program "$b")" "$reads" "$work/$pairs/$b-detect-$round" --detect_adapter_for_pe
      run "$(program "$b")" "$reads" "$work/$pairs/$b-given-$round" "${given[@]}"
    done
  done
  echo
  echo "$pairs pairs, $short with short inserts (adapters $ad1 / $ad2), load $(cut -d' ' -f1 /proc/loadavg) at the end"
  printf "%-7s %-7s %-22s %-9s %-9s %-16s %s\n" build run "wall s (min median)" "CPU s min" "peak MiB" \
    "peak / given" "outputs"
  for b in "${builds[@]}"; do
    given_peak=""
    for mode in given detect; do
      walls=() cpus=() peak=0
      for round in $(seq "$rounds"); do
        read -r wall user sys kib < "$work/$pairs/$b-$mode-$round/time"
        walls+=("$wall")
        cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN{printf "%.2f", u + s}')")
        [ "$kib" -gt "$peak" ] && peak="$kib"
      done
      cpu="$(printf "%s\n" "${cpus[@]}" | sort -g | head -1)"
      stats="$(printf "%s\n" "${walls[@]}" | sort -g | awk '{w[NR]=$1} END{printf "%.2f %.2f", w[1], w[int((NR+1)/2)]}')"
      [ "$mode" = given ] && given_peak="$peak"
      ratio="$(awk -v p="$peak" -v g="$given_peak" 'BEGIN{printf "%.2f", p / g}')"
      out="$work/$pairs/$b-$mode-1"
      if [ "$b" = before ]; then
        outputs="same as after: $(same "$out" "$before" "$work/$pairs/after-$mode-1" "$after")"
      elif [ "$mode" = detect ]; then
        outputs="reads same as given: $(for f in o1.fq.gz o2.fq.gz; do cmp -s "$out/$f" "$work/$pairs/after-given-1/$f" || echo no; done | grep -q no && echo no || echo yes)"
      else
        outputs=""
      fi
      printf "%-7s %-7s %-22s %-9s %-9s %-16s %s\n" "$b" "$mode" "$stats" "$cpu" "$((peak / 1024))" "$ratio" "$outputs"
    done
  done
  rm -rf "${work:?}/$pairs"
done
