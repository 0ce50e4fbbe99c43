#!/bin/sh
# Whole protscan lsearchp runs on real proteins, at the default sensitivity:
#   genomes     the proteins genecall predicts on one Klebsiella assembly of the kaptive examples
#               (fragmented_assembly, 5,325 proteins) against those of another (exact_match, 4,937)
#   resistance  the ResFinder genes translated (frame 1, to the first stop; 50 residues or more)
#               against the proteins of both assemblies (10,262)
#   distant     the first 5,000 proteins genecall predicts on Klebsiella pneumoniae MGH78578 (kleborate
#               examples) against 10,000 of other genera (ragout examples: Vibrio cholerae O395,
#               Staphylococcus aureus N315, Helicobacter pylori G27 and SJM180, then E. coli MG1655 up
#               to 10,000), where most homologs are distant (25-40 % identity)
#   distant2    a check of the same kind on other genomes: the 2,573 proteins of Staphylococcus aureus
#               COL against 9,482 of Vibrio cholerae H1, Helicobacter pylori ELS37 and E. coli DH1
# With EXHAUSTIVE=1 and build/bench/protscan_exhaustive (a build with ORVAN_BUILD_BENCH=ON), every fifth
# query of the distant job and every third of distant2 are also searched against every target with
# full Smith-Waterman: how many have a target at e <= 1e-5, and where the search loses the others.
# With BASELINE=<protscan of other code>, each job's last report is also compared with that code's
# (bench/protscan/compare-hits.py: pairs at e <= 1e-5 lost or changed, queries gained; and whether the
# two reports are byte-identical).
# Each job runs ROUNDS times (default 3) at each thread count of THREADS (default "1 8"), timed with
# /usr/bin/time -v. Prints per job and thread count: minimum and median wall seconds, median CPU
# seconds (user+sys), peak resident memory (MiB), queries with a hit at e <= 1e-5, and whether
# every report is byte-identical to the first one of the job.
# Usage: bench/protscan/run-genomes.sh [build folder]   (default: build; needs protscan and genecall)
set -eu
build=${1:-build}
for p in protscan genecall; do
  [ -x "$build/bin/$p" ] || { echo "missing $build/bin/$p" >&2; exit 1; }
