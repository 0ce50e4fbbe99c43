// Stored layouts of the model and the built-in metagenomic models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "data/bin_tables.hpp"
#include "helpers.hpp"
#include "orvan/base/error.hpp"
#include "orvan/genecall/genecall.hpp"
#include "orvan/genecall/training_info.hpp"

namespace orvan::genecall {
namespace {

// Neighbouring cells get different values, so a field written at the wrong offset breaks equality
// after a round trip. The values also stay within what read_trn accepts: motif weights run from -4
// to 5.6 and dicodon scores from -5 to 5.
TrainingInfo sample_model() {
  TrainingInfo t;
  t.gc = 0.4321;
  t.trans_table = 4;
  t.start_weight = 4.35;
  t.frame_bias = {1.5, 0.25, 1.25};
  t.start_type_weights = {0.9, -1.1, -2.2};
  t.uses_sd = 0;
  for (int i = 0; i < 28; ++i) t.rbs_weights[i] = i * 0.125 - 1;
  for (int k = 0; k < 32; ++k) {
    for (int b = 0; b < 4; ++b) t.ups_comp[k][b] = k * 0.01 - b;
  }
  for (std::size_t i = 0; i < kMotifCells; ++i) t.motif_weights[i] = static_cast<double>(i % 97) / 10 - 4;
  t.no_motif_weight = -0.75;
  for (int i = 0; i < 4096; ++i) t.dicodon_scores[i] = (i % 11) - 5.0;
  return t;
}

// Copies by iterator range, so the many zero bytes of a block stay in the string instead of ending
// it.
std::string bytes_text(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(TrainingFile, WrittenUntaggedAndReadBackEqual) {
  test::TempDir dir;
  const auto path = dir / "model.trn";
  const TrainingInfo t = sample_model();
  write_trn(path, t);
  const std::string bytes = test::slurp(path);
  ASSERT_EQ(bytes.size(), kUntagged);
  // Two 4-byte integers end at offsets 12 and 76, while the doubles after them start at multiples
  // of 8. The four filler bytes in each gap must be written as zeros, so equal models give equal
  // files.
  for (int i : {12, 13, 14, 15, 76, 77, 78, 79}) EXPECT_EQ(bytes[i], 0) << i;
  double gc;
  std::memcpy(&gc, bytes.data(), 8);
  EXPECT_EQ(gc, 0.4321);
  std::int32_t uses_sd;
  // 72 is 8 bytes of gc, 4 + 4 for the table and its filler, 8 for start_weight and 24 for each of
  // the two arrays of three doubles.
  std::memcpy(&uses_sd, bytes.data() + 72, 4);
  EXPECT_EQ(uses_sd, 0);
  double last;
  // The dicodon scores close the file. Cell 4095 holds 4095 % 11 - 5 = -2, which is not zero, so
  // an unwritten tail would show.
  std::memcpy(&last, bytes.data() + kUntagged - 8, 8);
  EXPECT_EQ(last, t.dicodon_scores[4095]);
  EXPECT_EQ(read_trn(path), t);
}

TEST(TrainingFile, TaggedBlocksAndLengths) {
  test::TempDir dir;
  const TrainingInfo t = sample_model();
  const auto tagged = encode_tagged(t);
  ASSERT_EQ(tagged.size(), kTagged);
  test::spit(dir / "a.trn", bytes_text(tagged));
  EXPECT_EQ(read_trn(dir / "a.trn"), t);
  // Bytes after a complete tagged block are ignored, whereas one byte too few is an error.
  test::spit(dir / "b.trn", bytes_text(tagged) + "x");
  EXPECT_EQ(read_trn(dir / "b.trn"), t);
  test::spit(dir / "short_tagged.trn", bytes_text(tagged).substr(0, kTagged - 1));
  try {
    read_trn(dir / "short_tagged.trn");
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "Erreur lecture format GNCL");
  }
  auto untagged = encode_untagged(t);
  test::spit(dir / "short.trn", bytes_text(untagged).substr(0, kUntagged - 1));
  try {
    read_trn(dir / "short.trn");
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "Fichier .trn trop court pour format C (558391 < 558392)");
  }
  // An untagged file whose first bytes happen to spell the tag is read as a tagged block, whose
  // shifted values are no model: refused.
  std::memcpy(untagged.data(), "GNCL", 4);
  test::spit(dir / "spelled.trn", bytes_text(untagged));
  // The in-memory reader decodes this block without judging its values and returns a wrong model;
  // the refusal comes from read_trn, which checks the values after decoding.
  EXPECT_NE(read_trn_from_bytes(untagged), t);
  try {
    read_trn(dir / "spelled.trn");
    FAIL();
  } catch (const base::Error& e) {
    // rfind with position 0 can match only at the start of the text, so this tests the prefix and
    // leaves the reason that follows it open.
    EXPECT_EQ(e.top().rfind("fichier d'entraînement invalide : ", 0), 0u) << e.top();
  }
}

// A file of the right length always decodes, so what is not a model is told by its values: a
// random file, or a model whose table, GC fraction, switch or weights no model can hold, is an
// error; every built-in model and every trained one passes.
TEST(TrainingFile, FilesThatAreNoModelAreRefused) {
  test::TempDir dir;
  // A fixed seed gives the same bytes on each run. It must not be zero, because the shifts and
  // xors below would then yield zero forever.
  std::uint64_t x = 88172645463325252ull;
  std::string random(kUntagged, '\0');
  for (char& c : random) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x >> 56);
  }
  std::vector<std::pair<std::string, std::string>> cases = {
      {random, ""},
      {"GNCL" + random.substr(0, kTagged - 4), ""},
  };
  // Each call starts from a fresh sample model and spoils one field, so the expected reason can
  // only come from that field. The random cases above leave the reason empty and check just the
  // common prefix.
  auto with = [&](auto change, const std::string& why) {
    TrainingInfo t = sample_model();
    change(t);
    cases.emplace_back(bytes_text(encode_untagged(t)), why);
  };
  with([](TrainingInfo& t) { t.trans_table = 7; }, "table de traduction 7 inconnue");
  with([](TrainingInfo& t) { t.gc = 1.5; }, "GC 1.500000 hors de [0, 1]");
  with([](TrainingInfo& t) { t.uses_sd = 2; }, "indicateur Shine-Dalgarno 2");
  // NaN compares false with any bound, so a test such as v < lo || v > hi would let it through.
  with([](TrainingInfo& t) { t.dicodon_scores[17] = std::nan(""); }, "valeur hors limites dans dicodon_scores");
  // 1e300 is finite, so this case needs a real bound and not just a finiteness check.
  with([](TrainingInfo& t) { t.motif_weights[9] = 1e300; }, "valeur hors limites dans motif_weights");
  int n = 0;
  for (const auto& [bytes, why] : cases) {
    const auto path = dir / ("bad" + std::to_string(n++) + ".trn");
    SCOPED_TRACE(path);
    test::spit(path, bytes);
    try {
      read_trn(path);
      // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the test.
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top().rfind("fichier d'entraînement invalide : " + why, 0), 0u) << e.top();
    }
  }
  // The value checks must not be too strict either: each built-in model has to survive writing and
  // reading unchanged. The same path is reused, so write_trn must replace the previous contents.
  for (const auto& bin : load_metagenomic_bins()) {
    write_trn(dir / "bin.trn", bin.info);
    EXPECT_EQ(read_trn(dir / "bin.trn"), bin.info) << bin.index;
  }
}

