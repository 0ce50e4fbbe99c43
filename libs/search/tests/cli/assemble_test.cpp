// Result assembly on hand-made hit lists over small built databases.
#include <gtest/gtest.h>

#include "orvan/search/cli/entries.hpp"
#include "orvan/search/cli/report.hpp"
#include "orvan/search/core/hitlist.hpp"
#include "orvan/search/core/options.hpp"
#include "orvan/search/db/volume.hpp"
#include "orvan/search/input/fasta.hpp"
#include "temp_dir.hpp"

namespace orvan::search::cli {
namespace {

using testing::TempDir;

// Builds HSPs and hit lists by hand, passes them with small real databases through
// build_lsearch_results, and checks the entries that a report would print: subject order,
// coordinates, aligned rows, filters and statistics. The fixture makes one nucleotide and one
// protein database before each test, and the lists point into them by ordinal id. The last test
// needs no database: it hands ready-made entries straight to cull_query_entries.
LsearchHSP make_hsp(std::int32_t qo, std::int32_t qe, std::int32_t so, std::int32_t se, std::int32_t score,
                    double evalue, std::int16_t qframe = 0, std::int16_t sframe = 0) {
  LsearchHSP h;
  h.query.offset = qo;
  h.query.end = qe;
  h.query.frame = qframe;
  h.subject.offset = so;
  h.subject.end = se;
  h.subject.frame = sframe;
  h.score = score;
  h.evalue = evalue;
  // A made-up but predictable value: a score of 8 gives 4.0 bits.
  h.bit_score = score / 2.0;
  // The whole query span counts as identical, whatever the letters are, so a test of the identity
  // filter must lower this itself.
  h.identities = qe - qo;
  return h;
}

LsearchHSPList make_list(std::int32_t oid, std::vector<LsearchHSP> hsps) {
  LsearchHSPList l = LsearchHSPList::create(0);
  l.oid = oid;
  for (auto& h : hsps) l.save_hsp(std::move(h));
  // Worked out from the HSPs in the list, so it has to come after they are saved.
  l.best_evalue = l.compute_best_evalue();
  return l;
}

LsearchHSPResults one_query(std::vector<LsearchHSPList> lists) {
  LsearchHSPResults r = LsearchHSPResults::create(1);
  LsearchHitList hl = LsearchHitList::create(100);
  hl.hsplists = std::move(lists);  // stored as given: the assembly orders them itself
  r.hitlists[0] = std::move(hl);
  return r;
}

input::Sequence query(std::string id, std::string letters) {
  input::Sequence s;
  s.id = id;
  s.description = id + " description";
  s.seq.assign(letters.begin(), letters.end());
  return s;
}

// The expect value limit of 10 lies above those given to the hand-made HSPs, so none of them is
// near it. Reward and penalty also fix the ungapped lambda checked below.
LsearchOptions nucleotide_options() {
  LsearchOptions o;
  o.program = LsearchProgram::Lsearchn;
  o.reward = 1;
  o.penalty = -2;
  o.evalue = 10;
  return o;
}

// Ordinal ids follow the FASTA order: in ntdb s0 is 0 (16 bases), s1 is 1 and s2 is 2 (12 bases
// each); aadb holds one protein of 10 residues as 0.
class Assembly : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string nt = tmp.write("nt.fa",
                                     ">s0 first subject\nAAAACCTGACGTAAAA\n>s1\nACGTACGTACGT\n"
                                     ">s2 third\nGGGGGGGGGGGG\n");
    ::testing::internal::CaptureStderr();
    makelsearchdb::run(makelsearchdb::Args::for_lib_call(nt, tmp.file("nt"), "nucl"));
    const std::string aa = tmp.write("aa.fa", ">WP_1.1 beta-lactamase\nMKKLLAVAAT\n");
    // Built with its seqids parsed, unlike the nucleotide database: this subject is reported as
    // lcl|WP_1.1|, while those of ntdb get gnl|LS_ORD_ID| and their ordinal id.
    makelsearchdb::run(makelsearchdb::Args::for_lib_call_parse_seqids(aa, tmp.file("aa"), "prot"));
    ::testing::internal::GetCapturedStderr();
    ntdb = std::move(db::MultiVolDb::open(tmp.file("nt"), false).value());
    aadb = std::move(db::MultiVolDb::open(tmp.file("aa"), true).value());
  }
  // Declared before the databases, so it is destroyed after them, and they are closed while their
  // directory still exists.
  TempDir tmp;
  db::MultiVolDb ntdb, aadb;
};

