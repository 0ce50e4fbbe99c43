// A view of a shared, immutable packed nucleotide buffer, forward or reverse-complemented:
// sub-ranges and reverse complements share the buffer instead of copying bases. The buffer is one
// block (count of holders, then the words), so a buffer is one allocation of 8 bytes more than its
// words. A view takes 16 bytes: positions are kept in 31 bits (a buffer of 2^31 bases or more stops
// the program), the orientation in the last bit.
#pragma once

#include <array>
#include <atomic>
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
  Sequence() = default;  // the empty sequence, without a buffer
  Sequence(const Sequence& o) noexcept : bloc_(o.bloc_), len_(o.len_), from_(o.from_) { prendre(); }
  Sequence(Sequence&& o) noexcept : bloc_(o.bloc_), len_(o.len_), from_(o.from_) {
    o.bloc_ = nullptr;
    o.len_ = 0;
    o.from_ = 0;
  }
  Sequence& operator=(const Sequence& o) noexcept {
    if (this != &o) {
      Sequence c(o);
      *this = std::move(c);
    }
    return *this;
  }
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      lacher();
      bloc_ = o.bloc_;
      len_ = o.len_;
      from_ = o.from_;
      o.bloc_ = nullptr;
      o.len_ = 0;
      o.from_ = 0;
    }
    return *this;
  }
  ~Sequence() { lacher(); }

  // Letters (ACGT) or codes (0..3), told apart by the first byte.
  static Sequence depuis_texte(std::string_view octets);
  // The first `len` bases of packed words (base i in bits 2(i % 32) of word i / 32); the bits
  // past them are not read.
  static Sequence depuis_mots(std::span<const std::uint64_t> mots, std::size_t len);
  // A new buffer holding the views one after the other (callers cut overlaps first).
  static Sequence assembler(std::span<const Sequence> parts);
  // The same with part i read from its position debuts[i] on (no view is copied).
  static Sequence assembler(std::span<const Sequence* const> parts, std::span<const std::size_t> debuts);
  // Each view replaced by a forward view of the same bases in buffers shared by neighbours in the
  // list, their bases end to end (in the list's order, a buffer for at most 262,112 bases, 64 KiB
  // with its count, or for one longer view): a buffer of its own cost a view its count of holders and the rest of its
  // last word, about half its room for the graph's short edges. A shared buffer lives as long as any view of it (the
  // paths a graph is built from mostly go in stretches, with their tips).
  // With `recouvrement` bases (0, or more than a k-mer holds: none), a view whose first `recouvrement` bases are
  // another's last ones is laid right behind it, on those bases, where the other has no such follower yet: the graph's
  // paths meet by their ends' K bases (at K=77 two paths in five start where another ends, and a path holds 103 bases
  // on average). The views stay forward, with the same bases.
  static void regrouper(std::span<Sequence> vues, std::size_t recouvrement = 0);

  std::size_t len() const { return len_; }
  bool is_empty() const { return len_ == 0; }
  bool is_rtl() const { return (from_ >> 31) != 0; }
  std::uint64_t from_pos() const { return from_ & ~(std::uint32_t{1} << 31); }
  unsigned get(std::size_t i) const {
    if (i >= len_) hors_limites();
    return is_rtl() ? stocke(from_pos() + len_ - 1 - i) ^ 3 : stocke(from_pos() + i);
  }
  Sequence subseq(std::size_t from, std::size_t to) const;
  Sequence complement_view() const;
  RtSeq start_rseq(std::size_t k) const;
  RtSeq end_rseq(std::size_t k) const;
  std::string to_string_seq() const;
  // The identity of the shared buffer (null for the empty sequence).
  const void* tampon() const { return bloc_; }

  // Word i of the view in the packed layout (bases 32i .. 32i+31), zero beyond the end.
  std::uint64_t mot_brut(std::size_t i) const { return mot_a(32 * i); }
  // The 32 view bases from position p in the packed layout (base p lowest), zero beyond the end.
  // In line: the index builds and lookups read a window's words through it, one call a word.
  std::uint64_t mot_a(std::size_t p) const {
    if (p >= len_) return 0;
    const std::size_t n = len_ - p < 32 ? len_ - p : 32;
    if (!is_rtl()) return stockes(from_pos() + p, n);
    // View bases p .. p+n-1 are the stored bases just before from+len-p, read backwards and complemented.
    const std::uint64_t w = rtseq::paires_a_rebours(~stockes(from_pos() + len_ - p - n, n));
    return n == 32 ? w : (w >> (2 * (32 - n))) & ((std::uint64_t{1} << (2 * n)) - 1);
  }
  // Sorting order: shorter first; at equal length the packed words compared from word 0.
  static int raw_cmp(const Sequence& a, const Sequence& b);
  // Shorter first; at equal length, base codes in view order. Negative, 0 or positive.
  static int partial_cmp_seq(const Sequence& a, const Sequence& b);
  friend bool operator==(const Sequence& a, const Sequence& b);

 private:
  struct Bloc {
    std::atomic<std::uint64_t> porteurs;  // the words follow (their count is the views' business)
    std::uint64_t* mots() { return reinterpret_cast<std::uint64_t*>(this + 1); }
    const std::uint64_t* mots() const { return reinterpret_cast<const std::uint64_t*>(this + 1); }
  };
  // A sequence holding a new buffer of n zeroed words (none when n is 0).
  Sequence(std::size_t nb_mots, std::size_t len);
  // The same, its words left as they come unless `zeros`: the caller writes every one.
  Sequence(std::size_t nb_mots, std::size_t len, bool zeros);
  std::uint64_t* mots_mut() { return bloc_->mots(); }
  void prendre() const {
    if (bloc_ != nullptr) bloc_->porteurs.fetch_add(1, std::memory_order_relaxed);
  }
  void lacher() {
    if (bloc_ != nullptr && bloc_->porteurs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      bloc_->~Bloc();
      ::operator delete(static_cast<void*>(bloc_));
    }
    bloc_ = nullptr;
  }
  [[noreturn]] static void hors_limites();
  // The packed words of the k (at most 128) view bases from position p.
  std::array<std::uint64_t, 4> mots_depuis(std::size_t p, std::size_t k) const;
  // n (1..32) stored bases from storage position pos, packed from the lowest bits.
  std::uint64_t stockes(std::uint64_t pos, std::size_t n) const {
    const std::uint64_t* d = bloc_->mots();
    const std::size_t i = pos / 32, b = 2 * (pos % 32);
    std::uint64_t w = d[i] >> b;
    if (b != 0 && 64 - b < 2 * n) w |= d[i + 1] << (64 - b);
    return n == 32 ? w : w & ((std::uint64_t{1} << (2 * n)) - 1);
  }
  unsigned stocke(std::uint64_t pos) const {
    return static_cast<unsigned>((bloc_->mots()[pos / 32] >> (2 * (pos % 32))) & 3);
  }

  Bloc* bloc_ = nullptr;
  std::uint32_t len_ = 0;
  std::uint32_t from_ = 0;
};

}  // namespace orvan::graphasm::core_types
