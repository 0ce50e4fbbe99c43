// The sequence reader: FASTA, GenBank and bare records, base codes, circular delivery, and
// the records that end the input.
#include "io/reader.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "helpers.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "pipeline/switches.hpp"

namespace orvan::trnaseek {
namespace {

struct Record {
  std::string name;
  std::vector<int> codes;
  double gc = 0;
  bool genbank = false;
  std::vector<Annotation> annotations;
};

std::vector<Record> read_all_records(const std::string& text, SearchSwitches& sw, std::string* errors = nullptr) {
  auto path = test::write_file("reader_input.txt", text);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  SequenceReader reader(f, sw.reposition_by_reread != 0);
  std::vector<Record> out;
  testing::internal::CaptureStderr();
  while (reader.next_record(sw)) {
    Record r;
    r.name = reader.name();
    r.gc = reader.gc_fraction();
    r.genbank = reader.genbank();
    r.annotations = reader.annotations();
    for (std::int64_t i = 0; i < reader.length(); ++i) r.codes.push_back(reader.next_base());
    out.push_back(r);
  }
  std::string err = testing::internal::GetCapturedStderr();
  if (errors) *errors = err;
  return out;
}

TEST(Reader, FastaCodes) {
  for (int reread = 0; reread < 2; ++reread) {
    SearchSwitches sw;
    sw.reposition_by_reread = reread;
    auto records = read_all_records("# a comment\n>s1 test\nACGTN..acgu\n>s2\nNNRY\r\nac gt 12\n", sw);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "s1 test");
    EXPECT_EQ(records[0].codes, (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 0, 1, 2, 3}));
    EXPECT_DOUBLE_EQ(records[0].gc, 4.0 / 11.0);
    EXPECT_EQ(records[1].name, "s2");
    EXPECT_EQ(records[1].codes, (std::vector<int>{4, 4, 4, 4, 0, 1, 2, 3}));
    EXPECT_EQ(sw.genbank_input, 0);
  }
}

TEST(Reader, DeliversCircularly) {
  auto path = test::write_file("circular.fa", ">c\nACG\n>d\nTT\n");
  SearchSwitches sw;
  SequenceReader reader(std::fopen(path.c_str(), "rb"));
  ASSERT_TRUE(reader.next_record(sw));
  std::vector<int> codes;
  for (int i = 0; i < 7; ++i) codes.push_back(reader.next_base());
  EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  ASSERT_TRUE(reader.next_record(sw));
  EXPECT_EQ(reader.name(), "d");
  EXPECT_EQ(reader.length(), 2);
  EXPECT_FALSE(reader.next_record(sw));
}

TEST(Reader, HeadersAndBareSequences) {
  SearchSwitches sw;
  auto two = read_all_records(">a\n>b\nACGT\n", sw);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].name, "a");
  EXPECT_EQ(two[0].codes.size(), 4u);

  auto bare = read_all_records("ACGTTGCA\nGGCC\n", sw);
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].name, "Unnamed sequence ACGTTGCA");
  EXPECT_EQ(bare[0].codes.size(), 12u);

  std::string errors;
  auto empty_tail = read_all_records(">x\nAC\n>y\n123\n>z\nGG\n", sw, &errors);
  ASSERT_EQ(empty_tail.size(), 1u);  // the empty record y ends the input
  EXPECT_EQ(empty_tail[0].name, "x");

  auto no_data = read_all_records(">only a header\n\n", sw, &errors);
  EXPECT_TRUE(no_data.empty());
  EXPECT_EQ(errors, "ERROR - unable to read fasta sequence only a header\n");

  auto nothing = read_all_records("", sw, &errors);
  EXPECT_TRUE(nothing.empty());
  EXPECT_EQ(errors, "");
}

const char* kGenbank =
    "LOCUS       AB000001     120 bp    DNA     circular BCT 01-JAN-2000\n"
    "DEFINITION  Test organism, complete sequence.\n"
    "ACCESSION   AB000001\n"
    "FEATURES             Location/Qualifiers\n"
    "     tRNA            10..85\n"
    "                     /product=\"tRNA-Leu\"\n"
    "                     /anticodon=(pos:44..46,aa:Leu)\n"
    "     CDS             complement(90..110)\n"
    "                     /gene=\"abcD\"\n"
    "     tRNA            118..5\n"
    "                     /product=\"tRNA-Gly\"\n"
    "ORIGIN\n"
    "        1 acgtacgtac gtacgtacgt acgtacgtac gtacgtacgt acgtacgtac gtacgtacgt\n"
    "       61 acgtacgtac gtacgtacgt acgtacgtac gtacgtacgt acgtacgtac gtacgtacgt\n"
    "//\n"
    ">next\nGGGG\n";

