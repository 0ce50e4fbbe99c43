#include "orvan/base/fastx.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <tuple>

#include "orvan/base/error.hpp"
#include "test_util.hpp"

namespace base = orvan::base;
using base::testing::TempDir;
using base::testing::write_bytes;

namespace {

std::vector<base::SeqRecord> read_all_records(const std::filesystem::path& p, std::size_t buffer = 1 << 20) {
  base::FastxReader r(base::open_input(p), p.string());
  (void)buffer;
  std::vector<base::SeqRecord> out;
  base::SeqRecord rec;
  while (r.next(rec)) out.push_back(rec);
  return out;
}

// (name, sequence) of every record of a text read with `options`.
std::vector<std::pair<std::string, std::string>> names_and_sequences(const std::string& text,
                                                                     const base::FastxOptions& options) {
  base::FastxReader reader(base::memory_input(text), "mem", 1 << 20, options);
  std::vector<std::pair<std::string, std::string>> got;
  base::SeqRecord r;
  while (reader.next(r)) got.emplace_back(r.name, r.seq);
  return got;
}

}  // namespace

TEST(LineReader, HandlesCrLfLongLinesAndMissingFinalNewline) {
  TempDir dir;
  std::string longline(5000, 'A');
  write_bytes(dir / "f", "one\r\n" + longline + "\n\nlast");
  base::LineReader lines(base::open_input(dir / "f"), 64);  // smaller than the long line
  std::vector<std::string> got;
  std::string_view l;
  while (lines.next(l)) got.emplace_back(l);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "one");
  EXPECT_EQ(got[1], longline);
  EXPECT_EQ(got[2], "");
  EXPECT_EQ(got[3], "last");
  EXPECT_EQ(lines.line_number(), 4u);
}

// The line ends are told from the first buffer. With an LF in it, only an LF ends a line (one CR
// before it, or a run of them when asked, belongs to that end) and a CR elsewhere is a byte of its
// line; with none (old Mac files), an LF, a CR LF and a lone CR each end a line, wherever the
// buffer splits them.
TEST(LineReader, EndsLinesAtLfOrAtEveryCrOfAnOldMacFile) {
  struct Case {
    std::string text;
    std::vector<std::string> lf, old_mac;
  } cases[] = {
      {"a\nb\n", {"a", "b"}, {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}, {"a", "b"}},
      {"a\rb\r", {"a\rb"}, {"a", "b"}},
      {"a\r\nb\rc\n\rd", {"a", "b\rc", "\rd"}, {"a", "b", "c", "", "d"}},
      {"a\r\r\nb\n\n\r", {"a\r", "b", "", ""}, {"a", "", "b", "", ""}},
      {"\r", {""}, {""}},
      {"last\r", {"last"}, {"last"}},
      {"last", {"last"}, {"last"}},
  };
  // With a run of CRs before an LF taken as one end; in an old Mac file CRs that no LF follows
  // still end a line each.
  Case runs[] = {
      {"a\r\r\nb\r\n\r\r\n", {"a", "b", ""}, {"a", "b", ""}},
      {"a\r\rb\r\r", {"a\r\rb"}, {"a", "", "b", ""}},
      {"a\r\r\r\n\r\rc", {"a", "\r\rc"}, {"a", "", "", "c"}},
  };
  const auto read = [](const std::string& text, std::size_t buffer, bool crs_before_lf) {
    base::LineReader lines(base::memory_input(text), buffer);
    if (crs_before_lf) lines.take_crs_before_lf_as_one_end();
    std::vector<std::string> got;
    std::string_view l;
    while (lines.next(l)) got.emplace_back(l);
    EXPECT_EQ(lines.line_number(), got.size());
    return got;
  };
  for (const auto& [text, lines, crs_before_lf] :
       {std::tuple{cases, std::size(cases), false}, std::tuple{runs, std::size(runs), true}})
    for (const Case& c : std::span(text, lines)) {
      const bool has_lf = c.text.find('\n') != std::string::npos;
      for (std::size_t buffer : {std::size_t{64}, std::size_t{1} << 20}) {
        // An LF file: a first line ending in an LF inside the first buffer, padded so that the
        // line ends fall on every offset of the small buffer's end.
        for (std::size_t pad = 0; pad < (buffer == 64 ? 64u : 1u); ++pad) {
          SCOPED_TRACE(testing::Message() << c.text << " LF, buffer " << buffer << " pad " << pad);
          std::vector<std::string> want = c.lf;
          want.insert(want.begin(), std::string(pad, 'x'));
          EXPECT_EQ(read(std::string(pad, 'x') + "\n" + c.text, buffer, crs_before_lf), want);
        }
        // An old Mac file: a first line ending in a CR, and no LF among the first bytes, past the
        // small buffer's end; where the text holds an LF, it comes after them.
        std::vector<std::size_t> pads;
        if (!has_lf)
          for (std::size_t pad = buffer == 64 ? 64 : 0; pad < (buffer == 64 ? 134u : 1u); ++pad) pads.push_back(pad);
        else
          pads = {base::kLineEndsWindow - 1, base::kLineEndsWindow + 63};
        for (std::size_t pad : pads) {
          SCOPED_TRACE(testing::Message() << c.text << " old Mac, buffer " << buffer << " pad " << pad);
          std::vector<std::string> want = c.old_mac;
          want.insert(want.begin(), std::string(pad, 'x'));
          EXPECT_EQ(read(std::string(pad, 'x') + "\r" + c.text, buffer, crs_before_lf), want);
        }
      }
      // An LF past a small buffer's end but among the first bytes makes an LF file whatever the
      // buffer: the small one reads it as the default one does.
      if (has_lf)
        for (std::size_t pad = 60; pad < 134; ++pad) {
          SCOPED_TRACE(testing::Message() << c.text << " LF past the buffer, pad " << pad);
          const std::string t = std::string(pad, 'x') + "\r" + c.text;
          EXPECT_EQ(read(t, 64, crs_before_lf), read(t, std::size_t{1} << 20, crs_before_lf));
        }
      // A text held in memory is cut alike, told by its own first bytes.
      SCOPED_TRACE(c.text);
      for (const std::string& t : {c.text, "x\n" + c.text}) {
        base::TextLines in_memory(t);
        if (crs_before_lf) in_memory.take_crs_before_lf_as_one_end();
        std::vector<std::string> got;
        std::string_view l;
        while (in_memory.next(l)) got.emplace_back(l);
        std::vector<std::string> want = has_lf || t != c.text ? c.lf : c.old_mac;
        if (t != c.text) want.insert(want.begin(), "x");
        EXPECT_EQ(got, want);
        EXPECT_EQ(in_memory.offset(), t.size());
      }
    }
}

