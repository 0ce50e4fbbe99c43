#include "orvan/graphasm/paired_info/sequence_mapper.hpp"

#include <tbb/blocked_range.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <span>

#include "orvan/graphasm/core_types/boucle_parallele.hpp"

namespace orvan::graphasm::paired_info {

namespace {
using core_graph::EdgeId;
using core_types::CleKmer;
using core_types::RtSeq;
}  // namespace

FiltreDeCarte::FiltreDeCarte(const KmerMap& carte) : k_(carte.k()) {
  // 16 bits a key: about one absent key in a hundred passes.
  mots_.assign(std::max<std::size_t>(1, carte.len() / 4 + 1), 0);
  // The map's parts on the pool: a word's bits are the union of its keys' whatever their order.
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, carte.parties(), 1), [&](const auto& r) {
    for (std::size_t j = r.begin(); j != r.end(); ++j)
      carte.pour_chaque_de(j, [&](const CleKmer& cle, const CleKmer&) {
        const std::uint64_t h = hacher(cle);
        std::atomic_ref<std::uint64_t>(mots_[case_de(h)]).fetch_or(bits(h), std::memory_order_relaxed);
      });
  });
}

std::uint64_t FiltreDeCarte::hacher(const CleKmer& brute) const {
  // The map compares keys as it stores them: cut to k (the last word masked, in a register).
  core_types::verifier_k(k_);
  const std::size_t n = core_types::rtseq::mots_utiles(k_);
  const std::uint64_t masque = core_types::rtseq::masque_dernier(k_);
  std::uint64_t h = 0x5bd1e9955bd1e995ULL;
  for (std::size_t j = 0; j < n; ++j)
    h = core_types::melanger(h ^ (j + 1 == n ? brute.mots[j] & masque : brute.mots[j])) + core_types::NOMBRE_OR;
  return core_types::melanger(h);
}

std::optional<char> BasicSequenceMapper::lettre(EdgeId e, std::uint64_t p) const {
  const auto& s = g_->edge_data(e).sequence;
  if (p >= s.len()) return std::nullopt;
  return "ACGT"[s.get(p)];
}

void BasicSequenceMapper::etendre_chemin(MappingPath& chemin, EdgeId e, std::uint64_t offset, std::uint64_t s) {
  if (!chemin.edges.empty() && chemin.edges.back() == e) {
    MappingRange& r = chemin.ranges.back();
    if (r.read_range.end_pos == s && offset + 1 >= r.edge_range.end_pos) {
      r.read_range.end_pos = s + 1;
      r.edge_range.end_pos = offset + 1;
      return;
    }
  }
  chemin.edges.push_back(e);
  chemin.ranges.push_back(MappingRange{{s, s + 1}, {offset, offset + 1}});
}

bool BasicSequenceMapper::try_thread(std::string_view fenetre, std::uint64_t s, MappingPath& chemin) const {
  if (chemin.edges.empty()) return false;
  const char l = fenetre[k_ - 1];
  const EdgeId e = chemin.edges.back();
  MappingRange& r = chemin.ranges.back();
  const std::uint64_t d = r.edge_range.end_pos;
  if (d < g_->length_edge(e)) {
    if (lettre(e, k_ - 1 + d) != l) return false;
    r.read_range.end_pos += 1;
    r.edge_range.end_pos = d + 1;
    return true;
  }
  const auto v = g_->edge_end(e);
  const auto suivre = [&](auto sorties) {
    if (!optimisation_ && sorties.size() > 1) return false;
    for (const auto a : sorties) {
      const EdgeId f{a};
      if (lettre(f, k_ - 1) == l) {
        chemin.edges.push_back(f);
        chemin.ranges.push_back(MappingRange{{s, s + 1}, {0, 1}});
        return true;
      }
    }
    return false;
  };
  return sorties_ != nullptr ? suivre(sorties_->de(v)) : suivre(g_->vertex(v).outgoing_edges.as_slice());
}

