/*
 * Runs the conversion and anchoring steps into temporary files and checks the bytes and messages
 * they leave. The fixture builds a two-template index and a FASTA file of seven reads, then turns
 * each test's extra switches into parsed options. Conversion is compared with a direct call of
 * convert_all_inputs, anchoring by the integers that end its stream. The last test pairs the index
 * with a mismatched length file and expects a refusal.
 */
#include "orvan/refhits/stream_steps.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/refhits/query_input.hpp"
#include "query_fixtures.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using testing::random_dna;
using testing::scratch_dir;
using testing::write_all;

// Rewinding flushes what the step wrote and returns to the start; without it the read would begin
// where the writing stopped. The file stays open, so the caller closes it.
std::string file_bytes(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  return s;
}

std::int32_t i32_at(const std::string& s, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

struct StreamFixture : ::testing::Test {
  void SetUp() override {
    dir = scratch_dir("stream-steps").string();
    const std::string t1 = random_dna(600, 11), t2 = random_dna(600, 12);
    testing::index_of("stream-steps-db", {t1, t2});
    db = (testing::scratch_root() / "stream-steps-db" / "db").string();
    std::string reads;
    for (int i = 0; i < 6; ++i) {
      // Reads alternate between the templates; the last, i = 5, takes letters 250 to 369 of t2,
      // inside its 600, so none is cut short.
      const std::string seq = (i % 2 ? t2 : t1).substr(50 * i, 120);
      reads += ">r" + std::to_string(i) + "\n" + seq + "\n";
    }
    reads += ">none\n" + random_dna(120, 99) + "\n";
    queries = dir + "/q.fa";
    write_all(queries, reads);
  }
  MappingOptions options(std::vector<std::string> extra) {
    std::vector<std::string> words = {"-i", queries, "-t_db", db, "-o", dir + "/out"};
    words.insert(words.end(), extra.begin(), extra.end());
    std::ostringstream warn;
    return parse_mapping_options(words, warn);
  }
  std::string dir, db, queries;
};

TEST_F(StreamFixture, ConversionStepWritesTheConvertedStream) {
  const auto o = options({"-s1"});
  std::FILE* f = std::tmpfile();
  std::ostringstream err;
  run_conversion_step(o, f, err);
  VectorSink expected;
  std::ostringstream err2;
  convert_all_inputs(o, expected, err2);
  EXPECT_EQ(file_bytes(f), std::string(expected.bytes.begin(), expected.bytes.end()));
  EXPECT_EQ(err.str(), err2.str());
  std::fclose(f);
}

TEST_F(StreamFixture, AnchoringStepTerminators) {
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split);
    auto o =
        options(split ? std::vector<std::string>{"-s2", "-1t1", "-spltDB"} : std::vector<std::string>{"-s2", "-1t1"});
    std::FILE* f = std::tmpfile();
    std::ostringstream err;
    run_anchoring_step(o, f, err);
    const std::string out = file_bytes(f);
    std::fclose(f);
    // Without this stop, a shorter stream would make the unsigned size() - 8 wrap round.
    ASSERT_GE(out.size(), 8u);
    if (split) {
      // The split stream closes with two integers, -1 and then one less than the number of
      // queries; the plain one closes with the negated count.
      EXPECT_EQ(i32_at(out, out.size() - 8), -1);
      EXPECT_EQ(i32_at(out, out.size() - 4), 6);  // seven queries read
    } else {
      EXPECT_EQ(i32_at(out, out.size() - 4), -7);
    }
    // The seconds vary between runs, so only the text on either side of them is compared.
    EXPECT_NE(err.str().find("#\n# Total time used for DB loading: "), std::string::npos);
    EXPECT_NE(err.str().find(" s.\n#\n# Finding k-mer ankers\n# Query ankered\n#\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace orvan::refhits

namespace orvan::refhits {
namespace {

// The scan indexes the lengths by the template numbers of the index: a length file of another
// template count (its own size consistent) is refused before any read is scanned.
TEST_F(StreamFixture, AnchoringStepRefusesLengthsOfAnotherCount) {
  const std::string other = dir + "/other";
  for (const char* ext : {".comp.b", ".name", ".seq.b"})
    std::filesystem::copy_file(db + ext, other + ext, std::filesystem::copy_options::overwrite_existing);
  // The first entry is one more than the template count: 2 here, against 3 for the index.
  const std::vector<std::uint32_t> lengths = {2, 16, 600};  // one template of the index's two
  write_all(other + ".length.b", std::string(reinterpret_cast<const char*>(lengths.data()), 4 * lengths.size()));
  auto o = options({"-s2"});
  o.template_dbs = {other};
  std::FILE* f = std::tmpfile();
  std::ostringstream err;
  try {
    run_anchoring_step(o, f, err);
    // Records the failure without leaving the test, so the file is still closed.
    ADD_FAILURE() << "scanned against the wrong lengths";
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), "index " + other + ".comp.b illisible: DB_size incohérent entre .comp.b et .length.b: " +
                                         other + ".length.b: count 2, but " + other + ".comp.b: DB_size 3");
  }
  std::fclose(f);
}

}  // namespace
}  // namespace orvan::refhits
