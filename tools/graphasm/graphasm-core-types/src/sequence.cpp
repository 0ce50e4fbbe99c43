#include "orvan/graphasm/core_types/sequence.hpp"

#include "orvan/graphasm/core_types/nucl.hpp"

namespace orvan::graphasm::core_types {

namespace {
constexpr std::uint64_t BIT_RTL = std::uint64_t{1} << 63;

const Sequence::Tampon& vide() {
  static const Sequence::Tampon t = std::make_shared<const std::vector<std::uint64_t>>();
  return t;
}

}  // namespace

Sequence::Sequence() : data_(vide()) {}

Sequence::Tampon Sequence::ranger(std::vector<std::uint64_t> mots) {
  if (mots.empty()) return vide();
  mots.shrink_to_fit();
  return std::make_shared<const std::vector<std::uint64_t>>(std::move(mots));
}

Sequence Sequence::depuis_texte(std::string_view octets) {
  std::vector<std::uint64_t> mots((octets.size() + 31) / 32, 0);
  const bool lettres = !octets.empty() && static_cast<unsigned char>(octets[0]) > 3;
  for (std::size_t i = 0; i < octets.size(); ++i) {
    const unsigned c = lettres ? dignucl(static_cast<unsigned char>(octets[i])) : static_cast<unsigned>(octets[i]) & 3;
    mots[i / 32] |= std::uint64_t{c} << (2 * (i % 32));
  }
  return Sequence(ranger(std::move(mots)), octets.size(), 0);
}

Sequence Sequence::assembler(std::span<const Sequence> parts) {
  std::size_t total = 0;
  for (const auto& p : parts) total += p.len();
  std::vector<std::uint64_t> mots((total + 31) / 32, 0);
  std::size_t pos = 0;
  for (const auto& p : parts) {
    for (std::size_t i = 0; i < p.len(); ++i, ++pos) mots[pos / 32] |= std::uint64_t{p.get(i)} << (2 * (pos % 32));
  }
  return Sequence(ranger(std::move(mots)), total, 0);
}

unsigned Sequence::get(std::size_t i) const {
  if (i >= len_) abandon("assertion failed: index < self.len");
  return is_rtl() ? stocke(from_pos() + len_ - 1 - i) ^ 3 : stocke(from_pos() + i);
}

Sequence Sequence::subseq(std::size_t from, std::size_t to) const {
  if (to < from || to > len_) abandon("assertion failed: to >= from && to <= self.len");
  const std::uint64_t debut = is_rtl() ? from_pos() + (len_ - to) : from_pos() + from;
  return Sequence(data_, to - from, debut | (from_ & BIT_RTL));
}

Sequence Sequence::complement_view() const { return Sequence(data_, len_, from_ ^ BIT_RTL); }

RtSeq Sequence::start_rseq(std::size_t k) const {
  if (k > len_) abandon("assertion failed: k <= self.len");
  verifier_k(k);
  RtSeq r(k);
  for (std::size_t i = 0; i < k; ++i) r.set(i, get(i));
  return r;
}

RtSeq Sequence::end_rseq(std::size_t k) const {
  if (k > len_) abandon("assertion failed: k <= self.len");
  verifier_k(k);
  RtSeq r(k);
  for (std::size_t i = 0; i < k; ++i) r.set(i, get(len_ - k + i));
  return r;
}

std::string Sequence::to_string_seq() const {
  std::string s(len_, 'A');
  for (std::size_t i = 0; i < len_; ++i) s[i] = "ACGT"[get(i)];
  return s;
}

int Sequence::partial_cmp_seq(const Sequence& a, const Sequence& b) {
  if (a.len_ != b.len_) return a.len_ < b.len_ ? -1 : 1;
  for (std::size_t i = 0; i < a.len_; ++i) {
    const unsigned x = a.get(i), y = b.get(i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::uint64_t Sequence::mot_brut(std::size_t i) const {
  const std::size_t debut = 32 * i;
  if (debut >= len_) return 0;
  // A forward view at offset 0 reads the stored word; a prefix view masks the bases beyond its end.
  if (from_ == 0) return (*data_)[i] & (len_ - debut >= 32 ? ~std::uint64_t{0} : rtseq::masque_dernier(len_));
  std::uint64_t w = 0;
  const std::size_t fin = std::min(debut + 32, len_);
  for (std::size_t j = debut; j < fin; ++j) w |= std::uint64_t{get(j)} << (2 * (j - debut));
  return w;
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
  for (std::size_t i = 0; i < a.len_; ++i)
    if (a.get(i) != b.get(i)) return false;
  return true;
}

}  // namespace orvan::graphasm::core_types
