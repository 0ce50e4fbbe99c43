// Screening runs from end to end on made-up genes and contigs: the table, the thresholds,
// the bad inputs and what the run leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "orvan/base/nucleotide.hpp"
#include "orvan/contigscreen/output.hpp"
#include "orvan/contigscreen/runner.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;
namespace cs = orvan::contigscreen;
using cs_test::error_of;
using cs_test::program;
using cs_test::quote;
using cs_test::read_text;
using cs_test::run_command;
using cs_test::ScratchDir;
using cs_test::write_text;

namespace {

// Reproducible random bases.
std::string random_bases(std::size_t n, std::uint64_t seed) {
  std::string s;
  s.reserve(n);
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    s.push_back("ACGT"[x & 3]);
  }
  return s;
}

std::string revcomp(std::string s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

// Three genes and two contigs: c2 holds gene A whole, c10 holds gene B reversed and the
// first 300 bases of gene C.
struct Fixture {
  ScratchDir dir;
  fs::path contigs = dir / "asm.fa";
  std::string gene_a = random_bases(600, 1), gene_b = random_bases(500, 2), gene_c = random_bases(800, 3);

  Fixture() {
    write_text(dir / "db/genes/sequences", ">ncbi~~~geneA~~~ACC1~~~BETA-LACTAM class A, beta-lactamase\n" + gene_a +
                                               "\n>geneB efflux pump\n" + gene_b +
                                               "\n>ncbi~~~geneC~~~ACC3~~~TETRACYCLINE tet(C)\n" + gene_c + "\n");
    auto setup = run_command(program() + " --setupdb --datadir " + quote(dir / "db"));
    EXPECT_EQ(setup.status, 0) << setup.err;
    write_text(contigs, ">c2 first contig\n" + random_bases(300, 4) + gene_a + random_bases(200, 5) + "\n>c10\n" +
                            random_bases(100, 6) + revcomp(gene_b) + random_bases(100, 7) + gene_c.substr(0, 300) +
                            random_bases(50, 8) + "\n");
  }

  cs_test::Outcome screen(const std::string& extra = "") {
    return run_command(program() + " " + quote(contigs) + " --db genes --datadir " + quote(dir / "db") + extra);
  }
};

const std::string kRowB =
    "\tc10\t101\t600\t-\tgeneB\t1-500/500\t===============\t0/0\t100.00\t100.00\tgenes\t\tgeneB efflux pump\t\n";
const std::string kRowC =
    "\tc10\t701\t1000\t+\tgeneC\t1-300/800\t======.........\t0/0\t37.50\t100.00\tncbi\tACC3\ttet(C)\tTETRACYCLINE\n";
const std::string kRowA =
    "\tc2\t301\t900\t+\tgeneA\t1-600/600\t===============\t0/0\t100.00\t100.00\tncbi\tACC1\tclass A "
    "beta-lactamase\tBETA-LACTAM\n";

}  // namespace

TEST(Screening, EngineCommandLineGivesTheTable) {
  Fixture f;
  // As the engine starts it: input, --db, --datadir, --lsearch, --threads.
  auto o = f.screen(" --lsearch /opt/tools/lsearchn --threads 2");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string label = f.contigs.string();
  EXPECT_EQ(o.out, std::string(cs::output::kHeader) + "\n" + label + kRowB + label + kRowA);

  auto all = f.screen(" --mincov 0 --minid 0 --noheader --threads 0");
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, label + kRowB + label + kRowC + label + kRowA);

  // Thresholds below 0 keep every hit as 0 does; above 100 they keep none, the header still written.
  auto below = f.screen(" --mincov -5 --minid -0.5 --noheader");
  ASSERT_EQ(below.status, 0) << below.err;
  EXPECT_EQ(below.out, all.out);
  auto above = f.screen(" --mincov 101 --minid 100.5");
  ASSERT_EQ(above.status, 0) << above.err;
  EXPECT_EQ(above.out, std::string(cs::output::kHeader) + "\n");
}

