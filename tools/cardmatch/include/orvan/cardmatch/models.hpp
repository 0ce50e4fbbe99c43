// The four detection models, the hit-set assembly they share and their small helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "orvan/cardmatch/card.hpp"
#include "orvan/cardmatch/fields.hpp"
#include "orvan/cardmatch/lsearch_xml.hpp"

namespace orvan::cardmatch {

// ---- helpers ----
double round2(double x);
Json float_value(double x);
std::string get_ast_source_raw(const Json& model, std::string_view mutation);
std::string translate_table11(std::string_view nucleotides);
std::string reverse_complement(std::string_view nucleotides);
std::string string_field(const Json& entry, std::string_view key);
std::int64_t int_field(const Json& entry, std::string_view key);
// A bar field as a JSON value (Int integer, Float number or null, Text string).
Json bar_value(const BarField& field);

enum class HitLevel { Perfect, Strict, Loose };

// ---- ORF context ----
struct Part {
  std::string sequence;
  std::int64_t start = 0;
  std::int64_t end = 0;
};
// A part, no part (empty answer), or an error text.
struct PartAnswer {
  std::optional<Part> part;
  std::optional<std::string> error;
};

class PartSequenceSource {
 public:
  virtual ~PartSequenceSource() = default;
  virtual PartAnswer part_sequence(std::string_view contig, std::int64_t start, std::int64_t end,
                                   std::int64_t extension, std::string_view strand) = 0;
};

// Index of name -> bases or an error text naming the file and line (a header without a name, a
// name given twice, a binary byte, no header at all), built from a whole FASTA file's bytes.
struct FaidxIndex {
  std::unordered_map<std::string, std::string> sequences;
  std::optional<std::string> error;
};
FaidxIndex build_faidx_index(std::string_view content, std::string_view display_path);

// Contigs that cannot be read (the file, or the index's error) throw base::Error from
// part_sequence, ending the run; the other failures are answers.
class FastaPartSequence : public PartSequenceSource {
 public:
  FastaPartSequence(std::filesystem::path path, bool compat);
  PartAnswer part_sequence(std::string_view contig, std::int64_t start, std::int64_t end, std::int64_t extension,
                           std::string_view strand) override;

 private:
  std::filesystem::path path_;
  bool compat_;
  std::once_flag once_;
  FaidxIndex index_;
};

// ---- result assembly ----
class ResultMap;  // orvan/cardmatch/result_map.hpp

// The least percent of the reference an alignment must cover for its hit to be nudged: the
// coverage at which a gene screening of the contigs calls a gene.
inline constexpr std::size_t kNudgeMinCoverage = 80;
// Loose hits of at least 95 percent identity over at least kNudgeMinCoverage percent of the
// reference become Strict; true when any did.
bool nudge_loose_to_strict(Json& set);
void results(ResultMap& map, const std::string& query, Json perfect, Json strict, Json loose, bool include_loose,
             bool include_nudge);
void results_with_source(ResultMap& map, const std::string& query, Json perfect, Json strict, Json loose,
                         bool include_loose, bool include_nudge, PartSequenceSource& source, bool check);

// Inserts or replaces `key` of an object, keeping the place of a key already present.
void put(Json& object, std::string_view key, Json value);

// ---- models ----
class SeqMap;  // orvan/cardmatch/seq_map.hpp

struct ModelContext {
  const std::vector<LsearchRecord>* records = nullptr;
  const CardJsonRef* card = nullptr;
  const SeqMap* orf_nucleotides = nullptr;
  const SeqMap* orf_proteins = nullptr;
  const SeqMap* input_proteins = nullptr;
  bool contig_input = false;
  bool include_loose = false;
  bool include_nudge = false;
  bool compat = false;                         // homolog model only
  std::optional<std::filesystem::path> input;  // homolog model only
  std::uint32_t threads = 1;                   // the homolog model's records side by side
};

// Protein overexpression model: one listed mutation (three texts).
struct PomSnp {
  std::string original, change, position;
  std::string mutation_string() const { return original + position + change; }
  Json to_value() const;
};
std::vector<PomSnp> pom_parse_snp_list(std::string_view text);

// Protein variant model: one listed or observed mutation.
struct Snp {
  std::string original, change;
  std::int64_t position = 0;
  std::string mutation_string() const { return original + std::to_string(position) + change; }
  Json to_value() const;
};
std::vector<std::optional<Snp>> pvm_parse_snp_list(std::string_view text);
std::string resolve_orf_protein(const SeqMap& orf_proteins, const SeqMap& input_proteins, std::string_view title);

// rRNA variant model.
struct RnaHeader {
  std::string model_id, sequence_key;
  std::int64_t model_type_id = 0;
  std::string pass_bit_score, snp_list;
};
std::optional<RnaHeader> parse_rna_header(std::string_view text);
std::vector<std::optional<Snp>> rvm_parse_snp_list(std::string_view text);

Json run_phm(const ModelContext& ctx);
Json run_pvm(const ModelContext& ctx);  // throws base::Error
Json run_pom(const ModelContext& ctx);
Json run_rvm(const ModelContext& ctx);

}  // namespace orvan::cardmatch
