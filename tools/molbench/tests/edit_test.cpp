// The replace and mutate commands on files: placeholders, the key-value table, record filters,
// edits of sequences and their refusals.
#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/mutate_cmd.hpp"
#include "../molbench-core/src/commands/replace_cmd.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

namespace fs = std::filesystem;

class Edit : public testing::FolderTest {
 protected:
  Edit() : FolderTest("molbench_edit_") {}
  void SetUp() override {
    // GoogleTest calls just this override, so the base's own set-up has to be called from here.
    FolderTest::SetUp();
    testing::install_config(60);
  }
  // Runs a command body in this process and returns the text it wrote. The reader that capture
  // supplies is left unused, because the bodies take their input files by name. Tests of refusals
  // pass an error string to receive the message.
  template <typename Opts, typename Run>
  std::string run(const std::vector<std::string>& inputs, const Opts& o, Run body, std::string* error) {
    return testing::capture(
        {""}, [&](LineReader&, OutputWriter& out) { body(inputs, out, o); }, error);
  }
  std::string replace(const std::vector<std::string>& inputs, const ReplaceOpts& o, std::string* error = nullptr) {
    return run(inputs, o, run_replace_files, error);
  }
  std::string mutate(const std::vector<std::string>& inputs, const MutateOpts& o, std::string* error = nullptr) {
    return run(inputs, o, run_mutate_files, error);
  }
};

ReplaceOpts repl(std::string pattern, std::string replacement) {
  ReplaceOpts o;
  o.pattern = std::move(pattern);
  o.replacement = std::move(replacement);
  // The tests compare the text that capture returns, not a file of this name.
  o.out_file = "out.fa";
  return o;
}

TEST_F(Edit, ReplaceNamesWithPlaceholders) {
  const std::string in = write("reads.fa.gz.txt", ">a x\nAC\n>b y\nGG\n");
  ReplaceOpts o = repl("^(\\w+)", "s{nr}_{fbne}_$1");
  o.nr_width = 3;
  // {nr} counts from 1 again in each input file, so the same file given twice yields 001, 002,
  // 001, 002. {fbne} is cut at the first dot: reads.fa.gz.txt gives reads.
  EXPECT_EQ(replace({in, in}, o),
            ">s001_reads_a x\nAC\n>s002_reads_b y\nGG\n>s001_reads_a x\nAC\n>s002_reads_b y\nGG\n");
  // Placeholders are known in all lower or all upper case; the mixed {Fn} stays as text. {FN}
  // gives the path as it was passed in.
  EXPECT_EQ(replace({in}, repl(" .*", " {FN}|{Fn}")), ">a " + in + "|{Fn}\nAC\n>b " + in + "|{Fn}\nGG\n");
  EXPECT_EQ(replace({in}, repl("x|y", "")), ">a \nAC\n>b \nGG\n");
  // A "$" in a file name stays a dollar sign.
  const std::string dollar = write("a$1.fa", ">r\nA\n");
  // Were the file name read as part of the template, $1 would name a group that the pattern "r"
  // does not have, and the record would be called a.fa.
  EXPECT_EQ(replace({dollar}, repl("r", "{fbn}")), ">a$1.fa\nA\n");
  // FASTQ names are edited, sequences and qualities kept.
  EXPECT_EQ(replace({write("q.fq", "@r1\nACGT\n+\nIIII\n")}, repl("r", "read")), "@read1\nACGT\n+\nIIII\n");
}

