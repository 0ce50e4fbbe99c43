#!/bin/sh
# Makes the k-mer histograms of this folder with the real counter (Debian package jellyfish) on the
# simulated read pairs of the seqprep-data package: 21-mers of each read file, canonical.
# Run from the repository root: sh tools/reportfold/reportfold-modules/tests/data/group_c/jellyfish/make_fixture.sh
set -eu
here=tools/reportfold/reportfold-modules/tests/data/group_c/jellyfish
reads=data/seqprep/usr/share/doc/seqprep/examples/SimTest
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for n in 1 2; do
  mkdir -p "$here/sim_$n"
  zcat "$reads/simSeq10k_$n.fq.gz" > "$tmp/reads.fq"
  jellyfish count -m 21 -s 2M -C -t 1 -o "$tmp/counts.jf" "$tmp/reads.fq"
  jellyfish histo -h 30 "$tmp/counts.jf" > "$here/sim_$n/sim_${n}_jf.hist"
done
