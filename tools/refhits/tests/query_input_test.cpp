#include "orvan/refhits/query_input.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/refhits/files.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using testing::read_all;
using testing::scratch_dir;
using testing::write_all;

const std::string& dir() {
  static const std::string d = scratch_dir("query-input").string();
  return d;
}

std::string file_with(const std::string& name, const std::string& bytes) {
  const std::string path = dir() + "/" + name;
  write_all(path, bytes);
  return path;
}

std::string gz_file_with(const std::string& name, const std::string& bytes) {
  const std::string path = dir() + "/" + name;
  gzFile g = gzopen(path.c_str(), "wb");
  gzwrite(g, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(g);
  return path;
}

std::string fq_text(int i) {
  return "@read" + std::to_string(i) + "\n" + std::string(100, "ACGT"[i % 4]) + "\n+\n" + std::string(100, 'I') + "\n";
}

std::string letters(const Read& r) {
  std::string s;
  for (std::uint32_t i = 0; i < r.len; ++i) s += r.seq[i] <= 5 ? "ACGTN-"[r.seq[i]] : '?';
  return s;
}

struct Rec {
  std::string header, seq, qual;
};

std::vector<Rec> read_records(const std::string& path, bool* fastq_out = nullptr, bool read_ahead = false) {
  std::ostringstream err;
  auto [in, tag] = detect_format(path, err, read_ahead);
  const bool fastq = tag & kFastq;
  if (fastq_out) *fastq_out = fastq;
  std::vector<Rec> out;
  Read r = new_query_record();
  while (read_next_record(r, in, fastq, letter_table()))
    out.push_back({r.header, letters(r), fastq ? std::string(r.qual.begin(), r.qual.begin() + r.len) : ""});
  return out;
}

TEST(QueryReader, FastaLinesAndLetters) {
  const auto recs = read_records(file_with("a.fa", ">r1 extra  \r\nacg T\r\n12UX\nRY*.-\n>r2\nGG"));
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].header, ">r1 extra");
  EXPECT_EQ(recs[0].seq, "ACGTTNAC");
  EXPECT_EQ(recs[1].header, ">r2");
  EXPECT_EQ(recs[1].seq, "GG");  // kept without a final line feed
}

// A header line ends at an LF, a CR LF or a lone CR (old Mac files), so a FASTA file reads alike
// with any of them.
TEST(QueryReader, FastaHeaderEndsAtEveryLineEnd) {
  for (const std::string end : {"\n", "\r\n", "\r", "\r\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(end));
    const auto recs =
        read_records(file_with("e.fa", ">r1 x " + end + "ACGT" + end + "AC" + end + ">r2" + end + "GG" + end));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].header, ">r1 x");
    EXPECT_EQ(recs[0].seq, "ACGTAC");
    EXPECT_EQ(recs[1].header, ">r2");
    EXPECT_EQ(recs[1].seq, "GG");
  }
}

