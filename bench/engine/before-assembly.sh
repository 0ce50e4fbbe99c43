#!/usr/bin/env bash
# The four stages before the assembly (readlens on the raw reads, readscrub, taxsorter, readlens on the
# cleaned reads) with the engine's command lines at 2 threads, for one or more builds side by side: each
# stage runs once per build in turn, and the outputs of every build are compared with the first's.
#
# Usage: CORES=9,10 bench/engine/before-assembly.sh OUT READS DB BIN [BIN...]
#   OUT    a scratch folder (emptied first)
#   READS  a folder holding reads_1.fq.gz and reads_2.fq.gz (bench/graphasm/kaptive_reads.py makes them)
#   DB     the classifier's database folder (the bundle's databases/taxsorter; made first when absent,
#          the way scripts/make-bundle makes it, with the first BIN's taxsorter-build)
#   BIN    a folder holding readlens, readscrub and taxsorter (for example build/bin, or a copy of it)
# Prints, per stage and build, wall seconds, CPU seconds (user + system) and peak RSS, then the checks.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
[ $# -ge 4 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
out=$1 reads=$2 db=$3
shift 3
bins=("$@")
cores=${CORES:-9,10}
rm -rf "$out"
mkdir -p "$out"
"$here/bench/taxsorter/bundle-db.sh" "$db" "${bins[0]}"

# run STAGE N BIN ARGS...: one timed run of build N, its figures appended to $out/times.
run() {
  local stage=$1 n=$2 bin=$3
  shift 3
  local dir="$out/$n"
  mkdir -p "$dir"
  (cd "$dir" && /usr/bin/time -f "%e %U %S %M" -o "$dir/$stage.time" taskset -c "$cores" "$bin" "$@" \
    >"$dir/$stage.log" 2>&1)
  read -r wall user sys rss <"$dir/$stage.time"
  awk -v s="$stage" -v n="$n" -v w="$wall" -v u="$user" -v y="$sys" -v r="$rss" \
    'BEGIN { printf "%s\t%s\t%.2f\t%.2f\t%d\n", s, n, w, u + y, r / 1024 }' >>"$out/times"
}

r1=$reads/reads_1.fq.gz r2=$reads/reads_2.fq.gz
for n in "${!bins[@]}"; do
  b=${bins[$n]} d=$out/$n
  mkdir -p "$d/raw" "$d/clean"
  run readlens_raw "$n" "$b/readlens" --outdir "$d/raw" --threads 2 "$r1" "$r2"
done
for n in "${!bins[@]}"; do
  b=${bins[$n]} d=$out/$n
  run readscrub "$n" "$b/readscrub" --in1 "$r1" --out1 clean_R1.fastq.gz --json readscrub.json \
    --html readscrub.html --thread 2 --length_required 30 --qualified_quality_phred 20 \
    --unqualified_percent_limit 40 --dedup --dup_calc_accuracy 4 --cut_front --cut_tail --cut_window_size 4 \
    --cut_mean_quality 20 --in2 "$r2" --out2 clean_R2.fastq.gz --detect_adapter_for_pe --correction
done
for n in "${!bins[@]}"; do
  b=${bins[$n]} d=$out/$n
  run taxsorter "$n" "$b/taxsorter" --db "$db" --output taxsorter.out --report taxsorter.report --threads 2 \
    --use-names --paired "$d/clean_R1.fastq.gz" "$d/clean_R2.fastq.gz"
done
for n in "${!bins[@]}"; do
  b=${bins[$n]} d=$out/$n
  run readlens_clean "$n" "$b/readlens" --outdir "$d/clean" --threads 2 "$d/clean_R1.fastq.gz" \
    "$d/clean_R2.fastq.gz"
done

echo -e "stage\tbuild\twall s\tCPU s\tpeak RSS MiB"
cat "$out/times"

# The outputs of every build against the first's: FASTQ decompressed; the readscrub reports with the
# program's own path left out of the command line they record; readlens's archives member by member
# (their entries carry the time they were written).
same() { if "$@" >/dev/null 2>&1; then echo same; else echo DIFFERENT; fi; }
unpath() { sed -e 's#[^ "]*/readscrub #readscrub #g' "$1"; }
zips_equal() {
  python3 - "$1" "$2" <<'EOF'
import sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:])
sys.exit(0 if a.namelist() == b.namelist() and all(a.read(n) == b.read(n) for n in a.namelist()) else 1)
EOF
}
for n in "${!bins[@]}"; do
  [ "$n" = 0 ] && continue
  a=$out/0 b=$out/$n
  echo "build $n against build 0:"
  for f in clean_R1.fastq.gz clean_R2.fastq.gz; do echo "  $f content: $(same cmp <(zcat "$a/$f") <(zcat "$b/$f"))"; done
  for f in readscrub.json readscrub.html; do echo "  $f: $(same cmp <(unpath "$a/$f") <(unpath "$b/$f"))"; done
  for f in taxsorter.out taxsorter.report; do echo "  $f: $(same cmp "$a/$f" "$b/$f")"; done
  for s in raw clean; do
    for z in "$a/$s"/*.zip; do
      echo "  readlens $s $(basename "$z"): $(same zips_equal "$z" "$b/$s/$(basename "$z")")"
    done
    echo "  readlens $s pages and folders: $(same diff -r -x '*.zip' "$a/$s" "$b/$s")"
  done
done
