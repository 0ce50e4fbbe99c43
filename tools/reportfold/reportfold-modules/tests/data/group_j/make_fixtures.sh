#!/bin/sh
# Makes the bcftools, bamtools and ivar fixtures by running the Debian-packaged tools once on a few
# hand-written records (apt-get install bcftools bamtools ivar samtools). CI runs no such tool: the
# outputs are kept beside this script.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Variant statistics: one sample's calls on a 60-base contig (SNPs, an insertion and a deletion).
cat > "$work/calls.vcf" <<'VCF'
##fileformat=VCFv4.2
##contig=<ID=chr1,length=60>
##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">
##INFO=<ID=DP,Number=1,Type=Integer,Description="Depth">
#CHROM	POS	ID	REF	ALT	QUAL	FILTER	INFO	FORMAT	S1
chr1	5	.	A	G	50	PASS	DP=10	GT	0/1
chr1	9	.	C	T	60	PASS	DP=12	GT	1/1
chr1	14	.	G	A	30.5	PASS	DP=8	GT	0/1
chr1	20	.	T	C	45	PASS	DP=15	GT	0/1
chr1	27	.	A	C	20	PASS	DP=5	GT	0/1
chr1	33	.	AT	A	40	PASS	DP=9	GT	0/1
chr1	41	.	G	GTT	35	PASS	DP=11	GT	1/1
chr1	50	.	C	G	55	PASS	DP=14	GT	0/1
VCF
mkdir -p "$here/bcftools/vcf1"
(cd "$work" && bcftools stats -s - calls.vcf) > "$here/bcftools/vcf1/calls.stats.txt"

# BAM statistics: four reads, one pair and two single reads (one unmapped, one a duplicate).
printf '>chr1\nACGTACGTTAGCCATGACGTTAGCATCGATCGGCTAGCTAGGATCCATGCAAGTCCAGTA\n' > "$work/ref.fa"
cat > "$work/reads.sam" <<'SAM'
@HD	VN:1.6	SO:coordinate
@SQ	SN:chr1	LN:60
p1	99	chr1	1	60	10M	=	31	40	ACGTACGTTA	IIIIIIIIII
s1	0	chr1	11	60	10M	*	0	0	GCCATGACGT	IIIIIIIIII
s2	1024	chr1	11	60	10M	*	0	0	GCCATGACGT	IIIIIIIIII
p1	147	chr1	31	60	10M	=	1	-40	ATCGGCTAGC	IIIIIIIIII
u1	4	*	0	0	*	*	0	0	ACGTACGTAC	IIIIIIIIII
SAM
samtools view -b -o "$work/reads.bam" "$work/reads.sam"
mkdir -p "$here/bamtools/lib1"
bamtools stats -in "$work/reads.bam" > "$here/bamtools/lib1/bamtools_stats.txt"

# Primer trimming: four reads on one amplicon, three starting in a primer (the log goes to stdout).
cat > "$work/amp.sam" <<'SAM'
@HD	VN:1.6	SO:coordinate
@SQ	SN:chr1	LN:60
r1	0	chr1	1	60	20M	*	0	0	ACGTACGTTAGCCATGACGT	IIIIIIIIIIIIIIIIIIII
r2	0	chr1	2	60	20M	*	0	0	CGTACGTTAGCCATGACGTT	IIIIIIIIIIIIIIIIIIII
r3	16	chr1	21	60	20M	*	0	0	TAGCATCGATCGGCTAGCTA	IIIIIIIIIIIIIIIIIIII
r4	16	chr1	41	60	20M	*	0	0	GGATCCATGCAAGTCCAGTA	IIIIIIIIIIIIIIIIIIII
SAM
printf 'chr1\t0\t8\tamp1_LEFT\t1\t+\nchr1\t52\t60\tamp1_RIGHT\t1\t-\n' > "$work/primers.bed"
samtools view -b -o "$work/amp.bam" "$work/amp.sam"
samtools index "$work/amp.bam"
mkdir -p "$here/ivar/amp1"
(cd "$work" && ivar trim -i amp.bam -b primers.bed -p trimmed -e -m 10 -q 0) > "$here/ivar/amp1/ivar.log" 2>&1
