// The protscan program: parses the command record and runs the commands that have an
// operation here; the others say so instead of pretending to have run.
#include "orvan/protscan_cli/run_command.hpp"

#include <tbb/task_arena.h>

#include <variant>

#include "orvan/protscan/api.hpp"
#include "orvan/protscan/cluster.hpp"
#include "orvan/protscan/config.hpp"
#include "orvan/protscan/io.hpp"
#include "orvan/protscan/lsearchn.hpp"
#include "orvan/protscan/merge.hpp"
#include "orvan/protscan/pipeline.hpp"

namespace orvan::protscan_cli {

using namespace orvan::protscan;

namespace {

CommandOutcome failure(const std::string& message) { return {1, {}, "Erreur : " + message + "\n"}; }

CommandOutcome not_available(const std::string& name) {
  return failure("protscan " + name + " : commande sans opération dans cette version");
}

std::string summary_text(const SearchSummary& s) {
  return std::to_string(s.queries_with_hits) + " requêtes avec alignement, " + std::to_string(s.alignments_written) +
         " alignements écrits\n";
}

}  // namespace

CommandOutcome run_command(const std::vector<std::string>& args) {
  Cli cli;
  try {
    cli = Cli::try_parse_from(args);
  } catch (const cli::ParseError& e) {
    if (e.kind() == cli::ErrorKind::DisplayHelp || e.kind() == cli::ErrorKind::DisplayVersion) return {0, e.what(), {}};
    return {2, {}, e.what()};
  }
  try {
    if (const auto* p = std::get_if<LsearchpCommand>(&cli.command)) {
      const AlignArgs& a = p->args;
      if (!a.query) return failure("protscan lsearchp : --query manquant");
      // Run as the in-process search is: the options go to the search as given (both extension
      // switches run the exact mode, a negative e-value keeps nothing), and the node options are
      // checked where the run builds its node assignment.
      const SearchSummary s = run_lsearchp_scaffold(*a.query, a.db, a.output.out, a);
      return {0, {}, a.general.quiet ? std::string() : summary_text(s)};
    }
    if (const auto* m = std::get_if<MakedbArgs>(&cli.command)) {
      if (!m->in) return failure("protscan makedb : --in manquant");
      std::size_t sequences = 0;
      tbb::task_arena(m->general.pool_threads()).execute([&] { sequences = makedb(*m->in, m->db); });
      // Written all the same, but a search refuses a database without sequences: said now.
      if (sequences == 0)
        return {0,
                {},
                "Attention : protscan makedb : " + *m->in + " ne contient aucune séquence ; la base " + m->db +
                    " est écrite vide et une recherche la refusera\n"};
      return {};
    }
    if (std::holds_alternative<VersionCommand>(cli.command))
      return {0, std::string("protscan ") + kProtscanVersion + "\n", {}};
    if (std::holds_alternative<LsearchxCommand>(cli.command)) return not_available("lsearchx");
    if (std::holds_alternative<ViewArgs>(cli.command)) return not_available("view");
    if (std::holds_alternative<DbinfoArgs>(cli.command)) return not_available("dbinfo");
    if (std::holds_alternative<GetseqArgs>(cli.command)) return not_available("getseq");
    if (std::holds_alternative<TestCommand>(cli.command)) return not_available("test");
    if (const auto* c = std::get_if<ClusterArgs>(&cli.command)) {
      const ClusterSummary s = run_cluster_command(*c);
      if (c->general.quiet) return {};
      return {0,
              {},
              std::to_string(s.num_sequences) + " séquences, " + std::to_string(s.num_clusters) + " clusters, " +
                  std::to_string(s.num_singletons) + " singletons\n"};
    }
    if (const auto* n = std::get_if<LsearchnArgs>(&cli.command)) {
      run_lsearchn_command(*n);
      return {};
    }
    run_merge_command(std::get<MergeArgs>(cli.command));
    return {};
  } catch (const IoError& e) {
    return failure(e.what());
  } catch (const base::Error& e) {
    return failure(e.chain());
  }
}

}  // namespace orvan::protscan_cli
