// The assembly graph of one K iteration: every edge and vertex stored with its conjugate (the
// other strand). Incoming edges and start vertices are derived through conjugates. The raw
// changes (hidden_*) notify nobody; only the observable graph and the construction use them.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/env_flags.hpp"
#include "orvan/graphasm/core_graph/id_storage.hpp"
#include "orvan/graphasm/core_graph/identifiants.hpp"
#include "orvan/graphasm/core_graph/small_pod_vector.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"

namespace orvan::graphasm::core_graph {

// Identifiers are kept in 32 bits inside the records (a graph of 4 G elements stops the program).
inline std::uint32_t id_etroit(std::uint64_t id) {
  if (id > UINT32_MAX) core_types::abandon("assertion failed: identifier beyond 32 bits");
  return static_cast<std::uint32_t>(id);
}

template <class D>
struct PairedEdge {
  PairedEdge() = default;
  PairedEdge(VertexId fin, D d) : fin_(id_etroit(fin.id)), data(std::move(d)) {}
  VertexId end() const { return VertexId{fin_}; }
  EdgeId conjugate() const { return EdgeId{conjuguee_}; }  // 0 until the pair is linked
  void set_conjugate(EdgeId e) { conjuguee_ = id_etroit(e.id); }

 private:
  std::uint32_t fin_ = 0;
  std::uint32_t conjuguee_ = 0;

 public:
  D data;
};

template <class VD>
struct PairedVertex {
  SmallPODVector<EdgeId> outgoing_edges;  // ascending, no duplicates; its word holds the conjugate
  [[no_unique_address]] VD data{};        // takes no room when empty

  PairedVertex() = default;
  explicit PairedVertex(VD d) : data(d) {}
  VertexId conjugate() const { return VertexId{outgoing_edges.mot()}; }  // 0 until linked
  void add_outgoing_edge(EdgeId e) { outgoing_edges.inserer_trie(e); }
  void remove_outgoing_edge(EdgeId e) { outgoing_edges.retirer_trie(e); }
  void set_conjugate(VertexId v) { outgoing_edges.poser_mot(id_etroit(v.id)); }
};

template <class Master>
class GraphCore {
 public:
  using EdgeData = typename Master::EdgeData;
  using VertexData = typename Master::VertexData;
  using Edge = PairedEdge<EdgeData>;
  using Vertex = PairedVertex<VertexData>;

  explicit GraphCore(Master master) : master_(std::move(master)) {}

  const Master& master() const { return master_; }
  std::uint64_t vertex_count() const { return vertices_.size(); }
  std::uint64_t edge_count() const { return edges_.size(); }
  bool contains_vertex(VertexId v) const { return vertices_.contains(v.id); }
  bool contains_edge(EdgeId e) const { return edges_.contains(e.id); }
  // The record lookups and the accessors over them go in line everywhere (IdStorage::at): each is a
  // few instructions, and left to the compiler's choice the outer ones were called instead.
  [[gnu::always_inline]] const Vertex& vertex(VertexId v) const { return vertices_.at(v.id); }
  [[gnu::always_inline]] Vertex& vertex_mut(VertexId v) { return vertices_.at_mut(v.id); }
  [[gnu::always_inline]] const Edge& edge(EdgeId e) const { return edges_.at(e.id); }
  [[gnu::always_inline]] Edge& edge_mut(EdgeId e) { return edges_.at_mut(e.id); }
  [[gnu::always_inline]] const VertexData& vertex_data(VertexId v) const { return vertex(v).data; }
  [[gnu::always_inline]] const EdgeData& edge_data(EdgeId e) const { return edge(e).data; }
  [[gnu::always_inline]] EdgeData& edge_data_mut(EdgeId e) { return edge_mut(e).data; }

  [[gnu::always_inline]] VertexId conjugate_vertex(VertexId v) const { return vertex(v).conjugate(); }
  [[gnu::always_inline]] EdgeId conjugate_edge(EdgeId e) const { return edge(e).conjugate(); }
  [[gnu::always_inline]] VertexId edge_end(EdgeId e) const { return edge(e).end(); }
  [[gnu::always_inline]] VertexId edge_start(EdgeId e) const { return conjugate_vertex(edge_end(conjugate_edge(e))); }
  [[gnu::always_inline]] std::uint64_t length_edge(EdgeId e) const { return master_.length(edge_data(e)); }

