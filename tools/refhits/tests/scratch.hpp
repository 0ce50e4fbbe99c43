// Scratch folders and whole-file helpers of the index tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "orvan/base/nucleotide.hpp"
#include "orvan/refhits/decon.hpp"
#include "orvan/refhits/make_db.hpp"

namespace orvan::refhits::testing {

// The test program's own folder under the system temporary folder, removed with everything in
// it when the program ends (only by the process that made it, not by a forked child).
class ScratchRoot {
 public:
  ScratchRoot()
      : owner_(::getpid()),
        path_(std::filesystem::temp_directory_path() / ("refhits-tests-" + std::to_string(owner_))) {}
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
  ~ScratchRoot() {
    std::error_code ec;
    if (::getpid() == owner_) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  pid_t owner_;
  std::filesystem::path path_;
};

inline const std::filesystem::path& scratch_root() {
  static const ScratchRoot root;
  return root.path();
}

// An empty folder of the given name under the program's scratch root.
inline std::filesystem::path scratch_dir(const std::string& name) {
  auto dir = scratch_root() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

// The text of a gzip file ("" when it cannot be opened).
inline std::string gunzip(const std::string& path) {
  gzFile g = gzopen(path.c_str(), "rb");
  if (!g) return {};
  std::string out;
  char buf[4096];
  for (int n; (n = gzread(g, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  gzclose(g);
  return out;
}

inline void write_all(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The regular files of a folder (links followed) and their bytes, by name: what a refused run
// must leave as it found it.
inline std::map<std::string, std::string> folder_files(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (std::filesystem::is_regular_file(e.path())) out[e.path().filename().string()] = read_all(e.path());
  return out;
}

// The reverse complement of a text of A, C, G and T (N stays N).
inline std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

// A k-mer text as its 2-bit code, first letter highest.
inline std::uint64_t kmer_code(const std::string& s) {
  std::uint64_t v = 0;
  for (char c : s) v = (v << 2) | std::uint64_t(std::string("ACGT").find(c));
  return v;
}

// The index command with a small starting table, so that tiny fixtures do not pay for the
// default million buckets (the command line cannot ask for fewer).
inline int index_small(const std::vector<std::string>& words) {
  IndexCommand cmd = parse_index_words(words);
  if (cmd.finished) return 0;
  cmd.opts.chain_size = 1024;
  if (!cmd.templates.empty())
    make_db(cmd.templates, cmd.out, cmd.opts, cmd.decon);
  else if (!cmd.decon.empty())
    decon_db(cmd.out, cmd.decon);
  return 0;
}

// The database `db` as one made before digests were recorded: its files' records go, and the
// readers check it on its structure alone (which is what a case of a damaged field looks at).
inline void drop_digests(const std::string& db) {
  for (const char* suffix : {".comp.b", ".decon.comp.b", ".length.b", ".name", ".seq.b"})
    std::filesystem::remove(db + suffix + ".sha256");
  std::filesystem::remove(db + ".set.sha256");
  std::filesystem::remove(db + ".decon.set.sha256");
}

// What a command printed and its exit status. A failure it throws (the index command's, which its
// driver prints) gives the status -1, its message after the standard error's text.
struct Outcome {
  int status;
  std::string out, err;
};

template <class F>
Outcome capture(F&& f) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  int status = 0;
  std::string thrown;
  try {
    status = f();
  } catch (const std::exception& e) {
    status = -1;
    thrown = e.what();
  }
  std::string out = ::testing::internal::GetCapturedStdout();
  return {status, out, ::testing::internal::GetCapturedStderr() + thrown};
}

}  // namespace orvan::refhits::testing
