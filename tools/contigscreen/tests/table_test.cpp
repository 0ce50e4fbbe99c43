// The report reader, the filter and the result table on fixed hit sets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/contigscreen/lsearch_tab.hpp"
#include "orvan/contigscreen/output.hpp"
#include "orvan/contigscreen/runner.hpp"

namespace cs = orvan::contigscreen;

namespace {

std::string error_of(auto&& f) {
  try {
    f();
  } catch (const orvan::base::Error& e) {
    return e.chain();
  }
  return "(no error)";
}

cs::ContigscreenHit hit(std::string q, std::uint64_t qstart, std::uint64_t qend, std::string s, double pident = 100.0,
                        std::uint64_t length = 100, std::uint64_t slen = 100, std::uint64_t gaps = 0) {
  cs::ContigscreenHit h;
  h.qseqid = std::move(q);
  h.qstart = qstart;
  h.qend = qend;
  h.sseqid = std::move(s);
  h.pident = pident;
  h.length = length;
  h.slen = slen;
  h.gaps = gaps;
  h.sstart = 1;
  h.send = slen;
  h.sstrand = "plus";
  return h;
}

}  // namespace

TEST(ReportReader, ReadsEveryColumnAndKeepsTabsOfTheTitle) {
  const std::string text =
      "# comment\r\n"
      "\n"
      "c1\t10\t870\t5000\tdb~~~blaTEM~~~AB1\t1\t861\t861\tplus\t1.5e-300\t861\t99.884\t0\t0\tdb~~~blaTEM~~~AB1 "
      "beta\tlac\ttamase\n"
      "c2\t+5\t-1\tx\tgene\t900\t100\t1000\tminus\tabc\t801\tnope\t1 \t99999999999999999999\tt\r\n"
      "c3\t1\t2\t3\tg\t1\t2\t3\tplus\t1e-20\t2\t+50\t0\t0\ttitle   ";
  auto hits = cs::lsearch_tab::parse_str(text);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].qseqid, "c1");
  EXPECT_EQ(hits[0].qstart, 10u);
  EXPECT_EQ(hits[0].qend, 870u);
  EXPECT_EQ(hits[0].qlen, 5000u);
  EXPECT_EQ(hits[0].sseqid, "db~~~blaTEM~~~AB1");
  EXPECT_EQ(hits[0].slen, 861u);
  EXPECT_EQ(hits[0].sstrand, "plus");
  EXPECT_DOUBLE_EQ(hits[0].evalue, 1.5e-300);
  EXPECT_DOUBLE_EQ(hits[0].pident, 99.884);
  EXPECT_EQ(hits[0].stitle, "db~~~blaTEM~~~AB1 beta\tlac\ttamase");
  // Unreadable integers read as 0, an unreadable expect value as 1, an unreadable identity as 0.
  EXPECT_EQ(hits[1].qstart, 5u);
  EXPECT_EQ(hits[1].qend, 0u);
  EXPECT_EQ(hits[1].qlen, 0u);
  EXPECT_EQ(hits[1].gaps, 0u);
  EXPECT_EQ(hits[1].gapopen, 0u);
  EXPECT_DOUBLE_EQ(hits[1].evalue, 1.0);
  EXPECT_DOUBLE_EQ(hits[1].pident, 0.0);
  EXPECT_DOUBLE_EQ(hits[2].pident, 50.0);
  EXPECT_EQ(hits[2].stitle, "title");
}

TEST(ReportReader, ShortLineFailsTheWholeParse) {
  // The empty title is lost to the trailing white-space removal: 14 fields on line 3.
  const std::string text =
      "# x\n"
      "c1\t1\t2\t3\tg\t1\t2\t3\tplus\t0\t2\t100\t0\t0\tt\n"
      "c1\t1\t2\t3\tg\t1\t2\t3\tplus\t0\t2\t100\t0\t0\t\n";
  EXPECT_EQ(error_of([&] { cs::lsearch_tab::parse_str(text); }), "ligne 3 : 15 colonnes attendues (15), trouvé 14");
  EXPECT_TRUE(cs::lsearch_tab::parse_str("# only\n\n   \n").empty());
}

TEST(ReportReader, UnreadableReportNamesItsPath) {
  EXPECT_EQ(error_of([] { cs::lsearch_tab::parse("/nonexistent/contigscreen.bls"); }),
            "lecture /nonexistent/contigscreen.bls: No such file or directory (os error 2)");
}

