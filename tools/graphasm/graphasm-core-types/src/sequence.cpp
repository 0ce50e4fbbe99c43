#include "orvan/graphasm/core_types/sequence.hpp"

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/nucl.hpp"

namespace orvan::graphasm::core_types {

namespace {
constexpr std::uint32_t BIT_RTL = std::uint32_t{1} << 31;
}  // namespace

Sequence::Sequence(std::size_t nb_mots, std::size_t len) {
  if (len >= BIT_RTL) abandon("assertion failed: sequence of 2^31 bases or more");
  len_ = static_cast<std::uint32_t>(len);
  if (nb_mots == 0) return;
  static_assert(sizeof(Bloc) == sizeof(std::uint64_t));
  void* p = ::operator new(sizeof(Bloc) + nb_mots * sizeof(std::uint64_t));
  bloc_ = new (p) Bloc{{1}};
  std::fill_n(bloc_->mots(), nb_mots, std::uint64_t{0});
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
// The r bases of s from position p, hashed a word at a time (the last word masked to them).
std::uint64_t hacher_bases(const Sequence& s, std::size_t p, std::size_t r) {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL;
  for (std::size_t d = 0; d < r; d += 32) {
    std::uint64_t w = s.mot_a(p + d);
    if (r - d < 32) w &= (std::uint64_t{1} << (2 * (r - d))) - 1;
    h = (h ^ w) * 0xff51afd7ed558ccdULL;
    h ^= h >> 32;
  }
  return h;
}

bool memes_bases(const Sequence& a, std::size_t pa, const Sequence& b, std::size_t pb, std::size_t r) {
  for (std::size_t d = 0; d < r; d += 32) {
    const std::uint64_t m = r - d < 32 ? (std::uint64_t{1} << (2 * (r - d))) - 1 : ~std::uint64_t{0};
    if (((a.mot_a(pa + d) ^ b.mot_a(pb + d)) & m) != 0) return false;
  }
  return true;
}

constexpr std::uint32_t AUCUN = ~std::uint32_t{0};
constexpr std::uint32_t RECOUVRE = std::uint32_t{1} << 31;

// The views in the order they are laid, each with RECOUVRE when it shares its first r bases with
// the one before it: chains of views, each a view's follower one whose first r bases are its last
// ones, taken among the followers not yet taken (equal ends matched in the order of their hashes,
// then of the views' places). Each chain is laid where its first view stands, a ring opened before
// its first view in the list.
std::vector<std::uint32_t> ordre_de_pose(std::span<const Sequence> vues, std::size_t r) {
  const std::size_t n = vues.size();
  std::vector<std::uint32_t> ordre;
  ordre.reserve(n);
  if (r == 0 || n >= RECOUVRE) {
    for (std::size_t v = 0; v < n; ++v) ordre.push_back(static_cast<std::uint32_t>(v));
    return ordre;
  }
  using Cle = std::pair<std::uint64_t, std::uint32_t>;  // (hash of the r bases, view)
  std::vector<Cle> debuts(n), fins(n);
  parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& p) {
    for (std::size_t v = p.begin(); v < p.end(); ++v) {
      const Sequence& s = vues[v];
      const auto i = static_cast<std::uint32_t>(v);
      debuts[v] = s.len() >= r ? Cle{hacher_bases(s, 0, r), i} : Cle{0, AUCUN};
      fins[v] = s.len() >= r ? Cle{hacher_bases(s, s.len() - r, r), i} : Cle{0, AUCUN};
    }
  });
  std::erase_if(debuts, [](const Cle& c) { return c.second == AUCUN; });
  std::erase_if(fins, [](const Cle& c) { return c.second == AUCUN; });
  tbb::parallel_sort(debuts.begin(), debuts.end());
  tbb::parallel_sort(fins.begin(), fins.end());
  std::vector<std::uint32_t> suivant(n, AUCUN), precedent(n, AUCUN);
  // Matched on the hashes alone, by the pool in stretches of whole runs of one hash (a view's end
  // and the starts it may take are in one run, so the stretches touch their own links); the
  // views' bases, scattered over their own buffers, are compared after, and a link whose bases
  // differ is cut. Rings are opened when the chains are laid.
  constexpr std::size_t PAS = std::size_t{1} << 16;
  const std::size_t morceaux = (fins.size() + PAS - 1) / PAS;
  parallel_for(std::size_t{0}, morceaux, [&](std::size_t m) {
    // The stretch's runs are those that start within [m * PAS, (m + 1) * PAS).
    const auto debut_de_run = [&](std::size_t i) {
      while (i > 0 && i < fins.size() && fins[i - 1].first == fins[i].first) ++i;
      return std::min(i, fins.size());
    };
    std::size_t i = debut_de_run(m * PAS);
    const std::size_t fin = debut_de_run((m + 1) * PAS);
    if (i >= fin) return;
    std::size_t j = static_cast<std::size_t>(std::lower_bound(debuts.begin(), debuts.end(), Cle{fins[i].first, 0}) -
                                             debuts.begin());
    while (i < fin) {
      const std::uint64_t h = fins[i].first;
      std::size_t fin_i = i;
      while (fin_i < fin && fins[fin_i].first == h) ++fin_i;
      while (j < debuts.size() && debuts[j].first < h) ++j;
      std::size_t fin_j = j;
      while (fin_j < debuts.size() && debuts[fin_j].first == h) ++fin_j;
      for (; i < fin_i; ++i) {
        const std::uint32_t p = fins[i].second;
        for (std::size_t q = j; q < fin_j; ++q) {
          const std::uint32_t v = debuts[q].second;
          if (v == p || precedent[v] != AUCUN) continue;
          suivant[p] = v;
          precedent[v] = p;
          break;
        }
      }
      j = fin_j;
    }
  });
  std::vector<Cle>().swap(debuts);
  std::vector<Cle>().swap(fins);
  // Each view has one follower at most and each follower one view: the cuts touch their own links.
  parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& p) {
    for (std::size_t v = p.begin(); v < p.end(); ++v) {
      const std::uint32_t b = suivant[v];
      if (b == AUCUN || memes_bases(vues[v], vues[v].len() - r, vues[b], 0, r)) continue;
      precedent[b] = AUCUN;
      suivant[v] = AUCUN;
    }
  });
  std::vector<bool> pose(n, false);
  const auto poser = [&](std::uint32_t v) {
    ordre.push_back(v);
    pose[v] = true;
    for (std::uint32_t w = suivant[v]; w != AUCUN; w = suivant[w]) {
      ordre.push_back(w | RECOUVRE);
      pose[w] = true;
    }
  };
  for (std::size_t v = 0; v < n; ++v)
    if (precedent[v] == AUCUN) poser(static_cast<std::uint32_t>(v));
  // What is left lies on rings: each is opened before its first view in the list.
  for (std::size_t v = 0; v < n; ++v) {
    if (pose[v]) continue;
    suivant[precedent[v]] = AUCUN;
    precedent[v] = AUCUN;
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
  // The groups of views, [bornes[g], bornes[g + 1]) of the order, one buffer each; a group's first
  // view shares no bases.
  std::vector<std::size_t> bornes{0};
  std::vector<std::uint64_t> bases;
  std::uint64_t total = 0;
  for (std::size_t o = 0; o < ordre.size(); ++o) {
    const std::uint64_t len = vues[ordre[o] & ~RECOUVRE].len();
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
  bornes.push_back(ordre.size());
  bases.push_back(total);
  // The buffers are taken on the calling thread and the pool fills them. They live as long as the
  // graph's edges: taken on the workers, they spread over every worker's allocator pages, each
  // with holes of its own once edges go (about 2 MB more at 8 threads, at the run's peak).
  std::vector<Sequence> tampons(bornes.size() - 1);
  for (std::size_t g = 0; g + 1 < bornes.size(); ++g) {
    const std::uint64_t n = bases[g];
    if (n != 0) tampons[g] = Sequence(static_cast<std::size_t>((n + 31) / 32), static_cast<std::size_t>(n));
  }
  parallel_for(std::size_t{0}, bornes.size() - 1, [&](std::size_t g) {
    Sequence tampon = std::move(tampons[g]);
    const std::uint64_t n = tampon.len();
    if (n == 0) return;
    const std::size_t nb = static_cast<std::size_t>((n + 31) / 32);
    std::uint64_t* const mots = tampon.mots_mut();
    std::uint64_t pos = 0;
    for (std::size_t o = bornes[g]; o < bornes[g + 1]; ++o) {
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
