// PAF lines: columns, tags and their conditions, the cg and cs texts.
#include "orvan/anchormap/paf.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include "helpers.hpp"

namespace orvan::anchormap {
namespace {

using testing_helpers::revcomp;

// Builds a CIGAR from (operation, length) pairs, operation first: {0, 100} is 100M.
Cigar cig(std::initializer_list<std::pair<uint32_t, uint32_t>> ops) {
  Cigar c;
  c.ops = ops;
  return c;
}

// Query and target spans are both 100 bases, so a plain 100M alignment fits the record. Tests
// change single fields from here.
PafRecord base_record() {
  PafRecord r;
  r.query_name = "q1";
  r.target_name = "t1";
  r.query_length = 120, r.query_start = 10, r.query_end = 110;
  r.target_length = 5000, r.target_start = 200, r.target_end = 300;
  r.matches = 95, r.block_length = 100, r.mapq = 60;
  r.anchor_count = 12, r.chain_score = 80, r.secondary_score = 30;
  return r;
}

// The dv tag is written only for values from 0 to 1; negative, NaN and larger values drop it. Zero
// is printed as a bare 0, other values with four decimals. A secondary record (kind 1) also loses
// its s2 tag.
TEST(Paf, UnalignedRecordsAndTheirDivergenceTag) {
  struct Case {
    float dv;
    bool reverse;
    uint8_t kind;
    const char* tail;
  };
  const Case cases[] = {
      {0.0f, false, 0, "\ttp:A:P\tcm:i:12\ts1:i:80\ts2:i:30\tdv:f:0"},
      {0.05f, true, 0, "\ttp:A:P\tcm:i:12\ts1:i:80\ts2:i:30\tdv:f:0.0500"},
      {-1.0f, false, 0, "\ttp:A:P\tcm:i:12\ts1:i:80\ts2:i:30"},
      {std::nanf(""), false, 0, "\ttp:A:P\tcm:i:12\ts1:i:80\ts2:i:30"},
      {1.5f, false, 0, "\ttp:A:P\tcm:i:12\ts1:i:80\ts2:i:30"},
      {1.0f, false, 1, "\ttp:A:S\tcm:i:12\ts1:i:80\tdv:f:1.0000"},
      // The float nearest 0.00005 lies just below it.
      {0.00005f, false, 0, "\ttp:A:P\tcm:i:12\ts1:i:80\ts2:i:30\tdv:f:0.0000"},
  };
  for (const Case& c : cases) {
    PafRecord r = base_record();
    r.divergence = c.dv;
    r.reverse = c.reverse;
    r.kind = c.kind;
    const std::string head =
        std::string("q1\t120\t10\t110\t") + (c.reverse ? "-" : "+") + "\tt1\t5000\t200\t300\t95\t100\t60";
    // Both text flags are on, yet no cg or cs may appear, because the record has no alignment.
    EXPECT_EQ(r.write(FLAG_OUT_CG | FLAG_OUT_CS, std::nullopt, std::nullopt), head + c.tail);
  }
}

TEST(Paf, AlignedRecordTags) {
  PafRecord r = base_record();
  r.alignment = PafAlignment{cig({{0, 100}}), 180, 190, 0};
  // These count towards NM as well as nn: block length 100 less 95 matches, plus 2, gives the
  // expected NM of 7.
  r.ambiguous_bases = 2;
  r.divergence = 0.0f;  // aligned records carry no dv tag
  const std::string t(100, 'A');
  const std::string head = "q1\t120\t10\t110\t+\tt1\t5000\t200\t300\t95\t100\t60\tNM:i:7\tms:i:190\tAS:i:180\tnn:i:2";
  EXPECT_EQ(r.write(0, t, t), head + "\ttp:A:P\tcm:i:12\ts1:i:80\ts2:i:30");
  EXPECT_EQ(r.write(FLAG_OUT_CG | FLAG_OUT_CS, t, t),
            head + "\ttp:A:P\tcm:i:12\ts1:i:80\ts2:i:30\tcg:Z:100M\tcs:Z::100");
  EXPECT_EQ(r.write(FLAG_OUT_CS | FLAG_CS_LONG, t, t), head + "\ttp:A:P\tcm:i:12\ts1:i:80\ts2:i:30\tcs:Z:=" + t);
  // Without the sequences cs cannot be built and is left out without an error, while cg needs only
  // the CIGAR and stays.
  EXPECT_EQ(r.write(FLAG_OUT_CG | FLAG_OUT_CS, std::nullopt, std::nullopt),
            head + "\ttp:A:P\tcm:i:12\ts1:i:80\ts2:i:30\tcg:Z:100M");
  // Strand 0 writes no ts tag, and 2 writes a minus.
  r.alignment->transcript_strand = 2;
  EXPECT_EQ(r.write(0, t, t), head + "\tts:A:-\ttp:A:P\tcm:i:12\ts1:i:80\ts2:i:30");
  EXPECT_EQ(PafRecord::unmapped("read7", 42), "read7\t42\t0\t0\t*\t*\t0\t0\t0\t0\t0\t0");
}

// Substitutions give the target letter before the query letter, insertions show query bases and
// deletions show target bases. In the last row N against N counts as a match, while A against R is
// written *ar.
TEST(Paf, DifferenceStrings) {
  struct Case {
    Cigar c;
    std::string target, query;
    const char* short_form;
    const char* long_form;
  };
  const Case cases[] = {
      {cig({{0, 16}}), "AAAAAAAAAACAAAAA", "AAAAAAAAAACGAAAA", ":11*ag:4", "=AAAAAAAAAAC*ag=AAAA"},
      {cig({{0, 2}, {1, 2}, {0, 2}}), "ACGT", "ACTTGT", ":2+tt:2", "=AC+tt=GT"},
      {cig({{0, 2}, {2, 1}, {0, 2}}), "ACCGT", "ACGT", ":2-c:2", "=AC-c=GT"},
      {cig({{0, 3}}), "ANA", "ANR", ":2*ar", "=AN*ar"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gen_cs(c.c, c.target, c.query, true), std::string("cs:Z:") + c.short_form);
    EXPECT_EQ(gen_cs(c.c, c.target, c.query, false), std::string("cs:Z:") + c.long_form);
  }
  // Covers the operation codes 0 to 9 in order, so a shifted letter table would show at once.
  EXPECT_EQ(cig({{0, 5}, {1, 1}, {2, 20}, {3, 2}, {4, 1}, {5, 1}, {6, 1}, {7, 3}, {8, 1}, {9, 1}}).to_cg_string(),
            "5M1I20D2N1S1H1P3=1X1B");
  std::string out = "x", run = "acg";
  // A run is written in upper case and then cleared. The second call thus finds it empty and must
  // add nothing, not even a zero-length item.
  flush_run(out, run, false);
  EXPECT_EQ(out, "x=ACG");
  EXPECT_TRUE(run.empty());
  flush_run(out, run, true);
  EXPECT_EQ(out, "x=ACG");
}

TEST(Paf, QueryLettersOnBothStrands) {
  // One target; regions made by hand with a plain CIGAR, so only the formatter is tested.
  const std::string t = "GATTACAGATTACAGGGCCCTTTAAACGCGATATGCA";
  const AmIdx idx = AmIdx::from_seqs(5, 5, false, {"ref"}, {t});
  MapOptions mo;
  mo.flags = FLAG_OUT_CS;
  AmReg1 r;
  r.id = r.parent = 0;
  r.target_start = 4, r.target_end = 24;
  r.alignment.emplace();
  // Packed form: the length sits above the low four bits, which hold the operation, here 0 for a
  // match of 20 bases.
  r.alignment->cigar = {20 << 4};
  const std::string aligned = t.substr(4, 20);
  struct Case {
    bool reverse;
    std::string query;
    std::string cs;
  };
  std::string with_r = aligned;
  with_r[3] = 'R';
  // Difference strings are in lower case. The target base at offset 3 is G, so the expected text
  // is :3*gr:16, and 3 + 1 + 16 covers the 20 bases.
  const std::string t3(1, static_cast<char>(std::tolower(aligned[3])));
  const Case cases[] = {
      {false, "xx" + aligned + "yy", "cs:Z::20"},
      {true, "xx" + revcomp(aligned) + "yy", "cs:Z::20"},
      {false, "xx" + with_r + "yy", "cs:Z::3*" + t3 + "r:16"},
  };
  for (const Case& c : cases) {
    // Letter case in the query must not matter: lower-case reads have to give the same text.
    for (const bool lower : {false, true}) {
      std::string q = c.query;
      if (lower)
        for (char& ch : q) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      r.reverse = c.reverse;
      // The flanks are two bases on each side, so the same coordinates hold for both strands.
      r.query_start = 2, r.query_end = 22;
      const auto lines = format_paf(idx, mo, "q", q, {r});
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(std::string("\t") + c.cs), std::string::npos) << lines[0];
    }
  }
  // On the reverse strand an R becomes N after complementing.
  std::string rq = revcomp(aligned);
  // Reversal maps offset 16 of 20 to 19 - 16 = 3, the same target base as in the forward case.
  rq[16] = 'R';  // pairs with target base 3
  r.reverse = true;
  const auto lines = format_paf(idx, mo, "q", "xx" + rq + "yy", {r});
  EXPECT_NE(lines[0].find("\tcs:Z::3*" + t3 + "n:16"), std::string::npos) << lines[0];
  // A query without regions still gives one line, the unmapped form, rather than an empty result.
  EXPECT_EQ(format_paf(idx, mo, "q", "ACGT", {}), std::vector<std::string>{"q\t4\t0\t0\t*\t*\t0\t0\t0\t0\t0\t0"});
}

}  // namespace
}  // namespace orvan::anchormap
