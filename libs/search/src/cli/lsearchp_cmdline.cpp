// The command line of the protein search program.
#include "cli/search_cmdline.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::search::cli::lsearchp {

std::optional<LsearchpArgs> parse_command_line(int argc, const char* const* argv) {
  base::cli::App app("Protein query against a protein search database", "lsearchp");
  LsearchpArgs a;
  cmdline::CommonHolder held;
  cmdline::add_common(app, a.common, held);
  // Set before parsing, so 2 stands when the option is absent; a value given must lie in 0 to 3.
  a.comp_based_stats = 2;
  cmdline::add_protein_scoring(app, a.matrix, a.seg, "Filtre SEG : \"yes\", \"no\" ou \"fenêtre bas haut\"");
  app.add_option("--comp_based_stats", a.comp_based_stats, "Statistiques de composition (0 à 3)")
      ->option_text("INT")
      ->check(base::cli::range(0, 3));
  // When parse returns false the caller gets nullopt, and finish_common, which works on the parsed
  // values, is not run.
  if (!cmdline::parse(app, argc, argv)) return std::nullopt;
  cmdline::finish_common(app, a.common, held);
  return a;
}

}  // namespace orvan::search::cli::lsearchp
