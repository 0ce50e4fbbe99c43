// Hand-built graphs for the simplification tests: edges of chosen length and raw coverage with
// random (never self-conjugate) sequences, the coverage handler registered.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "orvan/graphasm/core_graph/coverage_index.hpp"
#include "orvan/graphasm/simplification/graphe.hpp"

namespace orvan::graphasm::simplification::test {

inline constexpr std::uint64_t K = 5;

struct Banc {
  Graphe g{core_graph::TM{K}};
  std::mt19937_64 alea{42};
  explicit Banc(bool couverture = true) {
    if (couverture) g.add_action_handler(std::make_unique<core_graph::CoverageIndex>(g.core_mut()));
  }
  VertexId sommet() { return g.add_vertex(0); }
  std::vector<VertexId> sommets(int n) {
    std::vector<VertexId> r;
    for (int i = 0; i < n; ++i) r.push_back(sommet());
    return r;
  }
  EdgeId arete(VertexId a, VertexId b, std::uint64_t longueur, std::uint32_t couverture) {
    core_graph::TE d;
    do {
      std::string s(K + longueur, 'A');
      for (auto& c : s) c = "ACGT"[alea() % 4];
      d.sequence = core_types::Sequence::depuis_texte(s);
    } while (d.sequence == d.sequence.complement_view());
    d.raw_coverage = couverture;
    return g.add_edge(a, b, std::move(d));
  }
  // An edge with a chosen sequence (K + length bases).
  EdgeId arete_seq(VertexId a, VertexId b, const std::string& s, std::uint32_t couverture) {
    core_graph::TE d{core_types::Sequence::depuis_texte(s), couverture, 0};
    return g.add_edge(a, b, std::move(d));
  }
  const Coeur& c() const { return g.core(); }
  std::uint64_t longueur(EdgeId e) const { return c().length_edge(e); }
  std::uint32_t couverture(EdgeId e) const { return c().edge_data(e).raw_coverage; }
};

// The graph as a sorted list of "sequence/coverage", one entry per edge: equal for graphs that
// hold the same edges whatever their identifiers.
inline std::vector<std::string> description(const Coeur& g) {
  std::vector<std::string> r;
  for (EdgeId e : g.edges())
    r.push_back(g.edge_data(e).sequence.to_string_seq() + "/" + std::to_string(g.edge_data(e).raw_coverage));
  std::sort(r.begin(), r.end());
  return r;
}

// Writes down the deleted canonical edges, in order.
class Suppressions : public core_graph::EventHandler {
 public:
  Suppressions(const Coeur& g, std::shared_ptr<std::vector<std::uint64_t>> journal)
      : g_(&g), journal_(std::move(journal)) {}
  std::string debug() const override { return "Suppressions"; }
  std::string_view name() const override { return "Suppressions"; }
  void handle_delete_edge(EdgeId e) override {
    if (e <= g_->conjugate_edge(e)) journal_->push_back(e.id);
  }

 private:
  const Coeur* g_;
  std::shared_ptr<std::vector<std::uint64_t>> journal_;
};
inline std::shared_ptr<std::vector<std::uint64_t>> suivre_suppressions(Graphe& g) {
  auto j = std::make_shared<std::vector<std::uint64_t>>();
  g.add_action_handler(std::make_unique<Suppressions>(g.core(), j));
  return j;
}

// Sets an environment variable for the life of the object.
class Env {
 public:
  Env(const char* nom, const char* valeur) : nom_(nom) {
    if (valeur) {
      ::setenv(nom, valeur, 1);
    } else {
      ::unsetenv(nom);
    }
  }
  ~Env() { ::unsetenv(nom_); }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

 private:
  const char* nom_;
};

}  // namespace orvan::graphasm::simplification::test