TEST(Filter, ThresholdsComeBeforeTheLocationAndSortIsByteOrder) {
  std::vector<cs::ContigscreenHit> hits = {
      hit("c2", 50, 149, "a"),
      hit("c10", 7, 106, "b", 70.0),                // fails identity: claims nothing
      hit("c10", 7, 106, "c"),                      // so this one at the same location stays
      hit("c10", 303, 402, "d", 80.0),              // identity equal to the threshold passes
      hit("c2", 210, 289, "e", 90.0, 80, 100),      // coverage equal to the threshold passes
      hit("c2", 400, 489, "f", 90.0, 90, 100, 11),  // 79 % coverage
      hit("c3", 1, 1, "g", 100.0, 10, 0),           // slen 0: coverage 0
      hit("c3", 2, 2, "h", 100.0, 5, 10, 6),        // gaps above length: coverage 0
      hit("c2", 50, 149, "i"),                      // an equal row at a kept location
  };
  auto kept = cs::runner::filtrer_et_trier(hits, 80.0, 80.0);
  std::vector<std::string> order;
  for (const auto& h : kept) order.push_back(h.qseqid + ":" + std::to_string(h.qstart) + ":" + h.sseqid);
  // The report lists equal subjects the later in the database first: i is the earlier one.
  EXPECT_EQ(order, (std::vector<std::string>{"c10:7:c", "c10:303:d", "c2:50:i", "c2:210:e"}));

  auto all = cs::runner::filtrer_et_trier(hits, 0.0, 0.0);
  EXPECT_EQ(all.size(), 7u);  // b goes to c, an exact gene at its place; a to i, the earlier there
}

