/*
 * Writes small raw fragment streams to temporary files, lets run assign each record to one
 * template and regroup the results into batch files, then reads those back through VozarevoReader.
 * The helpers build the streams, and the tests compare tallies, batch counts, order, flags,
 * headers and spans with values worked out by hand. Template numbers index the total, length and
 * tally vectors directly, so slot 0 stays unused and n templates need n + 1 slots. The last two
 * tests bypass run and call the raw reader and the weighted pick directly.
 */
#include "orvan/refhits/vozarevo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/refhits/fragments.hpp"

namespace orvan::refhits::vozarevo {
namespace {

struct Rec {
  std::vector<std::uint8_t> seq;
  std::string header;
  // A paired record needs a score above zero: stream_of stores it negated to announce the mate,
  // and zero has no negative form.
  std::int32_t score, flag;
  // A negative number is a reverse-strand hit on the template of its absolute value.
  std::vector<std::int32_t> templates;
  std::vector<std::uint8_t> mate;  // empty: single read
};

File stream_of(const std::vector<Rec>& recs) {
  std::vector<std::uint8_t> out;
  for (const auto& r : recs) {
    std::vector<std::int32_t> start, end;
    // Spans depend only on the place in the candidate list: the first gets 10 to 15, the second 20
    // to 25. A start read back therefore tells which entry was chosen.
    for (std::size_t i = 0; i < r.templates.size(); ++i) start.push_back(10 * (i + 1)), end.push_back(10 * (i + 1) + 5);
    const std::vector<std::uint8_t> h(r.header.begin(), r.header.end());
    fragments::write_fragment_record(out, r.seq.data(), static_cast<std::int32_t>(r.seq.size()),
                                     static_cast<std::int32_t>(r.templates.size()), r.mate.empty() ? r.score : -r.score,
                                     h.data(), static_cast<std::int32_t>(h.size()), r.flag, start.data(), end.data(),
                                     r.templates.data());
    if (!r.mate.empty()) {
      // The mate follows its record as three little-endian 32-bit values, namely length, an empty
      // header's size and flag 0x80, and then its codes.
      for (std::int32_t v : {static_cast<std::int32_t>(r.mate.size()), 0, 0x80})
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * b)));
      out.insert(out.end(), r.mate.begin(), r.mate.end());
    }
  }
  File f(std::tmpfile());
  std::fwrite(out.data(), 1, out.size(), f.get());
  // Writing leaves the position at the end, and C requires a repositioning call before the same
  // stream is read.
  std::rewind(f.get());
  return f;
}

// Yields 13 bytes: "read", a NUL, then two little-endian 32-bit numbers. The NUL is pushed
// separately so that it becomes part of the string, and comparisons cover the bytes after it.
std::string with_trailer(std::int32_t a, std::int32_t b) {
  std::string h = "read";
  h.push_back('\0');
  for (std::int32_t v : {a, b})
    for (int k = 0; k < 4; ++k) h.push_back(static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * k)));
  return h;
}