// A file whose line ends change from lone CRs to LFs (or back) would give its lone-CR records as
// one header line: the query reader and the template reader refuse it, naming the file and the
// line, plain or gzip; their twins with one kind of line end, or a CR inside a header, are read.
TEST(QueryReader, OldMacLinesJoinedToLfOnesAreRefused) {
  struct Case {
    std::string text;
    std::uint64_t line;  // of the refusal; 0: read
    std::size_t records;
  };
  const std::vector<Case> cases = {
      {">r1\rACGT\r>r2\rGG\r>r3\nTT\n>r4\nAA\n", 1, 0},
      {">r1\nACGT\nAC\n>r2\rGG\r>r3\rTT\n", 4, 0},
      {"@a\rACGT\r+\rIIII\r@b\nTT\n+\n#I\n", 1, 0},
      {"@a\nACGT\n+\nIIII\n@b\rTT\r+\r#I\r@c\rGG\r+\rII\n", 5, 0},
      {">r1\rACGT\r>r2\rGG\r>r3\rTT\r", 0, 3},
      {">r1 x\ry\nACGT\n>r2\nGG\n", 0, 2},
      {"@a x\ry\nACGT\n+\nIIII\n", 0, 1},
  };
  for (const auto& c : cases) {
    const bool fastq = c.text[0] == '@';
    for (const bool gz : {false, true}) {
      SCOPED_TRACE(c.text + (gz ? " (gzip)" : ""));
      const std::string name = std::string("joined") + (fastq ? ".fq" : ".fa") + (gz ? ".gz" : "");
      const std::string path = gz ? gz_file_with(name, c.text) : file_with(name, c.text);
      const auto refusal = [&](auto&& read) -> std::uint64_t {
        try {
          EXPECT_EQ(read(), c.records);
        } catch (const base::JoinedLineEnds& e) {
          EXPECT_EQ(std::string(e.what()).rfind(path + ": line " + std::to_string(e.line) + ": line ends change", 0),
                    0u)
              << e.what();
          return e.line;
        }
        return 0;
      };
      EXPECT_EQ(refusal([&] { return read_records(path).size(); }), c.line);
      if (fastq) continue;
      EXPECT_EQ(refusal([&] {
                  auto in = FileBuff::open(path);
                  std::string header;
                  std::vector<std::uint8_t> seq;
                  std::size_t n = 0;
                  while (read_fasta_record(in, header, seq, letter_table())) ++n;
                  return n;
                }),
                c.line);
    }
  }
}