// Lists go in as s1, s0, s2, 99 and must come out as s2, s0, s1, 99. The values 1e-200 and 1e-190
// tie as zero and both scores are 9, so ordinal 2 goes before 0; then come 1e-5 and 1.0.
TEST_F(Assembly, SubjectOrderIdentitiesAndLetters) {
  std::vector<LsearchHSPList> lists;
  lists.push_back(make_list(1, {make_hsp(0, 4, 0, 4, 8, 1e-5)}));
  lists.push_back(make_list(0, {make_hsp(0, 4, 0, 4, 9, 1e-200)}));
  lists.push_back(make_list(2, {make_hsp(0, 4, 0, 4, 9, 1e-190)}));
  // Ordinal 99 lies outside the database of three: the hit is kept with a made-up id, length 0 and
  // empty rows instead of failing the report.
  lists.push_back(make_list(99, {make_hsp(0, 4, 0, 4, 5, 1.0)}));
  std::vector<LsearchHSPResults> results;
  results.push_back(one_query(std::move(lists)));
  const auto r =
      build_lsearch_results(results, {query("q", "GGGGAAAA")}, ntdb, nucleotide_options(), "2.17.0+", "my/db");
  ASSERT_EQ(r.queries.size(), 1u);
  const auto& hits = r.queries[0].hits;
  ASSERT_EQ(hits.size(), 4u);
  // Both tiny expect values count as equal, equal scores: the higher ordinal id first.
  EXPECT_EQ(hits[0].id, "s2");
  EXPECT_EQ(hits[0].xml_id, "gnl|LS_ORD_ID|2");
  EXPECT_EQ(hits[0].title, "s2 third");
  EXPECT_EQ(hits[0].len, 12);
  EXPECT_EQ(hits[1].id, "s0");
  EXPECT_EQ(hits[2].id, "s1");
  EXPECT_EQ(hits[2].title, "s1");
  EXPECT_EQ(hits[3].id, "lcl|99|");
  EXPECT_EQ(hits[3].len, 0);
  EXPECT_EQ(hits[3].hsps[0].qseq, "");
  EXPECT_EQ(hits[0].hsps[0].qseq, "GGGG");
  EXPECT_EQ(hits[0].hsps[0].hseq, "GGGG");
  EXPECT_EQ(hits[0].hsps[0].midline, "||||");
  EXPECT_EQ(hits[0].hsps[0].evalue, 0.0);
  // GGGG against the AAAA that opens s0: the midline comes from the letters, although the HSP
  // claims four identities.
  EXPECT_EQ(hits[1].hsps[0].midline, "    ");
  EXPECT_EQ(r.db_name, "my/db");
  EXPECT_EQ(r.db_num_seqs, 3u);
  EXPECT_EQ(r.version_string(), "LSEARCHN 2.17.0+");
  // A match scores 1 with chance 1/4 and a mismatch -2 with chance 3/4; at 1.3327 the sum is about
  // 0.948 + 0.052.
  EXPECT_NEAR(r.ungapped_lambda, 1.3327, 0.001);  // root of 0.25 e^x + 0.75 e^-2x = 1
}