// A text held in memory is judged on its first bytes as a stream on its default buffer: an LF past
// them leaves the CRs before it line ends.
TEST(LineReader, TextInMemoryIsJudgedOnItsFirstBytes) {
  std::string text(base::kLineEndsWindow - 2, 'A');
  text += "\rC\rG\nT";
  std::vector<std::size_t> lengths;
  base::TextLines in_memory(text);
  EXPECT_EQ(in_memory.line_ends(), base::LineEnds::old_mac);
  for (std::string_view l; in_memory.next(l);) lengths.push_back(l.size());
  EXPECT_EQ(lengths, (std::vector<std::size_t>{base::kLineEndsWindow - 2, 1, 1, 1}));
  base::LineReader stream(base::memory_input(text));
  std::vector<std::size_t> streamed;
  for (std::string_view l; stream.next(l);) streamed.push_back(l.size());
  EXPECT_EQ(streamed, lengths);
  EXPECT_EQ(stream.line_ends(), base::LineEnds::old_mac);
}

// The first buffer is filled whole however the stream hands its bytes out, so a file is told alike
// through a pipe that gives a few bytes at a time.
TEST(LineReader, FirstBufferIsFilledWhole) {
  struct Trickle {
    std::string text;
    std::size_t at = 0;
    std::size_t read(char* out, std::size_t n) {
      const std::size_t k = std::min({n, std::size_t{3}, text.size() - at});
      std::memcpy(out, text.data() + at, k);
      at += k;
      return k;
    }
  };
  Trickle source{">s1 a\rb\nAC\rGT\n"};
  base::LineReader lines(std::make_unique<base::SourceStream<Trickle>>(source), 64);
  std::vector<std::string> got;
  for (std::string_view l; lines.next(l);) got.emplace_back(l);
  EXPECT_EQ(got, (std::vector<std::string>{">s1 a\rb", "AC\rGT"}));
}

