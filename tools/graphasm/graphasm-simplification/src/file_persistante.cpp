#include "orvan/graphasm/simplification/file_persistante.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/fil_ordonne.hpp"

namespace orvan::graphasm::simplification {

void FileEffacable::remplir(std::span<const std::pair<core_graph::EdgeId, double>> liste) {
  if (liste.empty()) return;
  if (!tas_.empty() || curseur_ != suite_.size() || liste.size() >= UINT32_MAX) {
    for (const auto& [e, p] : liste) inserer(e, p);
    return;
  }
  if (UINT32_MAX - timbres_ <= liste.size()) renumeroter();
  suite_.clear();
  curseur_ = 0;
  rendues_ = 0;
  suite_.reserve(liste.size());
  // The queue holds no live edge here: the stamps take the form the list calls for at once, the
  // table by identifier made once to cover the list rather than grown entry by entry.
  const auto [bas, haut] = std::minmax_element(liste.begin(), liste.end(),
                                               [](const auto& a, const auto& b) { return a.first.id < b.first.id; });
  const std::uint64_t etendue = haut->first.id - bas->first.id + 1;
  const bool table = creux_ ? false
                            : haut->first.id == UINT32_MAX ||
                                  (liste.size() >= VERS_TABLE_DES && 8 * liste.size() > etendue);
  if (table && hache_) vers_table();
  if (!table && !hache_ && !creux_) vers_cases();
  if (table && haut->first.id <= UINT32_MAX) {  // a larger one stops the run at its entry
    couvrir(bas->first.id);
    couvrir(haut->first.id);
  }
  for (const auto& [e, p] : liste) {
    const std::uint32_t t = noter(e);
    suite_.push_back(Case{Prio{p}.cle(), static_cast<std::uint32_t>(e.id), t});
  }
  // An edge listed twice leaves its earlier entries dead; the stamp orders them apart.
  tbb::parallel_sort(suite_.begin(), suite_.end(), [](const Case& a, const Case& b) {
    return avant(a, b) || (a.cle == b.cle && a.id == b.id && a.timbre < b.timbre);
  });
  compacter();
}

// The lots handed over and not yet applied; the queue's own thread applies them, oldest first,
// so the edits reach the queue in the order they were noted.
struct FileEffacableDifferee::Partage {
  std::mutex verrou;
  std::deque<std::vector<Edition>> lots;
  std::vector<std::vector<Edition>> libres;  // applied lots, kept for their room
  bool en_cours = false;                     // a task of the thread is applying lots
  core_types::FilOrdonne fil;                // last: it ends before the lists go
};

FileEffacableDifferee::FileEffacableDifferee(FileEffacable& file)
    : file_(&file), partage_(std::make_unique<Partage>()) {
  lot_.reserve(LOT);
}

FileEffacableDifferee::~FileEffacableDifferee() { attendre(); }

void FileEffacableDifferee::appliquer(FileEffacable& f, const std::vector<Edition>& lot) {
  // The table entries of a short lot (the one a reader applies) are fetched together first.
  if (lot.size() <= 64)
    for (const Edition& x : lot) f.indiquer(core_graph::EdgeId{x.id});
  for (const Edition& x : lot) {
    if (x.efface) {
      f.effacer(core_graph::EdgeId{x.id});
    } else {
      f.inserer(core_graph::EdgeId{x.id}, x.p);
    }
  }
}

void FileEffacableDifferee::confier() {
  Partage& p = *partage_;
  bool lancer = false;
  {
    const std::lock_guard<std::mutex> v(p.verrou);
    p.lots.push_back(std::move(lot_));
    if (p.libres.empty()) {
      lot_ = {};
      lot_.reserve(LOT);
    } else {
      lot_ = std::move(p.libres.back());
      p.libres.pop_back();
    }
    lancer = !p.en_cours;
    p.en_cours = true;
  }
  confie_ = true;
  if (!lancer) return;
  p.fil.confier([&p, f = file_] {
    std::vector<Edition> lot;
    for (bool premier = true;; premier = false) {
      {
        const std::lock_guard<std::mutex> v(p.verrou);
        if (!premier) {
          lot.clear();
          p.libres.push_back(std::move(lot));
          lot = {};
        }
        if (p.lots.empty()) {
          p.en_cours = false;
          return;
        }
        lot = std::move(p.lots.front());
        p.lots.pop_front();
      }
      appliquer(*f, lot);
    }
  });
}

void FileEffacableDifferee::attendre() {
  // Nothing handed over since the last wait: the thread has nothing of this queue's to apply, and
  // its lock (an atomic on each pop of the tip loop) is not taken.
  if (confie_) {
    partage_->fil.attendre();
    confie_ = false;
  }
  // The last, partial lot is applied here rather than by one more task.
  appliquer(*file_, lot_);
  lot_.clear();
}

Priorite priorite_id_canonique(const Coeur& g, EdgeId e) {
  if (!canonique(g, e)) return {};
  return {true, static_cast<double>(e.id)};
}

Priorite priorite_longueur_canonique(const Coeur& g, EdgeId e) {
  if (!canonique(g, e)) return {};
  return {true, static_cast<double>(g.length_edge(e))};
}

Priorite priorite_couverture_canonique(const Coeur& g, EdgeId e) {
  if (!canonique(g, e)) return {};
  const auto l = g.length_edge(e);
  if (l == 0) return {};
  return {true, static_cast<double>(couverture_brute(g, e)) / static_cast<double>(l)};
}

void evaluer_en_parallele(std::span<const EdgeId> aretes, const std::function<std::optional<double>(EdgeId)>& evaluer,
                          const std::function<void(std::size_t, double)>& f) {
  // Slices of 1 Mi edges keep the scratch array at 16 MiB whatever the graph.
  constexpr std::size_t TRANCHE = std::size_t{1} << 20;
  std::vector<std::optional<double>> p(std::min(TRANCHE, aretes.size()));
  for (std::size_t debut = 0; debut < aretes.size(); debut += TRANCHE) {
    const std::size_t n = std::min(TRANCHE, aretes.size() - debut);
    core_types::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096),
                             [&](const tbb::blocked_range<std::size_t>& r) {
                               for (std::size_t i = r.begin(); i != r.end(); ++i) p[i] = evaluer(aretes[debut + i]);
                             });
    for (std::size_t i = 0; i < n; ++i)
      if (p[i]) f(debut + i, *p[i]);
  }
}

