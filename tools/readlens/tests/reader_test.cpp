#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/readlens/sequence.hpp"
#include "process_folder.hpp"
#include "src/read_ahead.hpp"

namespace orvan::readlens {
namespace fs = std::filesystem;

namespace {
// The reader cases' files, in one folder of this process.
const fs::path& reader_dir() {
  static const orvan::readlens::testing::ProcessFolder folder("readlens_reader_");
  return folder.path();
}

fs::path temp_file(const std::string& name, const std::string& content) {
  const fs::path& dir = reader_dir();
  fs::create_directories(dir);
  fs::path p = dir / name;
  std::ofstream(p, std::ios::binary) << content;
  return p;
}
std::vector<Sequence> read_all(const fs::path& p, bool casava = false) {
  auto r = open_sequence_file(p, casava);
  std::vector<Sequence> out;
  Sequence s;
  while (r->next(s)) out.push_back(s);
  return out;
}
}  // namespace

TEST(FastqReader, RecordsBlankLinesCaseAndCasavaFlag) {
  auto p = temp_file("a.fastq", "\n@r1 1:Y:0\r\nacgN.\n+\nIIIII\n\n@r2 1:N:0 \nAC\n+r2\n##\n  \n");
  auto recs = read_all(p, true);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].id, "@r1 1:Y:0");
  EXPECT_EQ(recs[0].sequence, "ACGN.");
  EXPECT_TRUE(recs[0].filtered);
  EXPECT_EQ(recs[1].id, "@r2 1:N:0");
  EXPECT_FALSE(recs[1].filtered);
  EXPECT_FALSE(read_all(p, false)[0].filtered);
}

// Lone CRs (old Mac files), CR LFs, several CRs before an LF and a mix of them end lines as LFs do.
TEST(FastqReader, EveryLineEndReadsAsLf) {
  const std::string lf = "@r1 x\nacgtN\n+\nIIII#\n\n@r2\nGG\n+r2\n#I\n";
  const auto ids = [](const std::vector<Sequence>& recs) {
    std::string out;
    for (const Sequence& s : recs) out += s.id + "|" + s.sequence + "|" + s.quality + ";";
    return out;
  };
  const std::string want = ids(read_all(temp_file("lf.fastq", lf)));
  ASSERT_EQ(want, "@r1 x|ACGTN|IIII#;@r2|GG|#I;");
  std::string cr = lf, crlf;
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  for (char c : lf) c == '\n' ? crlf.append("\r\n") : crlf.append(1, c);
  for (const std::string& text : {cr, crlf, std::string("@r1 x\nacgtN\r\r\n+\nIIII#\r\n@r2\r\nGG\n+r2\n#I")})
    EXPECT_EQ(ids(read_all(temp_file("other.fastq", text))), want) << text;
  // In a file with LFs a CR that no LF follows is a byte of its line: the header's here.
  EXPECT_EQ(ids(read_all(temp_file("inside.fastq", "@r1 desc\rx\nACGTN\n+\nIIII#\n"))), "@r1 desc\rx|ACGTN|IIII#;");
}

TEST(FastqReader, Errors) {
  const std::pair<std::string, std::string> cases[] = {
      {"r1\nAC\n+\nII\n", "Expected FASTQ ID line starting with '@', got: r1"},
      {"@r1\n", "Truncated FASTQ: missing sequence line"},
      {"@r1\nAC\n", "Truncated FASTQ: missing '+' line"},
      {"@r1\nAC\n-\nII\n", "Expected '+' separator line, got: -"},
      {"@r1\nAC\n+\n", "Truncated FASTQ: missing quality line"},
      // A quality line shorter or longer than its bases: a record cut short, or lines out of step.
      {"@r1\nACGTACGT\n+\nIIII\n", "Quality line of 4 characters for 8 bases in record @r1 of bad.fastq"},
      {"@r1\nAC\n+\nIII\n@r2\nA\n+\nI\n", "Quality line of 3 characters for 2 bases in record @r1 of bad.fastq"},
      {"@r1\nAC\n+\n\n", "Quality line of 0 characters for 2 bases in record @r1 of bad.fastq"},
  };
  for (const auto& [text, message] : cases) {
    auto p = temp_file("bad.fastq", text);
    try {
      read_all(p);
      ADD_FAILURE() << text;
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), message);
    }
  }
  auto fake_gz = temp_file("x.fastq.gz", "@not gzip at all\n");
  EXPECT_THROW(read_all(fake_gz), base::Error);
}

