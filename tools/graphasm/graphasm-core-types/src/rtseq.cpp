#include "orvan/graphasm/core_types/rtseq.hpp"

#include <bit>

namespace orvan::graphasm::core_types {

std::uint32_t bits_de_sous_partition(std::uint64_t nb, std::size_t k) {
  if (k == 0) return 0;
  const std::uint32_t plafond = static_cast<std::uint32_t>(std::min<std::size_t>(2 * k, 10));
  for (std::uint32_t b = 0; b < plafond; ++b) {
    if (((nb / NB_PARTITIONS) >> b) <= 16) return b;
  }
  return plafond;
}

std::vector<std::uint32_t> rtseq::sous_bornes(std::span<const std::uint32_t> bornes,
                                              std::span<const std::uint64_t> cles, std::size_t mots, std::size_t k,
                                              std::uint32_t b) {
  if (bornes.size() != NB_PARTITIONS + 1) abandon("sous_bornes : il faut 65537 bornes");
  if (b == 0) return {bornes.begin(), bornes.end()};
  const std::size_t par = std::size_t{1} << b;
  const std::size_t decalage = std::min<std::size_t>(2 * k, 64) - b;
  std::vector<std::uint32_t> out;
  out.reserve(NB_PARTITIONS * par + 1);
  for (std::size_t p = 0; p < NB_PARTITIONS; ++p) {
    // Keys of a partition are sorted with word 0 most significant, so their top bits only grow.
    std::uint32_t i = bornes[p];
    const std::uint32_t fin = bornes[p + 1];
    for (std::size_t v = 0; v < par; ++v) {
      while (i < fin && ((cles[std::size_t{i} * mots] >> decalage) & (par - 1)) < v) ++i;
      out.push_back(i);
    }
  }
  out.push_back(bornes[NB_PARTITIONS]);
  return out;
}

void RtSeq::hors_limites() { abandon("assertion failed: i < self.size"); }

RtSeq RtSeq::prefix(std::size_t n) const {
  if (n > k_) abandon("assertion failed: k <= self.size");
  RtSeq r(mots_, n);
  r.masquer();
  return r;
}

RtSeq RtSeq::without_first(std::size_t n) const {
  if (n >= k_) abandon("assertion failed: k < self.size");
  RtSeq r = *this;
  for (std::size_t j = 0; j < 3; ++j) r.mots_[j] = (r.mots_[j] >> 2) | (r.mots_[j + 1] << 62);
  r.mots_[3] >>= 2;
  r.k_ = n;
  r.masquer();
  return r;
}

RtSeq RtSeq::from_acgt(std::string_view text) {
  RtSeq r(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) r.set(i, dignucl_total(text[i]));
  return r;
}

// Word at a time: the used words complemented and reversed group by group, in reverse word order,
// then shifted down past the unused positions of the last word.
std::array<std::uint64_t, 4> RtSeq::mots_du_complement() const {
  std::array<std::uint64_t, 4> r{};
  const std::size_t n = rtseq::mots_utiles(k_);
  if (n == 0) return r;
  for (std::size_t j = 0; j < n; ++j) r[j] = rtseq::paires_a_rebours(~mots_[n - 1 - j]);
  const std::size_t d = 2 * (32 * n - k_);
  if (d != 0) {
    for (std::size_t j = 0; j + 1 < n; ++j) r[j] = (r[j] >> d) | (r[j + 1] << (64 - d));
    r[n - 1] >>= d;
  }
  r[n - 1] &= rtseq::masque_dernier(k_);
  return r;
}

RtSeq RtSeq::complement_view() const {
  RtSeq r(k_);
  r.mots_ = mots_du_complement();
  return r;
}

namespace {
// Whether the k-mer of words `a` comes first against its reverse complement `c`: the first base
// where the two differ is smaller in `a`.
bool avant_le_complement(const std::uint64_t* a, const std::uint64_t* c, std::size_t k) {
  const std::size_t n = rtseq::mots_utiles(k);
  for (std::size_t j = 0; j < n; ++j) {
    const std::uint64_t haut = j + 1 == n ? rtseq::masque_dernier(k) : ~std::uint64_t{0};
    const std::uint64_t x = a[j] & haut, y = c[j] & haut;
    const std::uint64_t d = x ^ y;
    if (d == 0) continue;
    // The lowest differing group is the first differing position.
    const unsigned b = static_cast<unsigned>(std::countr_zero(d)) & ~1u;
    return ((x >> b) & 3) < ((y >> b) & 3);
  }
  return true;
}
}  // namespace

bool RtSeq::is_minimal() const {
  const std::array<std::uint64_t, 4> c = mots_du_complement();
  return avant_le_complement(mots_.data(), c.data(), k_);
}

bool RtSeq::is_minimal_face(const RtSeq& rc) const { return avant_le_complement(mots_.data(), rc.mots_.data(), k_); }

std::string RtSeq::texte() const {
  static constexpr char lettres[] = "ACGT";
  std::string s(k_, 'A');
  for (std::size_t i = 0; i < k_; ++i) s[i] = lettres[get(i)];
  return s;
}

}  // namespace orvan::graphasm::core_types
