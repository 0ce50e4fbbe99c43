// The mutscan program end to end: a small database built from real genes, a sample with
// planted mutations, the command line's errors and the read-mapping road.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "orvan/mutscan/hitcore.hpp"

namespace orvan::mutscan {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(ORVAN_TEST_DIR) / "tests" / "data";
const fs::path kDb = kData / "db";
const fs::path kProgram = fs::path(ORVAN_BINARY_DIR) / "bin" / "mutscan";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Outcome {
  int status = -1;
  std::string err;
};

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mutscan-program-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome run(const std::vector<std::string>& args, const std::string& env = "") {
    std::string cmd = env + " " + quote(kProgram.string());
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " 2>" + quote((dir_ / "stderr.txt").string()) + " >/dev/null";
    int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "stderr.txt")};
  }

  fs::path dir_;
};

std::string gene(const std::string& name) {
  auto records = read_fasta_records(kDb / "klebsiella_pneumoniae" / (name + ".fsa"));
  return records.at(0).sequence;
}

// Deterministic filler bases.
std::string filler(std::size_t n, unsigned seed) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out += "ACGT"[(seed >> 16) & 3];
  }
  return out;
}

std::string codon_set(std::string s, int codon, const std::string& bases) {
  return s.replace(static_cast<std::size_t>(3 * (codon - 1)), 3, bases);
}

// The planted sample: a known and an unknown substitution (gyrA, on the reverse strand), a
// frameshift (parC), a codon insertion (pmrB), a codon deletion and a promoter change
// (ompK36 with its upstream stretch), a premature stop (mgrB).
std::string planted_sample() {
  std::string gyra = codon_set(codon_set(gene("gyrA"), 83, "TTG"), 10, "TGG");
  std::string parc = gene("parC");
  parc.erase(150, 1);
  std::string pmrb = gene("pmrB");
  pmrb.insert(600, "GAC");
  std::string promoter = gene("ompK36-promoter-size-30bp").substr(0, 30);
  promoter[18] = 'C';
  std::string ompk36 = gene("ompK36");
  ompk36.erase(447, 3);
  std::string mgrb = codon_set(gene("mgrB"), 30, "TAG");
  std::string out;
  auto add = [&](const std::string& name, const std::string& body, unsigned seed) {
    out += ">" + name + "\n" + filler(150, seed) + body + filler(150, seed + 1) + "\n";
  };
  add("contig_1 gyrA reverse", reverse_complement(gyra), 1);
  add("contig_2", parc, 3);
  add("contig_3", pmrb, 5);
  add("contig_4", promoter + ompk36, 7);
  add("contig_5", mgrb, 9);
  return out;
}

const char* const kTableHeader = "Mutation\tNucleotide change\tAmino acid change\tResistance\tPMID";
const char* const kGyrARows =
    "gyrA p.P10W\tCCG -> TGG\tP -> W\tUnknown\t-\n"
    "gyrA p.S83L\tTCC -> TTG\tS -> L\tNalidixic Acid, Ciprofloxacin\t1004";

