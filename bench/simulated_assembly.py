"""A ~5 Mb simulated assembly for whole-run benchmarks: the demo reference's contigs repeated,
each copy rotated and carrying 1 % substitutions so that no two contigs are identical."""


def read_fasta(path):
    """Records of a FASTA file, upper-cased, by first word of their header."""
    records, name = {}, None
    for line in open(path):
        line = line.strip()
        if line.startswith(">"):
            name = line[1:].split()[0]
            records[name] = []
        elif name:
            records[name].append(line.upper())
    return {k: "".join(v) for k, v in records.items()}


def mutated_copies(rng, total_bases=5_000_000,
                   reference="/usr/share/unicycler-data/sample_data/reference.fasta"):
    """Rotated, 1 %-substituted copies of the reference until they hold total_bases."""
    base = "".join(read_fasta(reference).values())
    contigs, total, i = [], 0, 0
    while total < total_bases:
        s = list(base[(i * 9973) % len(base):] + base[:(i * 9973) % len(base)])
        for _ in range(len(s) // 100):
            p = rng.randrange(len(s))
            s[p] = rng.choice("ACGT")
        contigs.append("".join(s))
        total += len(s)
        i += 1
    return contigs
