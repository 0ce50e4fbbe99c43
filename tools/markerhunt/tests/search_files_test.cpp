// Readers of outside files on the protein road: GFF locations and the search reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>

#include "core_error.hpp"
#include "merge.hpp"
#include "scratch_file.hpp"
#include "test_support.hpp"

namespace orvan::markerhunt {
namespace {

using testing::ScratchDir;

TEST(GffLocations, ReaderAndPlacement) {
  ScratchDir dir;
  auto path = dir.write("a.gff",
                        "##gff-version 3\n"
                        "c1\tsrc\tCDS\t10\t300\t.\t-\t0\tID=x1;Name=\"protA\"\n"
                        "c1\tsrc\tCDS\t400\t700\t.\t+\t0\tID=x2 ; protein_id=protB\n"
                        "c1\tsrc\tCDS\t12x\t700\t.\t\t0\tID=protC\n"
                        "c1\tsrc\tmRNA\t1\t9\t.\t+\t0\tID=protD\n"
                        "c1\tsrc\tCDS\t1\t9\t.\t+\t0\n"
                        "c2\tsrc\tCDS\t1\t9\t.\t+\t0\tName=protA\n"
                        "c3\tsrc\tgene\t5\t50\t.\t+\t0\tprotein_id=protF;Name=protG;ID=protH\n"
                        "##FASTA\nc9\tsrc\tCDS\t1\t9\t.\t+\t0\tID=protE");
  auto locations = gff::read_protein_locations(path);
  ASSERT_EQ(locations.size(), 4u);
  EXPECT_EQ(locations.at("protG").contig, "c3");  // Name before protein_id before ID
  EXPECT_EQ(locations.at("protA").contig, "c1");
  EXPECT_EQ(locations.at("protA").strand, '-');
  EXPECT_EQ(locations.at("protB").start, 400);
  EXPECT_EQ(locations.at("protC").start, 0);
  EXPECT_EQ(locations.at("protC").strand, '+');
  std::vector<MergedHit> calls(2);
  calls[0].protein_id = "a|b|protB";
  calls[1].protein_id = "none";
  EXPECT_EQ(gff::apply_locations(calls, locations), 1u);
  EXPECT_EQ(calls[0].contig_id, "c1");
  EXPECT_EQ(calls[0].stop, 700);
}

// Start and stop are signed 64-bit decimals however many leading zeros they carry; a sign alone,
// or a value past the signed 64-bit range, gives 0.
TEST(GffLocations, CoordinatesAreSigned64BitDecimals) {
  const struct {
    const char* start;
    std::int64_t expected;
  } cases[] = {{"000000000000000000000101", 101},
               {"+101", 101},
               {"-9223372036854775808", INT64_MIN},
               {"9223372036854775807", INT64_MAX},
               {"9223372036854775808", 0},
               {"-9223372036854775809", 0},
               {"99999999999999999999", 0},
               {"-", 0},
               {"1 ", 0}};
  for (const auto& c : cases) {
    ScratchDir dir;
    auto path = dir.write("a.gff", std::string("c1\tsrc\tCDS\t") + c.start + "\t700\t.\t+\t0\tName=protA\n");
    EXPECT_EQ(gff::read_protein_locations(path).at("protA").start, c.expected) << c.start;
  }
}
// A GFF saved with CR LF or old Mac line ends (a lone CR ending each line) places the proteins its
// LF twin places.
TEST(GffLocations, EveryLineEndGivesTheLfTwinsPlaces) {
  ScratchDir dir;
  const std::string lf =
      "##gff-version 3\n"
      "c1\tsrc\tCDS\t10\t300\t.\t-\t0\tID=x1;Name=protA\n"
      "c2\tsrc\tgene\t400\t700\t.\t+\t0\tprotein_id=protB\n"
      "##FASTA\nc9\tsrc\tCDS\t1\t9\t.\t+\t0\tID=protE\n";
  const auto with_ends = [&](const std::string& end) {
    std::string out;
    for (char c : lf) c == '\n' ? out.append(end) : out.append(1, c);
    return out;
  };
  const auto places = [&](const std::string& text) {
    std::string got;
    for (const auto& [name, loc] : gff::read_protein_locations(dir.write("a.gff", text)))
      got +=
          name + "=" + loc.contig + ":" + std::to_string(loc.start) + "-" + std::to_string(loc.stop) + loc.strand + ";";
    return got;
  };
  const std::string want = places(lf);
  ASSERT_NE(want.find("protA=c1:10-300-;"), std::string::npos) << want;
  ASSERT_NE(want.find("protB=c2:400-700+;"), std::string::npos) << want;
  ASSERT_EQ(want.find("protE"), std::string::npos) << want;
  EXPECT_EQ(places(with_ends("\r\n")), want);
  EXPECT_EQ(places(with_ends("\r")), want);
  std::string cut = with_ends("\r");
  EXPECT_EQ(places(cut.substr(0, cut.size() - 1)), want);  // no line end after the last line
  // CRs before the LF are the line end's, however many.
  EXPECT_EQ(places(with_ends("\r\r\n")), want);
}

// In a file of LF lines a CR that another byte of its line follows is a lost line end: the row
// after it would be read as the end of the line before (a comment's, or a feature's attributes),
// its protein left without a place. It is refused naming the file and the line, wherever it sits.
TEST(GffLocations, ALoneCrInAFileOfLfLinesIsRefusedNamingTheLine) {
  ScratchDir dir;
  const std::string p1 = "ctg1\tsrc\tCDS\t1\t864\t.\t+\t0\tName=p1",
                    p2 = "ctg1\tsrc\tCDS\t1001\t1879\t.\t-\t0\tName=p2", p3 = "ctg2\tsrc\tCDS\t5\t90\t.\t+\t0\tName=p3";
  struct Case {
    const char* name;
    std::string text;
    int line;  // the line refused; 0: read, with the three places
  };
  const Case cases[] = {
      {"LF", p1 + "\n" + p2 + "\n" + p3 + "\n", 0},
      {"CR LF", p1 + "\r\n" + p2 + "\r\n" + p3 + "\r\n", 0},
      {"no final line end", p1 + "\n" + p2 + "\n" + p3, 0},
      {"CR LF, no final line end", p1 + "\r\n" + p2 + "\r\n" + p3, 0},
      {"a CR ending the last line", p1 + "\n" + p2 + "\n" + p3 + "\r", 0},
      {"old Mac", p1 + "\r" + p2 + "\r" + p3 + "\r", 0},
      {"the first line end a lone CR", p1 + "\r" + p2 + "\n" + p3 + "\n", 1},
      {"a lone CR after CR LF lines", p1 + "\r\n" + p2 + "\r" + p3 + "\r\n", 2},
      {"a comment's line end a lone CR", "##gff-version 3\r" + p1 + "\n" + p2 + "\n" + p3 + "\n", 1},
      {"a CR inside a field", p1 + "\n" + p2 + "\n" + "ctg2\tsrc\tCDS\r\t5\t90\t.\t+\t0\tName=p3\n", 3},
      {"a CR inside the last line", p1 + "\n" + p2 + "\n" + "ctg2\tsrc\tCDS\t5\t90\t.\t+\t0\tName=p\r3", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.write("a.gff", c.text);
    try {
      std::map<std::string, std::string> places;
      for (const auto& [name, loc] : gff::read_protein_locations(path))
        places[name] = loc.contig + " " + std::to_string(loc.start) + " " + std::to_string(loc.stop) + loc.strand;
      EXPECT_EQ(c.line, 0) << "accepted";
      EXPECT_EQ(places, (std::map<std::string, std::string>{
                            {"p1", "ctg1 1 864+"}, {"p2", "ctg1 1001 1879-"}, {"p3", "ctg2 5 90+"}}));
    } catch (const CoreError& e) {
      EXPECT_EQ(e.kind(), CoreErrorKind::Io);
      EXPECT_NE(c.line, 0) << e.what();
      EXPECT_NE(
          std::string(e.what()).find(path.string() + ": line " + std::to_string(c.line) + ": a CR inside the line"),
          std::string::npos)
          << e.what();
    }
  }
}

// The gene finder names a protein <contig>_<gene number> in its protein FASTA and the feature
// ID=<sequence number>_<gene number> in its annotation: the proteins it wrote are placed.
TEST(GffLocations, ProteinsOfTheGeneFinderArePlacedOnTheirContigs) {
  ScratchDir dir;
  auto path = dir.write("g.gff",
                        "##gff-version  3\n"
                        "# Sequence Data: seqnum=1;seqlen=5000;seqhdr=\"NC_1 demo\"\n"
                        "NC_1\tGeneCall_v2.6.3\tCDS\t191\t472\t11.0\t-\t0\tID=1_1;partial=00;start_type=ATG;\n"
                        "NC_1\tGeneCall_v2.6.3\tCDS\t485\t949\t23.9\t+\t0\tID=1_2;partial=00;\n"
                        "NC_2\tGeneCall_v2.6.3\tCDS\t5\t400\t3.0\t+\t0\tID=2_1;partial=10;\n"
                        "NC_3\tother\tCDS\t5\t400\t3.0\t+\t0\tID=3_1\n");
  auto locations = gff::read_protein_locations(path);
  std::vector<MergedHit> calls(5);
  calls[0].protein_id = "NC_1_1";
  calls[1].protein_id = "NC_1_2";
  calls[2].protein_id = "NC_2_1";
  calls[3].protein_id = "NC_3_1";  // another source's ID is only its own name
  calls[4].protein_id = "3_1";
  EXPECT_EQ(gff::apply_locations(calls, locations), 4u);
  EXPECT_EQ(calls[0].contig_id, "NC_1");
  EXPECT_EQ(calls[0].start, 191);
  EXPECT_EQ(calls[0].stop, 472);
  EXPECT_EQ(calls[0].strand, '-');
  EXPECT_EQ(calls[1].start, 485);
  EXPECT_EQ(calls[2].contig_id, "NC_2");
  EXPECT_EQ(calls[3].contig_id, "");
  EXPECT_EQ(calls[4].contig_id, "NC_3");
  EXPECT_EQ(locations.count("1_2"), 1u);  // the feature's own ID still names it
}

// A GFF of no text (zeros, a binary file) would have every line skipped as malformed and the
// calls left without a place: it is refused, naming the file and the line.
TEST(GffLocations, BytesThatAreNoTextAreRefusedNamingTheFile) {
  ScratchDir dir;
  const std::string row = "c1\tsrc\tCDS\t10\t300\t.\t-\t0\tName=protA\n";
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"zeros", std::string(500, '\0'), "line 1: binary byte 0x00 (not GFF text)"},
      {"zeros with line ends", std::string(40, '\0') + "\n" + std::string(40, '\0') + "\n",
       "line 1: binary byte 0x00 (not GFF text)"},
      {"a NUL in a row", "##gff-version 3\n" + row + "c1\tsrc\tCDS\t1\t9\t.\t+\t0\tName=p" + '\0' + "B\n",
       "line 3: binary byte 0x00 (not GFF text)"},
      {"a control byte in a comment", "#\x01\n" + row, "line 1: binary byte 0x01 (not GFF text)"},
      {"not UTF-8", row + "c1\t\xff\n", "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    const auto path = dir.write("a.gff", c.text);
    try {
      gff::read_protein_locations(path);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const CoreError& e) {
      EXPECT_EQ(e.kind(), CoreErrorKind::Io) << c.name;
      EXPECT_NE(std::string(e.what()).find(path.string() + ": " + c.reason), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
  // Tabs, carriage returns and a form feed are text; so is a row after the FASTA part's start.
  const auto path = dir.write("b.gff", "c1\tsrc\tCDS\t10\t300\t.\t-\t0\tName=protA\r\n\f\n##FASTA\n>c1\nACGT\n");
  EXPECT_EQ(gff::read_protein_locations(path).count("protA"), 1u);
}

// A file cut short inside a row's columns would lose the genes past the cut unseen. A last line
// without its line end is still a row when it has a row's columns.
TEST(GffLocations, ALastLineCutShortIsRefusedAWholeOneIsRead) {
  ScratchDir dir;
  const std::string first = "c1\tsrc\tCDS\t10\t300\t.\t-\t0\tName=protA\n";
  struct Case {
    std::string last;   // the file's last line, without a line end
    std::size_t found;  // the proteins placed; 0: refused
  };
  const Case cases[] = {
      {"c2\tsrc\tCDS\t5\t90\t.\t+\t0\tName=protB", 2},
      {"c2\tsrc\tCDS\t5\t90\t.\t+\t0\tID=2_1;partial=00;", 2},
      {"c2\tsrc\tmRNA\t5\t90\t.\t+\t0\tID=m1", 1},
      {"# a comment", 1},
      {"   ", 1},
      {"c2\tsrc\tCDS\t5\t9", 0},
      {"c2", 0},
      {"c2\tsrc\tCDS\t5\t90\t.\t+\t0", 0},
  };
  for (const Case& c : cases) {
    const auto path = dir.write("cut.gff", first + c.last);
    try {
      const auto locations = gff::read_protein_locations(path);
      EXPECT_EQ(locations.count("protA"), 1u) << c.last;
      EXPECT_EQ(locations.size(), c.found) << c.last;
    } catch (const CoreError& e) {
      EXPECT_EQ(c.found, 0u) << c.last << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(path.string() + ": line 2: cut short"), std::string::npos) << e.what();
    }
  }
  // Whole lines cut nowhere: the same rows with their line ends.
  const auto whole = dir.write("whole.gff", first + "c2\tsrc\tCDS\t5\t9\n");
  EXPECT_EQ(gff::read_protein_locations(whole).size(), 1u);
}

TEST(SearchReports, HitLinesAndProfileTables) {
  const std::string line = "q\ts\tt\t99.5\t100\t0\t0\t1\t300\t1\t100\t1e-20\t200\t300\t100";
  auto hits = lsearch::parse_hits(line + "\textra\r\n" + line + "\n" +
                                      "q\ts\tt\t99.5\t12.5\t0\t0\t1\t300\t1\t100\t1e-20\t200\t300\t100\n" +
                                      "q\ts\tt\t99.5\t100\t0\t0\t1\t300\t1\t100\t0.0\t200\t300\n" + line,
                                  SearchKind::Lsearchx);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].qend, 300);
  EXPECT_EQ(hits[2].program, SearchKind::Lsearchx);
  // Integer columns hold signed 32-bit values: one past the range makes the line no hit.
  EXPECT_TRUE(lsearch::parse_hits("q\ts\tt\t99.5\t2147483648\t0\t0\t1\t300\t1\t100\t0.0\t200\t300\t100\n",
                                  SearchKind::Lsearchp)
                  .empty());
  EXPECT_EQ(lsearch::parse_hits("q\ts\tt\t99.5\t-2147483648\t0\t0\t1\t300\t1\t100\t0.0\t200\t300\t100\n",
                                SearchKind::Lsearchp)
                .at(0)
                .length,
            INT32_MIN);
  // Comment lines, a leading blank before the "#" included, hold no hit whatever their fields.
  auto profile = hmm::parse_profile_table(
      "# comment\n  #p0 - fam0 - 1e-10 42.5 0.1\n  prot1 - fam1 - 1e-10 42.5 0.1 more\nshort line\n");
  ASSERT_EQ(profile.size(), 1u);
  EXPECT_EQ(profile[0].query_name, "fam1");
  EXPECT_DOUBLE_EQ(profile[0].score, 42.5);
  EXPECT_FALSE(profile[0].domain_score);
  profile = hmm::parse_profile_table("p2 - fam2 - 1e-30 120.5 0.2 1e-29 110.25 0.1 1.0 1 1 0 1 1 1 1 -\n");
  ASSERT_EQ(profile.size(), 1u);
  EXPECT_EQ(profile[0].domain_score, 110.25);
}

// The numbers of both reports are decimal: a subnormal E-value (a hit of some 1,030 bits) is a
// hit, a hexadecimal or padded number makes its line no hit.
TEST(SearchReports, NumbersAreDecimalTextSubnormalsIncluded) {
  auto profile = hmm::parse_profile_table(
      "p1 - fam1 - 1.2e-310 1031.5 0.1 1.2e-310 1030.5 0.1\n"
      "p2 - fam2 - 0x1p-20 42.5 0.1\n"
      "p3 - fam3 - 1e-10 inf 0.1\n");
  ASSERT_EQ(profile.size(), 2u);
  EXPECT_EQ(profile[0].target_name, "p1");
  EXPECT_DOUBLE_EQ(profile[0].evalue, 1.2e-310);
  EXPECT_EQ(profile[0].domain_score, 1030.5);
  EXPECT_EQ(profile[1].target_name, "p3");
  const std::string head = "q\ts\tt\t99.5\t100\t0\t0\t1\t300\t1\t100\t";
  auto hits = lsearch::parse_hits(
      head + "1e-310\t200\t300\t100\n" + head + "0x1p-20\t200\t300\t100\n" + head + " 1e-20\t200\t300\t100\n",
      SearchKind::Lsearchp);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_DOUBLE_EQ(hits[0].evalue, 1e-310);
}

// A search's output file in its private folder: gone after the search, kept after a failed one
// only when the search wrote it.
TEST(ScratchFiles, KeptAfterAFailureOnlyWhenWritten) {
  struct Case {
    bool written, kept, stays;
  };
  for (const Case& c :
       {Case{true, false, false}, Case{false, false, false}, Case{true, true, true}, Case{false, true, false}}) {
    std::filesystem::path folder, file;
    {
      ScratchFile out("search.tsv");
      file = out.path();
      folder = file.parent_path();
      EXPECT_TRUE(std::filesystem::is_directory(folder));
      if (c.written) std::ofstream(file) << "row\n";
      if (c.kept) out.keep();
    }
    EXPECT_EQ(std::filesystem::exists(file), c.stays) << c.written << c.kept;
    EXPECT_EQ(std::filesystem::exists(folder), c.stays) << c.written << c.kept;
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
}  // namespace orvan::markerhunt
