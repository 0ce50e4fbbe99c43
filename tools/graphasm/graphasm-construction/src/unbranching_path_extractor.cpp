#include "orvan/graphasm/construction/unbranching_path_extractor.hpp"

#include <fmt/format.h>
#include <tbb/blocked_range.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvan/graphasm/construction/morceaux.hpp"
#include "orvan/graphasm/core_graph/env_flags.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/listes_pretees.hpp"

namespace orvan::graphasm::construction {

using core_index::Connexions;
using core_types::abandon;

namespace {
constexpr std::size_t FACTEUR = 16;
constexpr std::size_t PAS_MAX_BOUCLE = 1'000'000;

// The single outgoing nucleotide of a k-mer with one way in and one way out, from one mask
// lookup; 8 for a junction or an absent k-mer. A conjugated k-mer reads its mask mirrored.
unsigned pas_unique(const Connexions& c, const RtSeq& kmer) {
  const auto mc = c.get_mask_and_conjugated(kmer);
  if (!mc) return 8;
  const auto [m, conjugue] = *mc;
  const unsigned sortie = conjugue ? m.incoming() : m.outgoing();
  const unsigned entree = conjugue ? m.outgoing() : m.incoming();
  if (!core_index::InOutMask::unique(sortie) || !core_index::InOutMask::unique(entree)) return 8;
  const auto bit = static_cast<unsigned>(std::countr_zero(sortie));
  return conjugue ? 3 - bit : bit;
}

using core_graph::ligne_diagnostic;
bool trace_marche() { return core_graph::present("GASM_WALK_DEBUG"); }

// The first and the last min(12, length) letters of a text.
std::string debut(const std::string& t) { return t.substr(0, std::min<std::size_t>(12, t.size())); }
std::string fin(const std::string& t) { return t.size() <= 12 ? t : t.substr(t.size() - 12); }
const char* ordre(int c) { return c < 0 ? "Less" : c == 0 ? "Equal" : "Greater"; }

std::string lettres(const std::vector<unsigned>& codes) {
  std::string t(codes.size(), 'A');
  for (std::size_t i = 0; i < codes.size(); ++i) t[i] = codes[i] < 4 ? "ACGT"[codes[i]] : 'A';
  return t;
}

// The paths are kept in the orientation that is not smaller than the reverse complement.
const Sequence& orientation_gardee(const Sequence& s, const Sequence& r) {
  return Sequence::partial_cmp_seq(s, r) < 0 ? r : s;
}

// One mask serves a k-mer and its reverse complement, so clearing one strand clears both.
void effacer(DeBruijnExtensionIndex& index, const Sequence& s) { index.remove_sequence_connue(s.to_string_seq()); }

// The masks a walk reads, one bit each by position in the frozen index: the k-mers of every path
// are exactly those its walks read, so clearing the marked masks clears the paths without looking
// their k-mers up again. The bits are shared (a copy per thread costs a bit a key a thread: 45 MB
// at 8 threads for 45 M keys). A locked write per step would stall the walks, so each task notes
// its marks and sets them in lots, their words fetched first.
class Marques {
 public:
  explicit Marques(std::span<core_index::InOutMask> masques)
      : base_(masques.data()), bits_((masques.size() + 63) / 64, 0) {}
  // A task's marks; set in the shared bits when the lot is full and when the view goes.
  class Vue {
   public:
    Vue(std::uint64_t* bits, const core_index::InOutMask* base) : bits_(bits), base_(base) {}
    Vue(const Vue&) = delete;
    Vue& operator=(const Vue&) = delete;
    ~Vue() { vider(); }
    void marquer(const core_index::InOutMask* m) {
      notes_[n_++] = static_cast<std::uint32_t>(m - base_);
      if (n_ == LOT) vider();
    }

