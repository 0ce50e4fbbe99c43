// The mutscan program end to end: a small database built from real genes, a sample with
// planted mutations, the command line's errors and the read-mapping road with a stand-in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "program_fixture.hpp"

namespace orvan::mutscan {
namespace {

namespace fs = std::filesystem;
using namespace test;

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
                "pmrB p.G201_G201delinsDG\tG---GC -> GACGGC\tG -> DG\tUnknown\t-\n"
                "ompK36 p.V150_A151delinsA\tGTTGCA -> G---CA\tVA -> A\tUnknown\t-\n"
                "ompK36-promoter n.-12T>C\tT -> C\tPromoter mutations\tCarbapenem\t4001");
  EXPECT_EQ(
      slurp(out / "MutScan_results.txt"),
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
      "pmrB p.G201_G201delinsDG\tG---GC -> GACGGC\tG -> DG\n\n"
      "ompK36\nMutation\tNucleotide change\tAmino acid change\nompK36 p.V150_A151delinsA\tGTTGCA -> G---CA\tVA -> A\n\n"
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

// The in-process search's scratch folder has a name known before the run (process id and gene):
// another user can plant it, with a link to one of this user's files as its copy of the gene, or
// plant a link at the folder's name. The run, planted for by a shell that becomes it (same process
// id), refuses it naming the folder, before any search; the files the links name are untouched.
TEST_F(Program, PlantedScratchFolderIsRefusedNeverFollowed) {
  std::ofstream(dir_ / "sample.fa") << planted_sample();
  const fs::path tmp = dir_ / "tmp", victim = dir_ / "victim.txt", victims = dir_ / "victims";
  fs::create_directory(tmp);
  fs::create_directory(victims);
  std::ofstream(victim) << "precious\n";
  const std::string plants[] = {"mkdir \"$T\" && ln -s " + quote(victim.string()) + " \"$T/subject.fa\"",
                                "ln -s " + quote(victims.string()) + " \"$T\""};
  for (const std::string& plant : plants) {
    SCOPED_TRACE(plant);
    const fs::path out = dir_ / "out";
    std::string cmd = "TMPDIR=" + quote(tmp.string()) + " sh -c " +
                      quote("T=\"$TMPDIR/mutscan-lsearchn-$$-gyrA\"; " + plant + " && exec \"$0\" \"$@\"") + " " +
                      quote(kProgram.string());
    for (const std::string& a :
         std::vector<std::string>{"-i", (dir_ / "sample.fa").string(), "-o", out.string(), "-s",
                                  "klebsiella_pneumoniae", "-m", "lsearchn", "--lsearch-lib", "-p", kDb.string()})
      cmd += " " + quote(a);
    cmd += " 2>" + quote((dir_ / "stderr.txt").string()) + " >/dev/null";
    const int raw = std::system(cmd.c_str());
    const std::string err = slurp(dir_ / "stderr.txt");
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) != 0) << err;
    const auto at = err.find((tmp / "mutscan-lsearchn-").string());
    EXPECT_TRUE(at != std::string::npos && err.find("-gyrA: File exists", at) != std::string::npos) << err;
    EXPECT_EQ(slurp(victim), "precious\n");
    EXPECT_TRUE(fs::is_empty(victims));
    EXPECT_FALSE(fs::exists(out / "MutScan_results.txt"));
    fs::remove_all(tmp);
    fs::create_directory(tmp);
  }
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

TEST_F(Program, CommandLineAndRunErrors) {
  std::ofstream(dir_ / "s.fa") << ">c\nACGT\n";
  std::string in = (dir_ / "s.fa").string();
  // Compressed contigs: the local search reads plain text.
  const std::string gz = (dir_ / "s.fa.gz").string();
  std::ofstream(gz, std::ios::binary) << std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  std::string out = (dir_ / "out").string();
  const std::string fifo = (dir_ / "s.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A database whose gene sequence is a FIFO: it is read several times, so it is refused by its name.
  const fs::path fifo_db = dir_ / "fifodb";
  fs::create_directories(fifo_db / "sp");
  std::ofstream(fifo_db / "sp" / "genes.txt") << "gyrA\n";
  const std::string fifo_gene = (fifo_db / "sp" / "gyrA.fsa").string();
  ASSERT_EQ(::mkfifo(fifo_gene.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // start of the error text; empty: not checked
  };
  std::vector<Case> cases = {
      // The parser's refusals come with the usage line.
      {{"-i", in, "-o", out, "-s", "klebsiella_pneumoniae", "-m", "lsearchn", "-p", kDb.string()},
       2,
       "--m_p is required\nUsage: mutscan [OPTIONS]\nRun with --help for more information.\n"},
      {{"-i", in, "-o", out, "-s", "klebsiella_pneumoniae", "-m", "refhits", "--lsearch-lib", "-p", kDb.string()},
       1,
       "-m refhits exige --m_p <chemin de refhits>\n"},
      {{"-i", in, "-o", out, "-s", "k", "-m", "x", "--lsearch-lib", "-p", kDb.string(), "-t", "abc"},
       2,
       "-t: not a decimal number: abc\nUsage: mutscan [OPTIONS]\nRun with --help for more information.\n"},
      // Only the decimal notation: no blank before the number, no hexadecimal form, no empty word.
      {{"-i", in, "-o", out, "-s", "k", "-m", "x", "--lsearch-lib", "-p", kDb.string(), "-t", " 0.9"},
       2,
       "-t: not a decimal number:  0.9\nUsage: mutscan [OPTIONS]\nRun with --help for more information.\n"},
      {{"-i", in, "-o", out, "-s", "k", "-m", "x", "--lsearch-lib", "-p", kDb.string(), "-l", "0x1p-1"},
       2,
       "-l: not a decimal number: 0x1p-1\nUsage: mutscan [OPTIONS]\nRun with --help for more information.\n"},
      {{"-i", in, "-o", out, "-s", "k", "-m", "x", "--lsearch-lib", "-p", kDb.string(), "-l", ""},
       2,
       "-l: not a decimal number: \nUsage: mutscan [OPTIONS]\nRun with --help for more information.\n"},
      // The valid twins: a fraction alone, an exponent, a sign, a point with no fraction.
      {{"-i", in, "-o", out, "-s", "absent", "-m", "x", "--lsearch-lib", "-p", kDb.string(), "-t", ".9", "-l",
        "+6e-1"},
       1,
       "l'espèce absent n'est pas dans la base " + kDb.string() + "\n"},
      {{"-i", in, "-o", out, "-s", "absent", "-m", "x", "--lsearch-lib", "-p", kDb.string(), "-t", "1.", "-l", "0"},
       1,
       "l'espèce absent n'est pas dans la base " + kDb.string() + "\n"},
      {{"-i", in, "-o", out, "-s", "k", "-m", "x", "--lsearch-lib", "-p", kDb.string(), "-u=1"},
       2,
       "unexpected value '1' for '-u' found; no more were expected\nUsage: mutscan [OPTIONS]\n"
       "Run with --help for more information.\n"},
      // Thresholds are fractions; a percentage or a negative value is refused before anything is read or written.
      {{"-i", in, "-o", out, "-s", "absent", "-m", "x", "--lsearch-lib", "-p", kDb.string(), "-t", "5"},
       1,
       "-t 5 : le seuil d'identité est une fraction de 0 à 1\n"},
      {{"-i", in, "-o", out, "-s", "absent", "-m", "x", "--lsearch-lib", "-p", kDb.string(), "-t", "1.5"},
       1,
       "-t 1.5 : le seuil d'identité est une fraction de 0 à 1\n"},
      {{"-i", in, "-o", out, "-s", "absent", "-m", "x", "--lsearch-lib", "-p", kDb.string(), "-t", "-0.1"},
       1,
       "-t -0.1 : le seuil d'identité est une fraction de 0 à 1\n"},
      {{"-i", in, "-o", out, "-s", "absent", "-m", "x", "--lsearch-lib", "-p", kDb.string(), "-l", "60"},
       1,
       "-l 60 : le seuil de couverture est une fraction de 0 à 1\n"},
      {{"-i", in, "-o", out, "-s", "absent", "-m", "x", "--lsearch-lib", "-p", kDb.string(), "-t", "nan"},
       1,
       "-t nan : le seuil d'identité est une fraction de 0 à 1\n"},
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
      // The contigs are read once per gene and again for the hits: a FIFO (whose bytes come once; the
      // second search waited for a writer for ever) and a device are refused unopened. The reads of the
      // read mapping are read once, by the aligner: a device is refused.
      {{"-i", fifo, "-o", out, "-s", "klebsiella_pneumoniae", "-m", "lsearchn", "--lsearch-lib", "-p", kDb.string()},
       1,
       "Input Error: cannot read " + fifo +
           ": it is a FIFO, whose bytes can be read only once, and this input is read more than once: give a regular "
           "file\n"},
      {{"-i", "/dev/zero", "-o", out, "-s", "klebsiella_pneumoniae", "-m", "lsearchn", "--lsearch-lib", "-p",
        kDb.string()},
       1,
       "Input Error: cannot read /dev/zero: it is a character device, not a file (a device may never end)\n"},
      {{"-i", "/dev/zero", "-o", out, "-s", "klebsiella_pneumoniae", "-m", "refhits", "--m_p", "/bin/true", "-p",
        kDb.string()},
       1,
       "Input Error: cannot read /dev/zero: it is a character device, not a file (a device may never end)\n"},
      {{"-i", gz, "-o", out, "-s", "klebsiella_pneumoniae", "-m", "lsearchn", "--lsearch-lib", "-p", kDb.string()},
       1,
       "Input Error: lecture de " + gz +
           ": fichier compressé (gzip) : mutscan lit des fichiers non compressés (décompressez-le d'abord)\n"},
      {{"-i", in, "-o", out, "-s", "sp", "-m", "lsearchn", "--lsearch-lib", "-p", fifo_db.string()},
       1,
       "cannot read " + fifo_gene +
           ": it is a FIFO, whose bytes can be read only once, and this input is read more than once: give a regular "
           "file\n"},
      {{"--help"}, 0, ""},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.args, "", kFifoOrDeviceRunSeconds);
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


// Files of the run that are there but cannot be read (a folder where a file is named) give the
// system's reason with the path: the gene list, a search report left for a gene without a
// sequence file, the aligner's result file. None of them is taken for an empty file.
TEST_F(Program, FilesThatCannotBeReadGiveTheSystemsReason) {
  std::ofstream(dir_ / "sample.fa") << planted_sample();
  const fs::path db = dir_ / "db";
  fs::create_directories(db / "sp");
  fs::copy_file(kDb / "klebsiella_pneumoniae" / "mgrB.fsa", db / "sp" / "mgrB.fsa");
  std::ofstream(db / "sp" / "genes.txt") << "mgrB\nnofsa\n";
  std::ofstream(db / "sp" / "phenotypes.txt") << "";
  const fs::path out = dir_ / "out";
  const std::vector<std::string> args{"-i", (dir_ / "sample.fa").string(), "-o", out.string(), "-s", "sp",
                                      "-m", "lsearchn", "--lsearch-lib", "-p", db.string()};
  const fs::path report = out / "mutscan_lsearch" / "tmp" / "out_nofsa.xml";
  fs::create_directories(report);
  Outcome r = run(args);
  EXPECT_EQ(r.status, 1);
  // The in-process search has spoken before: the run's error is its last line.
  EXPECT_TRUE(r.err.ends_with("\nlecture de " + report.string() + ": Is a directory\n")) << r.err;
  EXPECT_FALSE(fs::exists(out / "MutScan_results.txt"));
  // The valid twin: an empty report left there is a gene without hits.
  fs::remove(report);
  std::ofstream(report) << "";
  r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(slurp(out / "MutScan_results.txt").find("\nnofsa\nNo hit found\n"), std::string::npos);

  fs::remove(db / "sp" / "genes.txt");
  fs::create_directory(db / "sp" / "genes.txt");
  r = run(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lecture de " + (db / "sp" / "genes.txt").string() + ": Is a directory\n");

  // The aligner's result file is a folder: the aligner did not run as expected, whatever its
  // copy did; no gene is reported without a hit.
  std::ofstream(dir_ / "reads.fq") << "@r\nACGT\n+\nIIII\n";
  const fs::path res = out / "mutscan_refhits" / "refhits_klebsiella_pneumoniae_reads.fq.res";
  fs::create_directories(res);
  fs::remove(out / "MutScan_results.txt");
  r = run({"-i", (dir_ / "reads.fq").string(), "-o", out.string(), "-s", "klebsiella_pneumoniae", "-m", "refhits",
           "--m_p", (kData / "refhits_road" / "stand_in_refhits.sh").string(), "-p", kDb.string()},
          "MUTSCAN_TEST_RES=" + quote((kData / "refhits_road" / "planted.res").string()));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: REFHITS did not run as expected.\nREFHITS finished with the following response:\n\n\n");
  EXPECT_FALSE(fs::exists(out / "MutScan_results.txt"));
}

// The search report is read by its own rules, whatever search program wrote it: a stand-in for
// the outside search leaves a fixed report for mgrB.
TEST_F(Program, SearchReportsOfAnOutsideProgram) {
  std::ofstream(dir_ / "sample.fa") << planted_sample();
  const fs::path standin = dir_ / "search.sh";
  std::ofstream(standin) << "#!/bin/sh\nwhile [ \"$#\" -gt 0 ]; do\n  if [ \"$1\" = -out ]; then cp \"$MUTSCAN_TEST_REPORT\" "
                            "\"$2\"; fi\n  shift\ndone\n";
  fs::permissions(standin, fs::perms::owner_all);
  const fs::path out = dir_ / "out";
  const fs::path report = dir_ / "report.xml";
  auto pair = [](const std::string& from, const std::string& to) {
    return "<Hsp><Hsp_bit-score>100</Hsp_bit-score><Hsp_evalue>1e-50</Hsp_evalue><Hsp_query-from>151"
           "</Hsp_query-from><Hsp_query-to>160</Hsp_query-to><Hsp_hit-from>" +
           from + "</Hsp_hit-from><Hsp_hit-to>" + to +
           "</Hsp_hit-to><Hsp_identity>10</Hsp_identity><Hsp_gaps>0</Hsp_gaps><Hsp_qseq>GTGAAAAAAT</Hsp_qseq>"
           "<Hsp_hseq>GTGAAAAAAT</Hsp_hseq><Hsp_midline>||||||||||</Hsp_midline></Hsp>";
  };
  auto iteration = [](const std::string& contig, const std::string& def, const std::string& hsp) {
    return "<Iteration><Iteration_query-def>" + contig + "</Iteration_query-def><Iteration_hits><Hit><Hit_id>s" +
           "</Hit_id><Hit_def>" + def + "</Hit_def><Hit_len>144</Hit_len><Hit_hsps>" + hsp +
           "</Hit_hsps></Hit></Iteration_hits></Iteration>";
  };
  struct Case {
    std::string report;
    int status;
    std::string err;    // the whole error text when the run fails
    std::string found;  // a text of the results file when it succeeds
  };
  const std::string head = "<?xml version=\"1.0\"?>\n<!DOCTYPE LsearchOutput>\n<LsearchOutput><LsearchOutput_iterations>";
  const std::vector<Case> cases = {
      // A report that stops early keeps its complete queries.
      {head + iteration("contig_5", "mgrB", pair("1", "10")) + "<Iteration><Iteration_query-def>contig_1", 0, "",
       "\nmgrB\nGene found with coverage, 0.069444, below minimum coverage threshold: 0.6\n"},
      // A pair reported from reference position 0 is extended like any other.
      {head + iteration("contig_5", "mgrB", pair("0", "9")) + "</LsearchOutput_iterations></LsearchOutput>", 0, "",
       "\nmgrB\nGene found with coverage, 0.069444, below minimum coverage threshold: 0.6\n"},
      {head + iteration("contig_5", "mgrB&nbsp;x", pair("1", "10")) + "</LsearchOutput_iterations></LsearchOutput>", 1,
       "XML mal formé : entité inconnue &nbsp; (octet ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    std::ofstream(report) << c.report;
    fs::remove_all(out);
    Outcome r = run({"-i", (dir_ / "sample.fa").string(), "-o", out.string(), "-s", "klebsiella_pneumoniae", "-m",
                     "lsearchn", "--m_p", standin.string(), "-p", kDb.string(), "-g", "mgrB"},
                    "MUTSCAN_TEST_REPORT=" + quote(report.string()));
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_NE(slurp(out / "MutScan_results.txt").find(c.found), std::string::npos)
          << slurp(out / "MutScan_results.txt");
    } else {
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
  }
}

}  // namespace
}  // namespace orvan::mutscan