TEST(Reader, GenbankRecord) {
  SearchSwitches sw;
  auto records = read_all_records(kGenbank, sw);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "AB000001 Test organism, complete sequence.");
  EXPECT_TRUE(records[0].genbank);
  EXPECT_EQ(records[0].codes.size(), 120u);  // digits and spaces skipped, "//" ends the data
  EXPECT_EQ(sw.genbank_input, 1);
  ASSERT_EQ(records[0].annotations.size(), 3u);
  const Annotation& t = records[0].annotations[0];
  EXPECT_EQ(t.name, "tRNA-Leu");
  EXPECT_EQ(t.kind, 0);
  EXPECT_EQ(t.start, 10);
  EXPECT_EQ(t.stop, 85);
  EXPECT_EQ(t.aux_start, 44);
  EXPECT_EQ(t.aux_stop, 46);
  const Annotation& c = records[0].annotations[1];
  EXPECT_EQ(c.name, "abcD");
  EXPECT_EQ(c.kind, 4);
  EXPECT_EQ(c.complement, 1);
  const Annotation& w = records[0].annotations[2];  // across the origin: the stop moves past the length
  EXPECT_EQ(w.start, 118);
  EXPECT_EQ(w.stop, 125);
  EXPECT_EQ(records[1].name, "next");
}

// The tmRNA pieces of a permuted gene merge into one feature; a second piece without "coding"
// stays a feature of its own with the tag's numbers. A feature of 3906 or more bases wraps the
// origin; one longer than 3905 bases once turned round is dropped; at the record's end, one whose
// kind, start and name an earlier feature already has is dropped.
TEST(Reader, GenbankFeaturePairsAndNormalisation) {
  const std::string sequence(4000, 'a');
  auto record = [&](const std::string& features) {
    return "LOCUS       X1     5000 bp    DNA     circular\n"
           "FEATURES             Location/Qualifiers\n" +
           features + "ORIGIN\n" + sequence + "\n//\n";
  };
  SearchSwitches sw;
  auto perm = read_all_records(record("     tmRNA           20..60\n"
                                      "                     /note=\"acceptor piece\"\n"
                                      "     tmRNA           100..350\n"
                                      "                     /note=\"coding piece\"\n"
                                      "                     /tag_peptide=130..160\n"),
                               sw);
  ASSERT_EQ(perm.size(), 1u);
  ASSERT_EQ(perm[0].annotations.size(), 1u);
  const Annotation& p = perm[0].annotations[0];
  EXPECT_EQ(p.name, "tmRNA(Perm)");
  EXPECT_EQ(p.kind, 1);
  EXPECT_EQ(p.start, 20);
  EXPECT_EQ(p.stop, 350);  // the second piece's stop
  EXPECT_EQ(p.aux_start, 130);
  EXPECT_EQ(p.aux_stop, 160);

  auto pair = read_all_records(record("     tmRNA           100..450\n"
                                      "     tmRNA           complement(600..950)\n"
                                      "                     /tag_peptide=700..730\n"
                                      "                     /pseudo\n"),
                               sw);
  ASSERT_EQ(pair.size(), 1u);
  ASSERT_EQ(pair[0].annotations.size(), 2u);
  EXPECT_EQ(pair[0].annotations[0].name, "tmRNA");
  EXPECT_EQ(pair[0].annotations[0].aux_start, -1);
  const Annotation& second = pair[0].annotations[1];
  EXPECT_EQ(second.name, "tmRNA");
  EXPECT_EQ(second.complement, 1);
  EXPECT_EQ(second.aux_start, 700);
  EXPECT_EQ(second.aux_stop, 730);
  EXPECT_EQ(second.pseudo, 1);
  EXPECT_EQ(second.piece_flag, 0);

  auto spans = read_all_records(record("     tRNA            3000..100\n"     // stop below start: 3000..5100
                                       "     tRNA            1..3907\n"       // 3906 apart: 3907..5001
                                       "     tRNA            1..3906\n"       // 3905 apart: kept as it is
                                       "     tRNA            4980..50\n"      // 4930 apart: 50..9980, too long
                                       "     rRNA            200..200\n"      // no length: dropped
                                       "     CDS             4000..5000\n"
                                       "                     /gene=\"abcD\"\n"
                                       "     mRNA            4000..5000\n"
                                       "                     /product=\"abc\"\n"  // a prefix of abcD: dropped
                                       "     CDS             4000..5000\n"
                                       "                     /gene=\"xyz\"\n"),   // another name: kept
                                sw);
  ASSERT_EQ(spans.size(), 1u);
  const auto& a = spans[0].annotations;
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(std::make_pair(a[0].start, a[0].stop), std::make_pair(std::int64_t{3000}, std::int64_t{5100}));
  EXPECT_EQ(std::make_pair(a[1].start, a[1].stop), std::make_pair(std::int64_t{3907}, std::int64_t{5001}));
  EXPECT_EQ(std::make_pair(a[2].start, a[2].stop), std::make_pair(std::int64_t{1}, std::int64_t{3906}));
  EXPECT_EQ(a[3].name, "abcD");
  EXPECT_EQ(a[4].name, "xyz");
}

