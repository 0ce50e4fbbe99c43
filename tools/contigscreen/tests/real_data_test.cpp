// The demo sample's reference screened against the ResFinder genes, set up by contigscreen
// itself. Every row of the expected table is checked against the sequences: the contig
// region at the reported coordinates (reverse-complemented on the minus strand) must match
// the reported part of the gene with the reported identity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "orvan/base/nucleotide.hpp"
#include "orvan/base/text_forms.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;
using cs_test::program;
using cs_test::quote;
using cs_test::read_text;
using cs_test::run_command;
using cs_test::ScratchDir;

namespace {

const fs::path kGenes = "/usr/share/resfinder/db";
const fs::path kReference = "/usr/share/unicycler-data/sample_data/reference.fasta";

// Identifier (first word of the header) to sequences, upper-cased; a name may repeat.
std::multimap<std::string, std::string> read_fasta(const std::string& text) {
  std::multimap<std::string, std::string> out;
  std::istringstream in(text);
  std::string line, name, seq;
  bool open = false;
  auto flush = [&] {
    if (open) out.emplace(name, seq);
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '>') {
      flush();
      std::istringstream header(line.substr(1));
      name.clear();
      header >> name;
      seq.clear();
      open = true;
    } else {
      for (char c : line) {
        if (!std::isspace(static_cast<unsigned char>(c))) seq.push_back(static_cast<char>(std::toupper(c)));
      }
    }
  }
  flush();
  return out;
}

std::string revcomp(std::string s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'N'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

// Fewest edits (substitutions, insertions, deletions) turning `a` into `b`, and the
// alignment length of one such alignment with the most matches.
struct Edit {
  std::size_t matches = 0, length = 0;
};
Edit align(const std::string& a, const std::string& b) {
  // Global alignment maximising matches - mismatches - gaps; small inputs only.
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> score(n + 1, std::vector<int>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) score[i][0] = -static_cast<int>(i);
  for (std::size_t j = 0; j <= m; ++j) score[0][j] = -static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      int diag = score[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 1 : -1);
      score[i][j] = std::max({diag, score[i - 1][j] - 1, score[i][j - 1] - 1});
    }
  }
  Edit e;
  std::size_t i = n, j = m;
  while (i > 0 || j > 0) {
    ++e.length;
    if (i > 0 && j > 0 && score[i][j] == score[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 1 : -1)) {
      if (a[i - 1] == b[j - 1]) ++e.matches;
      --i, --j;
    } else if (i > 0 && score[i][j] == score[i - 1][j] - 1) {
      --i;
    } else {
      --j;
    }
  }
  return e;
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, sep)) parts.push_back(part);
  if (!line.empty() && line.back() == sep) parts.emplace_back();
  return parts;
}

// Checks every row of `table` against the sequences themselves.
void verify_rows(const std::string& table, const std::multimap<std::string, std::string>& contigs,
                 const std::multimap<std::string, std::string>& genes) {
  std::istringstream rows(table);
  std::string row;
  std::getline(rows, row);  // header
  while (std::getline(rows, row)) {
    auto col = split(row, '\t');
    ASSERT_EQ(col.size(), 15u) << row;
    const std::size_t start = std::stoul(col[2]), end = std::stoul(col[3]);
    auto range = split(col[6], '/');  // "low-high/slen"
    auto bounds = split(range[0], '-');
    const std::size_t low = std::stoul(bounds[0]), high = std::stoul(bounds[1]), slen = std::stoul(range[1]);
    const double identity = std::stod(col[10]);

    auto contig = contigs.find(col[1]);
    ASSERT_NE(contig, contigs.end()) << row;
    ASSERT_LE(end, contig->second.size()) << row;
    std::string region = contig->second.substr(start - 1, end - start + 1);
    if (col[4] == "-") region = revcomp(region);

    bool found = false;
    for (auto [it, last] = genes.equal_range(col[5]); it != last && !found; ++it) {
      if (it->second.size() != slen) continue;
      Edit e = align(region, it->second.substr(low - 1, high - low + 1));
      const double pident = 100.0 * static_cast<double>(e.matches) / static_cast<double>(e.length);
      found = std::abs(pident - identity) < 0.005;
      EXPECT_TRUE(found) << row << "\nrecomputed identity " << pident;
    }
    EXPECT_TRUE(found) << "gene not found: " << row;
  }
}

// The screening database: every ResFinder gene file, in name order, as one FASTA.
std::string resfinder_genes() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(kGenes)) {
    if (e.path().extension() == ".fsa") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::string text;
  for (const fs::path& f : files) {
    text += read_text(f);
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
  }
  return text;
}

std::string gene(const std::multimap<std::string, std::string>& genes, const std::string& name) {
  auto it = genes.find(name);
  return it == genes.end() ? std::string() : it->second;
}

