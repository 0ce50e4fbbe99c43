#include "orvan/graphasm/simplification/mismatch_correction.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <exception>
#include <memory>
#include <set>
#include <tuple>

#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/format_g6.hpp"
#include "orvan/graphasm/core_types/lectures.hpp"
#include "orvan/graphasm/core_types/nucl.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"
#include "orvan/graphasm/paired_info/kmer_mapper.hpp"
#include "orvan/graphasm/paired_info/pair_info_count.hpp"
#include "orvan/graphasm/paired_info/sequence_mapper.hpp"
#include "orvan/graphasm/simplification/compressor.hpp"
#include "orvan/graphasm/simplification/messages.hpp"

namespace orvan::graphasm::simplification::mismatch_correction {

namespace {
constexpr std::uint64_t LIMITE_U32 = std::uint64_t{1} << 32;

// Upper-case C G T code 1 2 3; any other byte counts as A (0).
constexpr base::nucleotide::CodeTable CODES_LECTURE =
    base::nucleotide::two_bit_table({.lower_case = false, .u_as_t = false, .other = 0});
unsigned code_lecture(char c) { return CODES_LECTURE[static_cast<unsigned char>(c)]; }
bool est_acgt(char c) { return core_types::is_acgt(c); }
char lettre(const Coeur& g, EdgeId e, std::uint64_t p) { return "ACGT"[g.edge_data(e).sequence.get(p)]; }

// The read's letters from `dl` that are not the edge's from `da` (or not A, C, G or T), over n
// letters, the edge's read 32 at a time; the count stops once it is past `borne`.
std::uint64_t erreurs_alignees(std::string_view lecture, std::uint64_t dl, const core_types::Sequence& sequence,
                               std::uint64_t da, std::uint64_t n, std::uint64_t borne) {
  std::uint64_t erreurs = 0;
  for (std::uint64_t i = 0; i < n && erreurs <= borne; i += 32) {
    const std::uint64_t mot = sequence.mot_a(da + i);
    const std::uint64_t m = std::min<std::uint64_t>(32, n - i);
    for (std::uint64_t j = 0; j < m; ++j) {
      const char c = lecture[dl + i + j];
      erreurs += !est_acgt(c) || c != "ACGT"[(mot >> (2 * j)) & 3];
    }
  }
  return erreurs;
}

// The letters an aligned read counts on its edge (its aligned length plus K), or 0 when it counts
// none: lengths that differ on the read and on the edge, or more than K / 3 letters unlike the
// edge's. An alignment past the edge's or the read's end stops the run.
std::uint64_t lettres_comptees(std::string_view lecture, const Alignement& a, const Coeur& g, std::uint64_t K) {
  if (a.fin_lecture - a.debut_lecture != a.fin_arete - a.debut_arete) return 0;
  const std::uint64_t n = a.fin_lecture - a.debut_lecture + K;
  const auto& sequence = g.edge_data(a.arete).sequence;
  if (a.debut_arete + n > sequence.len() || a.debut_lecture + n > lecture.size())
    core_types::abandon("position alignee dans l'arete");
  return erreurs_alignees(lecture, a.debut_lecture, sequence, a.debut_arete, n, K / 3) > K / 3 ? 0 : n;
}

std::string texte_comptes(const StatsArete* stats, std::uint64_t p) {
  Comptes c{};
  if (stats != nullptr && p < LIMITE_U32) {
    const auto it = stats->find(static_cast<std::uint32_t>(p));
    if (it != stats->end()) c = it->second;
  }
  return fmt::format("[{}, {}, {}, {}]", c[0], c[1], c[2], c[3]);
}
}  // namespace

namespace {
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

// Marks the nucleotides in which a replacement b differs from the window a it replaced, when the
// differences are few and not crowded at either end.
// `marquer`(edge) once, then `marquer`(edge, position) for each position.
template <class Lieu, class Marquer>
void candidat_de_paire(const core_types::RtSeq& a, const core_types::RtSeq& b, const Lieu& lieu, Marquer&& marquer) {
  if (!lieu) return;
  const std::size_t k = b.len();
  std::size_t d = 0;
  std::size_t quarts[4] = {};
  for (std::size_t i = 0; i < k; ++i) {
    if (a.get(i) == b.get(i)) continue;
    ++d;
    ++quarts[4 * i / k];
  }
  if (d < 1 || d > k / 3 || quarts[0] > k / 6 || quarts[3] > k / 6) return;
  marquer(lieu->first.id);
  for (std::size_t i = 0; i < k; ++i) {
    if (a.get(i) != b.get(i) && lieu->second + i < LIMITE_U32)
      marquer(lieu->first.id, static_cast<std::uint32_t>(lieu->second + i));
  }
}

// Adds to the candidates in the order of the marks.
struct Marqueur {
  Candidats* r;
  std::unordered_set<std::uint32_t>* courant = nullptr;
  void operator()(std::uint64_t e) { courant = &(*r)[e]; }
  void operator()(std::uint64_t, std::uint32_t p) { courant->insert(p); }
};

// A mark of one edge (no position) or of one position of the edge last marked.
struct Marque {
  std::uint64_t arete;
  std::uint32_t position;
  bool seule;
};
}  // namespace

Candidats collecter_candidats(std::span<const std::pair<core_types::RtSeq, core_types::RtSeq>> paires,
                              const Localiser& localiser) {
  Candidats r;
  Marqueur m{&r};
  for (const auto& [a, b] : paires) candidat_de_paire(a, b, localiser(b), m);
  return r;
}

Candidats collecter_candidats(const paired_info::EdgeIndex& index, const paired_info::KmerMap& carte) {
  const std::size_t k = carte.k();
  // Lots of pairs in the map's order: the lookups and comparisons of a lot on the pool, each
  // range's marks kept apart, then added in the lot's order (as one pass over the map would).
  constexpr std::size_t LOT = std::size_t{1} << 16, PORTION = 2048;
  std::vector<std::pair<core_types::CleKmer, core_types::CleKmer>> lot;
  lot.reserve(LOT);
  std::vector<std::vector<Marque>> marques((LOT + PORTION - 1) / PORTION);
  Candidats r;
  Marqueur m{&r};
  const auto traiter = [&] {
    const std::size_t portions = (lot.size() + PORTION - 1) / PORTION;
    core_types::parallel_for(std::size_t{0}, portions, [&](std::size_t j) {
      auto& sortie = marques[j];
      sortie.clear();
      const auto marquer = overloaded{
          [&](std::uint64_t e) {
            sortie.push_back({e, 0, true});
          },
          [&](std::uint64_t e, std::uint32_t p) {
            sortie.push_back({e, p, false});
          },
      };
      const std::size_t fin = std::min(lot.size(), (j + 1) * PORTION);
      for (std::size_t i = j * PORTION; i < fin; ++i) {
        const core_types::RtSeq a(lot[i].first.mots, k), b(lot[i].second.mots, k);
        candidat_de_paire(a, b, index.get_cle(b.cle()), marquer);
      }
    });
    for (std::size_t j = 0; j < portions; ++j)
      for (const Marque& x : marques[j]) x.seule ? m(x.arete) : m(x.arete, x.position);
    lot.clear();
  };
  carte.pour_chaque([&](const core_types::CleKmer& a, const core_types::CleKmer& b) {
    lot.emplace_back(a, b);
    if (lot.size() == LOT) traiter();
  });
  traiter();
  return r;
}

void traiter_lecture(std::string_view lecture, std::span<const Alignement> chemin, const Coeur& g,
                     const Candidats& candidats, Statistiques& stats, std::uint64_t K) {
  if (chemin.size() != 1) return;
  const Alignement& a = chemin[0];
  const auto it = candidats.find(a.arete.id);
  if (it == candidats.end()) return;
  const std::uint64_t n = lettres_comptees(lecture, a, g, K);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t p = a.debut_arete + i;
    if (p >= LIMITE_U32 || !it->second.contains(static_cast<std::uint32_t>(p))) continue;
    ++stats[a.arete.id][static_cast<std::uint32_t>(p)][code_lecture(lecture[a.debut_lecture + i])];
  }
}

