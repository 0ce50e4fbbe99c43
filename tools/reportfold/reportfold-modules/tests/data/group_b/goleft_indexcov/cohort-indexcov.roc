#chrom	cov	liverA	liverB	liverC
chr1	0	1	1	1
chr1	0.5	0.998	0.991	0.2
chr1	1	0.61	0.55	0.01
chr1	1.5	0.04	0.05	0
chr2	0	1	1	1
chr2	1	0.58	0.57	0.02
