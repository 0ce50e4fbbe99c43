#include "orvan/refhits/step.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "query_fixtures.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using testing::HitRecord;
using testing::random_dna;
using testing::revcomp;

struct StepRun {
  std::int32_t queries = 0, count = 0;
  std::vector<HitRecord> hits;
};

StepRun run_step(const HashMapRefhits& map, const std::string& queries, const StepSettings& settings,
                 bool one_to_one = true) {
  MemPipe pipe{reinterpret_cast<const std::uint8_t*>(queries.data()), queries.size(), 0};
  testing::MemoryOut out;
  PlainHitSink sink(out);
  StepRun r;
  std::vector<std::uint32_t> lengths;
  r.queries = run_query_kmers(settings, map, lengths, pipe, one_to_one, false, r.count, sink);
  r.hits = testing::read_hits(out.bytes);
  return r;
}

std::string singles(const std::vector<std::string>& reads) {
  std::string s;
  for (std::size_t i = 0; i < reads.size(); ++i) testing::append_query(s, reads[i], "r" + std::to_string(i), false);
  return s;
}

std::string pair_of(const std::string& first, const std::string& mate) {
  std::string s;
  testing::append_query(s, first, "p/1", true);
  testing::append_query(s, mate, "p/2", false);
  return s;
}

class StepTest : public ::testing::Test {
 protected:
  // Two alleles differing by one base, an unrelated gene, and the reverse complement of a
  // fourth gene next to that gene itself (equal scores on both strands).
  static void SetUpTestSuite() {
    allele = random_dna(400, 1);
    neighbour = testing::substituted(allele, 200);
    other = random_dna(400, 2);
    palin = random_dna(300, 3);
    map = new HashMapRefhits(testing::index_of("step", {allele, neighbour, other, palin, revcomp(palin)}));
  }
  static void TearDownTestSuite() { delete map; }
  static inline std::string allele, neighbour, other, palin;
  static inline HashMapRefhits* map = nullptr;
};

TEST_F(StepTest, SingleReadsSelectTheirAlleleAndStrand) {
  for (bool count : {false, true}) {
    SCOPED_TRACE(count ? "counting" : "alignment scoring");
    StepSettings s;
    s.count_kmers = count;
    const std::string fwd = allele.substr(150, 100), rev = revcomp(neighbour.substr(150, 100));
    StepRun r = run_step(*map, singles({fwd, rev, random_dna(100, 77), fwd.substr(0, 15), palin.substr(0, 100)}), s);
    EXPECT_EQ(r.queries, 5);
    EXPECT_EQ(r.count, 5);
    const std::int32_t full = count ? 85 : 100;
    const std::vector<HitRecord> want = {
        {full, 0, {1}, fwd, "r0"},
        // The reverse strand wins: the read is written as its reverse complement.
        {full, 16, {2}, neighbour.substr(150, 100), "r1"},
        // Equal strands: the forward templates then the reverse ones negated, the score negated.
        {-full, 0, {4, -5}, palin.substr(0, 100), "r4"},
    };
    EXPECT_EQ(r.hits, want);
  }
}

TEST_F(StepTest, EmptyStreamAndHeaderlessRecords) {
  StepRun r = run_step(*map, "", StepSettings{});
  EXPECT_EQ(r.queries, 0);
  EXPECT_TRUE(r.hits.empty());
  std::string s;
  testing::append_query(s, allele.substr(0, 100), "", false);
  r = run_step(*map, s, StepSettings{});
  EXPECT_EQ(r.queries, 0);
  EXPECT_TRUE(r.hits.empty());
}

std::vector<HitRecord> run_hmm(const HashMapRefhits& map, const std::string& query, std::int32_t min_len = 16) {
  std::string q;
  testing::append_query(q, query, "h", false);
  MemPipe pipe{reinterpret_cast<const std::uint8_t*>(q.data()), q.size(), 0};
  testing::MemoryOut out;
  PlainHitSink sink(out);
  std::int32_t cell = 0;
  StepSettings s;
  s.min_len = min_len;
  std::vector<std::uint32_t> lengths{0, 400, 400, 400, 300, 300};
  EXPECT_EQ(run_query_kmers(s, map, lengths, pipe, false, true, cell, sink), 1);
  return testing::read_hits(out.bytes);
}

// The header of an anchored piece: the query's header, a tab, the piece's start and end.
std::string piece_header(const std::string& name, int from, int to) {
  return name + "\t" + std::to_string(from) + "\t" + std::to_string(to) + std::string(1, '\0');
}

