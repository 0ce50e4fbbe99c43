// The index command on the ResFinder colistin genes, every stored letter, name and k-mer checked
// against the file. Release pass only (see cmake/OrvanSanitizeScope.cmake).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "orvan/base/fastx.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/length_file.hpp"
#include "orvan/refhits/make_db.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "scratch.hpp"
#include "stored_db.hpp"

namespace orvan::refhits {
namespace {

namespace fs = std::filesystem;
using testing::kmer_code;
using testing::read_all;
using testing::scratch_dir;
using testing::stored::lines_of;
using testing::stored::stored_sequences;

TEST(MakeDb, ResFinderGenesKeepSequencesNamesAndEveryKmer) {
  const fs::path genes = "/usr/share/resfinder/db/colistin.fsa";
  if (!fs::exists(genes)) GTEST_SKIP() << "no ResFinder genes";
  auto dir = scratch_dir("resfinder");
  const std::string db = (dir / "db").string();
  EXPECT_EQ(index_run({"-i", genes.string(), "-o", db}), 0);

  std::vector<std::string> names, seqs;
  auto reader = base::FastxReader::open(genes);
  base::SeqRecord rec;
  // The expected index, built here without the index code: each 16-letter window's code mapped to
  // the templates holding it.
  std::map<std::uint64_t, std::vector<std::uint32_t>> want;
  while (reader.next(rec)) {
    std::string s = rec.seq;
    // The stored letters are compared exactly below, so lower case in the file is folded first;
    // the cast keeps toupper off negative values.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Templates count from 1: seqs grows only at the end of the loop, so the first record gets 0 +
    // 1.
    auto t = static_cast<std::uint32_t>(seqs.size() + 1);
    // Adding on the left avoids unsigned wrap for records under 16 letters; 20 letters give 5
    // windows.
    for (std::size_t i = 0; i + 16 <= s.size(); ++i) {
      auto& list = want[kmer_code(s.substr(i, 16))];
      // Templates come in rising order, so checking the last entry is enough to list a repeated
      // window once.
      if (list.empty() || list.back() != t) list.push_back(t);
    }
    names.push_back(rec.name);
    seqs.push_back(s);
  }
  ASSERT_GT(seqs.size(), 10u);
  EXPECT_EQ(stored_sequences(db), seqs);
  auto name_lines = lines_of(read_all(db + ".name"));
  ASSERT_EQ(name_lines.size(), names.size());
  // Only the start is compared, since the index may append trimming bounds, as in "nn B2".
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(name_lines[i].substr(0, names[i].size()), names[i]);
  EXPECT_EQ(read_length_file(db).first, 16u);

  for (bool mapped : {false, true}) {
    auto map = mapped ? map_index_file(db + ".comp.b") : HashMapRefhits::load(db + ".comp.b");
    EXPECT_EQ(map.db_size, seqs.size() + 1);
    // With equal key counts, finding every expected key below also rules out extra ones.
    EXPECT_EQ(map.n, want.size());
    for (const auto& [key, list] : want) {
      auto view = map.find(key);
      ASSERT_TRUE(view);
      ASSERT_EQ(value_list_to_vec(*view), list);
    }
  }
}

}  // namespace
}  // namespace orvan::refhits