TEST(QueryReader, FastqForms) {
  struct Case {
    std::string text;
    std::vector<std::string> seqs;
    std::vector<std::string> quals;
  };
  const std::vector<Case> cases = {
      {"@a\nAC.G\n+\nIIII\n@b\nTT\n+x\n#I\n", {"AC?G", "TT"}, {"IIII", "#I"}},
      {"@a\r\nACGT\r\n+\r\nIIII\r\n", {"ACGT"}, {"IIII"}},                               // Windows line ends
      {"@a\rACGT\r+\rIIII\r@b\rTT\r+x\r#I", {"ACGT", "TT"}, {"IIII", "#I"}},             // old Mac line ends
      {"@a\r\r\nACGT\r\r\n+\r\r\nIIII\r\r\n@b\n\r\n+\n\r", {"ACGT", ""}, {"IIII", ""}},  // CRs before an LF
      {"@a\nACGT\n+\nIIII\n@b\nAC\n+\nII", {"ACGT", "AC"}, {"IIII", "II"}},  // last line without a line feed
      // Trailing no-calls (`.`, `-`) and blanks leave the sequence, and the quality is read for
      // what stays: the line's own length, or the kept sequence's.
      {"@a\nACGT..\n+\nIIII#$\n@b\nAC-\n+\n#I!\n", {"ACGT", "AC"}, {"IIII", "#I"}},
      {"@a\nACGT.\n+\nIIII\n@b\nTT\n+\n#I\n", {"ACGT", "TT"}, {"IIII", "#I"}},
      {"@a\r\nAC.G-.\r\n+\r\nIIIIII\r\n", {"AC?G"}, {"IIII"}},
      {"@a\rACGT-\r+\rIIIII\r@b\rTT\r+\r#I", {"ACGT", "TT"}, {"IIII", "#I"}},
      {"@a\nACGT. \n+\nIIIII\n@b\n..\n+\nII\n", {"ACGT", ""}, {"IIII", ""}},
      {"@a\nACGT.\n+\nIIIII", {"ACGT"}, {"IIII"}},
      // A CR inside the trailing run of an LF line is a byte of the line, with its quality byte.
      {"@a\nACGT.\r.\n+\nIIIIIII\n", {"ACGT"}, {"IIII"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto recs = read_records(file_with("q.fq", c.text));
    ASSERT_EQ(recs.size(), c.seqs.size());
    for (std::size_t i = 0; i < recs.size(); ++i) {
      EXPECT_EQ(recs[i].seq, c.seqs[i]);
      EXPECT_EQ(recs[i].qual, c.quals[i]);
    }
  }
}

// A damaged record stops the reading with the file and the record named, wherever the damage is:
// mapping the readable part would report a damaged input as a complete one.
TEST(QueryReader, DamagedRecordsAreErrors) {
  const std::string good = "@a\nACGT\n+\nIIII\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {good + "@b\nACGT\n+\nIII\n", "record 2: quality line shorter than the sequence"},
      {good + "@b\nACGT\n+\nIII\n@c\nAC\n+\nII\n", "record 2: quality line shorter than the sequence"},
      {good + "@b\nACGT\n+\nIIIII\n", "record 2: quality line longer than the sequence"},
      // A no-call dropped from the sequence's end lends its quality byte, and no more.
      {good + "@b\nACGT.\n+\nIIIIII\n", "record 2: quality line longer than the sequence"},
      {good + "@b\nACGT--\n+\nIIIIII#\n", "record 2: quality line longer than the sequence"},
      {good + "@b\r\nACGT.\r\n+\r\nIIIIII\r\n", "record 2: quality line longer than the sequence"},
      {good + "@b\nACGT\r\n+\nIIIIa\r\n", "record 2: quality line longer than the sequence"},
      {good + "@b\nAC.GT\n+\nIIIIII\n", "record 2: quality line longer than the sequence"},
      {good + "@b\nACGT.\r.\n+\nIIIIIIII\n", "record 2: quality line longer than the sequence"},
      {"@a\rACGT\r+\rIIII\r@b\rACGT.\r+\rIIIIII\r", "record 2: quality line longer than the sequence"},
      {good + "@b\nACGT..\n+\nIII\n", "record 2: quality line shorter than the sequence"},
      {good + "@b\nACGT\n+\nII", "record 2: truncated record (the input ends in its quality line)"},
      {good + "@b\nACGT\n", "record 2: missing '+' separator line"},
      {good + "@b\nACGT\n+", "record 2: truncated record (the input ends in its separator line)"},
      {good + "@b\nAC", "record 2: truncated record (the input ends in its sequence line)"},
      {good + "@b", "record 2: truncated record (the input ends in its header line)"},
      {good + "ACGT\n+\nIIII\n", "record 2: Malformed input."},
      {good + "@b\nACGT\nIIII\n", "record 2: missing '+' separator line"},
      // Bytes that are no sequence text are not skipped as blanks: a zeroed end, a control byte.
      {good + "@b\nAC\x01T\n+\nIIII\n", "record 2: binary byte 0x01 (not FASTA or FASTQ text)"},
      {">a\nACGT\n" + std::string(64, '\0'), "record 1: binary byte 0x00 (not FASTA or FASTQ text)"},
      {">a\nAC GT\r\n12\t-*.\n>b\nA\x1b\n", "record 2: binary byte 0x1b (not FASTA or FASTQ text)"},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    const std::string path = file_with("d.fq", text);
    try {
      read_records(path);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), path + ": " + want);
    }
  }
}

// A gzip file cut inside its member is an error, never a quiet end after the readable reads.
TEST(QueryReader, TruncatedGzipIsAnError) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += fq_text(i);
  const std::string whole = read_all(gz_file_with("t.fq.gz", text));
  ASSERT_EQ(read_records(dir() + "/t.fq.gz").size(), 3000u);
  // Cut where the reader has already delivered whole records, and just before the trailer.
  for (const std::size_t keep : {whole.size() / 3, whole.size() - 4}) {
    SCOPED_TRACE(keep);
    const std::string path = file_with("cut.fq.gz", whole.substr(0, keep));
    try {
      read_records(path);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_NE(std::string(e.what()).find(path + ": truncated gzip stream"), std::string::npos) << e.what();
    }
  }
}

