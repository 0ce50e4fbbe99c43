// Small helpers for tests that write files: a private temporary folder and whole-file access.
#pragma once
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvan::protscan::testing {

// GoogleTest builds a new fixture object for each test, so every test gets its own folder, made
// before its body runs and removed afterwards.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array, and it
    // holds the real folder name only after the call.
    char pattern[] = "/tmp/protscan-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  static void write_bytes(const std::string& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<std::uint8_t> read_bytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    // Stream buffer iterators take raw bytes without skipping whitespace; a file that cannot be
    // opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // One complete gzip member holding `bytes`.
  static std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& bytes) {
    z_stream z{};
    // Window bits of 15 select the largest window, and adding 16 asks zlib for a gzip header and
    // trailer instead of its own.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The bound is taken after initialisation so that it reflects these settings; with that much
    // room, one Z_FINISH call can write the whole member.
    std::vector<std::uint8_t> out(deflateBound(&z, bytes.size()) + 32);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from its upper bound down to the bytes actually written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }

  std::filesystem::path dir_;
};

}  // namespace orvan::protscan::testing
