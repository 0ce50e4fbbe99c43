#include "orvan/refhits/filebuff.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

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
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvan::refhits