void traiter_lecture(std::string_view lecture, const paired_info::BasicSequenceMapper& mappeur, const Coeur& g,
                     const Candidats& candidats, Statistiques& stats, std::uint64_t K) {
  if (candidats.empty()) return;  // nothing to count: the read need not be mapped
  const paired_info::MappingPath p = mappeur.map_sequence(lecture);
  if (p.len() != 1) return;
  const auto& r = p.ranges[0];
  const Alignement a{p.edges[0], r.read_range.start_pos, r.read_range.end_pos, r.edge_range.start_pos,
                     r.edge_range.end_pos};
  traiter_lecture(lecture, std::span<const Alignement>(&a, 1), g, candidats, stats, K);
}

namespace {
// The candidate positions of each candidate edge, ascending, to tell from a read's first mapped
// window whether any of them lies under the read.
class PositionsTriees {
 public:
  explicit PositionsTriees(const Candidats& candidats) {
    for (const auto& [e, positions] : candidats) {
      auto& v = par_arete_[e];
      v.assign(positions.begin(), positions.end());
      std::sort(v.begin(), v.end());
    }
  }
  // The candidate positions of edge e, ascending (none when e is no candidate edge).
  const std::vector<std::uint32_t>* de(std::uint64_t e) const {
    const auto it = par_arete_.find(e);
    return it == par_arete_.end() ? nullptr : &it->second;
  }
  // Whether edge e holds a candidate in [debut, debut + n).
  bool dans(std::uint64_t e, std::uint64_t debut, std::uint64_t n) const {
    const auto it = par_arete_.find(e);
    if (it == par_arete_.end() || debut >= LIMITE_U32) return false;
    const auto& v = it->second;
    const auto p = std::lower_bound(v.begin(), v.end(), static_cast<std::uint32_t>(debut));
    return p != v.end() && *p - debut < n;
  }