  [[gnu::always_inline]] std::size_t outgoing_edge_count(VertexId v) const { return vertex(v).outgoing_edges.len(); }
  [[gnu::always_inline]] std::size_t incoming_edge_count(VertexId v) const {
    return outgoing_edge_count(conjugate_vertex(v));
  }
  std::vector<EdgeId> outgoing_edges(VertexId v) const {
    const auto s = vertex(v).outgoing_edges.as_slice();
    return {s.begin(), s.end()};
  }
  std::vector<EdgeId> incoming_edges(VertexId v) const {
    std::vector<EdgeId> r;
    for (EdgeId e : vertex(conjugate_vertex(v)).outgoing_edges.as_slice()) r.push_back(conjugate_edge(e));
    return r;
  }
  bool is_dead_end(VertexId v) const { return outgoing_edge_count(v) == 0; }
  bool is_dead_start(VertexId v) const { return incoming_edge_count(v) == 0; }

  EdgeId get_unique_outgoing_edge(VertexId v) const {
    const std::size_t n = outgoing_edge_count(v);
    if (n != 1) egalite_echouee(n);
    return vertex(v).outgoing_edges.as_slice()[0];
  }
  EdgeId get_unique_incoming_edge(VertexId v) const {
    const std::size_t n = incoming_edge_count(v);
    if (n != 1) egalite_echouee(n);
    const VertexId cv = conjugate_vertex(v);
    const EdgeId f = vertex(cv).outgoing_edges.as_slice()[0];
    const EdgeId r = conjugate_edge(f);
    if (verbose())
      ligne_diagnostic(fmt::format("DEBUG get_unique_incoming_edge: v={}, cv={}, outgoing_from_cv={}, result={}",
                                   v.debug(), cv.debug(), f.debug(), r.debug()));
    return r;
  }
  bool can_compress_vertex(VertexId v) const {
    if (!verbose()) {
      // The same tests with each record looked up once: the vertex, its conjugate (the way in is
      // the conjugate of its one way out), the two edges and the way out's conjugate and end.
      const Vertex& rv = vertex(v);
      if (rv.outgoing_edges.len() != 1) return false;
      const Vertex& rc = vertex(rv.conjugate());
      if (rc.outgoing_edges.len() != 1) return false;
      const EdgeId out = rv.outgoing_edges.as_slice()[0];
      const EdgeId in = conjugate_edge(rc.outgoing_edges.as_slice()[0]);
      if (edge_end(in) != v || out == in) return false;
      const Edge& ro = edge(out);
      if (conjugate_vertex(edge_end(ro.conjugate())) != v) return false;
      return !(ro.end() == rv.conjugate() && edge_start(in) == rv.conjugate());
    }
    if (outgoing_edge_count(v) != 1 || incoming_edge_count(v) != 1) return false;
    EdgeId out = get_unique_outgoing_edge(v);
    EdgeId in = get_unique_incoming_edge(v);
    if (edge_end(in) != v || out == in || edge_start(out) != v) return false;
    // The same two edges again (nothing changed): read twice for the diagnostic's lines.
    out = get_unique_outgoing_edge(v);
    in = get_unique_incoming_edge(v);
    const VertexId cv = conjugate_vertex(v);
    return !(edge_end(out) == cv && edge_start(in) == cv);
  }
  bool has_alternatives(EdgeId e) const {
    return outgoing_edge_count(edge_start(e)) >= 2 && incoming_edge_count(edge_end(e)) >= 2;
  }
  std::vector<VertexId> vertices() const { return en_ids<VertexId>(vertices_); }
  std::vector<EdgeId> edges() const { return en_ids<EdgeId>(edges_); }
  void reserve(std::uint64_t nv, std::uint64_t ne) {
    vertices_.reserve(nv);
    edges_.reserve(ne);
  }
  // Both tables kept in their dense form while a stage of small edits runs (IdStorage::retenir_forme).
  void retenir_formes() {
    vertices_.retenir_forme();
    edges_.retenir_forme();
  }
  void relacher_formes(bool tourner = true) {
    edges_.relacher_forme(tourner);
    vertices_.relacher_forme(tourner);
  }
  // The tables asked for turned paged now (IdStorage::paginer).
  void paginer_tables(bool aretes, bool sommets) {
    if (aretes) edges_.paginer();
    if (sommets) vertices_.paginer();
  }
  void clear_state() {
    vertices_.clear_state();
    edges_.clear_state();
  }

