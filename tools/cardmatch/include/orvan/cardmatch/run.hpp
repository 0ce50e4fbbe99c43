// The main run: options, ORF prediction, searches, the filter run and the reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "orvan/cardmatch/card.hpp"
#include "orvan/cardmatch/models.hpp"

namespace orvan::cardmatch {

enum class InputType { Contig, Protein };
enum class Aligner { Lsearch, Protscan };
enum class OrfFinder { Genecall, Genecall2 };
enum class DataType { Wgs, Plasmid, Chromosome, NA };

// From-text conversions; the error text on refusal.
std::variant<InputType, std::string> input_type_from(std::string_view text);
std::variant<Aligner, std::string> aligner_from(std::string_view text);
std::variant<OrfFinder, std::string> orf_finder_from(std::string_view text);
std::variant<DataType, std::string> data_type_from(std::string_view text);

std::uint32_t num_cpus();

struct MainOptions {
  std::filesystem::path input_sequence;
  std::string output_file;
  std::uint32_t threads = num_cpus();
  InputType input_type = InputType::Contig;
  Aligner aligner = Aligner::Lsearch;
  bool include_loose = false;
  bool include_nudge = false;
  bool local_database = false;
  bool clean = false;
  bool keep = false;
  bool debug = false;
  bool low_quality = false;
  OrfFinder orf_finder = OrfFinder::Genecall;
  DataType data = DataType::NA;
};

struct Paths {
  std::filesystem::path output_path, output_dir, local_db_dir, card_dir, orf_protein_fasta, orf_nucleotide_fasta,
      contig_xml_path, json_output, table_output;
};

struct RunArtifacts {
  Paths paths;
  std::filesystem::path xml_path;
  CardJson card;
  std::uint64_t orf_count = 0;
  std::uint64_t model_count = 0;
};

// Final path component as text (lossy), empty when there is none.
std::string file_name(const std::filesystem::path& path);

// ---- ORF prediction ----
struct OrfOutputs {
  std::filesystem::path protein_fasta, nucleotide_fasta, main_output, potential_genes;
  static OrfOutputs for_input(const std::filesystem::path& input, const std::filesystem::path& output_dir);
};
std::uint64_t count_orfs(const std::filesystem::path& path);
struct LengthRange {
  std::uint64_t min = 0, max = 0, count = 0;
};
LengthRange min_max_sequence_length(const std::filesystem::path& path);
// The gene caller's workers: `threads` (at least one) find the genes of several contigs at once.
OrfOutputs contig_to_orf(const std::filesystem::path& input, const std::filesystem::path& output_dir, bool low_quality,
                         bool clean, std::uint32_t threads = 1);

// ---- searches ----
struct AlignRequest {
  std::filesystem::path query, local_db_dir, output_xml;
  std::uint32_t threads = 1;
  Aligner aligner = Aligner::Lsearch;
};
std::filesystem::path run_align(const AlignRequest& request);
void make_custom_db(const std::filesystem::path& fasta, const std::filesystem::path& db);
std::filesystem::path run_custom_lsearchn(const std::filesystem::path& query, const std::filesystem::path& db,
                                          const std::filesystem::path& output, std::uint32_t threads);
// The protein aligner's search from its argument list (program name and command added in front).
void run_protscan_lsearchp(const std::vector<std::string>& args);
// Whether the file holds a protein aligner database (its own format, as its build writes it).
bool is_protscan_database(const std::filesystem::path& path);
std::vector<std::string> protscan_arguments(const AlignRequest& request);

// ---- run up to the search ----
void write_stub_output_file(const std::filesystem::path& path);
RunArtifacts run_until_lsearch(const MainOptions& options, const std::optional<std::filesystem::path>& lsearch_xml,
                               const std::optional<std::filesystem::path>& card_json = std::nullopt);

// ---- filter run ----
struct FilterInputs {
  std::filesystem::path input_sequence, output_dir, xml_path, json_output, table_output;
  const CardJsonRef* card = nullptr;
  std::filesystem::path local_db_dir;
  std::uint32_t threads = 1;
  bool contig_input = true;
  bool include_loose = false;
  bool include_nudge = false;
  bool compat_cardmatch_607 = false;
};

struct FilterReport {
  std::vector<std::string> models_run;
  std::vector<std::pair<std::string, std::string>> models_failed;
  std::uint64_t orfs_with_hits = 0;
  std::uint64_t rows_written = 0;
};

FilterReport filter_run(const FilterInputs& inputs);
// A FASTA file as name -> sequence; a file whose metadata cannot be read gives an empty map.
SeqMap read_fasta_map(const std::filesystem::path& path);
std::filesystem::path model_json_path(const std::filesystem::path& dir, const std::filesystem::path& input,
                                      std::string_view word);
std::filesystem::path rrna_json_path(const std::filesystem::path& dir, const std::filesystem::path& input);
void format_fasta(const std::filesystem::path& fasta, const std::filesystem::path& output);

// ---- reports ----
Json combine_jsons(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& json_output);
std::uint64_t write_tsv(const Json& combined, const std::filesystem::path& table_output);

// ---- entry ----
int main_entry(int argc, char** argv);

}  // namespace orvan::cardmatch
