#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <queue>
#include <string>

#include "indications.hpp"
#include "orvan/base/float_literal.hpp"
#include "orvan/graphasm/simplification/compressor.hpp"
#include "orvan/graphasm/simplification/messages.hpp"
#include "orvan/graphasm/simplification/simplification_pipeline.hpp"

namespace orvan::graphasm::simplification {

namespace {
using Regles = std::vector<SimplificationPipeline::RegleTip>;

double couverture_ec(const SimplificationParams& params) {
  if (params.ec_bound) return *params.ec_bound;
  const auto v = variable("GASM_EC_BOUND");
  if (!v) return 1.0;
  // The decimal notation only: strtod alone would also take blanks before the number and the
  // hexadecimal forms.
  if (!base::is_float_literal(*v)) return 1.0;
  return std::strtod(v->c_str(), nullptr);
}

// The best mean coverage next to the tip: other edges leaving its start or entering its end,
// loops left out. Read from the vertices' lists in place (no copies): this runs for every edge
// the tip queue hands out.
double voisinage(const Coeur& g, EdgeId e) {
  double m = 0.0;
  const VertexId s = g.edge_start(e), t = g.edge_end(e);
  for (EdgeId x : g.vertex(s).outgoing_edges.as_slice()) {
    if (x == e || g.edge_end(x) == s) continue;  // x starts at s
    m = std::max(m, SimplificationPipeline::avg_cov(g, x));
  }
  // The edges entering t are the conjugates of those leaving t's conjugate.
  const VertexId ct = g.conjugate_vertex(t);
  for (EdgeId y : g.vertex(ct).outgoing_edges.as_slice()) {
    const EdgeId x = g.conjugate_edge(y);
    if (x == e || g.edge_end(y) == ct) continue;  // x ends at t, and starts there when y ends at ct
    m = std::max(m, SimplificationPipeline::avg_cov(g, x));
  }
  return m;
}

// True when the tip has neighbours (the edges voisinage reads, loops left out) and no read
// covers any of them: their k-mers come from the previous K's contigs alone. Such a way is no
// evidence against a tip that reads do cover: where copies of a repeat end in contigs of their
// own, the previous K's contig can run from one copy's end into another copy, and clipping the
// copies' own ends leaves that walk as the only way on, to be compressed into a false join.
bool voisines_sans_lecture(const Coeur& g, EdgeId e) {
  bool une = false;
  const VertexId s = g.edge_start(e), t = g.edge_end(e);
  for (EdgeId x : g.vertex(s).outgoing_edges.as_slice()) {
    if (x == e || g.edge_end(x) == s) continue;
    if (couverture_brute(g, x) != 0) return false;
    une = true;
  }
  const VertexId ct = g.conjugate_vertex(t);
  for (EdgeId y : g.vertex(ct).outgoing_edges.as_slice()) {
    const EdgeId x = g.conjugate_edge(y);
    if (x == e || g.edge_end(y) == ct) continue;
    if (couverture_brute(g, x) != 0) return false;
    une = true;
  }
  return une;
}

// `tolerant`: the persistent mode's coverage test, which lets a value four ulps above pass.
// The rules are alternatives; the tests that read least come first (length, then the shape
// around the edge, then the rules that need no neighbour), the answer is the same in any order.
// A tip the rules take stays when reads cover it and none covers its neighbours.
bool acceptee(const Coeur& g, EdgeId e, const Regles& regles, std::uint64_t borne, bool tolerant) {
  const auto l = g.length_edge(e);
  if (l > borne) return false;
  if (!SimplificationPipeline::is_tip_topology(g, e)) return false;
  const double c = SimplificationPipeline::avg_cov(g, e);
  const auto applicable = [&](const SimplificationPipeline::RegleTip& r) {
    if (l > r.longueur_max) return false;
    return !r.couverture_max || (tolerant ? inferieur_ou_egal(c, *r.couverture_max) : c <= *r.couverture_max);
  };
  const auto prise = [&] {
    for (const auto& r : regles)
      if (!r.relative && applicable(r)) return true;
    for (const auto& r : regles)
      if (r.relative && applicable(r) && c <= r.ratio * (voisinage(g, e) + 1.0)) return true;
    return false;
  };
  if (!prise()) return false;
  return couverture_brute(g, e) == 0 || !voisines_sans_lecture(g, e);
}

void tracer(const Coeur& g, EdgeId e) {
  ecrire_erreur(fmt::format("    [tip] suppression len={} cov={}\n", g.length_edge(e), couverture_brute(g, e)));
}

std::vector<EdgeId> mode_tas(Graphe& g, const Regles& regles, std::uint64_t borne, bool trace) {
  using Entree = std::pair<std::uint64_t, std::uint64_t>;  // (length, edge)
  // Shortest first; among equal lengths the larger edge id first.
  const auto apres = [](const Entree& a, const Entree& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  };
  std::priority_queue<Entree, std::vector<Entree>, decltype(apres)> tas(apres);
  const Coeur& c = g.core();
  for (EdgeId e : c.edges()) tas.emplace(c.length_edge(e), e.id);
  const bool cascade = !variable_vaut("GASM_TIP_CASCADE", "0");
  std::vector<EdgeId> retirees;
  while (!tas.empty()) {
    const EdgeId e{tas.top().second};
    tas.pop();
    if (!c.contains_edge(e) || !acceptee(c, e, regles, borne, false)) continue;
    if (trace) tracer(c, e);
    const VertexId s = c.edge_start(e), t = c.edge_end(e);
    g.delete_edge(e);
    retirees.push_back(e);
    if (!cascade) continue;
    for (VertexId v : {s, t}) {
      if (!c.contains_vertex(v)) continue;
      if (const auto n = Compressor::compress_vertex(g, v)) tas.emplace(c.length_edge(*n), n->id);
    }
  }
  return retirees;
}

// Cache hints for a candidate a few pops ahead. Deciding on it reads its record, its conjugate's,
// its end vertex and that vertex's conjugate, and the start vertex (the conjugate of the
// conjugate's end); removing it edits the lists of the start and of the end's conjugate and
// releases its sequence buffer. Each stage reads only what the stage before brought in and hints
// the next level, so the candidate's turn finds them in the caches. Nothing is changed; edges
// already gone are skipped. Forced inline, as the hints of indications.hpp.
template <class V>
[[gnu::always_inline]] inline void indiquer_liste(const V* v) {
  if (v != nullptr && !v->outgoing_edges.en_ligne()) __builtin_prefetch(v->outgoing_edges.as_slice().data(), 1);
}

[[gnu::always_inline]] inline void precharger(const Coeur& g, const FilePersistante& f, EdgeId a, int etape) {
  const auto lus = indiquer_arete(g, a, etape, true);
  if (!lus) return;
  const auto* fin = lus->fin;
  const auto* fin_c = lus->fin_conjuguee;
  const auto* debut = fin_c != nullptr ? g.sommet_present(fin_c->conjugate()) : nullptr;
  const auto* fin_conj = fin != nullptr ? g.sommet_present(fin->conjugate()) : nullptr;
  if (etape == 3) {
    indiquer(debut);
    indiquer_liste(debut);
    indiquer_liste(fin_c);
    indiquer_liste(fin);
    indiquer_liste(fin_conj);
    return;
  }
  // Then the edges around it, which the rules compare it with and the compression after its
  // removal merges: those leaving its ends and their conjugates (the ways in), then their
  // conjugates' records, their end vertices and buffers, and their stamps in the queue (the
  // merged edges' erasures are applied before the next pop, each a read of its stamp).
  for (const auto* v : {debut, fin_c, fin, fin_conj}) {
    if (v == nullptr) continue;
    const auto liste = v->outgoing_edges.as_slice();
    for (std::size_t i = 0; i < liste.size() && i < 4; ++i) {
      if (liste[i] == a) continue;
      const auto* x = g.arete_presente(liste[i]);
      if (etape == 4) {
        indiquer(x);
        continue;
      }
      if (x == nullptr) continue;
      indiquer(g.arete_presente(x->conjugate()));
      indiquer(g.sommet_present(x->end()));
      if (const void* t = x->data.sequence.tampon()) __builtin_prefetch(t);
      f.indiquer(std::min(liste[i], x->conjugate()));  // the queue keeps the smaller of a pair
    }
  }
}

std::vector<EdgeId> mode_persistant(Graphe& g, const Regles& regles, std::uint64_t borne, bool trace,
                                    std::optional<SimplificationPipeline::FileEtRemplissage> file) {
  std::optional<FilePersistante> locale;
  FilePersistante* f = nullptr;
  bool remplir = true;
  if (file) {
    f = file->file;
    remplir = file->remplir;
  } else {
    locale.emplace(g, priorite_longueur_canonique);
    f = &*locale;
  }
  const Coeur& c = g.core();
  const auto ok = [&](EdgeId e) { return SimplificationPipeline::pointe_acceptee(c, e, regles, borne); };
  f->lancer(c, remplir, ok);
  std::vector<EdgeId> retirees;
  // The candidate (ETAPES - s) * PAS - 1 places ahead gets stage s of precharger.
  constexpr std::size_t PAS = 4, ETAPES = 6;
  std::array<EdgeId, ETAPES * PAS> a_venir;
  std::size_t n = 0;
  while (const auto e = f->extraire(a_venir, n)) {
    for (std::size_t etape = 0; etape < ETAPES; ++etape) {
      const std::size_t i = (ETAPES - etape) * PAS - 1;
      if (i < n) precharger(c, *f, a_venir[i], static_cast<int>(etape));
    }
    if (!c.contains_edge(*e) || !ok(*e)) continue;
    if (trace) tracer(c, *e);
    g.delete_edge_and_compress(*e);
    retirees.push_back(*e);
  }
  return retirees;
}
}  // namespace

std::optional<FilePersistante> SimplificationPipeline::file_pointes(Graphe& g) {
  if (variable_vaut("GASM_TIP_PERSISTANT", "0")) return std::nullopt;
  return std::optional<FilePersistante>(std::in_place, g, priorite_longueur_canonique);
}

bool SimplificationPipeline::is_tip_topology(const Coeur& g, EdgeId e) {
  // Each record looked up once (this runs for every edge the tip queue hands out): the edge, its
  // conjugate, the start's conjugate (the conjugate's end: its ways out are the start's ways in),
  // the start, the end and the end's conjugate.
  const auto& r = g.edge(e);
  const auto& sc = g.vertex(g.edge(r.conjugate()).end());
  const auto& s = g.vertex(sc.conjugate());
  const auto& t = g.vertex(r.end());
  const auto& tc = g.vertex(t.conjugate());
  const std::size_t sortant_s = s.outgoing_edges.len(), entrant_s = sc.outgoing_edges.len();
  const std::size_t sortant_t = t.outgoing_edges.len(), entrant_t = tc.outgoing_edges.len();
  const bool libre = entrant_s + sortant_s == 1 || entrant_t + sortant_t == 1;
  return libre && sortant_s + entrant_t >= 3;
}

bool SimplificationPipeline::pointe_acceptee(const Coeur& g, EdgeId e, const std::vector<RegleTip>& regles,
                                             std::uint64_t borne) {
  return acceptee(g, e, regles, borne, true);
}

std::vector<EdgeId> SimplificationPipeline::remove_tips_faithful(Graphe& g, const SimplificationParams& params,
                                                                 bool init, std::optional<FileEtRemplissage> file) {
  const bool trace = variable_presente("GASM_WALK_DEBUG");
  const double ec = couverture_ec(params);
  const std::uint64_t b1 = borne_de_tip(params.read_length, params.k, 3.5);
  Regles regles;
  std::uint64_t borne = b1;
  if (init) {
    regles.push_back({b1, false, 0.0, ec});
  } else {
    const std::uint64_t b2 = borne_de_tip(params.read_length, params.k, 10.0);
    regles.push_back({b1, true, params.rctc, std::nullopt});
    regles.push_back({b2, false, 0.0, ec});
    borne = std::max(b1, b2);
  }
  const FormesDenses denses(g);
  if (variable_vaut("GASM_TIP_PERSISTANT", "0")) return mode_tas(g, regles, borne, trace);
  return mode_persistant(g, regles, borne, trace, file);
}

}  // namespace orvan::graphasm::simplification
