// The sort command on records: orders with ties, reverse, natural order, formats, refusals, and
// the two-pass road against the in-memory one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/sort_cmd.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

namespace fs = std::filesystem;

// Sorts the texts as separate inputs on the in-memory road. The reader that capture supplies is
// ignored, and the two_pass flag does not switch roads here, since run_sort_files is called
// directly.
std::string sort_mem(const std::vector<std::string>& texts, const SortOpts& o, std::string* error = nullptr) {
  return testing::capture(
      {""},
      [&](LineReader&, OutputWriter& out) {
        std::vector<std::unique_ptr<LineReader>> readers;
        for (const auto& t : texts) readers.push_back(testing::memory_reader(t));
        run_sort_files(readers, out, o);
      },
      error);
}

// The names of the records of a FASTA text, in order, joined by blanks.
std::string names(const std::string& fasta) {
  std::string s;
  std::size_t pos = 0;
  while ((pos = fasta.find('>', pos)) != std::string::npos) {
    const std::size_t end = fasta.find('\n', pos);
    if (!s.empty()) s += ' ';
    s += fasta.substr(pos + 1, end - pos - 1);
    // The search goes on from the end of the header line, so a > inside a header starts no new
    // name. A header without a line feed sets pos to npos, which ends the loop.
    pos = end;
  }
  return s;
}

// Each letter sets one option and the order of letters has no effect. An unknown letter is ignored
// without a failure, so a typo in a test's flags would go unnoticed.
SortOpts with(const std::string& flags) {
  SortOpts o;
  for (const char f : flags) {
    if (f == 'l') o.by_length = true;
    if (f == 'n') o.by_name = true;
    if (f == 's') o.by_seq = true;
    if (f == 'b') o.by_bases = true;
    if (f == 'r') o.reverse = true;
    if (f == 'i') o.ignore_case = true;
    if (f == 'N') o.natural_order = true;
    if (f == '2') o.two_pass = true;
    if (f == 'k') o.keep_temp = true;
    if (f == 'U') o.update_faidx = true;
  }
  return o;
}

// Ties in every mode: equal sequences (b1, b2), equal lengths (several), equal natural keys
// (x01, x1).
const std::string kFixture =
    ">Seq2 two\nGGGA\n>seq10\nAC\n>Seq10\nTTTTT\n>x01\nCCCC\n>b1\nAC\n>x1\nGG-A.\n>b2\nAC\n>seq100\nAAAAAA\n>x9\nCC\n"
    ">x10\nCC\n";

// Shows which tie rule each mode follows. Equal sequences and equal natural or folded keys keep
// the file order, also under reverse: x01 stays before x1 with Nr. Equal lengths fall back to the
// names in ascending byte order, which neither r nor N changes, so x10 precedes x9 with l, lr and
// lN.
TEST(Sort, OrdersWithTies) {
  testing::install_config();
  struct Case {
    const char* flags;
    const char* order;
  };
  // With b, x1 counts 3 bases because the - and . in GG-A. are gaps, so it moves ahead of the
  // four-base records. With l it has length 5 and comes after them. Giving both l and b sorts as b
  // does.
  const Case cases[] = {
      {"", "Seq10 Seq2 two b1 b2 seq10 seq100 x01 x1 x10 x9"},
      {"r", "x9 x10 x1 x01 seq100 seq10 b2 b1 Seq2 two Seq10"},
      {"N", "Seq2 two Seq10 b1 b2 seq10 seq100 x01 x1 x9 x10"},
      {"Nr", "x10 x9 x01 x1 seq100 seq10 b2 b1 Seq10 Seq2 two"},
      {"i", "b1 b2 seq10 Seq10 seq100 Seq2 two x01 x1 x10 x9"},
      {"s", "seq100 seq10 b1 b2 x9 x10 x01 x1 Seq2 two Seq10"},
      {"sr", "Seq10 Seq2 two x1 x01 x9 x10 seq10 b1 b2 seq100"},
      {"l", "b1 b2 seq10 x10 x9 Seq2 two x01 Seq10 x1 seq100"},
      {"lr", "seq100 Seq10 x1 Seq2 two x01 b1 b2 seq10 x10 x9"},
      {"lN", "b1 b2 seq10 x10 x9 Seq2 two x01 Seq10 x1 seq100"},
      {"b", "b1 b2 seq10 x10 x9 x1 Seq2 two x01 Seq10 seq100"},
      {"lb", "b1 b2 seq10 x10 x9 x1 Seq2 two x01 Seq10 seq100"},
      {"n", "Seq10 Seq2 two b1 b2 seq10 seq100 x01 x1 x10 x9"},
  };
  for (const auto& c : cases) EXPECT_EQ(names(sort_mem({kFixture}, with(c.flags))), c.order) << c.flags;
}

