// The protscan command record: eleven subcommands and their option records, each able to
// declare its options on a command definition and to fill itself from a parse result.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvan/protscan/cli_parser.hpp"

namespace orvan::protscan {

inline constexpr const char* kProtscanVersion = "0.4.1";

// Every record: declare_options adds a group named after it and its options (embedded records
// first); from_parse_result fills it field by field; update_from_parse_result overwrites the
// fields whose identifiers occur in the parse result.
#define ORVAN_PROTSCAN_RECORD(Name)                             \
  static void declare_options(cli::CommandDef& cmd);            \
  static void declare_options_for_update(cli::CommandDef& cmd); \
  static Name from_parse_result(const cli::ParseResult& pr);    \
  void update_from_parse_result(const cli::ParseResult& pr);    \
  bool operator==(const Name&) const = default

struct GeneralOptions {
  std::uint32_t threads = 1;
  // Whether -p/--threads was given; without it the engine's pool variable may decide, and
  // `threads` (the default) only comes after it.
  bool threads_given = false;
  bool verbose = false, quiet = false;
  std::string tmpdir;
  std::uint32_t node_id = 0, total_nodes = 1;
  // The thread count the run's pools use: `threads` when given (0 for every usable core), else
  // the engine's pool variable, else `threads` (0: every usable core); never above the cores
  // the process may use.
  int pool_threads() const;
  ORVAN_PROTSCAN_RECORD(GeneralOptions);
};

struct ScoringOptions {
  std::string matrix = "blosum62";
  std::int32_t gapopen = -1, gapextend = -1;
  std::uint32_t comp_based_stats = 1;
  ORVAN_PROTSCAN_RECORD(ScoringOptions);
};

struct MaskingOptions {
  std::string masking = "tantan", soft_masking = "none";
  double tantan_min_mask_prob = 0.9;
  ORVAN_PROTSCAN_RECORD(MaskingOptions);
};

struct FilterOptions {
  double evalue = 0.001;
  std::uint64_t max_target_seqs = 25;
  std::uint32_t max_hsps = 1;
  std::optional<double> min_score, id, query_cover, subject_cover;
  ORVAN_PROTSCAN_RECORD(FilterOptions);
};

struct OutputOptions {
  std::optional<std::string> out;
  std::string outfmt = "6";
  std::string compress;
  ORVAN_PROTSCAN_RECORD(OutputOptions);
};

struct CompatOptions {
  bool xml_blord_format = false, salltitles = false, sallseqid = false, mid_sensitive = false, sensitive = false,
       more_sensitive = false, very_sensitive = false, ultra_sensitive = false;
  ORVAN_PROTSCAN_RECORD(CompatOptions);
};

struct AlignArgs {
  GeneralOptions general;
  std::string db;
  std::optional<std::string> query;
  ScoringOptions scoring;
  MaskingOptions masking;
  FilterOptions filter;
  OutputOptions output;
  CompatOptions compat;
  double xdrop = 12.3, gapped_xdrop = 20.0, block_size = 2.0;
  std::uint32_t index_chunks = 4;
  bool protscan_exact = false, fast = false;
  ORVAN_PROTSCAN_RECORD(AlignArgs);
};

struct MakedbArgs {
  GeneralOptions general;
  std::optional<std::string> in;
  std::string db;
  ORVAN_PROTSCAN_RECORD(MakedbArgs);
};

struct ViewArgs {
  GeneralOptions general;
  std::string psa;
  std::optional<std::string> out;
  ORVAN_PROTSCAN_RECORD(ViewArgs);
};

struct DbinfoArgs {
  GeneralOptions general;
  std::string db;
  ORVAN_PROTSCAN_RECORD(DbinfoArgs);
};

struct GetseqArgs {
  GeneralOptions general;
  std::string in;
  std::optional<std::string> out;
  std::vector<std::string> ids;
  ORVAN_PROTSCAN_RECORD(GetseqArgs);
};

struct ClusterArgs {
  GeneralOptions general;
  std::string db;
  std::optional<std::string> out;
  double approx_id = 0.5, member_cover = 80;
  bool mutual_cover = false;
  std::string algo = "cascaded";
  std::uint8_t kmer_size = 14;
  ORVAN_PROTSCAN_RECORD(ClusterArgs);
};

struct LsearchnArgs {
  GeneralOptions general;
  std::string db;
  std::optional<std::string> query, out;
  std::int32_t reward = 2, penalty = -3, gapopen = 5, gapextend = 2;
  double evalue = 0.001;
  std::uint64_t max_target_seqs = 25;
  double min_id = 50;
  std::string dust = "yes";
  bool both_strands = true;
  ORVAN_PROTSCAN_RECORD(LsearchnArgs);
};

struct MergeArgs {
  GeneralOptions general;
  std::vector<std::string> inputs;
  std::optional<std::string> out;
  bool sort_by_query = false, dedup = false;
  ORVAN_PROTSCAN_RECORD(MergeArgs);
};

#undef ORVAN_PROTSCAN_RECORD

struct VersionCommand {
  bool operator==(const VersionCommand&) const = default;
};
struct TestCommand {
  bool operator==(const TestCommand&) const = default;
};

// Subcommands in declaration order; lsearchp and lsearchx both carry AlignArgs.
struct LsearchpCommand {
  AlignArgs args;
  bool operator==(const LsearchpCommand&) const = default;
};
struct LsearchxCommand {
  AlignArgs args;
  bool operator==(const LsearchxCommand&) const = default;
};
using Command = std::variant<MakedbArgs, LsearchpCommand, LsearchxCommand, ViewArgs, VersionCommand, DbinfoArgs,
                             ClusterArgs, LsearchnArgs, MergeArgs, GetseqArgs, TestCommand>;

bool has_subcommand(const std::string& name);
Command command_from_parse_result(const cli::ParseResult& pr);
void command_update_from_parse_result(Command& command, const cli::ParseResult& pr);

struct Cli {
  Command command;
  static cli::CommandDef definition();             // the top-level command
  static cli::CommandDef definition_for_update();  // subcommand not required
  // Throws cli::ParseError (help and version requests included).
  static Cli try_parse_from(const std::vector<std::string>& args);
};

// The cross-option check of the search options: the first rule that fails, or nothing.
std::optional<std::string> validate_align_args(const AlignArgs& args);

}  // namespace orvan::protscan
