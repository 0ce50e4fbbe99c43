// The graph store with an ordered list of event handlers: every structural change made through
// it is announced to each handler, once for the element and once more for its conjugate when
// that is a different element. Additions reach handlers in registration order, deletions in
// reverse order. Handlers must not change the handler list or the graph while being told.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"

namespace orvan::graphasm::core_graph {

class EventHandler {
 public:
  virtual ~EventHandler() = default;
  virtual std::string debug() const = 0;
  virtual std::string_view name() const = 0;
  virtual bool is_active() const { return true; }
  virtual bool is_thread_safe() const { return false; }
  // True for a handler whose memory grows with the edits it hears (a map of every gluing): a
  // stage of edits then lets the record tables turn compact as they thin out.
  virtual bool grandit_aux_editions() const { return false; }
  virtual void handle_game_over() {}
  virtual void handle_add_vertex(VertexId) {}
  virtual void handle_add_edge(EdgeId) {}
  // An edge's addition and its conjugate's (ce == e when it is its own), told together: by
  // default as the two calls, in that order. A handler that keeps one strand only answers both
  // at once, without a call or a record lookup for the strand it does not keep.
  virtual void handle_add_edge_pair(EdgeId e, EdgeId ce) {
    handle_add_edge(e);
    if (ce != e) handle_add_edge(ce);
  }
  virtual void handle_delete_vertex(VertexId) {}
  virtual void handle_delete_edge(EdgeId) {}
  // The same for an edge's deletion and its conjugate's.
  virtual void handle_delete_edge_pair(EdgeId e, EdgeId ce) {
    handle_delete_edge(e);
    if (ce != e) handle_delete_edge(ce);
  }
  virtual void handle_merge(const std::vector<EdgeId>& /*path*/, EdgeId /*new_edge*/) {}
  virtual void handle_glue(EdgeId /*new_edge*/, EdgeId /*glued*/, EdgeId /*kept*/) {}
  virtual void handle_split(EdgeId /*old*/, EdgeId /*first*/, EdgeId /*second*/) {}
};

// A shared borrow of one handler: the handler list may not change while it is held.
template <class T>
class HandlerRef {
 public:
  HandlerRef(T* h, int* emprunts) : h_(h), emprunts_(emprunts) {
    if (h_ != nullptr) ++*emprunts_;
  }
  HandlerRef(HandlerRef&& o) noexcept : h_(std::exchange(o.h_, nullptr)), emprunts_(o.emprunts_) {}
  HandlerRef(const HandlerRef&) = delete;
  HandlerRef& operator=(const HandlerRef&) = delete;
  HandlerRef& operator=(HandlerRef&&) = delete;
  ~HandlerRef() {
    if (h_ != nullptr) --*emprunts_;
  }
  explicit operator bool() const { return h_ != nullptr; }
  T* operator->() const { return h_; }
  T& operator*() const { return *h_; }

 private:
  T* h_;
  int* emprunts_;
};

template <class Master>
class ObservableGraph {
 public:
  using Core = GraphCore<Master>;
  using EdgeData = typename Core::EdgeData;
  using VertexData = typename Core::VertexData;

  explicit ObservableGraph(Master master) : core_(std::make_unique<Core>(std::move(master))) {}
  ObservableGraph(const ObservableGraph&) = delete;
  ObservableGraph& operator=(const ObservableGraph&) = delete;
  // The end of the K iteration: handlers hear game over, then every element's deletion.
  ~ObservableGraph() {
    fire_game_over();
    clear();
  }

  const Core& core() const { return *core_; }
  Core& core_mut() { return *core_; }

