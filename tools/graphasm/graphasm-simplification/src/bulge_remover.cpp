// The two bulge removal strategies, the bulge candidate queue and one tour of bulge removal.
#include "orvan/graphasm/simplification/bulge_remover.hpp"

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <exception>
#include <queue>
#include <string>
#include <vector>

#include "indications.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/simplification/messages.hpp"
#include "orvan/graphasm/simplification/prof.hpp"
#include "orvan/graphasm/simplification/simplification_pipeline.hpp"

namespace orvan::graphasm::simplification {

namespace {
constexpr std::size_t LOT_MAX = 10000;
constexpr std::size_t LOT_PARALLELE = 1000;
constexpr std::size_t TRANCHE_MIN = 512;  // the smallest slice of a batch searched beside the test of the one before

class GestionnaireFileBulles : public core_graph::EventHandler {
 public:
  GestionnaireFileBulles(std::shared_ptr<EtatFileBulles> etat, const Coeur& coeur, std::uint64_t borne)
      : etat_(std::move(etat)), coeur_(&coeur), borne_(borne) {}
  std::string debug() const override { return "GestionnaireFileBulles"; }
  std::string_view name() const override { return "ParallelBulgeRemover"; }
  bool is_active() const override { return etat_->active; }
  bool is_thread_safe() const override { return false; }
  void handle_add_edge(EdgeId e) override {
    Emprunt x(etat_->emprunte);
    if (!etat_->active || !etat_->remplie) return;
    const auto [admise, p] = evaluer_ajout(*coeur_, e, borne_);
    if (admise) etat_->editions.inserer(e, p);
  }
  void handle_delete_edge(EdgeId e) override {
    Emprunt x(etat_->emprunte);
    if (!etat_->active) return;
    etat_->editions.effacer(e);
    etat_->locale.effacer(e);
  }
  // Both queues take only edges no greater than their conjugate (evaluer_ajout refuses the
  // others, the local set is filled from the queue's lots): of a pair, the smaller one.
  void handle_add_edge_pair(EdgeId e, EdgeId ce) override { handle_add_edge(std::min(e, ce)); }
  void handle_delete_edge_pair(EdgeId e, EdgeId ce) override {
    Emprunt x(etat_->emprunte);
    if (!etat_->active) return;
    etat_->editions.effacer(std::min(e, ce));
    etat_->locale.effacer(std::min(e, ce));
  }

 private:
  std::shared_ptr<EtatFileBulles> etat_;
  const Coeur* coeur_;
  std::uint64_t borne_;
};

// The edges touched by the accepted results of one batch: a bit per edge identifier (an eighth
// of a byte table, so the tests of a batch miss the caches less) and the words set, cleared after
// the batch, so the test allocates nothing per result.
class Marques {
 public:
  bool contient(EdgeId e) const { return e.id / 64 < mots_.size() && ((mots_[e.id / 64] >> (e.id % 64)) & 1) != 0; }
  void marquer(EdgeId e) {
    const std::size_t w = e.id / 64;
    if (w >= mots_.size()) mots_.resize(std::max<std::size_t>(w + 1, mots_.size() * 3 / 2), 0);
    if (mots_[w] == 0) posees_.push_back(w);
    mots_[w] |= std::uint64_t{1} << (e.id % 64);
  }
  void effacer() {
    for (std::size_t w : posees_) mots_[w] = 0;
    posees_.clear();
  }

