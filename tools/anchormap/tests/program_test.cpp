// The anchormap program end to end: the demo long reads and contigs cut from the demo reference,
// checked against what exact k-mer matches say; thread counts; refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvan/base/fastx.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kData = "/usr/share/unicycler-data/sample_data";

std::string program() { return (fs::path(ORVAN_BINARY_DIR) / "bin" / "anchormap").string(); }

std::string quote(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Result {
  int status = -1;
  std::string err;
};

Result run(const std::string& args, const fs::path& dir) {
  const fs::path err = dir / "stderr.txt";
  const std::string cmd = quote(program()) + " " + args + " 2>" + quote(err.string());
  const int rc = std::system(cmd.c_str());
  Result r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::ifstream in(err);
  r.err.assign(std::istreambuf_iterator<char>(in), {});
  return r;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::vector<std::string>> paf_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) {
    std::vector<std::string> f;
    std::stringstream ls(line);
    for (std::string x; std::getline(ls, x, '\t');) f.push_back(x);
    rows.push_back(f);
  }
  return rows;
}

std::string tag(const std::vector<std::string>& f, const std::string& key) {
  for (const auto& x : f)
    if (x.rfind(key, 0) == 0) return x.substr(key.size());
  return {};
}

std::string revcomp(std::string s) {
  std::reverse(s.begin(), s.end());
  for (auto& c : s) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : 'N';
  return s;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kData / "reference.fasta")) GTEST_SKIP() << "demo data absent";
    dir_ = fs::temp_directory_path() / ("anchormap_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    auto r = orvan::base::FastxReader::open(kData / "reference.fasta");
    orvan::base::SeqRecord rec;
    while (r.next(rec)) names_.emplace_back(rec.id()), seqs_.push_back(rec.seq);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
  std::vector<std::string> names_, seqs_;
};

// Each CIGAR spans exactly the printed query and target intervals, and NM is its edit count.
void check_cigar(const std::vector<std::string>& f) {
  const std::string cg = tag(f, "cg:Z:");
  ASSERT_FALSE(cg.empty());
  long q = 0, t = 0, n = 0;
  for (const char c : cg) {
    if (c >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      continue;
    }
    if (c == 'M' || c == 'I') q += n;
    if (c == 'M' || c == 'D') t += n;
    n = 0;
  }
  EXPECT_EQ(q, std::stol(f[3]) - std::stol(f[2])) << f[0];
  EXPECT_EQ(t, std::stol(f[8]) - std::stol(f[7])) << f[0];
  EXPECT_EQ(std::stol(tag(f, "NM:i:")), std::stol(f[10]) - std::stol(f[9]) + std::stol(tag(f, "nn:i:")));
}

TEST_F(Program, LongReadsMapWhereTheirExactMatchesLie) {
  const fs::path reads = kData / "long_reads_low_depth.fastq.gz";
  const fs::path out1 = dir_ / "one.paf", out4 = dir_ / "four.paf";
  const std::string common = "-x map-ont -c " + quote((kData / "reference.fasta").string()) + " " + quote(reads);
  ASSERT_EQ(run(common + " -t 1 -o " + quote(out1.string()), dir_).status, 0);
  ASSERT_EQ(run(common + " -t 4 -o " + quote(out4.string()), dir_).status, 0);
  const std::string text = slurp(out1);
  EXPECT_EQ(text, slurp(out4)) << "output depends on the thread count";

  // Unique 17-mers of the reference: (target, position).
  constexpr size_t K = 17;
  std::unordered_map<std::string, std::pair<int, long>> where;
  std::unordered_map<std::string, int> seen;
  for (size_t t = 0; t < seqs_.size(); ++t)
    for (size_t i = 0; i + K <= seqs_[t].size(); ++i) ++seen[seqs_[t].substr(i, K)];
  for (size_t t = 0; t < seqs_.size(); ++t)
    for (size_t i = 0; i + K <= seqs_[t].size(); ++i) {
      const std::string k = seqs_[t].substr(i, K);
      if (seen[k] == 1) where[k] = {static_cast<int>(t), static_cast<long>(i)};
    }
  std::map<std::string, std::string> reads_by_name;
  {
    auto r = orvan::base::FastxReader::open(reads);
    orvan::base::SeqRecord rec;
    while (r.next(rec)) reads_by_name[std::string(rec.id())] = rec.seq;
  }
  std::map<std::string, int> mapped;
  int primaries = 0, checked = 0;
  for (const auto& f : paf_rows(text)) {
    ASSERT_GE(f.size(), 12u);
    if (f[5] == "*") continue;
    ++mapped[f[0]];
    check_cigar(f);
    if (tag(f, "tp:A:") != "P") continue;
    ++primaries;
    // The exact matches inside the mapped stretch of the read agree with the mapping's target,
    // strand and diagonal.
    const std::string& read = reads_by_name.at(f[0]);
    const long qs = std::stol(f[2]), qe = std::stol(f[3]), ts = std::stol(f[7]), te = std::stol(f[8]);
    const bool rev = f[4] == "-";
    const int tid = static_cast<int>(std::find(names_.begin(), names_.end(), f[5]) - names_.begin());
    const std::string part = read.substr(static_cast<size_t>(qs), static_cast<size_t>(qe - qs));
    const std::string oriented = rev ? revcomp(part) : part;
    int agree = 0, total = 0;
    for (size_t i = 0; i + K <= oriented.size(); ++i) {
      const auto it = where.find(oriented.substr(i, K));
      if (it == where.end()) continue;
      ++total;
      // Indels of long reads drift the diagonal by a small share of the length.
      const long expect = ts + static_cast<long>(i) * (te - ts) / static_cast<long>(oriented.size());
      if (it->second.first == tid && std::abs(it->second.second - expect) <= 60) ++agree;
    }
    // A short stretch of a noisy read may hold no exact match at all: not checkable.
    if (total < 5) continue;
    ++checked;
    EXPECT_GE(agree * 10, total * 9) << f[0] << " " << agree << "/" << total;
  }
  EXPECT_GE(checked * 10, primaries * 8);
  EXPECT_GE(mapped.size() * 10, reads_by_name.size() * 9) << "share of reads mapped";
  EXPECT_GE(primaries, static_cast<int>(mapped.size()));
}

