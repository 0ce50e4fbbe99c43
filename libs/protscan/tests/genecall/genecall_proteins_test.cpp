// Real data: the proteins that genecall predicts on the demo sample's reference, through the
// database file and the search.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "../test_files.hpp"
#include "orvan/genecall/genecall.hpp"
#include "orvan/protscan/api.hpp"
#include "orvan/protscan/fasta.hpp"
#include "orvan/protscan/psdb.hpp"

namespace orvan::protscan {
namespace {

class GenecallProteins : public testing::TempDir {};

TEST_F(GenecallProteins, RoundTripAndEveryLongProteinFindsItself) {
  genecall::predict_proteins_single("/usr/share/unicycler-data/sample_data/reference.fasta", path("p.faa"));
  const auto proteins = FastaFile::open(path("p.faa")).read_all();
  ASSERT_GT(proteins.size(), 100u);

  makedb(path("p.faa"), path("p.psdb"));
  const auto [header, records] = read_all_sequences(path("p.psdb"));
  ASSERT_EQ(records.size(), proteins.size());
  std::size_t letters = 0, masked = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].second, proteins[i].title);
    ASSERT_EQ(records[i].first.size(), proteins[i].sequence.size());
    for (std::size_t k = 0; k < records[i].first.size(); ++k) {
      EXPECT_EQ(records[i].first[k] & 31, proteins[i].sequence[k] & 31);
      masked += (static_cast<std::uint8_t>(records[i].first[k]) & 0x80) != 0;
    }
    letters += records[i].first.size();
  }
  EXPECT_EQ(header.letter_count, letters);
  EXPECT_LT(masked * 20, letters);  // real proteins are mostly not repeats

  run_lsearchp_argv(
      {"--db", path("p.psdb"), "--query", path("p.faa"), "--out", path("o.tsv"), "--max-target-seqs", "1"});
  const auto bytes = read_bytes(path("o.tsv"));
  const std::string out(bytes.begin(), bytes.end());
  // The best hit of each long protein is itself, or an identical copy (the plasmids carry
  // repeated insertion sequences), at 100 % over its whole length.
  std::map<std::string, std::vector<std::int8_t>> by_id;
  for (const auto& p : proteins) by_id[p.title.substr(0, p.title.find(' '))] = p.sequence;
  std::map<std::string, std::vector<std::string>> best;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream cols(line);
    for (std::string c; std::getline(cols, c, '\t');) f.push_back(c);
    ASSERT_EQ(f.size(), 12u);
    best.emplace(f[0], f);
  }
  std::size_t long_ones = 0;
  for (const auto& [id, seq] : by_id) {
    if (seq.size() < 100) continue;
    ++long_ones;
    ASSERT_TRUE(best.count(id)) << id;
    const auto& f = best.at(id);
    EXPECT_EQ(by_id.at(f[1]), seq) << id << " -> " << f[1];
    EXPECT_EQ(f[2], "100");
    EXPECT_EQ(f[3], std::to_string(seq.size()));
  }
  EXPECT_GT(long_ones, 150u);
}

}  // namespace
}  // namespace orvan::protscan