TEST_F(Edit, ReplaceWithKeyValueTable) {
  const std::string in = write("in.fa", ">k1 one\nA\n>K2 two\nC\n>k3 three\nG\n>none\nT\n");
  // The table covers a key given twice (the later line wins, so k1 gives LATER), a CR LF line end
  // (the CR is not part of V2) and a line without a tab, which is passed over.
  const std::string kv = write("kv.tsv", "k1\tVALUE1\textra\nK2\tV2\r\nno-tab\nk1\tLATER\n");
  ReplaceOpts o = repl("^(k\\d) ", "{kv} ");
  o.kv_file = kv;
  // K2 does not match the lower-case pattern and stays whole. k3 matches but has no entry, so its
  // key is replaced by nothing and the header starts with the space.
  EXPECT_EQ(replace({in}, o), ">LATER one\nA\n>K2 two\nC\n> three\nG\n>none\nT\n");
  // Ignoring case acts on both the pattern and the lookup: K2 now matches and finds its value V2.
  o.ignore_case = true;
  o.key_miss_repl = "?";
  EXPECT_EQ(replace({in}, o), ">LATER one\nA\n>V2 two\nC\n>? three\nG\n>none\nT\n");
  // keep_key goes before key_miss_repl: k3 keeps its key although "?" is still set.
  o.keep_key = true;
  EXPECT_EQ(replace({in}, o), ">LATER one\nA\n>V2 two\nC\n>k3 three\nG\n>none\nT\n");
  o.keep_untouch = true;
  EXPECT_EQ(replace({in}, o), ">LATER one\nA\n>V2 two\nC\n>k3 three\nG\n>none\nT\n");
  std::string error;
  // Without the ^ anchor the pattern matches both k1 and k2 in one header, which a key lookup
  // refuses.
  ReplaceOpts twice = repl("(k\\d)", "{kv}");
  twice.kv_file = kv;
  replace({write("two.fa", ">k1 k2\nA\n")}, twice, &error);
  EXPECT_EQ(error, "pattern \"(k\\d)\" matches multiple targets in \"k1 k2\", this will cause chaos");
  ReplaceOpts overflow = repl("^(k\\d) ", "{kv}");
  overflow.kv_file = kv;
  // The pattern has one group, so index 2 points past the last one.
  overflow.key_capt_idx = 2;
  replace({in}, overflow, &error);
  EXPECT_EQ(error, "value of flag -I (--key-capt-idx) overflows");
}

TEST_F(Edit, ReplaceFiltersAndSequences) {
  const std::string in = write("in.fa", ">seq1 a\nAACCGG\n>seq2 b\nTTTTAA\n>Seq3 c\nGGGG\n");
  ReplaceOpts o = repl("seq", "X");
  // One value holds two names, split at the comma as on a command line.
  o.f_pattern = {"SEQ1,seq2"};
  o.f_ignore_case = true;
  EXPECT_EQ(replace({in}, o), ">X1 a\nAACCGG\n>X2 b\nTTTTAA\n>Seq3 c\nGGGG\n");
  // The inverted filter picks Seq3 alone, yet nothing changes: f_ignore_case belongs to the
  // filter, and the edit pattern "seq" still minds case.
  o.f_invert_match = true;
  EXPECT_EQ(replace({in}, o), ">seq1 a\nAACCGG\n>seq2 b\nTTTTAA\n>Seq3 c\nGGGG\n");
  ReplaceOpts s = repl("[^G]", "N");
  s.by_seq = true;
  s.f_pattern = {"ccgg"};
  s.f_by_seq = true;
  s.f_ignore_case = true;
  EXPECT_EQ(replace({in}, s), ">seq1 a\nNNNNGG\n>seq2 b\nTTTTAA\n>Seq3 c\nGGGG\n");
  // The reverse complement of TTAAAA is TTTTAA, the whole of seq2. With the search held to the
  // positive strand no record is picked, and the output equals the input.
  s.f_pattern = {"TTAAAA"};  // found on the reverse strand only
  EXPECT_EQ(replace({in}, s), ">seq1 a\nAACCGG\n>seq2 b\nNNNNNN\n>Seq3 c\nGGGG\n");
  s.f_only_positive_strand = true;
  EXPECT_EQ(replace({in}, s), testing::read_file(in));
  ReplaceOpts r = repl("\\d", "#");
  r.f_pattern = {"^s"};
  r.f_use_regexp = true;
  r.f_by_name = true;
  EXPECT_EQ(replace({in}, r), ">seq# a\nAACCGG\n>seq# b\nTTTTAA\n>Seq3 c\nGGGG\n");
  // The pattern file takes the place of f_pattern: "^s" is still set, but seq1 and seq2 are no
  // longer edited. The blank line is skipped; as an empty expression it would match every name.
  r.f_pattern_file = write("p.txt", "^S\n\n");
  EXPECT_EQ(replace({in}, r), ">seq1 a\nAACCGG\n>seq2 b\nTTTTAA\n>Seq# c\nGGGG\n");
}

