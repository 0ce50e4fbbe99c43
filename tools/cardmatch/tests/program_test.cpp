// The cardmatch program: command line, the database subcommand, and whole runs on real
// contigs with ResFinder genes planted at known places, with either aligner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "orvan/cardmatch/models.hpp"
#include "test_util.hpp"

namespace orvan::cardmatch {
namespace {
namespace fs = std::filesystem;
using testing_util::read_text;
using testing_util::table_rows;
using testing_util::write_text;

const fs::path kReference = "/usr/share/unicycler-data/sample_data/reference.fasta";
const fs::path kGenes = "/usr/share/resfinder/db/beta-lactam.fsa";
const fs::path kCardFasta =
    fs::path(ORVAN_SOURCE_DIR) / "data/kleborate/usr/lib/python3/dist-packages/kleborate/data/CARD_v3.1.13.fasta";

std::string program() { return ORVAN_BINARY_DIR + std::string("/bin/cardmatch"); }
fs::path card_json() { return fs::path(ORVAN_TEST_DIR) / "tests" / "data" / "card.json"; }

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Output {
  int status = -1;
  std::string out, err;
};

struct Dir {
  fs::path path;
  explicit Dir(const std::string& tag) {
    path = fs::temp_directory_path() / ("cardmatch_program_" + tag + "_" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  Output run(const std::string& args) const {
    const std::string cmd = "cd " + quote(path.string()) + " && " + program() + " " + args + " > " +
                            quote((path / ".out").string()) + " 2> " + quote((path / ".err").string());
    int rc = std::system(cmd.c_str());
    Output o;
    o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    o.out = read_text(path / ".out");
    o.err = read_text(path / ".err");
    return o;
  }
};

TEST(Program, CommandLine) {
  Dir d("cli");
  struct Case {
    std::string args;
    int status;
    std::string err_part;
  };
  const Case cases[] = {
      {"", 2, "Subcommands:"},
      {"main", 2, "--input_sequence"},
      {"load", 1, "cardmatch: sous-commande pas encore implémentée (Phase 1 = main seulement). Roadmap : "},
      {"galaxy", 1, "sous-commande pas encore implémentée"},
      {"load --x", 2, ""},
      {"main -i a -o b -t prot", 2, "Unknown input_type: prot (attendu : contig|protein)"},
      {"main -i a -o b -a lsearch2", 2, "Unknown aligner: LSEARCH2 (attendu : LSEARCH|PROTSCAN)"},
      {"main -i a -o b -g GENECALL3", 2, "Unknown orf_finder: GENECALL3"},
      {"main -i a -o b -d Plasmid", 2, "Unknown data: Plasmid (attendu : wgs|plasmid|chromosome|NA)"},
      {"main -i a -o b -n -1", 2, ""},
      {"main -i a -o b -n 4294967296", 2, ""},
      {"main -i a -o b -t PROTEIN --aligner protscan -d na -g genecall2", 1, "cardmatch: seul le mode `--local`"},
      {"main -i a -o b --local", 1, "cardmatch: le fichier d'entrée n'existe pas : a"},
      {"database --card_json card_v4.json", 1, "cardmatch: card.json introuvable : card_v4.json"},
  };
  write_text(d.path / "card_v4.json", "{}");
  for (const auto& c : cases) {
    Output o = d.run(c.args);
    EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.err;
    EXPECT_NE(o.err.find(c.err_part), std::string::npos) << c.args << "\n" << o.err;
  }
  Output v = d.run("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "cardmatch 0.1.0-phase1\n");
  Output h = d.run("main --help");
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out.find("--aligner "), std::string::npos);
  EXPECT_NE(h.out.find("--alignment_tool"), std::string::npos);
}

TEST(Program, RunChecksComeInOrder) {
  Dir d("checks");
  write_text(d.path / "in.fa", ">p\nMKV\n");
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"-o out/r -n 0", "cardmatch: valeur illégale pour num_threads, attendu (>=1 et =<"},
      {"-o out/r -n 100000", "reçu `100000`"},
      {"--clean -o " + quote((d.path / "in.fa").string()), "cardmatch: chemin de sortie identique à l'entrée"},
      {"--clean -o " + quote(d.path.string() + "//in.fa"), "cardmatch: chemin de sortie identique à l'entrée"},
  };
  for (const auto& c : cases) {
    Output o = d.run("main -i " + quote((d.path / "in.fa").string()) + " -t protein --local " + c.args);
    EXPECT_EQ(o.status, 1) << c.args;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(d.path / "out")) << "nothing is created before the checks pass";
  }
  // An output base whose table would be the input itself is refused before anything is written.
  write_text(d.path / "r.txt", ">p\nMKV\n");
  Output same = d.run("main -i r.txt -o r.out -t protein --local -n 1");
  EXPECT_EQ(same.status, 1);
  EXPECT_NE(same.err.find("cardmatch: la sortie " + (d.path / "r.txt").string() + " est le fichier d'entrée lui-même"),
            std::string::npos)
      << same.err;
  EXPECT_EQ(read_text(d.path / "r.txt"), ">p\nMKV\n");
  // A complete localDB without card.json: the build touches nothing, the load fails.
  Output o = d.run("main -i in.fa -o out/r -t protein --local -n 1");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("cardmatch: construction des bases CARD"), std::string::npos) << o.err;
}

