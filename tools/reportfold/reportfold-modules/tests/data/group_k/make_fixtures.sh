#!/bin/sh
# Makes the biobambam2 and pairtools fixtures by running the Debian-packaged tools once on a few
# hand-written records (apt-get install biobambam2 python3-pairtools). CI runs no such tool: the
# outputs are kept beside this script.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Duplicate marking: two identical pairs (one a duplicate) and three single reads, two of them at
# the same place and strand (one a duplicate): 3 of 7 reads are duplicates.
cat > "$work/reads.sam" <<'SAM'
@HD	VN:1.6	SO:unsorted
@SQ	SN:chr1	LN:60
@RG	ID:rg1	SM:s1	LB:lib1
p1	99	chr1	1	60	10M	=	31	40	ACGTACGTTA	IIIIIIIIII	RG:Z:rg1
p1	147	chr1	31	60	10M	=	1	-40	ATCGGCTAGC	IIIIIIIIII	RG:Z:rg1
p2	99	chr1	1	60	10M	=	31	40	ACGTACGTTA	IIIIIIII5I	RG:Z:rg1
p2	147	chr1	31	60	10M	=	1	-40	ATCGGCTAGC	IIIIIII5II	RG:Z:rg1
s1	0	chr1	11	60	10M	*	0	0	GCCATGACGT	IIIIIIIIII	RG:Z:rg1
s2	0	chr1	11	60	10M	*	0	0	GCCATGACGT	IIIII5IIII	RG:Z:rg1
s3	16	chr1	21	60	10M	*	0	0	TAGCATCGAT	IIIIIIIIII	RG:Z:rg1
SAM
mkdir -p "$here/biobambam2/libA"
(cd "$work" && bamsormadup inputformat=sam M=metrics.txt < reads.sam > out.bam 2>/dev/null)
cp "$work/metrics.txt" "$here/biobambam2/libA/metrics.txt"

# Contact pairs: five cis pairs 400 bp, 2.4 kb, 14 kb, 58 kb and 1.5 Mb apart, two trans pairs,
# one single-sided, one unmapped and one duplicate.
cat > "$work/in.pairs" <<'PAIRS'
## pairs format v1.0
#sorted: chr1-chr2-pos1-pos2
#shape: upper triangle
#chromsize: chr1 5000000
#chromsize: chr2 3000000
#columns: readID chrom1 pos1 chrom2 pos2 strand1 strand2 pair_type
r1	chr1	100	chr1	500	+	-	UU
r2	chr1	100	chr1	2500	+	-	UU
r3	chr1	1000	chr1	15000	-	+	UU
r4	chr1	2000	chr1	60000	+	+	UU
r5	chr1	3000	chr1	1500000	+	-	UU
r6	chr1	3000	chr2	4000	+	-	UU
r7	chr1	5000	chr2	9000	-	-	RU
r8	!	0	chr1	7000	-	+	NU
r9	!	0	!	0	-	-	NN
r10	chr1	100	chr1	500	+	-	DD
PAIRS
mkdir -p "$here/pairtools/hic"
pairtools stats "$work/in.pairs" -o "$here/pairtools/hic/hic1.stats.txt"
