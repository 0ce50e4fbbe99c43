#include "orvan/refhits/merge.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "query_fixtures.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using testing::random_dna;
using testing::read_all;
using testing::write_all;

struct Run {
  int status;
  std::string out, err;
};

Run merge(const std::vector<std::string>& words) {
  std::ostringstream out, err;
  const int status = merge_run(words, out, err);
  return {status, out.str(), err.str()};
}

std::string db_of(const std::filesystem::path& dir, const std::string& name, const std::vector<std::string>& seqs,
                  const std::vector<std::string>& extra = {}) {
  std::string fasta;
  for (std::size_t i = 0; i < seqs.size(); ++i) fasta += ">" + name + std::to_string(i) + "\n" + seqs[i] + "\n";
  write_all(dir / (name + ".fa"), fasta);
  std::vector<std::string> words{"-i", (dir / (name + ".fa")).string(), "-o", (dir / name).string()};
  words.insert(words.end(), extra.begin(), extra.end());
  testing::index_small(words);
  return (dir / name).string();
}

TEST(Merge, Usage) {
  const auto help = merge_help_text();
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {{}, 1, "", "Insufficient number of agruments parsed.\n" + help},
      {{"-o", "x", "-t_db", "a"}, 1, "", "Insufficient number of agruments parsed.\n" + help},
      {{"-o", "x", "-t_db", "a", "-s_db", "a"}, 1, "", "Indexes to merge cannot be the same.\n"},
      {{"-tmp", "dir"}, 1, "", "Invalid output directory specified.\n"},
      {{"-q"}, 1, "", "# Invalid option:\t-q\n# Printing help message:\n" + help},
      {{"-v"}, 0, "REFHITS_index-1.5.1\n", ""},
      {{"-o", "x", "-h"}, 0, help, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const auto r = merge(c.words);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_NE(help.find("# " + std::string(12, ' ') + "-tmp\tSet directory for temporary files\t\n"), std::string::npos);
}

TEST(Merge, SameAsIndexingBothTogether) {
  const auto dir = testing::scratch_dir("merge");
  // A shared stretch puts k-mers in both databases.
  const std::string shared = random_dna(200, 5);
  const std::vector<std::string> first = {random_dna(400, 1) + shared, random_dna(300, 2), random_dna(350, 3)};
  const std::vector<std::string> second = {shared + random_dna(250, 4), random_dna(500, 6)};
  const auto a = db_of(dir, "a", first), b = db_of(dir, "b", second);
  std::vector<std::string> both = first;
  both.insert(both.end(), second.begin(), second.end());
  std::string fasta;
  for (std::size_t i = 0; i < both.size(); ++i)
    fasta += ">" + std::string(i < first.size() ? "a" : "b") + std::to_string(i < first.size() ? i : i - first.size()) +
             "\n" + both[i] + "\n";
  write_all(dir / "ab.fa", fasta);
  testing::index_small({"-i", (dir / "ab.fa").string(), "-o", (dir / "ab").string()});

  const std::string out = (dir / "m").string();
  const auto r = merge({"-o", out, "-t_db", a, "-s_db", b});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("# Hashmaps are compatible.\n"), std::string::npos);
  for (const char* ext : {".length.b", ".name", ".seq.b"})
    EXPECT_EQ(read_all(out + ext), read_all(dir / (std::string("ab") + ext))) << ext;
  const auto merged = HashMapRefhits::load(out + ".comp.b"), whole = HashMapRefhits::load((dir / "ab.comp.b").string());
  EXPECT_EQ(merged.db_size, 6u);
  EXPECT_EQ(merged.n, whole.n);
  // Every k-mer of the shared stretch lists a template of each database; the second's renumbered.
  const std::uint64_t key = testing::kmer_code(shared.substr(50, merged.mlen));
  const auto list = merged.find(key);
  ASSERT_TRUE(list);
  EXPECT_EQ(value_list_to_vec(*list), (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(read_all(out + ".comp.b"), read_all(dir / "ab.comp.b"));
}

TEST(Merge, LargerTableBecomesTheBase) {
  const auto dir = testing::scratch_dir("merge-base");
  const auto small = db_of(dir, "a", {random_dna(300, 9)});
  const auto large = db_of(dir, "b", {random_dna(20000, 10), random_dna(20000, 11)});
  ASSERT_GT(HashMapRefhits::load(large + ".comp.b").exist.size(), HashMapRefhits::load(small + ".comp.b").exist.size());
  const std::string out = (dir / "m").string();
  ASSERT_EQ(merge({"-o", out, "-t_db", small, "-s_db", large}).status, 0);
  EXPECT_EQ(read_all(out + ".name"), read_all(large + ".name") + read_all(small + ".name"));
  const auto merged = HashMapRefhits::load(out + ".comp.b");
  const auto hit = merged.find(testing::kmer_code(random_dna(300, 9).substr(10, merged.mlen)));
  ASSERT_TRUE(hit);
  EXPECT_EQ(value_list_to_vec(*hit), (std::vector<std::uint32_t>{3}));
}

TEST(Merge, IncompatibleIndexesWriteNothing) {
  const auto dir = testing::scratch_dir("merge-k");
  const auto a = db_of(dir, "a", {random_dna(300, 7)}), b = db_of(dir, "b", {random_dna(300, 8)}, {"-k", "12"});
  const std::string out = (dir / "m").string();
  const auto r = merge({"-o", out, "-t_db", a, "-s_db", b});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Hashmaps are not compatible.\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out + ".comp.b"));
  EXPECT_FALSE(std::filesystem::exists(out + ".name"));
}

}  // namespace
}  // namespace orvan::refhits