// Query offsets count along the reverse complement: with 16 letters, 4 to 12 maps back to 16 - 12
// = 4 and 16 - 4 = 12, reported one-based as 5 to 12. The subject then runs backwards, 12 to 5,
// and its row is the reverse complement of CCTGACGT.
TEST_F(Assembly, MinusStrandRowsReadAlongThePlusStrand) {
  std::vector<LsearchHSPResults> results;
  results.push_back(one_query({make_list(0, {make_hsp(4, 12, 4, 12, 8, 1e-3, -1, -1)})}));
  const auto r =
      build_lsearch_results(results, {query("q", "ttttACGTCAGGTTTT")}, ntdb, nucleotide_options(), "2.17.0+", "nt");
  const HspEntry& h = r.queries[0].hits.at(0).hsps.at(0);
  EXPECT_EQ(h.query_from, 5);
  EXPECT_EQ(h.query_to, 12);
  EXPECT_EQ(h.hit_from, 12);
  EXPECT_EQ(h.hit_to, 5);
  EXPECT_EQ(h.qseq, "ACGTCAGG");
  EXPECT_EQ(h.hseq, "ACGTCAGG");
  EXPECT_EQ(h.midline, "||||||||");
  EXPECT_EQ(h.query_frame, -1);
}

// A gapped minus-strand HSP inside a mixed-case query with an ambiguity letter: the rows
// read only the HSP's stretch of the reverse complement and come back on the plus strand.
TEST_F(Assembly, GappedMinusStrandRowsFromTheHspStretch) {
  LsearchHSP h = make_hsp(2, 9, 4, 12, 5, 1e-3, -1, -1);
  GapEditScript es;
  // The script runs along the reverse complement: three pairs, a gap in the query, four pairs.
  // Turned round, the four come first, which gives CGTR-CAG. The query has 11 letters, so offsets
  // 2 to 9 become 3 to 9.
  es.ops = {GapEditOp::Substitution, GapEditOp::Deletion, GapEditOp::Substitution};
  es.counts = {3, 1, 4};
  h.edit_script = std::make_unique<GapEditScript>(es);
  std::vector<LsearchHSPResults> results;
  results.push_back(one_query({make_list(0, {std::move(h)})}));
  const auto r =
      build_lsearch_results(results, {query("q", "aacGTrCAGtt")}, ntdb, nucleotide_options(), "2.17.0+", "nt");
  const HspEntry& e = r.queries[0].hits.at(0).hsps.at(0);
  EXPECT_EQ(e.qseq, "CGTR-CAG");
  EXPECT_EQ(e.hseq, "ACGTCAGG");
  EXPECT_EQ(e.midline, "       |");
  EXPECT_EQ(e.query_from, 3);
  EXPECT_EQ(e.query_to, 9);
}

// Rows follow the script's operations: a deletion puts a gap in the query, an insertion one in the
// subject. The Unset entry adds no column in spite of its count of 5, so the length is 3 + 1 + 1 +
// 2 = 7.
TEST_F(Assembly, EditScriptRowsAndShortWalk) {
  LsearchHSP h = make_hsp(0, 6, 0, 7, 5, 1e-3);
  GapEditScript es;
  es.ops = {GapEditOp::Substitution, GapEditOp::Deletion, GapEditOp::Unset, GapEditOp::Insertion,
            GapEditOp::Substitution};
  es.counts = {3, 1, 5, 1, 2};
  h.edit_script = std::make_unique<GapEditScript>(es);
  LsearchHSP beyond = make_hsp(0, 40, 0, 40, 5, 1e-3);
  std::vector<LsearchHSPResults> results;
  results.push_back(one_query({make_list(1, {std::move(h), std::move(beyond)})}));
  const auto r = build_lsearch_results(results, {query("q", "ACGGTACGT")}, ntdb, nucleotide_options(), "2.17.0+", "nt");
  const auto& hsps = r.queries[0].hits.at(0).hsps;
  ASSERT_EQ(hsps.size(), 2u);
  EXPECT_EQ(hsps[0].qseq, "ACG-GTA");
  EXPECT_EQ(hsps[0].hseq, "ACGT-AC");
  EXPECT_EQ(hsps[0].align_len, 7);
  // A walk past the end of the query stops with the rows built so far.
  EXPECT_EQ(hsps[1].qseq, "ACGGTACGT");
  // The subject has 12 letters and could go on, but it stops with the 9 of the query so that both
  // rows keep one length.
  EXPECT_EQ(hsps[1].hseq.size(), 9u);
}

