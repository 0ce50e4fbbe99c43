// The contig road's report side: run settings, report context, mutation notation, aligned-hit
// lines, point-mutation calling, report rows and their order. Failures are plain texts
// (thrown as ReportError) that the callers pass on unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::markerhunt {

// A failure of the report side: its text is the message, unchanged.
class ReportError : public base::Error {
 public:
  explicit ReportError(std::string text) : base::Error(std::move(text)) {}
};

struct ReportSettings {
  std::optional<std::string> organism;  // spaces already replaced by '_'
  double ident_min = -1;                // a fraction, or -1 for the database's thresholds
  double coverage_min = 0.5;            // a fraction
  bool plus = false;
};

enum class MutationKind : std::uint8_t { Substitution, Frameshift };

struct PointMutation {
  MutationKind kind = MutationKind::Substitution;
  std::uint64_t ter_distance = 0;
  std::string symbol, reference, alternative, gene, reported_symbol, class_, subclass, name;
  std::uint64_t position = 0;
  std::int64_t symbol_position = 0;
  std::int64_t frame_shift = 0;
  bool operator==(const PointMutation&) const = default;
};

struct FoundMutation {
  std::string reference_letters, contig_letters;
  std::vector<PointMutation> definitions;
  std::uint64_t alignment_column = 0, site_length = 0, reference_position = 0, reference_end = 0, contig_position = 0;
  double mismatch_fraction = 0;
  bool suppressed = false;
};

struct AlignedHit {
  std::optional<PointMutation> mutation;
  std::string contig, query_seq, reference_title, reference_seq;
  std::vector<FoundMutation> mutations;
  std::uint64_t query_start = 0, query_end = 0, query_length = 0;
  std::uint64_t reference_start = 0, reference_end = 0, reference_length = 0;
  std::uint64_t identities = 0, reference_step = 1, query_step = 1;
  bool plus_strand = true, translated = false;
  std::uint8_t stop_codon = 2;
};

struct FamilyNode {
  std::optional<std::size_t> parent;
  std::string gene_symbol, family_name, type, subtype, class_, subclass;
  double complete_ident = 0, complete_coverage = 0, partial_ident = 0, partial_coverage = 0;
  std::uint8_t reportable = 0;
};

struct SusceptibleEntry {
  std::string symbol, class_, subclass, name;
  double cutoff = 0;
};

struct ReportContext {
  std::vector<FamilyNode> families;
  std::unordered_map<std::string, std::size_t> family_index;
  std::unordered_map<std::string, std::vector<PointMutation>> mutations;
  std::unordered_map<std::string, SusceptibleEntry> susceptible;
  std::unordered_set<std::string> other_taxgroup_accessions;
  std::unordered_set<std::string> suppressed_accessions;
  double complete_ident = 0.9, complete_coverage = 0.9, partial_ident = 0.9, partial_coverage = 0.5;
  std::uint8_t min_reportable = 2;
};

using ReportRow = std::vector<std::string>;

// The 22 column names of the marker report.
extern const std::vector<std::string> REPORT_COLUMNS;

// Tabs, line feeds and carriage returns become blanks; white space at both ends is removed.
std::string collapse_whitespace(std::string_view text);

namespace report {

// Text helpers shared by the report code.
std::string read_database_file(const std::filesystem::path& folder, const std::string& name);
std::string split_first_field(std::string& buffer, char delimiter);
std::string split_last_field(std::string& buffer, char delimiter);
double parse_percent_field(std::string& buffer);
std::string replace_byte(std::string_view text, char from, char to);
// Unsigned decimal with an optional "+"; nullopt on anything else or overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

ReportContext load_report_context(const std::filesystem::path& folder, const ReportSettings& settings);

PointMutation parse_mutation(std::uint64_t position, const std::string& symbol, const std::string& reported_symbol,
                             const std::string& class_, const std::string& subclass, const std::string& name);

int point_mutation_order(const PointMutation& a, const PointMutation& b);
void sort_point_mutations(std::vector<PointMutation>& list);
void sort_found_mutations(std::vector<FoundMutation>& list);

AlignedHit parse_aligned_hit(const std::string& line, bool translated);
void reverse_complement(std::string& sequence);
void normalise_gaps(std::string& query_seq, std::string& reference_seq);

void call_point_mutations(AlignedHit& hit, const std::vector<PointMutation>& definitions, std::uint64_t window);

std::string unknown_mutation_label(const FoundMutation& found);
// Fixed-point with two decimals, as printf's "%.2f".
std::string percent_text(double value);

void sort_rows(std::vector<ReportRow>& rows);
// Header line then one line per row, each ended by "\n". Throws on a failed write.
void write_table(const std::vector<ReportRow>& rows, std::ostream& out);

// The translated contig search's lines become report rows and all-mutations rows.
std::pair<std::vector<ReportRow>, std::vector<ReportRow>> report_translated_hits(const std::vector<std::string>& lines,
                                                                                 const ReportContext& context,
                                                                                 bool all_mutations);

// A nucleotide hit kept for the report, with the fields its title gives.
struct KeptNucleotideHit {
  AlignedHit hit;
  std::string reference_accession, reference_name, title_symbol;
};

// Of the kept hits that call a mutation at one contig position on one strand, the reportable
// call of the lowest mismatch fraction (then of the hit of highest identity) stands; the
// others are suppressed.
void settle_shared_nucleotide_sites(std::vector<KeptNucleotideHit>& kept);

std::pair<std::vector<ReportRow>, std::vector<ReportRow>> build_rows(
    const std::filesystem::path& folder, const ReportSettings& settings, const std::vector<std::string>& translated,
    const std::optional<std::vector<std::string>>& nucleotide, bool all_mutations);

}  // namespace report
}  // namespace orvan::markerhunt