TEST_F(StepTest, HmmAnchorsWholeQueriesAndPieces) {
  // A query that is a piece of one template: anchored as a whole, every window a hit.
  const std::string whole = allele.substr(150, 100);
  EXPECT_EQ(run_hmm(*map, whole), (std::vector<HitRecord>{{85, 0, {1}, whole, piece_header("h", 0, 100)}}));
  // Its reverse complement hits the reverse strand: negative template and score; the piece is
  // the query as it came.
  EXPECT_EQ(run_hmm(*map, revcomp(whole)),
            (std::vector<HitRecord>{{-85, 0, {-1}, revcomp(whole), piece_header("h", 0, 100)}}));

  // One template k-mer alone in the middle of 600 unrelated bases: the model keeps the 93
  // positions before it, the position where the walk back stops included, and the 92 after it,
  // the position where the walk on stops left out (a region covering 201 bases); the piece is
  // widened by 92 + 92 bases and aligned to 32-base words. Seeds are sought every k positions:
  // the k-mer sits at one.
  std::string lone = random_dna(600, 91);
  lone.replace(304, 16, other.substr(40, 16));
  EXPECT_EQ(run_hmm(*map, lone, 200),
            (std::vector<HitRecord>{{1, 0, {3}, lone.substr(96, 416), piece_header("h", 96, 512)}}));
  EXPECT_TRUE(run_hmm(*map, lone, 201).empty());

  // Two genes far apart in one query: one piece each.
  const std::string two = allele.substr(0, 150) + random_dna(400, 92) + other.substr(200, 150);
  const auto hits = run_hmm(*map, two);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].templates, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(hits[0].score, 135);
  EXPECT_EQ(hits[1].templates, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(hits[1].score, 135);
  EXPECT_TRUE(run_hmm(*map, random_dna(300, 93)).empty());

  // Two genes back to back form one region: the stronger gene's record first, then the other
  // gene's hits left outside the first record's flank give a second record.
  const std::string joined = allele.substr(0, 200) + other.substr(0, 300);
  const auto both = run_hmm(*map, joined);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].templates, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(both[0].score, 285);
  EXPECT_EQ(both[1].templates, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(both[1].score, 108);
}

// The seed search of a -hmm run, through the program's anchoring step (-s2): a segment done, the
// next one goes on from the position the probes reached (every k-th one, or under -ex_mode the
// first k-mer over the N), and the k-mers over an N are probed as any other. The read's only
// template k-mer holds an N where the template has an A (an N is packed as an A): it sits on the
// grid of every 16th position, five bases before the N, so a search starting again after the N,
// or passing over the k-mers that hold one, finds no seed at all.
TEST(HmmRun, SeedsAreProbedOverAnN) {
  const auto dir = testing::scratch_dir("hmm-seeds");
  const std::string gene = random_dna(400, 95);
  std::size_t at = 100;
  while (gene[at + 5] != 'A') ++at;
  std::string kmer = gene.substr(at, 16);
  kmer[5] = 'N';
  std::string read = random_dna(96, 96) + kmer + random_dna(100, 97);
  // The bases beside the k-mer differ from the gene's, so that no neighbouring k-mer hits.
  auto other_than = [](char c) { return c == 'C' ? 'G' : 'C'; };
  read[95] = other_than(gene[at - 1]);
  read[112] = other_than(gene[at + 16]);
  testing::write_all(dir / "t.fa", ">gene\n" + gene + "\n");
  testing::write_all(dir / "q.fa", ">q\n" + read + "\n");
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'", d = dir.string();
  ASSERT_EQ(std::system((bin + " index -i '" + d + "/t.fa' -o '" + d + "/db' >/dev/null 2>&1").c_str()), 0);
  for (const char* mode : {"", " -ex_mode"}) {
    SCOPED_TRACE(mode);
    const std::string cmd = bin + " -i '" + d + "/q.fa' -o '" + d + "/out' -t_db '" + d + "/db' -hmm -s2" + mode +
                            " >'" + d + "/ankers' 2>'" + d + "/err'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << testing::read_all(dir / "err");
    const auto hits = testing::read_hits(testing::read_all(dir / "ankers"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].templates, std::vector<std::int32_t>{1});
    EXPECT_EQ(hits[0].score, 1);
    EXPECT_EQ(hits[0].header, piece_header("q", 0, 212));
  }

  // A lone template k-mer amid 600 unrelated bases: a region of 201 bases (the walk back keeps
  // where it stops, the walk on leaves it out), kept under -ml 200, dropped under -ml 201.
  std::string lone = random_dna(600, 91);
  lone.replace(304, 16, gene.substr(40, 16));
  testing::write_all(dir / "lone.fa", ">lone\n" + lone + "\n");
  for (const auto& [ml, kept] : {std::pair{"200", true}, std::pair{"201", false}}) {
    SCOPED_TRACE(ml);
    const std::string cmd = bin + " -i '" + d + "/lone.fa' -o '" + d + "/out' -t_db '" + d + "/db' -hmm -s2 -ml " + ml +
                            " >'" + d + "/ankers' 2>'" + d + "/err'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << testing::read_all(dir / "err");
    const auto hits = testing::read_hits(testing::read_all(dir / "ankers"));
    ASSERT_EQ(hits.size(), kept ? 1u : 0u);
    if (kept) {
      EXPECT_EQ(hits[0].header, piece_header("lone", 96, 512));
    }
  }
}