SortiesDesSommets::SortiesDesSommets(const core_graph::GraphCore<core_graph::TM>& g, unsigned octets_min) {
  const auto& table = g.table_sommets().rangement();
  const std::uint64_t n = table.longueur();
  // Every identifier is below the edge table's length: at K=77 on a 5 Mb genome 22 bits, three
  // bytes where four were (14 MB of ways out beside the mapping's index, the run's peak). A whole
  // word read at a byte offset keeps the reading one load, as with four bytes.
  const std::uint64_t plus_grand = g.table_aretes().rangement().longueur();
  largeur_ = core_types::octets_pour(plus_grand, octets_min);
  const std::uint32_t masque = core_types::masque_octets(largeur_);
  debuts_.reserve((n + 15) / 16);
  comptes_.reserve((n + 15) / 16);
  aretes_.reserve(largeur_ * g.edge_count() + 4);
  std::size_t sorties_vues = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i % 16 == 0) {
      debuts_.push_back(static_cast<std::uint32_t>(sorties_vues));
      comptes_.push_back(0);
    }
    if (const auto* r = table.case_(i)) {
      const auto sorties = r->outgoing_edges.as_slice();
      if (sorties.size() > 15) {
        complete_ = false;
        break;
      }
      comptes_.back() |= static_cast<std::uint64_t>(sorties.size()) << (4 * (i % 16));
      for (const EdgeId f : sorties) {
        const std::uint32_t id = core_graph::id_etroit(f.id);
        if ((id & ~masque) != 0) core_types::abandon("sorties des sommets : identifiant hors de la table");
        const std::size_t o = aretes_.size();
        aretes_.resize(o + largeur_);
        core_types::ecrire_etroit(aretes_.data() + o, id, largeur_);
      }
      sorties_vues += sorties.size();
    }
  }
  if (!complete_) {
    std::vector<std::uint8_t>().swap(aretes_);
    std::vector<std::uint32_t>().swap(debuts_);
    std::vector<std::uint64_t>().swap(comptes_);
    return;
  }
  // The last way out is read as a whole word too.
  aretes_.insert(aretes_.end(), 4, 0);
  nb_sommets_ = n;
}

void SortiesDesSommets::mettre_de_cote() {
  if (de_cote_[0]) return;
  de_cote_[0].emplace(aretes_.data(), aretes_.data() + aretes_.size());
  de_cote_[1].emplace(debuts_.data(), debuts_.data() + debuts_.size());
  de_cote_[2].emplace(comptes_.data(), comptes_.data() + comptes_.size());
}

void SortiesDesSommets::reprendre() {
  for (auto& p : de_cote_) {
    if (p) p->reprendre();
    p.reset();
  }
}

std::size_t BasicSequenceMapper::avancer_sur_l_arete(std::string_view lecture, std::size_t s, std::size_t n,
                                                     MappingPath& chemin) const {
  if (chemin.edges.empty()) return 0;
  const EdgeId e = chemin.edges.back();
  MappingRange& r = chemin.ranges.back();
  const std::uint64_t d = r.edge_range.end_pos;
  const std::uint64_t longueur = g_->length_edge(e);
  const auto& seq = g_->edge_data(e).sequence;
  const std::uint64_t premiere = k_ - 1 + d;  // the edge letter that window s would add
  if (d >= longueur || premiere >= seq.len()) return 0;
  const std::size_t limite = std::min<std::uint64_t>({longueur - d, n - s, seq.len() - premiere});
  // Window s + j adds read letter s + k - 1 + j, compared with edge letter premiere + j; the edge's
  // letters are read 32 at a time.
  const char* lettres = lecture.data() + s + k_ - 1;
  std::size_t m = 0;
  while (m < limite) {
    const std::uint64_t mot = seq.mot_a(premiere + m);
    const std::size_t c = std::min<std::size_t>(32, limite - m);
    std::size_t j = 0;
    while (j < c && "ACGT"[(mot >> (2 * j)) & 3] == lettres[m + j]) ++j;
    m += j;
    if (j < c) break;
  }
  r.read_range.end_pos += m;
  r.edge_range.end_pos = d + m;
  return m;
}

bool BasicSequenceMapper::find_kmer(std::string_view fenetre, const CleKmer* avant, const CleKmer& arriere,
                                    std::uint64_t s, MappingPath& chemin) const {
  const auto r = avant != nullptr ? index_->get_brins(*avant, arriere) : index_->get(fenetre);
  if (!r) return false;
  etendre_chemin(chemin, r->first, r->second, s);
  return true;
}