done
here=$(cd "$(dirname "$0")/../.." && pwd)
examples=$here/data/kaptive/usr/share/doc/kaptive/examples
resfinder=/usr/share/resfinder/db
[ -d "$examples" ] || { echo "missing $examples (data/ of the work tree)" >&2; exit 1; }
[ -d "$resfinder" ] || { echo "missing $resfinder (Debian package resfinder-db)" >&2; exit 1; }
kleb=$here/data/kleborate-examples/usr/share/doc/kleborate/examples/data
ragout=$here/data/ragout/usr/share/doc/ragout/examples
[ -d "$kleb" ] && [ -d "$ragout" ] || { echo "missing $kleb or $ragout (data/ of the work tree)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
rounds=${ROUNDS:-3}
threads=${THREADS:-1 8}

for g in fragmented_assembly exact_match; do
  gzip -dc "$examples/$g.fasta.gz" >"$work/$g.fna"
  "$build/bin/genecall" -q -i "$work/$g.fna" -a "$work/$g.faa" -o /dev/null
done
cat "$work/fragmented_assembly.faa" "$work/exact_match.faa" >"$work/both.faa"
xz -dc "$kleb/MGH78578.fna.xz" >"$work/MGH78578.fna"
for g in V.Cholerae/references/O395 S.Aureus/references/N315 H.Pylori/references/G27 H.Pylori/references/SJM180 \
  E.Coli/references/MG1655-K12 S.Aureus/references/COL V.Cholerae/references/H1 H.Pylori/references/ELS37 \
  E.Coli/references/DH1; do
  gzip -dc "$ragout/$g.fasta.gz" >"$work/$(basename "$g").fna"
done
for g in MGH78578 O395 N315 G27 SJM180 MG1655-K12 COL H1 ELS37 DH1; do
  "$build/bin/genecall" -q -i "$work/$g.fna" -a "$work/$g.faa" -o /dev/null
done
awk '/^>/ { n++ } n <= 5000' "$work/MGH78578.faa" >"$work/distant_q.faa"
cat "$work/O395.faa" "$work/N315.faa" "$work/G27.faa" "$work/SJM180.faa" "$work/MG1655-K12.faa" |
  awk '/^>/ { n++ } n <= 10000' >"$work/distant_t.faa"
cat "$work/H1.faa" "$work/ELS37.faa" "$work/DH1.faa" | awk '/^>/ { n++ } n <= 10000' >"$work/distant2_t.faa"
python3 - "$resfinder" "$work/resistance.faa" <<'PY'
import glob, sys
bases = "TCAG"
aas = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"
code = {a + b + c: aas[16 * i + 4 * j + k] for i, a in enumerate(bases) for j, b in enumerate(bases) for k, c in enumerate(bases)}
def fasta(path):
    name, seq = None, []
    for line in open(path):
        line = line.strip()
        if line.startswith(">"):
            if name: yield name, "".join(seq)
            name, seq = line[1:], []
        elif line: seq.append(line.upper())
    if name: yield name, "".join(seq)
with open(sys.argv[2], "w") as out:
    for f in sorted(glob.glob(sys.argv[1] + "/*.fsa")):
        for name, dna in fasta(f):
            p = "".join(code.get(dna[i:i + 3], "X") for i in range(0, len(dna) - 2, 3)).split("*")[0]
            if len(p) >= 50: out.write(">%s\n%s\n" % (name.split()[0], p))
PY
"$build/bin/protscan" makedb --in "$work/exact_match.faa" --db "$work/exact_match.psdb"
"$build/bin/protscan" makedb --in "$work/both.faa" --db "$work/both.psdb"
"$build/bin/protscan" makedb --in "$work/distant_t.faa" --db "$work/distant_t.psdb"
"$build/bin/protscan" makedb --in "$work/distant2_t.faa" --db "$work/distant2_t.psdb"

printf "%-10s %7s %7s %7s %8s %8s %9s %8s %s\n" job queries threads min_s median_s cpu_s peak_MiB hits identical
for job in genomes resistance distant distant2; do
  case $job in
    genomes) q=$work/fragmented_assembly.faa db=$work/exact_match.psdb ;;
    resistance) q=$work/resistance.faa db=$work/both.psdb ;;
    distant) q=$work/distant_q.faa db=$work/distant_t.psdb ;;
    distant2) q=$work/COL.faa db=$work/distant2_t.psdb ;;
  esac
  nq=$(grep -c '>' "$q")
  first=
  same=yes
  for t in $threads; do
    : >"$work/runs"
    r=0
    while [ "$r" -lt "$rounds" ]; do
      r=$((r + 1))
      /usr/bin/time -v -o "$work/time" "$build/bin/protscan" lsearchp --db "$db" --query "$q" \
        --out "$work/out" --threads "$t" --quiet
      awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
        /User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
        END { printf "%.2f %.2f %d\n", w, u + s, m }' "$work/time" >>"$work/runs"
      if [ -z "$first" ]; then cp "$work/out" "$work/first"; first=1
      elif ! cmp -s "$work/out" "$work/first"; then same=no; fi
    done
    hits=$(awk -F'\t' '$11 <= 1e-5 { print $1 }' "$work/out" | sort -u | wc -l)
    cpu=$(sort -n -k2 "$work/runs" | awk '{ c[NR] = $2 } END { print c[int((NR + 1) / 2)] }')
    sort -n "$work/runs" | awk -v job="$job" -v nq="$nq" -v t="$t" -v h="$hits" -v same="$same" -v cpu="$cpu" '
      { w[NR] = $1; m = ($3 > m ? $3 : m) }
      END { printf "%-10s %7d %7d %7.2f %8.2f %8.2f %9.0f %8d %s\n", job, nq, t, w[1], w[int((NR + 1) / 2)], cpu, m / 1024, h, same }'
  done
  cp "$work/out" "$work/$job.tsv"
  if [ -n "${BASELINE:-}" ]; then
    "$BASELINE" lsearchp --db "$db" --query "$q" --out "$work/baseline.tsv" --threads 8 --quiet
    printf "%-10s against the baseline: " "$job"
    python3 "$here/bench/protscan/compare-hits.py" "$work/baseline.tsv" "$work/$job.tsv"
    if cmp -s "$work/baseline.tsv" "$work/$job.tsv"; then echo "$job: byte-identical to the baseline"
    else echo "$job: differs from the baseline"; fi
  fi
done

if [ "${EXHAUSTIVE:-0}" = 1 ] && [ -x "$build/bench/protscan_exhaustive" ]; then
  awk '/^>/ { n++ } (n - 1) % 5 == 0' "$work/distant_q.faa" >"$work/sample.faa"
  "$build/bench/protscan_exhaustive" "$work/sample.faa" "$work/distant_t.psdb" --threads 8 \
    --diagnose "$work/distant.tsv" >/dev/null
  awk '/^>/ { n++ } (n - 1) % 3 == 0' "$work/COL.faa" >"$work/sample2.faa"
  "$build/bench/protscan_exhaustive" "$work/sample2.faa" "$work/distant2_t.psdb" --threads 8 \
    --diagnose "$work/distant2.tsv" >/dev/null
fi