TEST_F(Edit, ReplaceRefusals) {
  const std::string in = write("in.fa", ">a\nA\n"), fq = write("q.fq", "@q\nA\n+\nI\n");
  ReplaceOpts nr = repl("a", "b"), idx = repl("a", "b"), kv_no_repl = repl("(a)", ""), kv_no_mark = repl("(a)", "x"),
              no_group = repl("a", "{kv}"), kv_seq = repl("(a)", "{kv}"), kv_no_file = repl("(a)", "{kv}"),
              bad_seq = repl("a", "b"), fq_seq = repl("A", "C");
  nr.nr_width = 0;
  idx.key_capt_idx = 0;
  // Both cases get a valid table, so that the replacement text is what gets refused.
  kv_no_repl.kv_file = kv_no_mark.kv_file = write("kv", "a\tb\n");
  kv_seq.by_seq = true;
  bad_seq.f_pattern = {"AC1"};
  bad_seq.f_by_seq = true;
  fq_seq.by_seq = true;
  // Some cases also fix the order of the checks. no_group and kv_seq have no key-value file
  // either, yet the missing group and the sequence edit are reported first.
  const std::pair<ReplaceOpts, std::string> cases[] = {
      {nr, "value of flag --nr-width should be greater than 0"},
      {idx, "value of flag --key-capt-idx should be greater than 0"},
      {repl("", "x"), "flags -p (--pattern) needed"},
      {repl("(a", "x"), "error parsing regexp: missing closing ): `(a`"},
      {kv_no_repl, "flag -r (--replacement) needed when given flag -k (--kv-file)"},
      {kv_no_mark,
       "replacement symbol \"{kv}\"/\"{KV}\" not found in value of flag -r (--replacement) when flag -k (--kv-file) "
       "given"},
      {no_group, "value of -p (--pattern) must contains \"(\" and \")\" to capture data which is used specify the KEY"},
      {kv_seq, "replaceing with key-value pairs was not supported for sequence"},
      {kv_no_file,
       "since replacement symbol \"{kv}\"/\"{KV}\" found in value of flag -r (--replacement), tab-delimited "
       "key-value file should be given by flag -k (--kv-file)"},
      {bad_seq, "illegal DNA/RNA/Protein sequence: AC1"},
  };
  for (const auto& [o, message] : cases) {
    std::string error;
    // A refused run must leave no output at all, not even the records before the fault.
    EXPECT_EQ(replace({in}, o, &error), "") << message;
    EXPECT_EQ(error, message);
  }
  std::string error;
  // FASTQ is refused for edits of the sequence; edits of its names are accepted.
  replace({fq}, fq_seq, &error);
  EXPECT_EQ(error, "editing FASTQ is not supported");
  ReplaceOpts empty_kv = repl("(a)", "{kv}");
  // A table in which no line has a tab yields no pairs, and that is an error rather than an empty
  // lookup.
  empty_kv.kv_file = write("empty.kv", "no tab here\n");
  replace({in}, empty_kv, &error);
  EXPECT_EQ(error, "no valid data in key-value file: " + empty_kv.kv_file);
}

// An empty deletion or insertion counts as not given, so a case names just the edit it tries.
MutateOpts mut(std::vector<std::string> points, std::string del = "", std::string ins = "") {
  MutateOpts o;
  o.point = std::move(points);
  o.deletion = std::move(del);
  o.insertion = std::move(ins);
  o.out_file = "out.fa";
  return o;
}

