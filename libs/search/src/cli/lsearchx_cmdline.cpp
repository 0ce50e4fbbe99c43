// The command line of the translated query search program.
#include "cli/search_cmdline.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::search::cli::lsearchx {

std::optional<LsearchxArgs> parse_command_line(int argc, const char* const* argv) {
  CLI::App app("Translated nucleotide query against a protein search database", "lsearchx");
  LsearchxArgs a;
  cmdline::CommonHolder held;
  cmdline::add_common(app, a.common, held);
  a.matrix = "BLOSUM62";
  a.seg = "no";
  a.strand = "both";
  a.query_gencode = 1;
  double threshold = 0.0;
  app.add_option("--threshold", threshold, "Seuil de score des mots voisins")->option_text("REAL");
  app.add_option("--matrix", a.matrix, "Matrice de score")->option_text("NAME");
  app.add_option("--seg", a.seg, "Filtre SEG : \"yes\", \"no\" ou \"fenêtre bas haut\"")->option_text("TEXT");
  app.add_option("--strand", a.strand, "Brins traduits : \"plus\", \"minus\" ou \"both\"")->option_text("TEXT");
  app.add_option("--query_gencode", a.query_gencode, "Code génétique des requêtes")
      ->option_text("INT")
      ->check(CLI::NonNegativeNumber);
  if (!cmdline::parse(app, argc, argv)) return std::nullopt;
  cmdline::finish_common(app, a.common, held);
  if (app.count("--threshold") > 0) a.threshold = threshold;
  return a;
}

}  // namespace orvan::search::cli::lsearchx
