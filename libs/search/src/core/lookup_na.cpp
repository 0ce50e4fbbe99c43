/*
 * Indexes every fixed-width nucleotide word of a query by its 2-bit-per-base value, so that a word
 * leads straight to the query offsets where it starts. One routine groups the offsets by word in a
 * flat array, and two builders repack that result into different cell layouts. The first keeps up
 * to three offsets inside a cell and adds a presence bitmap, while the second squeezes everything
 * into 16-bit cells and refuses queries that do not fit.
 */
#include "orvan/search/core/lookup_na.hpp"

#include <algorithm>

namespace orvan::search {

QueryWords collect_query_words(std::span<const std::uint8_t> query, std::uint32_t width,
                               std::uint32_t word_size) {
  // Word v owns offsets[starts[v]] up to offsets[starts[v + 1]], so starts needs one more entry
  // than there are words. A query that is too short leaves all ranges empty.
  const std::uint64_t table_size = std::uint64_t{1} << (2 * width);
  QueryWords w;
  w.starts.assign(table_size + 1, 0);
  const std::size_t len = query.size();
  if (len == 0 || len < word_size || width == 0) return w;
  const std::uint64_t mask = table_size - 1;

  // Two passes over the query: count the words, then place them (ascending offsets).
  auto walk = [&](auto&& emit) {
    std::size_t earliest_end = width - 1;
    std::uint64_t value = 0;
    for (std::size_t p = 0; p < len; ++p) {
      const std::uint8_t c = query[p];
      if (c >= 4) {
        // A code of 4 or more spoils each window containing it. With width 3 and such a code at p
        // = 5, the next word ends at p = 8 and covers 6 to 8; by then the shifts have pushed older
        // bases out of value.
        earliest_end = p + width;
        continue;
      }
      value = ((value << 2) | c) & mask;
      if (p >= earliest_end) emit(value, static_cast<std::int32_t>(p + 1 - width));
    }
  };
  walk([&](std::uint64_t v, std::int32_t) { ++w.starts[v + 1]; });
  for (std::uint64_t v = 0; v < table_size; ++v) {
    // starts[v + 1] still holds the raw count here, so the maximum must be taken before the
    // running sum overwrites it.
    w.max_chain = std::max<std::int32_t>(w.max_chain, static_cast<std::int32_t>(w.starts[v + 1]));
    w.starts[v + 1] += w.starts[v];
  }
  w.offsets.resize(w.starts[table_size]);
  std::vector<std::uint32_t> cursor(w.starts.begin(), w.starts.end() - 1);
  walk([&](std::uint64_t v, std::int32_t off) { w.offsets[cursor[v]++] = off; });
  return w;
}

namespace {

// The sizes both nucleotide tables derive from their width and word size.
template <class Table>
void set_table_shape(Table& t, std::uint32_t table_width, std::uint32_t word_size) {
  t.table_size = std::uint64_t{1} << (2 * table_width);
  t.index_mask = static_cast<std::uint32_t>(t.table_size - 1);
  t.word_size = word_size;
  t.table_width = table_width;
  // A match of word_size bases contains this many table words, so a scan with this stride still
  // hits one of them: 11 and 8 give 4.
  t.scan_step = static_cast<std::uint32_t>(static_cast<std::int32_t>(word_size) -
                                           static_cast<std::int32_t>(table_width) + 1);
}

}  // namespace

NaLookup NaLookup::build(std::span<const std::uint8_t> query, std::uint32_t table_width,
                         std::uint32_t word_size) {
  NaLookup t;
  set_table_shape(t, table_width, word_size);
  const QueryWords w = collect_query_words(query, table_width, word_size);
  t.max_chain = w.max_chain;
  std::size_t overflow_len = 0;
  for (std::uint64_t v = 0; v < t.table_size; ++v) {
    const std::uint32_t c = w.starts[v + 1] - w.starts[v];
    if (c > 3) overflow_len += c;
  }
  t.cells.assign(t.table_size, AaBackboneCell{});
  t.presence.assign((t.table_size + 31) / 32, 0);
  t.overflow.resize(overflow_len);
  std::size_t cursor = 0;
  for (std::uint64_t v = 0; v < t.table_size; ++v) {
    const std::uint32_t b = w.starts[v];
    const std::uint32_t c = w.starts[v + 1] - b;
    if (c == 0) continue;
    t.presence[v >> 5] |= 1u << (v & 31);
    AaBackboneCell& cell = t.cells[v];
    cell.count = static_cast<std::int32_t>(c);
    if (c <= 3) {
      for (std::uint32_t k = 0; k < c; ++k) cell.entries[k] = w.offsets[b + k];
    } else {
      // Above three hits, entries[0] stops being a query offset and becomes the start of the run
      // in overflow; count tells the two cases apart.
      cell.entries[0] = static_cast<std::int32_t>(cursor);
      std::copy_n(w.offsets.begin() + b, c, t.overflow.begin() + static_cast<std::ptrdiff_t>(cursor));
      cursor += c;
    }
  }
  return t;
}

// The returned span points into this table's own storage, so it must not outlive the table.
std::span<const std::int32_t> NaLookup::lookup_kmer(std::uint64_t word) const {
  if (!presence_test(presence.data(), word)) return {};
  const AaBackboneCell& cell = cells[word];
  if (cell.count <= 3) return {cell.entries, static_cast<std::size_t>(cell.count)};
  return {overflow.data() + cell.entries[0], static_cast<std::size_t>(cell.count)};
}

Expected<SmallNaLookup, std::string> SmallNaLookup::build(std::span<const std::uint8_t> query,
                                                          std::uint32_t table_width,
                                                          std::uint32_t word_size) {
  // Keeps every offset within int16_t.
  if (query.size() >= 32768) return unexpected(std::string(kSmallNaTooLong));
  SmallNaLookup t;
  set_table_shape(t, table_width, word_size);
  const QueryWords w = collect_query_words(query, table_width, word_size);
  std::size_t overflow_len = 2;
  for (std::uint64_t v = 0; v < t.table_size; ++v) {
    const std::uint32_t c = w.starts[v + 1] - w.starts[v];
    if (c >= 2) overflow_len += c + 1;
  }
  if (overflow_len > 32767) return unexpected(std::string(kSmallNaOverflow));
  t.max_chain = w.max_chain;
  t.cells.assign(t.table_size, -1);
  t.overflow.assign(overflow_len, 0);
  // Runs start at 2 because a cell of -1 means no hits, so a negated start must never be -1.
  // Offsets 4 and 9 for the first repeated word give cell -2 and overflow 4, 9, -1 in slots 2 to
  // 4.
  std::size_t cursor = 2;
  for (std::uint64_t v = 0; v < t.table_size; ++v) {
    const std::uint32_t b = w.starts[v];
    const std::uint32_t c = w.starts[v + 1] - b;
    if (c == 0) continue;
    if (c == 1) {
      t.cells[v] = static_cast<std::int16_t>(w.offsets[b]);
      continue;
    }
    t.cells[v] = static_cast<std::int16_t>(-static_cast<std::int32_t>(cursor));
    for (std::uint32_t k = 0; k < c; ++k)
      t.overflow[cursor++] = static_cast<std::int16_t>(w.offsets[b + k]);
    t.overflow[cursor++] = -1;
  }
  return t;
}

}  // namespace orvan::search
