// The hit prefilter over real files: the same selection for any thread count.
#include <gtest/gtest.h>

#include "prefilter.hpp"
#include "test_support.hpp"

namespace orvan::markerhunt::prefilter {
namespace {

using testing::ScratchDir;

TEST(Prefilter, SelectionIsTheSameForAnyThreadCount) {
  const std::filesystem::path db = testing::small_database();
  ScratchDir dir;
  // Contigs carrying two of the database's genes amid unrelated sequence.
  std::string cds, text = testing::read_file(db / "AMR_CDS.fa");
  std::vector<std::string> genes;
  std::size_t pos = 0;
  while ((pos = text.find('>', pos)) != std::string::npos) {
    std::size_t seq = text.find('\n', pos) + 1, next = text.find('>', seq);
    std::string s = text.substr(seq, next == std::string::npos ? std::string::npos : next - seq);
    std::erase(s, '\n');
    genes.push_back(s);
    pos = seq;
  }
  std::string filler;
  for (int i = 0; i < 3000; ++i) filler += "ACGGTCATTG"[(i * 7 + i / 13) % 10];
  const auto contigs = dir.write("contigs.fa", ">one some words\n" + filler + genes[0] + filler + "\n>two\n" +
                                                   filler.substr(0, 700) + genes[7] + "\n>three\nACGT\n");
  const ReportSettings settings{std::nullopt, -1, 0.5, false};
  const FrameSelection one = run(contigs, db / "AMRProt.fa", db, settings, 1);
  const FrameSelection four = run(contigs, db / "AMRProt.fa", db, settings, 4);
  const FrameSelection many = run(contigs, db / "AMRProt.fa", db, settings, 64);
  EXPECT_EQ(one, four);
  EXPECT_EQ(one, many);
  ASSERT_TRUE(one.count({"one", 1}));
  EXPECT_TRUE(one.at({"one", 1}).count(0));
  EXPECT_FALSE(one.count({"three", 1}) && one.at({"three", 1}).count(0));
  EXPECT_THROW(run(dir.path() / "absent.fa", db / "AMRProt.fa", db, settings, 1), base::Error);
}

// Which references are searched in every frame, read from a contig that shares no word with any
// of them (its frames then hold the always-searched references alone).
TEST(Prefilter, DecisionsByReferenceKindAndFamily) {
  ScratchDir db;
  const std::string cols = "\t0\t0\t";
  db.write("fam.tsv", "#node_id\tparent\n"
                      "par\t\tsymP\t-\t0\t0\t50\t0\t0\t50\t0\t0\t2\tAMR\tAMR\tC\tS\tn\n"
                      "child\tpar\tsymC\t-\t0\t0\t98\t0\t0\t98\t0\t0\t2\tAMR\tAMR\tC\tS\tn\n"
                      "par2\t\tsymQ\t-\t0\t0\t98\t0\t0\t98\t0\t0\t2\tAMR\tAMR\tC\tS\tn\n");
  db.write("AMRProt-mutation.tsv",
           "Org M1 5 g_K5fsTer3del1 g_K5fsTer3del1 C S n\nOrg M2 12 g_A12V g_A12V C S n\nOrg M3 12 g_A12V g_A12V C S n\n");
  db.write("AMRProt-susceptible.tsv", "Org symS S1 90 C S n\n");
  auto protein = [](std::size_t length) { return "M" + std::string(length - 1, 'W') + "\n"; };
  const struct {
    std::string header;
    std::size_t length;
    bool always;
  } references[] = {
      {"S1|1|1|x|x|susceptible|2|S|C|p", 20, true},      // in the organism's susceptible table, too short to bound
      {"S2|1|1|x|x|susceptible|2|S|C|p", 20, false},     // not in it: never searched
      {"M1|1|1|x|x|mutation|2|S|C|p", 300, true},        // a frameshift among its mutations
      {"M2:12:g_A12V|1|1|x|x|mutation|2|S|C|p", 20, true},  // the accession ends at its first ":"
      {"M3|1|1|x|x|mutation|2|S|C|p", 300, false},       // substitutions only: bounded
      {"M9|1|1|x|x|mutation|2|S|C|p", 20, false},        // no mutations of the organism: never searched
      {"G1|1|1|child|par|allele|2|S|C|p", 300, true},    // the parent's 50 % identity sets no bound
      {"G2|1|1|nosuch|par2|allele|2|S|C|p", 300, false}, // found through its parent's key, bounded
      {"G3|1|1|nosuch|none|allele|2|S|C|p", 300, true},  // no family: searched everywhere
      {"plain", 300, true},
  };
  std::string fasta;
  for (const auto& r : references) fasta += ">" + r.header + " words\n" + protein(r.length);
  const auto refs = db.write("AMRProt.fa", fasta);
  const auto contigs = db.write("contigs.fa", ">c1\n" + std::string(90, 'A') + "\n");
  const FrameSelection selection = run(contigs, refs, db.path(), {std::string("Org"), -1, 0.5, false}, 2);
  std::unordered_set<std::uint32_t> expected;
  for (std::uint32_t i = 0; i < std::size(references); ++i) {
    if (references[i].always) expected.insert(i);
  }
  ASSERT_EQ(selection.size(), 6u);
  for (const auto& [key, set] : selection) EXPECT_EQ(set, expected) << key.first << " " << int(key.second);
}

// A reference's words include the one that ends with its terminal stop: a frame holding the
// reference's last eight residues and the stop reaches its bound of 5 (50 residues, identity 0.9,
// coverage 0.5) only with that word.
TEST(Prefilter, TheWordEndingWithTheStopCounts) {
  ScratchDir db;
  db.write("fam.tsv", "node\t\tsym\t-\t0\t0\t90\t0\t0\t90\t0\t0\t2\tAMR\tAMR\tC\tS\tn\n");
  const auto refs =
      db.write("AMRProt.fa", ">G|1|1|node|node|allele|2|S|C|p\nM" + std::string(41, 'W') + "ACDEFGHI*\n");
  // ACDEFGHI and a stop, in frame 1.
  const auto contigs = db.write("contigs.fa", ">c1\nGCTTGTGATGAATTTGGTCATATTTAA\n");
  const FrameSelection selection = run(contigs, refs, db.path(), {std::nullopt, -1, 0.5, false}, 1);
  ASSERT_EQ(selection.count({"c1", 1}), 1u);
  EXPECT_EQ(selection.at({"c1", 1}), (std::unordered_set<std::uint32_t>{0}));
}

}  // namespace
}  // namespace orvan::markerhunt::prefilter