  void add_action_handler(std::unique_ptr<EventHandler> h) {
    remove_inactive_handlers();
    Exclusif x(*this);
    handlers_.push_back(std::move(h));
  }
  void remove_inactive_handlers() {
    Exclusif x(*this);
    std::erase_if(handlers_, [](const std::unique_ptr<EventHandler>& h) { return !h->is_active(); });
  }
  // The first handler of type T in registration order, or an empty reference.
  template <class T>
  HandlerRef<T> handler() {
    if (emprunts_ < 0) core_types::abandon("already mutably borrowed: BorrowError");
    for (auto& h : handlers_) {
      if (auto* t = dynamic_cast<T*>(h.get())) return HandlerRef<T>(t, &emprunts_);
    }
    return HandlerRef<T>(nullptr, &emprunts_);
  }
  std::size_t handler_count() const { return handlers_.size(); }
  bool un_gestionnaire_grandit() const {
    return std::any_of(handlers_.begin(), handlers_.end(), [](const std::unique_ptr<EventHandler>& h) {
      return h->is_active() && h->grandit_aux_editions();
    });
  }

  // Handlers may not edit the graph, so the conjugates are looked up once for all of them.
  void fire_add_vertex(VertexId v) {
    const VertexId cv = core_->conjugate_vertex(v);
    en_ordre([&](EventHandler& h) {
      h.handle_add_vertex(v);
      if (cv != v) h.handle_add_vertex(cv);
    });
  }
  void fire_add_edge(EdgeId e) { annoncer_ajout(e, core_->conjugate_edge(e)); }
  void fire_delete_vertex(VertexId v) {
    const VertexId cv = core_->conjugate_vertex(v);
    a_rebours([&](EventHandler& h) {
      h.handle_delete_vertex(v);
      if (cv != v) h.handle_delete_vertex(cv);
    });
  }
  void fire_delete_edge(EdgeId e) { annoncer_effacement(e, core_->conjugate_edge(e)); }
  void fire_merge(const std::vector<EdgeId>& path, EdgeId n) {
    // The conjugate path is built once for all handlers.
    const EdgeId cn = core_->conjugate_edge(n);
    std::vector<EdgeId>& inverse_path = brouillon_.inverse;
    inverse_path.clear();
    if (cn != n) inverser(path, inverse_path);
    annoncer_fusion(path, n, inverse_path, cn);
  }
  void fire_glue(EdgeId n, EdgeId g, EdgeId k) {
    const EdgeId cg = core_->conjugate_edge(g);
    if (cg == g) return annoncer_collage(n, g, k, n, g, k);
    annoncer_collage(n, g, k, core_->conjugate_edge(n), cg, core_->conjugate_edge(k));
  }
  void fire_split(EdgeId o, EdgeId a, EdgeId b) {
    const EdgeId co = core_->conjugate_edge(o);
    if (co == o) return annoncer_coupure(o, a, b, o, a, b);
    annoncer_coupure(o, a, b, co, core_->conjugate_edge(a), core_->conjugate_edge(b));
  }
  void fire_game_over() {
    en_ordre([](EventHandler& h) { h.handle_game_over(); });
  }
  void fire_delete_path(const std::vector<EdgeId>& es, const std::vector<VertexId>& vs) {
    for (EdgeId e : es) fire_delete_edge(e);
    for (VertexId v : vs) fire_delete_vertex(v);
  }

  EdgeId add_edge(VertexId start, VertexId end, EdgeData data) {
    const EdgeId e = core_->hidden_add_edge_pair(start, end, std::move(data));
    fire_add_edge(e);
    return e;
  }
  VertexId add_vertex(VertexData data) {
    const VertexId v = core_->hidden_add_vertex(std::move(data));
    fire_add_vertex(v);
    return v;
  }
  VertexId add_vertex_with_id(VertexId v, VertexId cv, VertexData data) {
    core_->hidden_add_vertex_with_id(v, cv, std::move(data));
    fire_add_vertex(v);
    return v;
  }
  EdgeId add_edge_with_id(VertexId start, VertexId end, EdgeData data, EdgeId e, EdgeId ce) {
    core_->hidden_add_edge_pair_with_id(start, end, std::move(data), e, ce);
    fire_add_edge(e);
    return e;
  }
  void delete_edge(EdgeId e) {
    fire_delete_edge(e);
    core_->hidden_delete_edge(e);
  }
  void delete_vertex(VertexId v) {
    fire_delete_vertex(v);
    core_->hidden_delete_vertex(v);
  }
  void force_delete_vertex(VertexId v) { delete_vertex(v); }
  void delete_all_outgoing(VertexId v) {
    while (core_->outgoing_edge_count(v) > 0) delete_edge(core_->outgoing_edges(v)[0]);
  }
  void delete_all_incoming(VertexId v) {
    while (core_->incoming_edge_count(v) > 0) delete_edge(core_->incoming_edges(v)[0]);
  }
  // ---- Compound edits ----