 private:
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> par_arete_;
};

// A read counts only when it maps as one range on one edge, the range starting at its first
// mapped window, and the nucleotides counted lie on the edge from that window's offset to at
// most the read's end: a mapping that gains a second range, or whose first range covers no
// candidate, is stopped there.
struct Filtre {
  const PositionsTriees* positions;
  std::size_t longueur;  // of the read
  static bool arreter(const void* contexte, const paired_info::MappingPath& p) {
    const auto& f = *static_cast<const Filtre*>(contexte);
    if (p.len() != 1) return true;
    const auto& r = p.ranges[0];
    return !f.positions->dans(p.edges[0].id, r.edge_range.start_pos, f.longueur - r.read_range.start_pos);
  }
};

// The counts of a read that maps as one range on one edge.
void compter_chemin(std::string_view lecture, const paired_info::MappingPath& chemin, const Coeur& g,
                    const PositionsTriees& positions, Statistiques& stats, std::uint64_t K) {
  if (chemin.len() != 1) return;
  const auto& r = chemin.ranges[0];
  const Alignement a{chemin.edges[0], r.read_range.start_pos, r.read_range.end_pos, r.edge_range.start_pos,
                     r.edge_range.end_pos};
  // As traiter_lecture counts it, the candidates under the read taken from the edge's sorted
  // positions instead of each of the read's letters looked up among them (in the same order).
  const std::vector<std::uint32_t>* sous = positions.de(a.arete.id);
  if (sous == nullptr) return;
  const std::uint64_t n = lettres_comptees(lecture, a, g, K);
  if (n == 0 || a.debut_arete >= LIMITE_U32) return;
  StatsArete* comptes = nullptr;  // the edge's entry is made by its first count
  for (auto p = std::lower_bound(sous->begin(), sous->end(), static_cast<std::uint32_t>(a.debut_arete));
       p != sous->end() && *p - a.debut_arete < n; ++p) {
    if (comptes == nullptr) comptes = &stats[a.arete.id];
    ++(*comptes)[*p][code_lecture(lecture[a.debut_lecture + (*p - a.debut_arete)])];
  }
}

void compter_brin(std::string_view lecture, const paired_info::BasicSequenceMapper::Premiere& premiere,
                  const paired_info::BasicSequenceMapper& mappeur, const Coeur& g, const PositionsTriees& positions,
                  paired_info::MappingPath& chemin, Statistiques& stats, std::uint64_t K) {
  const Filtre f{&positions, lecture.size()};
  if (!mappeur.map_sequence_dans(lecture, premiere, chemin, &Filtre::arreter, &f)) return;
  compter_chemin(lecture, chemin, g, positions, stats, K);
}

// The same counts from the read's whole mapping, left in `chemin`: the filter stops a mapping only
// when its result would fail the filter's test (ranges are only added, a range's start never
// moves), so the test made on the result lets through the same reads.
void compter_brin_entier(std::string_view lecture, const paired_info::BasicSequenceMapper::Premiere& premiere,
                         const paired_info::BasicSequenceMapper& mappeur, const Coeur& g,
                         const PositionsTriees& positions, paired_info::MappingPath& chemin, Statistiques& stats,
                         std::uint64_t K) {
  mappeur.map_sequence_dans(lecture, premiere, chemin);
  const Filtre f{&positions, lecture.size()};
  if (chemin.len() != 1 || Filtre::arreter(&f, chemin)) return;
  compter_chemin(lecture, chemin, g, positions, stats, K);
}

// A range of reads' mates, mapped whole as the pair passes map them, in read order: first mates
// in mots[0], second mates in mots[1] (each after its length), each path as ecrire_chemin writes
// it.
struct MatesDeTranche {
  std::array<std::vector<std::uint32_t>, 2> mots;
  bool trop_grand = false;  // a value past 32 bits: nothing is kept
  void ecrire(unsigned mate, std::uint64_t x) {
    trop_grand |= x > UINT32_MAX;
    mots[mate].push_back(static_cast<std::uint32_t>(x));
  }
  void ecrire(unsigned mate, const paired_info::MappingPath& p) {
    trop_grand |= !paired_info::ecrire_chemin(mots[mate], p);
  }
};

// The ranges' mates joined in pair order, each range's words let go once read.
void joindre_mates(std::vector<MatesDeTranche>& mates, paired_info::PairesDejaMappees& d) {
  if (std::any_of(mates.begin(), mates.end(), [](const MatesDeTranche& t) { return t.trop_grand; })) return;
  std::array<std::size_t, 2> tranche{}, mot{};
  const auto suivant = [&](unsigned mate) -> const std::vector<std::uint32_t>& {
    while (mot[mate] == mates[tranche[mate]].mots[mate].size()) {
      std::vector<std::uint32_t>().swap(mates[tranche[mate]].mots[mate]);
      if (++tranche[mate] == mates.size()) core_types::abandon("assertion failed: chaque paire a ses deux mates");
      mot[mate] = 0;
    }
    return mates[tranche[mate]].mots[mate];
  };
  paired_info::MappingPath p1, p2;
  for (std::size_t j = 0; j < d.n; ++j) {
    const auto& premiers = suivant(0);  // before mot[0] is read: moving on sets it
    mot[0] = paired_info::lire_chemin(premiers, mot[0], p1);
    const auto& seconds = suivant(1);
    const std::uint64_t longueur2 = seconds[mot[1]++];
    mot[1] = paired_info::lire_chemin(seconds, mot[1], p2);
    d.paires.ajouter(p1, p2, longueur2);
  }
  d.paires.terminer();
}
}  // namespace