  // Raw changes.
  VertexId hidden_add_vertex(VertexData data) {
    const VertexId v{vertices_.create(Vertex(data))};
    const VertexId cv{vertices_.create(Vertex(data))};
    lier_sommets(v, cv);
    return v;
  }
  VertexId hidden_add_vertex_with_id(VertexId v, VertexId cv, VertexData data) {
    (void)id_etroit(v.id);
    (void)id_etroit(cv.id);
    vertices_.emplace(v.id, Vertex(data));
    vertices_.emplace(cv.id, Vertex(data));
    lier_sommets(v, cv);
    return v;
  }
  // The n vertex pairs (2r + 3, 2r + 4), r < n, each the other's conjugate: what n calls of
  // hidden_add_vertex_with_id make in that order, placed by the pool where the table is reserved.
  void hidden_add_vertex_pairs(std::uint64_t n, VertexData data) {
    vertices_.emplacer_plage(
        PREMIER_ID, PREMIER_ID + 2 * n, [](std::uint64_t) { return true; },
        [&](std::uint64_t id) {
          Vertex x(data);
          x.set_conjugate(VertexId{id % 2 == 1 ? id + 1 : id - 1});
          return x;
        });
  }
  // The vertex test first: it reads records just touched, the sequence test a buffer that is mostly cold.
  bool arete_auto_conjuguee(VertexId start, VertexId end, const EdgeData& data) const {
    return start == conjugate_vertex(end) && master_.is_self_conjugate(data);
  }
  EdgeId hidden_add_edge_pair(VertexId start, VertexId end, EdgeData data) {
    // The end's conjugate is read once, and the two records are placed with their links set (the
    // identifiers those of two creations in a row): no record is looked up again to link them.
    const VertexId cend = conjugate_vertex(end);
    if (start == cend && master_.is_self_conjugate(data)) {
      const EdgeId e{edges_.create(Edge(end, std::move(data)))};
      return lier_auto(start, e);
    }
    EdgeData cdata = master_.conjugate_edge(data);
    const auto [i1, i2] =
        edges_.create_deux(Edge(end, std::move(data)), Edge(conjugate_vertex(start), std::move(cdata)),
                           [](Edge& a, Edge& b, std::uint64_t ia, std::uint64_t ib) {
                             a.set_conjugate(EdgeId{ib});
                             b.set_conjugate(EdgeId{ia});
                           });
    const EdgeId e1{i1}, e2{i2};
    vertex_mut(start).add_outgoing_edge(e1);
    vertex_mut(cend).add_outgoing_edge(e2);
    return e1;
  }
  // The identifiers are the caller's: `ce` is used only when the edge is not self-conjugate.
  EdgeId hidden_add_edge_pair_with_id(VertexId start, VertexId end, EdgeData data, EdgeId e, EdgeId ce) {
    (void)id_etroit(e.id);
    (void)id_etroit(ce.id);
    if (arete_auto_conjuguee(start, end, data)) {
      edges_.emplace(e.id, Edge(end, std::move(data)));
      return lier_auto(start, e);
    }
    EdgeData cdata = master_.conjugate_edge(data);
    edges_.emplace(e.id, Edge(end, std::move(data)));
    edges_.emplace(ce.id, Edge(conjugate_vertex(start), std::move(cdata)));
    return lier_paire(start, end, e, ce);
  }
  // An empty record under a chosen identifier, linked to nothing: for a construction that fills
  // the records (edge_mut) and the outgoing lists (vertex_mut) afterwards, from several threads,
  // each record and each vertex by one thread only.
  void hidden_emplace_empty_edge(EdgeId e) {
    (void)id_etroit(e.id);
    edges_.emplace(e.id, Edge{});
  }
  // Empty records under the identifiers of [debut, fin) that `garder(id)` keeps: what
  // hidden_emplace_empty_edge makes on each in ascending order, placed by the pool where the table
  // is reserved (`garder` is then called from its threads).
  template <class G>
  void hidden_emplace_empty_edges(std::uint64_t debut, std::uint64_t fin, const G& garder) {
    edges_.emplacer_plage(
        debut, fin,
        [&](std::uint64_t id) {
          if (!garder(id)) return false;
          (void)id_etroit(id);
          return true;
        },
        [](std::uint64_t) { return Edge{}; });
  }
  void hidden_delete_edge(EdgeId e) {
    // The record is looked up once, its presence test included: its conjugate and end, the start
    // through the conjugate's end.
    const Edge* r = arete_presente(e);
    if (r == nullptr) return;
    const EdgeId c = r->conjugate();
    const VertexId t = r->end();
    const VertexId s = conjugate_vertex(edge_end(c));
    vertex_mut(s).remove_outgoing_edge(e);
    vertex_mut(conjugate_vertex(t)).remove_outgoing_edge(c);
    edges_.erase(e.id);
    if (contains_edge(c)) edges_.erase(c.id);
  }
  void hidden_delete_vertex(VertexId v) {
    if (!contains_vertex(v)) return;
    const VertexId cv = conjugate_vertex(v);
    if (verbose() && (outgoing_edge_count(v) > 0 || incoming_edge_count(v) > 0)) {
      ligne_diagnostic(fmt::format("DEBUG hidden_delete_vertex: v={}, cv={}, out_count={}, in_count={}", v.debug(),
                                   cv.debug(), outgoing_edge_count(v), incoming_edge_count(v)));
      ligne_diagnostic(fmt::format("  outgoing_edges: {}", debug(outgoing_edges(v))));
      ligne_diagnostic(fmt::format("  incoming_edges (via cv): {}", debug(outgoing_edges(cv))));
    }
    vertices_.erase(v.id);
    if (contains_vertex(cv)) vertices_.erase(cv.id);
  }
  void hidden_delete_path(const std::vector<EdgeId>& es, const std::vector<VertexId>& vs) {
    for (EdgeId e : es) hidden_delete_edge(e);
    for (VertexId v : vs) hidden_delete_vertex(v);
  }

