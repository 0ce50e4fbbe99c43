// A word index of packed nucleotide subjects, made once per run: for every word value, each
// place of the subjects where the large-word batch scan reads that word; and the subjects'
// letters unpacked for the extension. A query's word hits
// then come from its table's words looked up here rather than from a pass over every subject:
// a screening run of a hundred contigs read its database a hundred times over. The hits are
// put in the scan's order (subject, then subject position, then the table's order of the
// query offsets of the word), so that the extension, whose covered diagonals depend on that
// order, finds what the scan's hits find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orvan/search/core/lookup_mb.hpp"
#include "orvan/search/core/scan.hpp"
#include "orvan/search/driver/subjects.hpp"

namespace orvan::search {

class SubjectWords {
 public:
  // The index of `subjects` (in list order) for words of `width` bases, read at every
  // position as a table of that width with a scan step of 1 reads them; std::nullopt for a
  // width outside 10 to 13 or when the places would not fit 32-bit numbers.
  static std::optional<SubjectWords> build(const SubjectList& subjects, std::uint32_t width);

  std::uint32_t width() const { return width_; }
  std::size_t subjects() const { return first_place_.size() - 1; }
  // Where subject i's places start among all places; subject i holds [first_place(i),
  // first_place(i + 1)), its position p being place first_place(i) + p.
  std::uint32_t first_place(std::size_t i) const { return first_place_[i]; }
  // The places of word `v`, in increasing order.
  std::span<const std::uint32_t> places_of(std::uint64_t v) const {
    return {places_.data() + starts_[v], places_.data() + starts_[v + 1]};
  }
  // Subject i's letters as the ungapped extension reads them (unpacked, one base a byte): kept
  // here once for the run, where each strand that seeds the subject unpacked them again.
  std::span<const std::uint8_t> letters(std::size_t i) const {
    return {letters_.data() + first_letter_[i], letters_.data() + first_letter_[i + 1]};
  }
  // Where the places of word `v` start among all places (those of v + 1 end there).
  std::uint32_t place_index(std::uint64_t v) const { return starts_[v]; }
  const std::uint32_t* places() const { return places_.data(); }
  // Whether the batch scan of these tables reads the words this index holds (each a table of
  // its width with a scan step of 1).
  bool serves(std::span<const MbLookup* const> tables) const;
  // Subject boundaries 0 = b0 < b1 < ... = subjects() cutting the subjects into at most
  // `ranges` runs of about equal places.
  std::vector<std::size_t> split(std::size_t ranges) const;

 private:
  std::uint32_t width_ = 0;
  std::vector<std::uint32_t> starts_;       // per word value, its first place's index; one more at the end
  std::vector<std::uint32_t> places_;       // every place, word by word
  std::vector<std::uint32_t> first_place_;  // per subject, one more at the end
  std::vector<std::uint8_t> letters_;       // every subject's letters, one after the other
  std::vector<std::size_t> first_letter_;   // per subject, one more at the end
};

// A word hit at a place of the index: `place` is first_place(i) + the subject position.
struct PlacedHit {
  // Left unset when made without values, as room that the hits then fill (see OffsetPair).
  PlacedHit() noexcept {}  // NOLINT: no member initialisers on purpose
  constexpr PlacedHit(std::uint32_t at, std::int32_t query) noexcept : place(at), query_offset(query) {}
  std::uint32_t place;
  std::int32_t query_offset;
};

// The words a large-word table holds, in increasing value, each with its query offsets in the
// order the table's scan lists them (rightmost first): read once from the table for all the
// subjects' ranges (into `out`, whose storage is reused).
struct TableWords {
  std::vector<std::uint32_t> values;
  std::vector<std::uint32_t> starts;  // per word, its first offset; one more at the end
  std::vector<std::int32_t> offsets;
};
void table_words(const MbLookup& t, TableWords& out);

// Fills `hits` with the word hits of a table in the subjects [first, last) of `words`, in the
// order the batch scan of those subjects gives them (by place, then as the table lists a word's
// offsets). A table's subjects are taken in ranges one after the other, in order, with the
// same `cursors` (empty before the first): where each word's places go on. `scratch` is
// working room of the same kind as `hits`. Returns how many hits there are.
struct PlaceCursor {
  std::uint32_t next, end;  // the word's next place to take and the end of its places
};
std::size_t placed_hits(const TableWords& table, const SubjectWords& words, std::size_t first, std::size_t last,
                        std::vector<PlaceCursor>& cursors, std::vector<PlacedHit>& hits,
                        std::vector<PlacedHit>& scratch);

// How many word hits a table has in all the subjects of `words` (for cutting the subjects
// into ranges of bounded hits).
std::uint64_t count_placed_hits(const TableWords& table, const SubjectWords& words);

}  // namespace orvan::search
