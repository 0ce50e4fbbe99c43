/*
 * Feeds single records piece by piece and checks where their bytes end up. A record stays in the
 * arena while name and bases fit its limit; past it, the record takes the one hit spool from the
 * slot, moves its name to the name spool and is classified as it arrives. The tests compare both
 * routes down to the output line and check that the slot is handed back. `Scene` owns all that a
 * record borrows, so it has to outlive the records.
 */
#include "orvan/taxsorter/intake.hpp"

#include <gtest/gtest.h>

#include "stream_fixture.hpp"

namespace orvan::taxsorter {
namespace {

using namespace testing;

// `dir` comes first because the taxonomy and both spools are built from it. `slot` and the
// pointers in `ctx` point into the object itself, so a copy would still refer to the old one.
struct Scene {
  TempDir dir{"intake"};
  Taxonomy taxonomy = small_taxonomy(dir);
  MapLookup hash;
  Ctx ctx;
  Arena arena;
  Spool names{dir.str(), 4, 1 << 20};
  Spool hits{dir.str(), 8, 1 << 20};
  Spool* slot = &hits;
  std::string genome = random_dna(3000, 21);

  explicit Scene(bool paired = false) {
    hash.add(genome, 4, 25, 15);
    ctx.k = 25;
    ctx.l = 15;
    ctx.toggle_mask = kDefaultToggleMask;
    ctx.hash = &hash;
    ctx.taxonomy = &taxonomy;
    ctx.block_bytes = 64;
    ctx.paired = paired;
    arena.capacity = 1 << 16;
    arena.bytes.reset(new std::uint8_t[arena.capacity]);
    arena.fill = 100;  // records start wherever the batch has reached
  }
};

TEST(Intake, ShortRecordDescriptorsAndTheLimit) {
  Scene s;
  {
    Rec r(s.ctx, s.arena, s.names, s.slot, 8, 13);
    r.begin_mate(0);
    r.write_name("abc");
    r.write_sequence("ACGTACGTAC");  // exactly the limit: stays short
    r.finish_mate();
    EXPECT_FALSE(r.is_long());
    const RecordEntry e = r.entry();
    // The name takes 100 to 103 and the ten bases 103 to 113; the second mate, never begun, stays
    // empty at the record's start.
    EXPECT_EQ(
        (std::vector<std::uint64_t>{e.mate1_start, e.mate1_end, e.mate2_start, e.mate2_end, e.name_start, e.name_end}),
        (std::vector<std::uint64_t>{103, 113, 100, 100, 100, 103}));
  }
  Rec r(s.ctx, s.arena, s.names, s.slot, 8, 13);
  r.begin_mate(0);
  r.write_name("abc");
  r.write_sequence("ACGTACGTACG");  // one byte more: long
  EXPECT_TRUE(r.is_long());
  // The first record left the fill at 100 + 13 = 113, so the second took back its own bytes and no
  // more.
  EXPECT_EQ(s.arena.fill, 113u);  // its bytes left the arena
  EXPECT_EQ(s.names.contents(), "abc");
  EXPECT_EQ(s.slot, nullptr);
  // Only one long record at a time.
  Rec other(s.ctx, s.arena, s.names, s.slot, 8, 2);
  other.begin_mate(0);
  try {
    other.write_name("long name");
    ADD_FAILURE();
  } catch (const PipelineError& e) {
    EXPECT_EQ(e.debug(), "State(\"long path unavailable\")");
  }
  r.give_back();
  EXPECT_EQ(s.slot, &s.hits);
}

TEST(Intake, LongRecordsClassifyLikeShortOnes) {
  Scene s(true);
  const std::string m1 = s.genome.substr(0, 120), m2 = s.genome.substr(500, 130);
  const auto line_of = [&](std::uint64_t limit, const std::string& name) {
    Rec r(s.ctx, s.arena, s.names, s.slot, 8, limit);
    r.begin_mate(0);
    r.write_name(name);
    // Pieces of 7 and 11 bases are shorter than an l-mer of 15, so the scan must carry its state
    // from one write to the next.
    for (std::size_t i = 0; i < m1.size(); i += 7) r.write_sequence(m1.substr(i, 7));
    r.finish_mate();
    r.begin_mate(1);
    for (std::size_t i = 0; i < m2.size(); i += 11) r.write_sequence(m2.substr(i, 11));
    r.finish_mate();
    std::string line;
    // A short record is classified as a batch of one, a long one from the state built up during
    // the writes.
    if (!r.is_long()) {
      Spool out(s.dir.str(), 64, 1 << 20), hits(s.dir.str(), 64, 1 << 20);
      Counters c;
      std::mutex lock;
      std::atomic<bool> abort{false};
      const RecordEntry e = r.entry();
      work(hits, out, {&e, 1}, s.arena.view(), s.ctx, c, lock, 8, abort);
      r.drop();
      return out.contents();
    }
    const Outcome o = r.progressive().finish();
    struct Into {
      std::string& s;
      void write_all(std::string_view v) { s.append(v); }
    } into{line};
    std::string scratch;
    write_line(into, r.progressive().line_fields(s.names.contents(), o), s.taxonomy, r.hit_spool(), scratch);
    return line;
  };
  const std::string small = line_of(1000, "frag/1");
  EXPECT_EQ(small.rfind("C\tfrag\t104\t120|130\t", 0), 0u) << small;
  // Name and first mate make 6 + 120 = 126 bytes, under 150; the second mate passes it at 126 + 33
  // = 159. With 60, the eighth piece does, at 6 + 56 = 62.
  EXPECT_EQ(line_of(150, "frag/1"), small);  // the second mate pushes it over
  EXPECT_EQ(line_of(60, "frag/1"), small);   // the first mate does
  EXPECT_EQ(line_of(3, "frag/1"), small);    // the name alone does
}

TEST(Intake, CancellationStopsTheNextSequenceWrite) {
  Scene s;
  std::atomic<std::uint8_t> flag{0};
  s.ctx.cancel = &flag;
  Rec r(s.ctx, s.arena, s.names, s.slot, 8, 1000);
  r.begin_mate(0);
  r.write_name("a");
  r.write_sequence("AC");
  flag = 1;
  try {
    r.write_sequence("GT");
    ADD_FAILURE();
  } catch (const PipelineError& e) {
    EXPECT_EQ(e.debug(), "Cancelled");
  }
  // An empty first mate starts where its name ends.
  Rec empty(s.ctx, s.arena, s.names, s.slot, 8, 1000);
  // The record was built while the flag was still set; it is cleared before any write.
  flag = 0;
  empty.begin_mate(0);
  empty.write_name("xyz");
  empty.finish_mate();
  EXPECT_EQ(empty.entry().mate1_start, empty.entry().name_end);
  EXPECT_EQ(empty.entry().mate1_end, empty.entry().name_end);
}

}  // namespace
}  // namespace orvan::taxsorter
