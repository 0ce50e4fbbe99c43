// Mapper settings: defaults, presets written over the current records, and unknown names.
#include "orvan/anchormap/options.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace orvan::anchormap {
namespace {

// Holds both option records in their reset state. Presets write over whatever the records already
// contain, so a test that needs known starting values takes a new one for each case.
struct Fresh {
  IndexOptions io;
  MapOptions mo;
  Fresh() { EXPECT_FALSE(set_opt(std::nullopt, io, mo)); }
};

TEST(Options, ResetRestoresEveryDefault) {
  Fresh f;
  ASSERT_FALSE(set_opt("map-pb", f.io, f.mo));
  // Two presets are stacked first so that the reset has index flags, mapper flags, scores and band
  // width to undo, not just untouched defaults.
  ASSERT_FALSE(set_opt("sr", f.io, f.mo));
  f.mo.max_seed_occ = 77;
  ASSERT_FALSE(set_opt(std::nullopt, f.io, f.mo));
  EXPECT_EQ(f.io.k, 15);
  EXPECT_EQ(f.io.w, 10);
  EXPECT_EQ(f.io.flags, 0);
  EXPECT_EQ(f.mo.flags, 0u);
  EXPECT_EQ(f.mo.max_seed_occ, 0);
  EXPECT_EQ(f.mo.band_width, 500);
  EXPECT_EQ(f.mo.mismatch_penalty, 4);
  EXPECT_FLOAT_EQ(f.mo.secondary_ratio, 0.8f);
  EXPECT_EQ(f.mo.max_dp_cells, 100000000);
}

// One row of expected values after a preset is applied to default records. A field the preset
// leaves alone is listed with its default, so an unwanted write shows up too.
struct PresetCase {
  const char* name;
  int k, w, iflags;
  uint64_t mflags;
  int match, mismatch, gap_open, band, zdrop;
};

TEST(Options, PresetsFromDefaults) {
  const PresetCase cases[] = {
      {"lr", 15, 10, 0, 0, 2, 4, 4, 500, 400},
      {"map-ont", 15, 10, 0, 0, 2, 4, 4, 500, 400},
      {"lr:hq", 19, 19, 0, 0, 2, 4, 4, 500, 400},
      {"map-hifi", 19, 19, 0, 0, 1, 4, 6, 500, 400},
      {"lr:hqae", 25, 51, 0, FLAG_RMQ, 2, 4, 4, 500, 400},
      {"map-iclr", 19, 10, 0, 0, 2, 6, 10, 500, 400},
      {"map-pb", 19, 10, 1, 0, 2, 4, 4, 500, 400},
      {"ava-ont", 15, 5, 0, FLAG_NO_SELF_DIAGONAL | FLAG_ONE_WAY_PAIRS | FLAG_ALL_CHAINS, 2, 4, 4, 2000, 400},
      {"asm5", 19, 19, 0, FLAG_RMQ, 1, 19, 39, 1000, 200},
      {"asm10", 19, 19, 0, FLAG_RMQ, 1, 9, 16, 1000, 200},
      {"asm20", 19, 10, 0, FLAG_RMQ, 1, 4, 6, 1000, 200},
      {"sr", 21, 11, 0, FLAG_SR_MODE, 2, 8, 12, 100, 100},
      {"cdna", 15, 5, 0, FLAG_SPLICE, 1, 2, 2, 200000, 200},
      {"splice:hq", 15, 5, 0, FLAG_SPLICE, 1, 4, 6, 200000, 200},
      {"splice-anything", 15, 5, 0, FLAG_SPLICE, 1, 2, 2, 200000, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh f;
    ASSERT_FALSE(set_opt(c.name, f.io, f.mo));
    EXPECT_EQ(f.io.k, c.k);
    EXPECT_EQ(f.io.w, c.w);
    EXPECT_EQ(f.io.flags, c.iflags);
    // The whole flag word is compared, so an extra bit fails the test just as a missing one does.
    EXPECT_EQ(f.mo.flags, c.mflags);
    EXPECT_EQ(f.mo.match_score, c.match);
    EXPECT_EQ(f.mo.mismatch_penalty, c.mismatch);
    EXPECT_EQ(f.mo.gap_open, c.gap_open);
    EXPECT_EQ(f.mo.band_width, c.band);
    EXPECT_EQ(f.mo.zdrop, c.zdrop);
    // The seed cut-off is never derived here.
    EXPECT_EQ(f.mo.max_seed_occ, std::string(c.name) == "sr" ? 1000 : 0);
  }
}

TEST(Options, PresetsStackOnCurrentValues) {
  Fresh f;
  f.io.w = 7;
  // Bits 2 and 4 are set beforehand. The preset ORs in bit 1, giving 6 | 1 = 7, and applying it
  // twice still gives 7, where an addition would give 8.
  f.io.flags = 6;
  ASSERT_FALSE(set_opt("map-pb", f.io, f.mo));
  ASSERT_FALSE(set_opt("map-pb", f.io, f.mo));
  EXPECT_EQ(f.io.flags, 7);
  // This preset does not write the window, so the caller's 7 survives.
  EXPECT_EQ(f.io.w, 7);

  Fresh g;
  ASSERT_FALSE(set_opt("asm5", g.io, g.mo));
  ASSERT_FALSE(set_opt("ava-pb", g.io, g.mo));
  EXPECT_EQ(g.mo.long_band_width, 1000);  // took the band width the earlier preset set
  EXPECT_EQ(g.mo.min_chain_score, 100);
  // Flags accumulate over presets: the bit set by asm5 is still there after the second preset.
  EXPECT_TRUE(g.mo.flags & FLAG_RMQ);
}

TEST(Options, UnknownNames) {
  // Names are matched whole and by case, so a prefix, a longer name or a trailing space is an
  // error. For these names the records keep their defaults.
  const char* untouched[] = {"", "splic", "Splice", "LR", "map-ontx", "sr "};
  for (const char* name : untouched) {
    SCOPED_TRACE(name);
    Fresh f;
    const auto err = set_opt(name, f.io, f.mo);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->name, name);
    EXPECT_EQ(f.io.k, 15);
    EXPECT_EQ(f.mo.band_width, 500);
    EXPECT_EQ(f.mo.flags, 0u);
  }
  // Names that begin with "asm" get the shared assembly settings before the rest of the name is
  // checked. An error therefore does not mean the records are unchanged: k, w, band width and the
  // RMQ flag have already been written.
  const char* assembly_like[] = {"asm", "asm15", "asm50x"};
  for (const char* name : assembly_like) {
    SCOPED_TRACE(name);
    Fresh f;
    const auto err = set_opt(name, f.io, f.mo);
    ASSERT_TRUE(err);
    EXPECT_EQ(f.io.k, 19);
    EXPECT_EQ(f.io.w, 19);
    EXPECT_EQ(f.mo.band_width, 1000);
    EXPECT_TRUE(f.mo.flags & FLAG_RMQ);
    EXPECT_EQ(f.mo.mismatch_penalty, 4);  // scores are only set for the known three
    // The drop threshold also belongs to the known three, which set it to 200; here the default
    // stays.
    EXPECT_EQ(f.mo.zdrop, 400);
  }
  std::ostringstream os;
  os << OptError{OptError::Kind::UnknownPreset, "xyz"};
  EXPECT_EQ(os.str(), "UnknownPreset(\"xyz\")");
}

}  // namespace
}  // namespace orvan::anchormap
