// Resistance genes of the installed database: template loading from a sequence file, assignment of
// reads among similar genes and the consensus of a variant.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/refhits/align_stage.hpp"
#include "orvan/refhits/assembly.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

// Returns the first n records of at least 700 bases, each as its header text and one code per base
// (A 0, C 1, G 2, T 3). n must be at least 1, because the break test reads out.back().
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> read_genes(const std::string& path, std::size_t n) {
  std::ifstream in(path);
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      if (out.size() == n && out.back().second.size() >= 700) break;
      // A record's length is known only once the next header arrives, so the previous record is
      // judged here and dropped if short.
      if (!out.empty() && out.back().second.size() < 700) out.pop_back();
      out.push_back({line.substr(1), {}});
      continue;
    }
    for (char c : line) {
      const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // Any other letter takes code 0, the same as A, which keeps the positions after it in place.
      const auto p = std::string("ACGT").find(u);
      if (!out.empty()) out.back().second.push_back(static_cast<std::uint8_t>(p == std::string::npos ? 0 : p));
    }
  }
  // The last record has no header after it, so its length is checked here.
  if (out.size() > n || (!out.empty() && out.back().second.size() < 700)) out.pop_back();
  return out;
}

TEST(ResistanceGeneAssembly, LoadedTemplatesAlignTheirReadsAndCallAVariant) {
  const std::string db = "/usr/share/resfinder/db/beta-lactam.fsa";
  if (!std::filesystem::exists(db)) GTEST_SKIP() << "resistance gene database not installed";
  const auto genes = read_genes(db, 3);
  ASSERT_EQ(genes.size(), 3u);

  // The sequence file: each template as len/32 + 1 little-endian words.
  const auto dir = testing::scratch_dir("realgenes");
  const std::string seq_path = (dir / "genes.seq.b").string();
  // Entry 0 is a filler that lets template t, counted from 1, find its length at lengths[t]; index
  // is laid out the same way.
  std::vector<std::int32_t> lengths = {0};
  {
    std::ofstream out(seq_path, std::ios::binary);
    for (const auto& [name, codes] : genes) {
      lengths.push_back(static_cast<std::int32_t>(codes.size()));
      std::vector<std::uint64_t> words(codes.size() / 32 + 1, 0);
      // The first base sits in the top two bits: base 0 is shifted by 62, base 31 by 0, and base
      // 33 goes to word 1 with a shift of 60.
      for (std::size_t i = 0; i < codes.size(); ++i) words[i / 32] |= std::uint64_t(codes[i]) << (62 - 2 * (i % 32));
      // Writing the lowest byte first by shifts gives the same file on any host byte order.
      for (auto w : words)
        for (int b = 0; b < 8; ++b) out.put(static_cast<char>(w >> (8 * b)));
    }
  }
  const auto offsets = stage::template_offsets(lengths);
  std::vector<std::shared_ptr<const align::HashMapCci>> index(4);
  for (int t = 1; t <= 3; ++t) {
    index[t] = stage::load_template_index(seq_path, offsets[t], lengths[t], 16);
    const auto& g = genes[t - 1].second;
    // A step of 37 moves the start within the 32-base words, so some k-mers span two words: p =
    // 148 starts at base 20 of its word and ends in the next.
    for (std::size_t p = 0; p + 16 <= g.size(); p += 37) {
      std::uint64_t v = 0;
      for (int i = 0; i < 16; ++i) v = (v << 2) | g[p + i];
      // kmer_at counts positions from 1, hence p + 1.
      ASSERT_EQ(index[t]->kmer_at(static_cast<std::int64_t>(p) + 1), v) << genes[t - 1].first << " at " << p;
    }
  }
  // Gene 3 is the last in the file, so a later offset with a greater length asks for data past its
  // end.
  EXPECT_THROW(stage::load_template_index(seq_path, offsets[3] + 8, lengths[3] + 64, 16), orvan::base::Error);

  // Reads of gene 2 with one substitution, on both strands, against all three genes.
  const auto& gene = genes[1].second;
  const std::size_t var = gene.size() / 2;
  auto variant = gene;
  // Adding 2 modulo 4 can't give the same base back: it swaps A with G and C with T.
  variant[var] = static_cast<std::uint8_t>((variant[var] + 2) % 4);
  std::mt19937 rng(7);
  std::vector<assembly::AssemblyFragment> frags;
  int depth = 0;
  fragments::AlignThresholds th;
  th.min_score = 16;
  fragments::StageWorkspace ws(3, ScoreParams::defaults());
  fragments::ScoreTotals totals(3);
  std::vector<std::uint8_t> raw;
  auto provider = [&](std::int32_t t) -> const align::HashMapCci& { return *index[t]; };
  for (int r = 0; r < 80; ++r) {
    const std::size_t a = rng() % (variant.size() - 150);
    assembly::AssemblyFragment f;
    f.codes.assign(variant.begin() + a, variant.begin() + a + 150);
    // Counted in the gene's own coordinates before the read is turned, so it holds for both
    // strands; the column count below must equal it.
    if (a <= var && a + 150 > var) ++depth;
    if (r % 2) align::reverse_complement_codes(f.codes.data(), f.codes.size());
    fragments::MateRead read{f.codes, {'r'}, 0};
    std::vector<std::int32_t> cand = {3, 1, 2, 3};
    ASSERT_TRUE(fragments::align_single(th, provider, lengths, cand, read, true, ws, totals, raw));
    f.header = {'r'};
    frags.push_back(std::move(f));
  }
  // Gene 2 collects the reads' scores; the others at most what they share with it.
  EXPECT_GT(totals.align_score[2], totals.align_score[1]);
  EXPECT_GT(totals.align_score[2], totals.align_score[3]);

  auto workspaces = align::AlignWorkspace::for_threads(2, ScoreParams::defaults());
  // Starts with 16 columns although var is at least 350, so the assembly has to enlarge them
  // before columns[var] can be read.
  assembly::AssemblyColumns cols = assembly::AssemblyColumns::with_columns(16);
  assembly::TemplateAssembly a;
  ASSERT_TRUE(assembly::assemble_template(align::AlignSettings{}, assembly::ConsensusSettings{}, 2, *index[2], frags,
                                          cols, a, workspaces));
  EXPECT_EQ(cols.columns[var].counts[variant[var]], depth);
  // The template position can index the consensus directly because the reads carry a substitution
  // and no insertion that would shift the row.
  EXPECT_EQ(a.consensus_row[var], "ACGT"[variant[var]]);
  EXPECT_EQ(a.reads, 80u);
}

}  // namespace
}  // namespace orvan::refhits