   private:
    static constexpr std::size_t LOT = 512;
    // Each word is fetched AVANCE marks ahead of its locked write.
    void vider() {
      constexpr std::size_t AVANCE = 16;
      for (std::size_t i = 0; i < std::min(n_, AVANCE); ++i) __builtin_prefetch(&bits_[notes_[i] / 64], 1);
      for (std::size_t i = 0; i < n_; ++i) {
        if (i + AVANCE < n_) __builtin_prefetch(&bits_[notes_[i + AVANCE] / 64], 1);
        std::atomic_ref<std::uint64_t>(bits_[notes_[i] / 64])
            .fetch_or(std::uint64_t{1} << (notes_[i] % 64), std::memory_order_relaxed);
      }
      n_ = 0;
    }
    std::uint64_t* bits_;
    const core_index::InOutMask* base_;
    std::array<std::uint32_t, LOT> notes_;
    std::size_t n_ = 0;
  };
  Vue pour_une_tache() { return Vue(bits_.data(), base_); }
  // Clears every marked mask, by the pool (once every view is gone).
  void effacer_marques(std::span<core_index::InOutMask> masques) {
    core_types::parallel_for(tbb::blocked_range<std::size_t>(0, bits_.size(), 4096),
                             [&](const tbb::blocked_range<std::size_t>& r) {
                               for (std::size_t w = r.begin(); w != r.end(); ++w)
                                 for (std::uint64_t b = bits_[w]; b != 0; b &= b - 1)
                                   masques[64 * w + static_cast<std::size_t>(std::countr_zero(b))].m = 0;
                             });
  }

 private:
  const core_index::InOutMask* base_;
  std::vector<std::uint64_t> bits_;
};

// A depart is known by the position of its first k-mer's key and a bit: 4 when the first k-mer is
// the key's reverse complement, plus the nucleotide of its first step. In code order the departs
// come as the seeds list them, key by key.
using CodeDepart = std::uint64_t;

// Whether a frozen key is a junction with a link left, whose departs the seeds list: the only keys
// that hold departs, so the only ones whose bits the claims below set.
bool jonction(core_index::InOutMask m) {
  return m.m != 0 && !(core_index::InOutMask::unique(m.outgoing()) && core_index::InOutMask::unique(m.incoming()));
}

// Each path is walked from both ends unless one walk claims the other. A walk that ends on a
// junction knows the depart that walks its path backwards (when every link on the way reads the
// same both ways); it sets that depart's bit, and if the bit was clear the other walk has not
// started and never will: this one emits the path, in the kept orientation, under the code of the
// depart that would have emitted it. A walk sets its own bit as it starts and is skipped if it was
// set. Two walks that both started emit as before, each only in the kept orientation.
// Only junctions hold departs: a junction's eight bits sit at its rank among the junctions, found
// from a bit a key and a count every 64 keys. Eight bits for every key of the index stood through
// the extraction beside the index and the paths (45 MB at K=55, for about 2 M junctions).
class Prises {
 public:
  explicit Prises(std::span<const core_index::InOutMask> masques)
      : jonctions_((masques.size() + 63) / 64, 0), rangs_(jonctions_.size()) {
    core_types::parallel_for(tbb::blocked_range<std::size_t>(0, jonctions_.size(), 4096),
                             [&](const tbb::blocked_range<std::size_t>& r) {
                               for (std::size_t w = r.begin(); w != r.end(); ++w) {
                                 std::uint64_t bits = 0;
                                 for (std::size_t i = 64 * w, fin = std::min(masques.size(), i + 64); i < fin; ++i)
                                   bits |= std::uint64_t{jonction(masques[i])} << (i % 64);
                                 jonctions_[w] = bits;
                               }
                             });
    std::uint64_t avant = 0;
    for (std::size_t w = 0; w < jonctions_.size(); ++w) {
      rangs_[w] = static_cast<std::uint32_t>(avant);
      avant += static_cast<std::uint64_t>(std::popcount(jonctions_[w]));
    }
    mots_.assign((8 * avant + 63) / 64, 0);
  }
  // Sets the depart's bit; whether it was set already. One locked bit test and set on a word
  // (a byte would take a compare-and-swap loop).
  bool prendre(CodeDepart c) {
    const std::uint64_t i = indice(c);
    const std::uint64_t b = std::uint64_t{1} << (i % 64);
    return (std::atomic_ref<std::uint64_t>(mots_[i / 64]).fetch_or(b, std::memory_order_acq_rel) & b) != 0;
  }
  // Fetches the words that find a depart's bit, to be set a little later.
  void preparer(CodeDepart c) const {
    __builtin_prefetch(&jonctions_[c / 512]);
    __builtin_prefetch(&rangs_[c / 512]);
  }