// Old Mac line ends (a lone CR) and CR LFs end lines as LFs do: the same records, names and
// annotations, GenBank and FASTA.
TEST(Reader, EveryLineEndReadsAsLf) {
  const auto names = [](const std::vector<Record>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) {
      out.push_back(r.name + " " + std::to_string(r.codes.size()) + " " + std::to_string(r.annotations.size()));
      for (const auto& a : r.annotations) out.back() += " " + a.name + ":" + std::to_string(a.start);
    }
    return out;
  };
  const std::string lf = std::string(kGenbank) + ">s1 test\nACGTN\nacgu\n>s2\nGG\n";
  SearchSwitches sw;
  const auto want = names(read_all_records(lf, sw));
  ASSERT_EQ(want.size(), 4u);
  for (const std::string end : {"\r", "\r\n"}) {
    std::string text;
    for (const char c : lf) text += c == '\n' ? end : std::string(1, c);
    SearchSwitches other;
    EXPECT_EQ(names(read_all_records(text, other)), want) << ::testing::PrintToString(end);
  }
}

// Records in lone CRs joined to LF lines (first or last) are refused at the line that joins them,
// counted from the file's start whatever was read before; a lone CR before another byte of an LF
// line is passed over as before.
TEST(Reader, OldMacLinesJoinedToLfOnesAreRefused) {
  const std::pair<std::string, std::uint64_t> cases[] = {
      {">s1\rACGT\r>s2\rGG\r>s3\nTT\n", 1},
      {">s1\nACGT\nAC\n>s2\rGG\r>s3\rTT\n", 4},
      {">s1 x\ry\nAC\rGT\n>s2\nGG\n", 0},
      // Lines joined by lone CRs with no record start among them.
      {">s1\rAC\rGT\nTT\n>s2\nGG\n", 1},
      {">s1\nACGT\n>s2 x\ry\rz\nGG\n", 3},
      {">s1 x\ry\r\nACGT\r\n>s2\r\nGG\r\n", 0},
  };
  for (const auto& [text, line] : cases) {
    for (const int reread : {0, 1}) {
      SCOPED_TRACE(::testing::PrintToString(text) + (reread ? ", reread" : ""));
      SearchSwitches sw;
      sw.reposition_by_reread = reread;
      std::uint64_t refused = 0;
      std::vector<Record> records;
      try {
        records = read_all_records(text, sw);
      } catch (const base::JoinedLineEnds& e) {
        testing::internal::GetCapturedStderr();
        refused = e.line;
      }
      EXPECT_EQ(refused, line);
      if (line == 0) {
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].codes.size(), 4u);
      }
    }
  }
}

