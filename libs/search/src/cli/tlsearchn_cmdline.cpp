// The command line of the translated database search program.
#include "cli/search_cmdline.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::search::cli::tlsearchn {

std::optional<TlsearchnArgs> parse_command_line(int argc, const char* const* argv) {
  base::cli::App app("Protein query against a translated nucleotide search database", "tlsearchn");
  TlsearchnArgs a;
  cmdline::CommonHolder held;
  cmdline::add_common(app, a.common, held);
  // The default is stored before the parse, which overwrites it only when the option is given.
  a.db_gencode = 1;
  double threshold = 0.0;
  cmdline::add_threshold(app, threshold);
  cmdline::add_protein_scoring(app, a.matrix, a.seg, "Filtre SEG (accepté, non appliqué)");
  app.add_option("--db_gencode", a.db_gencode, "Code génétique de la base traduite")
      ->option_text("INT")
      ->check(cmdline::count_value());
  // A help or version request has already been answered, so the empty result tells the caller to
  // stop.
  if (!cmdline::parse(app, argc, argv)) return std::nullopt;
  // Both finishing calls need the option counts, so they follow the parse; `threshold` and `held`
  // are only temporary storage for it.
  cmdline::finish_common(app, a.common, held);
  cmdline::finish_threshold(app, threshold, a.threshold);
  return a;
}

}  // namespace orvan::search::cli::tlsearchn