Statistiques collecter_statistiques(const core_types::Source& source, const paired_info::BasicSequenceMapper& mappeur,
                                    const Coeur& g, const Candidats& candidats, std::uint64_t K,
                                    paired_info::PairesDejaMappees* paires) {
  if (candidats.empty()) return {};  // nothing to count: no read need be mapped
  const PositionsTriees positions(candidats);
  const auto tranches = source.tranches(20000);
  std::vector<Statistiques> partielles(tranches.size());
  const bool garder = paires != nullptr && paires->premiere + paires->n <= source.len();
  std::vector<MatesDeTranche> mates(garder ? tranches.size() : 0);
  core_types::parallel_for(std::size_t{0}, tranches.size(), [&](std::size_t i) {
    // Reads in lots, each read then its reverse complement: the first windows of a lot's strands
    // are looked up together, so that their cache misses overlap.
    constexpr std::size_t LOT = 16;
    std::array<std::string, LOT> brins;
    std::array<std::string_view, LOT> vues;
    std::array<paired_info::BasicSequenceMapper::Premiere, LOT> premieres;
    std::array<std::size_t, LOT> numeros{};  // a read's number, in its forward strand's room
    paired_info::MappingPath chemin;
    std::string second;  // a second mate as the pair passes read it
    if (garder) {
      // Room for the range's mates at once: a path of one entry is six words.
      const auto dans = [&](std::size_t debut, std::size_t fin) {
        const std::size_t haut = std::min(fin, tranches[i].second), bas = std::max(debut, tranches[i].first);
        return haut > bas ? haut - bas : 0;
      };
      mates[i].mots[0].reserve(6 * dans(0, paires->n));
      mates[i].mots[1].reserve(7 * dans(paires->premiere, paires->premiere + paires->n));
    }
    try {
      auto lecteur = source.lecteur(tranches[i].first, tranches[i].second);
      std::size_t numero = tranches[i].first;
      bool encore = true;
      while (encore) {
        std::size_t m = 0;
        while (m < LOT && (encore = lecteur.lire(brins[m]).has_value())) {
          base::nucleotide::reverse_complement_into(brins[m], brins[m + 1], core_types::nucl_tables::kMajuscules);
          vues[m] = brins[m];
          vues[m + 1] = brins[m + 1];
          numeros[m] = numero++;
          m += 2;
        }
        mappeur.chercher_premieres(std::span(vues.data(), m), std::span(premieres.data(), m));
        for (std::size_t j = 0; j < m; j += 2) {
          const std::size_t x = numeros[j];
          const bool premier = garder && x < paires->n;
          const bool seconde = garder && x >= paires->premiere && x - paires->premiere < paires->n;
          // The strand that is the read as a second mate, when it is one of the two counted here.
          std::size_t brin_second = LOT;
          if (seconde) {
            second = brins[j];
            if (paires->inverser) core_types::complement_inverse_en_place(second);
            if (second == brins[j]) {
              brin_second = j;
            } else if (second == brins[j + 1]) {
              brin_second = j + 1;
            }
          }
          for (std::size_t b = j; b < j + 2; ++b) {
            const bool comme_premier = premier && b == j;
            if (!comme_premier && b != brin_second) {
              compter_brin(brins[b], premieres[b], mappeur, g, positions, chemin, partielles[i], K);
              continue;
            }
            compter_brin_entier(brins[b], premieres[b], mappeur, g, positions, chemin, partielles[i], K);
            if (comme_premier) mates[i].ecrire(0, chemin);
            if (b == brin_second) {
              mates[i].ecrire(1, brins[b].size());
              mates[i].ecrire(1, chemin);
            }
          }
          if (seconde && brin_second == LOT) {
            // Letters the reverse complement counted here keeps and the pair passes turn to N.
            mappeur.map_sequence_dans(second, chemin);
            mates[i].ecrire(1, second.size());
            mates[i].ecrire(1, chemin);
          }
        }
      }
    } catch (const std::exception& e) {
      core_types::abandon(fmt::format("relecture mismatch correction: {}", e.what()));
    }
  });
  if (garder) joindre_mates(mates, *paires);
  Statistiques total;
  for (const auto& s : partielles) fusionner(total, s);
  return total;
}

