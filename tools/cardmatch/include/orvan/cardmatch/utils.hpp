// Auxiliary operations of the library that no subcommand calls: exports of card.json's
// protein references, removal of a run's temporary files and the best hit per ORF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "orvan/cardmatch/models.hpp"
#include "orvan/cardmatch/run.hpp"

namespace orvan::cardmatch {

// Protein references of the homolog, variant and overexpression models as FASTA
// (">type|cut-off|mutations|ARO:accession|name"); returns the number of sequences.
std::uint64_t write_fasta_from_card_json(const std::filesystem::path& card_json, const std::filesystem::path& out);
std::uint64_t write_baits_fasta(const std::filesystem::path& card_json, const std::filesystem::path& out);
std::uint64_t write_fasta_from_wildcard_json(const std::filesystem::path& card_json, const std::filesystem::path& out);
// The same references as GFF3 CDS features; returns the number of feature lines.
std::uint64_t convert_to_gff3(const std::filesystem::path& card_json, const std::filesystem::path& out);
// Removes the temporary files of the run named by `output` (".temp." in the name, ".xml" at
// its end, or ".orfs.faa" unless `keep`); returns the number of files matched.
std::uint64_t clean(const std::filesystem::path& output, bool keep);

// The baits of a baits FASTA: the first word of each header line, in file order.
std::vector<std::string> list_baits(const std::filesystem::path& baits_fasta);
// The distinct k-mers (k bytes, k at least 1) of the sequences of a FASTA file, each record's
// sequence lines joined without their ASCII whitespace bytes (space, tab, line feed, form feed,
// carriage return); header lines and lines before the first header hold none. In byte order.
std::vector<std::string> build_amr_kmer_set(const std::filesystem::path& sequences, std::size_t k);
// build_amr_kmer_set of `sequences` written to `out`, one k-mer a line; returns their number.
std::uint64_t build_kmer_database(const std::filesystem::path& sequences, const std::filesystem::path& out,
                                  std::size_t k);

// The record form of a hit.
struct CardmatchHit {
  std::string orf_key, contig, orientation, cut_off, best_hit_aro, aro, model_type, snps, other_snps, drug_class,
      resistance_mechanism, gene_family, predicted_dna, predicted_protein, card_protein, id, model_id;
  std::int64_t start = 0, stop = 0;
  double pass_bitscore = 0.0, bit_score = 0.0, identity = 0.0, coverage = 0.0;
  HitLevel level = HitLevel::Loose;
};

struct CardmatchResult {
  std::vector<CardmatchHit> hits;
  std::string input;
  std::string database_version;
};

// One hit per ORF key: the best level (Perfect, Strict, Loose), then the higher bit score;
// the first of equals stays. The order of the hits returned is unspecified.
CardmatchResult dedup_best_per_orf(CardmatchResult result);

}  // namespace orvan::cardmatch
