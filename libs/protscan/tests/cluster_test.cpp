// Clustering: the pair test, k-mer sketches, LinClust, the cascade and the cluster command, on
// hand-made cases and on real resistance proteins with planted near copies.
#include "orvan/protscan/cluster.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <set>

#include "orvan/protscan/fasta.hpp"
#include "orvan/protscan/pipeline.hpp"
#include "protein_fixtures.hpp"
#include "test_files.hpp"

namespace orvan::protscan {
namespace {

using testing::TempDir;

ClusterSeq residues(const std::string& letters) {
  ClusterSeq r;
  for (const char c : letters) r.push_back(protein_code(static_cast<std::uint8_t>(c)));
  return r;
}

// A copy with `changes` substitutions at spread positions, no insertions or deletions.
ClusterSeq substituted(const ClusterSeq& seq, std::size_t changes, std::mt19937& rng) {
  ClusterSeq out = seq;
  std::uniform_int_distribution<std::size_t> pos(0, seq.size() - 1);
  for (std::size_t i = 0; i < changes; ++i) {
    const std::size_t p = pos(rng);
    out[p] = static_cast<std::int8_t>((out[p] + 1 + static_cast<int>(rng() % 18)) % 20);
  }
  return out;
}

TEST(ClusterPairTest, IdentityAndCoverageThresholds) {
  struct Case {
    std::string centroid, member;
    double id, cover;
    bool mutual, pass;
  };
  const std::vector<Case> cases = {
      {"AAAAACCCCC", "AAAAAGGGGG", 0.5, 80, false, true},       // 5 of 10: equal to the threshold
      {"AAAAACCCCC", "AAAAGGGGGG", 0.5, 80, false, false},      // 4 of 10
      {"AAAAAAAAAA", "AAAAAAAAAAAAA", 0.5, 80, false, false},   // member 13 over 10: 76.9 %
      {"AAAAAAAAAA", "AAAAAAAAAAAAA", 0.5, 76.9, false, true},  // 76.92 % reaches 76.9
      {"AAAAAAAAAA", "AAAAAAA", 0.5, 80, false, true},          // member fully covered
      {"AAAAAAAAAA", "AAAAAAA", 0.5, 80, true, false},          // centroid 70 %
      {"AAAAAAAAAA", "AAAAAAAA", 0.5, 80, true, true},          // centroid 80 %
      {"MKVLAAGIVA", "KVLAAGIVAL", 0.5, 80, false, false},      // one residue shifted: ungapped fails
      {"", "AAAA", 0.0, 0, false, false},                       // no overlap
  };
  for (const Case& c : cases)
    EXPECT_EQ(cluster::validate_pair(residues(c.centroid), residues(c.member), c.id, c.cover, c.mutual), c.pass)
        << c.centroid << " / " << c.member << " " << c.id << " " << c.cover;
}

TEST(ClusterSketchTest, HashesMinimizersAndIndex) {
  const ClusterSeq seq = residues("MKVLAAGIVALLLAAGCSSHHEEKLPQ");
  EXPECT_TRUE(cluster::extract_kmer_hashes(residues("MKV"), 4).empty());
  EXPECT_EQ(cluster::extract_kmer_hashes(residues("MKV"), 0), std::vector<std::uint64_t>(4, 0));
  // Every rolled hash equals the hash of its k-mer computed on its own.
  for (const std::uint8_t k : {1, 5, 14}) {
    const auto rolled = cluster::extract_kmer_hashes(seq, k);
    ASSERT_EQ(rolled.size(), seq.size() - k + 1);
    for (std::size_t s = 0; s < rolled.size(); ++s)
      EXPECT_EQ(rolled[s], cluster::extract_kmer_hashes(std::span(seq).subspan(s, k), k).at(0)) << int(k) << " " << s;
  }
  // A repeated k-mer gives one minimizer; sketches are ascending and bounded.
  const auto mins = cluster::extract_minimizers(residues("AAAAAAAAAA"), 3, 20);
  EXPECT_EQ(mins.size(), 1u);
  const auto sketch = cluster::extract_minimizers(seq, 5, 6);
  ASSERT_EQ(sketch.size(), 6u);
  EXPECT_TRUE(std::is_sorted(sketch.begin(), sketch.end()));
  auto all = cluster::extract_kmer_hashes(seq, 5);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(sketch.front(), all.front());

  const std::vector<ClusterSeq> seqs = {seq, residues("MKV"), seq};
  const InverseIndex index = cluster::build_inverse_index(seqs, 5, 20);
  for (const std::uint64_t v : sketch) EXPECT_EQ(index.at(v), (std::vector<std::size_t>{0, 2}));
}

TEST(ClusterLinclustTest, IdenticalShortAndMutualCases) {
  const ClusterSeq a = residues("MKVLAAGIVALLLAAGCSSHHEEKLPQWRT");
  const std::vector<ClusterSeq> seqs = {residues("MKV"), a, a, residues("MKV")};
  const LinclustConfig config{0.9, 80, 20, 5, false};
  EXPECT_EQ(cluster::run_linclust(seqs, config).entries, (std::vector<std::int64_t>{0, 1, 1, 3}));
  EXPECT_EQ(cluster::run_cascaded(seqs, cluster::cascade_for(0.9, 80, false, 5)).entries,
            (std::vector<std::int64_t>{0, 1, 1, 3}));
  EXPECT_TRUE(cluster::run_linclust({}, config).entries.empty());

  // The longest founds; the mutual switch keeps out a member of 70 % of its length, not one of 80 %.
  ClusterSeq longest;
  for (int i = 0; i < 100; ++i) longest.push_back(static_cast<std::int8_t>((i * 7) % 20));
  const std::vector<ClusterSeq> cut = {ClusterSeq(longest.begin(), longest.begin() + 70), longest,
                                       ClusterSeq(longest.begin(), longest.begin() + 80)};
  EXPECT_EQ(cluster::run_linclust(cut, {0.9, 80, 20, 5, true}).entries, (std::vector<std::int64_t>{0, 1, 1}));
  EXPECT_EQ(cluster::run_linclust(cut, {0.9, 80, 20, 5, false}).entries, (std::vector<std::int64_t>{1, 1, 1}));
  // k-mer length 0: every sequence is a candidate of every centroid.
  const std::vector<ClusterSeq> loose = {residues("AAAAAAAAAA"), residues("AAAAACCCCC"), residues("CCCCCCCCCC")};
  EXPECT_EQ(cluster::run_linclust(loose, {0.5, 80, 20, 0, false}).entries, (std::vector<std::int64_t>{0, 0, 2}));
}

TEST(ClusterCascadeTest, StricterRoundsEvictAndReassignFirstFit) {
  // Round one at 0.5 puts 1 and 2 under 0; at 0.9 only 1 stays, and 2 founds its own cluster
  // because 3 (a centroid) is too short to cover it.
  const std::vector<ClusterSeq> seqs = {residues("AAAAAAAAAA"), residues("AAAAAAAAAC"), residues("AAAAACCCCC"),
                                        residues("CCCCC")};
  CascadedConfig c;
  c.identity_steps = {0.5, 0.9};
  c.coverage_steps = {80};
  c.kmer_size = 0;
  EXPECT_EQ(cluster::run_cascaded(seqs, c).entries, (std::vector<std::int64_t>{0, 0, 2, 3}));
  // Without a first LinClust round nothing is ever a member.
  c.linclust_first = false;
  EXPECT_EQ(cluster::run_cascaded(seqs, c).entries, (std::vector<std::int64_t>{0, 1, 2, 3}));
  c.identity_steps.clear();
  EXPECT_EQ(cluster::run_cascaded(seqs, c).entries, (std::vector<std::int64_t>{0, 1, 2, 3}));

  // An evicted sequence goes to the first centroid that takes it: 4 leaves 0 and joins 3.
  const std::vector<ClusterSeq> moved = {residues("AAAAAAAAAA"), residues("CCCCCCCCCC"), residues("GGGGGGGGGG"),
                                         residues("AAAAACCCCC"), residues("AAAAACCCCA")};
  c = CascadedConfig{};
  c.identity_steps = {0.5, 0.85};
  c.kmer_size = 0;
  const auto first = cluster::run_linclust(moved, {0.5, 80, 20, 0, false});
  EXPECT_EQ(first.entries, (std::vector<std::int64_t>{0, 1, 2, 0, 0}));
  EXPECT_EQ(cluster::run_cascaded(moved, c).entries, (std::vector<std::int64_t>{0, 1, 2, 3, 3}));

  const auto steps = [](double a) { return cluster::cascade_for(a, 80, false, 14).identity_steps; };
  EXPECT_EQ(steps(0.9), (std::vector<double>{0.3, 0.5, 0.7, 0.9}));
  EXPECT_EQ(steps(0.5), (std::vector<double>{0.3, 0.5}));
  EXPECT_EQ(steps(0.3), (std::vector<double>{0.3}));
  EXPECT_EQ(steps(0.25), (std::vector<double>{0.25}));
  // An identity that is not a number lies at or below none of the steps: all three come first.
  const auto nan_steps = steps(std::numeric_limits<double>::quiet_NaN());
  ASSERT_EQ(nan_steps.size(), 4u);
  EXPECT_EQ(std::vector<double>(nan_steps.begin(), nan_steps.begin() + 3), (std::vector<double>{0.3, 0.5, 0.7}));
  EXPECT_TRUE(std::isnan(nan_steps[3]));
}

TEST(ClusterPairTest, EarlyStopAgreesWithTheFullCount) {
  // The test stops scanning once the identity is out of reach; compare with the plain count.
  const auto reference = [](const ClusterSeq& c, const ClusterSeq& m, double id, double cover, bool mutual) {
    const std::size_t overlap = std::min(c.size(), m.size());
    if (overlap == 0) return false;
    std::size_t matches = 0;
    for (std::size_t p = 0; p < overlap; ++p) matches += (c[p] & 0x1f) == (m[p] & 0x1f);
    if (id > static_cast<double>(matches) / static_cast<double>(overlap)) return false;
    if (cover > static_cast<double>(overlap) / static_cast<double>(m.size()) * 100) return false;
    return !(mutual && cover > static_cast<double>(overlap) / static_cast<double>(c.size()) * 100);
  };
  std::mt19937 rng(3);
  int passes = 0, fails = 0;
  for (int k = 0; k < 400; ++k) {
    const ClusterSeq c = testing::random_protein(1 + rng() % 300, rng);
    ClusterSeq m = substituted(c, rng() % (c.size() + 1), rng);
    m.resize(std::max<std::size_t>(1, m.size() + rng() % 40) - rng() % 20 % m.size());
    for (const double id : {0.0, 0.3, 0.5, 0.9, 1.0})
      for (const bool mutual : {false, true}) {
        const bool want = reference(c, m, id, 80, mutual);
        (want ? passes : fails) += 1;
        ASSERT_EQ(cluster::validate_pair(c, m, id, 80, mutual), want) << k << " " << id;
      }
  }
  EXPECT_GT(passes, 200);
  EXPECT_GT(fails, 200);
}

TEST(NodePartitionTest, AssignmentsMessagesAndCompleteness) {
  struct Bad {
    std::uint32_t id, total;
    std::string message;
  };
  for (const Bad& b : {Bad{0, 0, "--total-nodes must be >= 1"}, Bad{7, 0, "--total-nodes must be >= 1"},
                       Bad{1, 1, "--node-id (1) must be < --total-nodes (1)"},
                       Bad{4, 4, "--node-id (4) must be < --total-nodes (4)"}}) {
    try {
      NodeAssignment::create(b.id, b.total);
      ADD_FAILURE() << b.id << " " << b.total;
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), b.message);
    }
  }
  const auto single = NodeAssignment::create(0, 1);
  EXPECT_TRUE(single.owns(0) && single.owns(12345));
  EXPECT_EQ(single.output_suffix(), "");
  const auto third = NodeAssignment::create(3, 10);
  EXPECT_EQ(third.output_suffix(), ".node-3-of-10");
  EXPECT_TRUE(third.owns(3) && third.owns(13) && third.owns(23));
  EXPECT_FALSE(third.owns(0));
  EXPECT_TRUE(NodeAssignment::create(1, 2).owns((std::uint64_t{1} << 32) + 1));
  EXPECT_FALSE(NodeAssignment::create(0, 2).owns((std::uint64_t{1} << 32) + 1));
  std::vector<std::uint64_t> zero, one;
  for (std::uint64_t q = 0; q < 5; ++q) (NodeAssignment::create(0, 2).owns(q) ? zero : one).push_back(q);
  EXPECT_EQ(zero, (std::vector<std::uint64_t>{0, 2, 4}));
  EXPECT_EQ(one, (std::vector<std::uint64_t>{1, 3}));
  EXPECT_TRUE(verify_partition_complete(5, 3));  // items, then nodes
  EXPECT_TRUE(verify_partition_complete(0, 4));
  EXPECT_FALSE(verify_partition_complete(5, 0));
}