TEST_F(Program, ContigsCutFromTheReference) {
  // Pieces of the real plasmids with a substitution and a 2-base deletion, on both strands.
  std::ofstream fa(dir_ / "contigs.fasta");
  struct Piece {
    size_t tid, start, len;
    bool rev;
  };
  std::vector<Piece> pieces;
  for (size_t t = 0; t < seqs_.size(); ++t) {
    const size_t len = std::min<size_t>(6000, seqs_[t].size() - 2000);
    pieces.push_back({t, 1000, len, t % 2 == 1});
  }
  std::vector<size_t> deletion_at;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    std::string s = seqs_[p.tid].substr(p.start, p.len);
    s[1500] = s[1500] == 'A' ? 'C' : 'A';
    size_t d = 3000;
    while (s[d - 1] == s[d + 1]) ++d;  // a deletion with one leftmost place
    s.erase(d, 2);
    deletion_at.push_back(d);
    fa << ">contig_" << i << " made by hand\n" << (p.rev ? revcomp(s) : s) << "\n";
  }
  fa.close();
  const fs::path out = dir_ / "contigs.paf";
  ASSERT_EQ(run("-x asm5 --cs " + quote((kData / "reference.fasta").string()) + " " +
                    quote((dir_ / "contigs.fasta").string()) + " -o " + quote(out.string()),
                dir_)
                .status,
            0);
  const auto rows = paf_rows(slurp(out));
  ASSERT_EQ(rows.size(), pieces.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& f = rows[i];
    const Piece& p = pieces[i];
    const size_t len = p.len, d = deletion_at[i];
    SCOPED_TRACE(f[0]);
    EXPECT_EQ(f[0], "contig_" + std::to_string(i));
    EXPECT_EQ(f[1], std::to_string(len - 2));
    EXPECT_EQ(f[2], "0");
    EXPECT_EQ(f[3], std::to_string(len - 2));
    EXPECT_EQ(f[4], p.rev ? "-" : "+");
    EXPECT_EQ(f[5], names_[p.tid]);
    EXPECT_EQ(f[7], std::to_string(p.start));
    EXPECT_EQ(f[8], std::to_string(p.start + len));
    EXPECT_EQ(f[9], std::to_string(len - 3));
    EXPECT_EQ(f[10], std::to_string(len));
    EXPECT_EQ(tag(f, "cg:Z:"), std::to_string(d) + "M2D" + std::to_string(len - d - 2) + "M");
    const std::string cs = tag(f, "cs:Z:");
    EXPECT_EQ(cs.substr(0, 6), ":1500*");
    EXPECT_NE(cs.find(":" + std::to_string(d - 1501) + "-"), std::string::npos) << cs;
  }
}

TEST_F(Program, Refusals) {
  const std::string ref = quote((kData / "reference.fasta").string());
  struct Case {
    std::string args;
    int status;
    const char* message;
  };
  const std::string out = " -o " + quote((dir_ / "x.paf").string());
  const Case cases[] = {
      {"-x nosuch " + ref + " " + ref + out, 1, "unknown preset 'nosuch'"},
      {ref + " " + quote((dir_ / "missing.fa").string()) + out, 1, "missing.fa"},
      {ref + " " + ref + " -o " + ref, 1, "reference.fasta"},
      {ref + out, 2, ""},
      {"-t 0 " + ref + " " + ref + out, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args, dir_);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.paf"));
  EXPECT_TRUE(fs::exists(kData / "reference.fasta"));
  // An empty query gets its unmapped line.
  std::ofstream(dir_ / "empty.fa") << ">nothing\n\n>short\nACGT\n";
  ASSERT_EQ(
      run(ref + " " + quote((dir_ / "empty.fa").string()) + " -o " + quote((dir_ / "e.paf").string()), dir_).status, 0);
  EXPECT_EQ(slurp(dir_ / "e.paf"),
            "nothing\t0\t0\t0\t*\t*\t0\t0\t0\t0\t0\t0\nshort\t4\t0\t0\t*\t*\t0\t0\t0\t0\t0\t0\n");
}

}  // namespace