namespace {
// Per thread, reused from read to read: the keys of every window of the read, and the answers of
// the lookups made so far (a lot of windows is looked up at once when lookups follow each other).
constexpr std::uint8_t EMPAQUETEE = 1, CALCULEE = 2, SUBSTITUABLE = 4, DANS_LE_FILTRE = 8;
constexpr std::size_t LOT_FENETRES = 16;
// Without the map, behind the index's filter, a lot's filter lines are all asked for before the
// first is read and the lookups stop at the first found: a longer lot waits for the memory once
// where three lots of 16 would wait three times. (Without the filter every window of a lot is
// looked up to the end: the lots stay short.)
constexpr std::size_t LOT_FILTRE = 48;
constexpr std::size_t LOT_MAX = std::max(LOT_FENETRES, LOT_FILTRE);
struct Fenetres {
  std::vector<CleKmer> avant, arriere;
  std::vector<std::uint8_t> etat;
  std::vector<EdgeIndex::Reponse> reponses;
  // A lot's windows to look up, at most LOT_MAX: in fixed rooms, where a push onto a list was a
  // call a window.
  std::array<CleKmer, LOT_MAX> lot_avant, lot_arriere;
  std::array<std::size_t, LOT_MAX> lot_fenetres;
  std::array<EdgeIndex::Reponse, LOT_MAX> lot_reponses;
};
// Past this many letters to roll, a packed window's keys are made from its letters word by word.
constexpr std::size_t SAUT = 12;

// The two-bit codes of n <= 32 letters, all capital A, C, G or T, first letter lowest.
std::uint64_t mot_des_lettres(const char* lettres, std::size_t n) {
  char octets[32] = {};
  std::memcpy(octets, lettres, n);
  return core_types::huit_codes(octets) | core_types::huit_codes(octets + 8) << 16 |
         core_types::huit_codes(octets + 16) << 32 | core_types::huit_codes(octets + 24) << 48;
}

Fenetres& fenetres_du_fil() {
  thread_local Fenetres f;
  return f;
}
}  // namespace

void BasicSequenceMapper::rendre_tampons_du_fil() { fenetres_du_fil() = Fenetres{}; }

MappingPath BasicSequenceMapper::map_sequence(std::string_view lecture) const {
  MappingPath chemin;
  mapper(lecture, chemin, [](const MappingPath&) { return false; }, nullptr);
  return chemin;
}

bool BasicSequenceMapper::map_sequence_dans(std::string_view lecture, MappingPath& chemin, Arret arreter,
                                            const void* contexte) const {
  chemin.edges.clear();
  chemin.ranges.clear();
  return mapper(lecture, chemin, [&](const MappingPath& c) { return arreter(contexte, c); }, nullptr);
}

void BasicSequenceMapper::map_sequence_dans(std::string_view lecture, MappingPath& chemin) const {
  chemin.edges.clear();
  chemin.ranges.clear();
  mapper(lecture, chemin, [](const MappingPath&) { return false; }, nullptr);
}

bool BasicSequenceMapper::map_sequence_dans(std::string_view lecture, const Premiere& premiere, MappingPath& chemin,
                                            Arret arreter, const void* contexte) const {
  chemin.edges.clear();
  chemin.ranges.clear();
  return mapper(lecture, chemin, [&](const MappingPath& c) { return arreter(contexte, c); }, &premiere);
}

void BasicSequenceMapper::map_sequence_dans(std::string_view lecture, const Premiere& premiere,
                                            MappingPath& chemin) const {
  chemin.edges.clear();
  chemin.ranges.clear();
  mapper(lecture, chemin, [](const MappingPath&) { return false; }, &premiere);
}