TEST_F(Edit, MutateEdits) {
  testing::install_config(0);
  const std::string in = write("in.fa", ">s1 x\nACGTACGTAC\n");
  struct Case {
    MutateOpts o;
    const char* seq;
  };
  // Positions count from 1, or from -1 at the end, on a sequence of ten bases. Points are applied
  // in order, so 1:A then 1:C leaves C. An insertion goes after its position: 0 puts it in front,
  // while 10 and -1 both append. Past the end, point 11 and insertion 11 change nothing, but -11
  // acts on the first base, and a deletion to 100 stops at the last base. In 2:AC:GT the text
  // after the second colon is dropped.
  const Case cases[] = {
      {mut({"1:T"}), "TCGTACGTAC"},
      {mut({"-1:G"}), "ACGTACGTAG"},
      {mut({"11:G"}), "ACGTACGTAC"},
      {mut({"-11:G"}), "GCGTACGTAC"},
      {mut({"3:T,5:G"}), "ACTTGCGTAC"},
      {mut({"1:A", "1:C"}), "CCGTACGTAC"},
      {mut({}, "3:100"), "AC"},
      {mut({}, "-3:-1"), "ACGTACG"},
      {mut({}, "2:-1"), "A"},
      {mut({}, "5:4"), "ACGTACGTAC"},
      {mut({}, "5:3"), "ACGTACGTAC"},
      {mut({}, "-2:-5"), "ACGTACGTAC"},
      {mut({}, "-11:-1"), ""},
      {mut({}, "", "0:NN"), "NNACGTACGTAC"},
      {mut({}, "", "10:NN"), "ACGTACGTACNN"},
      {mut({}, "", "-1:NN"), "ACGTACGTACNN"},
      {mut({}, "", "-10:NN"), "ANNCGTACGTAC"},
      {mut({}, "", "-11:NN"), "ANNCGTACGTAC"},
      {mut({}, "", "11:NN"), "ACGTACGTAC"},
      {mut({}, "", "2:AC:GT"), "ACACGTACGTAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(mutate({in}, c.o), std::string(">s1 x\n") + c.seq + "\n") << c.seq;
  // Position 0 works on a record without bases too, although mutate_range finds no position in an
  // empty sequence.
  EXPECT_EQ(mutate({write("e.fa", ">e\n\n")}, mut({}, "", "0:NN")), ">e\nNN\n");
}

TEST_F(Edit, MutateSelectionAndRefusals) {
  testing::install_config(0);
  const std::string in = write("in.fa", ">seq1 a\nAAAA\n>seq2 b\nAAAA\n");
  MutateOpts o = mut({"1:T"});
  o.pattern = {"SEQ1"};
  o.ignore_case = true;
  // The filter compares the ID, the header up to the space, so SEQ1 picks "seq1 a" once case is
  // ignored.
  EXPECT_EQ(mutate({in}, o), ">seq1 a\nTAAA\n>seq2 b\nAAAA\n");
  o.invert_match = true;
  EXPECT_EQ(mutate({in}, o), ">seq1 a\nAAAA\n>seq2 b\nTAAA\n");
  MutateOpts re = mut({"2:G"});
  re.pattern = {"b$"};
  re.use_regexp = true;
  // by_name lets the expression see the whole header; b$ could not match the ID seq2.
  re.by_name = true;
  EXPECT_EQ(mutate({in}, re), ">seq1 a\nAAAA\n>seq2 b\nAGAA\n");
  MutateOpts file = mut({"1:C"});
  file.pattern = {"seq1"};
  // A pattern file of blank lines still replaces the pattern seq1. It holds no pattern, so no
  // record is picked and the file comes out unchanged.
  file.pattern_file = write("p.txt", "\n\r\n");
  EXPECT_EQ(mutate({in}, file), testing::read_file(in));
  MutateOpts empty = mut({"1:C"});
  // An empty value holds no pattern, and here both records are edited even with the match
  // inverted.
  empty.pattern = {""};
  empty.invert_match = true;
  EXPECT_EQ(mutate({in}, empty), ">seq1 a\nCAAA\n>seq2 b\nCAAA\n");
  // A point takes one letter and a position without a plus sign. Zero has messages of its own for
  // points and deletions, though an insertion accepts it.
  const std::pair<MutateOpts, std::string> cases[] = {
      {mut({"0:A"}), "position should be non-zero integer"},
      {mut({"5::"}), "invalid value of flag -p/--point : 5::"},
      {mut({"5:AC"}), "invalid value of flag -p/--point : 5:AC"},
      {mut({"+3:A"}), "invalid value of flag -p/--point : +3:A"},
      {mut({}, "1:2", "0:A"), "flag -i/--insertion and -d/--deletion can't be used at the same time"},
      {mut({}, "-5:3"), "when start < 0, end should not > 0"},
      {mut({}, "3:0"), "both start and end should not be 0"},
      {mut({}, "3-4"), "invalid value of flag -id/--deletion : 3-4"},
      {mut({}, "", "x:A"), "invalid value of flag -i/--insertion : x:A"},
  };
  for (const auto& [opts, message] : cases) {
    std::string error;
    EXPECT_EQ(mutate({in}, opts, &error), "") << message;
    EXPECT_EQ(error, message);
  }
  std::string error;
  mutate({write("q.fq", "@q\nA\n+\nI\n")}, mut({"1:C"}), &error);
  EXPECT_EQ(error, "FASTQ not supported");
}

}  // namespace
}  // namespace orvan::molbench
