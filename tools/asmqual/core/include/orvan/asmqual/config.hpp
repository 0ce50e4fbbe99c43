// The run configuration of asmqual and the validation that builds it from the command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvan/asmqual/cli.hpp"

namespace orvan::asmqual {

enum class RunMode { Default, Large };
enum class OutputPlotFormat { pdf, png, svg, eps, ps, raw, emf, rgba, svgz };

std::string_view run_mode_name(RunMode m);
std::string_view output_plot_format_name(OutputPlotFormat f);

struct AsmqualConfig {
  std::optional<std::filesystem::path> output_dir;
  std::optional<std::filesystem::path> reference;
  std::vector<std::uint64_t> contig_thresholds{0, 1000, 5000, 10000, 25000, 50000};
  std::vector<std::uint64_t> gene_thresholds{0, 300, 1500, 3000};
  std::vector<std::uint32_t> coverage_thresholds{1, 5, 10};
  std::uint64_t min_contig = 500;
  std::uint64_t min_alignment = 65;
  double min_identity = 95.0;
  std::uint64_t extensive_misassembly_min_length = 1000;
  std::uint64_t local_misassembly_min_length = 200;
  std::uint64_t threads = 0;
  std::uint32_t x_for_nx = 90;
  bool gene_finding = false;
  bool draw_plots = true;
  OutputPlotFormat plots_format = OutputPlotFormat::pdf;
  bool html_report = true;
  bool contigview = true;
  bool no_gc = false;
  bool portable_html = true;
  RunMode mode = RunMode::Default;
  AmbiguityUsage ambiguity_usage = AmbiguityUsage::one;

  static AsmqualConfig defaults();
  static AsmqualConfig for_large_genome();
  // A thread count of 0 becomes a quarter of the logical processors, at least 1.
  void resolve_threads();
  void resolve_threads(unsigned logical_processors);
};

// A refusal of the validation; `display` is the text the user sees after "Error: ".
struct ValidationError {
  enum class Kind { Blocked, ReferenceSearchUnsupported, NoAssemblies, InvalidValue };
  Kind kind = Kind::NoAssemblies;
  std::string option;
  std::string detail;  // the reason of Blocked, the message of InvalidValue

  static ValidationError blocked(std::string option, std::string reason);
  std::string display() const;
};

// The configuration, or the first check that fails.
std::variant<AsmqualConfig, ValidationError> validate_and_build_config(const AsmqualCli& cli);

// The number of logical processors the system reports (at least 1).
unsigned logical_processors();

}  // namespace orvan::asmqual