TEST(Program, DatabaseSubcommand) {
  Dir d("database");
  fs::create_directories(d.path / "db");
  fs::copy_file(card_json(), d.path / "db" / "card.json");
  Output first = d.run("database --card_json db/card.json");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "proteindb.fsa : 7 séquences ; rnadb.fsa : 1 séquences ; SNP 16S : 2 ; SNP 23S : 0\n");
  EXPECT_NE(first.err.find("avertissement : No bitscore for model (1009, no cut-off). CARDMATCH will omit this "
                           "model and keep running."),
            std::string::npos);
  EXPECT_NE(first.err.find("avertissement : No snp for model (1010, no snp)."), std::string::npos);
  for (const char* f : {"proteindb.fsa", "protein.db.pin", "protein.db.psdb", ".ncbirc", "rnadb.fsa", "16s_rRNA.txt"})
    EXPECT_TRUE(fs::exists(d.path / "db" / f)) << f;
  EXPECT_EQ(read_text(d.path / "db" / "16s_rRNA.txt"), "A200G,\nC100T");
  EXPECT_EQ(read_text(d.path / "db" / "23s_rRNA.txt"), "");
  const std::string fasta = read_text(d.path / "db" / "proteindb.fsa");
  EXPECT_EQ(fasta.substr(0, fasta.find('\n')), ">1001_5001 | model_type_id: 40292 | pass_bitscore: 500 | TEM-1");
  EXPECT_NE(fasta.find(">1006_5006 | model_type_id: 40293 | pass_bit_score: 500 | SNP: L31Q,G234S,E235K,A50T | "
                       "SHV-1 variant\n"),
            std::string::npos);
  // A second run finds every product and writes nothing.
  Output second = d.run("database --card_json db/card.json");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "proteindb.fsa : 0 séquences ; rnadb.fsa : 0 séquences ; SNP 16S : 0 ; SNP 23S : 0\n");
  // Deleting one volume rebuilds only the search database.
  fs::remove(d.path / "db" / "protein.db.pin");
  EXPECT_EQ(d.run("database --card_json db/card.json").status, 0);
  EXPECT_TRUE(fs::exists(d.path / "db" / "protein.db.pin"));
  // An output folder that does not exist is created with its parents.
  Output other = d.run("database --card_json db/card.json --output new/deep");
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_TRUE(fs::exists(d.path / "new" / "deep" / "rnadb.fsa"));
}

// ---- whole runs on planted contigs ----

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
// the demo reference, with five ResFinder beta-lactamase genes planted on both strands, and the
// reference of the document's rRNA model (a CARD nucleotide sequence) carrying its listed
// mutation C100T. Each
// gene sits between spacers with stop codons in all six frames, so that no open reading frame
// of the contig runs into it.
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
    if (!dir_) GTEST_SKIP() << "demo reference or ResFinder genes not installed";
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

}  // namespace
}  // namespace orvan::cardmatch
