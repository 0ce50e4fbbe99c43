// The protein road as a user runs it on an assembly: the gene finder's proteins and annotation
// of the demo reference with every gene of the small database planted in it, against the
// database, checked against an exact search of the contigs for the database's genes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "orvan/base/nucleotide.hpp"
#include "test_support.hpp"

namespace orvan::markerhunt {
namespace {

namespace fs = std::filesystem;
using testing::run_command;
using testing::ScratchDir;
using testing::shell_quote;

const fs::path kReference = "/usr/share/unicycler-data/sample_data/reference.fasta";

std::vector<std::pair<std::string, std::string>> fasta_records(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> records;
  std::istringstream in(testing::read_file(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '>')
      records.push_back(
          {line.substr(1, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ') - 1), ""});
    else if (!records.empty())
      records.back().second += line;
  }
  return records;
}

std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'N'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

std::vector<std::string> fields(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

struct Gene {
  std::string contig, symbol;
  long start = 0, stop = 0;
  char strand = '+';
};

// Before, the first profile of the library named every protein it touched (CTX-M, SHV and KPC
// proteins came out as blaTEM), hits below their family's cut-off were calls, a protein found
// by both searches was two rows, and no row was placed on its contig.
TEST(ProteinRoad, EveryPlantedGeneIsOneRowOnItsContig) {
  if (!fs::exists(kReference)) GTEST_SKIP() << "demo reference not installed";
  ScratchDir dir;
  const auto genes = fasta_records(testing::small_database() / "AMR_CDS.fa");
  auto contigs = fasta_records(kReference);
  // Each gene between spacers holding stops in all six frames, on alternate strands.
  const std::string spacer = "TAACTAACTAAC" + revcomp("TAACTAACTAAC");
  std::string planted;
  std::size_t last = 0;
  for (std::size_t i = 0; i < genes.size(); ++i) {
    const std::size_t at = 5000 + 8000 * i;
    planted += contigs[0].second.substr(last, at - last) + spacer +
               (i % 2 == 0 ? genes[i].second : revcomp(genes[i].second)) + spacer;
    last = at;
  }
  contigs[0].second = planted + contigs[0].second.substr(last);
  std::string text;
  for (const auto& [name, seq] : contigs) text += ">" + name + "\n" + seq + "\n";
  const fs::path assembly = dir.write("planted.fa", text);

  // The exact search: where each gene of the database lies base for base.
  std::vector<Gene> exact;
  for (const auto& [header, seq] : genes) {
    for (const auto& [name, contig] : contigs) {
      for (char strand : {'+', '-'}) {
        const std::string s = strand == '+' ? seq : revcomp(seq);
        for (std::size_t at = contig.find(s); at != std::string::npos; at = contig.find(s, at + 1))
          exact.push_back(
              {name, fields(header, '|').at(5), static_cast<long>(at + 1), static_cast<long>(at + s.size()), strand});
      }
    }
  }
  ASSERT_EQ(exact.size(), genes.size());

  const fs::path proteins = dir.path() / "planted.faa", gff = dir.path() / "planted.gff";
  auto predicted =
      run_command(std::string(ORVAN_BINARY_DIR) + "/bin/genecall -q -f gff -i " + shell_quote(assembly.string()) +
                  " -o " + shell_quote(gff.string()) + " -a " + shell_quote(proteins.string()));
  ASSERT_EQ(predicted.status, 0) << predicted.err;
  auto o =
      run_command(std::string(ORVAN_BINARY_DIR) + "/bin/markerhunt --plus --threads 2 --protein " +
                  shell_quote(proteins.string()) + " --gff " + shell_quote(gff.string()) + " --nucleotide " +
                  shell_quote(assembly.string()) + " --database " + shell_quote(testing::indexed_database().string()));
  ASSERT_EQ(o.status, 0) << o.err;

  std::istringstream rows(o.out);
  std::string line;
  std::getline(rows, line);
  std::set<std::string> proteins_seen;
  std::set<std::size_t> found;
  while (std::getline(rows, line)) {
    const auto r = fields(line, '\t');
    ASSERT_EQ(r.size(), 22u) << line;
    EXPECT_TRUE(proteins_seen.insert(r[0]).second) << r[0] << " has two rows\n" << o.out;
    // Placed on its contig, on a planted gene, and named after it.
    const Gene* on = nullptr;
    if (r[2] != "NA") {
      const long start = std::stol(r[2]), stop = std::stol(r[3]);
      for (std::size_t g = 0; g < exact.size(); ++g) {
        const Gene& e = exact[g];
        const long overlap = std::min(stop, e.stop) - std::max(start, e.start) + 1;
        if (e.contig == r[1] && e.strand == r[4][0] && 2 * overlap > e.stop - e.start + 1) {
          on = &e;
          found.insert(g);
        }
      }
    }
    ASSERT_NE(on, nullptr) << "no planted gene under " << line;
    EXPECT_EQ(r[5], on->symbol) << line;
    // A profile named on the row is the gene's own family's.
    if (r[20] != "NA") {
      EXPECT_EQ(on->symbol.rfind(r[20].substr(0, r[20].find("_profile")), 0), 0u) << line;
    }
  }
  EXPECT_EQ(found.size(), exact.size()) << o.out;
}

}  // namespace
}  // namespace orvan::markerhunt