TEST(QueryReader, RecordsStraddleRefills) {
  std::string text;
  const std::string seq(3000, 'G');
  for (int i = 0; i < 800; ++i)
    text += "@read" + std::to_string(i) + "\n" + seq + "\n+\n" + std::string(3000, 'I') + "\n";
  const auto recs = read_records(gz_file_with("big.fq.gz", text));
  ASSERT_EQ(recs.size(), 800u);
  EXPECT_EQ(recs[799].header, "@read799");
  EXPECT_EQ(recs[799].seq, seq);
}

// Records of every length up to several times the reader's first buffers, their lines cut at
// random places by the 1 MiB refills, read as written with and without read-ahead.
TEST(QueryReader, VariedRecordsAcrossRefillsReadAsWritten) {
  for (const bool old_mac : {false, true}) {
    SCOPED_TRACE(old_mac);
    std::string text;
    std::vector<Rec> want;
    std::uint64_t x = 11;
    auto next = [&] { return (x = x * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
    while (text.size() < 3 * 1048576 + 777) {
      const std::size_t len = 1 + next() % (next() % 8 == 0 ? 5000 : 300);
      Rec r{"@r" + std::to_string(want.size()) + " x", "", ""};
      for (std::size_t i = 0; i < len; ++i) {
        r.seq += "ACGTN"[next() % 5];
        r.qual += static_cast<char>('!' + next() % 42);
      }
      // Every line ends in an LF or a CR LF, at random (a CR LF split by a refill is one end); in
      // the old Mac twin in a lone CR.
      const auto end = [&] { return std::string(old_mac ? "\r" : std::array{"\n", "\r\n"}[next() % 2]); };
      text += r.header + end() + r.seq + end() + "+" + end() + r.qual + end();
      want.push_back(r);
    }
    const std::string path = gz_file_with("varied.fq.gz", text);
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(ahead);
      const auto got = read_records(path, nullptr, ahead);
      ASSERT_EQ(got.size(), want.size());
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < got.size(); ++i)
        if ((got[i].header != want[i].header || got[i].seq != want[i].seq || got[i].qual != want[i].qual) &&
            wrong++ == 0)
          ADD_FAILURE() << "record " << i;
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// The line ends are told as the shared reader tells them, from the first MiB of the decoded bytes
// however they arrive: a plain file, a gzip file (whose first LF lies past the first decoded
// chunk), a FIFO fed in small writes. Lines ending in lone CRs up to a first LF below the MiB make
// an LF file, whose first header holds them all; an LF just past it, an old Mac one.
TEST(QueryReader, LineEndsToldFromTheFirstMiBHoweverTheBytesArrive) {
  const auto lone_crs_then_lf_at = [](std::size_t first_lf) {
    std::string text = ">h1\r";
    while (text.size() + 61 < first_lf) text += std::string(60, 'C') + "\r";
    text.resize(first_lf, 'A');
    return text + "\n>h2\nGG\n";
  };
  const auto fed_in_pieces = [](const std::string& path, const std::string& text) {
    return std::thread([path, text] {
      const int fd = ::open(path.c_str(), O_WRONLY);
      for (std::size_t at = 0; fd >= 0 && at < text.size(); at += 4093) {
        const std::size_t n = std::min<std::size_t>(4093, text.size() - at);
        if (::write(fd, text.data() + at, n) != static_cast<ssize_t>(n)) break;
      }
      if (fd >= 0) ::close(fd);
    });
  };
  const std::string fifo = dir() + "/pieces.fa";
  for (const std::size_t first_lf : {std::size_t{71'680}, base::kLineEndsWindow - 1, base::kLineEndsWindow}) {
    const std::string text = lone_crs_then_lf_at(first_lf);
    base::LineReader shared(base::memory_input(text));
    std::string_view line;
    shared.next(line);
    const bool old_mac = shared.line_ends() == base::LineEnds::old_mac;
    EXPECT_EQ(old_mac, first_lf == base::kLineEndsWindow);
    for (const char* how : {"plain", "gzip", "fifo"}) {
      SCOPED_TRACE(::testing::Message() << "first LF at " << first_lf << ", " << how);
      std::string path;
      std::thread writer;
      if (how == std::string("plain")) {
        path = file_with("lone-crs.fa", text);
      } else if (how == std::string("gzip")) {
        path = gz_file_with("lone-crs.fa.gz", text);
      } else {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        path = fifo;
        writer = fed_in_pieces(fifo, text);
      }
      std::ostringstream err;
      auto [in, tag] = detect_format(path, err);
      EXPECT_EQ(in.old_mac, old_mac);
      std::vector<Rec> recs;
      Read r = new_query_record();
      std::uint64_t refused = 0;
      try {
        while (read_next_record(r, in, false, letter_table())) recs.push_back({r.header, letters(r), ""});
      } catch (const base::JoinedLineEnds& e) {
        refused = e.line;
      }
      if (writer.joinable()) writer.join();
      ::unlink(fifo.c_str());
      // Old Mac: the first header ends at its CR and the C lines are its sequence; LF: the lone
      // CRs join the C lines to the header, which would swallow them: refused at that line.
      if (!old_mac) {
        EXPECT_EQ(refused, 1u);
        continue;
      }
      EXPECT_EQ(refused, 0u);
      ASSERT_EQ(recs.size(), 2u);
      EXPECT_EQ(recs[0].header, ">h1");
      EXPECT_FALSE(recs[0].seq.empty());
      EXPECT_EQ(recs[1].header, ">h2");
      EXPECT_EQ(recs[1].seq, "GG");
    }
  }
}

TEST(QueryReader, FormatDetection) {
  std::ostringstream err;
  EXPECT_EQ(detect_format(file_with("e.fq", ""), err).second, 0);
  EXPECT_EQ(err.str(), "Empty file:\t" + dir() + "/e.fq\n");
  EXPECT_EQ(detect_format(file_with("x.fa", ">a\nA\n"), err).second, kFasta);
  EXPECT_EQ(detect_format(gz_file_with("x.fq.gz", "@a\nA\n+\nI\n"), err).second, kFastq | kCompressedBit);
  // Text that opens no record, NUL bytes (which once passed as an empty file, with status 0).
  for (const std::string& bytes : {std::string("ACGT\n"), std::string(4096, '\0')}) {
    try {
      detect_format(file_with("bad", bytes), err);
      FAIL();
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot determine format of file:\t" + dir() + "/bad");
    }
  }
  // A device is refused unopened (it was read as an empty file), a FIFO read once.
  try {
    detect_format("/dev/zero", err);
    FAIL();
  } catch (const ExitError& e) {
    EXPECT_EQ(std::string(e.what()),
              "\nFilename:\t/dev/zero\nError: it is a character device, not a file (a device may never end)\n");
  }
  const std::string fifo = dir() + "/fed.fq";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo) << "@a\nACGT\n+\nIIII\n"; });
  EXPECT_EQ(read_records(fifo).size(), 1u);
  writer.join();
}

// The packed records of a converted stream, decoded.
struct Packed {
  std::string seq, header;
  std::int32_t header_length;
};

std::vector<Packed> decode(const std::vector<std::uint8_t>& s) {
  std::vector<Packed> out;
  std::size_t at = 0;
  auto i32 = [&] {
    std::int32_t v;
    std::memcpy(&v, s.data() + at, 4);
    at += 4;
    return v;
  };
  while (at < s.size()) {
    Packed p;
    const std::int32_t len = i32(), words = i32(), ns = i32();
    p.header_length = i32();
    std::vector<std::uint64_t> w(static_cast<std::size_t>(words));
    std::memcpy(w.data(), s.data() + at, 8 * w.size());
    at += 8 * w.size();
    for (std::int32_t j = 0; j < len; ++j) p.seq += "ACGT"[letter_at(w.data(), static_cast<std::uint64_t>(j))];
    for (std::int32_t j = 0; j < ns; ++j) p.seq[static_cast<std::size_t>(i32())] = 'N';
    const std::size_t h = static_cast<std::size_t>(std::abs(p.header_length));
    p.header.assign(reinterpret_cast<const char*>(s.data() + at), h - 1);
    EXPECT_EQ(s[at + h - 1], 0);
    at += h;
    out.push_back(p);
  }
  return out;
}

std::string fq(const std::string& name, const std::string& seq) {
  return "@" + name + "\n" + seq + "\n+\n" + std::string(seq.size(), 'I') + "\n";
}

MappingOptions options(std::vector<std::string> words) {
  std::ostringstream warn;
  return parse_mapping_options(words, warn);
}

// A conversion refused after the QC report was asked for leaves no report under its name.
TEST(QueryConversion, ARefusedQcRunLeavesNoReport) {
  const auto r1 = file_with("qc1.fq", fq("p1", std::string(40, 'A')));
  auto o = options({"-i", r1, "-o", dir() + "/refused", "-qc", "-qc"});
  VectorSink sink;
  std::ostringstream err;
  EXPECT_THROW(convert_all_inputs(o, sink, err), base::Error);
  for (const auto& entry : std::filesystem::directory_iterator(dir()))
    EXPECT_EQ(entry.path().filename().string().rfind("refused", 0), std::string::npos) << entry.path();
}

TEST(QueryConversion, PairsAndShortMates) {
  const std::string a(40, 'A'), c(40, 'C'), shortg(10, 'G');
  const auto r1 = file_with("p1.fq", fq("p1", a) + fq("p2", shortg) + fq("p3", a));
  const auto r2 = file_with("p2.fq", fq("q1", c) + fq("q2", c) + fq("q3", shortg));
  auto o = options({"-ipe", r1, r2, "-o", dir() + "/pairs", "-qc"});
  VectorSink sink;
  std::ostringstream err;
  convert_all_inputs(o, sink, err);
  const auto recs = decode(sink.bytes);
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].header, "p1");
  EXPECT_EQ(recs[0].header_length, -3);
  EXPECT_EQ(recs[1].seq, c);
  EXPECT_EQ(recs[1].header_length, 3);
  EXPECT_EQ(recs[2].header, "q2");  // the first mate is too short: the second alone
  EXPECT_EQ(recs[2].header_length, 3);
  EXPECT_EQ(recs[3].header, "p3");  // the second mate is too short: the first alone
  EXPECT_EQ(recs[3].header_length, 3);
  EXPECT_NE(err.str().find("# Reading inputfile:\t" + r1 + " " + r2 + "\n# Phred scale:\t33\n"), std::string::npos);
  EXPECT_NE(err.str().find("#\n# Total number of query fragment after trimming:\t3\n#\n# Query converted\n#\n"),
            std::string::npos);
  const std::string json = read_all(dir() + "/pairs.json");
  EXPECT_NE(json.find("\t\"Fragment Count\": 3,\n\t\"Org. Fragment Count\": 3,\n"), std::string::npos);
  EXPECT_NE(json.find("\t\"Org. Sequence Count\": 6,\n"), std::string::npos);
  EXPECT_NE(json.find("\t\"Sequence Count\": 4,\n"), std::string::npos);
  EXPECT_NE(json.find("\t\"E(Q)\": 40.000000,\n"), std::string::npos);
  EXPECT_EQ(json.substr(json.size() - 5), "0]\n}\n");
}