TEST_F(Program, PlantedMutationsThroughTheLocalSearch) {
  std::ofstream(dir_ / "sample.fa") << planted_sample();
  fs::path out = dir_ / "a" / "b";  // created with its parent
  // The engine's detector command line, with -u added.
  Outcome r = run({"-i", (dir_ / "sample.fa").string(), "-o", out.string(), "-s", "klebsiella_pneumoniae", "-m",
                   "lsearchn", "--lsearch-lib", "-p", kDb.string(), "-t", "0.9", "-l", "0.6", "-u"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(out / "MutScan_table.txt"),
            std::string(kTableHeader) + "\n" + kGyrARows +
                "\n"
                "parC p.E51S - Frameshift\tGAG -> -AGC\tE -> S\tUnknown\t-\n"
                "parC p.L52W\tCTG -> TGG\tL -> W\tUnknown\t-\n"
                "parC p.L54* - Premature stop codon\tCTG -> TGA\tL -> *\tUnknown\t-\n"
                "mgrB p.Q30* - Premature stop codon\tCAG -> TAG\tQ -> *\tColistin, Colistin\t5001\n"
                "pmrB p.V200_V200delinsVD\tGT---C -> GTCGAC\tV -> VD\tUnknown\t-\n"
                "ompK36 p.V150del\tGTT -> ---\tV -> del\tUnknown\t-\n"
                "ompK36-promoter n.-12T>C\tT -> C\tPromoter mutations\tCarbapenem\t4001");
  EXPECT_EQ(slurp(out / "MutScan_results.txt"),
            "Chromosomal point mutations - Results\nSpecies: klebsiella_pneumoniae\n"
            "Genes: gyrA, parC, mgrB, pmrB, ompK36, ompK36-promoter-size-30bp\nMapping methode: lsearch\n\n\n"
            "Known Mutations\n\nexcluded\n\n"
            "gyrA\nMutation\tNucleotide change\tAmino acid change\tResistance\tPMID\n"
            "gyrA p.S83L\tTCC -> TTG\tS -> L\tNalidixic Acid, Ciprofloxacin\t1004\n\n"
            "parC\nNo known mutations found in parC\n\n"
            "mgrB\nMutation\tNucleotide change\tAmino acid change\tResistance\tPMID\n"
            "mgrB p.Q30* - Premature stop codon\tCAG -> TAG\tQ -> *\tColistin, Colistin\t5001\n\n"
            "pmrB\nNo known mutations found in pmrB\n\n"
            "ompK36\nNo known mutations found in ompK36\n\n"
            "ompK36-promoter\nMutation\tNucleotide change\tAmino acid change\tResistance\tPMID\n"
            "ompK36-promoter n.-12T>C\tT -> C\tPromoter mutations\tCarbapenem\t4001\n\n\n"
            "Unknown Mutations \n\n"
            "gyrA\nMutation\tNucleotide change\tAmino acid change\ngyrA p.P10W\tCCG -> TGG\tP -> W\n\n"
            "parC\nMutation\tNucleotide change\tAmino acid change\n"
            "parC p.E51S - Frameshift\tGAG -> -AGC\tE -> S\nparC p.L52W\tCTG -> TGG\tL -> W\n"
            "parC p.L54* - Premature stop codon\tCTG -> TGA\tL -> *\n\n"
            "mgrB\nNo unknown mutations found in mgrB\n\n"
            "pmrB\nMutation\tNucleotide change\tAmino acid change\n"
            "pmrB p.V200_V200delinsVD\tGT---C -> GTCGAC\tV -> VD\n\n"
            "ompK36\nMutation\tNucleotide change\tAmino acid change\nompK36 p.V150del\tGTT -> ---\tV -> del\n\n"
            "ompK36-promoter\nNo unknown mutations found in ompK36-promoter\n");
  EXPECT_TRUE(fs::exists(out / "mutscan_lsearch" / "tmp" / "out_gyrA.xml"));
  EXPECT_FALSE(fs::exists(out / "mutscan_refhits"));
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path())) {
    EXPECT_NE(e.path().filename().string().rfind("mutscan-lsearchn-" + std::to_string(getpid()) + "-", 0), 0u);
  }

  // Restricted to one gene: the identity threshold and the gene selection both apply.
  fs::path one = dir_ / "one";
  r = run({"-i", (dir_ / "sample.fa").string(), "-o", one.string(), "-s", "klebsiella_pneumoniae", "-m", "x",
           "--lsearch-lib", "-p", kDb.string(), "-g", "gyrA", "--ic", "--ii"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(one / "MutScan_table.txt"),
            std::string(kTableHeader) + "\ngyrA p.S83L\tTCC -> TTG\tS -> L\tNalidixic Acid, Ciprofloxacin\t1004");
  EXPECT_EQ(slurp(one / "MutScan_results.txt").find("excluded"), std::string::npos);
}

