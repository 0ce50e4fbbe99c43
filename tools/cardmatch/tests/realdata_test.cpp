// Whole runs of the cardmatch program on real contigs: the demo reference with beta-lactamase
// genes of the installed gene collection (/usr/share/resfinder) planted at known places, with either aligner, and on
// their proteins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "orvan/cardmatch/card.hpp"
#include "orvan/cardmatch/models.hpp"
#include "program_util.hpp"

namespace orvan::cardmatch {
namespace {
namespace fs = std::filesystem;
using namespace testing_util;

const fs::path kReference = "/usr/share/unicycler-data/sample_data/reference.fasta";
const fs::path kGenes = "/usr/share/resfinder/db/beta-lactam.fsa";
const fs::path kCardFasta =
    fs::path(ORVAN_SOURCE_DIR) / "data/kleborate/usr/lib/python3/dist-packages/kleborate/data/CARD_v3.1.13.fasta";

std::map<std::string, std::string> read_fasta(const fs::path& p) {
  std::map<std::string, std::string> out;
  std::istringstream in(read_text(p));
  std::string line, name;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      name = line.substr(1, line.find_first_of(" \t") - 1);
      out[name];
    } else if (!name.empty()) {
      for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) out[name] += static_cast<char>(std::toupper(c));
    }
  }
  return out;
}

struct Planted {
  std::string gene, contig, strand, aro_name, cut_off;
  std::int64_t start = 0, end = 0;
};

struct Sample {
  std::vector<Planted> planted;
  std::string fasta;
};

// Three contigs: a 60 kb slice of the chromosome-sized contig and the two small plasmids of
// the demo reference, with five beta-lactamase genes of the installed collection planted on
// both strands, and the reference of the document's rRNA model (a CARD nucleotide sequence)
// carrying its listed mutation C100T. Each gene sits between spacers with stop codons in all
// six frames, so that no open reading frame of the contig runs into it.
Sample planted_sample() {
  auto ref = read_fasta(kReference);
  auto genes = read_fasta(kGenes);
  for (const auto& [name, seq] : read_fasta(kCardFasta)) {
    if (name.find("__VIM-2__") == std::string::npos) continue;
    genes["rRNA reference C100T"] = seq;
    genes["rRNA reference C100T"][99] = 'T';
  }
  struct Plan {
    std::string contig, gene, strand, aro, cut;
    std::size_t at;
  };
  const Plan plans[] = {
      {"NC_016833.1", "blaTEM-1B_1_AY458016", "+", "TEM-1", "Perfect", 5000},
      {"NC_016833.1", "blaKPC-2_1_AY034847", "-", "KPC-2", "Perfect", 25000},
      {"NC_016833.1", "blaSHV-12_1_KF976405", "+", "SHV-1 variant", "Strict", 45000},
      {"NC_016834.1", "blaCTX-M-15_1_AY044436", "+", "CTX-M-15", "Perfect", 3000},
      {"NC_016834.1", "rRNA reference C100T", "+", "Escherichia coli 16S rRNA mutation", "Strict", 6000},
      {"NC_016823.1", "blaOXA-48_1_AY236073", "-", "OXA-48", "Perfect", 1500}};
  std::map<std::string, std::string> contigs = {{"NC_016833.1", ref.at("NC_016833.1").substr(100000, 60000)},
                                                {"NC_016834.1", ref.at("NC_016834.1")},
                                                {"NC_016823.1", ref.at("NC_016823.1")}};
  Sample s;
  std::map<std::string, std::size_t> shift;
  const std::string spacer = "TAACTAACTAAC" + reverse_complement("TAACTAACTAAC");
  for (const auto& p : plans) {
    std::string g = genes.at(p.gene);
    if (p.strand == "-") g = reverse_complement(g);
    const std::size_t at = p.at + shift[p.contig];
    contigs[p.contig].insert(at, spacer + g + spacer);
    shift[p.contig] += g.size() + 2 * spacer.size();
    const auto start = static_cast<std::int64_t>(at + spacer.size()) + 1;
    s.planted.push_back(
        {p.gene, p.contig, p.strand, p.aro, p.cut, start, start + static_cast<std::int64_t>(g.size()) - 1});
  }
  for (const auto& [name, seq] : contigs) {
    s.fasta += ">" + name + " demo\n";
    for (std::size_t i = 0; i < seq.size(); i += 70) s.fasta += seq.substr(i, 70) + "\n";
  }
  return s;
}

