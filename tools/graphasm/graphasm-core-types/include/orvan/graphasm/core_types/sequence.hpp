// A view of a shared, immutable packed nucleotide buffer, forward or reverse-complemented:
// sub-ranges and reverse complements share the buffer instead of copying bases.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/graphasm/core_types/rtseq.hpp"

namespace orvan::graphasm::core_types {

class Sequence {
 public:
  using Tampon = std::shared_ptr<const std::vector<std::uint64_t>>;

  Sequence();  // the empty sequence, sharing the one empty buffer
  // Letters (ACGT) or codes (0..3), told apart by the first byte.
  static Sequence depuis_texte(std::string_view octets);
  // A new buffer holding the views one after the other (callers cut overlaps first).
  static Sequence assembler(std::span<const Sequence> parts);

  std::size_t len() const { return len_; }
  bool is_empty() const { return len_ == 0; }
  bool is_rtl() const { return (from_ >> 63) != 0; }
  std::uint64_t from_pos() const { return from_ & ~(std::uint64_t{1} << 63); }
  unsigned get(std::size_t i) const;
  Sequence subseq(std::size_t from, std::size_t to) const;
  Sequence complement_view() const;
  RtSeq start_rseq(std::size_t k) const;
  RtSeq end_rseq(std::size_t k) const;
  std::string to_string_seq() const;
  const Tampon& tampon() const { return data_; }

  // Word i of the view in the packed layout (bases 32i .. 32i+31), zero beyond the end.
  std::uint64_t mot_brut(std::size_t i) const;
  // The 32 view bases from position p in the packed layout (base p lowest), zero beyond the end.
  std::uint64_t mot_a(std::size_t p) const;
  // Sorting order: shorter first; at equal length the packed words compared from word 0.
  static int raw_cmp(const Sequence& a, const Sequence& b);
  // Shorter first; at equal length, base codes in view order. Negative, 0 or positive.
  static int partial_cmp_seq(const Sequence& a, const Sequence& b);
  friend bool operator==(const Sequence& a, const Sequence& b);

 private:
  Sequence(Tampon data, std::size_t len, std::uint64_t from) : data_(std::move(data)), len_(len), from_(from) {}
  static Tampon ranger(std::vector<std::uint64_t> mots);
  // The packed words of the k (at most 128) view bases from position p.
  std::array<std::uint64_t, 4> mots_depuis(std::size_t p, std::size_t k) const;
  // n (1..32) stored bases from storage position pos, packed from the lowest bits.
  std::uint64_t stockes(std::uint64_t pos, std::size_t n) const;
  unsigned stocke(std::uint64_t pos) const {
    return static_cast<unsigned>(((*data_)[pos / 32] >> (2 * (pos % 32))) & 3);
  }

  Tampon data_;
  std::size_t len_ = 0;
  std::uint64_t from_ = 0;
};

}  // namespace orvan::graphasm::core_types
