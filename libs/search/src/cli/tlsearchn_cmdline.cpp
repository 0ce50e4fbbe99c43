// The command line of the translated database search program.
#include "cli/search_cmdline.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::search::cli::tlsearchn {

std::optional<TlsearchnArgs> parse_command_line(int argc, const char* const* argv) {
  CLI::App app("Protein query against a translated nucleotide search database", "tlsearchn");
  TlsearchnArgs a;
  cmdline::CommonHolder held;
  cmdline::add_common(app, a.common, held);
  a.matrix = "BLOSUM62";
  a.seg = "no";
  a.db_gencode = 1;
  double threshold = 0.0;
  app.add_option("--threshold", threshold, "Seuil de score des mots voisins")->option_text("REAL");
  app.add_option("--matrix", a.matrix, "Matrice de score")->option_text("NAME");
  app.add_option("--seg", a.seg, "Filtre SEG (accepté, non appliqué)")->option_text("TEXT");
  app.add_option("--db_gencode", a.db_gencode, "Code génétique de la base traduite")
      ->option_text("INT")
      ->check(CLI::NonNegativeNumber);
  if (!cmdline::parse(app, argc, argv)) return std::nullopt;
  cmdline::finish_common(app, a.common, held);
  if (app.count("--threshold") > 0) a.threshold = threshold;
  return a;
}

}  // namespace orvan::search::cli::tlsearchn
