#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <orvan/base/error.hpp>
#include <sstream>

#include "../molbench-core/src/commands/faidx_cmd.hpp"
#include "../molbench-core/src/commands/fasta_index.hpp"
#include "../molbench-core/src/commands/two_pass_index.hpp"

namespace fs = std::filesystem;

namespace orvan::molbench {
namespace {

class Index : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("molbench_fai_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream text;
    if (f) text << f.rdbuf();
    return std::move(text).str();
  }
  fs::path dir_;
};

TEST_F(Index, CreationWritesOneLinePerRecord) {
  struct Case {
    std::string fasta, index;
  };
  const std::string a60(60, 'A'), c10(10, 'C');
  const std::vector<Case> cases = {
      {">chr1 first\n" + a60 + "\n" + a60 + "\n" + c10 + "\n", "chr1\t130\t12\t60\t61\n"},
      {">chr1 first\r\n" + a60 + "\r\n" + c10 + "\r\n", "chr1\t70\t13\t60\t62\n"},
      {">x\nAC\n>x\nGG\n", "x\t2\t3\t2\t3\n"},
      {">\nAC\n>e\n>f\nA\n", "\t2\t2\t2\t3\ne\t0\t8\t0\t0\nf\t1\t11\t1\t2\n"},
      {">a\tb c\nAC\n", "a b\t2\t7\t2\t3\n"},
      {">a\n" + a60 + "\n" + a60 + "\n" + c10 + "\n\n\n", "a\t130\t3\t60\t61\n"},
      {">a\nACGT\n>b", "a\t6\t3\t4\t5\n"},
      {"", "\t0\t0\t0\t0\n"},
      // A CR LF file cut before its last LF keeps its CR as the cut line's byte (the warning tells).
      {">a\r\nACGT\r", "a\t5\t4\t0\t0\n"},
      // In a file with LFs a CR inside a line is a byte of it: the header's, a base.
      {">a\nAC\rGT\n", "a\t5\t3\t5\t6\n"},
      {">s1 desc\rmore\nACGT\n", "s1\t4\t14\t4\t5\n"},
      // Read a line at a time: a file with no LF at all, and lines far longer than a read's buffer.
      {"ACGTACGT", "\t8\t0\t0\t0\n"},
      {">long\n" + std::string(100000, 'A') + "\n" + std::string(100000, 'C') + "\nAC\n",
       "long\t200002\t6\t100000\t100001\n"},
  };
  for (const auto& c : cases) {
    const std::string fa = write("in.fa", c.fasta);
    const FaiIndex idx = create_index(fa, fa + ".fai", kDefaultIdPattern);
    EXPECT_EQ(slurp(fa + ".fai"), c.index) << c.fasta;
    // Reading the file back gives the same records.
    const FaiIndex back = read_index(fa + ".fai");
    ASSERT_EQ(back.size(), idx.size());
    for (const auto& [name, r] : idx) {
      EXPECT_EQ(back.at(name).offset, r.offset);
      EXPECT_EQ(back.at(name).length, r.length);
    }
  }
}

// A linked index is rebuilt in the file the link names, the link staying, where links are followed
// (a name the command line gave, or before a program tells its command line).
TEST_F(Index, LinkedIndexIsFollowed) {
  const std::string fa = write("in.fa", ">a\nACGT\n");
  write("real.fai", "old");
  fs::create_symlink("real.fai", fa + ".fai");
  create_index(fa, fa + ".fai", kDefaultIdPattern);
  EXPECT_TRUE(fs::is_symlink(fa + ".fai"));
  EXPECT_EQ(slurp((dir_ / "real.fai").string()), "a\t4\t3\t4\t5\n");
}

TEST_F(Index, RefusedFilesLeaveNoIndex) {
  struct Case {
    std::string fasta, message;
  };
  const std::string a60(60, 'A'), a50(50, 'A');
  // Old Mac line ends (a lone CR, no LF) cannot be counted by an index of LF line ends: refused by
  // name.
  const std::string old_mac = (dir_ / "bad.fa").string() + ": old Mac line ends (a CR with no LF after it in line ";
  const std::vector<Case> cases = {
      {">a\rACGT\rAC\r", old_mac + "1)"},
      {">a\r", old_mac + "1)"},
      {"@r\nACGT\n+\nIIII\n", "FASTQ format not supported"},
      {"\n>a\nAC\n", "invalid fasta file: "},
      {">ok\nAC\n>b\n" + a60 + "\n" + a60 + "\n" + a50 + "\n" + a50 + "\n",
       "different line length in sequence: b. Please format the file with 'molbench seq'"},
      {">b\nACGT\n\nACGT\n", "different line length in sequence: b"},
      {">b\nAC\nACGT\n", "different line length in sequence: b"},
  };
  for (const auto& c : cases) {
    const std::string fa = write("bad.fa", c.fasta);
    try {
      create_index(fa, fa + ".fai", kDefaultIdPattern);
      ADD_FAILURE() << c.fasta;
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top().rfind(c.message, 0), 0u) << e.top();
    }
    EXPECT_FALSE(fs::exists(fa + ".fai")) << c.fasta;
  }
  EXPECT_THROW(create_index((dir_ / "none.fa").string(), (dir_ / "none.fa.fai").string(), kDefaultIdPattern),
               base::Error);
  EXPECT_FALSE(fs::exists(dir_ / "none.fa.fai"));
}

