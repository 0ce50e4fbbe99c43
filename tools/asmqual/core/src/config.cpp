/*
 * Turns parsed command-line options into the settings of a run, or into an error that can be shown
 * to the user. Validation comes first and stops at the first problem; after that a preset for
 * normal or large genomes is chosen and the command-line values are laid over it. The thread count
 * may still be 0 afterwards, meaning undecided, until resolve_threads derives it from the
 * processor count. The result is a variant, so a caller must check which alternative it holds
 * before using it.
 */
#include "orvan/asmqual/config.hpp"

#include <array>
#include <cmath>
#include <thread>

#include "orvan/asmqual/names.hpp"

namespace orvan::asmqual {

std::string_view run_mode_name(RunMode m) { return m == RunMode::Large ? "large" : "default"; }

std::string_view output_plot_format_name(OutputPlotFormat f) {
  // Indexed by the enumerator's value, so the order here must follow OutputPlotFormat; a new
  // enumerator needs its name added at the same position.
  static constexpr std::array<std::string_view, 9> names{"pdf", "png", "svg",  "eps", "ps",
                                                         "raw", "emf", "rgba", "svgz"};
  return names[static_cast<std::size_t>(f)];
}

AsmqualConfig AsmqualConfig::defaults() { return AsmqualConfig{}; }

AsmqualConfig AsmqualConfig::for_large_genome() {
  AsmqualConfig c;
  c.mode = RunMode::Large;
  c.min_contig = 3000;
  c.min_alignment = 500;
  c.extensive_misassembly_min_length = 7000;
  return c;
}

unsigned logical_processors() {
  unsigned n = std::thread::hardware_concurrency();
  // The standard library returns 0 when the processor count cannot be determined.
  return n == 0 ? 1 : n;
}

void AsmqualConfig::resolve_threads() { resolve_threads(logical_processors()); }

void AsmqualConfig::resolve_threads(unsigned processors) {
  // A count the user chose is kept, which also makes a second call harmless.
  if (threads != 0) return;
  // A quarter of the processors: 16 give 4, while 3 divide down to 0 and are raised to 1.
  threads = std::max<std::uint64_t>(1, processors / 4);
}

ValidationError ValidationError::blocked(std::string option, std::string reason) {
  return ValidationError{Kind::Blocked, std::move(option), std::move(reason)};
}

std::string ValidationError::display() const {
  switch (kind) {
    case Kind::Blocked:
      return "'" + option + "' is not supported in asmqual v1.0. " + detail;
    case Kind::ReferenceSearchUnsupported:
      return "Automatic NCBI reference search is not supported in asmqual v1.0. Provide reference(s) explicitly "
             "with -r/--reference.";
    case Kind::NoAssemblies:
      return "No assembly files specified. Provide at least one contigs FASTA file.";
    case Kind::InvalidValue:
      return "Invalid value for " + option + ": " + detail;
  }
  return {};
}

namespace {

// Maps by name, not by casting, so the two enums need not share an order.
OutputPlotFormat convert(PlotFormat f) {
  switch (f) {
    case PlotFormat::emf:
      return OutputPlotFormat::emf;
    case PlotFormat::eps:
      return OutputPlotFormat::eps;
    case PlotFormat::pdf:
      return OutputPlotFormat::pdf;
    case PlotFormat::png:
      return OutputPlotFormat::png;
    case PlotFormat::ps:
      return OutputPlotFormat::ps;
    case PlotFormat::raw:
      return OutputPlotFormat::raw;
    case PlotFormat::rgba:
      return OutputPlotFormat::rgba;
    case PlotFormat::svg:
      return OutputPlotFormat::svg;
    case PlotFormat::svgz:
      return OutputPlotFormat::svgz;
  }
  return OutputPlotFormat::pdf;
}

}  // namespace

// Unsupported options are tested before missing input, so --circos without contigs reports
// --circos.
std::variant<AsmqualConfig, ValidationError> validate_and_build_config(const AsmqualCli& cli) {
  using K = ValidationError::Kind;
  if (cli.circos)
    return ValidationError::blocked("--circos", "Circos visualization requires the external Circos tool.");
  if (cli.glimmer) return ValidationError::blocked("--glimmer", "Use --gene-finding (GeneCall) instead.");
  if (cli.upper_bound_assembly) {
    return ValidationError::blocked("--upper-bound-assembly", "Upper-bound assembly analysis is disabled.");
  }
  if (cli.pe1 || cli.pe2 || cli.single) {
    return ValidationError::blocked("reads analysis (--pe1/--pe2/--single)",
                                    "Read-based metrics are disabled (offline mode).");
  }
  if (cli.max_ref_number && !cli.reference) return ValidationError{K::ReferenceSearchUnsupported, {}, {}};
  if (cli.contigs.empty()) return ValidationError{K::NoAssemblies, {}, {}};
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too.
  if (!(cli.min_identity >= 0.0 && cli.min_identity <= 100.0)) {
    return ValidationError{K::InvalidValue, "--min-identity", "must be in [0, 100]"};
  }
  // The Nx metrics take percentages only; a larger x would end the run at the first report.
  if (cli.x_for_nx > 100) return ValidationError{K::InvalidValue, "--x-for-Nx", "must be in [0, 100]"};

  AsmqualConfig c = cli.large ? AsmqualConfig::for_large_genome() : AsmqualConfig::defaults();
  if (cli.output_dir) c.output_dir = abspath(*cli.output_dir);
  if (cli.reference) c.reference = std::filesystem::path(*cli.reference);
  c.min_alignment = cli.min_alignment;
  c.min_identity = cli.min_identity;
  c.x_for_nx = cli.x_for_nx;
  c.gene_finding = cli.gene_finding;
  c.ambiguity_usage = cli.ambiguity_usage;
  c.no_gc = cli.no_gc;
  // Zero means the option was not given and leaves the preset's value for resolve_threads.
  if (cli.threads != 0) c.threads = cli.threads;
  // In large mode the preset's 3000 stays in force.
  if (!cli.large) c.min_contig = cli.min_contig;
  c.draw_plots = !cli.no_plots;
  c.plots_format = convert(cli.plots_format);
  c.html_report = !cli.no_html;
  // The contig viewer goes with the HTML report: --no-html turns it off whatever --no-contigview
  // says.
  c.contigview = cli.no_html ? false : !cli.no_contigview;
  c.portable_html = !cli.no_portable_html;
  return c;
}

}  // namespace orvan::asmqual
