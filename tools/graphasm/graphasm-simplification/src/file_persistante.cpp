#include "orvan/graphasm/simplification/file_persistante.hpp"

#include <string>
#include <utility>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::simplification {

Emprunt::Emprunt(bool& drapeau) : drapeau_(drapeau) {
  if (drapeau_) core_types::abandon("already borrowed: BorrowMutError");
  drapeau_ = true;
}

std::optional<double> priorite_id_canonique(const Coeur& g, EdgeId e) {
  if (!canonique(g, e)) return std::nullopt;
  return static_cast<double>(e.id);
}

std::optional<double> priorite_longueur_canonique(const Coeur& g, EdgeId e) {
  if (!canonique(g, e)) return std::nullopt;
  return static_cast<double>(g.length_edge(e));
}

std::optional<double> priorite_couverture_canonique(const Coeur& g, EdgeId e) {
  if (!canonique(g, e)) return std::nullopt;
  const auto l = g.length_edge(e);
  if (l == 0) return std::nullopt;
  return static_cast<double>(couverture_brute(g, e)) / static_cast<double>(l);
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
    if (const auto p = priorite_(*coeur_, e)) etat_->file.inserer(e, *p);
  }
  void handle_delete_edge(EdgeId e) override {
    Emprunt x(etat_->emprunte);
    if (etat_->actif) etat_->file.effacer(e);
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
  etat_->file.liberer();
}

void FilePersistante::lancer(const Coeur& g, bool remplir, const std::function<bool(EdgeId)>& filtre) {
  Emprunt x(etat_->emprunte);
  if (!etat_->lancee) {
    etat_->lancee = true;
    remplir = true;
  }
  if (!remplir) return;
  etat_->file.vider();
  for (EdgeId e : g.edges()) {
    if (!filtre(e)) continue;
    if (const auto p = priorite_(g, e)) etat_->file.inserer(e, *p);
  }
}

std::optional<EdgeId> FilePersistante::extraire() {
  Emprunt x(etat_->emprunte);
  const auto t = etat_->file.retirer_tete();
  if (!t) return std::nullopt;
  return t->second;
}

}  // namespace orvan::graphasm::simplification