// Perfect and Strict rows as "contig start stop strand cut-off ARO" texts.
std::set<std::string> calls(const std::string& table) {
  std::set<std::string> out;
  auto rows = table_rows(table);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& r = rows[i];
    if (r[5] == "Perfect" || r[5] == "Strict")
      out.insert(r[1] + " " + r[2] + " " + r[3] + " " + r[4] + " " + r[5] + " " + r[8]);
  }
  return out;
}

class PlantedRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kReference) || !fs::exists(kGenes) || !fs::exists(kCardFasta)) return;
    dir_ = new Dir("planted");
    sample_ = new Sample(planted_sample());
    write_text(dir_->path / "sample.fna", sample_->fasta);
    fs::create_directories(dir_->path / "localDB");
    fs::copy_file(card_json(), dir_->path / "localDB" / "card.json");
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete sample_;
    dir_ = nullptr;
    sample_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "demo reference or beta-lactamase gene collection not installed";
  }
  static Dir* dir_;
  static Sample* sample_;
};
Dir* PlantedRun::dir_ = nullptr;
Sample* PlantedRun::sample_ = nullptr;

TEST_F(PlantedRun, EveryModelledPlantedGeneIsReportedWithBothAligners) {
  std::set<std::string> expected;
  for (const auto& p : sample_->planted)
    expected.insert(p.contig + " " + std::to_string(p.start) + " " + std::to_string(p.end) + " " + p.strand + " " +
                    p.cut_off + " " + p.aro_name);
  std::map<std::string, std::string> tables;
  for (const char* aligner : {"LSEARCH", "PROTSCAN"}) {
    const std::string prefix = std::string("out_") + aligner + "/sample";
    Output o = dir_->run("main -i sample.fna -o " + prefix + ".result -t contig -a " + aligner + " --local -n 2");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("modèles exécutés     : homolog, variant, overexpression, rrna"), std::string::npos) << o.err;
    tables[aligner] = read_text(dir_->path / (prefix + ".txt"));
    EXPECT_EQ(calls(tables[aligner]), expected) << aligner << "\n" << tables[aligner];
    EXPECT_TRUE(fs::exists(dir_->path / ("out_" + std::string(aligner)) / "sample.fna.temp.homolog.json"));
  }
  // The variant row names the SHV-12 residues that differ from SHV-1, and not the one it lacks.
  for (const auto& r : table_rows(tables["LSEARCH"])) {
    if (r.size() < 29 || r[8] != "SHV-1 variant") continue;
    EXPECT_EQ(r[12], "L31Q, G234S, E235K");
    EXPECT_EQ(r[13], "n/a");
    EXPECT_EQ(r[11], "protein variant model");
    EXPECT_EQ(r[28], "Curated-R");
  }
  // The rRNA row names the listed mutation found in the contig.
  for (const auto& r : table_rows(tables["PROTSCAN"])) {
    if (r.size() < 29 || r[11] != "rRNA gene variant model") continue;
    EXPECT_EQ(r[12], "C100T");
    EXPECT_EQ(r[20], "99.88");  // (stop - start) over the reference length, not plus one
  }
  // The JSON document is one line of the program's JSON text.
  const std::string json = read_text(dir_->path / "out_LSEARCH" / "sample.json");
  EXPECT_EQ(json.find('\n'), std::string::npos);
  EXPECT_EQ(json.substr(0, 2), "{\"");
}