TEST_F(Index, ReadingRefusesBadLines) {
  for (const std::string bad : {"a\t1\t2\t3\n", "a\t12a\t2\t3\t4\n", "a\t1\t2\t3\t4\t5\n"}) {
    try {
      read_index(write("x.fai", bad));
      ADD_FAILURE() << bad;
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), "invalid fai records: " + bad.substr(0, bad.size() - 1));
    }
  }
  const FaiIndex idx = read_index(write("y.fai", "a\t1\t2\t3\t4\n\na\t-5\t+6\t7\t8\r\n"));
  ASSERT_EQ(idx.size(), 1u);
  EXPECT_EQ(idx.at("a").length, -5);
  EXPECT_EQ(idx.at("a").offset, 6);
}

// Both builders' indexes, kept beside their FASTA: one made of the file as it is fits it whatever
// its layout and however its time compares (older or equal to the index's); one of a file since
// changed does not, by time (newer), by reach (a record past the end), by a record no longer
// after its own header line or by bytes after the last record's end (whatever the time) or, at
// equal times, by what the file gives now. An older file is compared with what it gives now only
// where its last bytes do not tell (a last record the index leaves out, a layout no width gives).
TEST_F(Index, KeptIndexFitsOnlyTheFileItWasMadeOf) {
  const std::string fa = (dir_ / "in.fa").string(), fai = fa + ".fai", two = fa + ".molbench.fai";
  enum class Time { older, equal, newer };
  // The FASTA's time set against its index's.
  auto set_time = [&](const std::string& index, Time t) {
    const auto at = fs::last_write_time(index);
    fs::last_write_time(fa, t == Time::older   ? at - std::chrono::seconds(1)
                            : t == Time::equal ? at
                                               : at + std::chrono::seconds(1));
  };
  // Whether each builder's index, made of `made` (when it takes it), is stale for `now` at `t`;
  // `compared` counts the indexes compared with the one the file gives now.
  int compared = 0;
  auto stale = [&](const std::string& made, const std::string& now, Time t) {
    std::vector<bool> out;
    for (const bool two_pass_road : {false, true}) {
      fs::remove(fai);
      fs::remove(two);
      write("in.fa", made);
      const std::string index = two_pass_road ? two : fai;
      FaiIndex built;
      try {
        built = two_pass_road ? two_pass::build_index(fa, index) : create_index(fa, index, kDefaultIdPattern);
      } catch (const base::Error&) {
        continue;  // a file only the other builder takes
      }
      write("in.fa", now);
      set_time(index, t);
      KeptIndex kept(
          fa, index,
          [&](IndexReach& reach) {
            return two_pass_road ? two_pass::read_index_map(index, false, &reach) : read_index(index, &reach);
          },
          [&] {
            ++compared;
            return two_pass_road ? two_pass::index_of(fa) : index_of(fa, kDefaultIdPattern);
          },
          [&](std::string_view h) {
            return two_pass_road ? two_pass::header_index_name(h) : index_name(h, kDefaultIdPattern);
          });
      out.push_back(kept.stale());
      if (!kept.stale()) {
        EXPECT_EQ(kept.take(), built) << made;
      }
    }
    return out;
  };
  const std::string a60(60, 'A');
  // Each layout, and whether an older file of it is compared with what it gives now.
  struct Layout {
    std::string text;
    bool compared = false;
  };
  const std::vector<Layout> layouts = {
      {">a\nACGT\nAC\n>b\nGG\n"},
      {">a\r\nACGT\r\nAC\r\n>b\r\nGG\r\n"},
      {">a\nACGT\nAC\n>b\nGG"},                  // no final line end
      {">a\nACGT\nACGTACGT", true},              // a last line without line end, longer than the others
      {">a\nACGTACGT\n>b\nACGTACGTACGT"},        // ... in a record of no other line
      {">a\nAC\n>b\n"},                          // a last record of no base
      {">a\nAC\n>b\r\n\r\n"},                    // ... and a blank line after it
      {">a\nACGT\n>b"},                          // a header cut before its line end
      {">a\nACG\r\nACGT\nAC\n", true},           // CR LF, then LF
      {">a\nACGT\nAC\n\n\n>b\nGG\n"},            // blank lines closing a record
      {">a\nACGT\nAC\n>b\nGG\n\n"},              // a blank line closing the file
      {">a\r\nACGT\r\nAC\r\n>b\r\nGG\r\n\r\n"},  // ... with CR LF
      {">a\nACGT\n>b\nGGGG\r"},                  // a CR closing the file, no LF
      {">x\nAC\n>x\nGGGG\n", true},              // a name twice: the last record is left out
      {">a\nAC\rGT\n"},                          // a CR inside a line
      {"ACGTACGT"},                              // no header, no line end
      {""},
      {">long\n" + a60 + "\n" + a60 + "\n" + a60.substr(0, 7) + "\n"},
      {">long\n" + a60 + "\n" + a60 + "\n"},                 // a last line as long as the others
      {">a\tb c\nACGT\n>d\t\te\nAC\n"},                      // tabs in headers
      {">a " + std::string(300, 'd') + "\nACGT\n>b\nAC\n"},  // a header longer than a first look back
      {">a\xff b\nACGT\n>\nAC\n"},                           // a byte of no UTF-8; an empty header
  };
  for (const auto& layout : layouts)
    for (const Time t : {Time::older, Time::equal}) {
      compared = 0;
      const auto got = stale(layout.text, layout.text, t);
      EXPECT_FALSE(got.empty()) << layout.text;
      for (const bool s : got) EXPECT_FALSE(s) << layout.text << " at time " << static_cast<int>(t);
      if (t == Time::older) {
        EXPECT_EQ(compared > 0, layout.compared) << layout.text;
      }
    }
  const std::string made = ">a\nAAAAAAAA\nAA\n>b\nCCCCCCCC\nCC\n";
  struct Change {
    std::string now;
    Time time;
    bool stale;
  };
  const std::vector<Change> changes = {
      {made, Time::newer, true},                                            // touched only
      {">b\nCCCCCCCC\nCC\n>a\nAAAAAAAA\nAA\n", Time::equal, true},          // reordered, same size
      {">a\nAAAAAAAAAA\n>b\nCCCCCCCCCC\n", Time::older, true},              // rewrapped: b reaches past the end
      {">a\nAAAAA\nAAAAA\n>b\nCCCCC\nCCCCC\n", Time::equal, true},          // rewrapped, longer
      {">a\nAAAAAAAA\nAA\n>b\nCCCC", Time::older, true},                    // cut short
      {">a\nAAAAAAAA\nAA\n>b\nCCCCCCCC\n", Time::older, true},              // cut at a line end
      {">a\nAAAAAAAA\nAA\n", Time::older, true},                            // a record gone
      {">x\nTTTTTT\n" + made, Time::older, true},                           // a record added in front
      {">q\nAAAAAAAA\nAA\n>b\nCCCCCCCC\nCC\n", Time::older, true},          // a header renamed in place
      {made + ">z\nTT\n", Time::older, true},                               // a record added at the end
      {made + ">z\nTT", Time::older, true},                                 // ... with no final line end
      {made + "\n>z\nTT\n", Time::older, true},                             // ... after a blank line
      {made + "TT\n", Time::older, true},                                   // a line added to the last record
      {">a\nAAAAAAAA\nAA\n>m\nGG\n>b\nCCCCCCCC\nCC\n", Time::older, true},  // a record in the middle
      {">a\nAAAAAAAA\nAA\n\n>b\nCCCCCCCC\nCC\n", Time::older, true},        // a blank line in the middle
      {"", Time::equal, true},
      // Still the file's own index: other bases in the same places, or only the last line end gone.
      {">a\nAAAAAAAA\nAA\n>b\nCCCCCCCC\nCG\n", Time::equal, false},
      {">a\nAAAAAAAA\nAA\n>b\nCCCCCCCC\nCC", Time::older, false},
      {made + "\n\n", Time::older, false},      // blank lines added at the end
      {made + ">a\nTT\n", Time::older, false},  // a record of a name already held
  };
  for (const auto& c : changes) {
    const auto got = stale(made, c.now, c.time);
    ASSERT_EQ(got.size(), 2u);
    for (const bool s : got) EXPECT_EQ(s, c.stale) << c.now;
  }
  // An empty index gives no base, and its warning asks for a new one: read as it stands unless
  // the FASTA is newer.
  for (const Time t : {Time::older, Time::equal, Time::newer}) {
    write("in.fa", made);
    write("in.fa.fai", "");
    set_time(fai, t);
    KeptIndex kept(
        fa, fai, [&](IndexReach& reach) { return read_index(fai, &reach); },
        [&] { return index_of(fa, kDefaultIdPattern); },
        [](std::string_view h) { return index_name(h, kDefaultIdPattern); });
    EXPECT_EQ(kept.stale(), t == Time::newer) << static_cast<int>(t);
  }
}