TEST(Sort, CaseFoldingOfSequencesAndKeys) {
  testing::install_config();
  // Upper case sorts before lower case in byte order, so B precedes a until -i folds both.
  EXPECT_EQ(names(sort_mem({">B\nA\n>a\nC\n"}, with(""))), "B a");
  EXPECT_EQ(names(sort_mem({">B\nA\n>a\nC\n"}, with("i"))), "a B");
  // The same holds for sequences: CCCC is below aaaa as bytes and above it once folded.
  EXPECT_EQ(names(sort_mem({">p\naaaa\n>q\nCCCC\n"}, with("s"))), "q p");
  EXPECT_EQ(names(sort_mem({">p\naaaa\n>q\nCCCC\n"}, with("si"))), "p q");
  // Keys that meet under -i are each written with their own record.
  const std::string out = sort_mem({">Ab\nAAA\n>ab\nCC\n"}, with("i"));
  // Both keys fold to ab, yet this is a tie kept in file order and not a duplicate to refuse.
  EXPECT_EQ(out, ">Ab\nAAA\n>ab\nCC\n");
}

TEST(Sort, FormatsAndInputs) {
  testing::install_config(60);
  const std::string s130(130, 'A');
  // 130 bases at width 60 give lines of 60, 60 and 10. The empty record keeps a blank line.
  EXPECT_EQ(sort_mem({">z\n" + s130 + "\n>e\n\n"}, with("")),
            ">e\n\n>z\n" + s130.substr(0, 60) + "\n" + s130.substr(60, 60) + "\n" + s130.substr(120) + "\n");
  // Width 0 turns wrapping off.
  testing::install_config(0);
  EXPECT_EQ(sort_mem({">z\n" + s130 + "\n"}, with("")), ">z\n" + s130 + "\n");
  // One FASTQ input makes the output FASTQ; FASTA records get "I" qualities.
  EXPECT_EQ(sort_mem({"\n\n>b\nACG\n", "@a\nTT\n+\n#!\n"}, with("")), "@a\nTT\n+\n#!\n@b\nACG\n+\nIII\n");
  EXPECT_EQ(sort_mem({"", "\n"}, with("")), "");
}