  // The path, turned to the strand where its first self-conjugate edge lies in its second half
  // and completed with the way back out, so that it reads the same on both strands.
  std::vector<EdgeId> correct_merge_path(const std::vector<EdgeId>& path) const {
    std::vector<EdgeId> r;
    corriger_chemin(path, r);
    return r;
  }
  // Ascending and without repeats. Merged paths are short (two edges for a compression), so a
  // vector searched linearly and sorted at the end replaces an ordered set and its node allocations.
  std::vector<EdgeId> edges_to_delete(const std::vector<EdgeId>& path) const {
    std::vector<EdgeId> r;
    aretes_a_effacer(path, r);
    return r;
  }
  std::vector<VertexId> vertices_to_delete(const std::vector<EdgeId>& path) const {
    std::vector<VertexId> r;
    sommets_a_effacer(path, r);
    return r;
  }
  std::vector<VertexId> related_vertices(VertexId s, VertexId t) const {
    if (s == t || s == core_->conjugate_vertex(t)) return {s};
    return {t, s};
  }

  EdgeId merge_path(const std::vector<EdgeId>& path) {
    if (path.size() == 2 && !verbose()) {
      if (const auto n = fusionner_deux(path)) return *n;
    }
    // The lists of one merge live in buffers kept between merges (handlers may not edit the
    // graph, so merges never nest).
    Brouillon& b = brouillon_;
    std::vector<EdgeId>& corrige = b.corrige;
    corriger_chemin(path, corrige);
    if (corrige.empty()) core_types::abandon("index out of bounds: merge of an empty path");
    if (verbose()) {
      ligne_diagnostic(fmt::format("DEBUG merge_path: original={}, corrected={}", debug(path), debug(corrige)));
      for (std::size_t j = 0; j < corrige.size(); ++j)
        ligne_diagnostic(fmt::format("  corrected[{}] = {}, start={}, end={}", j, corrige[j].debug(),
                                     core_->edge_start(corrige[j]).debug(), core_->edge_end(corrige[j]).debug()));
    }
    const VertexId start = core_->edge_start(corrige.front());
    const VertexId end = core_->edge_end(corrige.back());
    // The data is read in place: nothing changes the store before the merged data is made.
    b.donnees.clear();
    for (EdgeId e : corrige) b.donnees.push_back(&core_->edge_data(e));
    for (std::size_t j = 0; j + 1 < corrige.size(); ++j)
      (void)core_->vertex(core_->edge_end(corrige[j]));  // the junction must exist
    // No overlap given: every junction overlaps by K.
    const EdgeId neuve = core_->hidden_add_edge_pair(start, end, core_->master().merge_data(b.donnees, {}));
    fire_merge(corrige, neuve);
    std::vector<EdgeId>& es = b.aretes;
    aretes_a_effacer(corrige, es);
    if (verbose())
      ligne_diagnostic(fmt::format("DEBUG edges_to_delete: path={}, result={}", debug(corrige), debug(es)));
    std::vector<VertexId>& vs = b.sommets;
    sommets_a_effacer(corrige, vs);
    if (verbose()) {
      std::string l = "[";
      for (std::size_t j = 0; j < vs.size(); ++j) l += (j ? ", " : "") + vs[j].debug();
      ligne_diagnostic(fmt::format("DEBUG vertices_to_delete: path={}, result={}]", debug(corrige), l));
    }
    fire_delete_path(es, vs);
    fire_add_edge(neuve);
    core_->hidden_delete_path(es, vs);
    return neuve;
  }

