// The read-mapping road: the k-mer aligner started as a child program, and its result and
// alignment files read back as hits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvan/mutscan/ordered_map.hpp"

namespace orvan::mutscan {

using TextOrInt = std::variant<std::string, std::int64_t>;

struct AlignerHit {
  std::string subject_name;
  std::string contig_name = "NA";
  TextOrInt query_start = std::string("NA");
  TextOrInt query_end = std::string("NA");
  TextOrInt subject_start = std::int64_t{0};
  TextOrInt subject_end = std::int64_t{0};
  TextOrInt alignment_length = std::string();
  std::string query_aligned;
  std::string match_line;
  std::string subject_aligned;
  std::uint32_t subject_length = 0;
  double percent_identity = 0.0;
  double percent_coverage = 0.0;
  double depth = 0.0;
};

using AlignerHits = OrderedMap<std::string, AlignerHit>;
using AlignmentTexts = OrderedMap<std::string, std::string>;

struct AlignerResults {
  AlignerHits hits;
  AlignmentTexts query_alignments, match_alignments, subject_alignments;
};

// Throws base::Error when a hit's alignment holds no base.
AlignerResults read_aligner_results(std::string_view result_text, const std::filesystem::path& alignment_path,
                                    std::string& messages);

struct FinderRequest {
  std::vector<std::string> databases;
  std::filesystem::path db_path;
  std::filesystem::path out_path;
  std::string program_path;
  std::string input_1;
  std::optional<std::string> input_2;
  std::string sample_name;
  std::optional<double> min_relative_score;
  std::optional<std::int32_t> gap_open, gap_extend, mismatch_penalty, match_reward;
  std::optional<std::string> pairing_method;
  std::optional<std::string> extra_arguments;
  bool cge_preset = false;
  bool one_to_one = false;
  bool mem_mode = false;
  bool nanopore = false;
};

struct FinderResults {
  OrderedMap<std::string, AlignerHits> hits;
  OrderedMap<std::string, AlignmentTexts> query_alignments, match_alignments, subject_alignments;
  std::string messages;
};

// The argument vector of one database's run (program not included).
std::vector<std::string> refhits_arguments(const FinderRequest& request, const std::string& index_prefix,
                                           const std::string& output_prefix);
FinderResults run_refhits(const FinderRequest& request);

// Child programs: started without a shell, killed if this process dies, waited for.
// Throws base::Error "lancement de <program> : <reason>" when the program cannot start.
// Returns the raw wait status.
int run_child(const std::string& program, const std::vector<std::string>& args, bool quiet);
// "exit status: N" or "signal: N".
std::string describe_status(int status);

}  // namespace orvan::mutscan