// One contig of `bases` bases whose lines end in lone CRs up to the file's first LF, at byte
// `first_lf`, then in LFs.
std::string contig_first_lf_at(std::size_t first_lf, std::size_t bases) {
  std::string out = ">contig_1";
  std::size_t placed = 0;
  const auto letters = [&](std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out += "ACGT"[(placed + i) % 4];
    placed += n;
  };
  while (out.size() < first_lf) {
    out += '\r';
    letters(std::min<std::size_t>(60, first_lf - out.size()));
  }
  out += '\n';
  while (placed < bases) {
    letters(std::min<std::size_t>(60, bases - placed));
    out += '\n';
  }
  return out;
}

// The sequence lengths the shared reader reads of `text`.
std::vector<std::size_t> shared_lengths(const std::string& text) {
  base::FastxReader reader(base::memory_input(text));
  std::vector<std::size_t> out;
  for (base::SeqRecord record; reader.next(record);) out.push_back(record.seq.size());
  return out;
}

// The line ends are told from as many first bytes as every other reader of the file tells them
// from, and a header is read whole however long: the records' lengths are those the other readers
// read (a first LF only just inside or outside the first MiB, and a header line longer than a
// line's cut, whose rest once became the record's first bases). A first LF inside the first MiB
// after lines in lone CRs joins them to the header, which would swallow their bases: refused at
// line 1 by every reader, whether the LF is inside this reader's buffer or past it.
TEST(Reader, LengthsAreThoseEveryReaderReads) {
  std::string description(5'000, 'a');
  for (std::size_t i = 0; i < description.size(); i += 7) description[i] = ' ';
  const struct {
    const char* label;
    std::string text;
    std::vector<std::size_t> lengths;  // empty: refused at line 1
    bool as_shared = true;             // false: two header lines in a row, one record's to this reader
  } cases[] = {
      {"first LF at 71,680", contig_first_lf_at(71'680, 1'150'000), {}},
      {"first LF at 1,048,575", contig_first_lf_at(1'048'575, 1'150'000), {}},
      {"first LF at 1,048,576", contig_first_lf_at(1'048'576, 1'150'000), {1'150'000}},
      {"long header", ">s1 " + description + "\nACGT\n>s2\nGG\n", {4, 2}},
      {"long header holding a CR", ">s1 " + description + "\r" + description + "\nACGT\n>s2\nGG\n", {4, 2}},
      {"long second header line", ">s1\n>s1b " + description + "\nACGT\n", {4}, false},
      {"header of exactly a cut", ">" + std::string(3'999, 'c') + "\nACGT\n", {4}},
  };
  // The lengths a reader gives, or none when it refuses the text at line 1.
  const auto lengths_or_refusal = [](const std::function<std::vector<std::size_t>()>& read) {
    try {
      return read();
    } catch (const base::JoinedLineEnds& e) {
      EXPECT_EQ(e.line, 1u);
      return std::vector<std::size_t>{};
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(lengths_or_refusal([&] {
                SearchSwitches sw;
                std::vector<std::size_t> lengths;
                try {
                  for (const auto& r : read_all_records(c.text, sw)) lengths.push_back(r.codes.size());
                } catch (const base::JoinedLineEnds&) {
                  testing::internal::GetCapturedStderr();  // the capture a refusal left open
                  throw;
                }
                return lengths;
              }),
              c.lengths);
    if (c.as_shared) {
      EXPECT_EQ(lengths_or_refusal([&] { return shared_lengths(c.text); }), c.lengths);
    }
  }
}

TEST(Reader, GenbankWithoutSequence) {
  SearchSwitches sw;
  std::string errors;
  auto records = read_all_records("LOCUS       NOSEQ   50 bp  DNA\nDEFINITION  nothing here.\nFEATURES\n", sw, &errors);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(errors, "ERROR - unable to read Genbank sequence NOSEQ nothing here.\n");
  auto lone = read_all_records("LOCUS       LONE   50 bp  DNA\n", sw, &errors);
  EXPECT_TRUE(lone.empty());
  EXPECT_EQ(errors, "ERROR - unable to read Genbank sequence LONE\n");
}

TEST(Reader, BinaryBytesAreSkippedOrMarkRecords) {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
  SearchSwitches sw;
  auto records = read_all_records(bytes, sw);
  for (const Record& r : records) {
    for (int code : r.codes) {
      EXPECT_GE(code, 0);
      EXPECT_LE(code, 5);
    }
    EXPECT_LE(r.name.size(), 4001u);
  }
}

}  // namespace
}  // namespace orvan::trnaseek
