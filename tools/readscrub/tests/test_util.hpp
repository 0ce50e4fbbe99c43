// Helpers shared by the readscrub tests: temporary folders, fixture files, gzip.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "orvan/readscrub/read.hpp"

namespace orvan::readscrub::test {

// A fresh folder removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
// Writes `content` as one gzip member per element.
void write_gzip(const std::string& path, const std::vector<std::string>& members);
std::string gunzip_file(const std::string& path);

// The records of FASTQ text `text` (four lines each), each followed by its mate of `mates` when
// given, sorted: what a threaded run writes whatever order its packs arrive in.
std::vector<std::string> sorted_records(const std::string& text, const std::string& mates = "");

Read make_read(const std::string& name, const std::string& seq, char qual = 'I');
std::string fastq(const std::vector<Read>& reads);
// Deterministic pseudo-random bases.
std::string random_bases(std::size_t n, unsigned seed);

// Real data locations; empty when absent.
std::string demo_reads(int mate);
std::string seqprep_file(const std::string& relative);

}  // namespace orvan::readscrub::test
