#!/bin/sh
# Whole protein searches: protscan (database build and lsearchp) beside the search library's
# makelsearchdb and lsearchp, on the same data, at one thread and at all threads.
#   references  10,000 proteins: the translated ResFinder genes and the CARD genes of the
#               Kleborate data, topped up with seeded mutated copies (50 to 90 % identity)
#   queries     5,000 proteins standing in for the predicted proteins of a 5 Mb genome:
#               4,500 seeded random proteins (amino-acid frequencies of the references,
#               lengths 80 to 600) and 500 mutated references (35 to 95 % identity)
# Prints: program, threads, wall seconds, queries per second, peak resident memory (MiB),
# alignments written. Both programs also run under taskset to the cores of their thread count
# (protscan's pool follows --threads).
# Usage: bench/protscan/run-search.sh [build folder]   (default: build; needs protscan,
# makelsearchdb and lsearchp built there). QUERIES=n runs the first n queries only.
set -eu
build=${1:-build}
for p in protscan makelsearchdb lsearchp; do
  if [ ! -x "$build/bin/$p" ]; then
    echo "missing $build/bin/$p" >&2
    exit 1
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
all=$(nproc)

python3 - "$work" "${QUERIES:-5000}" <<'PY'
import glob, random, sys
work, nq = sys.argv[1], int(sys.argv[2])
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
def translate(dna):
    p = "".join(code.get(dna[i:i + 3], "X") for i in range(0, len(dna) - 2, 3))
    return p.split("*")[0] if p.endswith("*") or "*" in p[:-1] else p
refs = []
files = sorted(glob.glob("/usr/share/resfinder/db/*.fsa"))
files.append("/work/main/data/kleborate/usr/lib/python3/dist-packages/kleborate/data/CARD_v3.1.13.fasta")
for f in files:
    for name, dna in fasta(f):
        p = translate(dna)
        if len(p) >= 50: refs.append((name.split()[0], p))
rng = random.Random(17)
alphabet = "ACDEFGHIKLMNPQRSTVWY"
def mutate(p, identity):
    out = []
    for c in p:
        r = rng.random()
        if r < (1 - identity) * 0.05: continue
        if r < (1 - identity) * 0.1: out.append(rng.choice(alphabet))
        out.append(rng.choice(alphabet) if rng.random() > identity else c)
    return "".join(out)
base = list(refs)
while len(refs) < 10000:
    name, p = rng.choice(base)
    refs.append(("%s_m%d" % (name, len(refs)), mutate(p, rng.uniform(0.5, 0.9))))
refs = refs[:10000]
freq = "".join(p for _, p in refs)
with open(work + "/refs.fsa", "w") as out:
    for name, p in refs: out.write(">%s\n%s\n" % (name, p))
with open(work + "/queries.fsa", "w") as out:
    for i in range(nq):
        if i % 10 == 9:
            name, p = rng.choice(base)
            out.write(">q%d_%s\n%s\n" % (i, name, mutate(p, rng.uniform(0.35, 0.95))))
        else:
            n = rng.randint(80, 600)
            out.write(">q%d\n%s\n" % (i, "".join(rng.choice(freq) for _ in range(n))))
PY

measure() {  # label threads command...
  label=$1 threads=$2
  shift 2
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  set -- $(cat "$work/time")
  echo "$label $threads $1 $2"
}
queries=$(grep -c '>' "$work/queries.fsa")
"$build/bin/protscan" makedb --in "$work/refs.fsa" --db "$work/refs.psdb"
"$build/bin/makelsearchdb" --in "$work/refs.fsa" --out "$work/refs" --dbtype prot >/dev/null
printf "%-10s %7s %9s %10s %9s %10s\n" program threads wall_s queries/s peak_MiB alignments
for t in 1 "$all"; do
  cpus=$(seq -s, 0 $((t - 1)))
  for prog in protscan lsearchp; do
    if [ "$prog" = protscan ]; then
      line=$(measure protscan "$t" taskset -c "$cpus" "$build/bin/protscan" lsearchp --db "$work/refs.psdb" \
        --query "$work/queries.fsa" --out "$work/out.$prog.$t" --threads "$t")
    else
      line=$(measure lsearchp "$t" taskset -c "$cpus" "$build/bin/lsearchp" --db "$work/refs" \
        --query "$work/queries.fsa" --out "$work/out.$prog.$t" --outfmt 6 --evalue 0.001 --num_threads "$t")
    fi
    set -- $line
    rows=$(wc -l <"$work/out.$prog.$t")
    awk -v p="$1" -v t="$2" -v w="$3" -v k="$4" -v q="$queries" -v r="$rows" \
      'BEGIN { printf "%-10s %7d %9.1f %10.1f %9.0f %10d\n", p, t, w, (w > 0 ? q / w : 0), k / 1024, r }'
  done
done
cmp -s "$work/out.protscan.1" "$work/out.protscan.$all" && echo "protscan: identical reports at 1 and $all threads" \
  || echo "protscan: reports differ between 1 and $all threads"