// FASTA mates: the second is cut to the first's kept length, but never reaches past its own bases
// into what an earlier, longer read left in its buffer.
TEST(QueryConversion, FastaSecondMateCutToTheFirstsLengthWithinItsOwnBases) {
  const std::string long_c(30, 'C'), short_t(20, 'T'), a40(40, 'A');
  // Pair 1 leaves 30 bases in the second mate's buffer; pair 2's second mate has 20 of its own.
  const auto r1 = file_with("fa1.fa", ">p1\n" + std::string(20, 'A') + "\n>p2\n" + a40 + "\n");
  const auto r2 = file_with("fa2.fa", ">q1\n" + long_c + "\n>q2\n" + short_t + "\n");
  auto o = options({"-ipe", r1, r2, "-o", dir() + "/fasta_pairs"});
  VectorSink sink;
  std::ostringstream err;
  convert_all_inputs(o, sink, err);
  const auto recs = decode(sink.bytes);
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].seq, std::string(20, 'A'));
  EXPECT_EQ(recs[1].seq, std::string(20, 'C'));  // cut to the first mate's 20
  EXPECT_EQ(recs[2].seq, a40);
  EXPECT_EQ(recs[3].seq, short_t);  // its own 20 bases, nothing from the buffer behind them
}

// Mates pair by position, so a mate file that ends first (lost reads, a half-copied file) is an
// error naming it, whichever of the two it is.
TEST(QueryConversion, UnequalMateFilesAreAnError) {
  const std::string a(40, 'A');
  const auto longer = file_with("u1.fq", fq("p1", a) + fq("p2", a) + fq("p3", a));
  const auto shorter = file_with("u2.fq", fq("q1", a) + fq("q2", a));
  for (const auto& [first, second] : {std::pair{longer, shorter}, std::pair{shorter, longer}}) {
    auto o = options({"-ipe", first, second, "-o", dir() + "/unequal"});
    VectorSink sink;
    std::ostringstream err;
    try {
      convert_all_inputs(o, sink, err);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()),
                shorter + ": mate file ends after record 2 while " + longer + " goes on (unequal mate files)");
    }
  }
}