TEST(FastqReader, GzipInput) {
  std::string gz;
  base::gzip_member("@a\nAC\n+\nII\n", 6, gz);
  base::gzip_member("@b\nGT\n+\nII\n", 6, gz);
  auto p = temp_file("reads.fq.gz", gz);
  auto recs = read_all(p);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].sequence, "GT");
  EXPECT_EQ(open_sequence_file(p, false)->name(), "reads.fq.gz");
}

// A bzip2 stream cut before its end is reported as such; the whole stream reads.
TEST(FastqReader, TruncatedBzip2StreamIsReported) {
  const std::string bz2(
      "\x42\x5a\x68\x39\x31\x41\x59\x26\x53\x59\x64\xec\xc2\xb1\x00\x00\x02\xd5\x00\x00\x10\x00\x08\x68\x20"
      "\x20\x00\x20\x00\x31\x0c\x01\x0d\x1e\xa7\xa8\x72\x16\x98\xf8\xbb\x92\x29\xc2\x84\x83\x27\x66\x15\x88",
      50);
  const auto whole = read_all(temp_file("whole.fq.bz2", bz2));
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].sequence, "AC");
  for (std::size_t cut : {std::size_t{20}, bz2.size() - 4}) {
    const auto p = temp_file("cut.fq.bz2", bz2.substr(0, cut));
    try {
      read_all(p);
      ADD_FAILURE() << "a stream cut at " << cut << " was read";
    } catch (const base::Error& e) {
      EXPECT_NE(e.chain().find("decompression not finished but EOF reached"), std::string::npos) << e.chain();
    }
  }
}

// Compressed bytes under a name that does not say so: the file and what it holds are named (the
// compression is taken from the name), where the first line was refused as text that is not UTF-8.
TEST(FastqReader, CompressedDataUnderAPlainNameIsNamed) {
  std::string gz;
  base::gzip_member("@a\nAC\n+\nII\n", 6, gz);
  const std::string ends = " (readlens takes a file's compression from its name)";
  for (const auto& [name, bytes, message] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"hidden.fq", gz, "gzip-compressed data under a name that does not end in \".gz\"" + ends},
           {"reads.FQ.GZ", gz, "gzip-compressed data under a name that does not end in \".gz\"" + ends},
           {"hidden.fastq", "BZh91AY&SY\x8d\xff\x01",
            "bzip2-compressed data under a name that does not end in "
            "\".bz2\"" +
                ends},
           {"hidden.txt",
            std::string("\xfd"
                        "7zXZ\0\0\x04",
                        8),
            "xz-compressed data, which readlens does not read (plain, gzip or bzip2 FASTQ only)"}}) {
    const auto p = temp_file(name, bytes);
    try {
      read_all(p);
      ADD_FAILURE() << name;
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), p.string() + ": " + message);
    }
  }
  // The plain twin, and the same bytes under their own name, are read.
  EXPECT_EQ(read_all(temp_file("plain.fq", "@a\nAC\n+\nII\n")).size(), 1u);
  EXPECT_EQ(read_all(temp_file("named.fq.gz", gz)).size(), 1u);
}

TEST(Names, OutputAndCasavaBasenames) {
  const std::pair<const char*, const char*> outs[] = {{"x.fastq.gz", "x"}, {"x.txt.gz", "x"},      {"x.fq.bz2", "x"},
                                                      {"x.sam", "x"},      {"x.gz.fastq", "x.gz"}, {".fastq", ""}};
  for (const auto& [in, out] : outs) EXPECT_EQ(output_basename_str(in), out) << in;
  EXPECT_EQ(casava_basename("S1_L001_R1_001.fastq.gz"), "S1_L001_R1.fastq.gz");
  EXPECT_EQ(casava_basename("S1_L001_R1_002.fastq"), "S1_L001_R1.fastq");
  EXPECT_EQ(casava_basename("_001.fastq"), ".fastq");
  for (const char* none : {"S1_R1.fastq.gz", "S1_L001_R1_01.fastq", "S1_001.FASTQ"})
    EXPECT_FALSE(casava_basename(none));
  auto groups = casava_groups({"a/S_L001_R1_001.fastq", "b/S_L001_R1_002.fastq", "c/T_L001_R1_001.fastq"});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].size(), 2u);
}

TEST(Readers, DirectoryAndFast5Refused) {
  auto p = temp_file("y.fast5", "");
  EXPECT_THROW(open_sequence_file(p, false), base::Error);
  EXPECT_THROW(open_sequence_file(p.parent_path(), false), base::Error);
}

}  // namespace orvan::readlens

