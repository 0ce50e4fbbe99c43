#include "orvan/base/set_record.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "test_util.hpp"

namespace base = orvan::base;

namespace {

const std::string kA = base::sha256_hex("a"), kB = base::sha256_hex("b");

}  // namespace

// The checksum tools' own lines, names with a backslash or a line end escaped as they escape them,
// read back as written.
TEST(SetRecord, TextIsTheChecksumToolsLinesAndReadsBack) {
  const base::SetRecord record({{"db.comp.b", kA}, {"odd\\name\nx", kB}});
  EXPECT_EQ(record.text(), kA + "  db.comp.b\n\\" + kB + "  odd\\\\name\\nx\n");
  const base::SetRecord again = base::SetRecord::parse(record.text(), "r");
  ASSERT_EQ(again.entries().size(), 2u);
  EXPECT_EQ(again.entries()[1].name, "odd\\name\nx");
  EXPECT_EQ(*again.digest_of("db.comp.b"), kA);
  EXPECT_EQ(again.digest_of("db.name"), nullptr);
  EXPECT_EQ(base::set_record_path("d/db"), std::filesystem::path("d/db.set.sha256"));
}

TEST(SetRecord, MembershipOfAFile) {
  const base::SetRecord record({{"x", kA}});
  EXPECT_EQ(base::membership(record, "x", kA), base::SetMembership::same);
  EXPECT_EQ(base::membership(record, "x", kB), base::SetMembership::differs);
  EXPECT_EQ(base::membership(record, "y", kA), base::SetMembership::unlisted);
}

// A damaged record never switches the check off: each of these is refused, naming the record and
// the line.
TEST(SetRecord, DamagedTextIsRefusedNamingTheLine) {
  const struct {
    std::string text, line;
  } cases[] = {
      {"", "r: empty"},
      {kA + "  x", "r: line 1: no line end"},
      {kA.substr(1) + "  x\n", "r: line 1: not a SHA-256"},
      {"A" + kA.substr(1) + "  x\n", "r: line 1: not a SHA-256"},
      {kA + " x\n", "r: line 1: not a SHA-256"},
      {kA + "  \n", "r: line 1: not a SHA-256"},
      {kA + "  x\n" + kB + "  x\n", "r: line 2: \"x\" listed twice"},
      {kA + "  d/x\n", "r: line 1: \"d/x\" is no bare file name"},
      {"\\" + kA + "  x\\q\n", "r: line 1: a backslash that escapes nothing"},
  };
  for (const auto& c : cases) {
    try {
      base::SetRecord::parse(c.text, "r");
      ADD_FAILURE() << c.text;
    } catch (const base::Error& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.line)) << e.what();
    }
  }
}

// No file at the name is a set made before records; anything else there that is no record is
// damage.
TEST(SetRecord, ReadFromAFile) {
  base::testing::TempDir dir;
  EXPECT_FALSE(base::SetRecord::read(dir / "none.set.sha256", "none").has_value());
  base::testing::write_bytes(dir / "r", kA + "  x\n");
  const auto record = base::SetRecord::read(dir / "r", "r");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record->digest_of("x"), kA);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_THROW(base::SetRecord::read(dir / "fifo", "fifo"), base::Error);
  std::filesystem::create_directory(dir / "folder");
  EXPECT_THROW(base::SetRecord::read(dir / "folder", "folder"), base::Error);
}

// Read by position: the descriptor's offset stays where its reader left it.
TEST(SetRecord, DescriptorDigestLeavesTheOffset) {
  base::testing::TempDir dir;
  const std::string data(3 << 20, 'q');
  base::testing::write_bytes(dir / "f", data);
  const int fd = ::open((dir / "f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
  EXPECT_EQ(base::sha256_descriptor(fd, "f"), base::sha256_hex(data));
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 5);
  ::close(fd);
}