void BasicSequenceMapper::chercher_premieres(std::span<const std::string_view> lectures,
                                             std::span<Premiere> out) const {
  if (lectures.size() != out.size()) core_types::abandon("chercher_premieres : tailles");
  const std::size_t k = k_;
  for (Premiere& p : out) p = Premiere{};
  // Windows that cannot be packed are looked up by text, by the mapping itself.
  if (k == 0 || k > core_types::MAX_K) return;
  const std::size_t nm = core_types::rtseq::mots_utiles(k);
  CleKmer avant[LOT_FENETRES], arriere[LOT_FENETRES];
  std::size_t lecture_de[LOT_FENETRES];
  EdgeIndex::Reponse reponses[LOT_FENETRES];
  for (std::size_t d = 0; d < lectures.size(); d += LOT_FENETRES) {
    const std::size_t m = std::min(LOT_FENETRES, lectures.size() - d);
    std::size_t np = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const std::string_view l = lectures[d + i];
      if (l.size() < k || !std::all_of(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(k),
                                       [](char c) { return core_types::is_acgt(c); }))
        continue;
      // The keys as the mapping makes a packed window's from its letters.
      avant[np] = CleKmer{};
      for (std::size_t j = 0; j < nm; ++j)
        avant[np].mots[j] = mot_des_lettres(l.data() + 32 * j, std::min<std::size_t>(32, k - 32 * j));
      arriere[np] = RtSeq(avant[np].mots, k).complement_view().cle();
      lecture_de[np++] = d + i;
    }
    if (carte_ != nullptr) {
      // As the mapping's own lots: the filter's words, then the map's entries of the keys it lets
      // through; a key the map substitutes is not looked up in the index.
      const FiltreDeCarte& filtre = filtre_carte();
      std::uint64_t h[LOT_FENETRES];
      bool dans[LOT_FENETRES];
      for (std::size_t j = 0; j < np; ++j) {
        h[j] = filtre.hacher(avant[j]);
        filtre.precharger(h[j]);
      }
      for (std::size_t j = 0; j < np; ++j) {
        dans[j] = filtre.passe(h[j]);
        if (dans[j]) carte_->precharger(avant[j]);
      }
      std::size_t gardees = 0;
      for (std::size_t j = 0; j < np; ++j) {
        if (dans[j] && carte_->can_substitute(avant[j])) {
          out[lecture_de[j]].cherchee = true;
          out[lecture_de[j]].substituable = true;
          continue;
        }
        avant[gardees] = avant[j];
        arriere[gardees] = arriere[j];
        lecture_de[gardees++] = lecture_de[j];
      }
      np = gardees;
    }
    index_->get_brins_lot(std::span<const CleKmer>(avant, np), std::span<const CleKmer>(arriere, np),
                          std::span<EdgeIndex::Reponse>(reponses, np));
    for (std::size_t j = 0; j < np; ++j) {
      out[lecture_de[j]].cherchee = true;
      out[lecture_de[j]].reponse = reponses[j];
    }
  }
}