// Offset 1 stands for the first codon of a frame, so 1 to 11 covers ten codons: bases 1 to 30 in
// frame 1, and 100 down to 71 in frame -1 of the 100 bases.
TEST_F(Assembly, TranslatedQueryCoordinatesAndCoverage) {
  LsearchOptions o = default_lsearchx();
  o.evalue = 10;
  const std::string dna(100, 'A');
  // Ten codons cover 30 of 100 bases, or 30 %: a limit of exactly 30 keeps the HSPs, and 31 drops
  // both and the subject with them.
  for (double cover : {0.0, 30.0, 31.0}) {
    o.qcov_hsp_perc = cover;
    std::vector<LsearchHSPResults> results;
    results.push_back(
        one_query({make_list(0, {make_hsp(1, 11, 0, 10, 30, 1e-5, 1, 0), make_hsp(1, 11, 0, 10, 29, 1e-4, -1, 0)})}));
    const auto r = build_lsearch_results(results, {query("x", dna)}, aadb, o, "2.17.0+", "aa");
    if (cover > 30.5) {
      EXPECT_TRUE(r.queries[0].hits.empty());
      continue;
    }
    const auto& hsps = r.queries[0].hits.at(0).hsps;
    ASSERT_EQ(hsps.size(), 2u);
    EXPECT_EQ(hsps[0].query_from, 1);
    EXPECT_EQ(hsps[0].query_to, 30);
    EXPECT_EQ(hsps[1].query_from, 100);
    EXPECT_EQ(hsps[1].query_to, 71);
    EXPECT_EQ(hsps[0].qseq, "KKKKKKKKKK");  // AAA codons in frame 1
    EXPECT_EQ(hsps[0].hseq, "MKKLLAVAAT");
    // Protein midlines show the shared letter where nucleotide ones show a bar. The other pairs,
    // such as K with M or L, score below zero in BLOSUM62 and stay blank.
    EXPECT_EQ(hsps[0].midline, " KK       ");
    EXPECT_EQ(hsps[1].qseq, "FFFFFFFFFF");  // TTT on the minus strand
  }
  EXPECT_EQ(default_lsearchx().matrix_name, "BLOSUM62");
}

// With a limit of 90 %, the HSP with 10 of 10 identities stays and the one with 8 of 10 goes,
// while the subject remains. The lower-case query comes out in upper case.
TEST_F(Assembly, ProteinIdentityPercentFilterAndStatistics) {
  LsearchOptions o = default_lsearchp();
  o.percent_identity = 90;
  LsearchHSP good = make_hsp(0, 10, 0, 10, 50, 1e-181);
  LsearchHSP weak = make_hsp(0, 10, 0, 10, 40, 1e-180);
  weak.identities = 8;
  std::vector<LsearchHSPResults> results;
  results.push_back(one_query({make_list(0, {std::move(good), std::move(weak)})}));
  // These values must reach the query's entry as they are given, apart from the ungapped lambda,
  // which belongs to the whole report.
  results[0].stats = SearchStatistics{0.267, 0.041, 0.14, 123456, 17};
  // Two queries but one result: the second still gets an entry, with no hits and zero statistics,
  // so the report keeps its place.
  const auto r =
      build_lsearch_results(results, {query("p", "mkkllavaat"), query("missing", "MK")}, aadb, o, "2.17.0+", "aa");
  ASSERT_EQ(r.queries.size(), 2u);
  const auto& q = r.queries[0];
  EXPECT_EQ(q.hits.at(0).id, "WP_1.1");
  EXPECT_EQ(q.hits.at(0).xml_id, "lcl|WP_1.1|");
  EXPECT_EQ(q.hits.at(0).title, "WP_1.1 beta-lactamase");
  ASSERT_EQ(q.hits[0].hsps.size(), 1u);
  EXPECT_EQ(q.hits[0].hsps[0].evalue, 0.0);
  EXPECT_EQ(q.hits[0].hsps[0].midline, "MKKLLAVAAT");
  EXPECT_EQ(q.lambda, 0.267);
  EXPECT_EQ(q.eff_space, 123456);
  EXPECT_EQ(q.hsp_len, 17);
  EXPECT_TRUE(r.queries[1].hits.empty());
  EXPECT_EQ(r.queries[1].lambda, 0.0);
  EXPECT_EQ(r.program, 1);
  EXPECT_FALSE(r.matrix);
  EXPECT_NEAR(r.ungapped_lambda, 0.318, 0.01);
  o.percent_identity = 0;
  o.matrix_name = "NOSUCH";
  // An unknown matrix gives a lambda of 0 instead of an error, and empty results and queries are
  // accepted.
  EXPECT_EQ(build_lsearch_results({}, {}, aadb, o, "v", "aa").ungapped_lambda, 0.0);
}