Statistiques& fusionner(Statistiques& a, const Statistiques& b) {
  for (const auto& [e, positions] : b) {
    auto& cible = a[e];
    for (const auto& [p, c] : positions) {
      auto& x = cible[p];
      for (int i = 0; i < 4; ++i) x[i] += c[i];
    }
  }
  return a;
}

std::vector<std::pair<std::uint64_t, unsigned>> trouver_mismatches(const Coeur& g, EdgeId e, const StatsArete* stats,
                                                                   std::uint64_t K) {
  std::vector<std::pair<std::uint64_t, unsigned>> r;
  if (stats == nullptr) return r;
  const std::uint64_t L = g.length_edge(e);
  // A position without counts never holds a mismatch (0 > 2 x 0 + 1 fails) and moves the walk on
  // by one: the walk goes from counted position to counted position, in ascending order.
  std::vector<std::uint32_t> comptees;
  comptees.reserve(stats->size());
  for (const auto& [p, c] : *stats)
    if (p >= K && p < L) comptees.push_back(p);
  std::sort(comptees.begin(), comptees.end());
  const auto& sequence = g.edge_data(e).sequence;
  for (auto it = comptees.begin(); it != comptees.end();) {
    const std::uint64_t p = *it;
    const Comptes& c = stats->at(*it);
    unsigned m = 0;
    for (unsigned i = 1; i < 4; ++i)
      if (c[i] > c[m]) m = i;
    const unsigned n = sequence.get(p);
    if (static_cast<double>(c[m]) > 2.0 * static_cast<double>(c[n]) + 1.0) {
      r.emplace_back(p, m);
      it = std::lower_bound(it, comptees.end(), p + K + 1);
    } else {
      ++it;
    }
  }
  return r;
}