// A reader with a buffer of its own tells the line ends as LineReader does, from as many first
// bytes however the stream hands them out, and then reads the stream's bytes unchanged.
TEST(LineReader, LineEndsToldForAReaderOfItsOwn) {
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
  const auto lone_crs_then_lf_at = [](std::size_t first_lf) {
    std::string text(first_lf + 100, 'A');
    for (std::size_t i = 60; i < first_lf; i += 61) text[i] = '\r';
    text[first_lf] = '\n';
    return text;
  };
  const std::pair<std::string, base::LineEnds> cases[] = {
      {"", base::LineEnds::old_mac},
      {"a\rb\r", base::LineEnds::old_mac},
      {"\na\rb", base::LineEnds::lf},
      {lone_crs_then_lf_at(71'680), base::LineEnds::lf},
      {lone_crs_then_lf_at(base::kLineEndsWindow - 1), base::LineEnds::lf},
      {lone_crs_then_lf_at(base::kLineEndsWindow), base::LineEnds::old_mac},
  };
  for (const auto& [text, ends] : cases) {
    for (const std::size_t piece : {std::size_t{4093}, std::size_t{1} << 22}) {
      SCOPED_TRACE(testing::Message() << text.size() << " bytes, pieces of " << piece);
      Pieces source{text, piece};
      std::unique_ptr<base::InputStream> in = std::make_unique<base::SourceStream<Pieces>>(source);
      EXPECT_EQ(base::tell_line_ends(in), ends);
      EXPECT_EQ(base::read_all(*in), text);
      base::LineReader lines(base::memory_input(text), 64);
      std::string_view line;
      lines.next(line);
      EXPECT_EQ(lines.line_ends(), ends);
    }
  }
}

// The search over text with no room after it finds the first LF or CR and loads no byte past the
// text (each text is a heap block of its own size, which the address sanitizer guards).
TEST(LineReader, LineEndOfTextInMemoryReadsNoBytePastIt) {
  for (std::size_t n = 0; n <= 100; ++n) {
    for (std::size_t at = 0; at <= n; ++at) {
      for (char end : {'\n', '\r'}) {
        auto text = std::make_unique<char[]>(n);
        std::fill_n(text.get(), n, 'A');
        if (at < n) text[at] = end;
        const char* found = base::find_line_end(text.get(), n, base::LineEnds::old_mac);
        const char* lf = base::find_line_end(text.get(), n, base::LineEnds::lf);
        EXPECT_EQ(lf, at < n && end == '\n' ? text.get() + at : nullptr) << n << " " << at;
        EXPECT_EQ(found, at < n ? text.get() + at : nullptr) << n << " " << at;
      }
    }
  }
}

// The searches a reader picks from answer alike, wherever the first line end lies and whatever
// bytes come after the searched ones.
TEST(LineReader, LineEndSearchesAgree) {
  std::string text(300, 'A');
  text.append(64, '\n');  // readable bytes after every searched range, which no answer may take
  const base::LineEndSearch scalar = base::line_end_search(0);
  ASSERT_NE(scalar, nullptr);
  for (int level = 1; level <= 2; ++level) {
    const base::LineEndSearch search = base::line_end_search(level);
    if (!search) continue;
    for (char end : {'\n', '\r'}) {
      for (std::size_t at = 0; at <= 300; ++at) {
        std::string t = text;
        if (at < 300) t[at] = end;
        for (std::size_t n : {at, at + 1, std::size_t{300}}) {
          if (n > 300) continue;
          EXPECT_EQ(search(t.data(), n), scalar(t.data(), n)) << level << " " << at << " " << n;
        }
      }
    }
  }
}

// A file whose lines end in lone CRs (old Mac files), CR LFs or a mix reads as the same file with
// LFs, FASTA and FASTQ, plain and gzip, whatever the buffer's size.
TEST(FastxReader, ReadsEveryLineEndAsLf) {
  const std::string fasta = ">s1 first\nACGT\nTTAA\n\n>s2\nGG\n";
  const std::string fastq = "@r1 x\nACGT\n+\nII#I\n@r2\nGG\n+r2\n#I\n";
  const auto to = [](std::string text, std::string_view end) {
    std::string out;
    for (char ch : text) ch == '\n' ? out.append(end) : out.append(1, ch);
    return out;
  };
  const auto records = [](const std::string& bytes, std::size_t buffer) {
    base::FastxReader r(base::decompressing(base::memory_input(bytes), "mem"), "mem", buffer);
    std::string got;
    base::SeqRecord rec;
    while (r.next(rec)) got += rec.name + "|" + rec.seq + "|" + rec.qual + ";";
    return got;
  };
  std::string gz;
  base::gzip_member(to(fastq, "\r"), 6, gz);
  const std::string want_fasta = records(fasta, 1 << 20), want_fastq = records(fastq, 1 << 20);
  ASSERT_EQ(want_fasta, "s1 first|ACGTTTAA|;s2|GG|;");
  ASSERT_EQ(want_fastq, "r1 x|ACGT|II#I;r2|GG|#I;");
  struct Case {
    const char* what;
    std::string text;
    std::string want;
  } cases[] = {
      {"LF", fasta, want_fasta},
      {"CR LF", to(fasta, "\r\n"), want_fasta},
      {"lone CR", to(fasta, "\r"), want_fasta},
      {"no final line end", ">s1 first\rACGT\rTTAA\r\r>s2\rGG", want_fasta},
      {"FASTQ with CR ends", to(fastq, "\r"), want_fastq},
      {"FASTQ with CR LF ends", to(fastq, "\r\n"), want_fastq},
      {"gzip of a CR FASTQ", gz, want_fastq},
      // In a file with LFs a CR that no LF follows is a byte of its line: the header's, the
      // sequence's, the quality's.
      {"CRs inside the lines of an LF FASTA", ">s1 first\rx\r\nAC\rGT\nTT\r\n>s2\rGG\n",
       "s1 first\rx|AC\rGTTT|;s2\rGG||;"},
      {"CRs inside the lines of an LF FASTQ", "@r1 x\ry\nAC\rT\n+\nII\r#\n@r2\r\nGG\n+\n#I",
       "r1 x\ry|AC\rT|II\r#;r2|GG|#I;"},
  };
  for (const auto& c : cases) {
    const std::string& want = c.want;
    // The small buffers put a CR at the end of a fill, its LF in the next, at every offset.
    for (std::size_t buffer = 64; buffer < 64 + 40; ++buffer)
      EXPECT_EQ(records(c.text, buffer), want) << c.what << " " << buffer;
    EXPECT_EQ(records(c.text, 1 << 20), want) << c.what;
  }
}

// Old Mac lines joined to LF ones (a file whose first lines end in lone CRs, the rest in LFs, or
// the other way round): an LF reader would take a lone CR's records for one line, so the readers
// of sequences refuse the file, naming it and the line, whatever their buffer. Their twins are
// read: one kind of line end throughout, a CR inside a line before any other byte, CRs before an
// LF.
TEST(FastxReader, RefusesOldMacLinesJoinedToLfOnes) {
  const std::string fasta = ">s1 first\nACGT\n>s2\nGG\n>s3\nTT\n";
  // The first `n` line ends of `text` made lone CRs.
  const auto crs_first = [](std::string text, int n) {
    for (std::size_t at = text.find('\n'); n-- > 0 && at != std::string::npos; at = text.find('\n', at))
      text[at] = '\r';
    return text;
  };
  // 70 KiB of records in lone CRs, then as many in LFs: the line ends are told LF.
  std::string long_cr, long_lf;
  for (int i = 0; long_cr.size() < 70 * 1024; ++i)
    long_cr += ">c" + std::to_string(i) + "\r" + std::string(300, 'A') + "\r";
  for (int i = 0; long_lf.size() < 70 * 1024; ++i)
    long_lf += ">l" + std::to_string(i) + "\n" + std::string(300, 'C') + "\n";
  // One record of 6,000 bases in lines of 60, its header and first 30 lines ended in lone CRs:
  // no record start among them, the header would swallow 1,800 bases.
  std::string one_record = ">one record\r";
  for (int n = 0; n < 100; ++n) one_record += std::string(60, "ACGT"[n % 4]) + (n < 30 ? "\r" : "\n");
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t line;  // of the refusal; 0 for a file read
    std::size_t records;
  } cases[] = {
      {"FASTA, its first records in lone CRs", crs_first(fasta, 3), 1, 0},
      {"FASTA, its last records in lone CRs", ">s1\nAC\n>s2\rGG\r>s3\rTT\r", 3, 0},
      {"FASTQ, its first record in lone CRs", "@r1\rACGT\r+\rIIII\r@r2\nGG\n+\nII\n", 1, 0},
      {"FASTQ, a lone CR before its '+' line", "@r1\nACGT\r+\nIIII\n", 2, 0},
      {"70 KiB in lone CRs, then LFs", long_cr + long_lf, 1, 0},
      {"a header and its first 30 lines in lone CRs, then LFs", one_record, 1, 0},
      {"the same after LF records", fasta + one_record, 7, 0},
      {"two lone CRs in a header line", ">s1 x\ry\rz\nACGT\n", 1, 0},
      // In a sequence line CRs are no bases, as blanks: lines joined there are the same bases.
      {"two lone CRs in a sequence line", ">s1\nAC\rGT\rAA\nGG\n", 0, 1},
      {"two lone CRs in a FASTQ header line", "@r1 x\ry\rz\nAC\n+\nII\n", 1, 0},
      {"two lone CRs in a header line, CR LF ends", ">s1 x\ry\rz\r\nAC\r\n", 1, 0},
      {"lone CRs only", crs_first(fasta, 6), 0, 3},
      {"LF", fasta, 0, 3},
      {"CR LF", ">s1\r\nAC\r\n>s2\r\nGG\r\n", 0, 2},
      {"CRs before an LF", ">s1\r\r\nAC\r\r\n>s2\r\nGG", 0, 2},
      {"no final line end", ">s1\nAC\n>s2\nGG", 0, 2},
      {"a CR inside a header line", ">s1 x\ry\nACGT\n>s2\nGG\n", 0, 2},
      {"a CR inside a FASTQ header line", "@r1 x\ry\nAC\n+\nII\n", 0, 1},
      {"a CR inside a header line, CR LF ends", ">s1 x\ry\r\nACGT\r\n>s2\r\nGG\r\n", 0, 2},
      {"a CR inside a header line, no final line end", ">s1\nAC\n>s2 x\ry", 0, 2},
      {"a header and its first 30 lines in lone CRs, no LF",
       std::string(one_record).replace(one_record.find('\n'), std::string::npos, "\r"), 0, 1},
  };
  for (const auto& c : cases) {
    for (const std::size_t buffer : {std::size_t{64}, std::size_t{65}, std::size_t{97}, std::size_t{1} << 20}) {
      SCOPED_TRACE(testing::Message() << c.what << ", buffer " << buffer);
      std::size_t records = 0;
      try {
        base::FastxReader reader(base::memory_input(c.text), "joined.fa", buffer);
        for (base::SeqRecord r; reader.next(r);) ++records;
        EXPECT_EQ(c.line, 0u) << "read";
        EXPECT_EQ(records, c.records);
      } catch (const base::JoinedLineEnds& e) {
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(std::string(e.what()).rfind(
                      "joined.fa: line " + std::to_string(c.line) + ": line ends change from lone CR to LF", 0),
                  0u)
            << e.what();
      }
    }
    // A text held in memory, cut alike.
    base::TextLines lines(c.text);
    lines.refuse_joined_line_ends("joined.fa");
    std::uint64_t refused = 0;
    try {
      for (std::string_view l; lines.next(l);) {
      }
    } catch (const base::JoinedLineEnds& e) {
      refused = e.line;
    }
    EXPECT_EQ(refused, c.line) << c.what;
  }
}

// Several records on what an LF reader takes for one line: each CR ends a line, and a broken
// record in such a file is named by its line as in its LF twin.
TEST(FastxReader, LoneCrRecordsAreCountedByLine) {
  std::string text = ">a\rAC\r>b\rGT\r>c\rTT";
  base::FastxReader r(base::memory_input(text), "mac.fa");
  base::SeqRecord rec;
  std::string names;
  while (r.next(rec)) names += rec.name + "=" + rec.seq + ",";
  EXPECT_EQ(names, "a=AC,b=GT,c=TT,");
  base::FastxReader q(base::memory_input("@r\rAC\rII\r"), "mac.fq");
  try {
    q.next(rec);
    ADD_FAILURE() << "no error";
  } catch (const base::FastxError& e) {
    EXPECT_EQ(e.kind, base::FastxError::Kind::missing_plus);
    EXPECT_STREQ(e.what(), "mac.fq: record 1 (line 3): missing '+' separator line");
  }
}

TEST(FastxReader, ReadsMultiLineFasta) {
  TempDir dir;
  write_bytes(dir / "a.fa", "\n>seq1 first one\nACGT\nTTAA\n\n>seq2\r\nGG\r\n>empty\n");
  auto recs = read_all_records(dir / "a.fa");
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].name, "seq1 first one");
  EXPECT_EQ(recs[0].id(), "seq1");
  EXPECT_EQ(recs[0].description(), "first one");
  EXPECT_EQ(recs[0].seq, "ACGTTTAA");
  EXPECT_TRUE(recs[0].qual.empty());
  EXPECT_EQ(recs[1].seq, "GG");
  EXPECT_EQ(recs[1].description(), "");
  EXPECT_EQ(recs[2].seq, "");
}

