#include "orvan/graphasm/core_types/sequence.hpp"

#include <algorithm>
#include <bit>
#include <new>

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

void Sequence::regrouper(std::span<Sequence> vues) {
  // Buffers of a few hundred paths each: their counts of holders are many lines apart, so the
  // threads that copy and drop the edges' views seldom meet on one, and a buffer goes back as
  // soon as the views of its stretch are gone. A buffer of 2^18 bases, one word more than 64 KiB
  // with its count of holders, took the allocator's next size of block, 80 KiB: 8191 words and the
  // count fill 64 KiB.
  constexpr std::uint64_t LIMITE = 32 * (std::uint64_t{65536} / sizeof(std::uint64_t) - 1);
  // The groups of views, [bornes[g], bornes[g + 1]), one buffer each.
  std::vector<std::size_t> bornes{0};
  std::uint64_t total = 0;
  for (std::size_t v = 0; v < vues.size(); ++v) {
    if (total > 0 && total + vues[v].len() > LIMITE) {
      bornes.push_back(v);
      total = 0;
    }
    total += vues[v].len();
  }
  bornes.push_back(vues.size());
  // The buffers are taken on the calling thread and the pool fills them. They live as long as the
  // graph's edges: taken on the workers, they spread over every worker's allocator pages, each
  // with holes of its own once edges go (about 2 MB more at 8 threads, at the run's peak).
  std::vector<Sequence> tampons(bornes.size() - 1);
  for (std::size_t g = 0; g + 1 < bornes.size(); ++g) {
    std::uint64_t n = 0;
    for (std::size_t v = bornes[g]; v < bornes[g + 1]; ++v) n += vues[v].len();
    if (n != 0) tampons[g] = Sequence(static_cast<std::size_t>((n + 31) / 32), static_cast<std::size_t>(n));
  }
  parallel_for(std::size_t{0}, bornes.size() - 1, [&](std::size_t g) {
    Sequence tampon = std::move(tampons[g]);
    const std::uint64_t n = tampon.len();
    if (n == 0) return;
    const std::size_t nb = static_cast<std::size_t>((n + 31) / 32);
    std::uint64_t* const mots = tampon.mots_mut();
    std::uint64_t pos = 0;
    for (std::size_t v = bornes[g]; v < bornes[g + 1]; ++v) {
      Sequence& s = vues[v];
      if (s.is_empty()) continue;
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
