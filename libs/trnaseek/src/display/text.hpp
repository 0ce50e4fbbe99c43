// The text views of found genes: the gene dump, the primary sequence and FASTA records, the
// tmRNA sequence with its tag, the intron report and the per-sequence summary.
#pragma once

#include <cstdint>
#include <string>

namespace orvan::trnaseek {

struct Gene;
struct SearchSwitches;

// The GC fraction of a gene's body (its intron left out).
double gene_gc(const Gene& g);
// Every field of a gene record.
std::string dump_gene(const Gene& g, bool mt, int code);
// The gene's bases (its intron included when it has one) in 50-base lines.
std::string gene_bases_block(const Gene& g, bool upper);
// The gene's FASTA record: the header with its name and location, then its bases.
std::string gene_fasta(const Gene& g, const SearchSwitches& sw, int record, int number, bool no_spaces, bool upper);
// The tag peptide lines of a tmRNA (position, codons, three- and one-letter peptide, polarity).
std::string tag_peptide_lines(const Gene& g, int code, bool show_polarity);

}  // namespace orvan::trnaseek

namespace orvan::trnaseek {

// The parts of a tRNA's score, and of a tmRNA's (with its normalised score for the last line).
std::string trna_score_breakdown(const Gene& g);
std::string tmrna_score_breakdown(const Gene& g, double normalised);

}  // namespace orvan::trnaseek