TEST(Sort, Refusals) {
  testing::install_config();
  struct Case {
    std::vector<std::string> inputs;
    const char* flags;
    std::string error;
  };
  // The key is the header up to the first blank, so a x and a y collide, within one input or
  // across two. The flags 2bls break two rules at once and pin which message comes first.
  const Case cases[] = {
      {{">a x\nA\n>a y\nC\n"}, "", "duplicated sequences found: a. use \"molbench rename\" to rename duplicated IDs"},
      {{">a\nA\n", ">a\nC\n"}, "", "duplicated sequences found: a. use \"molbench rename\" to rename duplicated IDs"},
      {{">a x\nA\n"}, "k", "flag -k (--keep-temp) must be used with flag -2 (--two-pass)"},
      {{">a x\nA\n"}, "U", "flag -U (--update-faidx) must be used with flag -2 (--two-pass)"},
      {{">a x\nA\n"}, "2bls", "-b/--by-bases is not incompatible with -2/--two-pass "},
      {{">a x\nA\n"}, "ls", "only one of the flags -l (--by-length), -n (--by-name) and -s (--by-seq) is allowed"},
      {{">a x\nA\n"}, "ns", "only one of the flags -l (--by-length), -n (--by-name) and -s (--by-seq) is allowed"},
      {{">a x\nA\n"}, "bn", "only one of the flags -l (--by-length), -n (--by-name) and -s (--by-seq) is allowed"},
      {{"@q\nAC\n+\nIII\n"}, "", "fastx: bad fastq format"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(sort_mem(c.inputs, with(c.flags), &error), "") << c.error;
    EXPECT_EQ(error, c.error);
  }
  // With -n the key is the whole header, so the pair refused above is now distinct.
  EXPECT_EQ(names(sort_mem({">a x\nA\n>a y\nC\n"}, with("n"))), "a x a y");
}

class SortTwoPass : public testing::FolderTest {
 protected:
  SortTwoPass() : FolderTest("molbench_sort2_") {}
  void SetUp() override {
    FolderTest::SetUp();
    testing::install_config(60);
  }
  // Returns the text of the output file, or (none) when no file was made, so that a refusal can be
  // told from an empty output.
  std::string run(const std::string& input, SortOpts o, std::string* error = nullptr) {
    o.two_pass = true;
    reset_declared_files();  // one command line per run
    const std::string out = (dir_ / "out.fa").string();
    // Without this, a refused run would return the output of the run before it.
    fs::remove(out);
    try {
      run_sort_two_pass({input}, out, o);
    } catch (const base::Error& e) {
      // A caller that passes no error string expects success, so the exception goes on and fails
      // the test.
      if (!error) throw;
      *error = e.top();
    }
    return fs::exists(out) ? testing::read_file(out) : "(none)";
  }
};

// The fixture laid out in lines of 60, as the two-pass road writes it back.
std::string wrapped_fixture(int records) {
  std::string s;
  for (int i = 0; i < records; ++i) {
    // The product is taken modulo 150 before the 1 is added, so lengths run from 1 to 150: record
    // 1 has 38 bases, record 5 has 36. Some records therefore need one line and others two or
    // three.
    const std::string seq(static_cast<std::size_t>(1 + 37 * i % 150), "ACGT"[(i * 7) % 4]);
    // Multiplying by 13 scatters the ids over the file. They stay distinct only while the record
    // count shares no factor with 13, as with 40; repeated ids would be refused as duplicates.
    s += ">id" + std::to_string((i * 13) % records) + " rec\n";
    for (std::size_t k = 0; k < seq.size(); k += 60) s += seq.substr(k, 60) + "\n";
  }
  return s;
}

TEST_F(SortTwoPass, AgreesWithTheInMemoryRoad) {
  const std::string text = wrapped_fixture(40) + kFixture;
  const std::string fa = write("in.fa", text);
  // The b flag is left out because it is refused together with two-pass.
  for (const char* flags : {"", "r", "N", "Nr", "n", "l", "lr", "s", "sr", "i"}) {
    // Makes each round build its index anew instead of reading the one left by the previous flags.
    fs::remove(fa + ".molbench.fai");
    EXPECT_EQ(run(fa, with(flags)), sort_mem({text}, with(flags))) << flags;
  }
  // Sequence prefixes: with one byte the records tie and keep the file order; 0 takes all.
  const std::string pq = write("pq.fa", ">p\nAC\n>q\nAA\n");
  SortOpts o = with("s");
  // One byte of AC and of AA is A for both, so p stays first. The whole sequences differ in the
  // second base, which puts q first.
  o.seq_prefix_length = 1;
  EXPECT_EQ(names(run(pq, o)), "p q");
  o.seq_prefix_length = 0;
  EXPECT_EQ(names(run(pq, o)), "q p");
}

TEST_F(SortTwoPass, IndexBesideThePlainFileAndCopiesOfCompressedInput) {
  const std::string fa = write("in.fa", ">b\nAC\n>a\tx\nGGG\n");
  // The tab in the header comes back as a blank.
  EXPECT_EQ(run(fa, with("n")), ">a x\nGGG\n>b\nAC\n");
  EXPECT_TRUE(fs::exists(fa + ".molbench.fai"));
  // This run finds the index left by the first one and must give the same result from it.
  EXPECT_EQ(run(fa, with("")), ">a x\nGGG\n>b\nAC\n");
  const std::string gz = (dir_ / "reads.fa.GZ").string();
  {
    gzFile f = gzopen(gz.c_str(), "wb");
    gzputs(f, ">z\nAAAA\n>y\nCC\n");
    gzclose(f);
  }
  EXPECT_EQ(run(gz, with("")), ">y\nCC\n>z\nAAAA\n");
  EXPECT_FALSE(fs::exists(gz + ".fastx"));
  // The k flag keeps the decompressed copy, and its index stays beside it.
  EXPECT_EQ(run(gz, with("2k")), ">y\nCC\n>z\nAAAA\n");
  EXPECT_TRUE(fs::exists(gz + ".fastx.molbench.fai"));
}

TEST_F(SortTwoPass, Refusals) {
  struct Case {
    std::string text;
    const char* flags;
    std::string error;
  };
  const Case cases[] = {
      {">a x\nA\n>a y\nC\n", "", "duplicated sequences found: a. use \"molbench rename\" to rename duplicated IDs"},
      {">a x\nA\n>a x\nC\n", "s", "duplicated sequences found: a. use \"molbench rename\" to rename duplicated IDs"},
      {"@q\nA\n+\nI\n", "", "FASTQ format not supported"},
  };
  for (const auto& c : cases) {
    const std::string fa = write("r.fa", c.text);
    // r.fa is rewritten for each case, and a leftover index would describe the text of the case
    // before.
    fs::remove(fa + ".molbench.fai");
    std::string error;
    EXPECT_EQ(run(fa, with(c.flags), &error), "(none)") << c.error;
    EXPECT_EQ(error, c.error);
  }
  // The same header twice: the index keeps the first, written once.
  const std::string fa = write("d.fa", ">a x\nA\n>a x\nC\n");
  // The same repeated header is refused above when sorting by sequence, but accepted when sorting
  // by full name.
  EXPECT_EQ(run(fa, with("n")), ">a x\nA\n");
  std::string error;
  // An empty FASTA is no error, yet no output file is created.
  EXPECT_EQ(run(write("e.fa", ""), with(""), &error), "(none)");
  EXPECT_EQ(error, "");
  try {
    // Two paths are refused for their number alone, even though both name the same file.
    run_sort_two_pass({fa, fa}, std::nullopt, with("2"));
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "no more than one file should be given");
  }
}

}  // namespace
}  // namespace orvan::molbench