class RealData : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(kGenes) || !fs::is_regular_file(kReference)) GTEST_SKIP() << "demo data not installed";
    genes_text_ = resfinder_genes();
    cs_test::write_text(dir_ / "db/resfinder/sequences", genes_text_);
    auto setup = run_command(program() + " --setupdb --datadir " + quote(dir_ / "db"));
    ASSERT_EQ(setup.status, 0) << setup.err;
  }

  // As the engine starts it, from the scratch folder so that the file label is `input`.
  cs_test::Outcome screen(const std::string& input, int threads = 2, const std::string& options = "") {
    return run_command("cd " + quote(dir_.path()) + " && " + program() + " " + input + " --db resfinder --datadir " +
                       quote(dir_ / "db") + " --lsearch lsearchn --threads " + std::to_string(threads) + options);
  }

  ScratchDir dir_;
  std::string genes_text_;
};

}  // namespace

// The demo sample's plasmids carry none of the genes: the table is its header alone.
TEST_F(RealData, ReferenceHasNoResFinderGene) {
  auto o = screen(kReference.string());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, read_text(fs::path(ORVAN_TEST_DIR) / "tests" / "data" / "reference_resfinder.tsv"));
}

// Real genes put into the reference's plasmids: whole on both strands, cut short, and with
// three substitutions and a three-base deletion.
std::string spiked_assembly(const std::multimap<std::string, std::string>& genes) {
  const auto reference = read_fasta(read_text(kReference));
  const std::string b = reference.find("NC_016823.1")->second, e = reference.find("NC_016834.1")->second;
  const std::string tem = gene(genes, "blaTEM-1B_1_AY458016"), cat = gene(genes, "catA1_1_V00622"),
                    tet = gene(genes, "tet(A)_1_AJ313332");
  std::string sul = gene(genes, "sul1_2_U12338");
  if (tem.empty() || cat.empty() || tet.empty() || sul.empty()) return {};
  for (std::size_t p : {100, 400, 700}) sul[p] = sul[p] == 'A' ? 'C' : sul[p] == 'C' ? 'G' : sul[p] == 'G' ? 'T' : 'A';
  sul.erase(500, 3);
  const std::string spiked_b = b.substr(0, 1000) + tem + b.substr(1000, 2000) + revcomp(cat) + b.substr(3000, 1500) +
                               tet.substr(0, 1100) + b.substr(4500);
  const std::string spiked_e = e.substr(0, 2000) + revcomp(sul) + e.substr(2000);
  return ">spiked_B\n" + spiked_b + "\n>spiked_E\n" + spiked_e + "\n";
}

TEST_F(RealData, GenesPlacedIntoTheReferencePlasmids) {
  const auto genes = read_fasta(genes_text_);
  const std::string assembly = spiked_assembly(genes);
  ASSERT_FALSE(assembly.empty());
  cs_test::write_text(dir_ / "spiked.fasta", assembly);

  auto o = screen("spiked.fasta");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string expected = read_text(fs::path(ORVAN_TEST_DIR) / "tests" / "data" / "spiked_resfinder.tsv");
  EXPECT_EQ(o.out, expected);
  verify_rows(expected, read_fasta(assembly), genes);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 5);
}

// Each search is spread over the workers: the tables are byte for byte those of the expected
// files whatever the thread count.
TEST_F(RealData, EveryThreadCountGivesTheSameTable) {
  cs_test::write_text(dir_ / "spiked.fasta", spiked_assembly(read_fasta(genes_text_)));
  const std::string spiked = read_text(fs::path(ORVAN_TEST_DIR) / "tests" / "data" / "spiked_resfinder.tsv");
  const std::string plain = read_text(fs::path(ORVAN_TEST_DIR) / "tests" / "data" / "reference_resfinder.tsv");
  for (int threads : {1, 3, 8}) {
    auto o = screen("spiked.fasta", threads);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, spiked) << threads << " threads";
  }
  for (int threads : {1, 8}) {
    auto o = screen(kReference.string(), threads);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, plain) << threads << " threads";
  }
}

// A blank, a tab or a CR inside a sequence line is no base: on 20 kb of a finished genome
// (Staphylococcus aureus N315, around its erm(A) and ant(9)-Ia) every call and coordinate is the
// clean slice's, where a blank and a tab before the genes moved both by two. The valid twins
// (CR LF line ends, no final line end) read alike.
TEST_F(RealData, BlanksInsideSequenceLinesMoveNoCall) {
  const std::string clean =
      read_text(fs::path(ORVAN_TEST_DIR) / "tests" / "data" / "N315_NC_002745.2_49406-69405.fa");
  const auto table = [&](const std::string& text) {
    cs_test::write_text(dir_ / "slice.fa", text);
    auto o = screen("slice.fa");
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
  };
  const std::string expected = table(clean);
  EXPECT_NE(expected.find("\t6597\t7328\t+\term(A)_1_X03216\t"), std::string::npos) << expected;
  EXPECT_NE(expected.find("\t7454\t8236\t-\tant(9)-Ia_1_X02588\t"), std::string::npos) << expected;
  using orvan::base::text_forms::crlf, orvan::base::text_forms::inserted, orvan::base::text_forms::unterminated;
  const std::string blank_and_tab = inserted(inserted(clean, 10, 20, " "), 40, 33, "\t");
  const std::pair<const char*, std::string> cases[] = {
      {"a blank and a tab", blank_and_tab},
      {"a CR inside a line", inserted(clean, 100, 5, "\r")},
      {"inside erm(A)", inserted(clean, 97, 30, " \t\r")},
      {"CR LF", crlf(clean)},
      {"no final line end", unterminated(clean)},
      {"a blank and a tab, CR LF, no final line end", unterminated(crlf(blank_and_tab))},
  };
  for (const auto& [what, text] : cases) EXPECT_EQ(table(text), expected) << what;
}