TEST_F(Program, ReadMappingRoadWithAStandIn) {
  // A stand-in program records its command line and leaves fixed result files (reads from the
  // planted gyrA and a partly covered parC), so the command line, the reuse of an earlier
  // result and the coverage threshold are checked independently of the aligner.
  fs::path standin = kData / "refhits_road" / "stand_in_refhits.sh";
  std::string env = "MUTSCAN_TEST_RES=" + quote((kData / "refhits_road" / "planted.res").string()) +
                    " MUTSCAN_TEST_ALN=" + quote((kData / "refhits_road" / "planted.aln").string());
  std::ofstream(dir_ / "reads_1.fq") << "@r\nACGT\n+\nIIII\n";
  std::ofstream(dir_ / "reads_2.fq") << "@r\nACGT\n+\nIIII\n";
  fs::path out = dir_ / "out";
  Outcome r = run({"-i", (dir_ / "reads_1.fq").string(), (dir_ / "reads_2.fq").string(), "-o", out.string(), "-s",
                   "klebsiella_pneumoniae", "-m", "refhits", "--m_p", standin.string(), "-p", kDb.string(), "-u"},
                  env);
  ASSERT_EQ(r.status, 0) << r.err;
  fs::path prefix = out / "mutscan_refhits" / "refhits_klebsiella_pneumoniae_reads_1.fq";
  fs::path species = kDb / "klebsiella_pneumoniae" / "klebsiella_pneumoniae";
  EXPECT_EQ(slurp(prefix.string() + ".args"), "-t_db\n" + species.string() + "\n-o\n" + prefix.string() +
                                                  "\n-e\n1.0\n-ipe\n" + (dir_ / "reads_1.fq").string() + "\n" +
                                                  (dir_ / "reads_2.fq").string() + "\n-apm\np\n-wyk\n-1t1\n");
  // The same gyrA rows as the local search of the planted contigs.
  EXPECT_EQ(slurp(out / "MutScan_table.txt"), std::string(kTableHeader) + "\n" + kGyrARows);
  std::string text = slurp(out / "MutScan_results.txt");
  EXPECT_NE(text.find("Mapping methode: refhits\n"), std::string::npos);
  EXPECT_NE(text.find("\nparC\nGene found with coverage, 0.45, below minimum coverage threshold: 0.6\n"
                      "\nexcluded\n\nmgrB\nNo hit found\n\npmrB\nNo hit found\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(out / "mutscan_lsearch"));

  // A second run into the same folder reuses the result file and says so.
  fs::remove(prefix.string() + ".args");
  r = run({"-i", (dir_ / "reads_1.fq").string(), "-o", out.string(), "-s", "klebsiella_pneumoniae", "-m", "refhits",
           "--m_p", standin.string(), "-p", kDb.string()},
          env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Found " + prefix.string() + ".res skipping DB.\n");
  EXPECT_FALSE(fs::exists(prefix.string() + ".args"));

  // A run that leaves no result file.
  r = run({"-i", (dir_ / "reads_2.fq").string(), "-o", out.string(), "-s", "klebsiella_pneumoniae", "-m", "refhits",
           "--m_p", standin.string(), "-p", kDb.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: REFHITS did not run as expected.\nREFHITS finished with the following response:\n\n\n");
}

// ~30x error-free pairs (150-base reads, 300-base fragments, either strand) drawn with a
// fixed seed from the planted contigs.
void simulate_pairs(const std::string& fasta, const fs::path& r1, const fs::path& r2) {
  std::ofstream o1(r1), o2(r2);
  std::istringstream in(fasta);
  std::string line;
  unsigned seed = 2024;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int n = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '>') continue;
    const std::size_t frag = 300, len = 150;
    const std::size_t pairs = line.size() * 30 / (2 * len);
    for (std::size_t i = 0; i < pairs; ++i) {
      const std::size_t at = next() % (line.size() - frag + 1);
      std::string f = line.substr(at, frag);
      if (next() & 1) f = reverse_complement(f);
      const std::string name = "@p" + std::to_string(++n);
      const std::string qual(len, 'I');
      o1 << name << "/1\n" << f.substr(0, len) << "\n+\n" << qual << "\n";
      o2 << name << "/2\n" << reverse_complement(f.substr(frag - len)) << "\n+\n" << qual << "\n";
    }
  }
}

const fs::path kRefhits = fs::path(ORVAN_BINARY_DIR) / "bin" / "refhits";

TEST_F(Program, ReadMappingAgreesWithTheLocalSearch) {
  if (!fs::exists(kRefhits)) GTEST_SKIP() << "the refhits program is not part of this build";
  // The database copied and indexed for the k-mer aligner under the species' own prefix.
  fs::path db = dir_ / "db";
  fs::copy(kDb, db, fs::copy_options::recursive);
  fs::path species = db / "klebsiella_pneumoniae";
  std::string cmd =
      quote(kRefhits.string()) + " index -o " + quote((species / "klebsiella_pneumoniae").string()) + " -i";
  for (const char* g : {"gyrA", "parC", "mgrB", "pmrB", "ompK36", "ompK36-promoter-size-30bp"})
    cmd += " " + quote((species / (std::string(g) + ".fsa")).string());
  ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;

  std::ofstream(dir_ / "sample.fa") << planted_sample();
  simulate_pairs(planted_sample(), dir_ / "s_1.fq", dir_ / "s_2.fq");
  const std::vector<std::string> common = {"-s", "klebsiella_pneumoniae", "-p", db.string(), "-t", "0.9", "-l", "0.6",
                                           "-u"};
  auto with = [&common](std::vector<std::string> a) {
    a.insert(a.end(), common.begin(), common.end());
    return a;
  };
  Outcome local = run(
      with({"-i", (dir_ / "sample.fa").string(), "-o", (dir_ / "local").string(), "-m", "lsearchn", "--lsearch-lib"}));
  ASSERT_EQ(local.status, 0) << local.err;
  Outcome mapped = run(with({"-i", (dir_ / "s_1.fq").string(), (dir_ / "s_2.fq").string(), "-o",
                             (dir_ / "mapped").string(), "-m", "refhits", "--m_p", kRefhits.string()}));
  ASSERT_EQ(mapped.status, 0) << mapped.err;
  EXPECT_EQ(mapped.err, "");
  // The same rows, but for the two indels that sit in a short repeat: the aligner's consensus
  // puts their gap one column further right, which names the same sequence change.
  std::string expected = slurp(dir_ / "local" / "MutScan_table.txt");
  const std::pair<std::string, std::string> shifted[] = {
      {"pmrB p.V200_V200delinsVD\tGT---C -> GTCGAC\tV -> VD", "pmrB p.G201_G201delinsDG\tG---GC -> GACGGC\tG -> DG"},
      {"ompK36 p.V150del\tGTT -> ---\tV -> del", "ompK36 p.V150_A151delinsA\tGTTGCA -> G---CA\tVA -> A"},
  };
  for (const auto& [local_row, mapped_row] : shifted) {
    ASSERT_NE(expected.find(local_row), std::string::npos) << local_row;
    expected.replace(expected.find(local_row), local_row.size(), mapped_row);
  }
  EXPECT_EQ(slurp(dir_ / "mapped" / "MutScan_table.txt"), expected);
  // Every gene has an outcome; the promoter's template is reported under its display name,
  // so its database name also gets "No hit found".
  const std::string text = slurp(dir_ / "mapped" / "MutScan_results.txt");
  EXPECT_NE(text.find("Mapping methode: refhits\n"), std::string::npos);
  EXPECT_NE(text.find("\n\nexcluded\n\nompK36-promoter\nNo hit found\n\n\nUnknown Mutations"), std::string::npos);
  EXPECT_EQ(text.find("below minimum coverage"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "mapped" / "mutscan_refhits" / "refhits_klebsiella_pneumoniae_s_1.fq.res"));

  // refhits missing, and refhits failing without leaving a result file (no index under the
  // prefix): mutscan's messages and status 1.
  const std::string missing = (dir_ / "no-refhits").string();
  Outcome r =
      run(with({"-i", (dir_ / "s_1.fq").string(), "-o", (dir_ / "m1").string(), "-m", "refhits", "--m_p", missing}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lancement de " + missing + " : No such file or directory\n");
  fs::remove(species / "klebsiella_pneumoniae.comp.b");
  fs::remove(species / "klebsiella_pneumoniae.name");
  r = run(with(
      {"-i", (dir_ / "s_1.fq").string(), "-o", (dir_ / "m2").string(), "-m", "refhits", "--m_p", kRefhits.string()}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: REFHITS did not run as expected.\nREFHITS finished with the following response:\n\n\n");
}

TEST_F(Program, CommandLineAndRunErrors) {
  std::ofstream(dir_ / "s.fa") << ">c\nACGT\n";
  std::string in = (dir_ / "s.fa").string();
  std::string out = (dir_ / "out").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // start of the error text; empty: not checked
  };
  std::vector<Case> cases = {
      {{"-i", in, "-o", out, "-s", "klebsiella_pneumoniae", "-m", "lsearchn", "-p", kDb.string()}, 2, ""},
      {{"-i", in, "-o", out, "-s", "klebsiella_pneumoniae", "-m", "refhits", "--lsearch-lib", "-p", kDb.string()},
       1,
       "-m refhits exige --m_p <chemin de refhits>\n"},
      {{"-i", in, "-o", out, "-s", "k", "-m", "x", "--lsearch-lib", "-p", kDb.string(), "-t", "abc"}, 2, ""},
      {{"-i", in, "-o", out, "-s", "absent", "-m", "x", "--lsearch-lib", "-p", kDb.string()},
       1,
       "l'espèce absent n'est pas dans la base " + kDb.string() + "\n"},
      // A repeated -i appends; any method word but "refhits" is the local search.
      {{"-i", in, in, "-o", out, "-i", in, "-s", "klebsiella_pneumoniae", "-m", "Refhits", "--lsearch-lib", "-p",
        kDb.string()},
       1,
       "Input Error: Lsearch was chosen as mapping method only 1 input file requied, not 3\n"},
      {{"-i", in, in, in, "-o", out, "-s", "klebsiella_pneumoniae", "-m", "refhits", "--m_p", "/bin/true", "-p",
        kDb.string()},
       1,
       "Input Error: refhits accepte un ou deux fichiers, pas 3\n"},
      {{"-i", in, "-o", out, "-s", "klebsiella_pneumoniae", "-m", "lsearchn", "--m_p", "/bin/false", "-p",
        kDb.string()},
       1,
       "lsearchn a échoué (exit status: 1)\n"},
      {{"-i", in, "-o", out, "-s", "klebsiella_pneumoniae", "-m", "lsearchn", "--m_p",
        (dir_ / "no-such-program").string(), "-p", kDb.string()},
       1,
       "lancement de " + (dir_ / "no-such-program").string() + " : No such file or directory\n"},
      {{"--help"}, 0, ""},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[4] << " " << r.err;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    if (c.args.size() > 5 && c.args[5] == "absent") {
      EXPECT_FALSE(fs::exists(out));
    }
  }
  // The outside search program receives the identity threshold in the run's notation.
  fs::path recorder = dir_ / "recorder.sh";
  std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << quote((dir_ / "args.txt").string()) << "\n";
  fs::permissions(recorder, fs::perms::owner_all);
  Outcome r = run({"-i", in, "-o", out, "-s", "klebsiella_pneumoniae", "-m", "lsearchn", "--m_p", recorder.string(),
                   "-p", kDb.string(), "-g", "mgrB"});
  ASSERT_EQ(r.status, 0) << r.err;
  fs::path fsa = kDb / "klebsiella_pneumoniae" / "mgrB.fsa";
  EXPECT_EQ(slurp(dir_ / "args.txt"), "-subject\n" + fsa.string() + "\n-query\n" + in + "\n-out\n" +
                                          (dir_ / "out" / "mutscan_lsearch" / "tmp" / "out_mgrB.xml").string() +
                                          "\n-outfmt\n5\n-perc_identity\n90.0\n-max_target_seqs\n50000\n-dust\nno\n");
  EXPECT_NE(slurp(dir_ / "out" / "MutScan_results.txt").find("\nmgrB\nNo hit found\n"), std::string::npos);
}

}  // namespace
}  // namespace orvan::mutscan
