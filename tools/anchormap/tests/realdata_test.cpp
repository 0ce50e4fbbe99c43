// The anchormap program on the demo long reads, checked against what exact k-mer matches say,
// on one and four threads. A whole run on real data that checks results: the program's reading,
// threads and output are exercised under the sanitizers by the smaller cases of program_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvan/base/fastx.hpp"
#include "program_fixture.hpp"

namespace {

using anchormap_test::kData;
using anchormap_test::paf_rows;
using anchormap_test::Program;
using anchormap_test::quote;
using anchormap_test::revcomp;
using anchormap_test::run;
using anchormap_test::slurp;
using anchormap_test::tag;
namespace fs = std::filesystem;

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

}  // namespace