  std::pair<EdgeId, EdgeId> split_edge(EdgeId e, std::uint64_t p) {
    // The fires' steps with each conjugate looked up once (handlers may not edit the graph); the
    // old edge's ends read before the new records are placed (the table may move).
    const auto& r = core_->edge(e);
    const EdgeId co = r.conjugate();
    const bool sc = co == e;
    const VertexId debut = core_->conjugate_vertex(core_->edge_end(co));
    const VertexId fin = r.end();
    auto [vd, d1, d2] = core_->master().split_data(r.data, p, sc);
    const VertexId v = core_->hidden_add_vertex(vd);
    const EdgeId e1 = core_->hidden_add_edge_pair(debut, v, std::move(d1));
    const EdgeId e2 = core_->hidden_add_edge_pair(v, sc ? core_->conjugate_vertex(v) : fin, std::move(d2));
    const EdgeId c1 = core_->conjugate_edge(e1), c2 = core_->conjugate_edge(e2);
    annoncer_coupure(e, e1, e2, co, c1, c2);
    annoncer_effacement(e, co);
    fire_add_vertex(v);
    annoncer_ajout(e1, c1);
    annoncer_ajout(e2, c2);
    core_->hidden_delete_edge(e);
    return {e1, e2};
  }

  EdgeId glue_edges(EdgeId g, EdgeId k) {
    // Each record looked up once, and nothing kept of them past the new pair (the table may move).
    // The fires' steps with each conjugate looked up once.
    const auto& rg = core_->edge(g);
    const EdgeId cg = rg.conjugate();
    const VertexId s = core_->conjugate_vertex(core_->edge_end(cg));
    const VertexId t = rg.end();
    const auto& rk = core_->edge(k);
    const EdgeId ck = rk.conjugate();
    const VertexId sk = core_->conjugate_vertex(core_->edge_end(ck));
    const VertexId tk = rk.end();
    EdgeData d = core_->master().glue_data(rg.data, rk.data);
    const EdgeId neuve = core_->hidden_add_edge_pair(sk, tk, std::move(d));
    const EdgeId cn = core_->conjugate_edge(neuve);
    annoncer_collage(neuve, g, k, cn, cg, ck);
    annoncer_effacement(g, cg);
    annoncer_effacement(k, ck);
    annoncer_ajout(neuve, cn);
    core_->hidden_delete_edge(g);
    core_->hidden_delete_edge(k);
    for (VertexId v : {s, t}) {
      if (core_->contains_vertex(v) && isole(v)) delete_vertex(v);
    }
    return neuve;
  }

  std::vector<EdgeId> delete_edge_and_compress_collect(EdgeId e) {
    std::vector<EdgeId> r;
    effacer_et_comprimer(e, [&](EdgeId n) { r.push_back(n); });
    return r;
  }
  // The same without the list: tip and bulge removal drop it, and its allocations were one or two
  // per deleted edge on the thread that edits.
  void delete_edge_and_compress(EdgeId e) {
    effacer_et_comprimer(e, [](EdgeId) {});
  }
  bool can_compress_vertex(VertexId v) const { return core_->can_compress_vertex(v); }
  EdgeId unsafe_compress_vertex(VertexId v) {
    std::vector<EdgeId>& chemin = brouillon_.paire;
    chemin.assign({core_->get_unique_incoming_edge(v), core_->get_unique_outgoing_edge(v)});
    return merge_path(chemin);
  }
  std::optional<EdgeId> compress_vertex_collect(VertexId v) {
    if (!core_->contains_vertex(v) || !core_->can_compress_vertex(v)) return std::nullopt;
    return unsafe_compress_vertex(v);
  }