TEST(Screening, RunToFileAndNothingLeftInTheTemporaryFolder) {
  Fixture f;
  ScratchDir tmp;
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  cs::RunInputs in;
  in.input = f.contigs;
  in.db = "genes";
  in.datadir = f.dir / "db";
  in.lsearch = "lsearchn";
  in.minid = 80;
  in.mincov = 30;
  in.threads = 1;
  const fs::path table = f.dir / "out.tsv";
  write_text(table, "old content that must go away, and more of it than the table holds...........................");
  cs::runner::run_to_file(in, table);
  if (old_tmpdir) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  const std::string label = f.contigs.string();
  EXPECT_EQ(read_text(table), std::string(cs::output::kHeader) + "\n" + label + kRowB + label + kRowC + label + kRowA);
  EXPECT_TRUE(fs::is_empty(tmp.path()));

  EXPECT_EQ(error_of([&] { cs::runner::run_to_file(in, f.dir / "missing/out.tsv"); }),
            "création " + (f.dir / "missing/out.tsv").string() + ": No such file or directory (os error 2)");
}

TEST(Screening, BadInputsGetClearMessages) {
  Fixture f;
  const std::string db = " --datadir " + quote(f.dir / "db");
  struct Case {
    std::string name, contigs, args, message;
  } cases[] = {
      {"empty", "", " --db genes", "Le FASTA {F} ne contient aucune séquence"},
      {"blank lines", "\n\n", " --db genes", "Le FASTA {F} ne contient aucune séquence"},
      {"duplicate", ">c1\nACGT\n>c2 x\nACGT\n>c1 again\nACGT\n", " --db genes",
       "Nom de séquence en double dans {F} : c1"},
      {"protein",
       ">p1 "
       "beta-"
       "lactamase\nMRYIRLCIISLLATLPLAVHASPQPLEQIKQSESQLSGRVGMIEMDLASGRTLTAWRADERFPMMSTFKVVLCGAVLARVDAGDEQLERKIHYRQQDLVD"
       "YSPVSEKHLADGMTVGELCAAAITMSDNSAANLLLATVGGPAGLTAFLRQIGDNVTRLDRWETELNEALPGDARDTTTPASMAATLRKLLTSQRLSARSQRQLLQWMVDDR"
       "VAGPLIRSVLPAGWFIADKTGAGERGARGIVALLGPNNKAERIVVIYLRDTPASMAERNQQIAGIGAALIEHWQR\n",
       " --db genes",
       "Le FASTA {F} contient des séquences protéiques : contigscreen crible des contigs nucléotidiques"},
      // Text without a header is no FASTA, whatever its letters (taken for protein before): the
      // search's refusal says what it found instead of one.
      {"no header", "sample list: isolates from the 2026 survey\nKP-17 ESBL confirmed\n", " --db genes",
       "lsearchn lib call: Impossible de lire le fichier requête : {F}: Erreur de parsing FASTA/FASTQ : Expected '@' "
       "or '>' at the start of the file "
       "but found 's'."},
      // Reads are no assembly, whether their qualities hold letters (taken for protein before) or
      // digits only (screened as contigs before, with success).
      {"reads", "@r1 1:N\nACGTACGTAC\n+\nIIIIFFFF:,\n@r2\nACGTAC\n+\nIIIIII\n", " --db genes",
       "Le fichier {F} est un FASTQ (des lectures de séquençage) : contigscreen crible les contigs d'un assemblage en "
       "FASTA"},
      {"reads digits", "\n@r1\r\nACGTACGTAC\r\n+\r\n5555555555\r\n", " --db genes",
       "Le fichier {F} est un FASTQ (des lectures de séquençage) : contigscreen crible les contigs d'un assemblage en "
       "FASTA"},
      // A byte that is no text: the search's refusal of its query file, naming the file.
      {"binary byte", ">c1\nACGTACGTAC\n>c2\nACGT\002AA\n", " --db genes",
       "lsearchn lib call: Impossible de lire le fichier requête : {F}: Erreur de parsing FASTA/FASTQ : record 2 "
       "(line 4): binary byte 0x02 (not FASTA or FASTQ text)"},
      {"no database folder", ">c1\nACGT\n", " --db nosuchdb",
       "DB LSEARCH 'nosuchdb' non trouvée à {D}/nosuchdb/sequences (faut --setupdb préalable)"},
  };
  for (const auto& c : cases) {
    const fs::path fasta = f.dir / (c.name + ".fa");
    write_text(fasta, c.contigs);
    auto o = run_command(program() + " " + quote(fasta) + c.args + db);
    std::string expected = c.message;
    if (auto at = expected.find("{F}"); at != std::string::npos) expected.replace(at, 3, fasta.string());
    if (auto at = expected.find("{D}"); at != std::string::npos) expected.replace(at, 3, (f.dir / "db").string());
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_EQ(o.err, "contigscreen: erreur : " + expected + "\n") << c.name;
    EXPECT_EQ(o.out, "") << c.name;
  }

  // An input that cannot be read comes before the database, missing or not.
  const std::string nope = (f.dir / "nope.fa").string();
  for (const std::string dbname : {"genes", "nosuchdb"}) {
    auto missing = run_command(program() + " " + quote(nope) + " --db " + dbname + db);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "contigscreen: erreur : Le FASTA " + nope + " est illisible : No such file or directory (os error 2)\n")
        << dbname;
  }
  auto folder = run_command(program() + " " + quote(f.dir.path()) + " --db nosuchdb" + db);
  EXPECT_EQ(folder.err,
            "contigscreen: erreur : Le FASTA " + f.dir.path().string() + " est un dossier, pas un fichier\n");
}

