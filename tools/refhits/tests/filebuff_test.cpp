#include "orvan/refhits/filebuff.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/files.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

namespace fs = std::filesystem;

struct Record {
  std::string name;
  std::vector<std::uint8_t> codes;
  bool operator==(const Record&) const = default;
};

std::vector<Record> read_all(const std::string& path) {
  auto in = FileBuff::open(path);
  std::vector<Record> out;
  std::string header;
  std::vector<std::uint8_t> seq;
  while (read_fasta_record(in, header, seq, letter_table())) out.push_back({header_name(header), seq});
  return out;
}

TEST(FastaInput, PlainAndMultiMemberGzipGiveTheSameRecords) {
  fs::path dir = testing::scratch_dir("fasta-input");
  const std::string part1 = ">>gene1 beta \r\nac gt\r\nNx1u\n>gene2";
  const std::string part2 = "\nGG>gene3\nTT\n>\xff\xfe\nA\n";
  std::ofstream(dir / "t.fa", std::ios::binary) << part1 << part2;
  // Two gzip members, under a name that does not say gzip.
  for (const auto& [mode, text] : {std::pair{"wb", part1}, std::pair{"ab", part2}}) {
    gzFile gz = gzopen((dir / "t.txt").c_str(), mode);
    ASSERT_TRUE(gz);
    gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
    gzclose(gz);
  }
  const std::vector<Record> want = {{"gene1 beta", {0, 1, 2, 3, 4, 4, 3}},
                                    {"gene2", {2, 2}},
                                    {"gene3", {3, 3}},
                                    {"", {0}}};  // a header that is not UTF-8 has no name
  EXPECT_EQ(read_all((dir / "t.fa").string()), want);
  EXPECT_EQ(read_all((dir / "t.txt").string()), want);

  copy_file((dir / "t.txt").string(), (dir / "copy").string());
  EXPECT_EQ(read_all((dir / "copy").string()), want);
  EXPECT_THROW(FileBuff::open((dir / "missing").string()), ExitError);
  std::ofstream(dir / "not.fa") << "no header\n";
  EXPECT_TRUE(read_all((dir / "not.fa").string()).empty());
  fs::remove_all(dir);
}

// A byte that no sequence text holds is an error naming the file and the byte, not skipped as a
// blank: in a sequence line, and at the start of a file that is no FASTA (a zeroed or binary file),
// whose other bytes would otherwise go unread. Text without a header still gives no record.
TEST(FastaInput, BytesThatNoSequenceTextHoldsAreRefused) {
  fs::path dir = testing::scratch_dir("fasta-binary");
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // empty: read without error
    std::size_t records;
  };
  const Case cases[] = {
      {"zeroed", std::string(5000, '\0'), "binary byte 0x00 (not FASTA or FASTQ text)", 0},
      {"nul in sequence", std::string(">a\nACGT") + '\0' + "ACGT\n", "binary byte 0x00 (not FASTA or FASTQ text)", 0},
      {"nul in second record", std::string(">a\nACGT\n>b\nAC\x01GT\n"), "binary byte 0x01 (not FASTA or FASTQ text)",
       1},
      {"binary after text", "no header\n\x02\x03", "binary byte 0x02 (not FASTA or FASTQ text)", 0},
      {"blanks kept", ">a\nAC \tG\r\n\vT\f\n", "", 1},
      {"nul in header", std::string(">a") + '\0' + "b\nACGT\n", "", 1},
      {"no header", "ACGT\n", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "t.fa";
    std::ofstream(path, std::ios::binary) << c.bytes;
    auto in = FileBuff::open(path.string());
    std::string header;
    std::vector<std::uint8_t> seq;
    std::size_t records = 0;
    try {
      while (read_fasta_record(in, header, seq, letter_table())) ++records;
      EXPECT_EQ(c.error, "");
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), path.string() + ": " + c.error);
    }
    EXPECT_EQ(records, c.records);
  }
  fs::remove_all(dir);
}