TEST_F(PlantedRun, ProteinInputAndSearchShortCut) {
  // The planted genes' proteins as protein input: the homolog genes are Perfect.
  std::string proteins;
  const auto genes = read_fasta(kGenes);
  for (const auto& p : sample_->planted)
    if (genes.count(p.gene)) proteins += ">" + p.gene + " planted\n" + translate_table11(genes.at(p.gene)) + "\n";
  write_text(dir_->path / "proteins.faa", proteins);
  Output o = dir_->run("main -i proteins.faa -o prot/run -t protein --local -n 1");
  ASSERT_EQ(o.status, 0) << o.err;
  auto rows = table_rows(read_text(dir_->path / "prot" / "run.txt"));
  std::map<std::string, std::string> cut;
  for (std::size_t i = 1; i < rows.size(); ++i) cut[rows[i][0]] = rows[i][5] + " " + rows[i][8] + " " + rows[i][1];
  EXPECT_EQ(cut["blaTEM-1B_1_AY458016 planted"], "Perfect TEM-1 ");
  EXPECT_EQ(cut["blaOXA-48_1_AY236073 planted"], "Perfect OXA-48 ");
  EXPECT_EQ(cut["blaSHV-12_1_KF976405 planted"], "Strict SHV-1 variant ");
  // The same search result handed over again gives the same table, without a search.
  Output again = dir_->run("main -i proteins.faa -o prot2/run -t protein --local -n 1 --lsearch-xml " +
                           quote((dir_->path / "prot" / "proteins.faa.temp.lsearchRes.xml").string()));
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err.find("XML LSEARCH fourni, appel de l'aligneur court-circuité : "), 0u) << again.err;
  EXPECT_EQ(read_text(dir_->path / "prot2" / "run.txt"), read_text(dir_->path / "prot" / "run.txt"));
  // A short-cut XML that does not exist stops the filter run.
  Output missing = dir_->run("main -i proteins.faa -o prot3/run -t protein --local -n 1 --lsearch-xml nope.xml");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cardmatch: XML LSEARCH manquant (nope.xml)"), std::string::npos) << missing.err;
}

TEST_F(PlantedRun, ContigsWithoutGenesLeaveAnEmptyDocument) {
  write_text(dir_->path / "tiny.fna", ">t\nACGTACGTAC\n");
  Output o = dir_->run("main -i tiny.fna -o tiny/run -t contig --local -n 1");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("cardmatch: aucun cadre de lecture ouvert (ORF) trouvé"), std::string::npos) << o.err;
  EXPECT_EQ(read_text(dir_->path / "tiny" / "run.json"), "{}");
}

// ---- a gene that genecall calls without its first codons, on contigs of any line width ----

// A slice of the demo reference carrying the document's CTX-M-15 gene whose first codon is CTG
// (no start) and whose start-like codons up to its first inner ATG are changed to others of the
// same residue: genecall calls the gene from that ATG, and the completeness check of the Strict
// hit finds the missing codons upstream on the contig and makes it Perfect.
std::string contig_with_completable_gene() {
  const Json card = Json::parse(read_text(card_json()));
  const std::string dna = card["1003"]["model_sequences"]["sequence"]["5003"]["dna_sequence"]["sequence"];
  std::string gene;
  bool inner_start = false;
  for (std::size_t i = 0; i + 3 <= dna.size(); i += 3) {
    std::string codon = dna.substr(i, 3);
    if (i == 0)
      codon = "CTG";
    else if (codon == "ATG")
      inner_start = true;
    else if (!inner_start && codon == "GTG")
      codon = "GTC";
    else if (!inner_start && codon == "TTG")
      codon = "CTG";
    gene += codon;
  }
  const std::string background = read_fasta(kReference).at("NC_016834.1");
  const std::string spacer = "TAACTAACTAAC" + reverse_complement("TAACTAACTAAC");
  return background.substr(0, 3000) + spacer + gene + spacer + background.substr(3000, 6000);
}

// The contig's lines, `widths` wide in turn (the last one repeated), each ended by `end`.
std::string wrapped(const std::string& header, const std::string& seq, std::vector<std::size_t> widths,
                    const std::string& end = "\n") {
  std::string out = header + end;
  for (std::size_t at = 0, i = 0; at < seq.size(); ++i) {
    const std::size_t w = widths[std::min(i, widths.size() - 1)];
    out += seq.substr(at, w) + end;
    at += w;
  }
  return out;
}

