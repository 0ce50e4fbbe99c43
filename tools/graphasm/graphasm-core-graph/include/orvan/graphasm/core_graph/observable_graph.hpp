// The graph store with an ordered list of event handlers: every structural change made through
// it is announced to each handler, once for the element and once more for its conjugate when
// that is a different element. Additions reach handlers in registration order, deletions in
// reverse order. Handlers must not change the handler list or the graph while being told.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"

namespace orvan::graphasm::core_graph {

class EventHandler {
 public:
  virtual ~EventHandler() = default;
  virtual std::string debug() const = 0;
  virtual std::string_view name() const = 0;
  virtual bool is_active() const { return true; }
  virtual bool is_thread_safe() const { return false; }
  virtual void handle_game_over() {}
  virtual void handle_add_vertex(VertexId) {}
  virtual void handle_add_edge(EdgeId) {}
  virtual void handle_delete_vertex(VertexId) {}
  virtual void handle_delete_edge(EdgeId) {}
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

  void fire_add_vertex(VertexId v) {
    en_ordre([&](EventHandler& h) { paire_sommet(v, [&](VertexId x) { h.handle_add_vertex(x); }); });
  }
  void fire_add_edge(EdgeId e) {
    en_ordre([&](EventHandler& h) { paire_arete(e, [&](EdgeId x) { h.handle_add_edge(x); }); });
  }
  void fire_delete_vertex(VertexId v) {
    a_rebours([&](EventHandler& h) { paire_sommet(v, [&](VertexId x) { h.handle_delete_vertex(x); }); });
  }
  void fire_delete_edge(EdgeId e) {
    a_rebours([&](EventHandler& h) { paire_arete(e, [&](EdgeId x) { h.handle_delete_edge(x); }); });
  }
  void fire_merge(const std::vector<EdgeId>& path, EdgeId n) {
    en_ordre([&](EventHandler& h) {
      h.handle_merge(path, n);
      const EdgeId cn = core_->conjugate_edge(n);
      if (cn == n) return;
      std::vector<EdgeId> rc;
      rc.reserve(path.size());
      for (auto it = path.rbegin(); it != path.rend(); ++it) rc.push_back(core_->conjugate_edge(*it));
      h.handle_merge(rc, cn);
    });
  }
  void fire_glue(EdgeId n, EdgeId g, EdgeId k) {
    en_ordre([&](EventHandler& h) {
      h.handle_glue(n, g, k);
      if (core_->conjugate_edge(g) != g)
        h.handle_glue(core_->conjugate_edge(n), core_->conjugate_edge(g), core_->conjugate_edge(k));
    });
  }
  void fire_split(EdgeId o, EdgeId a, EdgeId b) {
    en_ordre([&](EventHandler& h) {
      h.handle_split(o, a, b);
      // On the other strand the conjugate of the second part comes first.
      if (core_->conjugate_edge(o) != o)
        h.handle_split(core_->conjugate_edge(o), core_->conjugate_edge(b), core_->conjugate_edge(a));
    });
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
  template <class F>
  void paire_sommet(VertexId v, F&& f) {
    f(v);
    const VertexId cv = core_->conjugate_vertex(v);
    if (cv != v) f(cv);
  }
  template <class F>
  void paire_arete(EdgeId e, F&& f) {
    f(e);
    const EdgeId ce = core_->conjugate_edge(e);
    if (ce != e) f(ce);
  }

  std::unique_ptr<Core> core_;
  std::vector<std::unique_ptr<EventHandler>> handlers_;
  int emprunts_ = 0;  // -1 exclusive, n > 0 shared references held
};

}  // namespace orvan::graphasm::core_graph