HitEntry hit_of(std::vector<HspEntry> hsps) {
  HitEntry h;
  h.hsps = std::move(hsps);
  return h;
}

// The subject range depends on hf alone, so entries left at the default differ just in query range
// and score.
HspEntry entry(std::int32_t qf, std::int32_t qt, std::int32_t score, std::int32_t hf = 1) {
  HspEntry e;
  e.query_from = qf;
  e.query_to = qt;
  e.score = score;
  e.hit_from = hf;
  e.hit_to = hf + 10;
  return e;
}

// The ordinal ids run parallel to the hits, one a subject, and are cut in place. The last argument
// is how many dominating entries it takes to remove one.
TEST(Culling, DominationRules) {
  // Same range: the higher score wins; the loser's subject disappears.
  std::vector<HitEntry> hits = {hit_of({entry(1, 100, 50)}), hit_of({entry(1, 100, 60)})};
  std::vector<std::uint32_t> oids = {4, 7};
  cull_query_entries(hits, oids, 1);
  ASSERT_EQ(oids, std::vector<std::uint32_t>{7});
  // Equal scores and ranges: the lower ordinal id survives.
  hits = {hit_of({entry(1, 100, 50)}), hit_of({entry(1, 100, 50)})};
  oids = {9, 3};
  cull_query_entries(hits, oids, 1);
  // The tie has to go one way, or each entry would remove the other. Here the lower id wins, the
  // reverse of the report's subject order.
  ASSERT_EQ(oids, std::vector<std::uint32_t>{3});
  // A short, higher-scoring entry inside a long one does not remove the long one.
  hits = {hit_of({entry(1, 100, 90)}), hit_of({entry(26, 75, 100)})};
  oids = {1, 2};
  cull_query_entries(hits, oids, 1);
  // Only the survival of the long entry is required; the check leaves open whether the short one
  // stays.
  ASSERT_FALSE(oids.empty());
  EXPECT_EQ(oids.front(), 1u);
  // With a limit of 2, one dominating entry is not enough.
  hits = {hit_of({entry(1, 100, 50)}), hit_of({entry(1, 100, 60)})};
  oids = {4, 7};
  cull_query_entries(hits, oids, 2);
  EXPECT_EQ(oids.size(), 2u);
  // A removed entry still counts against the others.
  hits = {hit_of({entry(1, 100, 50)}), hit_of({entry(1, 100, 60)}), hit_of({entry(1, 100, 70)})};
  oids = {1, 2, 3};
  cull_query_entries(hits, oids, 2);
  // Score 50 is dominated by 60 and 70, which reaches the limit of 2; score 60 is dominated by 70
  // alone and stays.
  EXPECT_EQ(oids, (std::vector<std::uint32_t>{2, 3}));
}

}  // namespace
}  // namespace orvan::search::cli
