// The shuffle command: the seeded order on both roads, records that share a name, mixed formats,
// the index kept beside a plain file and the temporary copy of a compressed one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/go_rand.hpp"
#include "../molbench-core/src/commands/shuffle_cmd.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

namespace fs = std::filesystem;

// Runs either road on plain strings, so a test can compare their outputs byte for byte. Each test
// starts from a freshly installed config, so one that changes it does not affect the next.
class Shuffle : public testing::FolderTest {
 protected:
  Shuffle() : FolderTest("molbench_shuffle_") {}
  void SetUp() override {
    FolderTest::SetUp();
    testing::install_config();
  }
  // The single empty input only satisfies capture's signature. The lambda ignores that reader and
  // opens one per text, so that the texts reach the shuffle as separate inputs.
  std::string in_memory(const std::vector<std::string>& texts, std::int64_t seed) {
    return testing::capture({""}, [&](LineReader&, OutputWriter& out) {
      std::vector<std::unique_ptr<LineReader>> readers;
      for (const auto& t : texts) readers.push_back(testing::memory_reader(t));
      shuffle_in_memory(readers, out, seed);
    });
  }
  // Takes the options by value, so forcing two_pass leaves the caller's copy as it was.
  std::string two_pass(const std::vector<std::string>& inputs, ShuffleOpts o, std::string* error = nullptr) {
    o.two_pass = true;
    return testing::capture(
        {""}, [&](LineReader&, OutputWriter& out) { shuffle_two_pass(inputs, out, o); }, error);
  }
};

// Record i has 1 + i % 5 copies of letter i % 4: r0 is A, r3 is TTTT, r5 is C. Content thus varies
// with the name, and a sequence written under the wrong header shows up.
std::string records(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ">r" + std::to_string(i) + "\n" + std::string(1 + i % 5, "ACGT"[i % 4]) + "\n";
  return s;
}

// Entry k of p is the input index of the record written at place k. An order starting 4, 0 gives
// r4 with AAAAA, then r0 with A. The record layout must stay the same as in records().
std::string in_order(int n, const std::vector<std::uint32_t>& p) {
  std::string s;
  for (const auto i : p) s += ">r" + std::to_string(i) + "\n" + std::string(1 + i % 5, "ACGT"[i % 4]) + "\n";
  (void)n;
  return s;
}

TEST_F(Shuffle, BothRoadsWriteTheSeededPermutation) {
  for (const std::int64_t seed : {23LL, 1LL, -4LL}) {
    const auto want = in_order(10, shuffle_indices(10, seed));
    EXPECT_EQ(in_memory({records(10)}, seed), want) << seed;
    const std::string fa = write("ten.fa", records(10));
    // Each seed starts without an index; otherwise later rounds could read the one left by the
    // round before and never build it.
    fs::remove(fa + ".molbench.fai");
    ShuffleOpts o;
    o.rand_seed = seed;
    EXPECT_EQ(two_pass({fa}, o), want) << seed;
  }
  // The default seed's order of ten records, as a fixed reference.
  EXPECT_EQ(shuffle_indices(10, 23), (std::vector<std::uint32_t>{4, 0, 2, 9, 3, 1, 6, 5, 7, 8}));
  // Records of several inputs are shuffled together.
  const std::string all = records(6);
  // The cut falls on the header of r3, so the first input holds r0 to r2 and the second r3 to r5.
  // With the same seed and total count the order must match that of the single input.
  const std::size_t cut = all.find(">r3");
  EXPECT_EQ(in_memory({all.substr(0, cut), all.substr(cut)}, 7), in_memory({all}, 7));
}

TEST_F(Shuffle, InMemoryRecordsKeepTheirOwnContent) {
  const std::string out = in_memory({">A\nAAA\n>B\nGG\n>A\nCCC\n"}, 23);
  for (const char* rec : {">A\nAAA\n", ">B\nGG\n", ">A\nCCC\n"}) EXPECT_NE(out.find(rec), std::string::npos) << rec;
  // The three records take 7 + 6 + 7 bytes, so the total rules out a lost or repeated record.
  EXPECT_EQ(out.size(), 20u);
  // One FASTQ input makes every record FASTQ; FASTA records get qualities of their length.
  const std::string mixed = in_memory({">f\nACG\n", "@q\nTT\n+\n@@\n"}, 23);
  EXPECT_NE(mixed.find("@f\nACG\n+\nIII\n"), std::string::npos);
  EXPECT_NE(mixed.find("@q\nTT\n+\n@@\n"), std::string::npos);
  EXPECT_EQ(in_memory({""}, 23), "");
  testing::install_config(2);
  // The config now wraps at 2, so ACGTA becomes AC, GT, A, while the empty sequence still gets its
  // blank line. The expected order is taken from shuffle_indices, and in_order(0, {}) adds
  // nothing.
  EXPECT_EQ(in_memory({">e\n\n>x\nACGTA\n"}, 1),
            in_order(0, {}) + (shuffle_indices(2, 1)[0] == 0 ? ">e\n\n>x\nAC\nGT\nA\n" : ">x\nAC\nGT\nA\n>e\n\n"));
}