EdgeId corriger_nucleotide(Graphe& g, EdgeId c, std::uint64_t p, unsigned m, std::uint64_t K) {
  if (p < K) core_types::abandon("assertion failed: position >= k");
  const Coeur& coeur = g.core();
  if (p + 1 < coeur.length_edge(c)) c = g.split_edge(c, p + 1).first;
  EdgeId gauche = c;
  if (p > K) std::tie(gauche, c) = g.split_edge(c, p - K);
  const std::string s = coeur.edge_data(c).sequence.to_string_seq();
  if (s.size() != 2 * K + 1) core_types::abandon("position corrigee dans l'arete");
  const std::string t = s.substr(0, K) + "ACGT"[m] + s.substr(K + 1);
  core_graph::TE d;
  d.sequence = core_types::Sequence::depuis_texte(t);
  const EdgeId copie = g.add_edge(coeur.edge_start(c), coeur.edge_end(c), std::move(d));
  const EdgeId collee = g.glue_edges(c, copie);
  return p > K ? gauche : collee;
}

EdgeId corriger_nucleotides(Graphe& g, EdgeId e, const std::vector<std::pair<std::uint64_t, unsigned>>& liste,
                            std::uint64_t K, BilanMismatch& bilan, bool trace, const StatsArete* stats) {
  const Coeur& coeur = g.core();
  for (const auto& [p, m] : liste) {
    const char ancienne = lettre(coeur, e, p), nouvelle = "ACGT"[m];
    if (trace)
      ecrire_erreur(fmt::format("  [mismatch] arete {} ({} nt) position {} : {} -> {} (comptes {})\n", e.id,
                                coeur.edge_data(e).sequence.len(), p, ancienne, nouvelle, texte_comptes(stats, p)));
    bilan.corrections.push_back({e, p, ancienne, nouvelle});
  }
  // From the end backwards: the remaining positions lie in the part that stays in front.
  EdgeId c = e;
  for (auto it = liste.rbegin(); it != liste.rend(); ++it) c = corriger_nucleotide(g, c, it->first, it->second, K);
  return c;
}

std::uint64_t corriger_toutes_les_aretes(Graphe& g, std::uint64_t K, const Statistiques& stats, BilanMismatch& bilan) {
  const bool trace = variable_presente("GASM_TRACE_MISMATCH");
  const Coeur& coeur = g.core();
  std::set<EdgeId> a_voir;
  for (EdgeId e : coeur.edges()) {
    if (!a_voir.contains(coeur.conjugate_edge(e))) a_voir.insert(e);
  }
  std::uint64_t total = 0;
  for (EdgeId e : a_voir) {
    if (!coeur.contains_edge(e) || stats.empty()) continue;
    const auto it = stats.find(e.id);
    if (it == stats.end() || CompressingProcessor::est_boucle(coeur, e)) continue;
    const auto liste = trouver_mismatches(coeur, e, &it->second, K);
    if (liste.empty()) continue;
    EdgeId c = corriger_nucleotides(g, e, liste, K, bilan, trace, &it->second);
    const VertexId fin = coeur.edge_end(c);
    if (coeur.contains_vertex(fin) && coeur.can_compress_vertex(fin))
      c = CompressingProcessor::compresser_sans_verification(g, fin);
    if (trace)
      ecrire_erreur(
          fmt::format("  [mismatch] arete {} -> {} ({} nt)\n", e.id, c.id, coeur.edge_data(c).sequence.len()));
    total += liste.size();
  }
  ecrire_erreur("All edges processed\n");
  return total;
}