TEST(UnevenLines, AStrictHitCompletedOnTheContigIsKeptWhateverTheWidthOfItsLines) {
  // The check that completes a Strict hit read the contig through an index of fixed line width:
  // with one line a base longer and the next a base shorter, the hit was dropped, exit 0, only
  // "ERROR : Line length of fasta file is not consistent!" on stderr. Every layout now gives the
  // rows of the evenly wrapped copy, and contigs that cannot be read end the run, naming the file
  // and line.
  if (!fs::exists(kReference)) GTEST_SKIP() << "demo reference not installed";
  Dir d("uneven");
  fs::create_directories(d.path / "localDB");
  fs::copy_file(card_json(), d.path / "localDB" / "card.json");
  const std::string contig = contig_with_completable_gene();
  const std::string header = ">ctg1 planted";
  struct Layout {
    const char* name;
    std::string text;
  };
  std::vector<std::size_t> nudged(3, 60);
  nudged.push_back(61);
  nudged.push_back(59);
  nudged.push_back(60);
  const Layout layouts[] = {
      {"even", wrapped(header, contig, {60})},
      {"one line a base longer, the next a base shorter", wrapped(header, contig, nudged)},
      {"every line of another width", wrapped(header, contig, {70, 50, 61, 80, 33, 60})},
      {"one line", header + "\n" + contig + "\n"},
      {"CR LF", wrapped(header, contig, nudged, "\r\n")},
  };
  std::string even_table, even_document;
  for (const Layout& l : layouts) {
    write_text(d.path / "c.fa", l.text);
    fs::remove_all(d.path / "out");
    Output o = d.run("main -i c.fa -o out/r -t contig --local -n 1");
    ASSERT_EQ(o.status, 0) << l.name << ": " << o.err;
    EXPECT_EQ(o.err.find("ERROR"), std::string::npos) << l.name << ": " << o.err;
    const std::string table = read_text(d.path / "out" / "r.txt");
    const std::string document = read_text(d.path / "out" / "r.json");
    if (even_table.empty()) {
      even_table = table;
      even_document = document;
      EXPECT_EQ(calls(table), std::set<std::string>{"ctg1 3025 3900 + Perfect CTX-M-15"}) << table;
      EXPECT_NE(document.find("\"note\": \"possible complete gene, missing n-terminus\""), std::string::npos);
      continue;
    }
    EXPECT_EQ(table, even_table) << l.name;
    EXPECT_EQ(document, even_document) << l.name;
  }
  // Contigs it cannot read: the run fails, naming them, and leaves no result.
  // Lines are counted from 0 in the index's messages.
  const std::size_t last = std::count(layouts[1].text.begin(), layouts[1].text.end(), '\n');
  const struct {
    Layout layout;
    std::string said;
  } broken[] = {
      {{"a second record of the same name", wrapped(header, contig, nudged) + ">ctg1 again\nACGTACGT\n"},
       "Duplicate key \"ctg1\" (c.fa)\n"},
      {{"a header without a name", wrapped(header, contig, nudged) + ">  \nACGTACGT\n"},
       "Bad sequence name >   at line " + std::to_string(last) + ". (c.fa)\n"},
  };
  for (const auto& [l, said] : broken) {
    write_text(d.path / "c.fa", l.text);
    fs::remove_all(d.path / "out");
    Output o = d.run("main -i c.fa -o out/r -t contig --local -n 1");
    EXPECT_EQ(o.status, 1) << l.name << ": " << o.err;
    EXPECT_NE(o.err.find("cardmatch: lecture des contigs autour des ORF: " + said), std::string::npos)
        << l.name << ": " << o.err;
    EXPECT_FALSE(fs::exists(d.path / "out" / "r.txt")) << l.name;
  }
}

// ---- a real assembly against every CARD gene of the installed collection, as the engine starts it ----

const fs::path kAssembly =
    fs::path(ORVAN_SOURCE_DIR) / "data/kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz";

