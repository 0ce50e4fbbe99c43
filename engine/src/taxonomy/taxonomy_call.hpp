// The dominant-taxon call of a sample from the classifier's report (reads) or from its
// per-sequence output (contig bases), the species list of an assembly and the wording of
// the mixed-sample warning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::engine {

// One line of the classifier's report; rows are kept in file order.
struct ReportRow {
  std::optional<std::size_t> parent;  // nearest earlier row of smaller depth; none for roots and "U"
  std::string rank;
  std::string taxon_id;
  std::string name;
  std::uint64_t clade_count = 0;
};

// Row index -> count. Ordered only so that iteration is reproducible; results never
// depend on it.
using CountMap = std::map<std::size_t, std::uint64_t>;

struct SpeciesCall {
  std::string name;
  std::string genus;
  std::optional<std::string> species;
  std::string basis;  // "reads" or "contig_bases"
  double share = 0;
  std::string dominant_genus;
  double dominant_genus_share = 0;
  double genus_resolved_fraction = 0;
  std::string dominant_family;
  double dominant_family_share = 0;
  double family_resolved_fraction = 0;
  double classified_fraction = 0;  // classified total over the grand total (reads, or contig bases)
  double human_fraction = 0;
  // An assembly's share of classified k-mers, from the k-mer lists of the per-sequence output;
  // none for reads, or when a line lists none. A contig counts whole for the taxon of a handful
  // of its k-mers, so this, when known, is what the identification floor weighs.
  std::optional<double> classified_kmer_fraction;
};

struct TaxonShare {
  std::string name;
  std::string taxon_id;
  double percent = 0;
};

struct SequenceCounts {
  CountMap counts;  // total sequence length per row
  std::uint64_t unclassified = 0;
  // The k-mers the output lists after each length ("taxon:count ..."): all of them and those
  // given a taxon. A contig counts whole for the taxon of a handful of its k-mers, so these are
  // the evidence of an assembly; `kmers_listed` is false when a line lists none or one that
  // cannot be read.
  std::uint64_t kmers = 0;
  std::uint64_t classified_kmers = 0;
  bool kmers_listed = true;
};

struct DominantEntry {
  std::size_t row = 0;
  std::uint64_t count = 0;
};

inline constexpr double kSpeciesRetention = 0.01;
// Below this classified share (of k-mers for an assembly whose k-mers are listed) a sample is not
// identified: a genome of a species the database
// does not hold still has a few percent of its k-mers classified (conserved genes, chance).
inline constexpr double kMinimumClassifiedFraction = 0.10;
inline constexpr const char* kHumanTaxonId = "9606";

// Throws base::Error "Ligne Taxsorter invalide" or "Effectif Taxsorter invalide".
std::vector<ReportRow> parse_taxonomy_output(std::string_view report_text);

// Throws base::Error "Ligne de sortie Taxsorter invalide", "Longueur Taxsorter invalide" or
// "Taxon Taxsorter absent du rapport : <taxon>".
SequenceCounts count_sequence_output(const std::vector<ReportRow>& rows, std::string_view output_text);

std::optional<SpeciesCall> taxonomy_call_from_reads(const std::vector<ReportRow>& rows);
// Throws the errors of count_sequence_output.
std::optional<SpeciesCall> taxonomy_call_from_contigs(const std::vector<ReportRow>& rows, std::string_view output_text);

// None when nothing is classified. `classified_kmer_fraction`, when given, is kept in the call
// and weighed by the identification floor in place of `classified_fraction`: below
// kMinimumClassifiedFraction the call names nothing (empty name and genus, no species, share 0).
std::optional<SpeciesCall> build_species_call(const std::vector<ReportRow>& rows, const CountMap& direct,
                                              std::uint64_t unclassified, const std::string& basis,
                                              std::optional<double> classified_kmer_fraction = std::nullopt);

// The classified share that the identification floor weighs: the k-mer share when known, else
// the classified fraction.
double identification_evidence(const SpeciesCall& call);

// Species of an assembly by share of contig bases, largest first. Throws the errors of
// count_sequence_output.
std::vector<TaxonShare> summarise_taxonomy(const std::vector<ReportRow>& rows, std::string_view output_text);

// The warning when the sample does not look like a single isolate.
std::optional<std::string> describe_taxonomy_call(const SpeciesCall& call);

// Largest count; equal counts go to the smallest row name in byte order. None when empty.
std::optional<DominantEntry> dominant_entry(const CountMap& counts, const std::vector<ReportRow>& rows);

// "taxonomie.json": the call with the marker and point-mutation finder keys of its name.
nlohmann::json species_call_document(const SpeciesCall& call);

// The answer of the "species-call" command for a call: no "genus", "species" nor
// "classified_kmer_fraction", with the mixed-sample warning as "mixed". Non-finite numbers are
// written as null.
nlohmann::json species_call_answer(const SpeciesCall& call);

// The "species-call" command: reads the report (system error text on failure), parses it,
// and calls from contigs when `input_kind` is exactly "fasta" (reading the per-sequence
// output), else from reads without opening that file. Null when there is no call.
nlohmann::json species_call_command(const std::filesystem::path& report_path, const std::filesystem::path& output_path,
                                    std::string_view input_kind);

}  // namespace orvan::engine
