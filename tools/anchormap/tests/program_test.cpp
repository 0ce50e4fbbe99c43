// The anchormap program end to end: contigs cut from the demo reference, with their edits found
// again; refusals. The demo long reads are mapped in realdata_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "program_fixture.hpp"
#include "orvan/base/text_forms.hpp"

namespace {

using anchormap_test::kData;
using anchormap_test::paf_rows;
using anchormap_test::Program;
using anchormap_test::quote;
using anchormap_test::Result;
using anchormap_test::revcomp;
using anchormap_test::run;
using anchormap_test::slurp;
using anchormap_test::tag;
namespace fs = std::filesystem;

// Each contig gives one row, in the order written, so rows, pieces and deletion_at share one
// index. The expected columns are computed from the edits made here, not copied from an earlier
// output.
TEST_F(Program, ContigsCutFromTheReference) {
  // Pieces of the real plasmids with a substitution and a 2-base deletion, on both strands.
  std::ofstream fa(dir_ / "contigs.fasta");
  // A half-open, 0-based stretch of reference tid. rev says that the contig is written reverse
  // complemented; the edits are made before that, in forward orientation.
  struct Piece {
    size_t tid, start, len;
    bool rev;
  };
  std::vector<Piece> pieces;
  for (size_t t = 0; t < seqs_.size(); ++t) {
    // Leaves at least 1000 reference bases on either side: a sequence of 7000 gives 5000, cut from
    // 1000 to 6000. Every sequence must be longer than 2000, as the subtraction is unsigned, and
    // long enough to hold the edits near 3000.
    const size_t len = std::min<size_t>(6000, seqs_[t].size() - 2000);
    pieces.push_back({t, 1000, len, t % 2 == 1});
  }
  std::vector<size_t> deletion_at;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    std::string s = seqs_[p.tid].substr(p.start, p.len);
    // The new base must differ from the old one, or there would be no substitution to find.
    s[1500] = s[1500] == 'A' ? 'C' : 'A';
    // Dropping s[d] and s[d + 1] equals dropping the pair one to the left whenever s[d - 1] == s[d
    // + 1]. In GCACT, removing AC or CA leaves the same GCT, so d moves on until its gap cannot
    // slide left.
    size_t d = 3000;
    while (s[d - 1] == s[d + 1]) ++d;  // a deletion with one leftmost place
    s.erase(d, 2);
    // The substitution keeps the length, so d is also the number of reference bases aligned before
    // the gap.
    deletion_at.push_back(d);
    fa << ">contig_" << i << " made by hand\n" << (p.rev ? revcomp(s) : s) << "\n";
  }
  // Flushes the contigs before the program opens the file by its path.
  fa.close();
  const fs::path out = dir_ / "contigs.paf";
  ASSERT_EQ(run("-x asm5 --cs " + quote((kData / "reference.fasta").string()) + " " +
                    quote((dir_ / "contigs.fasta").string()) + " -o " + quote(out.string()),
                dir_)
                .status,
            0);
  const auto rows = paf_rows(slurp(out));
  ASSERT_EQ(rows.size(), pieces.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& f = rows[i];
    const Piece& p = pieces[i];
    const size_t len = p.len, d = deletion_at[i];
    SCOPED_TRACE(f[0]);
    EXPECT_EQ(f[0], "contig_" + std::to_string(i));
    // The contig is two bases shorter than its piece, and columns 2 and 3 require it to be aligned
    // from end to end, with no clipping at the edits.
    EXPECT_EQ(f[1], std::to_string(len - 2));
    EXPECT_EQ(f[2], "0");
    EXPECT_EQ(f[3], std::to_string(len - 2));
    EXPECT_EQ(f[4], p.rev ? "-" : "+");
    EXPECT_EQ(f[5], names_[p.tid]);
    EXPECT_EQ(f[7], std::to_string(p.start));
    // The deleted bases still count on the target, so the interval keeps the full length.
    EXPECT_EQ(f[8], std::to_string(p.start + len));
    // Two bases deleted and one substituted: a piece of 6000 has 5997 matches in an alignment
    // block of 6000 columns.
    EXPECT_EQ(f[9], std::to_string(len - 3));
    EXPECT_EQ(f[10], std::to_string(len));
    // The CIGAR follows the target's forward strand, so d holds for reversed contigs too. M also
    // covers the substitution: length 6000 and d = 3000 give 3000M2D2998M.
    EXPECT_EQ(tag(f, "cg:Z:"), std::to_string(d) + "M2D" + std::to_string(len - d - 2) + "M");
    const std::string cs = tag(f, "cs:Z:");
    EXPECT_EQ(cs.substr(0, 6), ":1500*");
    // Matches between the substitution at 1500 and the gap run from 1501 to d - 1; d = 3000 gives
    // ":1499-".
    EXPECT_NE(cs.find(":" + std::to_string(d - 1501) + "-"), std::string::npos) << cs;
  }
}