namespace {

const fs::path kAssemblies = fs::path(ORVAN_SOURCE_DIR) / "data/kaptive/usr/share/doc/kaptive/examples";

// (contig, start, end, gene) of a table row or of an exact occurrence.
using Place = std::tuple<std::string, std::size_t, std::size_t, std::string>;

// Every place where a gene lies base for base in the contigs, on either strand: an exact
// search, indexed by each gene's first 20 letters.
std::set<Place> exact_places(const std::multimap<std::string, std::string>& contigs,
                             const std::multimap<std::string, std::string>& genes) {
  constexpr std::size_t k = 20;
  std::unordered_map<std::string_view, std::vector<std::pair<const std::string*, std::string>>> by_prefix;
  std::vector<std::string> keep;  // the reverse complements the index points into
  keep.reserve(2 * genes.size());
  for (const auto& [name, seq] : genes) {
    if (seq.size() < 50) continue;
    for (const std::string& s : {seq, revcomp(seq)}) {
      keep.push_back(s);
      by_prefix[std::string_view(keep.back()).substr(0, k)].emplace_back(&name, s);
    }
  }
  std::set<Place> out;
  for (const auto& [contig, seq] : contigs) {
    const std::string_view c(seq);
    for (std::size_t i = 0; i + k <= c.size(); ++i) {
      auto found = by_prefix.find(c.substr(i, k));
      if (found == by_prefix.end()) continue;
      for (const auto& [name, s] : found->second) {
        if (c.substr(i, s.size()) == s) out.emplace(contig, i + 1, i + s.size(), *name);
      }
    }
  }
  return out;
}

std::set<Place> table_places(const std::string& table) {
  std::set<Place> out;
  std::istringstream rows(table);
  std::string row;
  while (std::getline(rows, row)) {
    if (row.empty() || row[0] == '#') continue;
    auto col = split(row, '\t');
    out.emplace(col[1], std::stoul(col[2]), std::stoul(col[3]), col[5]);
  }
  return out;
}

}  // namespace

// Real assemblies against an exact search of every gene: each gene that lies base for base
// is a row of the table, at the defaults and at the strictest thresholds (where no other
// row may be made). Two sequences identical under two names share one location: the row
// there names either, and an exact allele lying inside a longer exact one is the longer's row. Two alleles of this kind
// (dfrA14, aph(6)-Id) used to lose to the longer near allele beside them, and at 100 % both went.
TEST_F(RealData, EveryGeneLyingBaseForBaseInARealAssemblyIsReported) {
  if (!fs::is_directory(kAssemblies)) GTEST_SKIP() << "real assemblies not installed";
  const auto genes = read_fasta(genes_text_);
  std::size_t exact_total = 0;
  // The assembly carrying the most acquired genes; a whole screening takes seconds each.
  for (const char* name : {"very_poor_match"}) {
    const fs::path file = kAssemblies / (std::string(name) + ".fasta.gz");
    auto unpacked = run_command("gzip -dc " + quote(file));
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    const auto contigs = read_fasta(unpacked.out);
    const std::set<Place> exact = exact_places(contigs, genes);
    exact_total += exact.size();
    for (const std::string options : {"", " --minid 100 --mincov 100"}) {
      auto o = screen(quote(file), 2, options);
      ASSERT_EQ(o.status, 0) << o.err;
      const std::set<Place> rows = table_places(o.out);
      for (const Place& p : exact) {
        if (rows.count(p)) continue;
        // Another name at the same place must be the same sequence; an allele that is another
        // less some end bases gives way to the longer one holding it.
        bool twin = false;
        for (const Place& r : rows) {
          if (std::get<0>(r) == std::get<0>(p) && std::get<1>(r) <= std::get<1>(p) &&
              std::get<2>(p) <= std::get<2>(r) && exact.count(r)) {
            twin = true;
          }
        }
        EXPECT_TRUE(twin) << name << options << ": " << std::get<3>(p) << " at " << std::get<0>(p) << ":"
                          << std::get<1>(p) << "-" << std::get<2>(p) << " not reported";
      }
      if (!options.empty()) {
        for (const Place& r : rows) {
          EXPECT_TRUE(exact.count(r)) << name << ": " << std::get<3>(r) << " at " << std::get<0>(r) << ":"
                                      << std::get<1>(r) << " is no exact gene";
        }
      }
    }
  }
  EXPECT_GE(exact_total, 7u);
}