BilanMismatch corriger_mismatches(Graphe& g, std::uint64_t K, const core_types::Source& source,
                                  std::unique_ptr<paired_info::EdgeIndex>* index_final,
                                  std::unique_ptr<paired_info::PairesDejaMappees>* paires) {
  BilanMismatch bilan;
  const Coeur& coeur = g.core();
  ecrire_erreur("Index refill\n");
  // The windows of reads with errors are mostly absent: the filter, filled by the build, turns them
  // away without the hash.
  auto index =
      std::make_unique<paired_info::EdgeIndex>(paired_info::EdgeIndex::construire(coeur, K, coeur.edges(), true, true));
  std::tie(bilan.index_collisions, bilan.index_invalidees) = index->doublons();
  ecrire_erreur(fmt::format("  [U32/E3] index (k+1)-mers : {} cles, {} insertions en collision, {} cles invalidees\n",
                            index->len(), bilan.index_collisions, bilan.index_invalidees));
  const paired_info::KmerMap secours(K + 1);
  Statistiques stats;
  {
    // The graph's map is borrowed only until the reads are counted, never while edges change.
    auto gestionnaire = g.handler<paired_info::KmerMapper>();
    if (gestionnaire) {
      ecrire_erreur(fmt::format("Normalizing k-mer map. Total {} kmers to process\n", gestionnaire->carte().len()));
      gestionnaire->carte_mut().normalize();
      ecrire_erreur("Normalizing done\n");
    }
    const paired_info::KmerMap& carte = gestionnaire ? gestionnaire->carte() : secours;
    bilan.kmers = carte.len();

    ecrire_erreur("Collect potential mismatches\n");
    Candidats candidats = collecter_candidats(*index, carte);
    bilan.aretes_candidates = candidats.size();
    for (const auto& [e, positions] : candidats) bilan.positions_candidates += positions.size();
    bilan.aretes_total = coeur.edge_count();
    ecrire_erreur(fmt::format(
        "Total {} edges (out of {}) with {} potential mismatch positions ({} positions per edge)\n",
        bilan.aretes_candidates, bilan.aretes_total, bilan.positions_candidates,
        format_g6(static_cast<double>(bilan.positions_candidates) / static_cast<double>(bilan.aretes_candidates))));
    ecrire_erreur("Potential mismatches collected\n");

    // The replaced windows the map holds lead the reads that carry the other letter to the edge.
    const auto mappeur = paired_info::BasicSequenceMapper::avec_kmer_mapper(coeur, *index, carte);
    // The pairs are mapped as the pair passes will map them only through the graph's own map.
    paired_info::PairesDejaMappees* demande = paires != nullptr && gestionnaire ? paires->get() : nullptr;
    stats = collecter_statistiques(source, mappeur, coeur, candidats, K, demande);
    bilan.lectures = 2 * static_cast<std::uint64_t>(source.len());
    ecrire_erreur(fmt::format("Total {} reads processed\n", bilan.lectures));
  }
  const bool sans_doublon = bilan.index_collisions == 0 && bilan.index_invalidees == 0;
  if (index_final == nullptr || !sans_doublon) index.reset();

  bilan.nucleotides_corriges = corriger_toutes_les_aretes(g, K, stats, bilan);
  bool rendu = false;
  if (index && bilan.nucleotides_corriges == 0) {
    *index_final = std::move(index);
    rendu = true;
  }
  index.reset();
  if (paires != nullptr && *paires && (!rendu || !(*paires)->paires.complete())) paires->reset();
  {
    auto gestionnaire = g.handler<paired_info::KmerMapper>();
    bilan.kmers_fin = gestionnaire ? gestionnaire->len() : 0;
  }
  ecrire_erreur(fmt::format("Corrected {} nucleotides\n", bilan.nucleotides_corriges));
  return bilan;
}

std::string format_g6(double x) {
  if (std::isnan(x)) return "-nan";
  if (x == 0.0) return "0";
  const double l = std::floor(std::log10(std::fabs(x)));
  const int e = l >= INT_MAX ? INT_MAX : l <= INT_MIN ? INT_MIN : static_cast<int>(l);
  if (e < -5 || e > 5) {
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char tampon[64];
    const auto fin = std::to_chars(tampon, tampon + sizeof tampon, x, std::chars_format::scientific);
    std::string s(tampon, fin.ptr);  // the shortest text that reads back to x
    const auto pos = s.find('e');
    std::string exposant = s.substr(pos + 1);
    const bool negatif = exposant[0] == '-';
    exposant.erase(0, 1);
    while (exposant.size() > 1 && exposant[0] == '0') exposant.erase(0, 1);
    return s.substr(0, pos + 1) + (negatif ? "-" : "") + exposant;
  }
  return core_types::trim_zeros(fmt::format("{:.{}f}", x, 5 - e));
}

}  // namespace orvan::graphasm::simplification::mismatch_correction
