#!/bin/sh
# Whole runs of protscan cluster on 10,000 proteins, at one thread and at all threads.
#   input  the translated ResFinder genes (about 3,000), near copies of them (substitutions only,
#          80 to 99 % identity, so that they cluster) and seeded random proteins (lengths 80 to
#          600) up to 10,000 sequences
# Prints: algorithm, identity, threads, wall and user CPU seconds, peak resident memory (MiB), clusters, and
# whether the output equals the one-thread output.
# Usage: bench/protscan/run-cluster.sh [build folder]   (default: build; needs protscan built there)
set -eu
build=${1:-build}
bin="$build/bin/protscan"
[ -x "$bin" ] || { echo "missing $bin" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
all=$(nproc)

python3 - "$work/in.fa" <<'PY'
import glob, random, sys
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
    return p.split("*")[0]
refs = []
for f in sorted(glob.glob("/usr/share/resfinder/db/*.fsa")):
    for name, dna in fasta(f):
        p = translate(dna)
        if len(p) >= 50: refs.append((name.split()[0], p))
rng = random.Random(29)
alphabet = "ACDEFGHIKLMNPQRSTVWY"
out = list(refs)
for k in range(3000):
    name, p = rng.choice(refs)
    identity = rng.uniform(0.80, 0.99)
    out.append((f"near{k}_{name}", "".join(rng.choice(alphabet) if rng.random() > identity else c for c in p)))
k = 0
while len(out) < 10000:
    out.append((f"random{k}", "".join(rng.choice(alphabet) for _ in range(rng.randint(80, 600)))))
    k += 1
rng.shuffle(out)
with open(sys.argv[1], "w") as f:
    for name, p in out:
        f.write(f">{name}\n{p}\n")
PY

printf 'algo\tidentity\tthreads\twall_s\tuser_s\tpeak_MiB\tclusters\tsame_as_1_thread\n'
for algo in linclust cascaded; do
  for id in 0.5 0.9; do
    for t in 1 "$all"; do
      /usr/bin/time -f '%e %U %M' -o "$work/time" "$bin" cluster --quiet --db "$work/in.fa" --algo "$algo" \
        --approx-id "$id" --threads "$t" --out "$work/out.$t.tsv"
      read -r wall user kib < "$work/time"
      clusters=$(cut -f1 "$work/out.$t.tsv" | uniq | wc -l)
      same=yes
      cmp -s "$work/out.1.tsv" "$work/out.$t.tsv" || same=no
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$algo" "$id" "$t" "$wall" "$user" "$((kib / 1024))" "$clusters" "$same"
    done
  done
done
