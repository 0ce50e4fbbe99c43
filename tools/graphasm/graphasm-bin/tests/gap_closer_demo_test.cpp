// The gap closer stage on the demo read pairs; release pass only (the stage and its parallel pair
// index keep sanitized coverage through the simulated pairs of gap_closer_stage_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "orvan/base/fastx.hpp"
#include "orvan/graphasm/bin/gap_closer_stage.hpp"

namespace bin = orvan::graphasm::bin;
namespace gc = orvan::graphasm::gap_closer;
namespace cg = orvan::graphasm::core_graph;
namespace ct = orvan::graphasm::core_types;

// The demo reads of the installed sample data across a gap cut into 6 kb of their reference.
TEST(GapCloserStage, DemoReadsCloseAGapInTheirReference) {
  const std::string dossier = "/usr/share/unicycler-data/sample_data/";
  if (!std::filesystem::exists(dossier + "reference.fasta")) GTEST_SKIP() << "sample data not installed";
  orvan::base::SeqRecord r;
  auto ref = orvan::base::FastxReader::open(dossier + "reference.fasta");
  ASSERT_TRUE(ref.next(r));
  const std::string fenetre = r.seq.substr(100000, 6000);
  constexpr std::uint64_t K55 = 55;
  gc::Graphe g{cg::TM{K55}};
  auto arete = [&](const std::string& s) {
    g.add_edge(g.add_vertex(0), g.add_vertex(0), cg::TE{ct::Sequence::depuis_texte(s), 0, 0});
  };
  arete(fenetre.substr(0, 3000));
  arete(fenetre.substr(2970));  // 30 letters shared: shift 25
  std::vector<std::string> premiers, seconds;
  auto f1 = orvan::base::FastxReader::open(dossier + "short_reads_1.fastq.gz");
  auto f2 = orvan::base::FastxReader::open(dossier + "short_reads_2.fastq.gz");
  orvan::base::SeqRecord a, b;
  while (f1.next(a) && f2.next(b)) {
    premiers.push_back(a.seq);
    seconds.push_back(b.seq);
  }
  const std::size_t n = premiers.size();
  ASSERT_GT(n, 1000U);
  premiers.insert(premiers.end(), seconds.begin(), seconds.end());
  testing::internal::CaptureStderr();
  const auto resume = bin::executer_gap_closer(g, K55, ct::Source(std::move(premiers)), n, true, false, "tardif");
  const std::string messages = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(resume.has_value()) << messages;
  EXPECT_EQ(resume->combles, 1U) << messages;
  const auto aretes = g.core().edges();
  ASSERT_EQ(aretes.size(), 2U) << messages;
  const std::string s = g.core().edge_data(aretes[0]).sequence.to_string_seq();
  EXPECT_TRUE(s == fenetre || s == ct::complement_inverse(fenetre));
}
