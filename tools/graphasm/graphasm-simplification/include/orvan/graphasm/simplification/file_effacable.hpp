// A priority queue of edges, ascending by priority (total order of doubles) then by edge id,
// from which any queued edge can be erased by its id.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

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

class FileEffacable {
 public:
  using Entree = std::pair<Prio, core_graph::EdgeId>;

  // An edge already queued is moved to the new priority, so the map and the set stay in step.
  void inserer(core_graph::EdgeId e, double p) {
    effacer(e);
    carte_.emplace(e.id, Prio{p});
    ordre_.emplace(Prio{p}, e);
  }
  void effacer(core_graph::EdgeId e) {
    const auto it = carte_.find(e.id);
    if (it == carte_.end()) return;
    ordre_.erase(Entree{it->second, e});
    carte_.erase(it);
  }
  std::optional<Entree> tete() const {
    if (ordre_.empty()) return std::nullopt;
    return *ordre_.begin();
  }
  std::optional<Entree> retirer_tete() {
    if (ordre_.empty()) return std::nullopt;
    const Entree t = *ordre_.begin();
    ordre_.erase(ordre_.begin());
    carte_.erase(t.second.id);
    return t;
  }
  std::size_t len() const { return carte_.size(); }
  bool contient(core_graph::EdgeId e) const { return carte_.contains(e.id); }
  // Empties; the map keeps its room for the refill that usually follows.
  void vider() {
    carte_.clear();
    ordre_.clear();
  }
  void liberer() {
    std::unordered_map<std::uint64_t, Prio>().swap(carte_);
    ordre_.clear();
  }

 private:
  std::unordered_map<std::uint64_t, Prio> carte_;
  std::set<Entree> ordre_;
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
