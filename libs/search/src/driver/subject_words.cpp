#include "orvan/search/driver/subject_words.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "orvan/search/core/extend.hpp"

namespace orvan::search {
namespace {

inline std::uint32_t read32(const std::uint8_t* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// Positions the batch scan reads in a subject of `bytes` packed bytes: those whose word's four
// bytes lie inside the subject (its last byte, the base count, read as bases like the others).
std::uint64_t scanned_positions(std::size_t bytes) { return bytes >= 3 ? 4 * (std::uint64_t{bytes} - 3) : 0; }

// Calls fn(word, position) for every position the scan reads, in order: four words from each
// group of four bytes.
template <class Fn>
void for_each_subject_word(const std::vector<std::uint8_t>& packed, std::uint32_t width, Fn&& fn) {
  const std::uint64_t positions = scanned_positions(packed.size());
  const std::uint32_t mask = (std::uint32_t{1} << (2 * width)) - 1;
  const std::uint8_t* s = packed.data();
  for (std::uint64_t byte = 0; 4 * byte < positions; ++byte) {
    const std::uint32_t x = read32(s + byte);
    const auto p = static_cast<std::uint32_t>(4 * byte);
    for (std::uint32_t k = 0; k < 4; ++k) fn((x >> (32 - 2 * (width + k))) & mask, p + k);
  }
}

// Sorts `hits` by place, hits of one place kept in their order, `scratch` taking the other
// half of each pass: a few passes of at most kDigitBits bits over the places from `lowest`
// on, their counts all taken in one read.
constexpr std::uint32_t kDigitBits = 12;

void sort_by_place(std::vector<PlacedHit>& hits, std::vector<PlacedHit>& scratch, std::uint32_t lowest,
                   std::uint32_t highest) {
  if (hits.size() < 64) {
    std::stable_sort(hits.begin(), hits.end(),
                     [](const PlacedHit& a, const PlacedHit& b) { return a.place < b.place; });
    return;
  }
  const std::uint32_t span = highest - lowest;
  std::uint32_t bits = 1;
  while (bits < 32 && (span >> bits) != 0) ++bits;
  const std::uint32_t passes = (bits + kDigitBits - 1) / kDigitBits;
  const std::uint32_t digit = (bits + passes - 1) / passes;
  const std::uint32_t buckets = std::uint32_t{1} << digit;
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(buckets) * passes, 0);
  for (const PlacedHit& h : hits) {
    const std::uint32_t key = h.place - lowest;
    for (std::uint32_t pass = 0; pass < passes; ++pass)
      ++counts[pass * buckets + ((key >> (pass * digit)) & (buckets - 1))];
  }
  scratch.resize(hits.size());
  for (std::uint32_t pass = 0; pass < passes; ++pass) {
    const std::uint32_t shift = pass * digit;
    std::uint32_t* c = counts.data() + static_cast<std::size_t>(pass) * buckets;
    std::uint32_t sum = 0;
    for (std::uint32_t b = 0; b < buckets; ++b) {
      const std::uint32_t here = c[b];
      c[b] = sum;
      sum += here;
    }
    PlacedHit* out = scratch.data();
    for (const PlacedHit& h : hits) out[c[((h.place - lowest) >> shift) & (buckets - 1)]++] = h;
    hits.swap(scratch);
  }
}

}  // namespace

std::optional<SubjectWords> SubjectWords::build(const SubjectList& subjects, std::uint32_t width) {
  if (width < 10 || width > 13) return std::nullopt;
  SubjectWords x;
  x.width_ = width;
  x.first_place_.resize(subjects.size() + 1);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    x.first_place_[i] = static_cast<std::uint32_t>(total);
    const std::size_t bytes = subjects[i].second ? subjects[i].second->size() : 0;
    // The scan's positions are 32-bit numbers.
    if (4 * std::uint64_t{bytes} > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      return std::nullopt;
    total += scanned_positions(bytes);
    if (total >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  x.first_place_.back() = static_cast<std::uint32_t>(total);
  const std::size_t values = std::size_t{1} << (2 * width);
  // Counts, their running sums as each word's write position, then shifted back by one word:
  // each word's start without a second array of the table's size.
  x.starts_.assign(values + 1, 0);
  for (const auto& [oid, seq] : subjects) {
    if (!seq) continue;
    for_each_subject_word(*seq, width, [&](std::uint32_t v, std::uint32_t) { ++x.starts_[v + 1]; });
  }
  for (std::size_t v = 1; v <= values; ++v) x.starts_[v] += x.starts_[v - 1];
  x.places_.resize(total);
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    if (!subjects[i].second) continue;
    const std::uint32_t first = x.first_place_[i];
    for_each_subject_word(*subjects[i].second, width,
                          [&](std::uint32_t v, std::uint32_t p) { x.places_[x.starts_[v]++] = first + p; });
  }
  for (std::size_t v = values; v > 0; --v) x.starts_[v] = x.starts_[v - 1];
  x.starts_[0] = 0;
  x.first_letter_.resize(subjects.size() + 1);
  std::size_t letters = 0;
  for (const auto& [oid, seq] : subjects)
    if (seq && !seq->empty()) letters += 4 * (seq->size() - 1) + (seq->back() & 3u);
  x.letters_.reserve(letters);
  std::vector<std::uint8_t> one;
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    x.first_letter_[i] = x.letters_.size();
    if (!subjects[i].second) continue;
    unpack_ncbi2na_to_lsearchna(*subjects[i].second, one);
    x.letters_.insert(x.letters_.end(), one.begin(), one.end());
  }
  x.first_letter_.back() = x.letters_.size();
  return x;
}

bool SubjectWords::serves(std::span<const MbLookup* const> tables) const {
  return std::all_of(tables.begin(), tables.end(), [this](const MbLookup* t) {
    return t != nullptr && t->table_width == width_ && t->scan_step == 1 &&
           t->table_size == std::uint64_t{1} << (2 * width_);
  });
}

std::vector<std::size_t> SubjectWords::split(std::size_t ranges) const {
  const std::size_t n = subjects();
  std::vector<std::size_t> bounds{0};
  const std::uint64_t total = first_place_.back();
  for (std::size_t r = 1; r < ranges; ++r) {
    const std::uint64_t target = total * r / ranges;
    const auto at = static_cast<std::size_t>(
        std::lower_bound(first_place_.begin(), first_place_.end() - 1, target,
                         [](std::uint32_t place, std::uint64_t want) { return place < want; }) -
        first_place_.begin());
    if (at > bounds.back() && at < n) bounds.push_back(at);
  }
  bounds.push_back(n);
  return bounds;
}

void table_words(const MbLookup& t, TableWords& out) {
  out.values.clear();
  out.starts.clear();
  out.offsets.clear();
  const std::uint32_t* presence = t.presence.data();
  for (std::size_t j = 0; j < t.presence.size(); ++j) {
    for (std::uint32_t bits = presence[j]; bits != 0; bits &= bits - 1) {
      const std::uint64_t v = 32 * std::uint64_t{j} + static_cast<std::uint64_t>(__builtin_ctz(bits));
      if (v >= t.table_size) break;
      out.values.push_back(static_cast<std::uint32_t>(v));
    }
  }
  // Each word's offsets in the order the table's scan appends them: rightmost first; a mirror
  // walks its other strand's chain, which runs the other way, and turns them round. The heads
  // lie all over the table (a mirror's words are read through their reverse complements) and
  // so do the chains' first links: a word's head is fetched kFar words ahead, read kNear words
  // ahead, and its first link fetched then.
  const bool mirror = t.mirror_of != nullptr;
  const MbLookup& f = mirror ? *t.mirror_of : t;
  const std::int32_t base = mirror ? t.mirror_query_length - static_cast<std::int32_t>(t.table_width) + 1 : 1;
  const std::size_t n = out.values.size();
  auto word = [&](std::size_t k) {
    return mirror ? reverse_complement_word(out.values[k], t.table_width) : std::uint64_t{out.values[k]};
  };
  constexpr std::size_t kFar = 16, kNear = 8;
  std::array<std::int32_t, kNear> heads{};
  for (std::size_t k = 0; k < std::min(n, kNear); ++k) heads[k] = f.head(word(k));
  const std::int32_t* chain = f.chain_next.data();
  out.starts.reserve(n + 1);
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kFar < n) __builtin_prefetch(f.head_slot(word(k + kFar)));
    const std::int32_t first = heads[k % kNear];
    if (k + kNear < n) {
      const std::int32_t h = f.head(word(k + kNear));
      heads[k % kNear] = h;
      if (h != 0) __builtin_prefetch(chain + h);
    }
    const std::size_t from = out.offsets.size();
    out.starts.push_back(static_cast<std::uint32_t>(from));
    if (mirror) {
      for (std::int32_t p = first; p != 0; p = chain[static_cast<std::size_t>(p)]) out.offsets.push_back(base - p);
      std::reverse(out.offsets.begin() + static_cast<std::ptrdiff_t>(from), out.offsets.end());
    } else {
      for (std::int32_t p = first; p != 0; p = chain[static_cast<std::size_t>(p)]) out.offsets.push_back(p - base);
    }
  }
  out.starts.push_back(static_cast<std::uint32_t>(out.offsets.size()));
}