// Every CARD nucleotide sequence of the collection that is one whole coding sequence, as a
// protein homolog model whose cut-off is 1.6 bits per residue of its protein.
std::string card_of_collection() {
  Json doc = Json::object();
  int n = 0;
  for (const auto& [name, dna] : read_fasta(kCardFasta)) {
    if (dna.size() < 150 || dna.size() % 3 != 0 || dna.find_first_not_of("ACGT") != std::string::npos) continue;
    std::string protein = translate_table11(dna);
    if (!protein.empty() && protein.back() == '*') protein.pop_back();
    if (protein.find('*') != std::string::npos) continue;
    protein[0] = 'M';
    const std::string id = std::to_string(20000 + ++n), gene = name.substr(0, name.rfind("__"));
    Json m = Json::object();
    m["model_id"] = id;
    m["model_name"] = gene.substr(gene.rfind("__") + 2);
    m["model_type"] = "protein homolog model";
    m["model_type_id"] = "40292";
    m["model_description"] = "";
    m["model_param"]["lsearchp_bit_score"] = {{"param_type", "protein search bit-score"},
                                              {"param_type_id", "40725"},
                                              {"param_description", ""},
                                              {"param_value", std::to_string(protein.size() * 16 / 10)}};
    Json seq = Json::object();
    seq["protein_sequence"] = {{"accession", "TEST"}, {"GI", ""}, {"sequence", protein}};
    seq["dna_sequence"] = {{"accession", "TEST"}, {"fmin", "0"},     {"fmax", std::to_string(dna.size())},
                           {"strand", "+"},       {"sequence", dna}, {"partial", "0"}};
    seq["NCBI_taxonomy"] = {{"NCBI_taxonomy_name", "Klebsiella pneumoniae"},
                            {"NCBI_taxonomy_id", "573"},
                            {"NCBI_taxonomy_cvterm_id", "35915"}};
    m["model_sequences"]["sequence"][std::to_string(40000 + n)] = std::move(seq);
    m["ARO_accession"] = std::to_string(3000000 + n);
    m["ARO_id"] = m["ARO_accession"];
    m["ARO_name"] = m["model_name"];
    m["ARO_description"] = "";
    m["ARO_category"]["36000"] = {{"category_aro_accession", "3000000"},
                                  {"category_aro_cvterm_id", "36000"},
                                  {"category_aro_name", "test family"},
                                  {"category_aro_description", ""},
                                  {"category_aro_class_name", "AMR Gene Family"}};
    doc[id] = std::move(m);
  }
  doc["_metadata"] = {{"data_version", "test"}, {"date", "2026-12-19"}};
  return doc.dump();
}

// Fewest edits between two proteins and the matches of such an alignment.
std::pair<std::size_t, std::size_t> edits_and_matches(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> d(
      a.size() + 1, std::vector<std::pair<std::size_t, std::size_t>>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = {i, 0};
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = {j, 0};
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = a[i - 1] == b[j - 1];
      auto diag = d[i - 1][j - 1];
      diag.first += same ? 0 : 1;
      diag.second += same ? 1 : 0;
      auto up = d[i - 1][j], left = d[i][j - 1];
      ++up.first;
      ++left.first;
      d[i][j] = std::min({diag, up, left}, [](auto x, auto y) {
        return x.first < y.first || (x.first == y.first && x.second > y.second);
      });
    }
  }
  return d[a.size()][b.size()];
}