class ClusterRealProteins : public TempDir {};

TEST_F(ClusterRealProteins, PlantedNearCopiesJoinTheirOriginalAndThreadsChangeNothing) {
  auto proteins = testing::resfinder_proteins("beta-lactam.fsa", 600);
  ASSERT_GT(proteins.size(), 100u);
  std::mt19937 rng(7);
  std::vector<ClusterSeq> seqs;
  std::vector<std::string> names;
  for (const auto& p : proteins) {
    seqs.push_back(p.sequence);
    names.push_back(p.title);
  }
  const std::size_t originals = seqs.size();
  const CascadedConfig config = cluster::cascade_for(0.9, 80, false, 14);
  // A near copy (about 2 % substitutions) of every tenth protein that leads its own cluster among
  // the real ones (a member may sit under a centroid its copy does not reach), and random
  // unrelated proteins.
  const ClusterMapping real_only = cluster::run_cascaded(seqs, config);
  std::vector<std::pair<std::size_t, std::size_t>> planted;  // (original, copy)
  for (std::size_t i = 0; i < originals; i += 10) {
    if (seqs[i].size() < 60 || real_only.entries[i] != static_cast<std::int64_t>(i)) continue;
    planted.emplace_back(i, seqs.size());
    seqs.push_back(substituted(seqs[i], seqs[i].size() / 50, rng));
    names.push_back("copy_" + std::to_string(i));
  }
  std::vector<std::size_t> unrelated;
  for (int i = 0; i < 20; ++i) {
    unrelated.push_back(seqs.size());
    seqs.push_back(testing::random_protein(250, rng));
    names.push_back("random_" + std::to_string(i));
  }
  ASSERT_GT(planted.size(), 4u);

  const auto run = [&](int threads) {
    tbb::task_arena arena(threads);
    return arena.execute([&] { return cluster::run_cascaded(seqs, config); });
  };
  const ClusterMapping one = run(1);
  const ClusterMapping many = run(4);
  EXPECT_EQ(one.entries, many.entries);
  const auto& e = one.entries;
  for (const auto& [orig, copy] : planted) EXPECT_EQ(e[orig], e[copy]) << names[orig];
  std::size_t clustered_with_others = 0;
  for (const std::size_t u : unrelated) {
    EXPECT_EQ(e[u], static_cast<std::int64_t>(u));
    clustered_with_others += std::count(e.begin(), e.end(), static_cast<std::int64_t>(u)) - 1;
  }
  EXPECT_EQ(clustered_with_others, 0u);
  // Every member passes the last round against its centroid, and every centroid is its own.
  for (std::size_t j = 0; j < e.size(); ++j) {
    ASSERT_NE(e[j], -1);
    const auto c = static_cast<std::size_t>(e[j]);
    EXPECT_EQ(e[c], e[j]);
    if (c != j) {
      EXPECT_TRUE(cluster::validate_pair(seqs[c], seqs[j], 0.9, 80, false)) << names[j];
    }
  }
  // Real variant families (many ResFinder entries are allele variants) collapse.
  EXPECT_LT(one.num_clusters(), originals);

  const auto lin_one = [&](int threads) {
    tbb::task_arena arena(threads);
    return arena.execute([&] { return cluster::run_linclust(seqs, {0.9, 80, 20, 14, false}); });
  };
  EXPECT_EQ(lin_one(1).entries, lin_one(3).entries);
}

