// Shared pieces of the graph tests: K, edge data from text, and a handler that writes down every
// event it hears.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"

namespace orvan::graphasm::core_graph::test {

// Gives the graph tests a small K and a handler that turns each callback into one line of text. A
// test creates a journal, hands it to one or more recorders and keeps its own pointer, so events
// from several handlers fall into one sequence and can still be read after the graph is destroyed.
inline constexpr std::uint64_t K = 3;

inline TE donnees(const std::string& s, std::uint32_t cov = 0) {
  return TE{core_types::Sequence::depuis_texte(s), cov, 0};
}

using Journal = std::shared_ptr<std::vector<std::string>>;
inline Journal journal() { return std::make_shared<std::vector<std::string>>(); }

// Writes every event into a journal shared by all recorders, tagged "name:" unless the name is empty.
class Enregistreur : public EventHandler {
 public:
  // The journal must not be null, because note writes through it without a check.
  Enregistreur(std::string nom, Journal journal, bool actif = true)
      : nom_(std::move(nom)), journal_(std::move(journal)), actif_(actif) {}
  std::string debug() const override { return "Enregistreur"; }
  // The view points into nom_, so it is valid only while the recorder lives.
  std::string_view name() const override { return nom_; }
  bool is_active() const override { return actif_; }
  void handle_game_over() override { note("fin"); }
  void handle_add_vertex(VertexId v) override { note("+v" + std::to_string(v.id)); }
  void handle_add_edge(EdgeId e) override { note("+e" + std::to_string(e.id)); }
  void handle_delete_vertex(VertexId v) override { note("-v" + std::to_string(v.id)); }
  void handle_delete_edge(EdgeId e) override { note("-e" + std::to_string(e.id)); }
  // For the path {3, 5} merged into 5, a recorder named A writes "A:merge 3 5>5".
  void handle_merge(const std::vector<EdgeId>& p, EdgeId n) override {
    std::string s = "merge";
    for (EdgeId e : p) s += " " + std::to_string(e.id);
    note(s + ">" + std::to_string(n.id));
  }
  void handle_glue(EdgeId n, EdgeId g, EdgeId k) override {
    note("glue " + std::to_string(n.id) + " " + std::to_string(g.id) + " " + std::to_string(k.id));
  }
  void handle_split(EdgeId o, EdgeId a, EdgeId b) override {
    note("split " + std::to_string(o.id) + " " + std::to_string(a.id) + " " + std::to_string(b.id));
  }

 private:
  void note(const std::string& s) { journal_->push_back(nom_.empty() ? s : nom_ + ":" + s); }
  std::string nom_;
  Journal journal_;

 public:
  // Public so that a test can switch a registered recorder off; is_active reads the current value
  // at each call.
  bool actif_;
};

}  // namespace orvan::graphasm::core_graph::test