TEST_F(Shuffle, TwoPassIndexIsKeptAndRebuiltOnRequest) {
  const std::string fa = write("in.fa", ">a\nAC\nG\n>b x\n\n>c\nTTT\n");
  const std::string idx = fa + ".molbench.fai";
  ShuffleOpts o;
  const std::string first = two_pass({fa}, o);
  ASSERT_TRUE(fs::exists(idx));
  // Columns are header, bases, offset of the first base, bases per line and bytes per line with
  // the line feed. The offset of c is 17: 8 bytes for a, 6 for b with its blank line, 3 for its
  // own header.
  EXPECT_EQ(testing::read_file(idx), "a\t3\t3\t2\t3\nb x\t0\t13\t0\t1\nc\t3\t17\t3\t4\n");
  for (const char* rec : {">a\nAC\nG\n", ">b x\n", ">c\nTTT\n"}) EXPECT_NE(first.find(rec), std::string::npos);
  // An empty index written after the FASTA is read as it stands (no record, no output), and rebuilt
  // with update_faidx.
  write("in.fa.molbench.fai", "");
  std::string error;
  EXPECT_EQ(two_pass({fa}, o, &error), "");
  EXPECT_EQ(error, "");
  o.update_faidx = true;
  EXPECT_EQ(two_pass({fa}, o), first);
}

TEST_F(Shuffle, TwoPassCopiesCompressedInput) {
  const std::string gz = (dir_ / "reads.fa.gz").string();
  {
    gzFile f = gzopen(gz.c_str(), "wb");
    const std::string text = records(7);
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
  }
  ShuffleOpts o;
  o.rand_seed = 5;
  // The copy and its index exist only during the run, unless keep_temp is set as below.
  EXPECT_EQ(two_pass({gz}, o), in_order(7, shuffle_indices(7, 5)));
  EXPECT_FALSE(fs::exists(gz + ".fastx"));
  EXPECT_FALSE(fs::exists(gz + ".fastx.molbench.fai"));
  o.keep_temp = true;
  EXPECT_EQ(two_pass({gz}, o), in_order(7, shuffle_indices(7, 5)));
  EXPECT_TRUE(fs::exists(gz + ".fastx"));
  EXPECT_TRUE(fs::exists(gz + ".fastx.molbench.fai"));
}

TEST_F(Shuffle, Refusals) {
  struct Case {
    ShuffleOpts o;
    std::string error;
  };
  ShuffleOpts k, u;
  k.keep_temp = true;
  u.update_faidx = true;
  for (const auto& c : std::vector<Case>{{k, "flag -k (--keep-temp) must be used with flag -2 (--two-pass)"},
                                         {u, "flag -U (--update-faidx) must be used with flag -2 (--two-pass)"}}) {
    try {
      check_shuffle_flags(c.o);
      // Reached only when the check lets the flags through, which fails the test.
      ADD_FAILURE() << c.error;
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), c.error);
    }
  }
  const std::string fa = write("a.fa", ">a\nA\n"), fq = write("q.fq", "@q\nA\n+\nI\n");
  const std::string gzq = (dir_ / "q.fq.gz").string();
  {
    gzFile f = gzopen(gzq.c_str(), "wb");
    // 9 is the length of the text without the terminating null.
    gzwrite(f, "@q\nA\n+\nI\n", 9);
    gzclose(f);
  }
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{fa, fa}, "no more than one file should be given"},
      {{fq}, "FASTQ format not supported"},
      {{gzq}, "Sorry, two-pass mode does not support FASTQ format"},
  };
  for (const auto& [inputs, message] : cases) {
    std::string error;
    EXPECT_EQ(two_pass(inputs, {}, &error), "");
    EXPECT_EQ(error, message);
  }
  // A refused input leaves neither an index nor a temporary copy behind.
  EXPECT_FALSE(fs::exists(fq + ".molbench.fai"));
  EXPECT_FALSE(fs::exists(gzq + ".fastx"));
}

}  // namespace
}  // namespace orvan::molbench