TEST_F(ClusterRealProteins, CommandWritesSortedPairsAndCounts) {
  std::ofstream(path("in.fa"))
      << ">b second\nMKVLAAGIVALLLAAGCSSHHEEKLPQW\n>a first one\nMKVLAAGIVALLLAAGCSSHHEEKLPQW\n"
      << ">c\nMKV\n>d\nWWWWPPPPGGGGHHHHKKKKLLLLMMMM\n";
  std::ofstream(path("empty.fa")).flush();
  ClusterArgs args;
  args.db = path("in.fa");
  args.out = path("out.tsv");
  args.kmer_size = 5;
  for (const std::string algo : {"linclust", "cascaded"}) {
    args.algo = algo;
    for (const std::uint32_t threads : {1u, 3u}) {
      args.general.threads = threads;
      args.general.threads_given = true;
      const ClusterSummary s = run_cluster_command(args);
      EXPECT_EQ(s, (ClusterSummary{4, 3, 4, 2})) << algo;
      const auto bytes = read_bytes(path("out.tsv"));
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "b\tb\nb\ta\nc\tc\nd\td\n") << algo;
    }
  }

  args.db = path("empty.fa");
  EXPECT_EQ(run_cluster_command(args), ClusterSummary{});
  EXPECT_TRUE(std::filesystem::exists(path("out.tsv")));
  EXPECT_TRUE(read_bytes(path("out.tsv")).empty());

  // The output follows a link (the link stays, the file it names gets the pairs) and is written
  // into a FIFO, never replacing either.
  args.db = path("in.fa");
  args.algo = "linclust";
  std::ofstream(path("real.tsv")) << "old";
  std::filesystem::create_symlink("real.tsv", path("link.tsv"));
  args.out = path("link.tsv");
  run_cluster_command(args);
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.tsv")));
  const auto linked = read_bytes(path("real.tsv"));
  EXPECT_EQ(std::string(linked.begin(), linked.end()), "b\tb\nb\ta\nc\tc\nd\td\n");
  ASSERT_EQ(::mkfifo(path("pipe.tsv").c_str(), 0600), 0);
  const int rfd = ::open(path("pipe.tsv").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(rfd, 0);
  args.out = path("pipe.tsv");
  run_cluster_command(args);
  EXPECT_TRUE(std::filesystem::is_fifo(path("pipe.tsv"))) << "the FIFO was replaced";
  char buf[64];
  EXPECT_GT(::read(rfd, buf, sizeof buf), 0) << "nothing came through the FIFO";
  ::close(rfd);

  // Errors: the input first, then the algorithm name; no output is made.
  args.out = path("never.tsv");
  args.db = path("missing.fa");
  try {
    run_cluster_command(args);
    ADD_FAILURE();
  } catch (const IoError& err) {
    EXPECT_EQ(err.kind(), IoError::Kind::FileOpen);
  }
  args.db = path("in.fa");
  args.algo = "LinClust";
  try {
    run_cluster_command(args);
    ADD_FAILURE();
  } catch (const IoError& err) {
    EXPECT_EQ(err.kind(), IoError::Kind::Format);
    EXPECT_EQ(err.payload(), "Unknown clustering algorithm: 'LinClust'. Use 'linclust' or 'cascaded'.");
  }
  EXPECT_FALSE(std::filesystem::exists(path("never.tsv")));
}

}  // namespace
}  // namespace orvan::protscan