TEST(Screening, DatabaseMissingAVolumeFile) {
  Fixture f;
  // The header file alone passes the first check; the search then cannot open the volume.
  fs::remove(f.dir / "db/genes/sequences.nin");
  auto o = f.screen();
  EXPECT_EQ(o.status, 1);
  // The search's own cause is shown after its top message, once.
  EXPECT_EQ(o.err, "contigscreen: erreur : lsearchn lib call: Impossible d'ouvrir la base de données : " +
                       (f.dir / "db/genes/sequences").string() + ": I/O : No such file or directory (os error 2)\n");
  EXPECT_EQ(o.out, "");
  // A protein database does not count.
  fs::remove(f.dir / "db/genes/sequences.nhr");
  write_text(f.dir / "db/genes/sequences.pin", "x");
  auto p = f.screen();
  EXPECT_EQ(p.err, "contigscreen: erreur : DB LSEARCH 'genes' non trouvée à " +
                       (f.dir / "db/genes/sequences").string() + " (faut --setupdb préalable)\n");
}

// The contig check hands the records it read to the search: the same records the search
// would read itself, and none for a file the search must report.
TEST(Screening, ContigCheckHandsOverTheRecordsRead) {
  ScratchDir dir;
  const fs::path good = dir / "good.fa", bad = dir / "bad.fa";
  write_text(good, ">c1 first\r\nACGT\nacgn\n>c2\n\n>c3\nTTTT");
  write_text(bad, "ACGT\n");
  auto handed = cs::runner::check_contigs(good);
  auto read = orvan::search::input::read_fasta(good);
  ASSERT_TRUE(handed.has_value());
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(handed->size(), 3u);
  for (std::size_t i = 0; i < handed->size(); ++i) {
    EXPECT_EQ((*handed)[i].id, (*read)[i].id);
    EXPECT_EQ((*handed)[i].description, (*read)[i].description);
    EXPECT_EQ((*handed)[i].seq, (*read)[i].seq);
  }
  EXPECT_FALSE(cs::runner::check_contigs(bad).has_value());
  EXPECT_FALSE(cs::runner::check_contigs(dir / "missing.fa").has_value());
}

// Identical alleles under three names: the row names the first of the set's order, as the
// search's own culling of equal hits keeps it, whichever order the file gives.
TEST(Screening, IdenticalAllelesGiveTheFirstOfTheSet) {
  ScratchDir dir;
  const std::string gene = random_bases(700, 11);
  write_text(dir / "asm.fa", ">c1\n" + random_bases(200, 12) + gene + random_bases(200, 13) + "\n");
  for (const auto& [names, first] : {std::pair{std::vector<std::string>{"geneA", "geneB", "geneC"}, "geneA"},
                                     std::pair{std::vector<std::string>{"geneC", "geneB", "geneA"}, "geneC"}}) {
    std::string set;
    for (const std::string& name : names) set += ">" + name + "\n" + gene + "\n";
    write_text(dir / "db/genes/sequences", set);
    auto setup = run_command(program() + " --setupdb --datadir " + quote(dir / "db"));
    ASSERT_EQ(setup.status, 0) << setup.err;
    auto o =
        run_command(program() + " " + quote(dir / "asm.fa") + " --db genes --noheader --datadir " + quote(dir / "db"));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, (dir / "asm.fa").string() + "\tc1\t201\t900\t+\t" + first +
                         "\t1-700/700\t===============\t0/0\t100.00\t100.00\tgenes\t\t" + first + "\t\n")
        << names.front();
  }
}