// Overlapping hits are culled among those that pass, by the search's rule (the stronger hit
// over at least half of the weaker one), except that a gene matched whole without a
// difference is never culled and culls the imperfect allele it shares its place with.
TEST(Filter, OverlapsAreCulledAmongTheHitsThatPass) {
  struct Case {
    const char* what;
    double minid, mincov;
    std::vector<cs::ContigscreenHit> hits;
    std::vector<std::string> kept;
  };
  auto exact = hit("c", 101, 574, "exact", 100.0, 474, 474);
  auto longer = hit("c", 101, 583, "longer", 99.59, 483, 483);   // scores above the exact one
  auto partial = hit("c", 1, 600, "partial", 100.0, 600, 1000);  // 60 % of a longer gene
  auto weaker = hit("c", 101, 583, "weaker", 95.0, 483, 483);
  auto apart = hit("c", 700, 1182, "apart", 95.0, 483, 483);
  auto garbled = hit("c", 0, std::uint64_t{1} << 40, "garbled", 95.0, 483, 483);
  auto other_strand = weaker;
  other_strand.sseqid = "other_strand";
  other_strand.sstrand = "minus";
  std::swap(other_strand.sstart, other_strand.send);
  // Two whole exact alleles of one locus, one the other less its first base (rmpD_2 and
  // rmpD_4 in a real genome), and exact genes that only touch or lie on the other strand.
  auto whole = hit("c", 11353, 11511, "whole", 100.0, 159, 159);
  auto less_first = hit("c", 11354, 11511, "less_first", 100.0, 158, 158);
  auto touching = hit("c", 11500, 11657, "touching", 100.0, 158, 158);
  auto inside_minus = less_first;
  inside_minus.sseqid = "inside_minus";
  inside_minus.sstrand = "minus";
  std::swap(inside_minus.sstart, inside_minus.send);
  // An exact 200 bp allele and a 300 bp near allele that outscores it, overlapping it by 149,
  // 150 (half of the neighbour) or 151 bases: by score alone the neighbour would stay.
  auto allele = hit("c", 101, 300, "allele", 100.0, 200, 200);
  auto neighbour = [](std::uint64_t from) { return hit("c", from, from + 299, "neighbour", 99.0, 300, 300); };
  // The same 200 identical bases as a part of a longer gene are no whole allele: the
  // neighbour that outscores them over all of them culls them.
  auto part_of = [](std::uint64_t slen) { return hit("c", 101, 300, "part", 100.0, 200, slen); };
  // Identical alleles, which the report lists the last in the database first, and one whose
  // reverse complement is another, on the other strand at the same place.
  auto twin = [&](const char* name, bool minus = false) {
    auto h = whole;
    h.sseqid = name;
    if (minus) {
      h.sstrand = "minus";
      std::swap(h.sstart, h.send);
    }
    return h;
  };
  // Three near alleles in a row, each stronger than the next: the first culls the second, the
  // second would cull the third, but the first lies over less than half of the third. Culled by a
  // stronger row only while that row is kept, the third stays.
  auto first = hit("c", 1, 300, "first", 99.667, 300, 300);
  auto second = hit("c", 101, 400, "second", 99.333, 300, 300);
  auto third = hit("c", 251, 550, "third", 99.0, 300, 300);
  // Two near alleles of equal score and length, the second shifted by 50 bases, and a weaker one
  // that only the shifted one covers by half. Of the equal two, the one earlier in the database
  // (listed later in the report) culls the other; the weaker one stays unless the one kept is
  // the one over it.
  auto left = hit("c", 1, 300, "left", 99.0, 300, 300);
  auto right = hit("c", 51, 350, "right", 99.0, 300, 300);
  auto beyond = hit("c", 201, 500, "beyond", 98.0, 300, 300);
  const std::vector<Case> cases = {
      {"equal, shifted: the earlier in the database and the weaker", 0, 0, {right, left, beyond}, {"left", "beyond"}},
      {"the one over the weaker earlier in the database: it alone", 0, 0, {left, right, beyond}, {"right"}},
      {"a chain of three: the first and the third stay", 0, 0, {first, second, third}, {"first", "third"}},
      {"in any report order", 0, 0, {third, second, first}, {"first", "third"}},
      {"of identical alleles the earliest in the database stays", 100, 100, {twin("C"), twin("B"), twin("A")}, {"A"}},
      {"on either strand", 80, 80, {twin("C", true), twin("B"), twin("A", true)}, {"A"}},
      {"an exact allele inside a longer exact one goes", 80, 80, {less_first, whole}, {"whole"}},
      {"in either report order", 100, 100, {whole, less_first}, {"whole"}},
      {"exact genes that only overlap both stay", 80, 80, {touching, whole}, {"whole", "touching"}},
      {"an exact gene inside one on the other strand stays", 80, 80, {whole, inside_minus}, {"whole", "inside_minus"}},
      {"a failing partial hit hides nothing", 80, 80, {partial, exact}, {"exact"}},
      {"a passing one culls the exact gene's neighbour", 0, 0, {partial, longer}, {"partial"}},
      {"the exact gene outlives a longer near allele", 80, 80, {longer, exact}, {"exact"}},
      {"and at the strictest thresholds", 100, 100, {partial, longer, exact}, {"exact"}},
      {"the stronger of two near alleles", 80, 80, {weaker, longer}, {"longer"}},
      {"hits apart both stay", 80, 80, {longer, apart}, {"longer", "apart"}},
      {"strands are compared as the search does", 80, 80, {other_strand, longer}, {"longer"}},
      {"an exact allele over less than half of its neighbour", 0, 0, {neighbour(152), allele}, {"allele", "neighbour"}},
      {"over exactly half of it", 0, 0, {neighbour(151), allele}, {"allele"}},
      {"over more than half", 0, 0, {neighbour(150), allele}, {"allele"}},
      {"an exact hit over its whole gene culls the neighbour", 0, 0, {neighbour(101), part_of(200)}, {"part"}},
      {"one base short of its gene it is culled", 0, 0, {neighbour(101), part_of(201)}, {"neighbour"}},
      {"over half of its gene likewise", 0, 0, {part_of(400), neighbour(101)}, {"neighbour"}},
      // A garbled row whose span passes the 32-bit range (found by fuzzing) is weighed without
      // overflow (the sanitizer pass stopped on it); its span covers the other row's.
      {"a span past 32 bits", 0, 0, {garbled, longer}, {"garbled"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const auto& h : cs::runner::filtrer_et_trier(c.hits, c.minid, c.mincov)) names.push_back(h.sseqid);
    EXPECT_EQ(names, c.kept) << c.what;
  }
}

TEST(IdSplit, PartsOfTheSubjectIdentifier) {
  struct Case {
    const char* id;
    std::vector<std::string> parts;
  } cases[] = {
      {"ncbi~~~blaTEM-1~~~AB123~~~BETA-LACTAM~~~extra", {"ncbi", "blaTEM-1", "AB123", "BETA-LACTAM"}},
      {"card~~~tetA", {"card", "tetA", "", ""}},
      {"~~~~~~", {"", "", "", ""}},
      {"blaNDM-1_1_FN396876", {"resfinder", "blaNDM-1_1_FN396876", "", ""}},
  };
  for (const auto& c : cases) {
    cs::ContigscreenHit h;
    h.sseqid = c.id;
    auto p = h.split_id("resfinder");
    EXPECT_EQ((std::vector<std::string>{p.database, p.gene, p.accession, p.resistance}), c.parts) << c.id;
  }
}

TEST(Table, HeaderIsFixed) {
  EXPECT_EQ(cs::output::kHeader.size(), 121u);
  cs::StringSink with, without;
  cs::output::write_tsv(with, "a.fa", "db", {}, false);
  cs::output::write_tsv(without, "a.fa", "db", {}, true);
  EXPECT_EQ(with.text(), std::string(cs::output::kHeader) + "\n");
  EXPECT_EQ(without.text(), "");
}

TEST(Table, CoverageMaps) {
  struct Case {
    std::uint64_t low, high, slen, gapopen;
    const char* map;
  } cases[] = {
      {1, 1000, 1000, 0, "==============="},   {1, 1000, 1000, 1, "========/======"},
      {500, 1000, 1000, 0, ".......========"}, {1, 100, 1000, 0, "==............."},
      {100, 900, 1000, 0, ".=============."},  {5, 9, 0, 0, "..............."},
      {5, 9, 0, 2, ".............."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cs::output::coverage_map(c.low, c.high, c.slen, c.gapopen), c.map) << c.low << "-" << c.high;
  }
}

TEST(Table, Products) {
  EXPECT_EQ(cs::output::product("db~~~g~~~a~~~r"), "n/a");
  EXPECT_EQ(cs::output::product("db~~~g~~~a~~~r \t  class A, beta-lactamase"), "class A beta-lactamase");
  EXPECT_EQ(cs::output::product("gene1, from plasmid\tX"), "gene1 from plasmidX");
  EXPECT_EQ(cs::output::product(""), "n/a");
  // Unicode white space counts as a separator.
  EXPECT_EQ(cs::output::product("db~~~g\u00a0\u2003prod"), "prod");
}

TEST(Table, RowsOfBothStrands) {
  cs::ContigscreenHit plus = hit("contig_1", 1001, 1861, "ncbi~~~blaTEM-1~~~AY458016~~~BETA-LACTAM", 99.884, 861, 861);
  plus.stitle = "ncbi~~~blaTEM-1~~~AY458016~~~BETA-LACTAM class A beta-lactamase TEM-1";
  cs::ContigscreenHit minus = hit("contig_2", 5, 805, "tetA", 98.5, 803, 1000, 3);
  minus.sstrand = "minus";
  minus.sstart = 900;
  minus.send = 100;
  minus.gapopen = 2;
  minus.stitle = "tetA, tetracycline efflux";
  cs::StringSink out;
  cs::output::write_tsv(out, "in/asm.fa", "resfinder", {plus, minus}, false);
  EXPECT_EQ(out.text(),
            std::string(cs::output::kHeader) + "\n" +
                "in/asm.fa\tcontig_1\t1001\t1861\t+\tblaTEM-1\t1-861/861\t===============\t0/0\t100.00\t99.88\tncbi\t"
                "AY458016\tclass A beta-lactamase TEM-1\tBETA-LACTAM\n"
                "in/asm.fa\tcontig_2\t5\t805\t-\ttetA\t100-900/1000\t.=======/=====.\t2/3\t80.00\t98.50\tresfinder\t\t"
                "tetA tetracycline efflux\t\n");
}

TEST(Table, PercentsAreRoundedFromTheBinaryValue) {
  cs::ContigscreenHit h = hit("c", 1, 2, "g", 0.125, 1, 8);  // 12.5 % coverage, 0.125 identity
  h.pident = 2.675;                                          // binary value just below 2.675
  std::string row = cs::output::format_row("f", "d", h);
  EXPECT_NE(row.find("\t12.50\t2.67\t"), std::string::npos) << row;
  h.length = 5;
  h.gaps = 9;
  EXPECT_NE(cs::output::format_row("f", "d", h).find("\t0.00\t"), std::string::npos);
}

TEST(Table, WriteFailureIsTheSystemError) {
  int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  cs::FdSink sink(fd);
  EXPECT_EQ(error_of([&] {
              cs::output::write_tsv(sink, "f", "d", {hit("c", 1, 2, "g")}, false);
              sink.flush();
            }),
            "No space left on device (os error 28)");
  ::close(fd);
}