TEST(VozArevo, AssignsCountsAndRegroupsByTemplate) {
  const std::vector<Rec> recs = {
      {{0, 0, 0, 0}, "skipped", 30, 0, {}, {}},                          // no candidate and nothing seen yet
      {{0, 1, 2, 3}, "one", 40, 0, {2}, {}},                             // single candidate
      {{1, 1, 1, 1}, "memo", 20, 0, {}, {}},                             // takes the previous record's template
      {{2, 2, 2, 2}, "two", 50, 0, {1, 3}, {}},                          // template 3 has the higher total
      {{0, 0, 1, 1, 2, 2}, with_trailer(1, 5), 60, 0x40, {-1}, {3, 3}},  // reverse strand, paired
  };
  File raw = stream_of(recs);
  // Totals are given by hand here, so "two", listing 1 and 3, goes to 3 because 90 beats 10.
  std::vector<std::int64_t> align_totals = {0, 10, 40, 90}, unique = {0, 0, 0, 0};
  const std::vector<std::uint32_t> lengths = {0, 100, 100, 100};
  Tallies tallies(4);
  std::vector<File> batches;
  EXPECT_EQ(run(raw.get(), 4, Settings{}, align_totals, unique, lengths, tallies, batches), 1u);
  // Template 2 gets "one" and "memo"; "skipped" is counted nowhere.
  EXPECT_EQ(tallies.fragments, (std::vector<std::int32_t>{0, 1, 2, 1}));
  // A pair is one fragment but two reads, hence 2 for template 1 against 1 above.
  EXPECT_EQ(tallies.reads, (std::vector<std::int32_t>{0, 2, 2, 1}));
  // Scores add up per template, 40 + 20 for template 2, and the pair's 60 enters once, as a
  // positive number.
  EXPECT_EQ(tallies.assigned, (std::vector<std::uint64_t>{0, 60, 60, 50}));

  VozarevoReader reader(batches[0].get());
  reader.reset(4);
  // Template 1: the mate (appended last) comes first, then the turned read.
  auto f = reader.next_fragment(1);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->codes, (std::vector<std::uint8_t>{3, 3}));
  EXPECT_EQ(f->flag, 0x80);
  f = reader.next_fragment(1);
  ASSERT_TRUE(f);
  // The reverse complement of 0,0,1,1,2,2: the order is turned and each code x becomes 3 - x.
  EXPECT_EQ(f->codes, (std::vector<std::uint8_t>{1, 1, 2, 2, 3, 3}));
  // Turning the read adds 0x10 to its 0x40.
  EXPECT_EQ(f->flag, 0x50);
  // The trailer's two positions are mirrored in a read of length 6: the new first is 6 minus the
  // old second, and the new second is 6 minus the old first.
  EXPECT_EQ(std::string(f->header.begin(), f->header.end()), with_trailer(6 - 5, 6 - 1));
  EXPECT_EQ(f->start, 10);
  EXPECT_FALSE(reader.next_fragment(1));
  // Template 2: the memo read, then the single-candidate read.
  f = reader.next_fragment(2);
  ASSERT_TRUE(f);
  EXPECT_EQ(std::string(f->header.begin(), f->header.end()), "memo");
  f = reader.next_fragment(2);
  ASSERT_TRUE(f);
  EXPECT_EQ(std::string(f->header.begin(), f->header.end()), "one");
  EXPECT_EQ(f->score, 40);
  f = reader.next_fragment(3);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->start, 20);  // the chosen template's own span
  EXPECT_FALSE(reader.next_fragment(3));
  // Asking again after the end must still give nothing.
  EXPECT_FALSE(reader.next_fragment(3));
}

// Near-identical alleles (1, and 2 which runs 10 bases further) and their reads: most list both,
// some only one of them (over a base only that allele has, past the shorter one's end). Each read
// is assigned on its own: those listing both go to the larger score total, a read listing one
// allele goes to that allele, on its own span. A gene of its own (3) keeps its reads, also when a
// read lists it beside the allele. The same for two alleles whose reads seldom list both.
TEST(VozArevo, EveryReadGoesToItsOwnBestListedTemplate) {
  struct Case {
    std::vector<std::pair<int, std::vector<std::int32_t>>> reads;  // copies, candidate list
    std::vector<std::uint32_t> lengths;
    std::vector<std::int32_t> fragments;
  };
  // Each read scores 10. In the first case template 1 totals 90, template 2 80 and template 3 50,
  // so the six shared reads and the one listing 1 and 3 join the two of -1, making 9. In the
  // second, 220 beats 200 and the two shared reads make 22.
  const std::vector<Case> cases = {
      {{{6, {1, 2}}, {2, {2}}, {2, {-1}}, {4, {3}}, {1, {1, 3}}}, {0, 100, 110, 100}, {0, 9, 2, 4}},
      {{{20, {1}}, {18, {2}}, {2, {1, 2}}}, {0, 100, 100}, {0, 22, 18}},
  };
  for (const Case& c : cases) {
    std::vector<Rec> recs;
    for (const auto& [copies, templates] : c.reads)
      for (int i = 0; i < copies; ++i)
        recs.push_back({{0, 1, 2, 3}, "r" + std::to_string(recs.size()), 10, 0, templates, {}});
    const std::size_t n = c.lengths.size();
    std::vector<std::int64_t> totals(n, 0), unique(n, 0);
    // Every listed candidate receives the full score, so a read listing two templates counts
    // towards both totals.
    for (const auto& r : recs)
      for (std::int32_t t : r.templates) totals[std::abs(t)] += r.score;
    File raw = stream_of(recs);
    Tallies tallies(n);
    std::vector<File> batches;
    run(raw.get(), n, Settings{}, totals, unique, c.lengths, tallies, batches);
    EXPECT_EQ(tallies.fragments, c.fragments);
    // Every read keeps the span of the template it was given (its place in its own list).
    VozarevoReader reader(batches[0].get());
    reader.reset(static_cast<std::int32_t>(n));
    for (std::int32_t t = 1; t < static_cast<std::int32_t>(n); ++t) {
      while (auto f = reader.next_fragment(t)) {
        // The header is "r" plus the record's index in recs, which leads back to the list the read
        // came with.
        const auto& listed = recs[std::stoul(std::string(f->header.begin() + 1, f->header.end()))].templates;
        const auto at = std::find_if(listed.begin(), listed.end(), [t](std::int32_t x) { return std::abs(x) == t; });
        ASSERT_NE(at, listed.end()) << "read given a template it does not list";
        EXPECT_EQ(f->start, 10 * (at - listed.begin() + 1));
      }
    }
  }
}

