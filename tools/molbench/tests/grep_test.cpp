/*
 * Runs the grep command on in-memory FASTA and FASTQ text and compares the selected records, the
 * counts and the error text. Each test builds a GrepOpts, hands it to a helper that calls
 * run_grep_files on all inputs, and often reduces the output to record names. The matching itself
 * is checked against plain window-by-window comparison, and a threaded run against a
 * single-threaded one. The configuration is global, so tests that run the command install theirs
 * first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/grep_cmd.hpp"
#include "../molbench-core/src/commands/list_values.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

// Returns what was written even when the run fails, so a test can check the records that came out
// before an error.
std::string grep(const std::vector<std::string>& texts, const GrepOpts& o, std::string* error = nullptr) {
  return testing::capture_all(
      "molbench_grep_", texts,
      [&](std::vector<std::unique_ptr<LineReader>>& inputs, OutputWriter& out) { run_grep_files(inputs, out, o); },
      error);
}

GrepOpts seq_opts(std::vector<std::string> patterns) {
  GrepOpts o;
  o.pattern = std::move(patterns);
  o.by_seq = true;
  o.id_regexp = "^(\\S+)\\s?";
  return o;
}

// The names of the selected FASTA records, one line each.
std::string names(const std::string& fasta) {
  // Each name is followed by one blank, so "f r " means two records. FASTQ headers are not found,
  // as the search looks for '>' alone. A last header without a newline sets at to npos, which ends
  // the loop.
  std::string out;
  std::size_t at = 0;
  while ((at = fasta.find('>', at)) != std::string::npos) {
    const std::size_t nl = fasta.find('\n', at);
    out += fasta.substr(at + 1, nl - at - 1) + " ";
    at = nl;
  }
  return out;
}

TEST(Grep, SequencePatternsOnBothStrands) {
  testing::install_config(0);
  struct Case {
    const char* what;
    std::string in;
    std::string pattern;
    std::uint64_t mm;
    bool positive, circular, degenerate;
    std::string expect;
  };
  const std::string strands = ">f\nGGTACGGG\n>r\nCCCGTACC\n>n\nGGGGGGGG\n";
  // Reverse-strand cases hold the pattern in the reverse complement: CCCGTACC turns into GGTACGGG,
  // which contains TACG, and GGCGTTGG into CCAACGCC, where AACG is one change from AACC. Y stands
  // for C or T, so ACYT takes ACCT but not AGGT. On the ring, CGTTTTTA reads TA and then CGT
  // across its end, which makes TACGT.
  const Case cases[] = {
      {"exact, both strands", strands, "TACG", 0, false, false, false, "f r "},
      {"exact, forward only", strands, "TACG", 0, true, false, false, "f "},
      {"mismatch at the last base", ">x\nCCCCACGA\n>y\nCCCCCCCC\n", "ACGT", 1, true, false, false, "x "},
      {"last base differs, no mismatch allowed", ">x\nCCCCACGA\n", "ACGT", 0, true, false, false, ""},
      {"mismatch at the first base", ">x\nTCGTCCCC\n>y\nCCCCCCCC\n", "ACGT", 1, true, false, false, "x "},
      {"two mismatches, one allowed", ">x\nTCGACCCC\n", "ACGT", 1, true, false, false, ""},
      {"mismatch on the reverse strand", ">x\nGGCGTTGG\n", "AACC", 1, false, false, false, "x "},
      {"reverse strand left out", ">x\nGGCGTTGG\n", "AACC", 1, true, false, false, ""},
      {"degenerate code", ">x\nCCACCTCC\n>y\nCCAGGTCC\n>z\nCCAACTCC\n", "ACYT", 0, true, false, true, "x "},
      {"degenerate code on the reverse strand", ">x\nGGAGGTGG\n", "ACYT", 0, false, false, true, "x "},
      {"across the end of a circular sequence", ">c\nCGTTTTTA\n>l\nGGGGGGGG\n", "TACGT", 0, true, true, false, "c "},
      {"linear sequence: no wrap", ">c\nCGTTTTTA\n", "TACGT", 0, true, false, false, ""},
      {"pattern longer than the sequence", ">c\nACG\n", "ACGT", 1, true, false, false, ""},
  };
  for (const auto& c : cases) {
    GrepOpts o = seq_opts({c.pattern});
    o.max_mismatch = c.mm;
    o.only_positive_strand = c.positive;
    o.circular = c.circular;
    o.degenerate = c.degenerate;
    EXPECT_EQ(names(grep({c.in}, o)), c.expect) << c.what;
  }
}

TEST(Grep, HammingAgreesWithBruteForce) {
  // Every window compared in full, against the early-stopping kernel.
  const std::string text = "ACGTTGCAAGGCTTACGATCGGATCCATGACGTAGCTAGCTTAGGCATCG";
  // The last pattern is the whole text plus one letter, so it has no window and must fail for
  // every k. CATCGA would match at the end of the text if one more letter were there, which tests
  // the bound of the last window.
  const std::string pats[] = {"ACGT", "TTTT",   "GGATCC",
                              "A",    "CATCGA", "ACGTTGCAAGGCTTACGATCGGATCCATGACGTAGCTAGCTTAGGCATCGA"};
  for (const auto& p : pats)
    for (std::uint64_t k = 0; k < 4; ++k) {
      bool brute = false;
      for (std::size_t o = 0; p.size() <= text.size() && o + p.size() <= text.size(); ++o) {
        std::uint64_t d = 0;
        for (std::size_t i = 0; i < p.size(); ++i) d += text[o + i] != p[i];
        brute = brute || d <= k;
      }
      EXPECT_EQ(search::hamming_any(text, p, k), brute) << p << " k=" << k;
    }
}

TEST(Grep, IdentifiersNamesCountsAndCopies) {
  testing::install_config(0);
  const std::string in = ">Seq1 first\nAC\n>seq2 second\nGG\n>empty\n\n>seq1 again\nTT\n";
  GrepOpts o;
  o.id_regexp = "^(\\S+)\\s?";
  o.pattern = {"seq1"};
  // Identifiers have to match as a whole and in case, so Seq1 is left out until ignore_case is
  // set.
  EXPECT_EQ(names(grep({in}, o)), "seq1 again ");
  o.ignore_case = true;
  EXPECT_EQ(names(grep({in}, o)), "Seq1 first seq1 again ");
  o.ignore_case = false;
  o.by_name = true;
  o.pattern = {"seq2 second"};
  EXPECT_EQ(names(grep({in}, o)), "seq2 second ");
  // An identifier given twice: two copies with -D, counted twice with -C -D.
  o = GrepOpts{};
  o.id_regexp = "^(\\S+)\\s?";
  o.pattern = {"seq2", "seq2"};
  o.allow_duplicated_patterns = true;
  EXPECT_EQ(grep({in}, o), ">seq2 second\nGG\n>seq2 second\nGG\n");
  o.count = true;
  EXPECT_EQ(grep({in}, o), "2\n");
  // Inverted count: records with a sequence that do not match (the empty one is never counted).
  o.allow_duplicated_patterns = false;
  o.invert_match = true;
  EXPECT_EQ(grep({in}, o), "2\n");
  // No pattern at all selects nothing, and everything with a sequence when inverted.
  o = GrepOpts{};
  o.count = true;
  EXPECT_EQ(grep({in}, o), "0\n");
  o.invert_match = true;
  EXPECT_EQ(grep({in}, o), "3\n");
}

// A pattern file saved with CR LF or old Mac line ends (a lone CR ending each line) gives its LF
// twin's patterns; in a file with LFs a CR inside a line is a byte of its pattern.
TEST(Grep, PatternFileOfEveryLineEnd) {
  testing::install_config(0);
  const std::string in = ">seq1 first\nAC\n>seq2\nGG\n>seq3\nTT\n>s\rq\nCC\n";
  const auto path = std::filesystem::temp_directory_path() / ("molbench_grep_pats_" + std::to_string(::getpid()));
  const auto with = [&](const std::string& pats) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before grep opens it. Binary mode keeps the CR bytes as given.
    std::ofstream(path, std::ios::binary) << pats;
    GrepOpts o;
    o.id_regexp = "^(\\S+)\\s?";
    o.pattern_file = path.string();
    return names(grep({in}, o));
  };
  EXPECT_EQ(with("seq1\nseq3\n"), "seq1 first seq3 ");
  EXPECT_EQ(with("seq1\r\nseq3\r\n"), "seq1 first seq3 ");
  EXPECT_EQ(with("seq1\rseq3\r"), "seq1 first seq3 ");
  EXPECT_EQ(with("seq1\rseq3"), "seq1 first seq3 ");
  // The names come out in the order of the input records, not in that of the pattern file, which
  // lists seq2 last.
  EXPECT_EQ(with("s\rq\nseq2\n"), "seq2 s\rq ");
  std::filesystem::remove(path);
}

TEST(Grep, DeleteMatchedStopsReading) {
  testing::install_config(0);
  GrepOpts o;
  o.id_regexp = "^(\\S+)\\s?";
  // The comma makes two patterns, a and b. Each is dropped at its first match, so the second @a is
  // not selected, and once both are gone the rest of the first input and the whole second input,
  // with its own >a, add nothing.
  o.pattern = {"a,b"};
  o.delete_matched = true;
  // The broken record after the last wanted one is never read.
  EXPECT_EQ(grep({"@a\nAC\n+\nII\n@a\nGG\n+\nII\n@b\nTT\n+\nII\n@broken\nAAAA\n", ">a\nCC\n"}, o),
            "@a\nAC\n+\nII\n@b\nTT\n+\nII\n");
}

TEST(Grep, RegionsAndFormats) {
  testing::install_config(60);
  GrepOpts o = seq_opts({"TAC"});
  // Negative positions count from the end, so only the last three bases are searched: TAC in x,
  // GGG in y.
  o.region = "-3:-1";
  o.only_positive_strand = true;
  EXPECT_EQ(names(grep({">x\nACGTAC\n>y\nTACGGG\n"}, o)), "x ");
  // A region that starts behind the last base selects nothing and is no error.
  o.region = "7:9";
  EXPECT_EQ(names(grep({">x\nACGTAC\n"}, o)), "");
  // A region is 1-based with its end included, the span 0-based with its end excluded. For 3 to
  // 100 on six letters the start becomes 3 - 1 = 2 and the end is cut to 6.
  EXPECT_EQ(grep_region_span(3, 100, 6), std::make_optional(std::make_pair<std::size_t, std::size_t>(2, 6)));
  // FASTQ stays FASTQ and unwrapped, FASTA is rewrapped at the line width.
  o = seq_opts({"AAAA"});
  const std::string fq = "@q\n" + std::string(70, 'A') + "\n+\n" + std::string(70, 'I') + "\n";
  const std::string fa = ">f\n" + std::string(70, 'A') + "\n";
  EXPECT_EQ(grep({fq, fa}, o), fq + ">f\n" + std::string(60, 'A') + "\n" + std::string(10, 'A') + "\n");
  // A truncated FASTQ record fails after the records before it were written.
  std::string err;
  EXPECT_EQ(grep({"@a\nAAAA\n+\nIIII\n@b\nAAAA\n"}, o, &err), "@a\nAAAA\n+\nIIII\n");
  EXPECT_EQ(err, "fastx: unequal sequence and quality");
}

TEST(Grep, RefusedOptionsAndPatterns) {
  testing::install_config(0);
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_grepf_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The files differ in what a line may hold. Here the empty lines are skipped and the CRs
  // removed, which leaves ACGT and TTTT. In latin1.txt the byte e9 starts a sequence that never
  // continues, and c0 af spells a one-byte character in two, so both are invalid UTF-8. The pair
  // c3 a9 is valid and gets as far as the letter check.
  std::ofstream(dir / "crlf.txt") << "ACGT\r\n\r\n\nTTTT\r\n";
  std::ofstream(dir / "blank.txt") << "\n\r\n";
  std::ofstream(dir / "latin1.txt") << "ACGT\n\xe9\n";
  std::ofstream(dir / "overlong.txt") << "ACGT\n\xc0\xaf\n";
  std::ofstream(dir / "utf8.txt") << "ACGT\n\xc3\xa9\n";
  struct Case {
    const char* what;
    std::function<void(GrepOpts&)> set;
    std::string error;
    std::string out;
  };
  const std::string in = ">x\nACGTAC\n>y\nCCCC\n";
  const Case cases[] = {
      {"degenerate with mismatches", [](GrepOpts& o) { o.degenerate = true, o.max_mismatch = 1; },
       "flag -r (--use-regexp) or -d (--degenerate) not allowed when giving flag -m (--max-mismatch)", ""},
      {"expression with mismatches", [](GrepOpts& o) { o.use_regexp = true, o.max_mismatch = 1; },
       "flag -r (--use-regexp) or -d (--degenerate) not allowed when giving flag -m (--max-mismatch)", ""},
      {"degenerate and expression", [](GrepOpts& o) { o.degenerate = true, o.use_regexp = true; },
       "could not give both flags -d (--degenerate) and -r (--use-regexp)", ""},
      {"mismatches one above the pattern length", [](GrepOpts& o) { o.pattern = {"AC"}, o.max_mismatch = 3; },
       "mismatch should be <= length of sequence: AC", ""},
      // As many mismatches as the pattern has letters: accepted, and any stretch of its length matches.
      {"mismatches equal to the pattern length", [](GrepOpts& o) { o.pattern = {"AC"}, o.max_mismatch = 2; }, "", in},
      {"illegal letters", [](GrepOpts& o) { o.pattern = {"AC1"}; }, "illegal DNA/RNA/Protein sequence: AC1", ""},
      {"bad expression", [](GrepOpts& o) { o.use_regexp = true, o.pattern = {"AC("}; }, "error parsing regexp: ", ""},
      {"region of one number", [](GrepOpts& o) { o.region = "5"; },
       "invalid region: 5. type \"molbench grep -h\" for more examples", ""},
      {"region with a zero", [](GrepOpts& o) { o.region = "0:5"; }, "both start and end should not be 0", ""},
      {"region from the end to a start", [](GrepOpts& o) { o.region = "-5:3"; }, "when start < 0, end should not > 0",
       ""},
      {"region not a number", [](GrepOpts& o) { o.region = "a1:5"; }, "strconv.Atoi: parsing \"a1\": invalid syntax",
       ""},
      {"region out of range", [](GrepOpts& o) { o.region = "1:99999999999999999999"; },
       "strconv.Atoi: parsing \"99999999999999999999\": value out of range", ""},
      {"pattern file with empty and CRLF lines", [&](GrepOpts& o) { o.pattern_file = (dir / "crlf.txt").string(); }, "",
       ">x\nACGTAC\n"},
      {"pattern file of blank lines", [&](GrepOpts& o) { o.pattern_file = (dir / "blank.txt").string(); }, "", ""},
      // A line that is no UTF-8 text is the read error in its own words; its UTF-8 twin is a pattern.
      {"pattern file not UTF-8", [&](GrepOpts& o) { o.pattern_file = (dir / "latin1.txt").string(); },
       "stream did not contain valid UTF-8", ""},
      {"pattern file with an overlong form", [&](GrepOpts& o) { o.pattern_file = (dir / "overlong.txt").string(); },
       "stream did not contain valid UTF-8", ""},
      {"pattern file in UTF-8", [&](GrepOpts& o) { o.pattern_file = (dir / "utf8.txt").string(); },
       "illegal DNA/RNA/Protein sequence: \xc3\xa9", ""},
      {"missing pattern file", [&](GrepOpts& o) { o.pattern_file = (dir / "none.txt").string(); },
       "stat " + (dir / "none.txt").string() + ": no such file or directory", ""},
  };
  for (const auto& c : cases) {
    // Each case changes this working search for ACGT, which would select x alone, so an error
    // comes from the option under test.
    GrepOpts o = seq_opts({"ACGT"});
    c.set(o);
    std::string err;
    const std::string out = grep({in}, o, &err);
    // Only the beginning of the message is compared, because the text after "error parsing regexp:
    // " depends on the regular expression library.
    EXPECT_EQ(err.substr(0, c.error.size()), c.error) << c.what;
    // An empty expected text is a prefix of any message, so without this check a case that should
    // succeed would also pass with an error.
    EXPECT_EQ(err.empty(), c.error.empty()) << c.what << ": " << err;
    EXPECT_EQ(out, c.out) << c.what;
  }
  std::filesystem::remove_all(dir);
}

TEST(Grep, PatternSplittingAndDegenerateText) {
  EXPECT_EQ(grep_split_patterns({"A,\"B,C\""}), (std::vector<std::string>{"A", "B,C"}));
  EXPECT_EQ(grep_split_patterns({"\"a\"\"b\""}), (std::vector<std::string>{"a\"b"}));
  // Splitting follows CSV quoting and knows nothing of braces, so the repeat count A{2,} falls
  // into two pieces unless it is quoted. In spite of its name, the check below tells such pieces
  // apart by a brace without its partner: it is true for "A{2" and "}" and false for the whole
  // "A{2,}".
  EXPECT_EQ(grep_split_patterns({"A{2,}"}), (std::vector<std::string>{"A{2", "}"}));
  EXPECT_EQ(grep_split_patterns({""}), (std::vector<std::string>{""}));
  EXPECT_TRUE(has_unquoted_comma("A{2"));
  EXPECT_TRUE(has_unquoted_comma("}"));
  EXPECT_FALSE(has_unquoted_comma("A{2,}"));
  EXPECT_EQ(grep_degenerate_text("TTN", false), "[TU][TU][ACGTU]");
  EXPECT_EQ(grep_degenerate_text("ACDJXZ", true), "acd[il][a-z][qe]");
  EXPECT_EQ(grep_degenerate_text("BOU", true), "BOU");
}

}  // namespace
}  // namespace orvan::molbench

namespace orvan::molbench {
namespace {

TEST(Grep, ThreadsKeepOrderAndResult) {
  // Enough records for several batches tested side by side; output identical to one thread.
  std::string in;
  std::uint64_t state = 5;
  auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  for (int i = 0; i < 20000; ++i) {
    in += ">r" + std::to_string(i) + "\n";
    for (int j = 0; j < 40; ++j) in.push_back("ACGT"[next() % 4]);
    in += "\n";
  }
  std::string outs[2];
  // Both runs get the same options and the same two inputs, so the thread count is the one
  // difference between the stored results.
  for (const std::int64_t threads : {1, 4}) {
    RawFlags r;
    r.threads = threads;
    r.line_width = 0;
    config::install(Config::from_raw(r, true));
    GrepOpts o = seq_opts({"ACGTA", "TTGCA"});
    o.max_mismatch = 1;
    outs[threads == 4] = grep({in, in}, o);
  }
  EXPECT_EQ(outs[0], outs[1]);
  EXPECT_GT(outs[0].size(), 1000u);
  // Puts the shared configuration back, so later tests do not inherit the four threads.
  testing::install_config(0);
}

}  // namespace
}  // namespace orvan::molbench

namespace orvan::molbench {
namespace {

TEST(Grep, ManySequencePatternsAgreeWithBruteForce) {
  // Several patterns go through seeds; each record is checked here window by window on both
  // strands.
  testing::install_config(0);
  std::uint64_t state = 17;
  auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  std::vector<std::string> seqs;
  for (int i = 0; i < 400; ++i) {
    std::string s;
    // Records have 5 to 64 bases, so some are shorter than the patterns and have no window for
    // them.
    const std::size_t n = 5 + next() % 60;
    for (std::size_t j = 0; j < n; ++j) s.push_back("ACGT"[next() % 4]);
    seqs.push_back(s);
  }
  std::vector<std::string> pats;
  for (int p = 0; p < 8; ++p) {
    const std::string& from = seqs[next() % seqs.size()];
    const std::size_t m = std::min<std::size_t>(from.size(), 9 + next() % 8);
    std::string q = from.substr(0, m);
    // Overwrites one letter, by chance sometimes with itself, so each pattern lies at most one
    // change away from the record it was cut from.
    q[next() % m] = "ACGT"[next() % 4];
    pats.push_back(q);
  }
  std::string in;
  for (std::size_t i = 0; i < seqs.size(); ++i) in += ">s" + std::to_string(i) + "\n" + seqs[i] + "\n";
  for (std::uint64_t round = 0; round < 6; ++round) {
    // k runs through 0, 1 and 2 twice, first with all eight patterns and from round 3 on with the
    // first one alone.
    const std::uint64_t k = round % 3;
    if (round == 3) pats.resize(1);  // a single pattern with mismatches goes through seeds too
    std::string expect;
    for (std::size_t i = 0; i < seqs.size(); ++i) {
      bool hit = false;
      // Searching the reverse complement for the pattern is the same as searching the record for
      // the pattern's reverse complement, so both strands are covered without turning the
      // patterns.
      for (const std::string& t : {seqs[i], reverse_complement(seqs[i])})
        for (const auto& q : pats)
          for (std::size_t o = 0; !hit && o + q.size() <= t.size(); ++o) {
            std::uint64_t d = 0;
            for (std::size_t j = 0; j < q.size(); ++j) d += t[o + j] != q[j];
            // The inner loop stops at the first hit, which keeps hit from being overwritten by a
            // later window that does not match.
            hit = d <= k;
          }
      if (hit) expect += ">s" + std::to_string(i) + "\n" + seqs[i] + "\n";
    }
    GrepOpts o = seq_opts(pats);
    o.max_mismatch = k;
    EXPECT_EQ(grep({in}, o), expect) << "k=" << k;
    // With one or more mismatches allowed, the record a pattern was cut from must match, so an
    // empty expectation would mean the test checks nothing. With none allowed, the overwritten
    // letters may leave no hit at all.
    EXPECT_TRUE(k == 0 || !expect.empty()) << "k=" << k;
  }
}

}  // namespace
}  // namespace orvan::molbench