class RealAssembly : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kAssembly) || !fs::exists(kCardFasta)) return;
    dir_ = new Dir("assembly");
    // The contigs of the assembly that carry acquired genes, their fragments, or ORFs that
    // share a few residues with some CARD protein: a whole genome would take minutes.
    const std::string names[] = {"NODE_21_", "NODE_27_", "NODE_41_", "NODE_53_"};
    FILE* gz = ::popen(("gzip -dc " + quote(kAssembly.string())).c_str(), "r");
    std::string text;
    char buf[65536];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, gz)) > 0;) text.append(buf, got);
    ::pclose(gz);
    write_text(dir_->path / "all.fna", text);
    std::string kept;
    for (const auto& [name, seq] : read_fasta(dir_->path / "all.fna")) {
      for (const auto& prefix : names) {
        if (name.rfind(prefix, 0) == 0) {
          kept += ">" + name + "\n" + seq + "\n";
          (*contigs_)[name] = seq;
        }
      }
    }
    write_text(dir_->path / "contigs.fna", kept);
    fs::create_directories(dir_->path / "localDB");
    write_text(dir_->path / "localDB" / "card.json", card_of_collection());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    contigs_->clear();
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "real assemblies or CARD collection not installed";
  }
  static Dir* dir_;
  static std::map<std::string, std::string>* contigs_;
};
Dir* RealAssembly::dir_ = nullptr;
std::map<std::string, std::string>* RealAssembly::contigs_ = new std::map<std::string, std::string>;

// The engine's command line (with the loose-to-strict nudge). Every Perfect or Strict row must
// be a gene the contig holds: the protein translated from the contig at the row's Start and
// Stop matches the row's CARD protein over at least 80 % of it at 80 % identity or more, and a
// Perfect row is the CARD protein itself, all of it (% length 100.00). Every CARD gene found by
// an exact search of the contigs is a Perfect row at its own place. Before, chance matches of
// a few residues were nudged into Strict rows, and a completed gene ended one base past its stop.
TEST_F(RealAssembly, EngineRoadCallsOnlyGenesThatAreThere) {
  Output o = dir_->run("main -i contigs.fna -o out/s_cardmatch -t contig -a LSEARCH --local -n 2 --include_nudge");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string table = read_text(dir_->path / "out" / "s_cardmatch.txt");
  auto rows = table_rows(table);
  std::set<std::string> perfect_places;
  std::size_t calls = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& r = rows[i];
    ASSERT_GE(r.size(), 24u);
    if (r[5] != "Perfect" && r[5] != "Strict") continue;
    ++calls;
    const std::string& contig = contigs_->at(r[1]);
    const std::size_t start = std::stoul(r[2]), stop = std::stoul(r[3]);
    ASSERT_LE(stop, contig.size()) << r[1];
    std::string dna = contig.substr(start - 1, stop - start + 1);
    if (r[4] == "-") dna = reverse_complement(dna);
    std::string protein = translate_table11(dna);
    while (!protein.empty() && protein.back() == '*') protein.pop_back();
    if (!protein.empty()) protein[0] = 'M';
    const std::string& reference = r[19];
    const auto [edits, matches] = edits_and_matches(protein, reference);
    const std::string what = r[5] + " " + r[8] + " at " + r[1] + ":" + r[2] + "-" + r[3] + " nudged " + r[23];
    EXPECT_GE(10 * protein.size(), 8 * reference.size()) << what;
    EXPECT_GE(10 * matches, 8 * std::max(protein.size(), reference.size())) << what << ", " << edits << " edits";
    if (r[5] == "Perfect") {
      EXPECT_EQ(protein, reference) << what;
      EXPECT_EQ(r[20], "100.00") << what;
      perfect_places.insert(r[1] + ":" + r[2] + "-" + r[3] + r[4]);
    }
  }
  EXPECT_GE(calls, 3u);
  // The exact search.
  std::size_t exact = 0;
  for (const auto& [name, dna] : read_fasta(kCardFasta)) {
    if (dna.size() < 150) continue;
    for (const auto& [contig, seq] : *contigs_) {
      for (const std::string strand : {"+", "-"}) {
        const std::string s = strand == "+" ? dna : reverse_complement(dna);
        for (std::size_t at = seq.find(s); at != std::string::npos; at = seq.find(s, at + 1)) {
          ++exact;
          const std::string place =
              contig + ":" + std::to_string(at + 1) + "-" + std::to_string(at + s.size()) + strand;
          EXPECT_TRUE(perfect_places.count(place)) << name << " at " << place << " not a Perfect row\n" << table;
        }
      }
    }
  }
  EXPECT_GE(exact, 2u);
}

}  // namespace
}  // namespace orvan::cardmatch