 private:
  std::vector<std::uint64_t> mots_;
  std::vector<std::size_t> posees_;
};

// Cache hints for the gluing of an accepted result a few gluings ahead. A gluing reads its edges'
// records, their conjugates, their end and start vertices (the start is the conjugate of the
// conjugate's end: three dependent reads) and the edges' sequence buffers; each stage reads only
// what the stage before brought in and hints the next level, so the gluing itself finds them in
// the caches. Nothing is changed; edges already gone are skipped. The buffers are brought in for
// writing: the gluing writes the holder count of every buffer it touches (the kept edge's view is
// copied, the glued edge's released), and a line fetched for reading is fetched again to be written.
// Forced inline, with no inner call, as the hints of indications.hpp.
[[gnu::always_inline]] inline void precharger(const Coeur& g, EdgeId e, const std::vector<EdgeId>& chemin, int etape) {
  for (std::size_t i = 0; i <= chemin.size(); ++i) {
    const EdgeId a = i == 0 ? e : chemin[i - 1];
    const auto lus = indiquer_arete(g, a, etape, true);
    if (!lus) continue;
    const auto* fin = lus->fin;
    const auto* fin_c = lus->fin_conjuguee;
    if (fin_c != nullptr) indiquer(g.sommet_present(fin_c->conjugate()));
    if (fin != nullptr && !fin->outgoing_edges.en_ligne()) __builtin_prefetch(fin->outgoing_edges.as_slice().data());
  }
}

// Then the compressions after the gluing: the edges into the start and out of the end (the ways
// into the start are the conjugates of the ways out of its conjugate), their records, buffers and
// ends. Stages 0 to 2; the vertices of the edge were brought in by the stages above.
[[gnu::always_inline]] inline void precharger_voisins(const Coeur& g, EdgeId e, int etape) {
  const auto* r = g.arete_presente(e);
  if (r == nullptr) return;
  const auto* c = g.arete_presente(r->conjugate());
  if (c == nullptr) return;
  for (const auto* v : {g.sommet_present(c->end()), g.sommet_present(r->end())}) {
    if (v == nullptr) continue;
    const auto liste = v->outgoing_edges.as_slice();
    for (std::size_t i = 0; i < liste.size() && i < 4; ++i) {
      const auto* a = g.arete_presente(liste[i]);
      if (etape == 0) {
        indiquer(a);
        continue;
      }
      if (a == nullptr) continue;
      if (etape == 1) {
        indiquer(g.arete_presente(a->conjugate()));
        indiquer(g.sommet_present(a->end()));
        if (const void* t = a->data.sequence.tampon()) __builtin_prefetch(t, 1);  // merged, then released
        continue;
      }
      if (const auto* fin = g.sommet_present(a->end())) indiquer(g.sommet_present(fin->conjugate()));
    }
  }
}

// Whether a dense table of at least 2^20 slots would take at most half its room as pages of its
// records alone (each page holds only its present records, and the table of pages a pointer and a
// byte per 8 slots).
template <class R>
bool creuse(const core_graph::IdStorage<R>& t) {
  const auto& r = t.rangement();
  if (r.est_pagine() || r.longueur() < (std::uint64_t{1} << 20)) return false;
  const std::uint64_t pages = (r.longueur() + 7) / 8;
  return 2 * (t.size() * sizeof(R) + pages * (sizeof(R*) + 1)) <= r.longueur() * sizeof(R);
}

// An accepted result may have lost edges to the compressions of one applied before it.
bool encore_valide(const Coeur& g, EdgeId e, const std::vector<EdgeId>& chemin) {
  if (!g.contains_edge(e)) return false;
  for (EdgeId a : chemin)
    if (!g.contains_edge(a)) return false;
  return true;
}
}  // namespace

std::pair<bool, double> evaluer_ajout(const Coeur& g, EdgeId e, std::uint64_t borne) {
  // The edge's record is looked up once for its conjugate, length, coverage and end.
  const auto& r = g.edge(e);
  const EdgeId c = r.conjugate();
  if (c < e) return {false, 0.0};
  const auto l = g.master().length(r.data);
  const double f = l == 0 ? 0.0 : static_cast<double>(r.data.raw_coverage) / static_cast<double>(l);
  const bool longueur_ok = l == 0 || l <= borne;
  // The tests only read, so their order leaves the answer as it is: the edge's own figures first,
  // then its end (two vertex reads), its start last (through the conjugate's record: three
  // dependent reads). The cut pieces a gluing makes and deletes at once end at a vertex with one
  // way in, and are refused before their start is read.
  if (!longueur_ok || gr_ulp(f, 1000.0) || g.incoming_edge_count(r.end()) < 2 ||
      g.outgoing_edge_count(g.conjugate_vertex(g.edge_end(c))) < 2)
    return {false, f};
  return {true, f};
}

FileBulles::FileBulles(Graphe& g, std::uint64_t borne) : etat_(std::make_shared<EtatFileBulles>()), borne_(borne) {
  g.add_action_handler(std::make_unique<GestionnaireFileBulles>(etat_, g.core(), borne));
}

FileBulles::~FileBulles() {
  Emprunt x(etat_->emprunte);
  etat_->active = false;
  etat_->editions.attendre();
  etat_->file.liberer();
  etat_->locale.liberer();
}

std::shared_ptr<FileBulles> SimplificationPipeline::file_bulles(Graphe& g, std::uint64_t borne) {
  if (variable_vaut("GASM_BR_PARALLEL", "0")) return nullptr;
  return std::make_shared<FileBulles>(g, borne);
}

std::vector<EdgeId> BulgeRemover::remove_bulges(bool projection) {
  Graphe& graphe = *graphe_;
  const Coeur& g = graphe.core();
  std::vector<EdgeId> retirees;
  for (;;) {
    prof::ajouter(prof::N_BULGE_PASSES, 1);
    std::priority_queue<CleCouverture, std::vector<CleCouverture>, ApresCouverture> tas;
    {
      prof::Chrono chrono(prof::NS_BULGE_VIVIER);
      for (EdgeId e : g.edges()) {
        const auto l = g.length_edge(e);
        if (canonique(g, e) && condition_necessaire(g, e) && l <= longueur_max_ && (l == 0 || cov(g, e) <= 1000.0))
          tas.push(CleCouverture::de(g, e));
      }
    }
    const std::size_t candidats = tas.size();
    prof::ajouter(prof::N_BULGE_CANDIDATS, candidats);
    std::uint64_t hors_bornes = 0, sans_chemin = 0, rejet_couverture = 0, bulles = 0;
    while (!tas.empty()) {
      const CleCouverture k = tas.top();
      tas.pop();
      const EdgeId e = k.arete;
      if (!g.contains_edge(e)) continue;
      if (!CleCouverture::de(g, e).meme_arete_inchangee(k)) continue;  // stale
      if (!condition_necessaire(g, e)) continue;
      const ResultatBulle r = chercher_alternative(e);
      if (r.rejet) {
        if (*r.rejet == RejetBulle::HorsBornes) ++hors_bornes;
        if (*r.rejet == RejetBulle::SansChemin) ++sans_chemin;
        if (*r.rejet == RejetBulle::RejetCouverture) ++rejet_couverture;
        continue;
      }
      prof::Chrono chrono(prof::NS_BULGE_PROJ);
      std::optional<std::vector<EdgeId>> produites;
      if (projection) produites = projeter_bulle(graphe, e, r.chemin);
      if (!produites) produites = graphe.delete_edge_and_compress_collect(e);
      retirees.push_back(e);
      ++bulles;
      for (EdgeId n : *produites) {
        if (g.contains_edge(n) && canonique(g, n)) tas.push(CleCouverture::de(g, n));
      }
    }
    if (statistiques_)
      ecrire_erreur(
          fmt::format("    [bulge-stats] candidats={} hors_bornes={} sans_chemin={} rejet_couverture={} "
                      "bulles={}\n",
                      candidats, hors_bornes, sans_chemin, rejet_couverture, bulles));
    if (bulles == 0) return retirees;
  }
}

std::size_t BulgeRemover::traiter_ensemble_local(EtatFileBulles& etat, bool projection, std::vector<EdgeId>& retirees) {
  std::size_t n = 0;
  for (;;) {
    std::optional<FileEffacable::Entree> t;
    {
      Emprunt x(etat.emprunte);
      t = etat.locale.retirer_tete();
    }
    if (!t) return n;
    const EdgeId e = t->second;
    const ResultatBulle r = chercher_alternative(e);
    if (r.rejet) continue;
    coller(*graphe_, e, r.chemin, projection);
    retirees.push_back(e);
    ++n;
  }
}

std::vector<EdgeId> BulgeRemover::remove_bulges_paralleles(FileBulles& file, bool primaire, bool projection) {
  Graphe& graphe = *graphe_;
  const Coeur& g = graphe.core();
  EtatFileBulles& etat = *file.etat();
  bool remplir = primaire;
  {
    Emprunt x(etat.emprunte);
    etat.editions.attendre();
    if (!etat.remplie) {
      etat.remplie = true;
      remplir = true;
    }
    if (remplir) {
      etat.file.vider();
      const std::vector<EdgeId> aretes = g.edges();
      const std::uint64_t borne = file.borne();
      // The emptied queue takes the candidates as one run sorted on the pool: the same order as
      // one insertion each, without a heap of a million entries to climb into and sift out of
      // on this thread.
      std::vector<std::pair<EdgeId, double>> entrees;
      evaluer_en_parallele(
          aretes,
          [&](EdgeId e) -> std::optional<double> {
            const auto [admise, p] = evaluer_ajout(g, e, borne);
            if (!admise) return std::nullopt;
            return p;
          },
          [&](std::size_t i, double p) { entrees.emplace_back(aretes[i], p); });
      etat.file.remplir(entrees);
    }
  }
  const std::size_t candidats = etat.file.len();
  std::uint64_t lots = 0, petits = 0, independantes = 0, interagissantes = 0;
  std::vector<EdgeId> retirees;
  const ParamsAlternative params = params_alternative();
  Marques touchees;
  for (;;) {
    std::vector<EdgeId> lot;
    std::size_t restantes = 0;
    {
      Emprunt x(etat.emprunte);
      etat.editions.attendre();
      if (const auto t = etat.file.tete()) {
        const double p0 = t->first.valeur;
        const double plafond = p0 + std::max(0.2 * p0, 2.0);
        while (lot.size() < LOT_MAX) {
          const auto h = etat.file.tete();
          if (!h || gr_ulp(h->first.valeur, plafond)) break;
          lot.push_back(etat.file.retirer_tete()->second);
        }
      }
      restantes = etat.file.len();
    }
    ++lots;
    std::size_t collees = 0;
    if (lot.size() < LOT_PARALLELE) {
      ++petits;
      {
        Emprunt x(etat.emprunte);
        etat.locale.vider();
        for (EdgeId e : lot) etat.locale.inserer(e, cov(g, e));
      }
      collees = traiter_ensemble_local(etat, projection, retirees);
    } else {
      std::vector<ResultatBulle> resultats(lot.size());
      std::vector<std::size_t> acceptes;
      std::vector<EdgeId> a_part;
      // The interaction test of the results [debut, fin), after those before them: the slices
      // tested one after the other in batch order decide as one pass over the batch would.
      const auto tester = [&](std::size_t debut, std::size_t fin) {
        constexpr std::size_t AVANCE = 8;  // the test reads the conjugates: hinted ahead, within the slice
        for (std::size_t i = debut; i < fin; ++i) {
          if (i + AVANCE < fin && !resultats[i + AVANCE].rejet)
            precharger(g, lot[i + AVANCE], resultats[i + AVANCE].chemin, 0);
          if (resultats[i].rejet) continue;
          const auto& chemin = resultats[i].chemin;
          bool interagit = touchees.contient(lot[i]);
          for (EdgeId a : chemin) interagit = interagit || touchees.contient(a);
          if (interagit) {
            a_part.push_back(lot[i]);
            continue;
          }
          for (EdgeId a : chemin) {
            touchees.marquer(a);
            touchees.marquer(g.conjugate_edge(a));
          }
          touchees.marquer(lot[i]);
          touchees.marquer(g.conjugate_edge(lot[i]));
          acceptes.push_back(i);
        }
      };
      if (recherche_dfs()) {
        for (std::size_t i = 0; i < lot.size(); ++i) resultats[i] = chercher_alternative(lot[i]);
        tester(0, lot.size());
      } else {
        // Each slot is written by one task only, so the results do not depend on the threads.
        const auto chercher = [&](std::size_t debut, std::size_t fin) {
          core_types::parallel_for(tbb::blocked_range<std::size_t>(debut, fin, 64),
                                   [&](const tbb::blocked_range<std::size_t>& r) {
                                     const ParamsAlternative copie = params;
                                     for (std::size_t i = r.begin(); i != r.end(); ++i)
                                       resultats[i] = alternative_standard(g, copie, lot[i]);
                                   });
        };
        // The batch in slices of halving sizes: this thread tests a slice while the pool searches
        // the next one, then joins that search. The test only reads the graph and the slice's
        // finished slots, and nothing is edited before the last slice is tested.
        const auto fin_de_tranche = [n = lot.size()](std::size_t debut) {
          return n - debut < 2 * TRANCHE_MIN ? n : debut + (n - debut) / 2;
        };
        std::size_t debut = 0, fin = fin_de_tranche(0);
        chercher(debut, fin);
        while (debut < lot.size()) {
          const std::size_t suivante = fin < lot.size() ? fin_de_tranche(fin) : fin;
          tbb::task_group recherches;
          if (fin < suivante) recherches.run([&chercher, fin, suivante] { chercher(fin, suivante); });
          // The search reads the slots and the lot: it ends before an error of the test leaves,
          // and its own error (the wait rethrows it) is raised rather than lost in a destructor.
          std::exception_ptr erreur;
          try {
            tester(debut, fin);
          } catch (...) {
            erreur = std::current_exception();
          }
          recherches.wait();
          if (erreur) std::rethrow_exception(erreur);
          debut = fin;
          fin = suivante;
        }
      }
      touchees.effacer();
      independantes += acceptes.size();
      interagissantes += a_part.size();
      {
        Emprunt x(etat.emprunte);
        etat.locale.vider();
        for (EdgeId e : a_part) etat.locale.inserer(e, cov(g, e));
      }
      constexpr std::size_t ETAPES = 7;  // four for the edges of the gluing, three for their neighbours
      for (std::size_t j = 0; j < acceptes.size(); ++j) {
        for (std::size_t d = 1; d <= ETAPES; ++d) {
          if (j + d >= acceptes.size()) break;
          const std::size_t x = acceptes[j + d];
          const int etape = static_cast<int>(ETAPES - d);
          if (etape < 4) {
            precharger(g, lot[x], resultats[x].chemin, etape);
          } else {
            precharger_voisins(g, lot[x], etape - 4);
          }
        }
        const std::size_t i = acceptes[j];
        const EdgeId e = lot[i];
        if (!encore_valide(g, e, resultats[i].chemin)) {
          // Searched again on the changed graph with the results that interacted.
          if (g.contains_edge(e)) {
            Emprunt x(etat.emprunte);
            etat.locale.inserer(e, cov(g, e));
          }
          continue;
        }
        coller(graphe, e, resultats[i].chemin, projection);
        retirees.push_back(e);
        ++collees;
      }
      collees += traiter_ensemble_local(etat, projection, retirees);
    }
    if (collees == 0 && restantes == 0) break;
  }
  if (statistiques_)
    ecrire_erreur(
        fmt::format("    [bulge-stats] parallele primaire={} candidats={} lots={} petits={} "
                    "independantes={} interagissantes={} bulles={}\n",
                    remplir, candidats, lots, petits, independantes, interagissantes, retirees.size()));
  return retirees;
}

std::vector<EdgeId> SimplificationPipeline::remove_bulges_tour(Graphe& g, FileBulles* file, bool primaire,
                                                               std::uint64_t longueur_max,
                                                               double couverture_relative_max,
                                                               double couverture_gardee) {
  if (variable_vaut("GASM_BR_ENABLED", "0")) return {};
  prof::Chrono chrono(prof::NS_BULGES);
  // Unless a handler's map grows with every gluing: the room the turn hands back is then needed.
  // The tables the stages before left sparse are then turned paged before the first gluing, so
  // that the map does not grow beside their dense room until the table's own rule (which counts
  // whole pages of 8 records) turns them partway through.
  const bool grandit = g.un_gestionnaire_grandit();
  if (grandit) g.core_mut().paginer_tables(creuse(g.core().table_aretes()), creuse(g.core().table_sommets()));
  const FormesDenses denses(g, !grandit);
  BulgeRemover remover = BulgeRemover::new_with_delta(g, longueur_max, couverture_relative_max);
  remover.set_couverture_gardee(couverture_gardee);
  remover.set_statistiques(variable_presente("GASM_BULGE_STATS"));
  const bool projection = projection_active();
  if (file != nullptr) return remover.remove_bulges_paralleles(*file, primaire, projection);
  return remover.remove_bulges(projection);
}

}  // namespace orvan::graphasm::simplification