// Under -proxi below 1 a -hmm record takes as co-templates those scoring at least that share of
// the best; one that hits the read's reverse strand makes the record's score negative, as under
// the length ratio. The read is 200 bases of one gene; a second gene holds the reverse
// complement of its first 150 bases.
TEST(HmmRun, ReverseCoTemplateOfAFractionNegatesTheScore) {
  const auto dir = testing::scratch_dir("hmm-cotemplate");
  const std::string gene = random_dna(400, 98), twin = revcomp(gene.substr(0, 150)) + random_dna(100, 99);
  testing::write_all(dir / "t.fa", ">gene\n" + gene + "\n>twin\n" + twin + "\n");
  testing::write_all(dir / "q.fa", ">q\n" + gene.substr(0, 200) + "\n");
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'", d = dir.string();
  ASSERT_EQ(std::system((bin + " index -i '" + d + "/t.fa' -o '" + d + "/db' >/dev/null 2>&1").c_str()), 0);
  for (const char* proxi : {"", " -proxi 0.5"}) {
    SCOPED_TRACE(proxi);
    const std::string cmd = bin + " -i '" + d + "/q.fa' -o '" + d + "/out' -t_db '" + d + "/db' -hmm -s2" + proxi +
                            " >'" + d + "/ankers' 2>'" + d + "/err'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << testing::read_all(dir / "err");
    const auto hits = testing::read_hits(testing::read_all(dir / "ankers"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].templates, (std::vector<std::int32_t>{1, -2}));
    EXPECT_EQ(hits[0].score, -185);
  }
}

// Under the length ratio a co-template of a better ratio drops the ones taken before it in the
// record; those are free again for the next reads. The first read is 300 bases of a long gene:
// a second gene holding 150 of them comes in first and is dropped for a third of a better ratio;
// the next read, 200 bases of the long gene, has the second gene as its co-template.
TEST(HmmRun, CoTemplatesDroppedByABetterRatioServeLaterReads) {
  const auto dir = testing::scratch_dir("hmm-dropped");
  const std::string gene = random_dna(400, 100);
  const std::string fasta = ">long\n" + gene + random_dna(600, 101) + "\n>second\n" + gene.substr(50, 150) +
                            random_dna(50, 102) + "\n>third\n" + gene.substr(100, 150) + "\n";
  testing::write_all(dir / "t.fa", fasta);
  testing::write_all(dir / "q.fa", ">q1\n" + gene.substr(0, 300) + "\n>q2\n" + gene.substr(0, 200) + "\n");
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'", d = dir.string();
  ASSERT_EQ(std::system((bin + " index -i '" + d + "/t.fa' -o '" + d + "/db' >/dev/null 2>&1").c_str()), 0);
  const std::string cmd = bin + " -i '" + d + "/q.fa' -o '" + d + "/out' -t_db '" + d + "/db' -hmm -s2 >'" + d +
                          "/ankers' 2>'" + d + "/err'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << testing::read_all(dir / "err");
  const auto hits = testing::read_hits(testing::read_all(dir / "ankers"));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].templates, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(hits[1].templates, (std::vector<std::int32_t>{1, 2}));
}

