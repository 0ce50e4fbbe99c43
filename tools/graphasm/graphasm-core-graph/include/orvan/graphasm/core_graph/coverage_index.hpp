// The two handlers that keep the edges' coverages in step with the edits: the raw coverage
// (total over the edge) and the flanking coverage (over the edge's first k-mers).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"

namespace orvan::graphasm::core_graph {

// Halfway, or within 1e-10 below it, rounds up.
inline double math_round(double x) { return std::floor((x + 0.5) + 1e-10); }
inline std::uint32_t borner_u32(double x) {
  if (!(x > 0)) return 0;
  if (x >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(x);
}

class CoverageIndex : public EventHandler {
 public:
  explicit CoverageIndex(GraphCore<TM>& graph) : graph_(&graph) {}
  std::string debug() const override { return "CoverageIndex"; }
  std::string_view name() const override { return "CoverageIndex"; }
  bool is_thread_safe() const override { return true; }

  std::uint32_t raw_coverage(EdgeId e) const { return graph_->edge_data(e).raw_coverage; }
  double coverage(EdgeId e) const {
    const auto l = graph_->length_edge(e);
    return l == 0 ? 0.0 : static_cast<double>(raw_coverage(e)) / static_cast<double>(l);
  }
  void set_raw_coverage(EdgeId e, std::uint32_t c) {
    graph_->edge_data_mut(e).raw_coverage = c;
    const EdgeId ce = graph_->conjugate_edge(e);
    if (ce != e) graph_->edge_data_mut(ce).raw_coverage = c;
  }

  // The graph tells of the conjugate's deletion too, right after this one: each call zeroes its
  // own record only (two lookups fewer a deletion, the same records zeroed).
  void handle_delete_edge(EdgeId e) override { graph_->edge_data_mut(e).raw_coverage = 0; }
  // Both strands in one call: the two records zeroed as the two calls would, without them.
  void handle_delete_edge_pair(EdgeId e, EdgeId ce) override {
    graph_->edge_data_mut(e).raw_coverage = 0;
    if (ce != e) graph_->edge_data_mut(ce).raw_coverage = 0;
  }
  void handle_merge(const std::vector<EdgeId>& path, EdgeId n) override {
    std::uint32_t s = 0;
    for (EdgeId e : path) s += raw_coverage(e);
    set_raw_coverage(n, s);
  }
  void handle_glue(EdgeId n, EdgeId g, EdgeId k) override {
    set_raw_coverage(n, static_cast<std::uint32_t>(raw_coverage(g) + raw_coverage(k)));
  }
  // Each record looked up once (a handler writes fields only, so the records stay where they are).
  void handle_split(EdgeId old, EdgeId a, EdgeId b) override {
    const auto& ro = graph_->edge(old);
    const auto lo = graph_->master().length(ro.data);
    const double c = lo == 0 ? 0.0 : static_cast<double>(ro.data.raw_coverage) / static_cast<double>(lo);
    for (EdgeId p : {a, b}) {
      auto& rp = graph_->edge_mut(p);
      const double v = std::max(1.0, math_round(static_cast<double>(graph_->master().length(rp.data)) * c));
      poser_paire(p, rp, borner_u32(v));
    }
  }

 private:
  // The coverage of e (its record r) and of its conjugate.
  void poser_paire(EdgeId e, GraphCore<TM>::Edge& r, std::uint32_t c) {
    r.data.raw_coverage = c;
    const EdgeId ce = r.conjugate();
    if (ce != e) graph_->edge_data_mut(ce).raw_coverage = c;
  }
  GraphCore<TM>* graph_;
};

class FlankingCoverage : public EventHandler {
 public:
  FlankingCoverage(GraphCore<TM>& graph, std::uint64_t averaging_range)
      : graph_(&graph), averaging_range_(averaging_range) {}
  std::string debug() const override { return "FlankingCoverage"; }
  std::string_view name() const override { return "FlankingCoverage"; }
  bool is_thread_safe() const override { return true; }

  std::uint32_t raw_coverage(EdgeId e) const { return graph_->edge_data(e).flanking_coverage; }
  void set_raw_coverage(EdgeId e, std::uint32_t c) { graph_->edge_data_mut(e).flanking_coverage = c; }
  std::uint64_t edge_averaging_range(EdgeId e) const { return std::min(averaging_range_, graph_->length_edge(e)); }
  double average_flanking_coverage(EdgeId e) const {
    const auto r = edge_averaging_range(e);
    return r == 0 ? 0.0 : static_cast<double>(raw_coverage(e)) / static_cast<double>(r);
  }
  double coverage_of_start(EdgeId e) const { return average_flanking_coverage(e); }
  // The end of an edge is the start of its conjugate.
  double coverage_of_end(EdgeId e) const { return average_flanking_coverage(graph_->conjugate_edge(e)); }

  std::uint32_t interpolate_coverage(const std::vector<EdgeId>& path) const {
    std::uint64_t reste = averaging_range_;
    std::uint32_t somme = 0;
    for (EdgeId e : path) {
      const auto l = graph_->length_edge(e);
      if (reste >= l) {
        somme += raw_coverage(e);
        reste -= l;
        continue;
      }
      if (reste > 0) somme += borner_u32(math_round(static_cast<double>(reste) * average_flanking_coverage(e)));
      break;
    }
    return somme;
  }
  void set_coverage_similar_to_flanking(EdgeId target, EdgeId source) {
    set_raw_coverage(target, borner_u32(math_round(static_cast<double>(edge_averaging_range(target)) *
                                                   average_flanking_coverage(source))));
  }
  void set_coverage_similar_to_global(EdgeId target, EdgeId source) {
    const auto l = graph_->length_edge(source);
    if (l == 0) return set_raw_coverage(target, 0);
    const double r = static_cast<double>(std::min(averaging_range_, graph_->length_edge(target)));
    set_raw_coverage(target, borner_u32(math_round(r * static_cast<double>(graph_->edge_data(source).raw_coverage) /
                                                   static_cast<double>(l))));
  }

  void handle_delete_edge(EdgeId e) override { set_raw_coverage(e, 0); }
  void handle_delete_edge_pair(EdgeId e, EdgeId ce) override {
    set_raw_coverage(e, 0);
    if (ce != e) set_raw_coverage(ce, 0);
  }
  void handle_merge(const std::vector<EdgeId>& path, EdgeId n) override {
    set_raw_coverage(n, interpolate_coverage(path));
  }
  void handle_glue(EdgeId n, EdgeId g, EdgeId k) override {
    set_raw_coverage(n, static_cast<std::uint32_t>(raw_coverage(g) + raw_coverage(k)));
  }
  // The same three settings with each record looked up once.
  void handle_split(EdgeId old, EdgeId a, EdgeId b) override {
    const auto& ro = graph_->edge(old);
    const std::uint64_t lo = graph_->master().length(ro.data);
    const std::uint64_t ro_plage = std::min(averaging_range_, lo);
    const double flanc =
        ro_plage == 0 ? 0.0 : static_cast<double>(ro.data.flanking_coverage) / static_cast<double>(ro_plage);
    const std::uint32_t brute = ro.data.raw_coverage;
    const bool auto_conjuguee = ro.conjugate() == old;
    const auto global = [&](GraphCore<TM>::Edge& rt) {
      if (lo == 0) {
        rt.data.flanking_coverage = 0;
        return;
      }
      const double r = static_cast<double>(std::min(averaging_range_, graph_->master().length(rt.data)));
      rt.data.flanking_coverage = borner_u32(math_round(r * static_cast<double>(brute) / static_cast<double>(lo)));
    };
    auto& ra = graph_->edge_mut(a);
    const double plage_a = static_cast<double>(std::min(averaging_range_, graph_->master().length(ra.data)));
    ra.data.flanking_coverage = borner_u32(math_round(plage_a * flanc));
    global(graph_->edge_mut(b));
    if (auto_conjuguee) global(graph_->edge_mut(ra.conjugate()));
  }

 private:
  GraphCore<TM>* graph_;
  std::uint64_t averaging_range_;
};

}  // namespace orvan::graphasm::core_graph