TEST(VozArevo, BatchSizesAndEmptyStream) {
  struct Case {
    std::uint64_t batch_size;
    std::size_t batches;
  };
  // The expected counts are the four reads, with b's mate as one of them, divided by the batch
  // size and rounded up: size 3 gives 2.
  for (const Case c : {Case{1, 4}, Case{2, 2}, Case{3, 2}, Case{100, 1}}) {
    SCOPED_TRACE(c.batch_size);
    File raw =
        stream_of({{{0, 1}, "a", 5, 0, {1}, {}}, {{0, 1}, "b", 5, 0, {1}, {2, 2}}, {{0, 1}, "c", 5, 0, {1}, {}}});
    std::vector<std::int64_t> align_totals(2, 0), unique(2, 0);
    Tallies tallies(2);
    std::vector<File> batches;
    Settings cfg;
    cfg.batch_size = c.batch_size;
    EXPECT_EQ(run(raw.get(), 2, cfg, align_totals, unique, {0, 10}, tallies, batches), c.batches);
    EXPECT_EQ(batches.size(), c.batches);
    std::size_t total = 0;
    for (auto& b : batches) {
      VozarevoReader r(b.get());
      r.reset(2);
      while (r.next_fragment(1)) ++total;
    }
    // Splitting must neither lose nor repeat a read, whatever the batch size.
    EXPECT_EQ(total, 4u);
  }
  File empty(std::tmpfile());
  std::vector<std::int64_t> align_totals(2, 0), unique(2, 0);
  Tallies tallies(2);
  std::vector<File> batches;
  // An empty stream is a normal end, not a truncated header, and still produces one batch that can
  // be opened and holds nothing.
  EXPECT_EQ(run(empty.get(), 2, Settings{}, align_totals, unique, {0, 10}, tallies, batches), 1u);
  VozarevoReader r(batches[0].get());
  r.reset(2);
  EXPECT_FALSE(r.next_fragment(1));
}

TEST(VozArevo, DamagedStreamsAreReported) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  // A record header is five 32-bit values: length, candidate count, score, header size and flag.
  // Two or eight bytes are thus cut short, and 0xfb followed by three 0xff is a length of -5. The
  // last case has a valid two-base read whose score of -1 announces a mate, whose length is then
  // -1.
  const Case cases[] = {
      {{5, 0}, "truncated raw fragment header"},
      {{5, 0, 0, 0, 1, 0, 0, 0}, "truncated raw fragment header"},
      {{0xfb, 0xff, 0xff, 0xff, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "invalid raw fragment dimensions"},
      {{2, 0, 0, 0, 0, 0,    0,    0,    0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0,
        0, 0, 0, 1, 2, 0xff, 0xff, 0xff, 0xff, 0,    0,    0,    0, 0, 0, 0, 0},
       "invalid mate dimensions"},
  };
  for (const auto& c : cases) {
    File f(std::tmpfile());
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), f.get());
    std::rewind(f.get());
    FragmentReader reader(f.get());
    RawFragment rec;
    try {
      // One call reads a record together with its mate, so the bad mate already surfaces here.
      reader.next(rec);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const orvan::base::Error& e) {
      EXPECT_EQ(e.root(), c.message);
    }
  }
}

TEST(VozArevo, WeightedPickNeedsUniqueTotalsAndALongQuery) {
  RawFragment r;
  r.len = 20;
  r.count = 3;
  r.buf.assign(20, 1);
  r.templates = {1, 2, 3};
  r.start = {1, 2, 3};
  r.end = {4, 5, 6};
  const std::vector<std::int64_t> only_two = {0, 0, 500, 0};
  for (int i = 0; i < 4; ++i) {
    // Changing the first base varies the read's content; with all the unique total on template 2,
    // the pick must not move.
    r.buf[0] = static_cast<std::uint8_t>(i);
    const auto p = pick_random_template(r, only_two);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->t, 2);
  }
  EXPECT_FALSE(pick_random_template(r, {0, 0, 0, 0}));
  // Same candidates and totals as the successful picks, so only the length, 15 instead of 20, can
  // rule out the pick.
  r.len = 15;
  EXPECT_FALSE(pick_random_template(r, only_two));
}

}  // namespace
}  // namespace orvan::refhits::vozarevo