TEST(QueryConversion, InputErrors) {
  const auto fa = file_with("m.fa", ">a\n" + std::string(40, 'A') + "\n");
  const auto fqp = file_with("m.fq", fq("a", std::string(40, 'A')));
  const auto fqgz = gz_file_with("m.fq.gz", fq("a", std::string(40, 'A')));
  for (const auto& pair : std::vector<std::pair<std::string, std::string>>{{fa, fqp}, {fqp, fqgz}}) {
    auto o = options({"-ipe", pair.first, pair.second, "-o", dir() + "/x"});
    VectorSink sink;
    std::ostringstream err;
    try {
      convert_all_inputs(o, sink, err);
      ADD_FAILURE();
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), "Inputfiles:\t" + pair.first + " " + pair.second + "\nAre in different format.");
    }
  }
}

TEST(QueryConversion, BootWindowsAndNs) {
  std::string read(2000, 'A');
  read[5] = 'N';
  const auto path = file_with("long.fa", ">long\n" + read + "\n>one\n" + std::string(1024, 'C') + "\n");
  auto o = options({"-i", path, "-boot", "-o", dir() + "/b"});
  VectorSink sink;
  std::ostringstream err;
  convert_all_inputs(o, sink, err);
  const auto recs = decode(sink.bytes);
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].seq, read.substr(0, 1024));
  EXPECT_EQ(recs[1].seq, read.substr(512, 1024));
  EXPECT_EQ(recs[2].seq, read.substr(1024));
  EXPECT_EQ(recs[3].seq.size(), 1024u);
  for (const auto& r : recs) EXPECT_GT(r.header_length, 0);
}

