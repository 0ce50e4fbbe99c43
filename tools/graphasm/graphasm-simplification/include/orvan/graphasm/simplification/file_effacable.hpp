// A priority queue of edges, ascending by priority (total order of doubles) then by edge id,
// from which any queued edge can be erased by its id.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/identifiants.hpp"

namespace orvan::graphasm::simplification {

struct Prio {
  double valeur = 0.0;
  // The key of the IEEE total order: negative values reversed below the positive ones.
  std::uint64_t cle() const {
    const auto b = std::bit_cast<std::uint64_t>(valeur);
    return (b >> 63) != 0 ? ~b : b | (std::uint64_t{1} << 63);
  }
  friend bool operator<(Prio a, Prio b) { return a.cle() < b.cle(); }
  friend bool operator==(Prio a, Prio b) { return a.cle() == b.cle(); }
};

// A binary heap with lazy erasure: the map holds each queued edge's priority and the stamp of its
// live heap entry; an entry whose stamp is not the map's is dropped when it reaches the top. The
// heap is rebuilt once dead entries outnumber live ones, so it stays within twice the queue.
class FileEffacable {
 public:
  using Entree = std::pair<Prio, core_graph::EdgeId>;

  // An edge already queued is moved to the new priority.
  void inserer(core_graph::EdgeId e, double p) {
    const std::uint64_t timbre = ++timbres_;
    auto [it, neuf] = carte_.try_emplace(e.id, Vivante{Prio{p}, timbre});
    if (!neuf) it->second = Vivante{Prio{p}, timbre};
    tas_.push_back(Case{Prio{p}.cle(), e.id, timbre});
    std::push_heap(tas_.begin(), tas_.end(), Apres{});
    compacter();
  }
  void effacer(core_graph::EdgeId e) {
    if (carte_.erase(e.id) != 0) compacter();
  }
  std::optional<Entree> tete() const {
    nettoyer_tete();
    if (tas_.empty()) return std::nullopt;
    const Case& c = tas_.front();
    return Entree{carte_.find(c.id)->second.prio, core_graph::EdgeId{c.id}};
  }
  std::optional<Entree> retirer_tete() {
    const auto t = tete();
    if (!t) return std::nullopt;
    std::pop_heap(tas_.begin(), tas_.end(), Apres{});
    tas_.pop_back();
    carte_.erase(t->second.id);
    return t;
  }
  std::size_t len() const { return carte_.size(); }
  bool contient(core_graph::EdgeId e) const { return carte_.contains(e.id); }
  // Empties; the map keeps its room for the refill that usually follows.
  void vider() {
    carte_.clear();
    tas_.clear();
  }
  void liberer() {
    std::unordered_map<std::uint64_t, Vivante>().swap(carte_);
    std::vector<Case>().swap(tas_);
  }

 private:
  struct Vivante {
    Prio prio;
    std::uint64_t timbre;
  };
  struct Case {
    std::uint64_t cle, id, timbre;
  };
  // Max-heap order reversed: the smallest (priority, id) on top.
  struct Apres {
    bool operator()(const Case& a, const Case& b) const { return a.cle != b.cle ? a.cle > b.cle : a.id > b.id; }
  };
  bool vivante(const Case& c) const {
    const auto it = carte_.find(c.id);
    return it != carte_.end() && it->second.timbre == c.timbre;
  }
  void nettoyer_tete() const {
    while (!tas_.empty() && !vivante(tas_.front())) {
      std::pop_heap(tas_.begin(), tas_.end(), Apres{});
      tas_.pop_back();
    }
  }
  void compacter() {
    if (tas_.size() < 1024 || tas_.size() <= 2 * carte_.size()) return;
    std::erase_if(tas_, [this](const Case& c) { return !vivante(c); });
    std::make_heap(tas_.begin(), tas_.end(), Apres{});
  }

  std::unordered_map<std::uint64_t, Vivante> carte_;
  mutable std::vector<Case> tas_;
  std::uint64_t timbres_ = 0;
};

// One exclusive user of a shared single-threaded state at a time; a second borrow is a
// programming fault that ends the process.
class Emprunt {
 public:
  explicit Emprunt(bool& drapeau);
  ~Emprunt() { drapeau_ = false; }
  Emprunt(const Emprunt&) = delete;
  Emprunt& operator=(const Emprunt&) = delete;

 private:
  bool& drapeau_;
};

}  // namespace orvan::graphasm::simplification
