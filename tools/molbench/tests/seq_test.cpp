#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <orvan/base/error.hpp>
#include <orvan/base/fastx.hpp>
#include <orvan/base/stream.hpp>
#include <vector>

#include "../molbench-core/src/commands/alphabet.hpp"
#include "../molbench-core/src/commands/seq_cmd.hpp"
#include "../molbench-core/src/config.hpp"

namespace orvan::molbench {
namespace {

void set_config(const std::string& seq_type = "auto", std::int64_t guess = 10000) {
  RawFlags r;
  r.seq_type = seq_type;
  r.alphabet_guess_seq_length = guess;
  r.threads = 1;
  config::install(Config::from_raw(r, true));
}

std::string run(const std::string& input, const SeqOpts& o) {
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_seq_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "in.txt", std::ios::binary) << input;
  try {
    LineReader in(base::open_input(dir / "in.txt"));
    OutputWriter out(std::optional<std::string>((dir / "out.txt").string()));
    run_seq(in, out, o);
    out.finish();
  } catch (...) {
    // The cases that expect a failure leave no folder behind either.
    std::filesystem::remove_all(dir);
    throw;
  }
  std::ifstream f(dir / "out.txt", std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(f)), {});
  std::filesystem::remove_all(dir);
  return s;
}

// A file with old Mac line ends (a lone CR), CR LFs or a mix is the same FASTA or FASTQ as with
// LFs: no record's header swallows its sequence.
TEST(Seq, EveryLineEndReadsAsLf) {
  set_config();
  SeqOpts o;
  const std::string fasta = ">a one\nACGT\nTT\n>b\nGG\n", fastq = "@r1 x\nACGT\n+\nII#I\n@r2\nGG\n+\n#I\n";
  const auto with = [](const std::string& text, std::string_view end) {
    std::string out;
    for (char c : text) c == '\n' ? out.append(end) : out.append(1, c);
    return out;
  };
  for (const std::string& lf : {fasta, fastq}) {
    const std::string want = run(lf, o);
    ASSERT_EQ(want, lf == fasta ? ">a one\nACGTTT\n>b\nGG\n" : fastq);
    for (const char* end : {"\r", "\r\n", "\r\r\n"}) EXPECT_EQ(run(with(lf, end), o), want) << end;
  }
  // A file with no LF is an old Mac one whatever its last line's end.
  EXPECT_EQ(run("@r1 x\rACGT\r+\rII#I\r@r2\rGG\r+\r#I", o), fastq);
  // In a file with LFs a CR inside a line is a byte of it: the header is kept whole, the record
  // read.
  EXPECT_EQ(run(">s1 desc\rmore\nACGT\n", o), ">s1 desc\rmore\nACGT\n");
  EXPECT_EQ(run("@r1 desc\rx\nACGT\n+\nII#I\n", o), "@r1 desc\rx\nACGT\n+\nII#I\n");
}

