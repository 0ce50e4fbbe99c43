// The command line of the translated query search program.
#include "cli/search_cmdline.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::search::cli::lsearchx {

std::optional<LsearchxArgs> parse_command_line(int argc, const char* const* argv) {
  base::cli::App app("Translated nucleotide query against a protein search database", "lsearchx");
  LsearchxArgs a;
  cmdline::CommonHolder held;
  cmdline::add_common(app, a.common, held);
  // Both defaults are set before parsing, so they stand unless the command line overrides them.
  a.strand = "both";
  a.query_gencode = 1;
  // The option is parsed into a plain double, while a.threshold is optional. finish_threshold
  // settles the latter after parsing; if it stays empty, build_options keeps the threshold it
  // already has.
  double threshold = 0.0;
  cmdline::add_threshold(app, threshold);
  cmdline::add_protein_scoring(app, a.matrix, a.seg, "Filtre SEG : \"yes\", \"no\" ou \"fenêtre bas haut\"");
  app.add_option("--strand", a.strand, "Brins traduits : \"plus\", \"minus\" ou \"both\"")->option_text("TEXT");
  app.add_option("--query_gencode", a.query_gencode, "Code génétique des requêtes")
      ->option_text("INT")
      ->check(cmdline::count_value());
  if (!cmdline::parse(app, argc, argv)) return std::nullopt;
  cmdline::finish_common(app, a.common, held);
  cmdline::finish_threshold(app, threshold, a.threshold);
  return a;
}

}  // namespace orvan::search::cli::lsearchx
