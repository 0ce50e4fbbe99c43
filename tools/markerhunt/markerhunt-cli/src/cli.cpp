/*
 * Turns the markerhunt command line into a Cli value, or into an exit status when the run should
 * stop at once. Cli::parse makes a local Values, lets option_table bind the options to its fields,
 * and runs the parser, which fills them in. It then copies the results over, testing for presence
 * where absence has a meaning of its own. The two functions share an unwritten contract: the order
 * in which option_table registers its text options is the order of the indexes parse uses.
 */
#include "cli.hpp"

#include <algorithm>
#include <iostream>
#include <string>

#include "orvan/base/cli.hpp"
#include "orvan/base/cli_values.hpp"
#include "orvan/base/thread_pool.hpp"

namespace orvan::markerhunt {
namespace {

// Holds the raw results of parsing. The initial values here are the defaults, since an option that
// is not given leaves its field alone. A plain string cannot show whether its option was given, so
// parse asks the option objects for that.
struct Values {
  std::string protein, nucleotide, gff, database, organism, output, mutation_all, lsearch_bin, lsearchx_tsv,
      lsearchn_tsv, dump_lsearchx;
  bool pgap = false, plus = false, update = false;
  double ident_min = -1, coverage_min = 0.5;
  std::int32_t translation_table = 11;
  std::uint64_t threads = 1;
  // Null until option_table fills it. Kept because the value 1 in threads may be the default or a
  // typed 1, and parse treats these differently.
  base::cli::Option* threads_option = nullptr;
};

// The options keep references into v, so v must outlive the parse of the returned app. The
// pointers put in optional_paths and v.threads_option come from that app, so it has to stay alive
// while they are read.
std::unique_ptr<base::cli::App> option_table(Values& v, std::vector<base::cli::Option*>& optional_paths) {
  auto app = std::make_unique<base::cli::App>("Finds antimicrobial resistance genes in protein and contig FASTA files",
                                              "markerhunt");
  app->footer("Runs the sequence search and profile search libraries in process against the MarkerHuntPlus database.");
  app->set_version_flag("-V,--version", "markerhunt 0.1.0");
  // Registers a text option and appends it to optional_paths, so its index is the number of path
  // calls before it. Flags and numeric options bypass this and take no index.
  auto path = [&](const char* names, std::string& target, const char* value, const char* help) {
    base::cli::Option* o = app->add_option(names, target, help)->type_name(value);
    optional_paths.push_back(o);
    return o;
  };
  path("-p,--protein", v.protein, "FASTA", "Input protein FASTA file");
  path("-n,--nucleotide", v.nucleotide, "FASTA", "Input nucleotide FASTA file");
  path("-g,--gff", v.gff, "GFF", "GFF file for protein locations (used with --nucleotide / --pgap)");
  app->add_flag("--pgap", v.pgap, "PGAP mode: nucleotide + GFF → annotate with contig/start/stop/strand");
  path("-d,--database", v.database, "DIR", "MarkerHuntPlus DB directory. Required for analysis (not for --update)");
  // Numbers in decimal notation only: the parser alone would take hexadecimal, octal, blanks
  // around a value and a negative thread count wrapped round.
  app->add_option("-i,--ident_min", v.ident_min, "Minimum identity (0..1). -1 = curated threshold (0.9 default)")
      ->type_name("IDENT_MIN")
      ->check(base::cli::float_literal());
  app->add_option("-c,--coverage_min", v.coverage_min, "Minimum query coverage (0..1)")
      ->type_name("COVERAGE_MIN")
      ->check(base::cli::float_literal());
  // Free text, kept as written: the run and the mutation table compare it with the database's taxgroups.
  path("-O,--organism", v.organism, "ORGANISM", "Organism whose point mutations are looked for");
  // Stored and not read by the run, which translates with table 11: callers pass it.
  app->add_option("-t,--translation_table", v.translation_table, "NCBI genetic code (default 11 for bacteria)")
      ->type_name("TRANSLATION_TABLE")
      ->transform(base::cli::decimal_integer<std::int32_t>());
  app->add_flag("--plus", v.plus, "Include virulence/biocide/stress annotations");
  v.threads_option = app->add_option("--threads", v.threads, "Threads for LSEARCH/PROFENG")
                         ->type_name("THREADS")
                         ->transform(base::cli::decimal_integer<std::uint64_t>());
  // Index 5: four file and directory options and the organism come before it. A new path call
  // placed higher up would shift this and all later ones, and the given() calls in parse would
  // have to follow.
  path("-o,--output", v.output, "FILE", "Output TSV file (default: stdout)");
  path("--mutation_all", v.mutation_all, "FILE",
       "Write all known mutations for matched accessions in given --organism");
  path("--lsearch_bin", v.lsearch_bin, "DIR", "LSEARCH+ binaries dir (default: $PATH)");
  // The release folder has no address built in: the help says where the update takes it from.
  app->add_flag("--update", v.update,
                "Download a fresh MarkerHuntPlus DB from NCBI FTP into --database dir, then exit. Requires `curl` in "
                "PATH (the release folder's address, ending in \"/\", is read from MARKERHUNT_RELEASE_BASE)");
  path("--lsearchx_tsv", v.lsearchx_tsv, "FILE",
       "(Test) HSP lsearchx/tlsearchn déjà calculés, au format d'hunt_report (`qseqid sseqid qstart qend qlen sstart "
       "send slen qseq sseq`) : la recherche LSEARCH est alors sautée. Permet de rejouer l'entrée de l'oracle")
      ->group("");
  path("--lsearchn_tsv", v.lsearchn_tsv, "FILE", "(Test) HSP lsearchn contre `AMR_DNA-<organisme>`, même format")
      ->group("");
  path("--dump_lsearchx", v.dump_lsearchx, "FILE",
       "(Diagnostic) Écrit les HSP lsearchx calculés, au format d'hunt_report")
      ->group("");
  return app;
}

}  // namespace

// Returns the Cli on success, otherwise the status to exit with: 0 after the version, 2 after a
// usage error, and for help whatever the app's exit gives.
std::variant<Cli, int> Cli::parse(int argc, const char* const* argv) {
  Values v;
  std::vector<base::cli::Option*> optional_paths;
  auto app = option_table(v, optional_paths);
  try {
    app->parse(argc, argv);
  } catch (const base::cli::ParseError& e) {
    // Help and version requests arrive as exceptions too, so they are sorted out before the rest
    // is reported as an error.
    if (e.kind() == base::cli::ErrorKind::help || e.kind() == base::cli::ErrorKind::all_help) return app->exit(e);
    if (e.kind() == base::cli::ErrorKind::version) {
      std::cout << "markerhunt 0.1.0\n";
      return 0;
    }
    std::cerr << "error: " << e.what() << "\n\nFor more information, try '--help'.\n";
    return 2;
  }
  Cli cli;
  // True if the option at that index was on the command line. For example, given(4) asks about
  // --organism, the fifth path call.
  auto given = [&](std::size_t i) { return optional_paths[i]->count() > 0; };
  if (given(0)) cli.protein = v.protein;
  if (given(1)) cli.nucleotide = v.nucleotide;
  if (given(2)) cli.gff = v.gff;
  cli.pgap = v.pgap;
  if (given(3)) cli.database = v.database;
  // Copied without a presence test, because the default is itself meaningful: -1 asks for the
  // curated threshold.
  cli.ident_min = v.ident_min;
  cli.coverage_min = v.coverage_min;
  if (given(4)) cli.organism = v.organism;
  cli.translation_table = v.translation_table;
  cli.plus = v.plus;
  // The searches take the count as a 32-bit one and run 0 as 1; a given count keeps that
  // meaning, and only its absence lets the engine's pool variable decide, within the usable cores.
  const auto asked = static_cast<unsigned>(v.threads);
  // Zero stands for "not given" in this call, so a typed 0 must be raised first: --threads 0
  // passes 1, --threads 8 passes 8, and no option passes 0 although v.threads holds 1.
  cli.threads =
      static_cast<std::uint64_t>(base::usable_threads(v.threads_option->count() > 0 ? std::max(asked, 1u) : 0, 1));
  if (given(5)) cli.output = v.output;
  if (given(6)) cli.mutation_all = v.mutation_all;
  if (given(7)) cli.lsearch_bin = v.lsearch_bin;
  cli.update = v.update;
  if (given(8)) cli.lsearchx_tsv = v.lsearchx_tsv;
  if (given(9)) cli.lsearchn_tsv = v.lsearchn_tsv;
  if (given(10)) cli.dump_lsearchx = v.dump_lsearchx;
  return cli;
}

}  // namespace orvan::markerhunt