// The identifier ends at the first space or tab, whichever comes first; the description follows.
TEST(FastxReader, IdentifierEndsAtASpaceOrATab) {
  struct Case {
    const char* text;
    const char* id;
    const char* description;
  } cases[] = {
      {">seq1\tfirst\nAC\n", "seq1", "first"},          {">seq1\tfirst one\nAC\n", "seq1", "first one"},
      {">seq1 first\tone\nAC\n", "seq1", "first\tone"}, {">seq1\nAC\n", "seq1", ""},
      {"@r1\tx y\nAC\n+\nII\n", "r1", "x y"},           {"@r1 x\tz\nAC\n+\nII\n", "r1", "x\tz"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    write_bytes(dir / "r.fx", c.text);
    auto recs = read_all_records(dir / "r.fx");
    ASSERT_EQ(recs.size(), 1u) << c.text;
    EXPECT_EQ(recs[0].id(), c.id) << c.text;
    EXPECT_EQ(recs[0].description(), c.description) << c.text;
  }
}

TEST(FastxReader, ReadsGzipFastq) {
  TempDir dir;
  std::string gz;
  base::gzip_member("@r1 x\nACGT\n+\nIIII\n", 6, gz);
  base::gzip_member("@r2\nGG\n+r2\n#I\n", 6, gz);  // second member
  write_bytes(dir / "r.fq.gz", gz);
  base::FastxReader r = base::FastxReader::open(dir / "r.fq.gz");
  base::SeqRecord rec;
  ASSERT_TRUE(r.next(rec));
  EXPECT_EQ(r.format(), base::FastxFormat::fastq);
  EXPECT_EQ(rec.id(), "r1");
  EXPECT_EQ(rec.qual, "IIII");
  ASSERT_TRUE(r.next(rec));
  EXPECT_EQ(rec.name, "r2");
  EXPECT_EQ(rec.seq, "GG");
  EXPECT_EQ(rec.qual, "#I");
  EXPECT_FALSE(r.next(rec));
  EXPECT_EQ(r.records(), 2u);
}

TEST(FastxReader, MalformedFastqNamesRecordAndProblem) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    const char* expect;
  } cases[] = {
      {"truncated after header", "@r1\nAC\n+\nII\n@r2\n", "record 2 (line 5): truncated record: sequence line missing"},
      {"truncated before quality", "@r1\nAC\n+\n", "record 1 (line 3): truncated record: quality line missing"},
      {"missing plus", "@r1\nAC\n-\nII\n", "record 1 (line 3): missing '+' separator line"},
      {"quality length", "@r1\nACG\n+\nII\n", "quality length 2 differs from sequence length 3"},
      {"bad header", "@r1\nAC\n+\nII\nr2\nAC\n+\nII\n", "record 2 (line 5): FASTQ header does not begin with '@'"},
      {"not fastx", "hello\n", "header does not begin with '>' or '@'"},
      // A file whose end the system zeroed (a crash before its blocks were written).
      {"zeroed tail", ">c1\nACGT\n" + std::string(4096, '\0'),
       "record 1 (line 3): binary byte 0x00 (not FASTA or FASTQ text)"},
      {"binary sequence", "@r1\nAC\x01T\n+\nIIII\n", "record 1 (line 2): binary byte 0x01 (not FASTA or FASTQ text)"},
      // Zeros from a quality line on: the line is too long, or the next header lacks its '@'.
      {"zeroed quality", "@r1\nACGT\n+\n" + std::string(100, '\0'),
       "quality length 100 differs from sequence length 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / "bad.fq", c.text);
    try {
      read_all_records(dir / "bad.fq");
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
}

// The details a program words its own messages from: the kind, the record's header line and name,
// the offending byte and the two lengths. The input is read in place from the caller's bytes.
TEST(FastxReader, MalformedRecordDetails) {
  using Kind = base::FastxError::Kind;
  struct Case {
    const char* text;
    Kind kind;
    std::uint64_t line;
    const char* record;
    const char* found;
    std::size_t seq, qual;
  } cases[] = {
      {"@r1\nAC\n+\nII\n\n@r2 d\nAC\n", Kind::truncated, 6, "r2 d", "", 0, 0},
      {"@r1\n", Kind::truncated, 1, "r1", "", 0, 0},
      {"@r1\nAC\n-\nII\n", Kind::missing_plus, 1, "r1", "-", 0, 0},
      {"@r1\nAC\n\nII\n", Kind::missing_plus, 1, "r1", "", 0, 0},
      {"@r1\nACG\n+\nII\n", Kind::length_mismatch, 1, "r1", "", 3, 2},
      {"@r1\nAC\n+\nII\nxr2\n", Kind::bad_header, 5, "", "x", 0, 0},
      {"\n\nhello\n", Kind::bad_header, 3, "", "h", 0, 0},
      {">c1 x\nAC\nA\x02T\n", Kind::binary, 3, "c1 x", "\x02", 0, 0},
      {"@r1\nA\x7fG\x1b\n+\nIIII\n", Kind::binary, 2, "r1", "\x1b", 0, 0},  // DEL is text, ESC is not
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    base::FastxReader r(base::view_input(text));
    base::SeqRecord rec;
    try {
      while (r.next(rec)) {
      }
      ADD_FAILURE() << "no error";
    } catch (const base::FastxError& e) {
      EXPECT_EQ(e.kind, c.kind);
      EXPECT_EQ(e.line, c.line);
      EXPECT_EQ(e.record_name, c.record);
      EXPECT_EQ(e.found, c.found);
      EXPECT_EQ(e.sequence_length, c.seq);
      EXPECT_EQ(e.quality_length, c.qual);
    }
  }
}

// Lines before the first header are skipped, but when asked one holding a binary byte is refused,
// the line named: a file of NUL bytes is no empty input. Not asked, they are skipped whatever they hold.
TEST(FastxReader, SkippedLinesBeforeTheHeaderAreRefusedWhenBinary) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    const char* names;   // the records' names, joined by ','; for an error, empty
    std::uint64_t line;  // the refused line, 0 for none
    std::string found;
  } cases[] = {
      {"#comment\n>a\nAC\n>b\nGT\n", "a,b", 0, ""},
      {"junk @x\n\n+\n>a\nAC\n", "a", 0, ""},
      {"# only text\n", "", 0, ""},
      {"\0\0\0\0"s, "", 1, "\0"s},
      {"#comment\n\n!x\x01\n>a\nAC\n", "", 3, "\x01"},
      {"\x1f\x8b\x08\x00junk\n>a\nAC\n"s, "", 1, "\x1f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    base::FastxReader r(base::view_input(c.text), "in.fa", 1 << 20,
                        {.skip_before_header = true, .refuse_binary_before_header = true});
    base::SeqRecord rec;
    std::string names;
    try {
      while (r.next(rec)) names += (names.empty() ? "" : ",") + rec.name;
      EXPECT_EQ(c.line, 0u) << "no error";
      EXPECT_EQ(names, c.names);
    } catch (const base::FastxError& e) {
      EXPECT_EQ(e.kind, base::FastxError::Kind::binary);
      EXPECT_EQ(e.line, c.line);
      EXPECT_EQ(e.record_name, "");
      EXPECT_EQ(e.found, c.found);
      EXPECT_NE(std::string(e.what()).find("in.fa: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("(line " + std::to_string(c.line) + "): binary byte"), std::string::npos)
          << e.what();
    }
    base::FastxReader lenient(base::view_input(c.text), "in.fa", 1 << 20, {.skip_before_header = true});
    std::string skipped;
    while (lenient.next(rec)) skipped += (skipped.empty() ? "" : ",") + rec.name;
    EXPECT_EQ(skipped, c.line == 0 ? c.names : (c.text.find(">a") != std::string::npos ? "a" : ""));
  }
}

// Found wherever it lies: in a 64-byte block, a 16-byte block or the tail (the line is long enough
// for each); tabs, carriage returns, spaces and bytes above 0x7f (which the block test can mistake)
// are text.
TEST(FastxReader, BinaryByteIsFoundWhereverItLies) {
  std::string text;
  for (int k = 0; k < 5; ++k) text += "ACGT\tAC\rGT \x80\xff\x9fN~acgtnACGTNRYKM";
  EXPECT_EQ(base::binary_byte(text), std::string_view::npos);
  for (std::size_t at = 0; at <= text.size(); ++at) {
    for (char bad : {'\0', '\x01', '\x08', '\x0e', '\x1f'}) {
      std::string line = text;
      line.insert(at, 1, bad);
      EXPECT_EQ(base::binary_byte(line), at) << at << " " << int(bad);
    }
  }
}

TEST(FastxReader, EmptyInputHasNoRecords) {
  TempDir dir;
  write_bytes(dir / "e.fa", "\n\n");
  EXPECT_TRUE(read_all_records(dir / "e.fa").empty());
}

TEST(FastxReader, DemoReadsAreReadCompletely) {
  const char* path = "/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "demo reads not installed";
  auto r = base::FastxReader::open(path);
  base::SeqRecord rec;
  std::uint64_t bases = 0;
  while (r.next(rec)) bases += rec.seq.size();
  EXPECT_GT(r.records(), 10000u);
  EXPECT_GT(bases, r.records() * 50);
}

// Blanks, tabs, CRs and form feeds inside a sequence line are no bases, wherever they fall (the
// search takes blocks of bytes at once); every other byte is kept, control bytes too.
TEST(SequenceBlanks, DroppedWhereverTheyFall) {
  std::string line;
  for (std::size_t i = 0; i < 150; ++i) line += "ACGTNacgtn"[i % 10];
  line[7] = '\v';
  line[90] = '\x01';
  line[120] = '\xe9';
  for (const char blank : {' ', '\t', '\r', '\f'}) {
    for (std::size_t at = 0; at <= line.size(); ++at) {
      std::string with = line;
      with.insert(at, 1, blank);
      with.insert(std::min(at + 17, with.size()), 2, blank);
      std::string out = "x";
      base::append_bases(out, with);
      ASSERT_EQ(out, "x" + line) << int(blank) << " at " << at;
      ASSERT_EQ(base::base_count(with), line.size()) << int(blank) << " at " << at;
    }
  }
  std::string out;
  base::append_bases(out, " \t\r\f");
  EXPECT_EQ(out, "");
}

// The reader drops them from FASTA sequence lines when asked (after a program's own trim), and
// keeps them otherwise; line ends and a missing last one read as ever; a FASTQ line is as written.
TEST(FastxReader, DropsBlanksInsideSequenceLinesWhenAsked) {
  const auto first_char_cut = [](std::string_view line) { return line.substr(line.empty() ? 0 : 1); };
  struct Case {
    std::string text;
    base::FastxOptions options;
    std::vector<std::pair<std::string, std::string>> records;  // name, sequence
  };
  const base::FastxOptions drop{.drop_blanks = true};
  const Case cases[] = {
      {">a x\nAC GT\n\tGG\r\n>b\nT\fT\n", drop, {{"a x", "ACGTGG"}, {"b", "TT"}}},
      {">a x\nAC GT\n\tGG\r\n>b\nT\fT\n", {}, {{"a x", "AC GT\tGG"}, {"b", "T\fT"}}},
      {">a x\r\nAC GT\r\n\tGG\r\n>b\r\nT\fT", drop, {{"a x", "ACGTGG"}, {"b", "TT"}}},
      {">a x\rAC GT\r\tGG\r>b\rT\fT\r", drop, {{"a x", "ACGTGG"}, {"b", "TT"}}},
      {">a\nA\rC\r\r\n", drop, {{"a", "AC"}}},
      {"A C\n>a\nG T\n", {.sequence_before_header = true, .drop_blanks = true}, {{"a", "ACGT"}}},
      {">a\nxA C\nyG\tT\n", {.sequence_line = +first_char_cut, .drop_blanks = true}, {{"a", "ACGT"}}},
      {"@r\nAC GT\n+\nIIIII\n", drop, {{"r", "AC GT"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(names_and_sequences(c.text, c.options), c.records) << c.text;
}

TEST(FastxReader, ToleranceOptions) {
  const auto blanks = [](std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
  };
  struct Case {
    std::string text;
    base::FastxOptions options;
    std::vector<std::pair<std::string, std::string>> records;  // name, sequence
  };
  const Case cases[] = {
      // Lines before the first header begin its sequence; a header line may end in blanks.
      {"ac\n>one \r\n  ACGT \r\n\nGG\n>\n>two", {true, +blanks}, {{"one ", "acACGTGG"}, {"", ""}, {"two", ""}}},
      // Without a trim the blanks stay in the sequence.
      {"ac\n>one\n AC \n", {true, nullptr}, {{"one", "ac AC "}}},
      // A leading '@' is sequence, not FASTQ, when the input is taken as FASTA.
      {"@x\n\n>r\nAA\n", {true, nullptr}, {{"r", "@xAA"}}},
      // Sequence with no header after it gives no record.
      {"ACGT\nGG\n", {true, nullptr}, {}},
      // Unless asked for as a record of its own, named by nothing; a header after it still ends it.
      {"ACGT\n\nGG\r\n", {true, nullptr, true}, {{"", "ACGTGG"}}},
      {"AC\n>x\nGG\n>y\nT\n", {true, nullptr, true}, {{"x", "ACGG"}, {"y", "T"}}},
      {"\n\n", {true, nullptr, true}, {}},
      // Lines before the first header skipped, a leading '@' with them; none at all gives no record.
      {"@x\nAC\n\n>r\nAA\n>s\n", {false, nullptr, false, true}, {{"r", "AA"}, {"s", ""}}},
      {"AC\nGT\n", {false, nullptr, false, true}, {}},
      {">a\n A \n", {false, +blanks, false, true}, {{"a", "A"}}},
      // The trim alone, on ordinary FASTA.
      {">a\n A C \n>b\n\tG\n", {false, +blanks}, {{"a", "A C"}, {"b", "G"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(names_and_sequences(c.text, c.options), c.records) << c.text;
  // The strict reader still refuses sequence before the first header.
  base::FastxReader strict(base::memory_input("ac\n>one\nAC\n"), "mem");
  base::SeqRecord r;
  EXPECT_THROW(strict.next(r), base::Error);
}

// Each record's header line, counted as LineReader counts lines, on every road to a header: the
// first line, one read ahead by the record before, one after skipped lines or blank ones.
TEST(FastxReader, RecordLineIsTheLineOfItsHeader) {
  struct Case {
    std::string text;
    base::FastxOptions options;
    std::vector<std::uint64_t> lines;
  };
  const base::FastxOptions skip{.skip_before_header = true, .drop_blanks = true};
  const Case cases[] = {
      {">a\nAC\n>b\nGT\n", {}, {1, 3}},
      {">a\r\nAC\r\n>b\r\nGT\r\n", {}, {1, 3}},
      {"\n\n>a\nAC\n\n\n>b\n\n>c", {}, {3, 7, 9}},
      {">a\nACGT\nAC\nGG\n>b\nT\nT\n>c\n", {}, {1, 5, 8}},
      {">a\rAC\r\r>b\rGT", {}, {1, 4}},
      {"junk\n\nmore\n>a\nAC\nG\n\n>b\nT", skip, {4, 8}},
      {"\r\njunk\r\n>a\r\nA C\r\n>b\r\n", skip, {3, 5}},
      {"AC\n\n>a\nGT\n>b\n", {.sequence_before_header = true}, {3, 5}},
      {"AC\nGT\n", {.sequence_before_header = true, .headerless_record = true}, {0}},
      {"@r\nAC\n+\nII\n\n@s\nG\n+\nI\n", {}, {1, 6}},
  };
  for (const auto& c : cases) {
    base::FastxReader reader(base::memory_input(c.text), "mem", 1 << 20, c.options);
    std::vector<std::uint64_t> got;
    base::SeqRecord r;
    while (reader.next(r)) got.push_back(reader.record_line());
    EXPECT_EQ(got, c.lines) << c.text;
  }
}

// A program's own records among FASTA: its rule sees every line, blank ones too, with whether a
// record is being read, and can skip a line, begin a record with no header, or end one.
TEST(FastxReader, LineTreatmentMixesAProgramsOwnRecords) {
  using T = base::LineTreatment;
  struct Seen {
    std::vector<std::pair<std::string, bool>> lines;
  };
  // "{" begins a headerless record, "}" ends one, "#" is skipped; everything else is FASTA.
  const auto rule = +[](void* context, std::string_view line, bool in_record) {
    static_cast<Seen*>(context)->lines.emplace_back(line, in_record);
    if (line == "{") return T::begin_record;
    if (line == "}") return T::end_record;
    if (!line.empty() && line[0] == '#') return T::skip;
    return T::fasta;
  };
  struct Case {
    std::string text;
    std::vector<std::tuple<std::string, std::string, bool>> records;  // name, sequence, header_follows
  };
  const Case cases[] = {
      // Lines outside records are skipped; "}" ends a FASTA record and the next header begins one.
      {"AC\n>a\nGG\n#c\nTT\r\n}\nCC\n>b\nA\n", {{"a", "GGTT", false}, {"b", "A", false}}},
      // A headerless record, ended by a header or by another begin; an empty one is still a record.
      {"{\nAC\n\nGT\n>x\nT\n{\n{\nG", {{"", "ACGT", true}, {"x", "T", true}, {"", "", true}, {"", "G", false}}},
      // Nothing but skipped and outside lines: no record.
      {"#x\nAC\n}\n\n", {}},
      // A leading '@' is not FASTQ here.
      {"@r\n>q\n@x\n", {{"q", "@x", false}}},
  };
  for (const auto& c : cases) {
    Seen seen;
    base::FastxReader reader(base::view_input(c.text), "mem", 1 << 20,
                             base::FastxOptions{.line_treatment = rule, .line_context = &seen});
    std::vector<std::tuple<std::string, std::string, bool>> got;
    base::SeqRecord r;
    while (reader.next(r)) got.emplace_back(r.name, r.seq, reader.header_follows());
    EXPECT_EQ(got, c.records) << c.text;
    // Every line reached the rule once, in order, blank ones included.
    std::size_t lines = 0;
    for (std::size_t at = 0; at < c.text.size();) {
      const std::size_t nl = c.text.find('\n', at);
      ++lines;
      at = nl == std::string::npos ? c.text.size() : nl + 1;
    }
    EXPECT_EQ(seen.lines.size(), lines) << c.text;
  }
  // Whether a record is being read, as the rule is told.
  Seen seen;
  const std::string text = "x\n>a\nA\n}\ny\n{\nC\n";
  base::FastxReader reader(base::view_input(text), "mem", 1 << 20,
                           base::FastxOptions{.line_treatment = rule, .line_context = &seen});
  base::SeqRecord r;
  while (reader.next(r)) {
  }
  const std::vector<std::pair<std::string, bool>> want = {{"x", false}, {">a", false}, {"A", true}, {"}", true},
                                                          {"y", false}, {"{", false},  {"C", true}};
  EXPECT_EQ(seen.lines, want);
}