  // The record of an element still present, or null: for cache hints ahead of an edit.
  const Edge* arete_presente(EdgeId e) const { return edges_.rangement().case_(e.id); }
  const Vertex* sommet_present(VertexId v) const { return vertices_.rangement().case_(v.id); }

  // Cache hints for the slots the next creations of edges and vertices will write.
  [[gnu::always_inline]] void indiquer_creations(std::size_t aretes, std::size_t sommets) const {
    edges_.indiquer_prochaines(aretes);
    vertices_.indiquer_prochaines(sommets);
  }

  const IdStorage<Edge>& table_aretes() const { return edges_; }
  const IdStorage<Vertex>& table_sommets() const { return vertices_; }

 private:
  [[noreturn]] static void egalite_echouee(std::size_t n) {
    core_types::abandon(fmt::format("assertion `left == right` failed\n  left: {}\n right: 1", n));
  }
  template <class Id, class Table>
  static std::vector<Id> en_ids(const Table& t) {
    std::vector<Id> r;
    r.reserve(t.size());
    t.pour_chaque_id([&](std::uint64_t i) { r.push_back(Id{i}); });
    return r;
  }
  void lier_sommets(VertexId v, VertexId cv) {
    vertex_mut(v).set_conjugate(cv);
    vertex_mut(cv).set_conjugate(v);
  }
  EdgeId lier_auto(VertexId start, EdgeId e) {
    edge_mut(e).set_conjugate(e);
    vertex_mut(start).add_outgoing_edge(e);
    return e;
  }
  EdgeId lier_paire(VertexId start, VertexId end, EdgeId e1, EdgeId e2) {
    edge_mut(e1).set_conjugate(e2);
    edge_mut(e2).set_conjugate(e1);
    vertex_mut(start).add_outgoing_edge(e1);
    vertex_mut(conjugate_vertex(end)).add_outgoing_edge(e2);
    return e1;
  }

  IdStorage<Vertex> vertices_;
  IdStorage<Edge> edges_;
  Master master_;
};

// The assembler's one graph type is made once, in instances.cpp. A unit built without optimisation
// (the sanitizer build, the test programs' own sources) inlines nothing, so it calls those members
// instead of making its own copy of each. An optimised unit keeps making the members it uses, so
// that it inlines them as it chooses: made in one unit, every member at once, the small ones were
// called instead (the graph's identifier lookups, a tenth of a percent more instructions per run).
#if !defined(__OPTIMIZE__)
extern template class IdStorage<PairedEdge<TE>>;
extern template class IdStorage<PairedVertex<SansDonnee>>;
extern template class GraphCore<TM>;
#endif

}  // namespace orvan::graphasm::core_graph