std::uint64_t count_placed_hits(const TableWords& table, const SubjectWords& words) {
  std::uint64_t n = 0;
  for (std::size_t k = 0; k < table.values.size(); ++k)
    n += std::uint64_t{table.starts[k + 1] - table.starts[k]} * words.places_of(table.values[k]).size();
  return n;
}

std::size_t placed_hits(const TableWords& table, const SubjectWords& words, std::size_t first, std::size_t last,
                        std::vector<PlaceCursor>& cursors, std::vector<PlacedHit>& hits,
                        std::vector<PlacedHit>& scratch) {
  hits.clear();
  const std::size_t count = table.values.size();
  if (cursors.size() != count) {
    cursors.resize(count);
    for (std::size_t k = 0; k < count; ++k)
      cursors[k] = {words.place_index(table.values[k]), words.place_index(std::uint64_t{table.values[k]} + 1)};
  }
  if (first >= last) return 0;
  const std::uint32_t lowest = words.first_place(first), highest = words.first_place(last);
  if (lowest == highest) return 0;
  // Each place's hits go in together, the word's offsets in the table's order: a sort that
  // keeps the order of equal places then gives the scan's order. Room is made a word at a
  // time, so that no hit pays for a capacity check. The words' places lie all over the
  // index: those of a word some words ahead are fetched early.
  constexpr std::size_t kAhead = 16;
  const std::uint32_t* all = words.places();
  std::size_t n = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (k + kAhead < count) __builtin_prefetch(all + cursors[k + kAhead].next);
    PlaceCursor& cursor = cursors[k];
    const std::uint32_t from = cursor.next;
    std::uint32_t to = from;
    while (to < cursor.end && all[to] < highest) ++to;
    if (to == from) continue;
    cursor.next = to;
    const std::int32_t* q0 = table.offsets.data() + table.starts[k];
    const std::size_t c = table.starts[k + 1] - table.starts[k];
    const std::size_t need = n + std::size_t{to - from} * c;
    // Grown by a quarter at a time: the room is kept for the next ranges, which hold about as many.
    if (need > hits.size()) hits.resize(std::max(need, hits.size() + hits.size() / 4));
    PlacedHit* out = hits.data() + n;
    for (std::uint32_t i = from; i < to; ++i)
      for (std::size_t j = 0; j < c; ++j) *out++ = {all[i], q0[j]};
    n = need;
  }
  hits.resize(n);
  sort_by_place(hits, scratch, lowest, highest - 1);
  return hits.size();
}

}  // namespace orvan::search
