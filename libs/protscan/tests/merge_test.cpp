// The merge command over partial tabular outputs.
#include "orvan/protscan/merge.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "orvan/protscan/io.hpp"
#include "test_files.hpp"

namespace orvan::protscan {
namespace {

// Files go in as raw bytes, so carriage returns, NULs and missing line ends reach the command
// exactly as the cases spell them.
class Merge : public testing::TempDir {
 protected:
  void put(const std::string& name, const std::string& text) { write_bytes(path(name), {text.begin(), text.end()}); }
  std::string get(const std::string& name) {
    const auto b = read_bytes(path(name));
    return {b.begin(), b.end()};
  }
  // Input names resolve inside the fixture's directory and the output is `out.tsv` for each run. A
  // test has to read it back before the next run replaces it.
  MergeCounts merge(std::vector<std::string> names, bool sort, bool dedup) {
    MergeArgs a;
    for (auto& n : names) a.inputs.push_back(path(n));
    a.out = path("out.tsv");
    a.sort_by_query = sort;
    a.dedup = dedup;
    return run_merge_command(a);
  }
};

// Builds a full twelve-column row ending in a line feed. Only the query, the subject and the
// e-value (column eleven) vary, as the sort and the duplicate check need nothing else.
std::string line(const std::string& q, const std::string& s, const std::string& evalue) {
  return q + "\t" + s + "\t90.0\t100\t10\t0\t1\t100\t1\t100\t" + evalue + "\t150\n";
}

TEST_F(Merge, ConcatenatesDeduplicatesAndSorts) {
  // A carriage return before the line feed goes.
  std::string a_first = line("q2", "s1", "1e-5");
  a_first.insert(a_first.size() - 1, "\r");
  const std::string last = line("q1", "s3", "1e-10").substr(0, line("q1", "s3", "1e-10").size() - 1);
  // The empty line between the two rows is dropped, while the line of two spaces is kept. So "a"
  // adds three lines and "b" four, the seven that the counts below expect.
  put("a", a_first + "\n" + line("q10", "s2", "2e-5") + "  \n");
  put("b", line("q1", "s9", "0.0") + line("q2", "s1", "1e-5") + "short\tline" + "\n" + last + "\n");
  put("empty", "");

  EXPECT_EQ(merge({"a", "b", "empty"}, false, false), (MergeCounts{3, 7, 7}));
  EXPECT_EQ(get("out.tsv"), line("q2", "s1", "1e-5") + line("q10", "s2", "2e-5") + "  \n" + line("q1", "s9", "0.0") +
                                line("q2", "s1", "1e-5") + "short\tline\n" + last + "\n");

  // The q2 row of "a" equals the one in "b" only once its carriage return is gone, so seven lines
  // read become six written. Queries compare as text: the spaces come first and q10 goes before
  // q2. Within q1, 0.0 precedes 1e-10.
  EXPECT_EQ(merge({"a", "b"}, true, true), (MergeCounts{2, 7, 6}));
  EXPECT_EQ(get("out.tsv"), "  \n" + line("q1", "s9", "0.0") + last + "\n" + line("q10", "s2", "2e-5") +
                                line("q2", "s1", "1e-5") + "short\tline\n");
  EXPECT_EQ(merge({"empty"}, true, false), (MergeCounts{1, 0, 0}));
  EXPECT_EQ(get("out.tsv"), "");
}

TEST_F(Merge, SortKeysAndFailures) {
  EXPECT_EQ(std::get<1>(parse_sort_key(line("q", "s", "2e-5"))), 2e-5);
  // A NaN compares false with everything and would break the sort's ordering, so it becomes
  // infinity, as does an e-value column that is absent.
  EXPECT_TRUE(std::isinf(std::get<1>(parse_sort_key(line("q", "s", "nan")))));
  EXPECT_TRUE(std::isinf(std::get<1>(parse_sort_key("q\ts"))));
  EXPECT_EQ(std::get<0>(parse_sort_key("whole")), "whole");
  EXPECT_EQ(std::get<2>(parse_sort_key("whole")), "");

  put("a", "x\n");
  put("bad", "\xff\xfe\n");
  try {
    merge({}, false, false);
    FAIL();
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), "File format error: --inputs requires at least 1 file");
  }
  // The failing input comes second, so these checks also prove that the good first part was not
  // written out before the failure.
  put("out.tsv", "before");
  EXPECT_THROW(merge({"a", "missing"}, false, false), IoError);
  EXPECT_THROW(merge({"a", "bad"}, false, false), IoError);
  EXPECT_EQ(get("out.tsv"), "before");  // nothing written on failure
}

TEST_F(Merge, ABrokenPartIsRefusedNamingIt) {
  // Bytes that are no table (a NUL) would be merged as lines of hits; a last line without its line
  // end and other control bytes (a U+0001 inside an identifier) are text and merge.
  const std::string whole = line("q1", "s1", "1e-5") + line("q2", "s2", "1e-9");
  struct Case {
    const char* name;
    std::string text;
    const char* reason;  // empty: merged
  };
  const Case cases[] = {
      {"whole", whole, ""},
      {"with a carriage return at its end", whole.substr(0, whole.size() - 1) + "\r\n", ""},
      {"empty", "", ""},
      {"without a line end after its last line", whole.substr(0, whole.size() - 1), ""},
      {"ending with a carriage return", whole.substr(0, whole.size() - 1) + "\r", ""},
      {"of zeros", std::string(300, '\0'), "line 1: binary byte 0x00 (not a table of text)"},
      {"of zeros with line ends", std::string(30, '\0') + "\n" + std::string(30, '\0') + "\n",
       "line 1: binary byte 0x00"},
      {"with a NUL in its second line", line("q1", "s1", "1e-5") + "q2\ts" + '\0' + "\n", "line 2: binary byte 0x00"},
      {"with a control byte", line("q1", "s1", "1e-5") + "q2\x01\ts\n", ""},
  };
  // A sound part ahead of the tested one shows that the error names the part at fault, not simply
  // the first input.
  put("first", line("q0", "s0", "1e-3"));
  for (const Case& c : cases) {
    put("part", c.text);
    // Reset in each round, because an accepted case overwrites it.
    put("out.tsv", "before");
    try {
      merge({"first", "part"}, false, false);
      EXPECT_STREQ(c.reason, "") << c.name << ": merged";
    } catch (const IoError& e) {
      EXPECT_EQ(e.kind(), IoError::Kind::Format) << c.name;
      EXPECT_NE(std::string(e.what()).find(path("part") + ": " + c.reason), std::string::npos)
          << c.name << ": " << e.what();
      // Reached with an empty reason only if a part that should merge was refused.
      EXPECT_NE(std::string_view(c.reason), "") << c.name << ": " << e.what();
      EXPECT_EQ(get("out.tsv"), "before") << c.name;
    }
  }
}

}  // namespace
}  // namespace orvan::protscan
