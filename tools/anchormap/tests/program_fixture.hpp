// The anchormap program run as a child process on the demo data: paths, running, PAF fields.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/base/fastx.hpp"
#include "orvan/base/nucleotide.hpp"

namespace anchormap_test {

namespace fs = std::filesystem;

// Runs the built anchormap binary through the shell and cuts its output into fields that tests can
// compare. Tests based on Program get the demo reference in memory and a folder of their own
// process, where run can leave the captured standard error. The remaining helpers read a PAF file,
// split it into rows, find a tag and reverse a sequence.
inline const fs::path kData = "/usr/share/unicycler-data/sample_data";

inline std::string program() { return (fs::path(ORVAN_BINARY_DIR) / "bin" / "anchormap").string(); }

inline std::string quote(const std::string& s) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: it's becomes 'it'\''s'.
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Result {
  int status = -1;
  std::string err;
};

// args enters the command line as written and is split by the shell, so a path with blanks has to
// go through quote first.
inline Result run(const std::string& args, const fs::path& dir) {
  const fs::path err = dir / "stderr.txt";
  const std::string cmd = quote(program()) + " " + args + " 2>" + quote(err.string());
  const int rc = std::system(cmd.c_str());
  Result r;
  // -1 stands for a shell that could not be started or was ended by a signal.
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::ifstream in(err);
  r.err.assign(std::istreambuf_iterator<char>(in), {});
  return r;
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream text;
  // A file that cannot be opened gives an empty string, the same as an empty file.
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

inline std::vector<std::vector<std::string>> paf_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) {
    std::vector<std::string> f;
    std::stringstream ls(line);
    // An empty field between two tabs is kept, but one after a final tab is not: "a", tab, "b",
    // tab gives two fields.
    for (std::string x; std::getline(ls, x, '\t');) f.push_back(x);
    rows.push_back(f);
  }
  return rows;
}

inline std::string tag(const std::vector<std::string>& f, const std::string& key) {
  // The key must be a prefix that includes the type: "cg:Z:" on "cg:Z:10M" gives "10M". A missing
  // tag and an empty value both give an empty string.
  for (const auto& x : f)
    if (x.rfind(key, 0) == 0) return x.substr(key.size());
  return {};
}

inline std::string revcomp(std::string s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'N'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kData / "reference.fasta")) GTEST_SKIP() << "demo data absent";
    // The process id keeps test processes that run side by side out of each other's folder.
    dir_ = fs::temp_directory_path() / ("anchormap_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    auto r = orvan::base::FastxReader::open(kData / "reference.fasta");
    orvan::base::SeqRecord rec;
    while (r.next(rec)) names_.emplace_back(rec.id()), seqs_.push_back(rec.seq);
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when dir_ is still empty.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
  std::vector<std::string> names_, seqs_;
};

}  // namespace anchormap_test