namespace {

class Gestionnaire : public core_graph::EventHandler {
 public:
  Gestionnaire(std::shared_ptr<EtatFilePersistante> etat, FonctionPriorite priorite, const Coeur& coeur)
      : etat_(std::move(etat)), priorite_(priorite), coeur_(&coeur) {}
  std::string debug() const override { return "FilePersistante"; }
  std::string_view name() const override { return "PersistentProcessingAlgorithm"; }
  bool is_active() const override { return etat_->actif; }
  bool is_thread_safe() const override { return false; }
  void handle_add_edge(EdgeId e) override {
    Emprunt x(etat_->emprunte);
    if (!etat_->actif || !etat_->lancee) return;
    if (const auto p = priorite_(*coeur_, e)) etat_->editions.inserer(e, *p);
  }
  void handle_delete_edge(EdgeId e) override {
    Emprunt x(etat_->emprunte);
    if (etat_->actif) etat_->editions.effacer(e);
  }
  // Only canonical edges are queued (every priority function says so, and an edge keeps its
  // conjugate for life): of a pair, the smaller one. The other's priority is none, and its
  // erasure would change nothing yet cost the reader a table read when the edits are applied.
  void handle_add_edge_pair(EdgeId e, EdgeId ce) override { handle_add_edge(std::min(e, ce)); }
  void handle_delete_edge_pair(EdgeId e, EdgeId ce) override {
    Emprunt x(etat_->emprunte);
    if (etat_->actif) etat_->editions.effacer(std::min(e, ce));
  }

 private:
  std::shared_ptr<EtatFilePersistante> etat_;
  FonctionPriorite priorite_;
  const Coeur* coeur_;
};

}  // namespace

FilePersistante::FilePersistante(Graphe& graphe, FonctionPriorite priorite)
    : etat_(std::make_shared<EtatFilePersistante>()), priorite_(priorite) {
  graphe.add_action_handler(std::make_unique<Gestionnaire>(etat_, priorite_, graphe.core()));
}

FilePersistante::~FilePersistante() {
  if (!etat_) return;  // moved from
  Emprunt x(etat_->emprunte);
  etat_->actif = false;
  etat_->editions.attendre();
  etat_->file.liberer();
}

void FilePersistante::lancer(const Coeur& g, bool remplir, const std::function<bool(EdgeId)>& filtre) {
  Emprunt x(etat_->emprunte);
  if (!etat_->lancee) {
    etat_->lancee = true;
    remplir = true;
  }
  etat_->editions.attendre();
  if (!remplir) return;
  etat_->file.vider();
  const std::vector<EdgeId> aretes = g.edges();
  const FonctionPriorite priorite = priorite_;
  std::vector<std::pair<EdgeId, double>> entrees;
  evaluer_en_parallele(
      aretes,
      [&](EdgeId e) -> std::optional<double> {
        if (!filtre(e)) return std::nullopt;
        const Priorite p = priorite(g, e);
        if (!p) return std::nullopt;
        return *p;
      },
      [&](std::size_t i, double p) { entrees.emplace_back(aretes[i], p); });
  etat_->file.remplir(entrees);
}

std::optional<EdgeId> FilePersistante::extraire() {
  Emprunt x(etat_->emprunte);
  etat_->editions.attendre();
  const auto t = etat_->file.retirer_tete();
  if (!t) return std::nullopt;
  return t->second;
}

std::optional<EdgeId> FilePersistante::extraire(std::span<EdgeId> a_venir, std::size_t& n) {
  Emprunt x(etat_->emprunte);
  etat_->editions.attendre();
  const auto t = etat_->file.retirer_tete();
  // Read while no edit is pending: the queue's thread is not touching the queue.
  n = etat_->file.a_venir(a_venir);
  if (!t) return std::nullopt;
  return t->second;
}

}  // namespace orvan::graphasm::simplification