TEST(QueryConversion, SingleTemplateRecords) {
  const std::string db = dir() + "/mt1db";
  {
    std::vector<std::uint32_t> values = {3, 16, 500, 700};  // count, k-mer size, two lengths
    std::string bytes(reinterpret_cast<const char*>(values.data()), values.size() * 4);
    write_all(db + ".length.b", bytes);
  }
  const auto r1 = file_with("t1.fq", fq("a", "AACCGGTTAACCGGTTAAC"));
  const auto r2 = file_with("t2.fq", fq("b", "AAAACCCCGGGGTTTTACG"));
  auto o = options({"-ipe", r1, r2, "-t_db", db, "-o", dir() + "/m", "-Mt1", "2"});
  VectorSink sink;
  std::ostringstream err;
  convert_all_inputs(o, sink, err);
  const auto& s = sink.bytes;
  auto i32 = [&](std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
  };
  ASSERT_EQ(s.size(), 2 * (32 + 19 + 2) + 4u);
  EXPECT_EQ(i32(4), 19);
  EXPECT_EQ(i32(20), 700);
  EXPECT_EQ(i32(28), 97);
  const std::size_t second = 32 + 19 + 2;
  EXPECT_EQ(i32(second + 28), 145);
  // The second mate reverse-complemented: CGT... first.
  EXPECT_EQ(s[second + 32], 1);
  EXPECT_EQ(s[second + 33], 2);
  EXPECT_EQ(s[second + 34], 3);
  EXPECT_EQ(i32(s.size() - 4), -1);

  auto bad = options({"-i", r1, "-t_db", db, "-o", dir() + "/m", "-Mt1", "3"});
  try {
    convert_all_inputs(bad, sink, err);
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), "template 3 hors du " + db + ".length.b (2 templates)");
  }
}

