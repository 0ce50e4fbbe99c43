/*
 * Indexes a template's k-mers by position and sizes the buffers that seeding and alignment work
 * in. The index keeps the packed sequence beside one table of slots: 0 is an empty slot, a
 * positive value a 1-based position, a negative value the offset of a zero-closed run in the
 * overflow area behind the slots. Slots store no k-mers, so a lookup rereads the sequence at each
 * candidate position to confirm its key.
 */
#include <algorithm>

#include "orvan/refhits/align.hpp"

namespace orvan::refhits::align {

std::uint64_t HashMapCci::kmer_at(std::int64_t p) const {
  const std::uint64_t bit = 2 * static_cast<std::uint64_t>(p - 1);
  const std::size_t w = bit / 64;
  const unsigned shift = bit % 64;
  const std::uint64_t word = w < words_.size() ? words_[w] : 0;
  std::uint64_t v = word << shift;
  // A k-mer can straddle two words: with k = 16, p = 30 starts at bit 58 and takes its last 26
  // bits from the next word.
  if (shift != 0 && shift + 2 * k_ > 64) v |= (w + 1 < words_.size() ? words_[w + 1] : 0) >> (64 - shift);
  return v >> shifter();
}

// Two passes: the slot of every k-mer is found and counted, then each slot holding more than one
// k-mer gets a run of its positions in one contiguous overflow area. No per-bucket allocation.
std::shared_ptr<const HashMapCci> HashMapCci::build(std::uint32_t len, std::uint32_t k, const std::uint64_t* words,
                                                    std::size_t nwords) {
  auto m = std::make_shared<HashMapCci>();
  m->len_ = static_cast<std::int32_t>(len);
  m->k_ = k;
  std::uint64_t mask = 1;
  while (mask < 2 * static_cast<std::uint64_t>(len)) mask <<= 1;
  // At least two slots per base: len 1000 gives 2048 slots and mask 2047.
  m->mask_ = mask - 1;
  const std::size_t nw = len / 32 + 1;
  m->words_.assign(nw + 1, 0);
  std::copy_n(words, std::min(nwords, nw), m->words_.begin());

  const std::size_t nslots = m->mask_ + 1;
  std::vector<std::uint32_t> count(nslots, 0);
  // Signed, so a template shorter than k gives a negative value and an empty index.
  const std::int64_t last = static_cast<std::int64_t>(len) - k;  // 0-based last start
  std::vector<std::uint32_t> slot_of_pos(last >= 0 ? last + 1 : 0, UINT32_MAX);
  for (std::int64_t i = 0; i <= last; ++i) {
    const std::uint64_t kmer = m->kmer_at(i + 1);
    if (kmer == 0) continue;  // k A's are never indexed
    const auto s = static_cast<std::uint32_t>(m->slot_of(kmer));
    slot_of_pos[i] = s;
    ++count[s];
  }
  // Overflow layout: offsets run from 1; each run takes count + 1 entries (closing 0).
  std::vector<std::uint32_t> offset(nslots, 0);
  // Offset 0 is unusable, as its negation would read as an empty slot. A first run of 3 takes
  // offset 1 and moves next to 5.
  std::uint64_t next = 1;
  for (std::size_t s = 0; s < nslots; ++s)
    if (count[s] > 1) {
      offset[s] = static_cast<std::uint32_t>(next);
      next += count[s] + 1;
    }
  m->slots_.assign(nslots + next + 1, 0);
  std::vector<std::uint32_t> fill(nslots, 0);
  for (std::int64_t i = 0; i <= last; ++i) {
    const std::uint32_t s = slot_of_pos[i];
    if (s == UINT32_MAX) continue;
    const auto pos = static_cast<std::int32_t>(i + 1);
    if (count[s] == 1) {
      m->slots_[s] = pos;
    } else {
      m->slots_[s] = -static_cast<std::int32_t>(offset[s]);
      // Positions rise within a run, and the zero fill already supplies its closing 0.
      m->slots_[m->mask_ + offset[s] + fill[s]++] = pos;
    }
  }
  // Mark the entries of k-mers that occur more than once.
  for (std::size_t s = 0; s < nslots; ++s) {
    if (count[s] < 2) continue;
    std::int32_t* r = m->slots_.data() + m->mask_ + offset[s];
    for (std::uint32_t a = 0; a < count[s]; ++a) {
      // Signs may already be flipped, hence the abs. If positions 5 and 200 of run 5, 90, 200
      // share a k-mer, it becomes -5, 90, -200.
      const std::uint64_t ka = m->kmer_at(std::abs(r[a]));
      for (std::uint32_t b = a + 1; b < count[s]; ++b)
        if (m->kmer_at(std::abs(r[b])) == ka) {
          r[a] = -std::abs(r[a]);
          r[b] = -std::abs(r[b]);
        }
    }
  }
  return m;
}

// Returns 0 when the key has no position below max_pos, a positive position for a k-mer that
// occurs once, and the negated lowest position for a repeated one.
std::int32_t HashMapCci::get(std::uint64_t key, std::int32_t max_pos, std::uint32_t shifter) const {
  (void)shifter;  // the index's own k fixes the width of the stored k-mers
  const std::int32_t v = slots_[slot_of(key)];
  if (v == 0) return 0;
  if (v > 0) return v < max_pos && kmer_at(v) == key ? v : 0;
  for (const std::int32_t* e = run(v); *e != 0; ++e)
    if (std::abs(*e) < max_pos && kmer_at(std::abs(*e)) == key) return *e;
  return 0;
}

SeedTable::SeedTable(const ScoreParams& p) : params(p) { reserve(1024); }

void SeedTable::reserve(std::uint64_t n) {
  capacity = n;
  // One entry beyond n, because chain_seeds writes a closing element at index count.
  for (auto* row : {&t_start, &t_end, &q_start, &q_end, &weight, &score, &next}) row->resize(n + 1, 0);
}

Alignment Alignment::with_capacity(std::size_t n) {
  Alignment a;
  a.t.assign(n + 1, 0);
  a.s.assign(n + 1, 0);
  a.q.assign(n + 1, 0);
  return a;
}

void Alignment::ensure_capacity(std::size_t n) {
  if (t.size() >= n + 1) return;
  // Doubling keeps repeated growth cheap; existing contents stay.
  t.resize(2 * n + 2, 0);
  s.resize(2 * n + 2, 0);
  q.resize(2 * n + 2, 0);
}

// Growing clears the buffers, so call this before filling them.
void NwMatrices::ensure(std::int64_t q, std::int64_t t) {
  if (static_cast<std::uint64_t>(q) >= row_cap) {
    row_cap = 2 * static_cast<std::uint64_t>(q);
    for (auto* r : {&d[0], &d[1], &p[0], &p[1]}) r->assign(row_cap, 0);
  }
  if (static_cast<std::uint64_t>((q + 1) * (t + 1)) >= matrix_cap) {
    matrix_cap = static_cast<std::uint64_t>((q + 2) * (t + 2));
    tb.assign(matrix_cap, 0);
  }
}

void reverse_complement_codes(std::uint8_t* codes, std::size_t n) {
  std::reverse(codes, codes + n);
  // Codes 0 to 3 pair up as 3 - code, while N and gap stay: 0, 1, 4 becomes 4, 2, 3.
  for (std::size_t i = 0; i < n; ++i)
    if (codes[i] < 4) codes[i] = static_cast<std::uint8_t>(3 - codes[i]);
}

}  // namespace orvan::refhits::align
