#!/usr/bin/env bash
# One stage of the ten-stage chain alone, with the engine's own command line at 2 threads (as a chain
# run's run.json records it), paths moved to a scratch folder; run it for two builds in turn and compare
# the output folders (their .stdout and .stderr hold the stage's messages).
#
# Usage: CORES=4,5 bench/engine/chain-stage.sh BIN OUT STAGE IN DB
#   BIN    a folder holding the stage's program (build/bin, or a copy of it); contigscreen also uses its lsearchn
#   OUT    the stage's scratch folder (emptied first)
#   STAGE  readlens_raw, readlens_clean, readscrub, taxsorter, refhits, cs_resfinder, cs_card or cs_vfdb
#   IN     a folder with input-0.fastq.gz and input-1.fastq.gz (the raw reads), clean_R1.fastq.gz and
#          clean_R2.fastq.gz (readscrub's output) and isolate_reads.fna (the annotation's contigs)
#   DB     the bundle's databases folder
# Prints the stage's wall seconds, user and system CPU seconds and peak RSS.
set -euo pipefail
[ $# -eq 5 ] || { sed -n '2,14p' "$0" >&2; exit 2; }
BIN=$(realpath "$1"); OUT=$(realpath -m "$2"); ST=$3; I=$(realpath "$4"); D=$(realpath "$5")
CORES=${CORES:-4,5}
rm -rf "$OUT"; mkdir -p "$OUT"
case $ST in
  readlens_raw) cmd=("$BIN/readlens" --outdir "$OUT" --threads 2 "$I/input-0.fastq.gz" "$I/input-1.fastq.gz") ;;
  readlens_clean) cmd=("$BIN/readlens" --outdir "$OUT" --threads 2 "$I/clean_R1.fastq.gz" "$I/clean_R2.fastq.gz") ;;
  readscrub) cmd=("$BIN/readscrub" --in1 "$I/input-0.fastq.gz" --out1 "$OUT/clean_R1.fastq.gz"
    --json "$OUT/isolate_reads_readscrub.json" --html "$OUT/readscrub.html" --thread 2 --length_required 30
    --qualified_quality_phred 20 --unqualified_percent_limit 40 --dedup --dup_calc_accuracy 4 --cut_front
    --cut_tail --cut_window_size 4 --cut_mean_quality 20 --in2 "$I/input-1.fastq.gz"
    --out2 "$OUT/clean_R2.fastq.gz" --detect_adapter_for_pe --correction) ;;
  taxsorter) cmd=("$BIN/taxsorter" --db "$D/taxsorter" --output "$OUT/isolate_reads_taxsorter.out"
    --report "$OUT/isolate_reads_taxsorter.report" --threads 2 --use-names --paired
    "$I/input-0.fastq.gz" "$I/input-1.fastq.gz") ;;
  refhits) cmd=("$BIN/refhits" -ipe "$I/clean_R1.fastq.gz" "$I/clean_R2.fastq.gz" -o "$OUT/isolate_reads_refhits"
    -t_db "$D/refhits/resfinder" -t 2 -1t1 -mem_mode -and) ;;
  cs_*) cmd=("$BIN/contigscreen" "$I/isolate_reads.fna" --db "${ST#cs_}" --datadir "$D/contigscreen"
    --lsearch "$BIN/lsearchn" --threads 2) ;;
  *) echo "unknown stage $ST" >&2; exit 2 ;;
esac
cd "$OUT"
/usr/bin/time -f "%e wall %U user %S sys %M KB" -o "$OUT/.time" taskset -c "$CORES" "${cmd[@]}" >"$OUT/.stdout" 2>"$OUT/.stderr"
echo "$ST $(cat "$OUT/.time")"
