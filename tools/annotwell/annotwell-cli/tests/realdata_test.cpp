// Whole annotations of real genomes through the program: the demo reference with ResFinder
// genes placed into its plasmids (named by the cascade from a protein set translated from the
// ResFinder genes), and a Klebsiella assembly. Every output is checked against the sequence:
// each protein of the faa file is the translation, made here, of its coordinates in the fsa
// file; GFF3 lines have nine columns, unique IDs and existing parents; locus tags are
// consecutive; every tRNA's gene sequence is its slice of the contig.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <map>
#include <set>
#include <tuple>

#include "../../annotwell-core/tests/helpers.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::annotwell {
namespace {

namespace fs = std::filesystem;

const fs::path kReference = "/usr/share/unicycler-data/sample_data/reference.fasta";
const fs::path kGenes = "/usr/share/resfinder/db";
// The rRNA finder's bacterial profiles as the tree ships them.
const fs::path kRrnaProfiles = fs::path(ORVAN_SOURCE_DIR) / "libs/rrnaseek/db";
const fs::path kKlebsiella =
    fs::path(ORVAN_SOURCE_DIR) / "data/kaptive/usr/share/doc/kaptive/examples/inexact_match.fasta.gz";

using Records = std::vector<std::pair<std::string, std::string>>;

Records read_fasta(const std::string& text) {
  Records out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '>') {
      out.emplace_back(line.substr(1), "");
    } else if (!out.empty()) {
      out.back().second += line;
    }
  }
  return out;
}

std::string gunzip(const fs::path& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  std::string out;
  char buffer[65536];
  int n;
  while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  gzclose(f);
  return out;
}

// The standard code (table 11's amino acids), written out here rather than taken from the code
// under test; the first codon of a CDS reads as M when it is one of table 11's starts.
char amino(const std::string& codon) {
  static const std::string kBases = "TCAG";
  static const std::string kAmino = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
  int index = 0;
  for (char c : codon) {
    auto p = kBases.find(c);
    if (p == std::string::npos) return 'X';
    index = index * 4 + static_cast<int>(p);
  }
  return kAmino[static_cast<std::size_t>(index)];
}

std::string revcomp(const std::string& s) {
  std::string out(s.rbegin(), s.rend());
  for (auto& c : out) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : 'N';
  return out;
}

std::string protein_of(const std::string& cds) {
  static const std::set<std::string> kStarts = {"TTG", "CTG", "ATT", "ATC", "ATA", "ATG", "GTG"};
  std::string p;
  for (std::size_t i = 0; i + 3 <= cds.size(); i += 3) {
    std::string codon = cds.substr(i, 3);
    p += (i == 0 && kStarts.count(codon)) ? 'M' : amino(codon);
  }
  if (!p.empty() && p.back() == '*') p.pop_back();
  return p;
}

struct Run {
  int status;
  std::string err;
};

Run annotwell(const std::string& arguments) {
  const std::string command = ORVAN_BINARY_DIR + "/bin/annotwell " + arguments + " 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

std::map<std::string, std::string> attributes(const std::string& text) {
  std::map<std::string, std::string> out;
  for (const auto& piece : split(text, ';')) {
    auto eq = piece.find('=');
    if (eq != std::string::npos) out[piece.substr(0, eq)] = piece.substr(eq + 1);
  }
  return out;
}

// The checks every annotation must pass; returns the CDS by locus tag (contig, start, end, strand).
struct Cds {
  std::string contig;
  std::uint64_t start, end;
  char strand;
  std::map<std::string, std::string> attributes;
};

void check_outputs(const fs::path& out, const std::string& prefix, const std::string& locustag,
                   std::map<std::string, Cds>& cds) {
  std::map<std::string, std::string> contigs;
  for (auto& [header, seq] : read_fasta(test::read(out / (prefix + ".fsa"))))
    contigs[header.substr(0, header.find(' '))] = seq;
  EXPECT_FALSE(contigs.empty());
  const std::string gff = test::read(out / (prefix + ".gff"));
  std::set<std::string> ids, parents;
  std::vector<std::uint64_t> numbers;
  std::istringstream in(gff.substr(0, gff.find("##FASTA\n")));
  std::string line;
  std::map<std::string, std::string> gene_sequences;
  for (auto& [header, seq] : read_fasta(test::read(out / (prefix + ".ffn"))))
    gene_sequences[header.substr(0, header.find(' '))] = seq;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto columns = split(line, '\t');
    ASSERT_EQ(columns.size(), 9u) << line;
    auto attrs = attributes(columns[8]);
    if (attrs.count("ID")) {
      EXPECT_TRUE(ids.insert(attrs["ID"]).second) << "duplicate ID " << attrs["ID"];
    }
    if (attrs.count("Parent")) parents.insert(attrs["Parent"]);
    const std::uint64_t start = std::stoull(columns[3]), end = std::stoull(columns[4]);
    EXPECT_LE(start, end);
    ASSERT_TRUE(contigs.count(columns[0])) << line;
    EXPECT_LE(end, contigs[columns[0]].size());
    std::string slice = contigs[columns[0]].substr(start - 1, end - start + 1);
    if (columns[6] == "-") slice = revcomp(slice);
    if (attrs.count("locus_tag") && columns[2] != "gene") {
      const std::string& tag = attrs["locus_tag"];
      EXPECT_EQ(tag.substr(0, locustag.size() + 1), locustag + "_");
      numbers.push_back(std::stoull(tag.substr(locustag.size() + 1)));
      EXPECT_EQ(gene_sequences[tag], slice) << tag;
    }
    if (columns[2] == "CDS") cds[attrs["locus_tag"]] = Cds{columns[0], start, end, columns[6][0], attrs};
  }
  for (const auto& p : parents) EXPECT_TRUE(ids.count(p)) << "missing parent " << p;
  std::sort(numbers.begin(), numbers.end());
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i + 1);
  // Every protein is the translation of its coordinates on the contig.
  std::size_t proteins = 0;
  for (auto& [header, protein] : read_fasta(test::read(out / (prefix + ".faa")))) {
    const std::string tag = header.substr(0, header.find(' '));
    ASSERT_TRUE(cds.count(tag)) << tag;
    const Cds& c = cds[tag];
    std::string slice = contigs[c.contig].substr(c.start - 1, c.end - c.start + 1);
    if (c.strand == '-') slice = revcomp(slice);
    EXPECT_EQ(protein, protein_of(slice)) << tag;
    ++proteins;
  }
  EXPECT_EQ(proteins, cds.size());
}