// A pattern made ready once names every header of a file as naming each on its own does: the
// default read by hand, a capture, no match or no group (the whole header), a pattern that does
// not compile (the whole header), bytes that are not UTF-8, tab runs.
TEST(HeadId, PatternMadeReadyOnceNamesAsEachCallDoes) {
  struct Case {
    std::string pattern, header, id, name;
  };
  const std::vector<Case> cases = {
      {std::string(kDefaultIdPattern), "a b\tc", "a", "a"},
      {std::string(kDefaultIdPattern), "a\tb c", "a\tb", "a b"},
      {std::string(kDefaultIdPattern), "", "", ""},
      {"^(.+)$", "a b\t\tc", "a b\t\tc", "a b c"},
      {"^(\\S+)", "x1 y", "x1", "x1"},
      {"^(\\S+)", " y", " y", " y"},
      {"\\|([^\\|]+)\\| ", "gi|12|ref", "gi|12|ref", "gi|12|ref"},
      {"^(z)?x", "xy", "xy", "xy"},
      {"^(\\S+", "x1 y", "x1 y", "x1 y"},
      {"^(\\S+)", "r\xff s", "r\xef\xbf\xbd s", "r\xef\xbf\xbd s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " / " + c.header);
    const HeadIdPattern ids(c.pattern);
    for (int twice = 0; twice < 2; ++twice) {
      EXPECT_EQ(ids.id(c.header), c.id);
      EXPECT_EQ(ids.index_name(c.header), c.name);
    }
    EXPECT_EQ(fai_parse_head_id(c.header, c.pattern), c.id);
    EXPECT_EQ(index_name(c.header, c.pattern), c.name);
  }
}

TEST_F(Index, RecordsAreNamedByTheGivenPattern) {
  const std::string fa = write("p.fa", ">a1 x\nAC\n>b2\ty\nG\n>c3\nT\n");
  const FaiIndex idx = create_index(fa, fa + ".fai", "^([a-z])");
  EXPECT_EQ(slurp(fa + ".fai"), "a\t2\t6\t2\t3\nb\t1\t15\t1\t2\nc\t1\t21\t1\t2\n");
  EXPECT_EQ(idx.size(), 3u);
}

TEST(FaidxRegion, SyntaxAndExtraction) {
  struct Parse {
    std::string text, name;
    std::int64_t start, end;
  };
  for (const Parse& p :
       {Parse{"chr1:5-10", "chr1", 5, 10}, Parse{"chr1:5", "chr1", 5, 5}, Parse{"chr1:5-", "chr1", 5, -1},
        Parse{"chr1:-10", "chr1", 1, 10}, Parse{"chr1:-10--1", "chr1", -10, -1}, Parse{"chr1:A:5-10", "chr1:A", 5, 10},
        Parse{"chr1", "chr1", 1, -1}, Parse{"s:99999999999999999999", "s", 0, 0}}) {
    const FaidxRegion r = parse_faidx_region(p.text);
    EXPECT_EQ(r.name, p.name) << p.text;
    EXPECT_EQ(r.start, p.start) << p.text;
    EXPECT_EQ(r.end, p.end) << p.text;
  }
  // 26 letters in lines of 10 after a 3-byte header.
  const std::string fa = ">s\nABCDEFGHIJ\nKLMNOPQRST\nUVWXYZ\n";
  const FaiIndex idx{{"s", FaiRecord{26, 3, 10, 11}}};
  struct Cut {
    std::int64_t start, end;
    std::string want;
  };
  for (const Cut& c :
       {Cut{1, 10, "ABCDEFGHIJ"}, Cut{9, 12, "IJKL"}, Cut{1, -1, std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ")},
        Cut{-3, -1, "XYZ"}, Cut{0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, Cut{25, 40, "YZ"}, Cut{27, 30, ""},
        Cut{-30, -1, ""}, Cut{5, 3, ""}, Cut{INT64_MIN, -1, ""}})
    EXPECT_EQ(faidx_subseq(fa, idx, "s", c.start, c.end), c.want) << c.start << ":" << c.end;
  EXPECT_EQ(faidx_subseq(fa, idx, "none", 1, 2), "");
  std::string s = "aacu";
  revcomp("RNAredundant", s);
  EXPECT_EQ(s, "aguu");
  s = "aacg";
  revcomp("DNAredundant", s);
  EXPECT_EQ(s, "cgtt");
  s = "ACN";
  revcomp("Protein", s);
  EXPECT_EQ(s, "NCA");
}

TEST(Wrap, LineFeedsBetweenPieces) {
  EXPECT_EQ(wrap("ACGTACGTAC", 4), "ACGT\nACGT\nAC");
  EXPECT_EQ(wrap("ACGTACGTAC", 5), "ACGTA\nCGTAC");
  EXPECT_EQ(wrap("ACGT", 0), "ACGT");
  EXPECT_EQ(wrap("", 3), "");
  EXPECT_EQ(wrap("ACG", 3), "ACG");
  EXPECT_EQ(wrap("ACGT", 3), "ACG\nT");
}

}  // namespace
}  // namespace orvan::molbench