TEST(TrainingFile, Failures) {
  test::TempDir dir;
  try {
    read_trn(dir / "missing.trn");
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "read_trn: " + (dir / "missing.trn").string());
  }
  // Three bytes are too short even for the tag; the next input has the whole tag but almost no
  // body, and gets the message for memory rather than the one for files.
  const std::vector<std::uint8_t> junk = {'G', 'N', 'C'};
  EXPECT_THROW(read_trn_from_bytes(junk), base::Error);
  const std::vector<std::uint8_t> head = {'G', 'N', 'C', 'L', 0};
  try {
    read_trn_from_bytes(head);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "Erreur lecture bloc GNCL depuis mémoire");
  }
  try {
    // write_trn does not create the parent folder; it throws with the full path.
    write_trn(dir / "no_such_folder" / "m.trn", sample_model());
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "write_trn: " + (dir / "no_such_folder" / "m.trn").string());
  }
}

TEST(BuiltinModels, FiftyModelsWithTheirPublishedFacts) {
  const auto bins = load_metagenomic_bins();
  ASSERT_EQ(bins.size(), 50u);
  const std::set<int> non_sd = {1, 2, 3, 4, 7, 8, 11, 12, 14, 15, 21, 22, 26, 29, 31, 34, 35, 42};
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const auto& t = bins[i].info;
    EXPECT_EQ(bins[i].index, i);
    EXPECT_EQ(t.trans_table, i < 3 ? 4 : 11) << i;
    EXPECT_EQ(t.uses_sd, non_sd.count(static_cast<int>(i)) ? 0 : 1) << i;
    EXPECT_EQ(t.start_weight, 4.35);
    const double pct = data::kBinDescriptions[i].gc_percent;
    // The table gives percentages to one decimal, so rounding may move them by up to 0.05; the
    // 1e-9 absorbs floating-point error at that limit.
    EXPECT_NEAR(t.gc * 100, pct, 0.05 + 1e-9) << i;
    for (double d : t.dicodon_scores) {
      ASSERT_GE(d, -5.0);
      ASSERT_LE(d, 5.0);
    }
    EXPECT_EQ(t.dicodon_scores[1234], static_cast<double>(data::kBinDicodon[i][1234]));
  }
  // A few rows of the published description table.
  EXPECT_EQ(data::kBinDescriptions[0].organism, "Mycoplasma_bovis_PG45");
  EXPECT_EQ(data::kBinDescriptions[49].organism, "_Nostoc_azollae__0708");
  EXPECT_EQ(data::kBinDescriptions[3].domain, "A");
  EXPECT_DOUBLE_EQ(bins[20].info.gc, 0.507);
  // The table and switch passed in become the last two fields, so callers must pass those of the
  // same bin.
  EXPECT_EQ(meta_desc(20, 11, 1), "20|Escherichia_coli_UMN026|B|50.7|11|1");
  EXPECT_EQ(meta_desc(0, 4, 1), "0|Mycoplasma_bovis_PG45|B|29.3|4|1");
  // Low- and high-GC models learnt different coding statistics.
  EXPECT_NE(bins[13].info.dicodon_scores, bins[0].info.dicodon_scores);
  // Every model carries trained start weights: Shine-Dalgarno motifs or upstream motifs, and the
  // upstream composition.
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const auto& t = bins[i].info;
    EXPECT_EQ(t.rbs_weights[0], data::kBinRbs[i][0]) << i;
    EXPECT_NE(t.ups_comp[0], (std::array<double, 4>{})) << i;
    // Counts the cells that differ from -4.0 exactly; a model without Shine-Dalgarno use needs at
    // least one such cell.
    const auto found =
        std::count_if(t.motif_weights.begin(), t.motif_weights.end(), [](double w) { return w != -4.0; });
    if (t.uses_sd == 1) {
      EXPECT_GT(*std::max_element(t.rbs_weights.begin(), t.rbs_weights.end()), 0.5) << i;
    } else {
      EXPECT_GT(found, 0) << i;
      EXPECT_EQ(t.no_motif_weight, data::kBinHeads[i].no_motif_weight) << i;
    }
  }
}

TEST(BuiltinModels, BlocksAreTaggedAndDecodeToTheLoadedModels) {
  // Index 7 means the same model in both calls: the block decodes to element 7 of the loaded list.
  const auto block = builtin_block(7);
  ASSERT_EQ(block.size(), kTagged);
  EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "GNCL");
  EXPECT_EQ(read_trn_from_bytes(block), load_metagenomic_bins()[7].info);
}

}  // namespace
}  // namespace orvan::genecall