// The lines of a file come out as the shared reader cuts them, however its bytes arrive: the line
// ends are told from the file's first bytes (a first LF at the last byte of the window, past it,
// none and no CR there either), also when a byte was taken before the first line.
TEST(Seq, LineEndsToldAsTheSharedReaderTellsThem) {
  struct Pieces {
    std::string text;
    std::size_t piece, at = 0;
    std::size_t read(char* out, std::size_t n) {
      const std::size_t k = std::min({n, piece, text.size() - at});
      std::memcpy(out, text.data() + at, k);
      at += k;
      return k;
    }
  };
  const std::size_t window = base::kLineEndsWindow;
  // Lines of `line` bytes ending in lone CRs up to `first_lf`, an LF there, then lines ending in
  // lone CRs and LFs.
  const auto lone_crs_then_lf_at = [](std::size_t first_lf, std::size_t line) {
    std::string text(first_lf, 'A');
    for (std::size_t i = line; i < first_lf; i += line + 1) text[i] = '\r';
    return text + "\nCC\rGG\nTT\r";
  };
  const std::string cases[] = {
      lone_crs_then_lf_at(71'680, 60),
      lone_crs_then_lf_at(window - 1, 60),
      lone_crs_then_lf_at(window, 60),
      // No LF and no CR among the first bytes: lone CRs after them end lines all the same.
      std::string(window + 10, 'A') + "\rCC\rGG\nTT\r",
      // An LF first, the rest in lone CRs: an LF file, whose CRs are bytes of its lines.
      "\n>a\rACGT\r>b\rGG\r",
      "@r\rACGT\r+\rIIII\r",
  };
  for (const std::string& text : cases) {
    for (const std::size_t piece : {std::size_t{4093}, std::size_t{1} << 22}) {
      SCOPED_TRACE(testing::Message() << text.size() << " bytes, pieces of " << piece);
      std::vector<std::string> want;
      base::LineReader shared(base::memory_input(text));
      for (std::string_view line; shared.next(line);) want.emplace_back(line);
      for (const bool peek_first : {false, true}) {
        Pieces source{text, piece};
        LineReader in(std::make_unique<base::SourceStream<Pieces>>(source));
        std::vector<std::string> got;
        std::string line;
        if (peek_first && in.peek() == '\n') {
          in.skip();
          got.emplace_back();
        }
        while (in.getline(line)) got.push_back(line);
        EXPECT_EQ(got, want) << peek_first;
      }
    }
  }
}

TEST(Seq, LengthBoundsAreInclusive) {
  set_config();
  const std::string in =
      ">a 499\n" + std::string(499, 'A') + "\n>b x\n" + std::string(500, 'C') + "\n>c\n" + std::string(501, 'G') + "\n";
  SeqOpts o;
  o.min_len = 500;
  o.line_width = 0;
  EXPECT_EQ(run(in, o), ">b x\n" + std::string(500, 'C') + "\n>c\n" + std::string(501, 'G') + "\n");
  struct Case {
    std::int64_t min, max;
    std::string want;
  };
  const std::string small = ">e\n\n>t\nACGTACGTAC\n>l\nACGTACGTACG\n";
  for (const Case& c : {Case{-1, 0, ">e\n\n"}, Case{0, -1, small}, Case{10, 10, ">t\nACGTACGTAC\n"}}) {
    SeqOpts s;
    s.min_len = c.min;
    s.max_len = c.max;
    EXPECT_EQ(run(small, s), c.want) << c.min << " " << c.max;
  }
}

TEST(Seq, WrapsAtLineWidthAndJoinsInputLines) {
  set_config();
  const std::string seq(130, 'A');
  const std::string in = ">x\n" + seq.substr(0, 70) + "\r\n" + seq.substr(70) + "\n";
  SeqOpts o;
  EXPECT_EQ(run(in, o),
            ">x\n" + std::string(60, 'A') + "\n" + std::string(60, 'A') + "\n" + std::string(10, 'A') + "\n");
  o.only_seq = true;
  EXPECT_EQ(run(in, o), seq + "\n");
}

// The FASTA reading rule: lines before the first header dropped, empty lines skipped, every
// carriage return ending a line (header or sequence) removed, a last line without its line feed read.
TEST(Seq, FastaReadingTolerances) {
  set_config();
  const std::pair<std::string, std::string> cases[] = {
      {">a x\r\nACGT\r\nTT\r\n>b\r\nGG\r\n", ">a x\nACGTTT\n>b\nGG\n"},
      {">a\r\r\nAC\r\r\nGT\r\n>b\r\r\r\nC\r", ">a\nACGT\n>b\nC\n"},
      {"junk line\n\nACGT\n>a\nAC\n", ">a\nAC\n"},
      {"\n\n>a\n\nAC\n\n\nGT\n>b\n\n>c\nT\n\n", ">a\nACGT\n>b\n\n>c\nT\n"},
      {">a\n\r\nAC\n\r\r\n>b\nGG", ">a\nAC\n>b\nGG\n"},
      {">>a\nAC\n>\nGG\n", ">>a\nAC\n>\nGG\n"},
      {"ACGT\nTTTT\n", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(run(in, SeqOpts{}), out) << in;
}

TEST(Seq, GapRemovalChangesTheComparedLength) {
  set_config();
  SeqOpts o;
  o.min_len = 5;
  EXPECT_EQ(run(">g\nAC-GT\n", o), ">g\nAC-GT\n");
  o.remove_gaps = true;
  EXPECT_EQ(run(">g\nAC-GT\n", o), "");
}

TEST(Seq, ReverseComplementAndFastqQuality) {
  set_config();
  SeqOpts o;
  o.reverse = o.complement = true;
  EXPECT_EQ(run(">d\nAACG\n", o), ">d\nCGTT\n");
  EXPECT_EQ(run("@q\nAACG\n+\nABCD\n", o), "@q\nCGTT\n+\nDCBA\n");
}

TEST(Seq, AverageQualityIsOfMeanErrorProbability) {
  EXPECT_NEAR(avg_qual(std::string("+?"), 33), 12.967, 0.001);
  EXPECT_EQ(avg_qual(std::nullopt, 33), 0.0);
  set_config();
  SeqOpts o;
  o.max_qual = 30;  // '?' is quality 30: a bound that is reached drops the record
  EXPECT_EQ(run("@a\nAA\n+\n??\n", o), "");
  o.max_qual = -1;
  o.min_qual = 30;
  EXPECT_EQ(run("@a\nAA\n+\n??\n", o), "@a\nAA\n+\n??\n");
  EXPECT_EQ(run(">f\nAA\n", o), "");
}

TEST(Seq, OptionChecksAndFastaQualityRefusal) {
  set_config();
  SeqOpts o;
  o.only_qual = true;
  EXPECT_THROW(run(">f\nAA\n", o), base::Error);
  struct Case {
    std::function<void(SeqOpts&)> set;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[](SeqOpts& s) { s.qual_ascii_base = 0; }, "value of flag --qual-ascii-base should be greater than 0"},
      {[](SeqOpts& s) { s.gap_letters.clear(); }, "value of flag -G (--gap-letters) should not be empty"},
      {[](SeqOpts& s) { s.min_qual = 30, s.max_qual = 20; },
       "value of flag -Q (--min-qual) should be <= value of flag -R (--max-qual)"},
  };
  for (const auto& c : cases) {
    SeqOpts s;
    c.set(s);
    EXPECT_EQ(validate_seq_opts(s).value_or(""), c.message);
  }
  SeqOpts m;
  m.min_len = 10;
  m.max_len = 5;
  EXPECT_TRUE(validate_seq_opts(m).has_value());
  SeqOpts u;
  u.upper_case = u.lower_case = true;
  EXPECT_EQ(validate_seq_case_opts(u).value_or(""),
            "could not give both flags -l (--lower-case) and -u (--upper-case)");
}

// Reading ahead starts after the first buffer and hands on every byte in order: lines across
// the buffer's end, a last line without a line feed, and the raw reads after the lines.
TEST(LineReading, ReadAheadGivesTheSameLines) {
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "line " + std::to_string(i) + (i % 7 ? "\r\n" : "\n");
  text += "last";
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, text.size() / 2}) {
    std::vector<std::string> plain, ahead;
    std::string tail_plain, tail_ahead;
    for (const bool read_ahead : {false, true}) {
      LineReader in(base::memory_input(text), read_ahead);
      auto& lines = read_ahead ? ahead : plain;
      std::string line;
      std::size_t seen = 0;
      while (seen + 1 < cut || (cut == 0 && seen < 1u << 30)) {
        if (!in.getline(line)) break;
        seen += line.size() + 1;
        lines.push_back(line);
      }
      char buf[4096];
      std::string& tail = read_ahead ? tail_ahead : tail_plain;
      for (std::size_t k; (k = in.read(buf, sizeof buf)) > 0;) tail.append(buf, k);
    }
    EXPECT_EQ(ahead, plain) << cut;
    EXPECT_EQ(tail_ahead, tail_plain) << cut;
  }
  ASSERT_GT(text.size(), std::size_t{1} << 17);
}