TEST(RealGenome, ResistanceGenesPlacedIntoTheDemoReferenceAreNamed) {
  if (!fs::exists(kReference) || !fs::exists(kGenes)) GTEST_SKIP() << "no demo reference or ResFinder genes";
  test::Scratch s;
  // The protein set: every ResFinder gene that translates whole, titled "~~~gene~~~product".
  std::map<std::string, std::string> genes, proteins;
  std::string faa;
  for (const auto& entry : fs::directory_iterator(kGenes)) {
    if (entry.path().extension() != ".fsa") continue;
    for (auto& [header, seq] : read_fasta(test::read(entry.path()))) {
      std::string name = header.substr(0, header.find(' '));
      for (auto& c : seq) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      genes[name] = seq;
      std::string p = protein_of(seq);
      if (seq.size() % 3 || p.size() < 50 || p.find('*') != std::string::npos) continue;
      proteins[name] = p;
      faa += ">" + name + " ~~~" + name.substr(0, name.find('_')) + "~~~" + name.substr(0, name.find('_')) +
             " resistance protein\n" + p + "\n";
    }
  }
  const fs::path set = s / "db/kingdom/Bacteria/sprot";
  test::write(set, faa);
  search::cli::makelsearchdb::run(
      search::cli::makelsearchdb::Args::for_lib_call_parse_seqids(set.string(), set.string(), "prot"));
  // The genes, whole on both strands, in plasmids B and E.
  Records reference = read_fasta(test::read(kReference));
  std::map<std::string, std::string> by_name;
  for (auto& [h, seq] : reference) by_name[h.substr(0, h.find(' '))] = seq;
  const std::vector<std::string> planted = {"blaTEM-1B_1_AY458016", "catA1_1_V00622", "sul1_2_U12338"};
  for (const auto& p : planted) ASSERT_TRUE(proteins.count(p)) << p;
  const std::string b = by_name["NC_016823.1"], e = by_name["NC_016834.1"];
  // A stop codon in frame right before each gene, so that the gene finder cannot run it upstream
  // into the plasmid's sequence.
  const std::string assembly = ">A\n" + by_name["NC_016833.1"] + "\n>B\n" + b.substr(0, 1000) + "TAA" +
                               genes[planted[0]] + b.substr(1000, 2000) + revcomp(genes[planted[1]]) + "TTA" +
                               b.substr(3000) + "\n>E\n" + e.substr(0, 2000) + "TAA" + genes[planted[2]] +
                               e.substr(2000) + "\n";
  test::write(s / "spiked.fasta", assembly);
  auto r = annotwell("--outdir " + (s / "out").string() + " --prefix S --locustag ARG --cpus 4 --dbdir " +
                     (s / "db").string() + " --norrna " + (s / "spiked.fasta").string());
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, Cds> cds;
  check_outputs(s / "out", "S", "ARG", cds);
  // Each planted gene is one CDS on its strand that ends at the gene's stop codon, the gene finder
  // choosing the start (inside the gene, or upstream in frame): the CDS's protein and the gene's
  // share their whole tail after the first residue of the shorter, as do the CDS's protein and
  // the protein of the set it was named from.
  std::map<std::string, std::string> faa_out;
  for (auto& [h, p] : read_fasta(test::read(s / "out/S.faa"))) faa_out[h.substr(0, h.find(' '))] = p;
  struct Place {
    std::string gene, contig;
    std::uint64_t start;
    char strand;
  };
  const std::vector<Place> places = {{planted[0], "B", 1004, '+'},
                                     {planted[1], "B", 3004 + genes[planted[0]].size(), '-'},
                                     {planted[2], "E", 2004, '+'}};
  for (const auto& place : places) {
    const std::uint64_t end = place.start + genes[place.gene].size() - 1;
    const Cds* found = nullptr;
    std::string tag;
    for (const auto& [t, c] : cds) {
      const bool stop = place.strand == '+' ? c.end == end : c.start == place.start;
      if (c.contig == place.contig && c.strand == place.strand && stop) found = &c, tag = t;
    }
    if (!found) {
      for (const auto& [t, c] : cds) {
        if (c.contig == place.contig) ADD_FAILURE() << c.start << " " << c.end << " " << c.strand;
      }
    }
    ASSERT_TRUE(found) << place.gene;
    const std::string inference = found->attributes.at("inference");
    const std::string marker = "similar to AA sequence:UniProtKB:";
    auto at = inference.find(marker);
    ASSERT_NE(at, std::string::npos) << inference << " " << place.gene;
    const std::string subject = inference.substr(at + marker.size());
    auto same_tail = [](const std::string& a, const std::string& b) {
      const std::string& shorter = a.size() < b.size() ? a : b;
      const std::string& longer = a.size() < b.size() ? b : a;
      return shorter.size() > 50 && longer.ends_with(shorter.substr(1));
    };
    EXPECT_TRUE(same_tail(proteins[place.gene], faa_out[tag])) << place.gene << "\n" << faa_out[tag];
    EXPECT_TRUE(same_tail(proteins[subject], faa_out[tag])) << place.gene << " named from " << subject;
    EXPECT_EQ(found->attributes.at("gene").rfind(subject.substr(0, subject.find('_')), 0), 0u) << subject;
  }
}

