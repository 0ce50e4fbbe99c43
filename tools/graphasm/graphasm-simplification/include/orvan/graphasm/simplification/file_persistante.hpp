// The candidate queue that tip removal and conditional edge removal share: filled from the graph
// once, then kept in step with it by a handler that queues new edges and erases deleted ones.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "orvan/graphasm/simplification/file_effacable.hpp"
#include "orvan/graphasm/simplification/graphe.hpp"

namespace orvan::graphasm::simplification {

// An edge's priority, or none (false): the edge is not queued. Read as an optional. Not a
// std::optional<double>, which GCC returns by storing its flag byte and loading it back as a
// word: a load that cannot be served from the pending store waits for every older store to
// reach the cache, and the handler runs right after the records a gluing writes into cold slots.
struct Priorite {
  bool admise = false;
  double valeur = 0.0;
  explicit operator bool() const { return admise; }
  double operator*() const { return valeur; }
};

// Every priority function queues only canonical edges.
using FonctionPriorite = Priorite (*)(const Coeur&, EdgeId);
Priorite priorite_id_canonique(const Coeur& g, EdgeId e);
Priorite priorite_longueur_canonique(const Coeur& g, EdgeId e);
Priorite priorite_couverture_canonique(const Coeur& g, EdgeId e);

// Calls `f`(i, priority) in ascending i for every edge aretes[i] to which `evaluer` gives a
// priority. `evaluer` only reads the graph: it runs on the pool over slices of the list, and the
// calls of `f` follow on the calling thread in list order, so a queue filled by `f` is the same
// for any number of threads.
void evaluer_en_parallele(std::span<const EdgeId> aretes, const std::function<std::optional<double>(EdgeId)>& evaluer,
                          const std::function<void(std::size_t, double)>& f);

struct EtatFilePersistante {
  FileEffacable file;
  // The handler's edits, applied by their own thread while the queue waits for its next reader.
  FileEffacableDifferee editions{file};
  bool lancee = false;
  bool actif = true;
  bool emprunte = false;
};

class FilePersistante {
 public:
  FilePersistante(Graphe& graphe, FonctionPriorite priorite);
  ~FilePersistante();
  FilePersistante(FilePersistante&&) = default;
  FilePersistante& operator=(FilePersistante&&) = delete;
  FilePersistante(const FilePersistante&) = delete;
  FilePersistante& operator=(const FilePersistante&) = delete;

  // The first call always fills the queue from the graph; later calls only when asked.
  void lancer(const Coeur& g, bool remplir, const std::function<bool(EdgeId)>& filtre);
  std::optional<EdgeId> extraire();
  // As extraire, and the n <= a_venir.size() edges that should leave next go to a_venir (a
  // hint: some may be gone or overtaken by then).
  std::optional<EdgeId> extraire(std::span<EdgeId> a_venir, std::size_t& n);
  // A cache hint for the queue's entry of an edge whose erasure is to come (the stamp it reads
  // when the edits are applied before the next pop). Only between extraire and the next edit:
  // the queue's thread is not applying edits then. Forced inline (a call is dropped as free of
  // effects).
  [[gnu::always_inline]] void indiquer(EdgeId e) const { etat_->file.indiquer(e); }
  std::size_t len() const {
    etat_->editions.attendre();
    return etat_->file.len();
  }

 private:
  std::shared_ptr<EtatFilePersistante> etat_;
  FonctionPriorite priorite_;
};

}  // namespace orvan::graphasm::simplification
