/*
 * Selects seed paths from a path graph and writes them, with the conjugate edge pairs, to a per-k
 * debug folder; a separate dump writes the edges as FASTA when an environment variable names a
 * directory. Failures to write the seed dumps are reported on stderr and do not stop the caller.
 */
#include "orvan/graphasm/bin/chemins_p31.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "orvan/base/utf8.hpp"
#include "orvan/graphasm/repeat_resolution/debug_output.hpp"

namespace orvan::graphasm::bin {

namespace rr = repeat_resolution;

namespace {
void message(const std::string& texte) { std::fputs(texte.c_str(), stderr); }
}  // namespace

// True for the lower id of a conjugate pair and for an edge that is its own conjugate: id 5 passes
// against 5 or 6, but not against 4.
bool is_canonical(const rr::PathGraph& g, core_graph::EdgeId e) { return e.id - 1 < g.conjugate_edge(e).id; }

// True when some edge leaving the end of e returns to its start; a self-loop counts, being its own
// way back. An edge of length 1000 or more with a single way out is exempt.
bool in_two_edge_cycle(const rr::PathGraph& g, core_graph::EdgeId e) {
  const auto v = g.edge_end(e);
  const auto sortantes = g.outgoing_edges(v);
  if (sortantes.empty()) return false;
  if (g.length_edge(e) >= 1000 && sortantes.size() == 1) return false;
  const auto debut = g.edge_start(e);
  for (const auto s : sortantes)
    if (g.edge_end(s) == debut) return true;
  return false;
}

rr::PathContainer make_simple_seeds(const rr::PathGraph& g) {
  rr::PathContainer r;
  for (const auto e : g.edges())
    if (is_canonical(g, e) && !in_two_edge_cycle(g, e)) r.create_from_edge(g, e);
  return r;
}

// Returns nullopt only if the directories cannot be created. The two dumps fail independently, and
// the seeds are returned even when neither is written.
std::optional<rr::PathContainer> dumper_chemins_p31(const rr::PathGraph& g, std::uint64_t k,
                                                    const std::filesystem::path& folder) {
  const std::filesystem::path dossier = folder / fmt::format("K{}", k) / "path_extend";
  std::error_code ec;
  std::filesystem::create_directories(dossier, ec);
  if (ec) {
    message(fmt::format("  [p3.1] repertoires non crees ({}) : {}\n", dossier.string(), ec.message()));
    return std::nullopt;
  }
  rr::PathContainer graines = make_simple_seeds(g);
  graines.sort_by_length(true);
  try {
    const auto infos = rr::debug_output::debug_output_paths(g, k, graines, dossier, "init_paths");
    message(fmt::format("  [p3.1] init_paths : {} graines, {} sequences ecrites\n", graines.size(), infos.size()));
  } catch (const std::exception& e) {
    message(fmt::format("  [p3.1] init_paths : echec d'ecriture : {}\n", e.what()));
  }
  try {
    const auto n = rr::debug_output::make_conjugate_edge_pairs_dump(g, dossier / "conjugate_edge_pairs_dump.info");
    message(fmt::format("  [p3.1] conjugate_edge_pairs_dump.info : {} lignes\n", n));
  } catch (const std::exception& e) {
    message(fmt::format("  [p3.1] conjugate_edge_pairs_dump.info : echec : {}\n", e.what()));
  }
  return graines;
}

// Does nothing if the variable is unset or not valid UTF-8. The directory error is not examined:
// if the file cannot be opened, the function returns silently.
void dumper_aretes(const rr::PathGraph& g, std::string_view label) {
  const char* dossier = std::getenv("GASM_DUMP_CONTIGS_DIR");
  if (dossier == nullptr || !base::utf8::is_valid(dossier)) return;
  std::error_code ec;
  std::filesystem::create_directories(dossier, ec);
  const std::string chemin = std::string(dossier) + "/" + std::string(label) + ".fasta";
  std::FILE* f = std::fopen(chemin.c_str(), "w");
  if (f == nullptr) return;
  for (const auto e : g.edges()) {
    // One strand per pair is written; an edge equal to its conjugate is kept.
    if (e > g.conjugate_edge(e)) continue;
    const std::string s = g.edge_data(e).sequence.to_string_seq();
    if (s.empty()) continue;
    // The cov field is the raw coverage, not divided by length as in extract_maximal_paths.
    const std::string entete =
        fmt::format(">{}_EDGE_{}_length_{}_cov_{}\n", label, e.id, s.size(), g.edge_data(e).raw_coverage);
    std::fwrite(entete.data(), 1, entete.size(), f);
    std::fwrite(s.data(), 1, s.size(), f);
    std::fputc('\n', f);
  }
  std::fclose(f);
}

}  // namespace orvan::graphasm::bin