 private:
  // The depart's bit: its key's rank among the junctions, then its eight codes.
  std::uint64_t indice(CodeDepart c) const {
    const std::uint64_t cle = c / 8, w = cle / 64, b = std::uint64_t{1} << (cle % 64);
    if ((jonctions_[w] & b) == 0) abandon("depart hors des jonctions de l'index d'extension");
    const auto dessous = static_cast<std::uint64_t>(std::popcount(jonctions_[w] & (b - 1)));
    return 8 * (rangs_[w] + dessous) + c % 8;
  }
  std::vector<std::uint64_t> jonctions_;
  std::vector<std::uint32_t> rangs_;
  std::vector<std::uint64_t> mots_;
};

struct Emis {
  CodeDepart code;
  Sequence sequence;
};

// The departs of the key at position `position` of a frozen index, its mask read in place; none
// when the key is not a junction. The junction's mask is marked.
void departs_depuis_position(const RtSeq& graine, std::size_t position, core_index::InOutMask* masque,
                             std::vector<StartEdge>& departs, std::vector<CodeDepart>& codes, Marques::Vue& marques) {
  const core_index::InOutMask m = *masque;
  if (core_index::InOutMask::unique(m.outgoing()) && core_index::InOutMask::unique(m.incoming())) return;
  marques.marquer(masque);
  const auto departs_de = [&](const RtSeq& kmer, bool inverse) {
    for (unsigned n = 0; n < 4; ++n) {
      if ((m.m >> (inverse ? 7 - n : n)) & 1u) {
        departs.push_back({kmer, kmer.shift_left(n)});
        codes.push_back(8 * position + 4 * inverse + n);
      }
    }
  };
  departs_de(graine, false);
  const RtSeq rc = graine.complement_view();
  if (!rc.is_minimal()) departs_de(rc, true);
}

// The walk of every depart, as construct_sequence_from_edge, marking each mask it reads; the kept
// paths go to `sortie` with their codes. A walk is a chain of dependent lookups, so MARCHES walks
// advance together, one step each per round: the lookups of a round are independent and their
// cache misses overlap.
void sequences_marquees(const DeBruijnExtensionIndex& index, std::size_t k, std::span<const StartEdge> departs,
                        std::span<const CodeDepart> codes, const core_index::InOutMask* base, Prises& prises,
                        std::vector<Emis>& sortie, Marques::Vue& marques) {
  constexpr std::size_t MARCHES = 32, LOT_MASQUES = 16;
  // A walk's bases, packed as they come (base i in bits 2(i % 32) of word i / 32): the first
  // k-mer's words are taken whole, and the path's sequence is made from the words, where a text
  // of letters was grown a letter at a time and packed again.
  struct Bases {
    std::vector<std::uint64_t> mots;
    std::size_t len = 0;
    void commencer(const RtSeq& kmer, std::size_t k) {
      const std::size_t n = core_types::rtseq::mots_utiles(k);
      mots.assign(kmer.mots().begin(), kmer.mots().begin() + static_cast<std::ptrdiff_t>(n));
      mots[n - 1] &= core_types::rtseq::masque_dernier(k);
      len = k;
    }
    void ajouter(unsigned code) {
      if (len % 32 == 0) {
        mots.push_back(code);
      } else {
        mots.back() |= std::uint64_t{code} << (2 * (len % 32));
      }
      ++len;
    }
  };
  // cur and its reverse complement step together: the complement is rolled, not worked out again.
  struct Marche {
    RtSeq cur, rc;
    Bases lettres;
    std::size_t depart = 0;
    unsigned premiere = 0;  // the first letter of the k-mer before cur
    bool coherente = true;  // every link so far reads the same from both ends
  };
  std::array<Marche, MARCHES> marches;
  // The walks finished in a round are emitted in the next one: the depart a walk claims at its
  // end lies anywhere in the bits, and a locked write to a line not yet fetched stalls every walk,
  // so its word is fetched first. Meanwhile the claimed depart may start (here or on another
  // thread): both walks then run and emit as two walks that both started.
  struct Fin {
    Bases lettres;
    CodeDepart code = 0, inverse = 0;
    bool reclamer = false;  // whether the walk claims the depart `inverse`
  };
  std::array<Fin, MARCHES> fins;
  std::size_t nb_fins = 0;
  const auto emettre_fins = [&] {
    for (std::size_t f = 0; f < nb_fins; ++f) {
      Fin& fin = fins[f];
      Sequence s = Sequence::depuis_mots(fin.lettres.mots, fin.lettres.len);
      Sequence r = s.complement_view();
      const bool gardee = Sequence::partial_cmp_seq(s, r) >= 0;
      if (fin.reclamer && !prises.prendre(fin.inverse)) {
        sortie.push_back(gardee ? Emis{fin.code, std::move(s)} : Emis{fin.inverse, std::move(r)});
      } else if (gardee) {
        sortie.push_back({fin.code, std::move(s)});
      }
    }
    nb_fins = 0;
  };
  std::array<core_types::CleKmer, MARCHES> cles;
  std::array<bool, MARCHES> minimaux{};
  std::array<const core_index::InOutMask*, MARCHES> masques{};
  std::size_t actives = 0, suivant = 0;
  // Starts the next depart not claimed yet; false when none is left.
  const auto commencer = [&](Marche& w) {
    while (suivant < departs.size() && prises.prendre(codes[suivant])) ++suivant;
    if (suivant == departs.size()) return false;
    const StartEdge& d = departs[suivant];
    w.depart = suivant++;
    w.lettres.commencer(d.from, k);
    w.lettres.ajouter(d.next.get(k - 1));
    w.cur = d.next;
    w.rc = d.next.complement_view();
    w.premiere = d.from.get(0);
    w.coherente = true;
    return true;
  };
  // Whether the reverse complement of a k-mer (read `conjugue`, its mask m) steps to nucleotide n,
  // as a walk or a seed reads it. Only a k-mer of even length can be its own reverse complement.
  const auto recule = [k](const Marche& w, core_index::InOutMask m, bool conjugue, unsigned n) {
    const bool palindrome = k % 2 == 0 && !conjugue && w.cur == w.rc;
    const bool inverse_conjugue = palindrome ? false : !conjugue;
    return inverse_conjugue ? ((m.incoming() >> (3 - n)) & 1u) != 0 : ((m.outgoing() >> n) & 1u) != 0;
  };
  while (actives < MARCHES && commencer(marches[actives])) ++actives;
  while (actives > 0) {
    for (std::size_t i = 0; i < actives; ++i) {
      minimaux[i] = marches[i].cur.is_minimal_face(marches[i].rc);
      // Either face at even odds: taken by index, not by a branch that would miss half the time.
      const RtSeq* faces[2] = {&marches[i].rc, &marches[i].cur};
      cles[i] = faces[minimaux[i]]->cle_telle_quelle();
    }
    // In lots of 16: a lot's masks come while the next lot's lines are read.
    for (std::size_t d = 0; d < actives; d += LOT_MASQUES) {
      const std::size_t n = std::min(LOT_MASQUES, actives - d);
      index.masques_connus_lot(std::span<const core_types::CleKmer>(cles.data() + d, n),
                               std::span<const core_index::InOutMask*>(masques.data() + d, n));
    }
    // The masks of a round are read one walk after the other: fetch them all first.
    for (std::size_t i = 0; i < actives; ++i) {
      if (masques[i] != nullptr) __builtin_prefetch(masques[i]);
    }
    // The last round's paths while this round's masks come.
    emettre_fins();
    for (std::size_t i = 0; i < actives;) {
      Marche& w = marches[i];
      const core_index::InOutMask* masque = masques[i];
      const bool conjugue = !minimaux[i];
      bool fini = true, ferme = false;
      if (masque != nullptr) {
        marques.marquer(masque);
        const core_index::InOutMask m = *masque;
        const unsigned dehors = conjugue ? m.incoming() : m.outgoing();
        const unsigned dedans = conjugue ? m.outgoing() : m.incoming();
        if (core_index::InOutMask::unique(dehors) && core_index::InOutMask::unique(dedans)) {
          w.coherente = w.coherente && recule(w, m, conjugue, 3 - w.premiere);
          const auto bit = static_cast<unsigned>(std::countr_zero(dehors));
          const RtSeq prev = w.cur;
          w.premiere = prev.get(0);
          const unsigned n = conjugue ? 3 - bit : bit;
          w.cur.decaler_gauche(n);
          w.rc.decaler_droite(3 - n);
          const StartEdge& d = departs[w.depart];
          if (prev == d.from && w.cur == d.next) {
            ferme = true;
          } else {
            w.lettres.ajouter(w.cur.get(k - 1));
            fini = false;
          }
        }
      }
      if (!fini) {
        ++i;
        continue;
      }
      Fin& fin = fins[nb_fins++];
      // The letters change hands: each buffer keeps its room.
      std::swap(fin.lettres, w.lettres);
      fin.code = codes[w.depart];
      fin.reclamer = masque != nullptr && !ferme && w.coherente && recule(w, *masque, conjugue, 3 - w.premiere);
      if (fin.reclamer) {
        // The backward walk starts from the reverse complement of this end k-mer, whose key is
        // this one's, and steps to the complement of the first letter of the k-mer before it.
        const bool palindrome = k % 2 == 0 && !conjugue && w.cur == w.rc;
        fin.inverse = 8 * static_cast<CodeDepart>(masque - base) + 4 * (!conjugue && !palindrome) + (3 - w.premiere);
        prises.preparer(fin.inverse);
      }
      if (commencer(w)) {
        ++i;
      } else {
        // The last walk takes the finished one's place; its lookup result moves with it.
        std::swap(w, marches[actives - 1]);
        masques[i] = masques[actives - 1];
        minimaux[i] = minimaux[actives - 1];
        --actives;
      }
    }
  }
  emettre_fins();
}
}  // namespace

bool kmer_inferieur(const RtSeq& a, const RtSeq& b) {
  const std::size_t n = std::min(a.len(), b.len());
  for (std::size_t i = 0; i < n; ++i) {
    if (a.get(i) != b.get(i)) return a.get(i) < b.get(i);
  }
  return a.len() < b.len();
}

UnbranchingPathExtractor::UnbranchingPathExtractor(DeBruijnExtensionIndex& index, std::size_t k)
    : index_(&index), k_(k) {
  core_types::verifier_k(k);
}

void add_start_de_edges_for_vertex(const DeBruijnExtensionIndex& index, const RtSeq& kmer,
                                   std::vector<StartEdge>& departs) {
  const Connexions c(index);
  if (!c.get_mask_and_conjugated(kmer)) return;
  for (unsigned n = 0; n < 4; ++n) {
    if (c.check_outgoing(kmer, n)) departs.push_back({kmer, kmer.shift_left(n)});
  }
}

Sequence construct_sequence_from_edge(const DeBruijnExtensionIndex& index, std::size_t k, const RtSeq& from,
                                      const RtSeq& next) {
  const Connexions c(index);
  std::vector<unsigned> codes;
  codes.reserve(2 * k);
  for (std::size_t i = 0; i < k; ++i) codes.push_back(from.get(i));
  codes.push_back(next.get(k - 1));
  const bool trace = trace_marche();
  RtSeq cur = next;
  for (std::size_t pas = 0;; ++pas) {
    const unsigned n = pas_unique(c, cur);
    if (n > 3) {  // a junction, or a k-mer the index does not hold
      if (trace) {
        const bool tenu = cur.len() == index.k() && index.masque(cur.cle()) != nullptr;
        ligne_diagnostic(fmt::format("[walk] STOP après {} pas à kmer={} présent={} out={} in={} (minimal={})", pas,
                                     cur.texte(), tenu, c.outgoing_edge_count(cur), c.incoming_edge_count(cur),
                                     cur.is_minimal()));
      }
      break;
    }
    const RtSeq prev = cur;
    cur = cur.shift_left(n);
    if (prev == from && cur == next) {  // back at the first edge: a closed cycle
      if (trace) ligne_diagnostic(fmt::format("[walk] cycle refermé après {} pas", pas));
      break;
    }
    codes.push_back(cur.get(k - 1));
  }
  return Sequence::depuis_texte(lettres(codes));
}

std::size_t chemins_depuis(const DeBruijnExtensionIndex& index, std::size_t k, const RtSeq& graine,
                           std::vector<StartEdge>& departs, std::vector<Sequence>& sortie, bool trace) {
  const Connexions c(index);
  // One mask lookup serves the junction test and the edges out of both strands of the seed.
  const auto mc = c.get_mask_and_conjugated(graine);
  if (!mc) return 0;
  const auto [m, conjugue] = *mc;
  const unsigned dehors = conjugue ? m.incoming() : m.outgoing();
  const unsigned dedans = conjugue ? m.outgoing() : m.incoming();
  if (core_index::InOutMask::unique(dehors) && core_index::InOutMask::unique(dedans)) return 0;
  departs.clear();
  const auto departs_de = [&](const RtSeq& kmer, bool inverse) {
    for (unsigned n = 0; n < 4; ++n)
      if ((m.m >> (inverse ? 7 - n : n)) & 1u) departs.push_back({kmer, kmer.shift_left(n)});
  };
  departs_de(graine, conjugue);
  const RtSeq rc = graine.complement_view();
  if (!rc.is_minimal()) departs_de(rc, !conjugue);
  for (const auto& d : departs) {
    Sequence s = construct_sequence_from_edge(index, k, d.from, d.next);
    const int cmp = Sequence::partial_cmp_seq(s, s.complement_view());
    if (trace) {
      const std::string t = s.to_string_seq();
      ligne_diagnostic(fmt::format("[paths] graine={} arête={}->{} : {}bp {}..{} cmp(s,!s)={}", graine.texte(),
                                   d.from.texte(), d.next.texte(), t.size(), debut(t), fin(t), ordre(cmp)));
    }
    if (cmp >= 0) sortie.push_back(std::move(s));
  }
  return 1;
}

std::pair<std::vector<Sequence>, std::size_t> UnbranchingPathExtractor::extract_unbranching_paths(bool trace) const {
  auto r = chemins(trace);
  if (trace) ligne_diagnostic(fmt::format("[paths] {} jonctions, {} séquences gardées", r.second, r.first.size()));
  return r;
}

std::pair<std::vector<Sequence>, std::size_t> UnbranchingPathExtractor::chemins(bool trace) const {
  std::vector<Sequence> chemins;
  std::size_t jonctions = 0;
  if (!index_->est_figee()) {
    std::vector<StartEdge> departs;
    index_->keys([&](const RtSeq& cle) { jonctions += chemins_depuis(*index_, k_, cle, departs, chemins, trace); });
    return {std::move(chemins), jonctions};
  }
  const auto plages = morceaux(index_->nb_cles(), FACTEUR);
  std::vector<std::pair<std::vector<Sequence>, std::size_t>> parts(plages.size());
  core_index::TamponsCles tampons;
  core_types::parallel_for(std::size_t{0}, plages.size(), [&](std::size_t i) {
    std::vector<StartEdge> departs;
    auto& [sortie, n] = parts[i];
    n = 0;
    std::vector<RtSeq> cles = tampons.prendre();
    index_->cles_intervalle(plages[i].first, plages[i].second, cles);
    for (const RtSeq& cle : cles) n += chemins_depuis(*index_, k_, cle, departs, sortie, trace);
    tampons.rendre(std::move(cles));
  });
  std::size_t total = 0;
  for (const auto& p : parts) total += p.first.size();
  chemins.reserve(total);
  for (auto& [sortie, n] : parts) {
    jonctions += n;
    for (auto& s : sortie) chemins.push_back(std::move(s));
  }
  return {std::move(chemins), jonctions};
}

RtSeq UnbranchingPathExtractor::find_minimal_kmer_in_loop(const RtSeq& start) const {
  const Connexions c(*index_);
  const RtSeq rc = start.complement_view();
  RtSeq min = kmer_inferieur(start, rc) ? start : rc;
  const unsigned n0 = pas_unique(c, start);
  if (n0 > 3) return min;
  RtSeq cur = start.shift_left(n0);
  for (std::size_t pas = 0; cur != start && pas < PAS_MAX_BOUCLE; ++pas) {
    if (kmer_inferieur(cur, min)) min = cur;
    const RtSeq r = cur.complement_view();
    if (kmer_inferieur(r, min)) min = r;
    const unsigned n = pas_unique(c, cur);
    if (n > 3) return min;
    cur = cur.shift_left(n);
  }
  return min;
}

std::vector<Sequence> split_loop(const Sequence& s, const std::string& texte, std::size_t p, std::size_t k) {
  const std::size_t l = texte.size();
  if (p >= l || l <= k) return {s};
  Sequence un = Sequence::depuis_texte(texte.substr(p - k, k + 1));
  // The rest of the cycle: from the window's last k-mer once round to its first k-mer.
  Sequence deux = Sequence::depuis_texte(texte.substr(p - k + 1, l - p - 1) + texte.substr(0, p));
  return {std::move(un), std::move(deux)};
}

std::vector<Sequence> UnbranchingPathExtractor::construct_loop_from_vertex(const RtSeq& m) const {
  const Connexions c(*index_);
  if (!c.get_mask_and_conjugated(m) || c.outgoing_edge_count(m) != 1) return {};
  const Sequence s = construct_sequence_from_edge(*index_, k_, m, m.shift_left(c.get_unique_outgoing_nucl(m)));
  if (s.len() <= k_) return {s};
  RtSeq fenetre = s.start_rseq(k_ + 1);
  for (std::size_t p = k_; p < s.len(); ++p) {
    if (p > k_) fenetre = fenetre.shift_left(s.get(p));
    if (fenetre == fenetre.complement_view()) return split_loop(s, s.to_string_seq(), p, k_);
  }
  return {s};
}

std::vector<Sequence> UnbranchingPathExtractor::collect_loops() {
  const Connexions c(*index_);
  auto non_jonction = [&](const RtSeq& cle) {
    const auto m = c.get_mask_and_conjugated(cle);
    return !m || !c.is_junction(cle);
  };
  std::vector<RtSeq> candidats;
  if (!index_->est_figee()) {
    index_->keys([&](const RtSeq& cle) {
      if (non_jonction(cle)) candidats.push_back(cle);
    });
  } else {
    // Key i's mask is read in place (the keys are minimal); only a piece that holds a candidate
    // reads its keys.
    const std::span<core_index::InOutMask> masques = index_->masques_figes();
    const auto plages = morceaux(index_->nb_cles(), FACTEUR);
    std::vector<std::vector<RtSeq>> parts(plages.size());
    core_index::TamponsCles tampons;
    core_types::parallel_for(std::size_t{0}, plages.size(), [&](std::size_t i) {
      const auto [a, b] = plages[i];
      const auto candidate = [&](std::size_t j) { return !masques[j].is_junction(); };
      std::size_t j = a;
      while (j < b && !candidate(j)) ++j;
      if (j == b) return;
      std::vector<RtSeq> cles = tampons.prendre();
      index_->cles_intervalle(a, b, cles);
      for (; j < b; ++j)
        if (candidate(j)) parts[i].push_back(cles[j - a]);
      tampons.rendre(std::move(cles));
    });
    std::size_t total = 0;
    for (const auto& p : parts) total += p.size();
    candidats.reserve(total);
    for (auto& p : parts) candidats.insert(candidats.end(), p.begin(), p.end());
  }
  const bool trace = trace_marche();
  if (trace) ligne_diagnostic(fmt::format("[loops] {} départs non-jonction", candidats.size()));
  std::vector<Sequence> boucles;
  for (const RtSeq& cand : candidats) {
    if (c.get_mask_and_conjugated(cand) && c.is_junction(cand)) continue;  // emitted already
    for (const Sequence& p : construct_loop_from_vertex(find_minimal_kmer_in_loop(cand))) {
      const Sequence r = p.complement_view();
      boucles.push_back(orientation_gardee(p, r));
      if (trace) {
        const std::string t = p.to_string_seq();
        ligne_diagnostic(fmt::format("[loops] boucle {}bp {}..{}", t.size(), debut(t), fin(t)));
      }
      effacer(*index_, p);
    }
  }
  return boucles;
}

std::vector<Sequence> UnbranchingPathExtractor::chemins_marques() {
  // The seeds are the keys in index order with their masks read in place (the keys are minimal);
  // the paths come out in the same order as from extract_unbranching_paths.
  const std::span<core_index::InOutMask> masques = index_->masques_figes();
  if (masques.size() > UINT32_MAX) abandon("plus de 2^32 cles dans l'index d'extension");
  Marques marques(masques);
  Prises prises(masques);
  const auto plages = morceaux(index_->nb_cles(), FACTEUR);
  std::vector<std::vector<Emis>> parts(plages.size());
  core_types::ListesPretees<StartEdge> tampons_departs;
  core_types::ListesPretees<CodeDepart> tampons_codes;
  core_types::parallel_for(std::size_t{0}, plages.size(), [&](std::size_t i) {
    std::vector<StartEdge> departs = tampons_departs.prendre();
    std::vector<CodeDepart> codes = tampons_codes.prendre();
    Marques::Vue vue = marques.pour_une_tache();
    // Only a junction with a link left gives departs: the others' keys are not decoded.
    std::vector<std::uint32_t> positions;
    for (std::size_t j = plages[i].first; j < plages[i].second; ++j)
      if (jonction(masques[j])) positions.push_back(static_cast<std::uint32_t>(j));
    const auto cles = index_->cles_aux_positions(positions);
    for (std::size_t j = 0; j < cles.size(); ++j) {
      if (!cles[j].is_minimal()) abandon("cle d'index d'extension non minimale");
      departs_depuis_position(cles[j], positions[j], &masques[positions[j]], departs, codes, vue);
    }
    sequences_marquees(*index_, k_, departs, codes, masques.data(), prises, parts[i], vue);
    tampons_departs.rendre(std::move(departs));
    tampons_codes.rendre(std::move(codes));
  });
  // A path emitted for the other end's depart sits under that depart's code: in code order the
  // list is the one the seeds give, depart by depart. A code lies in the piece of its key, so each
  // piece's list, sorted, holds its codes of every piece in one stretch, and each piece gathers
  // its stretches straight into the result. A joined list of codes and paths (24 bytes a path,
  // 52 MB at K=55) stood beside the pieces' lists and then beside the result, the stage's top.
  const auto par_code = [](const Emis& a, const Emis& b) { return a.code < b.code; };
  core_types::parallel_for(std::size_t{0}, parts.size(),
                           [&](std::size_t i) { std::sort(parts[i].begin(), parts[i].end(), par_code); });
  // bornes[s * (P + 1) + t]: where piece t's codes start in list s (and list s's end at t = P).
  const std::size_t P = parts.size();
  std::vector<std::size_t> bornes(P * (P + 1));
  core_types::parallel_for(std::size_t{0}, P, [&](std::size_t s) {
    const std::vector<Emis>& l = parts[s];
    for (std::size_t t = 0; t < P; ++t) {
      const CodeDepart premier = 8 * static_cast<CodeDepart>(plages[t].first);
      bornes[s * (P + 1) + t] = static_cast<std::size_t>(
          std::partition_point(l.begin(), l.end(), [&](const Emis& e) { return e.code < premier; }) - l.begin());
    }
    bornes[s * (P + 1) + P] = l.size();
  });
  std::vector<std::size_t> debuts(P + 1, 0);
  for (std::size_t t = 0; t < P; ++t) {
    std::size_t n = 0;
    for (std::size_t s = 0; s < P; ++s) n += bornes[s * (P + 1) + t + 1] - bornes[s * (P + 1) + t];
    debuts[t + 1] = debuts[t] + n;
  }
  std::vector<Sequence> chemins(debuts.back());
  core_types::ListesPretees<std::pair<CodeDepart, Emis*>> tampons_tri;
  core_types::parallel_for(std::size_t{0}, P, [&](std::size_t t) {
    // Most of a piece's codes come from its own list; the stretches of the others are short.
    std::vector<std::pair<CodeDepart, Emis*>> lot = tampons_tri.prendre();
    for (std::size_t s = 0; s < P; ++s) {
      Emis* const l = parts[s].data();
      for (std::size_t j = bornes[s * (P + 1) + t]; j < bornes[s * (P + 1) + t + 1]; ++j)
        lot.emplace_back(l[j].code, &l[j]);
    }
    std::sort(lot.begin(), lot.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t j = 0; j < lot.size(); ++j) chemins[debuts[t] + j] = std::move(lot[j].second->sequence);
    tampons_tri.rendre(std::move(lot));
  });
  core_types::parallel_for(std::size_t{0}, P, [&](std::size_t s) { std::vector<Emis>().swap(parts[s]); });
  marques.effacer_marques(masques);
  return chemins;
}

std::vector<Sequence> UnbranchingPathExtractor::extract_unbranching_paths_and_loops() {
  std::vector<Sequence> liste;
  if (index_->est_figee() && !trace_marche()) {
    liste = chemins_marques();
  } else {
    liste = extract_unbranching_paths(trace_marche()).first;
    // Clearing only zeroes masks, so the paths are cleared in any order, by the pool.
    core_types::parallel_for(tbb::blocked_range<std::size_t>(0, liste.size(), 1024),
                             [&](const tbb::blocked_range<std::size_t>& r) {
                               for (std::size_t i = r.begin(); i != r.end(); ++i) effacer(*index_, liste[i]);
                             });
  }
  auto boucles = collect_loops();
  liste.insert(liste.end(), boucles.begin(), boucles.end());
  if (core_graph::present("GASM_DBG")) {
    std::string l = "[";
    for (std::size_t i = 0; i < liste.size(); ++i) {
      const std::string t = liste[i].to_string_seq();
      l += fmt::format("{}\"{}..{}({}bp)\"", i ? ", " : "", debut(t), fin(t), t.size());
    }
    ligne_diagnostic(fmt::format("[extract] {} chemins/boucles : {}]", liste.size(), l));
  }
  return liste;
}

}  // namespace orvan::graphasm::construction