TEST(Output, KindFromNameAndLevels) {
  EXPECT_EQ(compression_from_path("dir.gz/out.ZST"), CompressionKind::zstd);
  EXPECT_EQ(compression_from_path("out.gz.txt"), CompressionKind::none);
  EXPECT_EQ(compression_from_path("x.FA.GZ"), CompressionKind::gzip);
  EXPECT_EQ(resolve_compress_level(CompressionKind::gzip, -1), 5);
  EXPECT_EQ(resolve_compress_level(CompressionKind::xz, 42), 9);
  EXPECT_EQ(resolve_compress_level(CompressionKind::none, 42), 0);
  EXPECT_THROW(resolve_compress_level(CompressionKind::zstd, 7), base::Error);
}

TEST(Alphabet, GuessFromFirstLetters) {
  set_config();
  struct Case {
    std::string seq;
    Alphabet want;
  };
  for (const Case& c :
       {Case{"acgtn", Alphabet::DNAredundant}, Case{"ACGUN", Alphabet::RNAredundant},
        Case{"ACGTRYKM", Alphabet::DNAredundant}, Case{"MKVLA", Alphabet::Protein}, Case{"ACGT*", Alphabet::Protein},
        Case{"ACGT1", Alphabet::Unlimit}, Case{"", Alphabet::Unlimit}, Case{"ACGTU", Alphabet::Protein}})
    EXPECT_EQ(reader_alphabet(std::string_view(c.seq)), c.want) << c.seq;
  const std::string longseq = std::string(10000, 'A') + "L";
  EXPECT_EQ(reader_alphabet(std::string_view(longseq)), Alphabet::DNAredundant);
  set_config("auto", 0);
  EXPECT_EQ(reader_alphabet(std::string_view(longseq)), Alphabet::Protein);
  set_config("dna");
  EXPECT_EQ(reader_alphabet(std::string_view("MKVL")), Alphabet::DNAredundant);
  set_config();
}

