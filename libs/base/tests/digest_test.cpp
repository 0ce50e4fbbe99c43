#include "orvan/base/digest.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvan/base/error.hpp"
#include "test_util.hpp"

namespace base = orvan::base;

TEST(Digest, KnownVectors) {
  // FIPS 180-2 and RFC 1321 test vectors.
  EXPECT_EQ(base::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(base::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(base::md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(base::md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Digest, FileDigestMatchesAcrossBlockBoundaries) {
  base::testing::TempDir dir;
  std::string data(200000, 'a');  // spans several 64 KiB blocks
  base::testing::write_bytes(dir / "f", data);
  EXPECT_EQ(base::sha256_file(dir / "f"), base::sha256_hex(data));
  EXPECT_EQ(base::md5_file(dir / "f"), base::md5_hex(data));
  base::Digest d(base::DigestKind::sha256);
  d.update(data.substr(0, 70000));
  d.update(data.substr(70000));
  EXPECT_EQ(d.hex_final(), base::sha256_hex(data));
}

TEST(Digest, MissingFileIsAnError) { EXPECT_THROW(base::sha256_file("/nonexistent/x"), base::Error); }

// A FIFO (its writer holding it open, so a read would wait forever) and a device are refused
// rather than read without end.
TEST(Digest, OnlyRegularFilesAreDigested) {
  base::testing::TempDir dir;
  const auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int hold = ::open(fifo.c_str(), O_RDWR);  // writer and reader at once: reads block
  ASSERT_GE(hold, 0);
  for (const std::filesystem::path& p : {fifo, std::filesystem::path("/dev/null")}) {
    try {
      base::sha256_file(p);
      ADD_FAILURE() << p << " was digested";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), p.string() + " is not a regular file");
    }
  }
  ::close(hold);
}