// A read from a unit repeated 400 times: every seed occurs 400 times, which the short-read preset's own
// bound (1000) keeps and the general default (100) drops.
TEST_F(Program, ShortReadPresetKeepsItsSeedOccurrenceBound) {
  std::string unit;
  unsigned x = 12345;
  for (int i = 0; i < 300; ++i) {
    // A fixed start makes the unit the same on every run. The low bits of such a generator repeat
    // after a few steps, so the base is taken from bits 16 and 17.
    x = x * 1103515245u + 12345u;
    unit += "ACGT"[(x >> 16) & 3];
  }
  std::string genome;
  for (int i = 0; i < 400; ++i) genome += unit;
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // program runs.
  std::ofstream(dir_ / "repeat.fa") << ">rep\n" << genome << "\n";
  std::ofstream(dir_ / "read.fa") << ">r\n" << unit.substr(50, 150) << "\n";
  struct Case {
    std::string options;
    bool mapped;
  };
  // A given --max-seed-occ wins over preset and default alike; 400 occurrences lie above 100 and
  // below 500 and 1000.
  const Case cases[] = {
      {"-x sr", true}, {"-x sr --max-seed-occ 100", false}, {"-x sr --max-seed-occ 500", true},
      {"", false},     {"--max-seed-occ 1000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const fs::path paf = dir_ / "rep.paf";
    const Result r = run(c.options + " " + quote((dir_ / "repeat.fa").string()) + " " +
                             quote((dir_ / "read.fa").string()) + " -o " + quote(paf.string()),
                         dir_);
    // All cases write the same path, so a failed run must stop here before an earlier case's rows
    // are read as its own.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = slurp(paf);
    EXPECT_EQ(text.find("\trep\t") != std::string::npos, c.mapped) << text;
  }
}

// Status 1 goes with a bad preset name or file, status 2 with a malformed command line: one
// operand missing, or zero threads.
TEST_F(Program, Refusals) {
  const std::string ref = quote((kData / "reference.fasta").string());
  struct Case {
    std::string args;
    int status;
    const char* message;
  };
  const std::string out = " -o " + quote((dir_ / "x.paf").string());
  const Case cases[] = {
      {"-x nosuch " + ref + " " + ref + out, 1, "unknown preset 'nosuch'"},
      {ref + " " + quote((dir_ / "missing.fa").string()) + out, 1, "missing.fa"},
      {ref + " " + ref + " -o " + ref, 1, "reference.fasta"},
      {ref + out, 2, ""},
      {"-t 0 " + ref + " " + ref + out, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args, dir_);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // None of the four refused runs that name x.paf may leave it behind, and the run whose output is
  // its own reference must not have removed that file.
  EXPECT_FALSE(fs::exists(dir_ / "x.paf"));
  EXPECT_TRUE(fs::exists(kData / "reference.fasta"));
  // An empty query gets its unmapped line.
  std::ofstream(dir_ / "empty.fa") << ">nothing\n\n>short\nACGT\n";
  ASSERT_EQ(
      run(ref + " " + quote((dir_ / "empty.fa").string()) + " -o " + quote((dir_ / "e.paf").string()), dir_).status, 0);
  EXPECT_EQ(slurp(dir_ / "e.paf"),
            "nothing\t0\t0\t0\t*\t*\t0\t0\t0\t0\t0\t0\nshort\t4\t0\t0\t*\t*\t0\t0\t0\t0\t0\t0\n");
}

// A blank, a tab or a CR inside a sequence line of the reference or of the contigs is no base:
// the PAF lines over 20 kb of a finished genome (Staphylococcus aureus N315) are the clean files'.
// The valid twins (CR LF line ends, no final line end) read alike.
TEST(ProgramLines, BlanksInsideSequenceLinesMoveNoPlace) {
  // This test has no fixture, so it makes its own folder; the process id keeps parallel runs
  // apart.
  const fs::path dir = fs::temp_directory_path() / ("anchormap_blanks_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string reference =
      slurp(fs::path(ORVAN_SOURCE_DIR) / "tools/contigscreen/tests/data/N315_NC_002745.2_49406-69405.fa");
  ASSERT_GT(reference.size(), 20000u);
  std::string bases;
  for (std::size_t at = reference.find('\n') + 1; at < reference.size(); ++at)
    if (reference[at] != '\n') bases += reference[at];
  ASSERT_EQ(bases.size(), 20000u);
  // Two contigs in 60-base lines: one on the plus strand with a substitution, one reversed.
  std::string first = bases.substr(3000, 5000), second = revcomp(bases.substr(11000, 6000));
  first[2000] = first[2000] == 'A' ? 'C' : 'A';
  std::string contigs;
  for (const auto& [name, s] : {std::pair<std::string, std::string>{"plus", first}, {"minus", second}}) {
    contigs += ">" + name + " cut\n";
    // substr stops at the end of the text: 5000 bases give 83 full lines and one of 20.
    for (std::size_t at = 0; at < s.size(); at += 60) contigs += s.substr(at, 60) + "\n";
  }
  // Every case uses the same file names, so whole outputs can be compared. Binary mode keeps CR LF
  // as given. The status check is an EXPECT because ASSERT macros cannot be used in a function
  // that returns a value.
  const auto paf = [&](const std::string& ref, const std::string& query) {
    std::ofstream(dir / "ref.fa", std::ios::binary) << ref;
    std::ofstream(dir / "contigs.fa", std::ios::binary) << query;
    const Result r = run("-x asm5 --cs " + quote((dir / "ref.fa").string()) + " " +
                             quote((dir / "contigs.fa").string()) + " -o " + quote((dir / "out.paf").string()),
                         dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return slurp(dir / "out.paf");
  };
  const std::string expected = paf(reference, contigs);
  const auto rows = paf_rows(expected);
  ASSERT_EQ(rows.size(), 2u) << expected;
  // The clean run is first checked against the known cuts, so that agreement among the cases means
  // agreement with the right places. A blank counted as a base would raise the target length above
  // 20000.
  EXPECT_EQ(rows[0][6] + " " + rows[0][7] + " " + rows[0][8] + " " + rows[0][4], "20000 3000 8000 +");
  EXPECT_EQ(rows[1][6] + " " + rows[1][7] + " " + rows[1][8] + " " + rows[1][4], "20000 11000 17000 -");
  using orvan::base::text_forms::crlf, orvan::base::text_forms::inserted, orvan::base::text_forms::unterminated;
  const std::string ref_blanks = inserted(inserted(inserted(reference, 10, 20, " "), 150, 33, "\t"), 200, 5, "\r");
  const std::string contig_blanks = inserted(inserted(inserted(contigs, 10, 20, " "), 90, 33, "\t"), 120, 5, "\r");
  const std::tuple<const char*, std::string, std::string> cases[] = {
      {"reference with a blank, a tab and a CR", ref_blanks, contigs},
      {"contigs with a blank, a tab and a CR", reference, contig_blanks},
      {"CR LF", crlf(reference), crlf(contigs)},
      {"no final line end", unterminated(reference), unterminated(contigs)},
      {"blanks, CR LF, no final line end", unterminated(crlf(ref_blanks)), unterminated(crlf(contig_blanks))},
  };
  for (const auto& [what, ref, query] : cases) EXPECT_EQ(paf(ref, query), expected) << what;
  fs::remove_all(dir);
}

}  // namespace
