# Sourced by the molbench timing scripts: writes their inputs into "$work" (which the caller
# made and removes): a ~5 Mb genome (the demo plasmids repeated under distinct names, 60 bases
# a line) plain and gzip, and the demo reads plain and gzip. Sets $ref and $reads.
ref=/usr/share/unicycler-data/sample_data/reference.fasta
reads=/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz
for i in $(seq 1 22); do sed "s/^>/>copy${i}_/" "$ref"; done > "$work/genome.fa"
gzip -k "$work/genome.fa"
zcat "$reads" > "$work/reads.fq"
cp "$reads" "$work/reads.fq.gz"