template <class Arreter>
bool BasicSequenceMapper::mapper(std::string_view lecture, MappingPath& chemin, Arreter&& arreter,
                                 const Premiere* premiere) const {
  const std::size_t k = k_;
  if (k == 0 || lecture.size() < k) return true;
  const bool empaquetable = k <= core_types::MAX_K;
  const std::size_t n = lecture.size() - k + 1;
  Fenetres& f = fenetres_du_fil();
  if (empaquetable) {
    f.avant.resize(n);
    f.arriere.resize(n);
  }
  f.reponses.resize(n);
  // Most reads hold only A, C, G and T: every window of them is packed.
  if (empaquetable && std::all_of(lecture.begin(), lecture.end(), [](char c) { return core_types::is_acgt(c); })) {
    f.etat.assign(n, EMPAQUETEE);
  } else if (empaquetable) {
    f.etat.assign(n, 0);
    std::size_t run = 0;
    for (std::size_t i = 0; i < lecture.size(); ++i) {
      run = core_types::is_acgt(lecture[i]) ? run + 1 : 0;
      if (i + 1 >= k && run >= k) f.etat[i + 1 - k] = EMPAQUETEE;
    }
  } else {
    f.etat.assign(n, 0);
  }
  if (premiere != nullptr && premiere->cherchee && (f.etat[0] & EMPAQUETEE)) {
    f.etat[0] |= premiere->substituable ? CALCULEE | SUBSTITUABLE : CALCULEE;
    f.reponses[0] = premiere->reponse;
  }
  // The keys of both strands of a window, only for the windows looked up (most windows follow
  // the previous one along its edge and need none). The words roll letter by letter; a packed
  // window's words are those of its own k letters, so the rolling may start afresh at any window.
  // The words of both keys, rolled as RtSeq::decaler_gauche and decaler_droite do, on the key's
  // own words only (the others stay zero).
  CleKmer avant, arriere;
  const std::size_t nm = empaquetable ? core_types::rtseq::mots_utiles(k) : 1;
  const unsigned haut = static_cast<unsigned>(2 * ((k - 1) % 32));
  const std::uint64_t masque = empaquetable ? core_types::rtseq::masque_dernier(k) : 0;
  std::size_t lettre_suivante = 0, depart = 0;             // next letter to roll in; first window of this roll
  const auto cles = [&](std::size_t s, std::size_t fin) {  // windows [s, fin), s never below an earlier s
    if (fin + k - 1 <= lettre_suivante) return;
    if (s + k - 1 >= lettre_suivante + SAUT && (f.etat[s] & EMPAQUETEE)) {
      // Far ahead: window s made from its letters, and the rolling goes on from it.
      for (std::size_t j = 0; j < nm; ++j)
        avant.mots[j] = mot_des_lettres(lecture.data() + s + 32 * j, std::min<std::size_t>(32, k - 32 * j));
      arriere = RtSeq(avant.mots, k).complement_view().cle();
      f.avant[s] = avant;
      f.arriere[s] = arriere;
      depart = s;
      lettre_suivante = s + k;
    } else if (s > lettre_suivante) {
      lettre_suivante = depart = s;  // rolling up to s would take longer
    }
    // The words are rolled in locals of a count known to the compiler, so that they stay in
    // registers; each window's keys are stored whole.
    core_types::rtseq::selon_mots(nm, [&](auto N) {
      std::uint64_t a[N], r[N];
      for (std::size_t j = 0; j < N; ++j) {
        a[j] = avant.mots[j];
        r[j] = arriere.mots[j];
      }
      std::size_t l = lettre_suivante;
      for (; l < fin + k - 1; ++l) {
        const char c = lecture[l];
        if (core_types::is_acgt(c)) {
          const std::uint64_t code = core_types::dignucl_total(c);
          for (std::size_t j = 0; j + 1 < N; ++j) a[j] = (a[j] >> 2) | (a[j + 1] << 62);
          a[N - 1] = (a[N - 1] >> 2) | (code << haut);
          for (std::size_t j = N - 1; j > 0; --j) r[j] = (r[j] << 2) | (r[j - 1] >> 62);
          r[0] = (r[0] << 2) | (3 - code);
          r[N - 1] &= masque;
        }
        if (l + 1 < depart + k) continue;
        const std::size_t w = l + 1 - k;
        // Stored word by word in place: a key made whole on the stack, its words stored one by
        // one and copied out 16 bytes at a time, made every copy wait for those stores to land
        // (most of the rolling's time).
        std::uint64_t* const x = f.avant[w].mots.data();
        std::uint64_t* const y = f.arriere[w].mots.data();
        for (std::size_t j = 0; j < N; ++j) {
          x[j] = a[j];
          y[j] = r[j];
        }
        for (std::size_t j = N; j < 4; ++j) x[j] = y[j] = 0;
      }
      for (std::size_t j = 0; j < N; ++j) {
        avant.mots[j] = a[j];
        arriere.mots[j] = r[j];
      }
      lettre_suivante = l;
    });
  };
  // The answers of windows [s, fin) of the packed ones: whether the map substitutes the window
  // and, when it does not, the index lookup of its two strands.
  const auto calculer = [&](std::size_t s, std::size_t fin) {
    cles(s, fin);
    if (carte_ == nullptr && std::all_of(f.etat.begin() + static_cast<std::ptrdiff_t>(s),
                                         f.etat.begin() + static_cast<std::ptrdiff_t>(fin),
                                         [](std::uint8_t e) { return e == EMPAQUETEE; })) {
      // Without the map every window of the stretch is looked up: its keys and answers are read and
      // written in place, without the lot's copies.
      const std::size_t m = fin - s;
      const std::size_t repondues = index_->get_brins_jusqua_trouvee(std::span(f.avant).subspan(s, m),
                                                                      std::span(f.arriere).subspan(s, m),
                                                                      std::span(f.reponses).subspan(s, m));
      for (std::size_t j = s; j < s + repondues; ++j) f.etat[j] |= CALCULEE;
      return;
    }
    if (carte_ != nullptr) {
      const FiltreDeCarte& filtre = filtre_carte();
      std::uint64_t h[LOT_FENETRES];
      for (std::size_t j = s; j < fin; ++j)
        if ((f.etat[j] & (EMPAQUETEE | CALCULEE)) == EMPAQUETEE) {
          h[j - s] = filtre.hacher(f.avant[j]);
          filtre.precharger(h[j - s]);
        }
      for (std::size_t j = s; j < fin; ++j)
        if ((f.etat[j] & (EMPAQUETEE | CALCULEE)) == EMPAQUETEE && filtre.passe(h[j - s])) {
          f.etat[j] |= DANS_LE_FILTRE;
          carte_->precharger(f.avant[j]);
        }
    }
    if (fin - s > LOT_MAX) core_types::abandon("assertion failed: un lot de fenetres tient dans LOT_MAX");
    std::size_t dans_le_lot = 0;
    for (std::size_t j = s; j < fin; ++j) {
      if ((f.etat[j] & (EMPAQUETEE | CALCULEE)) != EMPAQUETEE) continue;
      f.etat[j] |= CALCULEE;
      if ((f.etat[j] & DANS_LE_FILTRE) && carte_->can_substitute(f.avant[j])) {
        f.etat[j] |= SUBSTITUABLE;
        continue;
      }
      f.lot_avant[dans_le_lot] = f.avant[j];
      f.lot_arriere[dans_le_lot] = f.arriere[j];
      f.lot_fenetres[dans_le_lot++] = j;
    }
    // The windows after the first one found are mostly followed along its edge and never looked
    // up: they are left unanswered (to be answered when they are asked for).
    const std::size_t repondues =
        index_->get_brins_jusqua_trouvee(std::span<const CleKmer>(f.lot_avant.data(), dans_le_lot),
                                         std::span<const CleKmer>(f.lot_arriere.data(), dans_le_lot),
                                         std::span<EdgeIndex::Reponse>(f.lot_reponses.data(), dans_le_lot));
    for (std::size_t i = 0; i < repondues; ++i) f.reponses[f.lot_fenetres[i]] = f.lot_reponses[i];
    for (std::size_t i = repondues; i < dans_le_lot; ++i)
      f.etat[f.lot_fenetres[i]] &= static_cast<std::uint8_t>(~(CALCULEE | DANS_LE_FILTRE));
  };
  // A window whose predecessor was looked up too starts a lot; a lone lookup stays alone.
  std::size_t derniere_cherchee = n;
  const auto preparer = [&](std::size_t s) {
    const std::size_t lot = carte_ == nullptr && index_->a_un_filtre() ? LOT_FILTRE : LOT_FENETRES;
    if (!(f.etat[s] & CALCULEE)) calculer(s, derniere_cherchee + 1 == s ? std::min(n, s + lot) : s + 1);
    derniere_cherchee = s;
  };
  const auto etendre = [&](std::size_t s) {
    const auto& r = f.reponses[s];
    if (!r) return false;
    etendre_chemin(chemin, r->first, r->second, s);
    return true;
  };
  bool prev = false;
  std::size_t vus = 0;  // ranges already shown to `arreter`
  for (std::size_t s = 0; s < n; ++s) {
    if (chemin.edges.size() != vus) {
      vus = chemin.edges.size();
      if (arreter(chemin)) return false;
    }
    // The windows that follow the previous one along its edge, as try_thread would take them one
    // by one (the path keeps its entries, so `arreter` has nothing new to see).
    if (prev) {
      s += avancer_sur_l_arete(lecture, s, n, chemin);
      if (s == n) break;
    }
    const std::string_view fenetre = lecture.substr(s, k);
    const bool packable = (f.etat[s] & EMPAQUETEE) != 0;
    if (!packable || carte_ == nullptr) {
      // Most windows continue the previous one along its edge: they are never looked up.
      if (prev && try_thread(fenetre, s, chemin)) continue;
      bool trouvee = false;
      if (packable) {
        preparer(s);
        trouvee = etendre(s);
      } else {
        trouvee = find_kmer(fenetre, nullptr, CleKmer{}, s, chemin);
        derniere_cherchee = s;
      }
      prev = prev ? false : trouvee;
      continue;
    }
    if (prev && try_thread(fenetre, s, chemin)) continue;
    const auto par_la_carte = [&] {
      cles(s, s + 1);
      // A key without an entry stands for itself; a window already answered says whether it has one.
      const bool peut = (f.etat[s] & CALCULEE) ? (f.etat[s] & SUBSTITUABLE) != 0 : carte_peut(f.avant[s]);
      const CleKmer cle = peut ? carte_->substitute(f.avant[s]) : CleKmer::depuis_mots(f.avant[s].mots, carte_->k());
      if (const auto r = index_->get_cle(cle)) etendre_chemin(chemin, r->first, r->second, s);
      prev = false;
      derniere_cherchee = s;
    };
    if (prev) {
      par_la_carte();
      continue;
    }
    preparer(s);
    if (f.etat[s] & SUBSTITUABLE) {
      par_la_carte();
    } else {
      prev = etendre(s);
    }
  }
  return chemin.edges.size() == vus || !arreter(chemin);
}

}  // namespace orvan::graphasm::paired_info
