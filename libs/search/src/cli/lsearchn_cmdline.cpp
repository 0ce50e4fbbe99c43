// The command line of the nucleotide search program.
#include "cli/search_cmdline.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::search::cli::lsearchn {

// Fills an LsearchnArgs in a fixed order: defaults first, then options bound to its fields, then
// the parse, which overwrites the fields whose options were given. Returns nullopt when
// cmdline::parse returns false, before the common options are finished.
std::optional<LsearchnArgs> parse_command_line(int argc, const char* const* argv) {
  base::cli::App app("Nucleotide query against a nucleotide search database", "lsearchn");
  LsearchnArgs a;
  cmdline::CommonHolder held;
  cmdline::add_common(app, a.common, held);
  a.strand = "both";
  // parse_dust splits this at blanks into level 20, window 64 and linker 1.
  a.dust = "20 64 1";
  a.reward = 1;
  a.penalty = -2;
  app.add_option("--culling_limit", a.common.culling_limit, "Limite d'élagage des HSP (0 : aucune)")
      ->option_text("INT")
      ->check(cmdline::count_value());
  // A plain double for the parser to write to, since the field in the common arguments is
  // optional.
  double xdrop = 0.0;
  app.add_option("--xdrop_ungap", xdrop, "X-drop de l'extension sans brèche (bits)")->option_text("REAL");
  app.add_option("--strand", a.strand, "Brin des requêtes (les deux brins sont cherchés)")->option_text("TEXT");
  app.add_option("--dust", a.dust, "Filtre DUST : \"yes\", \"no\" ou \"niveau fenêtre liaison\"")->option_text("TEXT");
  app.add_option("--perc_identity", a.perc_identity, "Identité minimale par HSP (%)")
      ->option_text("REAL")
      ->check(cmdline::percent_value());
  app.add_option("--reward", a.reward, "Gain d'une identité")->option_text("INT");
  app.add_option("--penalty", a.penalty, "Pénalité d'une substitution (négative)")->option_text("INT");
  app.add_flag("--mask_lookup_only", a.mask_lookup_only, "Masquer les régions simples pour les mots seulement");
  app.add_flag("--ungapped", a.ungapped, "Recherche sans brèches");
  if (!cmdline::parse(app, argc, argv)) return std::nullopt;
  cmdline::finish_common(app, a.common, held);
  // Copied only when the option was given, so an absent option leaves the field as it was and
  // build_options can fall back to 0.0.
  if (app.count("--xdrop_ungap") > 0) a.common.xdrop_ungap = xdrop;
  return a;
}

}  // namespace orvan::search::cli::lsearchn