// Templates from a gzip file cut inside its member: an error naming the file, not an index of the
// records read before the cut.
TEST(FastaInput, TruncatedGzipIsAnError) {
  fs::path dir = testing::scratch_dir("fasta-truncated");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += ">gene" + std::to_string(i) + "\n" + std::string(200, "ACGT"[i % 4]) + "\n";
  const fs::path whole = dir / "t.fa.gz";
  gzFile gz = gzopen(whole.c_str(), "wb");
  ASSERT_TRUE(gz);
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  gzclose(gz);
  ASSERT_EQ(read_all(whole.string()).size(), 2000u);
  const std::string bytes = testing::read_all(whole);
  const fs::path cut = dir / "cut.fa.gz";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  try {
    read_all(cut.string());
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), cut.string() + ": truncated gzip stream (unexpected end of file)");
  }
  // After the last member, zero bytes (a padded copy) are no data; any other byte, after them or
  // not, is an error naming the file (it was read as the end of the input).
  const fs::path padded = dir / "padded.fa.gz";
  std::ofstream(padded, std::ios::binary) << bytes << std::string(5000, '\0');
  EXPECT_EQ(read_all(padded.string()).size(), 2000u);
  for (const std::string& tail : {std::string("junk\n"), std::string(5000, '\0') + ">x\nACGT\n"}) {
    const fs::path trailing = dir / "trailing.fa.gz";
    std::ofstream(trailing, std::ios::binary) << bytes << tail;
    try {
      read_all(trailing.string());
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), trailing.string() + ": trailing data after gzip member is not gzip");
    }
  }
  fs::remove_all(dir);
}

// Read-ahead hands out the same bytes, buffer by buffer, as reading in line, and fails where it
// fails: files of several buffers, plain, gzip of two members and gzip cut short; a reader
// dropped early ends its thread.
TEST(ReadAhead, SameBuffersAndFailuresAsReadingInLine) {
  fs::path dir = testing::scratch_dir("read-ahead");
  std::string text;
  std::uint64_t x = 7;
  while (text.size() < 4 * FileBuff::kSize + 12345) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    text += "@r" + std::to_string(x >> 40) + "\n" + std::string(100 + (x >> 58), "ACGT"[(x >> 33) & 3]) + "\n";
  }
  std::ofstream(dir / "plain.fq", std::ios::binary) << text;
  const std::size_t half = text.size() / 2;
  for (const auto& [mode, from, to] : {std::tuple{"wb", std::size_t{0}, half}, std::tuple{"ab", half, text.size()}}) {
    gzFile gz = gzopen((dir / "two.fq.gz").c_str(), mode);
    ASSERT_TRUE(gz);
    gzwrite(gz, text.data() + from, static_cast<unsigned>(to - from));
    gzclose(gz);
  }
  const std::string packed = testing::read_all(dir / "two.fq.gz");
  // Cut inside the second member: several whole buffers come before the failure.
  std::ofstream(dir / "cut.fq.gz", std::ios::binary) << packed.substr(0, packed.size() * 4 / 5);
  std::ofstream(dir / "small.fq", std::ios::binary) << text.substr(0, 1000);

  struct Reading {
    std::vector<std::string> buffers;
    std::string failure;
    bool compressed = false;
    bool operator==(const Reading&) const = default;
  };
  auto read = [](const fs::path& path, bool ahead) {
    Reading r;
    auto in = FileBuff::open(path.string(), ahead);
    r.compressed = in.compressed();
    try {
      do r.buffers.emplace_back(reinterpret_cast<const char*>(in.buffer.data()), in.bytes);
      while (in.refill() > 0);
      EXPECT_EQ(in.refill(), 0u);
    } catch (const base::Error& e) {
      r.failure = e.what();
      // A second refill after a failure fails again.
      EXPECT_THROW(in.refill(), base::Error);
    }
    return r;
  };
  for (const char* name : {"plain.fq", "two.fq.gz", "cut.fq.gz", "small.fq"}) {
    SCOPED_TRACE(name);
    const Reading in_line = read(dir / name, false), ahead = read(dir / name, true);
    EXPECT_TRUE(in_line == ahead);
    std::string whole;
    for (const auto& b : ahead.buffers) whole += b;
    if (std::string(name) == "cut.fq.gz") {
      EXPECT_EQ(ahead.failure, (dir / name).string() + ": truncated gzip stream (unexpected end of file)");
      EXPECT_GE(ahead.buffers.size(), 3u);
      EXPECT_EQ(whole, text.substr(0, whole.size()));
    } else {
      EXPECT_EQ(ahead.failure, "");
      EXPECT_EQ(whole, std::string(name) == "small.fq" ? text.substr(0, 1000) : text);
    }
  }
  // Dropped after its first buffer, while its thread reads on.
  { auto in = FileBuff::open((dir / "two.fq.gz").string(), true); }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvan::refhits