TEST(RealGenome, KlebsiellaAssembly) {
  if (!fs::exists(kKlebsiella)) GTEST_SKIP() << "no Klebsiella assembly";
  test::Scratch s;
  std::string renamed;
  int n = 0;
  for (auto& [h, seq] : read_fasta(gunzip(kKlebsiella)))
    renamed += ">contig_" + std::to_string(++n) + "\n" + seq + "\n";
  test::write(s / "k.fasta", renamed);
  const bool rrna = fs::is_regular_file(kRrnaProfiles / "bac.hmm");
  auto r = annotwell("--outdir " + (s / "out").string() + " --prefix K --cpus 4 --addgenes " +
                     (rrna ? "--rrnaseek-dbdir " + kRrnaProfiles.string() : std::string("--norrna")) + " " +
                     (s / "k.fasta").string());
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, Cds> cds;
  check_outputs(s / "out", "K", "ANNOTWELL", cds);
  EXPECT_GT(cds.size(), 4000u);
  const std::string tsv = test::read(s / "out/K.tsv");
  std::size_t trna = 0;
  for (std::size_t at = tsv.find("\ttRNA\t"); at != std::string::npos; at = tsv.find("\ttRNA\t", at + 1)) ++trna;
  EXPECT_GE(trna, 70u);
  EXPECT_LE(trna, 95u);
  EXPECT_NE(tsv.find("\ttmRNA\t"), std::string::npos);
  // The rRNA genes, when the tree ships the profiles: 5S, 16S and 23S genes placed (each one's
  // gene sequence is its contig slice, checked above), none overlapped by a CDS.
  if (!rrna) return;
  for (const char* molecule : {"5S ribosomal RNA", "16S ribosomal RNA", "23S ribosomal RNA"})
    EXPECT_NE(tsv.find(molecule), std::string::npos) << molecule;
  std::istringstream gff(test::read(s / "out/K.gff"));
  std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> rrnas;
  for (std::string line; std::getline(gff, line);) {
    auto c = split(line, '\t');
    if (c.size() == 9 && c[2] == "rRNA") rrnas.emplace_back(c[0], std::stoull(c[3]), std::stoull(c[4]));
  }
  EXPECT_FALSE(rrnas.empty());
  for (const auto& [tag, c] : cds) {
    for (const auto& [contig, start, end] : rrnas) {
      EXPECT_FALSE(c.contig == contig && c.start <= end && start <= c.end) << tag << " overlaps an rRNA";
    }
  }
}

}  // namespace
}  // namespace orvan::annotwell
