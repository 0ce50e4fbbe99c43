/*
 * Builds the inputs of the readscrub tests and reads their outputs back. Reads made in memory
 * become FASTQ text, go to disk plain or gzipped inside a temporary folder, and come back as whole
 * strings or sorted records for comparison. Set-up failures in the folder constructor and unequal
 * mate counts throw, while the two file readers return whatever text they could get, which is
 * empty for a file that cannot be opened.
 */
#include "test_util.hpp"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace orvan::readscrub::test {

namespace fs = std::filesystem;

// mkdtemp replaces the six X characters in the buffer itself, so the path is taken from `tmpl`
// only after the call.
TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "readscrub-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_gzip(const std::string& path, const std::vector<std::string>& members) {
  std::string all;
  for (const auto& m : members) {
    z_stream zs{};
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of a zlib
    // one.
    deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The output is sized to zlib's upper bound, so the one Z_FINISH call below can complete the
    // stream without a loop.
    std::string out(deflateBound(&zs, m.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.data()));
    zs.avail_in = static_cast<uInt>(m.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    all += out;
  }
  write_file(path, all);
}

// gzread carries on across concatenated members, so a file from `write_gzip` comes back as one
// text; it also passes text that is not gzipped through unchanged.
std::string gunzip_file(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return {};
  std::string out;
  char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  gzclose(f);
  return out;
}

namespace {

// Cuts after every fourth newline, keeping the newlines. Leftover text becomes a last record of
// its own, so five lines give two records and a truncated output still shows up in a comparison.
std::vector<std::string> records_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0, pos = 0;
  int lines = 0;
  while ((pos = text.find('\n', pos)) != std::string::npos) {
    ++pos;
    if (++lines == 4) {
      out.push_back(text.substr(start, pos - start));
      start = pos;
      lines = 0;
    }
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

}  // namespace

std::vector<std::string> sorted_records(const std::string& text, const std::string& mates) {
  std::vector<std::string> out = records_of(text);
  if (!mates.empty()) {
    const std::vector<std::string> second = records_of(mates);
    if (second.size() != out.size()) throw std::runtime_error("mate files of different record counts");
    // Mates are joined by position before the sort; sorting first would lose which reads belong
    // together.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] += second[i];
  }
  std::sort(out.begin(), out.end());
  return out;
}

Read make_read(const std::string& name, const std::string& seq, char qual) {
  return Read{name, seq, "+", std::string(seq.size(), qual)};
}

std::string fastq(const std::vector<Read>& reads) {
  std::string s;
  for (const auto& r : reads) r.append_to_string(s);
  return s;
}

std::string random_bases(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  static const char kB[] = "ACGT";
  std::string s(n, 'A');
  // The generator's raw output is fixed by the C++ standard for a given seed, whereas a library
  // distribution could give other bases elsewhere.
  for (auto& c : s) c = kB[rng() % 4];
  return s;
}

std::string demo_reads(int mate) {
  std::string p = "/usr/share/unicycler-data/sample_data/short_reads_" + std::to_string(mate) + ".fastq.gz";
  return fs::exists(p) ? p : std::string();
}

std::string seqprep_file(const std::string& relative) {
  std::string p = std::string(ORVAN_SOURCE_DIR) + "/data/seqprep/usr/share/doc/seqprep/examples/" + relative;
  return fs::exists(p) ? p : std::string();
}

}  // namespace orvan::readscrub::test
