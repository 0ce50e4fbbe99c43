/*
 * Zeroes and prints a shared set of atomic counters that hold the timings and tallies of the
 * simplification steps. Values add up between two resets: raz clears the set, and resume reads it
 * without clearing, so a second report includes the first one's figures unless raz runs in
 * between. The text goes out through ecrire_erreur as three lines carrying the caller's label.
 */
#include "orvan/graphasm/simplification/prof.hpp"

#include <fmt/format.h>

#include "orvan/graphasm/simplification/messages.hpp"

namespace orvan::graphasm::simplification::prof {

namespace {
// The reset reaches counters through this table alone; one left out would carry its value over
// from one measurement to the next.
std::atomic<std::uint64_t>* const TOUS[] = {&NS_TIPS,
                                            &NS_BULGES,
                                            &NS_BULGE_VIVIER,
                                            &NS_BULGE_DFS,
                                            &NS_BULGE_PROJ,
                                            &NS_EC,
                                            &NS_COMPRESS,
                                            &N_BULGE_PASSES,
                                            &N_BULGE_CANDIDATS,
                                            &N_BULGE_DFS_APPELS,
                                            &N_BULGE_DFS_POPS,
                                            &N_BULGE_DFS_PUSHES,
                                            &N_BULGE_SIMPLE_COND,
                                            &N_COMPRESS_PASSES,
                                            &N_COMPRESS_VISITES,
                                            &N_COMPRESS_FUSIONS};
// Takes nanoseconds: a counter at 2,500,000 gives 2.5.
double ms(const std::atomic<std::uint64_t>& c) { return static_cast<double>(c.load()) / 1'000'000.0; }
}  // namespace

// Each store is atomic but the loop as a whole is not, so an increment made meanwhile may survive
// or be lost.
void raz() {
  for (auto* c : TOUS) c->store(0);
}

// Each counter is loaded separately, so the figures form one consistent snapshot only when no
// thread is still counting.
void resume(std::string_view label) {
  ecrire_erreur(fmt::format(
      "    [prof {}] tips={:.1f}ms bulges={:.1f}ms (vivier={:.1f}ms dfs={:.1f}ms proj={:.1f}ms) ec={:.1f}ms "
      "compress={:.1f}ms\n",
      label, ms(NS_TIPS), ms(NS_BULGES), ms(NS_BULGE_VIVIER), ms(NS_BULGE_DFS), ms(NS_BULGE_PROJ), ms(NS_EC),
      ms(NS_COMPRESS)));
  ecrire_erreur(
      fmt::format("    [prof {}] bulge: passes={} candidats={} dfs_appels={} pops={} pushes={} simple_cond={}\n", label,
                  N_BULGE_PASSES.load(), N_BULGE_CANDIDATS.load(), N_BULGE_DFS_APPELS.load(), N_BULGE_DFS_POPS.load(),
                  N_BULGE_DFS_PUSHES.load(), N_BULGE_SIMPLE_COND.load()));
  ecrire_erreur(fmt::format("    [prof {}] compress: passes={} visites={} fusions={}\n", label,
                            N_COMPRESS_PASSES.load(), N_COMPRESS_VISITES.load(), N_COMPRESS_FUSIONS.load()));
}

}  // namespace orvan::graphasm::simplification::prof