// Further templates of an anchored region, through the program's "-s2" hit stream. Without
// "-proxi" they are taken by their count per template length, and a later one with a higher ratio
// drops those taken before it; the dropped ones must not stay marked, so the next query of the run
// takes them again (its record is the same after the first query as alone). With "-proxi" they
// are taken by a share of the best count.
TEST(HmmRun, FurtherTemplatesOfARegion) {
  const auto dir = testing::scratch_dir("hmm-marks");
  const std::string t0 = random_dna(2000, 94);
  // Template 2 (400 bases) and template 3 (600 bases) are the start of template 1.
  testing::write_all(dir / "t.fa", ">t1\n" + t0 + "\n>t2\n" + t0.substr(0, 400) + "\n>t3\n" + t0.substr(0, 600) + "\n");
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'", d = dir.string();
  ASSERT_EQ(std::system((bin + " index -i '" + d + "/t.fa' -o '" + d + "/db' >/dev/null 2>&1").c_str()), 0);
  // The first query covers 700 bases: template 3 (585 of 600 windows) drops template 2 (385 of
  // 400). The second covers 500: templates 1 and 3 tie (485), template 2 (385 of 400) joins them.
  const std::string first = ">q1\n" + t0.substr(0, 700) + "\n", second = ">q2\n" + t0.substr(0, 500) + "\n";
  const auto stream = [&](const std::string& name, const std::string& fasta, const std::string& more = "") {
    testing::write_all(dir / (name + ".fa"), fasta);
    const std::string run = bin + " -i '" + d + "/" + name + ".fa' -o '" + d + "/" + name + "' -t_db '" + d +
                            "/db' -hmm -s2 " + more + " > '" + d + "/" + name + ".s2' 2>/dev/null";
    EXPECT_EQ(std::system(run.c_str()), 0);
    return testing::read_hits(testing::read_all(dir / (name + ".s2")));
  };
  const auto alone = stream("alone", second), both = stream("both", first + second);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].templates, (std::vector<std::int32_t>{1, 3, 2}));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].templates, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(both[1], alone[0]);
  // With "-proxi 0.9" a further template needs 90 % of the best count (616 of 685), or that
  // share of it per base of the shortest best template: templates 2 and 3 pass by the second rule.
  const auto near = stream("near", first, "-proxi 0.9");
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].templates, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(StepTest, ReadPairsByPairingMethod) {
  // The first read covers the base that tells the alleles apart, the mate does not.
  const std::string r1 = allele.substr(150, 100), r2 = revcomp(allele.substr(250, 100));
  const std::string r2_as_template = allele.substr(250, 100);
  const std::string o2 = revcomp(other.substr(250, 100));
  struct Case {
    const char* name;
    PairingMethod method;
    std::string first, mate;
    std::vector<HitRecord> want;
  };
  const Case cases[] = {
      // Both reads on one template, opposite strands: confirmed, the list with the mate, both
      // reads written in the template's orientation.
      {"unite_confirmed",
       PairingMethod::unite,
       r1,
       r2,
       {{100, 99, {}, r1, "p/1"}, {100, 147, {1}, r2_as_template, "p/2"}}},
      // The two reads on two templates: each written with its own template, the mate reversed.
      {"unite_two_templates",
       PairingMethod::unite,
       r1,
       o2,
       {{100, 97, {1}, r1, "p/1"}, {100, 145, {3}, other.substr(250, 100), "p/2"}}},
      // Only the mate hits: written alone.
      {"unite_mate_alone",
       PairingMethod::unite,
       random_dna(100, 9),
       o2,
       {{100, 185, {3}, other.substr(250, 100), "p/2"}}},
      // A long first read whose best count explains little of it is dropped by the union test
      // (k < 36 and 36 * 16 < 1000 - 36): the mate goes alone, not confirmed with it.
      {"unite_long_first_read_dropped",
       PairingMethod::unite,
       random_dna(1000, 11).replace(400, 36, allele.substr(150, 36)),
       r2,
       {{100, 185, {1, 2}, r2_as_template, "p/2"}}},
      // Forcing ranks by the sum of both reads' counts.
      {"force_confirmed",
       PairingMethod::force,
       r1,
       r2,
       {{200, 99, {}, r1, "p/1"}, {200, 147, {1}, r2_as_template, "p/2"}}},
      // Forcing needs the first read.
      {"force_first_missing", PairingMethod::force, random_dna(100, 9), r2, {}},
      // Paired with the reward, the candidates are ranked by both reads: the neighbour allele,
      // 3 below on the first read, drops out.
      {"penalty_confirmed",
       PairingMethod::penalty,
       r1,
       r2,
       {{100, 99, {}, r1, "p/1"}, {100, 147, {1}, r2_as_template, "p/2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StepSettings s;
    s.pairing = c.method;
    StepRun r = run_step(*map, pair_of(c.first, c.mate), s);
    EXPECT_EQ(r.queries, 1);
    EXPECT_EQ(r.hits, c.want);
  }
}

}  // namespace
}  // namespace orvan::refhits