namespace orvan::readlens {
namespace {

// Numbered records, then the end or a failure.
class CountingReader final : public SequenceReader {
 public:
  CountingReader(std::size_t records, std::size_t length, bool fail)
      : records_(records), length_(length), fail_(fail) {}
  bool next(Sequence& out) override {
    if (given_ == records_) {
      if (fail_) throw base::Error("broken record " + std::to_string(given_ + 1));
      return false;
    }
    out.id = "@r" + std::to_string(given_);
    out.sequence.assign(length_ + given_ % 3, "ACGT"[given_ % 4]);
    out.quality.assign(out.sequence.size(), static_cast<char>('!' + given_ % 40));
    out.filtered = given_ % 5 == 0;
    ++given_;
    return true;
  }
  std::string name() const override { return "counting"; }

 private:
  std::size_t records_, length_, given_ = 0;
  bool fail_;
};

}  // namespace

// Every record arrives in order and whole, across batch ends (by count and by size), and a
// failure arrives only after the records read before it.
TEST(ReadAhead, SameRecordsThenTheSameEnd) {
  struct Case {
    std::size_t records, length;
    bool fail;
  };
  const Case cases[] = {{0, 10, false},  {0, 10, true},    {1, 10, false},    {1023, 5, false},
                        {1024, 5, true}, {1025, 5, false}, {5000, 150, true}, {40, 200000, true}};
  for (const auto& c : cases) {
    auto reader = read_ahead(std::make_unique<CountingReader>(c.records, c.length, c.fail));
    EXPECT_EQ(reader->name(), "counting");
    CountingReader expected(c.records, c.length, c.fail);
    Sequence got, want;
    std::size_t n = 0;
    try {
      while (reader->next(got)) {
        ASSERT_TRUE(expected.next(want));
        ASSERT_EQ(got.id, want.id);
        ASSERT_EQ(got.sequence, want.sequence);
        ASSERT_EQ(got.quality, want.quality);
        ASSERT_EQ(got.filtered, want.filtered);
        ++n;
      }
      EXPECT_FALSE(c.fail) << c.records;
    } catch (const base::Error& e) {
      EXPECT_TRUE(c.fail);
      EXPECT_EQ(std::string(e.what()), "broken record " + std::to_string(c.records + 1));
    }
    EXPECT_EQ(n, c.records);
  }
}

// A caller that stops early (a failing analysis) does not wait for the rest of the input.
TEST(ReadAhead, StoppedEarly) {
  auto reader = read_ahead(std::make_unique<CountingReader>(1000000, 100, false));
  Sequence s;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader->next(s));
  EXPECT_EQ(s.id, "@r2");
  reader.reset();
}

}  // namespace orvan::readlens

namespace orvan::readlens {
namespace {

// Bytes numbered by position, given a few at a time, then the end or a failure.
class CountingBytes final : public base::InputStream {
 public:
  CountingBytes(std::size_t total, bool fail) : total_(total), fail_(fail) {}
  std::size_t read(char* buffer, std::size_t n) override {
    if (given_ == total_) {
      if (fail_) throw base::Error("corrupt gzip data");
      return 0;
    }
    const std::size_t k = std::min({n, total_ - given_, std::size_t{70000}});
    for (std::size_t i = 0; i < k; ++i) buffer[i] = static_cast<char>((given_ + i) % 251);
    given_ += k;
    return k;
  }
  std::uint64_t raw_bytes_read() const override { return given_; }

 private:
  std::size_t total_, given_ = 0;
  bool fail_;
};

}  // namespace

// The bytes arrive whole and in order across block ends, whatever the caller asks for at a
// time, and a failure only after them.
TEST(ReadAhead, SameBytesThenTheSameEnd) {
  struct Case {
    std::size_t total;
    bool fail;
    std::size_t ask;
  };
  const Case cases[] = {{0, false, 10},
                        {0, true, 10},
                        {1, false, 1},
                        {(1u << 20) - 1, false, 4096},
                        {1u << 20, true, 131072},
                        {(5u << 20) + 17, true, 999983}};
  for (const auto& c : cases) {
    auto in = read_ahead_bytes(std::make_unique<CountingBytes>(c.total, c.fail));
    std::string buffer(c.ask, '\0');
    std::size_t at = 0;
    bool failed = false, intact = true;
    try {
      for (std::size_t got; (got = in->read(buffer.data(), buffer.size())) != 0; at += got)
        for (std::size_t i = 0; i < got; ++i) intact = intact && buffer[i] == static_cast<char>((at + i) % 251);
    } catch (const base::Error& e) {
      failed = true;
      EXPECT_EQ(std::string(e.what()), "corrupt gzip data");
    }
    EXPECT_TRUE(intact) << c.total;
    EXPECT_EQ(at, c.total);
    EXPECT_EQ(failed, c.fail) << c.total;
  }
}

}  // namespace orvan::readlens
