#include "orvan/graphasm/core_types/sequence.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <utility>

#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
#include "orvan/graphasm/core_types/nucl.hpp"

namespace orvan::graphasm::core_types {

namespace {
constexpr std::uint32_t BIT_RTL = std::uint32_t{1} << 31;
}  // namespace

Sequence::Sequence(std::size_t nb_mots, std::size_t len) : Sequence(nb_mots, len, true) {}

Sequence::Sequence(std::size_t nb_mots, std::size_t len, bool zeros) {
  if (len >= BIT_RTL) abandon("assertion failed: sequence of 2^31 bases or more");
  len_ = static_cast<std::uint32_t>(len);
  if (nb_mots == 0) return;
  static_assert(sizeof(Bloc) == sizeof(std::uint64_t));
  void* p = ::operator new(sizeof(Bloc) + nb_mots * sizeof(std::uint64_t));
  bloc_ = new (p) Bloc{{1}};
  if (zeros) std::fill_n(bloc_->mots(), nb_mots, std::uint64_t{0});
}

Sequence Sequence::depuis_texte(std::string_view octets) {
  Sequence r((octets.size() + 31) / 32, octets.size());
  const bool lettres = !octets.empty() && static_cast<unsigned char>(octets[0]) > 3;
  for (std::size_t i = 0; i < octets.size(); ++i) {
    const unsigned c = lettres ? dignucl(static_cast<unsigned char>(octets[i])) : static_cast<unsigned>(octets[i]) & 3;
    r.mots_mut()[i / 32] |= std::uint64_t{c} << (2 * (i % 32));
  }
  return r;
}

Sequence Sequence::depuis_mots(std::span<const std::uint64_t> mots, std::size_t len) {
  const std::size_t n = (len + 31) / 32;
  if (mots.size() < n) abandon("assertion failed: assez de mots pour la longueur");
  Sequence r(n, len);
  if (n == 0) return r;
  std::copy_n(mots.begin(), n, r.mots_mut());
  if (len % 32 != 0) r.mots_mut()[n - 1] &= (std::uint64_t{1} << (2 * (len % 32))) - 1;
  return r;
}

Sequence Sequence::assembler(std::span<const Sequence> parts) {
  std::vector<const Sequence*> p;
  p.reserve(parts.size());
  for (const auto& s : parts) p.push_back(&s);
  const std::vector<std::size_t> debuts(parts.size(), 0);
  return assembler(p, debuts);
}

Sequence Sequence::assembler(std::span<const Sequence* const> parts, std::span<const std::size_t> debuts) {
  std::size_t total = 0;
  for (std::size_t j = 0; j < parts.size(); ++j) {
    if (debuts[j] > parts[j]->len()) abandon("assertion failed: to >= from && to <= self.len");
    total += parts[j]->len() - debuts[j];
  }
  const std::size_t nb = (total + 31) / 32;
  Sequence r(nb, total);
  std::uint64_t* mots = nb == 0 ? nullptr : r.mots_mut();
  std::size_t pos = 0;
  // Word at a time: each part's view words are shifted into place (compressions copy long edges).
  for (std::size_t j = 0; j < parts.size(); ++j) {
    const Sequence& p = *parts[j];
    for (std::size_t d = debuts[j]; d < p.len(); d += 32) {
      const std::uint64_t w = p.mot_a(d);
      const std::size_t i = pos / 32, b = 2 * (pos % 32);
      mots[i] |= w << b;
      if (b != 0 && i + 1 < nb) mots[i + 1] |= w >> (64 - b);
      pos += std::min<std::size_t>(32, p.len() - d);
    }
  }
  return r;
}

namespace {
// The r bases at one end of a view (its words past them zero), hashed a word at a time.
std::uint64_t hacher_bases(const RtSeq& x) {
  std::uint64_t h = NOMBRE_OR;
  for (std::size_t j = 0; j < rtseq::mots_utiles(x.len()); ++j) {
    h = (h ^ x.mots()[j]) * 0xff51afd7ed558ccdULL;
    h ^= h >> 32;
  }
  return h;
}

constexpr std::uint32_t AUCUN = ~std::uint32_t{0};
constexpr std::uint32_t RECOUVRE = std::uint32_t{1} << 31;
// For a view's predecessor: taken by an end of the same hash whose bases differ (no link), or laid.
constexpr std::uint32_t PRIS = AUCUN - 1;
constexpr std::uint32_t POSE = AUCUN - 2;

// The views in the order they are laid, each with RECOUVRE when it shares its first r bases with
// the one before it: chains of views, each a view's follower one whose first r bases are its last
// ones, taken among the followers not yet taken (equal ends matched in the order of their hashes,
// then of the views' places). Each chain is laid where its first view stands, a ring opened before
// its first view in the list.
std::vector<std::uint32_t> ordre_de_pose(std::span<const Sequence> vues, std::size_t r) {
  const std::size_t n = vues.size();
  std::vector<std::uint32_t> ordre;
  ordre.reserve(n);
  // Ends are compared as k-mers: a longer overlap lays nothing.
  if (r == 0 || r > MAX_K || n >= RECOUVRE) {
    for (std::size_t v = 0; v < n; ++v) ordre.push_back(static_cast<std::uint32_t>(v));
    return ordre;
  }
  // Starts and ends go to buckets by their hashes' top bits, each bucket in the views' order (a
  // bucket holds whole runs of one hash, which is all the matching needs of the sorted order), a
  // few thousand a bucket so that each is matched in cache by a table of its own.
  const unsigned bits = std::min(12u, static_cast<unsigned>(std::bit_width(n / 2048)));
  const std::size_t nb_seaux = std::size_t{1} << bits;
  const auto seau = [bits](std::uint64_t h) {
    return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(h >> (64 - bits));
  };
  // Pieces of the list, few enough that their counts stay small (at most 256 rows of buckets).
  const std::size_t MORCEAU = std::max<std::size_t>(16384, (n + 255) / 256);
  const std::size_t nb_morceaux = (n + MORCEAU - 1) / MORCEAU;
  // Per piece of the list and bucket, the starts' counts then the ends' (then their places). The
  // hashes are made again for the placing: kept, they would add 16 bytes a view to the planning's top.
  std::vector<std::uint32_t> comptes(2 * nb_morceaux * nb_seaux, 0);
  // Each piece's views of r bases or more, with the hashes of their first and last r bases, and
  // the piece's row of start counts and of end counts.
  const auto par_morceau = [&](auto&& f) {
    parallel_for(std::size_t{0}, nb_morceaux, [&](std::size_t m) {
      std::uint32_t* const cd = &comptes[2 * m * nb_seaux];
      std::uint32_t* const cf = cd + nb_seaux;
      for (std::size_t v = m * MORCEAU; v < std::min(n, (m + 1) * MORCEAU); ++v) {
        const Sequence& s = vues[v];
        if (s.len() < r) continue;
        f(static_cast<std::uint32_t>(v), hacher_bases(s.start_rseq(r)), hacher_bases(s.end_rseq(r)), cd, cf);
      }
    });
  };
  par_morceau([&](std::uint32_t, std::uint64_t hd, std::uint64_t hf, std::uint32_t* cd, std::uint32_t* cf) {
    ++cd[seau(hd)];
    ++cf[seau(hf)];
  });
  std::vector<std::uint32_t> bornes_d(nb_seaux + 1), bornes_f(nb_seaux + 1);
  std::uint32_t td = 0, tf = 0;
  for (std::size_t b = 0; b < nb_seaux; ++b) {
    bornes_d[b] = td;
    bornes_f[b] = tf;
    for (std::size_t m = 0; m < nb_morceaux; ++m) {
      td += std::exchange(comptes[2 * m * nb_seaux + b], td);
      tf += std::exchange(comptes[(2 * m + 1) * nb_seaux + b], tf);
    }
  }
  bornes_d[nb_seaux] = td;
  bornes_f[nb_seaux] = tf;
  struct Cle {
    std::uint64_t h;  // of the r bases
    std::uint32_t vue;
  };
  // The planning's large arrays are left unwritten here and first written by the pool: made by
  // the calling thread, the kernel zeroed their fresh pages one fault at a time on it (about 80 MB
  // a K) while the pool waited.
  std::unique_ptr<Cle[]> sd(new Cle[td]), sf(new Cle[tf]);
  par_morceau([&](std::uint32_t v, std::uint64_t hd, std::uint64_t hf, std::uint32_t* cd, std::uint32_t* cf) {
    sd[cd[seau(hd)]++] = Cle{hd, v};
    sf[cf[seau(hf)]++] = Cle{hf, v};
  });
  std::vector<std::uint32_t>().swap(comptes);
  std::unique_ptr<std::uint32_t[]> suivant(new std::uint32_t[n]), precedent(new std::uint32_t[n]);
  parallel_for(tbb::blocked_range<std::size_t>(0, n, 1 << 16), [&](const tbb::blocked_range<std::size_t>& p) {
    std::fill(&suivant[p.begin()], &suivant[0] + p.end(), AUCUN);
    std::fill(&precedent[p.begin()], &precedent[0] + p.end(), AUCUN);
  });
  // A bucket's ends in the views' order each take the first start of their hash, in the views'
  // order, not yet taken (the bucket alone takes its starts: its own flags, in cache). The views'
  // bases, scattered over their own buffers, are compared then, fetched ahead, and a link whose
  // bases differ is not laid. A bucket touches its own starts' predecessors and its own ends'
  // followers. Rings are opened when the chains are laid.
  parallel_for(tbb::blocked_range<std::size_t>(0, nb_seaux, 8), [&](const tbb::blocked_range<std::size_t>& p) {
    struct Case {
      std::uint64_t h;
      std::uint32_t tete;  // the bucket's first start of this hash (AUCUN: an empty slot)
    };
    std::vector<Case> table;
    std::vector<std::uint32_t> suite;  // each start's next of the same hash
    std::vector<std::uint8_t> pris;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> liens;  // (view, follower)
    for (std::size_t b = p.begin(); b < p.end(); ++b) {
      const Cle* const debuts = sd.get() + bornes_d[b];
      const std::size_t nd = bornes_d[b + 1] - bornes_d[b];
      if (nd == 0) continue;
      const std::size_t masque = std::bit_ceil(2 * nd) - 1;
      table.assign(masque + 1, Case{0, AUCUN});
      suite.resize(nd);
      pris.assign(nd, 0);
      liens.clear();
      const auto trouver = [&](std::uint64_t h) -> Case& {
        std::size_t c = static_cast<std::size_t>(h) & masque;
        while (table[c].tete != AUCUN && table[c].h != h) c = (c + 1) & masque;
        return table[c];
      };
      for (std::size_t i = nd; i-- > 0;) {
        Case& c = trouver(debuts[i].h);
        suite[i] = c.tete;
        c = Case{debuts[i].h, static_cast<std::uint32_t>(i)};
      }
      for (std::size_t f = bornes_f[b]; f < bornes_f[b + 1]; ++f) {
        const std::uint32_t q = sf[f].vue;
        for (std::uint32_t i = trouver(sf[f].h).tete; i != AUCUN; i = suite[i]) {
          if (debuts[i].vue == q || pris[i] != 0) continue;
          pris[i] = 1;
          liens.emplace_back(q, debuts[i].vue);
          break;
        }
      }
      constexpr std::size_t AVANCE = 8;
      const auto precharger = [&](std::size_t l) {
        for (const std::uint32_t x : {liens[l].first, liens[l].second}) {
          const Sequence& s = vues[x];
          // The stored words the check reads: the view's last r bases, the follower's first.
          const bool fin_stockee = (x == liens[l].first) != s.is_rtl();
          __builtin_prefetch(static_cast<const std::uint64_t*>(s.tampon()) + 1 +
                             (fin_stockee ? s.from_pos() + s.len() - r : s.from_pos()) / 32);
        }
      };
      for (std::size_t l = 0; l < std::min(AVANCE, liens.size()); ++l) {
        __builtin_prefetch(&vues[liens[l].first]);
        __builtin_prefetch(&vues[liens[l].second]);
      }
      for (std::size_t l = 0; l < liens.size(); ++l) {
        if (l + 2 * AVANCE < liens.size()) {
          __builtin_prefetch(&vues[liens[l + 2 * AVANCE].first]);
          __builtin_prefetch(&vues[liens[l + 2 * AVANCE].second]);
        }
        if (l + AVANCE < liens.size()) precharger(l + AVANCE);
        const auto [q, v] = liens[l];
        if (vues[q].end_rseq(r) == vues[v].start_rseq(r)) {
          suivant[q] = v;
          precedent[v] = q;
        } else {
          precedent[v] = PRIS;
        }
      }
    }
  });
  sd.reset();
  sf.reset();
  // The chains from their heads (the views no link leads to), head after head in the list's order,
  // laid by the pool: each piece of the list counts its chains' views, then writes them from where
  // the pieces before it end. Each chain is walked twice, where one walk on the calling thread was
  // the planning's longest serial part.
  const auto tete = [&](std::size_t v) { return precedent[v] == AUCUN || precedent[v] == PRIS; };
  constexpr std::size_t AVANCE = 16;
  const auto precharger = [&](std::size_t v, std::size_t fin) {
    // The first follower's links (most chains are short).
    if (v + AVANCE < fin && suivant[v + AVANCE] != AUCUN) {
      __builtin_prefetch(&suivant[suivant[v + AVANCE]]);
      __builtin_prefetch(&precedent[suivant[v + AVANCE]], 1);
    }
  };
  constexpr std::size_t PIECE = 1 << 15;
  const std::size_t nb_pieces = (n + PIECE - 1) / PIECE;
  std::vector<std::size_t> depart(nb_pieces + 1, 0);
  parallel_for(std::size_t{0}, nb_pieces, [&](std::size_t q) {
    std::size_t compte = 0;
    for (std::size_t v = q * PIECE, fin = std::min(n, v + PIECE); v < fin; ++v) {
      precharger(v, fin);
      if (!tete(v)) continue;
      ++compte;
      for (std::uint32_t w = suivant[v]; w != AUCUN; w = suivant[w]) ++compte;
    }
    depart[q + 1] = compte;
  });
  for (std::size_t q = 0; q < nb_pieces; ++q) depart[q + 1] += depart[q];
  memoire::preparer_en_parallele(ordre.data(), ordre.data() + depart[nb_pieces]);
  ordre.resize(depart[nb_pieces]);
  // The walks only read the links; the views laid are marked once every walk is done.
  parallel_for(std::size_t{0}, nb_pieces, [&](std::size_t q) {
    std::uint32_t* o = ordre.data() + depart[q];
    const std::size_t debut = q * PIECE, fin = std::min(n, debut + PIECE);
    for (std::size_t v = debut; v < fin; ++v) {
      precharger(v, fin);
      if (!tete(v)) continue;
      *o++ = static_cast<std::uint32_t>(v);
      for (std::uint32_t w = suivant[v]; w != AUCUN; w = suivant[w]) *o++ = w | RECOUVRE;
    }
  });
  parallel_for(tbb::blocked_range<std::size_t>(0, ordre.size(), PIECE), [&](const tbb::blocked_range<std::size_t>& p) {
    for (std::size_t i = p.begin(); i != p.end(); ++i) precedent[ordre[i] & ~RECOUVRE] = POSE;
  });
  const auto poser = [&](std::uint32_t v) {
    ordre.push_back(v);
    precedent[v] = POSE;
    for (std::uint32_t w = suivant[v]; w != AUCUN; w = suivant[w]) {
      ordre.push_back(w | RECOUVRE);
      precedent[w] = POSE;
    }
  };
  // What is left lies on rings: each is opened before its first view in the list.
  for (std::size_t v = 0; v < n && ordre.size() < n; ++v) {
    if (precedent[v] == POSE) continue;
    suivant[precedent[v]] = AUCUN;
    poser(static_cast<std::uint32_t>(v));
  }
  return ordre;
}
}  // namespace

void Sequence::regrouper(std::span<Sequence> vues, std::size_t recouvrement) {
  // Buffers of a few hundred paths each: their counts of holders are many lines apart, so the
  // threads that copy and drop the edges' views seldom meet on one, and a buffer goes back as
  // soon as the views of its stretch are gone. A buffer of 2^18 bases, one word more than 64 KiB
  // with its count of holders, took the allocator's next size of block, 80 KiB: 8191 words and the
  // count fill 64 KiB.
  constexpr std::uint64_t LIMITE = 32 * (std::uint64_t{65536} / sizeof(std::uint64_t) - 1);
  const std::size_t r = recouvrement;
  std::vector<std::uint32_t> ordre = ordre_de_pose(vues, r);
  // Each laid view's length, gathered by the pool (the views lie anywhere in the list): the groups'
  // bounds are then a scan of two arrays on the calling thread.
  std::unique_ptr<std::uint32_t[]> longueurs(new std::uint32_t[ordre.size()]);
  constexpr std::size_t AVANCE = 16;
  parallel_for(tbb::blocked_range<std::size_t>(0, ordre.size(), 1 << 14),
               [&](const tbb::blocked_range<std::size_t>& p) {
                 for (std::size_t o = p.begin(); o != p.end(); ++o) {
                   if (o + AVANCE < p.end()) __builtin_prefetch(&vues[ordre[o + AVANCE] & ~RECOUVRE]);
                   longueurs[o] = static_cast<std::uint32_t>(vues[ordre[o] & ~RECOUVRE].len());
                 }
               });
  // The groups of views, [bornes[g], bornes[g + 1]) of the order, one buffer each; a group's first
  // view shares no bases.
  std::vector<std::size_t> bornes{0};
  std::vector<std::uint64_t> bases;
  std::uint64_t total = 0;
  for (std::size_t o = 0; o < ordre.size(); ++o) {
    const std::uint64_t len = longueurs[o];
    const std::uint64_t ajout = (ordre[o] & RECOUVRE) != 0 ? len - r : len;
    if (total > 0 && total + ajout > LIMITE) {
      bornes.push_back(o);
      bases.push_back(total);
      total = 0;
      ordre[o] &= ~RECOUVRE;
      total += len;
      continue;
    }
    total += ajout;
  }
  longueurs.reset();
  bornes.push_back(ordre.size());
  bases.push_back(total);
  // The buffers are taken on the calling thread and the pool fills them. They live as long as the
  // graph's edges: taken on the workers, they spread over every worker's allocator pages, each
  // with holes of its own once edges go (about 2 MB more at 8 threads, at the run's peak). Their
  // words are zeroed by the pool, page faults and all, as it fills them.
  std::vector<Sequence> tampons(bornes.size() - 1);
  for (std::size_t g = 0; g + 1 < bornes.size(); ++g) {
    const std::uint64_t n = bases[g];
    if (n != 0) tampons[g] = Sequence(static_cast<std::size_t>((n + 31) / 32), static_cast<std::size_t>(n), false);
  }
  parallel_for(std::size_t{0}, bornes.size() - 1, [&](std::size_t g) {
    Sequence tampon = std::move(tampons[g]);
    const std::uint64_t n = tampon.len();
    if (n == 0) return;
    const std::size_t nb = static_cast<std::size_t>((n + 31) / 32);
    std::uint64_t* const mots = tampon.mots_mut();
    std::fill_n(mots, nb, std::uint64_t{0});
    std::uint64_t pos = 0;
    for (std::size_t o = bornes[g]; o < bornes[g + 1]; ++o) {
      // The views ahead, then their first words (the paths' own buffers, forward).
      if (o + 2 * AVANCE < bornes[g + 1]) __builtin_prefetch(&vues[ordre[o + 2 * AVANCE] & ~RECOUVRE]);
      if (o + AVANCE < bornes[g + 1]) {
        const Sequence& a = vues[ordre[o + AVANCE] & ~RECOUVRE];
        if (a.tampon() != nullptr)
          __builtin_prefetch(static_cast<const std::uint64_t*>(a.tampon()) + 1 + a.from_pos() / 32);
      }
      Sequence& s = vues[ordre[o] & ~RECOUVRE];
      if (s.is_empty()) continue;
      // The shared bases are written again, the same bits.
      if ((ordre[o] & RECOUVRE) != 0) pos -= r;
      for (std::size_t d = 0; d < s.len(); d += 32) {
        const std::uint64_t w = s.mot_a(d);
        const auto m = static_cast<std::size_t>((pos + d) / 32);
        const auto b = static_cast<unsigned>(2 * ((pos + d) % 32));
        mots[m] |= w << b;
        if (b != 0 && m + 1 < nb) mots[m + 1] |= w >> (64 - b);
      }
      const std::uint64_t debut = pos;
      pos += s.len();
      s = tampon.subseq(static_cast<std::size_t>(debut), static_cast<std::size_t>(pos));
    }
  });
}

void Sequence::hors_limites() { abandon("assertion failed: index < self.len"); }

Sequence Sequence::subseq(std::size_t from, std::size_t to) const {
  if (to < from || to > len_) abandon("assertion failed: to >= from && to <= self.len");
  const std::uint64_t debut = is_rtl() ? from_pos() + (len_ - to) : from_pos() + from;
  Sequence r(*this);
  r.len_ = static_cast<std::uint32_t>(to - from);
  r.from_ = static_cast<std::uint32_t>(debut) | (from_ & BIT_RTL);
  return r;
}

Sequence Sequence::complement_view() const {
  Sequence r(*this);
  r.from_ ^= BIT_RTL;
  return r;
}

RtSeq Sequence::start_rseq(std::size_t k) const {
  if (k > len_) abandon("assertion failed: k <= self.len");
  verifier_k(k);
  return RtSeq(mots_depuis(0, k), k);
}

RtSeq Sequence::end_rseq(std::size_t k) const {
  if (k > len_) abandon("assertion failed: k <= self.len");
  verifier_k(k);
  return RtSeq(mots_depuis(len_ - k, k), k);
}

std::array<std::uint64_t, 4> Sequence::mots_depuis(std::size_t p, std::size_t k) const {
  std::array<std::uint64_t, 4> m{};
  for (std::size_t j = 0; 32 * j < k; ++j) m[j] = mot_a(p + 32 * j);
  if (k % 32 != 0) m[k / 32] &= (std::uint64_t{1} << (2 * (k % 32))) - 1;
  return m;
}

std::string Sequence::to_string_seq() const {
  std::string s(len_, 'A');
  for (std::size_t d = 0; d < len_; d += 32) {
    std::uint64_t w = mot_a(d);
    const std::size_t fin = std::min<std::size_t>(d + 32, len_);
    for (std::size_t i = d; i < fin; ++i, w >>= 2) s[i] = "ACGT"[w & 3];
  }
  return s;
}

int Sequence::partial_cmp_seq(const Sequence& a, const Sequence& b) {
  if (a.len_ != b.len_) return a.len_ < b.len_ ? -1 : 1;
  for (std::size_t d = 0; d < a.len_; d += 32) {
    const std::uint64_t x = a.mot_a(d), y = b.mot_a(d);
    if (x == y) continue;
    // The lowest differing group is the first differing base.
    const unsigned s = static_cast<unsigned>(std::countr_zero(x ^ y)) & ~1u;
    return ((x >> s) & 3) < ((y >> s) & 3) ? -1 : 1;
  }
  return 0;
}

int Sequence::raw_cmp(const Sequence& a, const Sequence& b) {
  if (a.len_ != b.len_) return a.len_ < b.len_ ? -1 : 1;
  for (std::size_t i = 0; 32 * i < a.len_; ++i) {
    const std::uint64_t x = a.mot_brut(i), y = b.mot_brut(i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool operator==(const Sequence& a, const Sequence& b) {
  if (a.len_ != b.len_) return false;
  for (std::size_t d = 0; d < a.len_; d += 32)
    if (a.mot_a(d) != b.mot_a(d)) return false;
  return true;
}

}  // namespace orvan::graphasm::core_types