// The values a record derives from its sequence.
TEST(FastxRecord, DerivedValues) {
  set_config();
  const auto rec = [](std::string seq) { return FastxRecord{"seq1 desc", std::move(seq), std::nullopt}; };
  EXPECT_EQ(rec("ACGTUNacgtun-*").complement(), "TGCAANtgcaan-*");
  EXPECT_EQ(rec("RYKMSWBVDH").complement(), "YRMKSWVBHD");
  EXPECT_EQ(rec("XEFIJLOPQZ1.").complement(), "XEFIJLOPQZ1.");
  EXPECT_EQ(rec("AAGC").reverse_complement(), "GCTT");
  EXPECT_EQ(rec("").reverse_complement(), "");
  EXPECT_EQ(rec("AAGC").reverse(), "CGAA");
  const FastxRecord fq{"r", "AAGC", std::string("!#%I")};
  EXPECT_EQ(fq.reverse_complement(), "GCTT");
  EXPECT_EQ(*fq.qual, "!#%I");
  EXPECT_EQ(rec("GGCCAATT").gc_content(), 50);
  EXPECT_EQ(rec("NNNN").gc_content(), 0);
  EXPECT_EQ(rec("gc").gc_content(), 100);
  EXPECT_EQ(rec("").gc_content(), 0);
  EXPECT_DOUBLE_EQ(rec("GNN-").gc_content(), 25);
  EXPECT_EQ(rec("ANXnxa").n_count(), 4u);
  EXPECT_EQ(rec("A").id(), "seq1");
  EXPECT_EQ((FastxRecord{"seq2\tdesc", "A", std::nullopt}.id()), "seq2");
}

}  // namespace
}  // namespace orvan::molbench
