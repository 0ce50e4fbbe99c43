// The command line of asmqual: its record, its two value enumerations and the parser that fills
// the record. The parser checks option names, counts and value types only; what the values mean
// together is the run configuration's business (config.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::asmqual {

enum class PlotFormat { emf, eps, pdf, png, ps, raw, rgba, svg, svgz };
enum class AmbiguityUsage { none, one, all };

std::string_view plot_format_name(PlotFormat f);
std::string_view ambiguity_usage_name(AmbiguityUsage a);

inline constexpr std::string_view kProgramName = "asmqual";
inline constexpr std::string_view kProgramVersion = "1.0.0";
inline constexpr std::string_view kProgramAbout = "ASMQUAL for Genome Assemblies (asmqual)";

struct AsmqualCli {
  std::vector<std::string> contigs;
  std::optional<std::string> output_dir;
  std::optional<std::string> reference;
  std::vector<std::string> features;
  std::uint64_t threads = 0;
  std::optional<std::string> labels;
  std::uint64_t min_contig = 500;
  std::uint64_t min_alignment = 65;
  double min_identity = 95.0;
  AmbiguityUsage ambiguity_usage = AmbiguityUsage::one;
  std::uint32_t x_for_nx = 90;
  bool large = false;
  bool no_check = false;
  bool gene_finding = false;
  bool no_plots = false;
  PlotFormat plots_format = PlotFormat::pdf;
  bool no_html = false;
  bool no_contigview = false;
  bool no_gc = false;
  bool no_snps = false;
  bool no_portable_html = false;
  bool circos = false;
  bool glimmer = false;
  bool upper_bound_assembly = false;
  std::optional<std::string> pe1;
  std::optional<std::string> pe2;
  std::optional<std::string> single;
  std::optional<std::uint32_t> max_ref_number;
};

// What parsing a command line ended with. `parsed`: `cli` holds the record. `help` and
// `version`: `text` goes to standard output, exit status 0. `error`: `text` goes to standard
// error, exit status 2.
struct CliParse {
  enum class Kind { parsed, help, version, error };
  Kind kind = Kind::parsed;
  AsmqualCli cli;
  std::string text;
  int exit_code() const { return kind == Kind::error ? 2 : 0; }
};

// `args` are the process arguments, the program's own path first (its file name appears in
// the usage line).
CliParse parse_command_line(const std::vector<std::string>& args);

// The help listing, as -h and --help print it.
std::string help_text(std::string_view program);

}  // namespace orvan::asmqual