  // Isolated vertex pairs go silently; everything else is announced as deleted.
  void clear() {
    for (VertexId v : core_->vertices()) {
      if (!core_->contains_vertex(v)) continue;
      if (core_->outgoing_edge_count(v) == 0 && core_->incoming_edge_count(v) == 0) {
        core_->hidden_delete_vertex(v);
        continue;
      }
      delete_all_outgoing(v);
      delete_all_incoming(v);
      force_delete_vertex(v);
    }
  }

 private:
  // The exclusive borrow of the handler list; a second one, or one while a shared borrow is
  // held, is a misuse that stops the program.
  struct Exclusif {
    explicit Exclusif(ObservableGraph& g) : g_(g) {
      if (g_.emprunts_ != 0) core_types::abandon("already borrowed: BorrowMutError");
      g_.emprunts_ = -1;
    }
    ~Exclusif() { g_.emprunts_ = 0; }
    ObservableGraph& g_;
  };
  // delete_edge_and_compress: `f` hears each edge the compressions make, in the order of
  // related_vertices (the end first).
  template <class F>
  void effacer_et_comprimer(EdgeId e, F&& f) {
    if (trace_edge_remover()) ligne_diagnostic(fmt::format("Deletion of edge {} ({})", e.id, core_->length_edge(e)));
    // The edge's record read once for its ends, each vertex's and its conjugate's once for both
    // tests: a vertex without exactly one way in and one way out is not compressible, which the
    // compression test answers before anything else (diagnostic included).
    const auto& r = core_->edge(e);
    const VertexId t = r.end();
    const VertexId s = core_->conjugate_vertex(core_->edge_end(r.conjugate()));
    delete_edge(e);
    const bool un_seul = s == t || s == core_->conjugate_vertex(t);
    const VertexId lies[2] = {un_seul ? s : t, s};
    for (std::size_t i = 0; i < (un_seul ? 1u : 2u); ++i) {
      const VertexId v = lies[i];
      if (!core_->contains_vertex(v)) continue;
      const auto& rv = core_->vertex(v);
      const std::size_t sortantes = rv.outgoing_edges.len();
      const std::size_t entrantes = core_->vertex(rv.conjugate()).outgoing_edges.len();
      if (sortantes == 0 && entrantes == 0) {
        delete_vertex(v);
      } else if (sortantes == 1 && entrantes == 1) {
        if (verbose()) {
          if (core_->can_compress_vertex(v)) f(unsafe_compress_vertex(v));
        } else if (const auto n = comprimer_lu(v, rv)) {
          f(*n);
        }
      }
    }
  }
  // A vertex with one way in and one way out, its record read: can_compress_vertex's tests and
  // unsafe_compress_vertex's merge with each record looked up once, those of the tests kept for
  // the merge. Empty, nothing changed, when the vertex is not compressible. Not for verbose runs
  // (the lookups' diagnostics).
  std::optional<EdgeId> comprimer_lu(VertexId v, const typename Core::Vertex& rv) {
    const VertexId cv = rv.conjugate();
    const EdgeId out = rv.outgoing_edges.as_slice()[0];
    // The way in is the conjugate of the conjugate's one way out.
    const EdgeId ca = core_->vertex(cv).outgoing_edges.as_slice()[0];
    const auto& rca = core_->edge(ca);
    const EdgeId in = rca.conjugate();
    const auto& ra = core_->edge(in);
    if (ra.end() != v || out == in) return std::nullopt;
    const auto& rb = core_->edge(out);
    const EdgeId cb = rb.conjugate();
    if (core_->conjugate_vertex(core_->edge_end(cb)) != v) return std::nullopt;
    // The way in's start: the conjugate of its conjugate's end.
    const VertexId start = core_->conjugate_vertex(rca.end());
    if (rb.end() == cv && start == cv) return std::nullopt;
    std::vector<EdgeId>& chemin = brouillon_.paire;
    chemin.resize(2);
    chemin[0] = in;
    chemin[1] = out;
    if (ca == in || cb == out) return merge_path(chemin);  // a self-conjugate edge: the general merge
    return fusionner_lus(chemin, ca, cb, start, rb.end(), v, ra.data, rb.data);
  }
  // A two-edge merge (a compression) with neither edge its own conjugate, the usual one: the
  // general merge's steps with each record read once: the path needs no correction, the edges to
  // delete are the two ascending (the first alone when the second is the first or its conjugate),
  // the vertex to delete is the second's start. Empty, nothing changed, for a self-conjugate edge.
  std::optional<EdgeId> fusionner_deux(const std::vector<EdgeId>& path) {
    const EdgeId a = path[0], b = path[1];
    const auto& ra = core_->edge(a);
    const EdgeId ca = ra.conjugate();
    if (ca == a) return std::nullopt;
    const auto& rb = core_->edge(b);
    const EdgeId cb = rb.conjugate();
    if (cb == b) return std::nullopt;
    const VertexId start = core_->conjugate_vertex(core_->edge_end(ca));
    const VertexId end = rb.end();
    const VertexId v = core_->conjugate_vertex(core_->edge_end(cb));
    (void)core_->vertex(ra.end());  // the junction must exist
    return fusionner_lus(path, ca, cb, start, end, v, ra.data, rb.data);
  }
  // Its steps once the records are read: path (a, b), their conjugates, the merged edge's ends, the
  // vertex between them and the two edges' data.
  EdgeId fusionner_lus(const std::vector<EdgeId>& path, EdgeId ca, EdgeId cb, VertexId start, VertexId end, VertexId v,
                       const EdgeData& da, const EdgeData& db) {
    const EdgeId a = path[0], b = path[1];
    const typename Core::EdgeData* donnees[2] = {&da, &db};
    // Nothing is read from the two records past the new pair (the table may move).
    const EdgeId neuve = core_->hidden_add_edge_pair(start, end, core_->master().merge_data(donnees, {}));
    // The fires' steps with each conjugate looked up once: the other strand's path is (cb, ca).
    const EdgeId cn = core_->conjugate_edge(neuve);
    std::vector<EdgeId>& inverse_path = brouillon_.inverse;
    inverse_path.clear();
    if (cn != neuve) inverse_path.assign({cb, ca});
    annoncer_fusion(path, neuve, inverse_path, cn);
    EdgeId es[2] = {a, b}, ces[2] = {ca, cb};
    std::size_t n = 1;
    if (cb != a && b != a) es[n++] = b;
    if (n == 2 && es[1] < es[0]) {
      std::swap(es[0], es[1]);
      std::swap(ces[0], ces[1]);
    }
    for (std::size_t j = 0; j < n; ++j) annoncer_effacement(es[j], ces[j]);
    fire_delete_vertex(v);
    annoncer_ajout(neuve, cn);
    for (std::size_t j = 0; j < n; ++j) core_->hidden_delete_edge(es[j]);
    core_->hidden_delete_vertex(v);
    return neuve;
  }
  template <class Id>
  static bool contient(const std::vector<Id>& v, Id x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  }
  bool isole(VertexId v) const { return core_->outgoing_edge_count(v) == 0 && core_->incoming_edge_count(v) == 0; }
  void inverser(const std::vector<EdgeId>& path, std::vector<EdgeId>& r) const {
    for (auto it = path.rbegin(); it != path.rend(); ++it) r.push_back(core_->conjugate_edge(*it));
  }
  void corriger_chemin(const std::vector<EdgeId>& path, std::vector<EdgeId>& r) const {
    r.clear();
    const std::size_t n = path.size();
    std::size_t i = n;
    for (std::size_t j = 0; j < n; ++j) {
      if (core_->conjugate_edge(path[j]) == path[j]) {
        i = j;
        break;
      }
    }
    if (i == n) {
      r.assign(path.begin(), path.end());
      return;
    }
    if (i < n - 1 - i) {
      inverser(path, r);
      i = n - 1 - i;
    } else {
      r.assign(path.begin(), path.end());
    }
    while (r.size() < 2 * i + 1) r.push_back(core_->conjugate_edge(r[2 * i - r.size()]));
  }
  void aretes_a_effacer(const std::vector<EdgeId>& path, std::vector<EdgeId>& r) const {
    r.clear();
    for (std::size_t j = 0; j < path.size(); ++j) {
      if (j == 0 || !contient(r, core_->conjugate_edge(path[j])))
        if (!contient(r, path[j])) r.push_back(path[j]);
    }
    std::sort(r.begin(), r.end());
  }
  void sommets_a_effacer(const std::vector<EdgeId>& path, std::vector<VertexId>& r) const {
    r.clear();
    for (std::size_t j = 1; j < path.size(); ++j) {
      const VertexId v = core_->edge_start(path[j]);
      if (!contient(r, core_->conjugate_vertex(v)) && !contient(r, v)) r.push_back(v);
    }
    std::sort(r.begin(), r.end());
  }
  // The announcements, the conjugates given by the caller (read before or right after the edit).
  void annoncer_ajout(EdgeId e, EdgeId ce) {
    en_ordre([&](EventHandler& h) { h.handle_add_edge_pair(e, ce); });
  }
  void annoncer_effacement(EdgeId e, EdgeId ce) {
    a_rebours([&](EventHandler& h) { h.handle_delete_edge_pair(e, ce); });
  }
  // An empty inverse path with cn == n: the merged edge is its own conjugate, told once.
  void annoncer_fusion(const std::vector<EdgeId>& path, EdgeId n, const std::vector<EdgeId>& inverse_path, EdgeId cn) {
    en_ordre([&](EventHandler& h) {
      h.handle_merge(path, n);
      if (cn == n) return;
      h.handle_merge(inverse_path, cn);
    });
  }
  // cg == g: the glued edge is its own conjugate, told once.
  void annoncer_collage(EdgeId n, EdgeId g, EdgeId k, EdgeId cn, EdgeId cg, EdgeId ck) {
    if (cg == g) return en_ordre([&](EventHandler& h) { h.handle_glue(n, g, k); });
    en_ordre([&](EventHandler& h) {
      h.handle_glue(n, g, k);
      h.handle_glue(cn, cg, ck);
    });
  }
  // co == o: the old edge is its own conjugate, told once. On the other strand the conjugate of
  // the second part comes first.
  void annoncer_coupure(EdgeId o, EdgeId a, EdgeId b, EdgeId co, EdgeId ca, EdgeId cb) {
    if (co == o) return en_ordre([&](EventHandler& h) { h.handle_split(o, a, b); });
    en_ordre([&](EventHandler& h) {
      h.handle_split(o, a, b);
      h.handle_split(co, cb, ca);
    });
  }
  template <class F>
  void en_ordre(F&& f) {
    Exclusif x(*this);
    for (auto& h : handlers_) f(*h);
  }
  template <class F>
  void a_rebours(F&& f) {
    Exclusif x(*this);
    for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) f(**it);
  }

  struct Brouillon {
    std::vector<EdgeId> corrige, inverse, aretes, paire;
    std::vector<VertexId> sommets;
    std::vector<const EdgeData*> donnees;
  };

  std::unique_ptr<Core> core_;
  Brouillon brouillon_;
  std::vector<std::unique_ptr<EventHandler>> handlers_;
  int emprunts_ = 0;  // -1 exclusive, n > 0 shared references held
};

// Made once, in instances.cpp, for the units built without optimisation (see graph_core.hpp).
#if !defined(__OPTIMIZE__)
extern template class ObservableGraph<TM>;
#endif

}  // namespace orvan::graphasm::core_graph