TEST(QcStats, N50AndLengthBins) {
  struct Case {
    std::vector<std::uint32_t> lengths;
    std::uint64_t n50;
  };
  const std::vector<Case> cases = {
      {{100, 200, 300}, 300}, {{100, 100, 100, 300}, 300}, {{50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 60}, 50}, {{}, 0}};
  for (const auto& c : cases) {
    QcStats q;
    Read r = new_query_record();
    for (auto len : c.lengths) {
      r.seq.assign(len + 1, 0);
      r.len = len;
      q.add_read(r, false, 33, Trimmed{0, len, len}, 16, 1 << 30);
    }
    EXPECT_EQ(q.n50(), c.n50);
  }
  QcStats q;
  Read r = new_query_record();
  r.seq.assign(700, 1);
  r.len = 600;
  q.add_read(r, false, 33, Trimmed{0, 600, 600}, 16, 1 << 30);
  EXPECT_EQ(q.length_shift, 1u);
  EXPECT_EQ(q.length_histogram[300], 1u);
  EXPECT_EQ(q.gc_count, 600u);
  r.len = 20;
  q.add_read(r, false, 33, Trimmed{0, 20, 20}, 16, 10);  // longer than the maximum: input counts only
  EXPECT_EQ(q.input_sequence_count, 2u);
  EXPECT_EQ(q.sequence_count, 1u);
}

TEST(QcStats, FastaDocumentHasNoQualityLines) {
  QcStats q;
  auto o = options({});
  std::FILE* f = std::tmpfile();
  write_qc_json(q, f, o);
  std::rewind(f);
  std::string doc(20000, '\0');
  doc.resize(std::fread(doc.data(), 1, doc.size(), f));
  std::fclose(f);
  EXPECT_EQ(doc.rfind("{\n\t\"Maximum Trim length\": 2147483647,\n\t\"Minimum Trim length\": 16,\n", 0), 0u);
  EXPECT_EQ(doc.find("Phred Scale"), std::string::npos);
  EXPECT_EQ(doc.find("E(Q)"), std::string::npos);
  EXPECT_NE(doc.find("\t\"Mean Read Length\": 0.000000,\n"), std::string::npos);
  EXPECT_NE(doc.find("\t\"N50\": 0,\n"), std::string::npos);
}

}  // namespace
}  // namespace orvan::refhits
