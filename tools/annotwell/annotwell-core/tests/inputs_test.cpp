// The readers of outside input: the contigs file, the finders' reports read back, and the
// output folder and program lookup.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <random>

#include "../src/text.hpp"
#include "helpers.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::annotwell {
namespace {

using test::feature;

std::string load_error(const std::string& fasta, RunOptions o = {}) {
  test::Scratch s;
  test::write(s / "in.fa", fasta);
  try {
    test::logged([&] { fasta::load_contigs(s / "in.fa", o); });
  } catch (const CoreError& e) {
    return e.display();
  }
  return "";
}

// Compliant, centre XYZ, and a locus tag of `n` letters.
RunOptions compliant_centre(std::size_t n) {
  RunOptions o;
  o.centre = "XYZ";
  o.compliant = true;
  o.locustag = std::string(n, 'L');
  return o;
}

TEST(InputContigs, RefusedInputs) {
  RunOptions centre;
  centre.centre = "XYZ";
  centre.compliant = true;
  centre.locustag = std::string(28, 'L');
  struct Case {
    std::string fasta;
    RunOptions options;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {">a|b\nACGT\n>a_b\nACGT\n", {}, "duplicate sequence id: a_b"},
           {">" + std::string(38, 'x') + "\nACGT\n", {}, "contig id too long (38 > 37): " + std::string(38, 'x')},
           {"", {}, "no suitable sequence in input"},
           {">only\n", {}, "no suitable sequence in input"},
           {">  \nACGT\n", {}, "fasta parse: empty header"},
           {">x\nAC\xff\n", {}, "io: stream did not contain valid UTF-8"},
           {">x\nACGT\n", centre, "contig id too long (39 > 37): " + std::string(28, 'L') + "_"},
           // 38 bytes are too many already, and 37 are not (the twin below).
           {">x\nACGT\n", compliant_centre(27),
            "contig id too long (38 > 37): " + std::string(27, 'L') + "_"}}) {
    EXPECT_TRUE(load_error(c.fasta, c.options).starts_with(c.error))
        << c.fasta << " -> " << load_error(c.fasta, c.options);
  }
  EXPECT_TRUE(load_error("").starts_with("no suitable"));
  EXPECT_EQ(load_error(">x\nACGT\n", compliant_centre(26)),
            "");
  // A compressed file is named as such: the contigs are read as plain text only.
  std::string gzip;
  base::gzip_member(">c1\nACGTACGT\n", 6, gzip);
  for (const auto& [packed, name] :
       std::vector<std::pair<std::string, std::string>>{{gzip, "gzip"},
                                                        {"BZh91AY&SY\x8d\xff\x01", "bzip2"},
                                                        {std::string("\xfd"
                                                                     "7zXZ\0\0\x04\xe6",
                                                                     10),
                                                         "xz"},
                                                        {"\x28\xb5\x2f\xfd\x24\x0d\x69", "zstd"}}) {
    const std::string error = load_error(packed);
    EXPECT_TRUE(error.starts_with("io: ")) << error;
    EXPECT_TRUE(
        error.ends_with("in.fa is " + name + "-compressed: annotwell reads uncompressed FASTA (decompress it first)"))
        << error;
  }
  // Protein given as contigs.
  const std::string protein = load_error(">p1\nACGTNRYK\n>p2\nMKLVEFIQ\n");
  EXPECT_TRUE(protein.starts_with("fasta parse: ")) << protein;
  EXPECT_TRUE(protein.ends_with(": sequence p2 is not nucleotide (letter 'L' at position 3)")) << protein;
}

TEST(InputContigs, CleanRenameSkipAndWrite) {
  test::Scratch s;
  test::write(s / "in.fa",
              "junk\n>  x y z\r\nacgtnRYK-*\r\n\r\nACG T\n>short\nAC\n>p|q desc\n" + std::string(130, 'A') + "\n");
  RunOptions o;
  o.mincontiglen = 3;
  o.centre = "XYZ";
  o.locustag = "ANNOTWELL";
  std::vector<Contig> contigs;
  std::string log = test::logged([&] { contigs = fasta::load_contigs(s / "in.fa", o); });
  ASSERT_EQ(contigs.size(), 2u);
  EXPECT_EQ(contigs[0].id, "gnl|XYZ|ANNOTWELL_1");
  EXPECT_EQ(contigs[0].bases, "ACGTNNNNACGT");
  EXPECT_EQ(contigs[1].id, "gnl|XYZ|ANNOTWELL_2");
  EXPECT_NE(log.find("Skipping short (<3) contig: short"), std::string::npos);
  EXPECT_NE(log.find("Changing illegal '|' to '_' in sequence name: p|q"), std::string::npos);
  EXPECT_NE(log.find("Wrote 2 contigs totalling 142 bp."), std::string::npos);
  fasta::write_contigs(s / "out.fna", contigs);
  EXPECT_EQ(test::read(s / "out.fna"), ">gnl|XYZ|ANNOTWELL_1\nACGTNNNNACGT\n>gnl|XYZ|ANNOTWELL_2\n" +
                                           std::string(60, 'A') + "\n" + std::string(60, 'A') + "\n" +
                                           std::string(10, 'A') + "\n");
  RunOptions keep_empty;
  keep_empty.mincontiglen = 0;
  test::write(s / "e.fa", ">e\n>f\nA\n");
  test::logged([&] { contigs = fasta::load_contigs(s / "e.fa", keep_empty); });
  ASSERT_EQ(contigs.size(), 2u);
  fasta::write_contigs(s / "e.fna", contigs);
  EXPECT_EQ(test::read(s / "e.fna"), ">e\n>f\nA\n");
}

// A blank, a tab, a CR or a form feed inside a sequence line of an LF file is no base: the contig
// is its clean twin's, and so is its length against the shortest kept.
TEST(InputContigs, BlanksInsideALineAreNoBases) {
  test::Scratch s;
  RunOptions o;
  o.mincontiglen = 8;
  for (const std::string inner : {" ", "\t", "\r", " \t\r ", "\r\r", "\f", "\t\f "}) {
    test::write(s / "in.fa", ">c1\nACGT" + inner + "ACGT\nAC" + inner + "GT\n>c2\nAC" + inner + "GTACG\n");
    std::vector<Contig> contigs;
    const std::string log = test::logged([&] { contigs = fasta::load_contigs(s / "in.fa", o); });
    ASSERT_EQ(contigs.size(), 1u) << log;
    EXPECT_EQ(contigs[0].bases, "ACGTACGTACGT");
    EXPECT_NE(log.find("Skipping short (<8) contig: c2"), std::string::npos) << log;
  }
}

// Contigs whose lines end in lone CRs (old Mac files) or CR LFs are read as their LF twin.
TEST(InputContigs, EveryLineEndReadsAsLf) {
  test::Scratch s;
  const std::string lf = ">c1 first\nACGTN\nacgt\n\n>c2\n" + std::string(70, 'G') + "\n>c3\nAC";
  RunOptions o;
  std::vector<Contig> want;
  test::write(s / "lf.fa", lf);
  test::logged([&] { want = fasta::load_contigs(s / "lf.fa", o); });
  ASSERT_EQ(want.size(), 3u);
  for (const std::string end : {"\r", "\r\n"}) {
    std::string text;
    for (const char c : lf) text += c == '\n' ? end : std::string(1, c);
    test::write(s / "other.fa", text);
    std::vector<Contig> got;
    test::logged([&] { got = fasta::load_contigs(s / "other.fa", o); });
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].id, want[i].id);
      EXPECT_EQ(got[i].bases, want[i].bases);
    }
  }
}

TEST(TrnaReport, LinesReadBack) {
  const std::string report =
      ">c1 description\n3 genes found\n"
      "1   tRNA-Leu   c[1200,1275]   35   (tag)\n"
      "2   tRNA-Ala   [0,80]   35   (tgc)\n"
      "3   tRNA-???   [10,80]   35   (nnn)\n"
      "4   tRNA-Gly   [300,200]   35   (gcc)\n"
      "5   tRNA-Ser   [100,700]   35   (gga)\n"
      "6   tRNA-Ser   [100,600]   35   (gga)\n"
      "7   tRNA-Ile   [10,90]   35   (gat)   i(38,20)\n"
      "8   tmRNA(p)   [5000,5090]   90,120   ANDENYALAA**\n"
      ">unknown\n1   tRNA-Val   [9000,9075]   35   (tac)\r\n";
  FeatureList f;
  std::string log = test::logged([&] { f = trnaseek::parse_report(report, {{"c1", 5050}}); });
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0].start, 1200u);
  EXPECT_EQ(f[0].end, 1275u);
  EXPECT_EQ(f[0].strand, Strand::Reverse);
  EXPECT_EQ(f[0].qualifier("product"), "tRNA-Leu(tag)");
  EXPECT_EQ(f[0].qualifier("inference"), "COORDINATES:profile:Trnaseek:001002");
  EXPECT_EQ(f[0].source, "Trnaseek:001002");
  EXPECT_EQ(f[1].start, 1u);
  EXPECT_EQ(f[2].end, 600u);
  EXPECT_EQ(f[3].ftype, FeatureType::TmRna);
  EXPECT_EQ(f[3].end, 5050u);
  EXPECT_EQ(f[3].qualifier("gene"), "ssrA");
  EXPECT_EQ(f[3].qualifier("product"), "transfer-messenger RNA, SsrA");
  EXPECT_EQ(f[4].seqid, "unknown");
  EXPECT_EQ(f[4].end, 9075u);
  EXPECT_NE(log.find("tRNA [10,80] is a pseudo/wacky gene - skipping."), std::string::npos);
  EXPECT_NE(log.find("tRNA [300,200] has start(300) > end (200) - skipping."), std::string::npos);
  EXPECT_NE(log.find("tRNA/tmRNA [100,700] is too big (>500bp) - skipping."), std::string::npos);
  EXPECT_NE(log.find("Found 5 tRNAs"), std::string::npos);
}

TEST(GeneCallOutput, ScoReadBackAndOverlapsDropped) {
  const std::string sco =
      "# Sequence Data: seqnum=1;seqlen=5000;seqhdr=\"c1 some text\"\n# Model Data: x\n"
      ">1_100_400_+\n>2_401_700_-\n>3_701_900_*\n>4_9_x_+\n>5_1_2\n>>6_1000_1200_+  \n"
      "# Sequence Data: seqnum=2;seqlen=10;seqhdr=\"unlisted\"\n>1_5_99999_+\n"
      // A header without its closing quote changes no contig: the gene after it stays on unlisted.
      "# Sequence Data: seqnum=3;seqlen=10;seqhdr=\"open\n>2_7_70000_+\n";
  FeatureList avoid{feature(FeatureType::TRna, "c1", 400, 450), feature(FeatureType::RRna, "c2", 1, 5000),
                    feature(FeatureType::RepeatRegion, "c1", 1201, 1300)};
  FeatureList cds;
  std::string log = test::logged([&] { cds = genecall::parse_sco(sco, avoid, {{"c1", 5000}}); });
  ASSERT_EQ(cds.size(), 3u);
  EXPECT_EQ(cds[2].seqid, "unlisted");
  EXPECT_EQ(cds[2].start, 7u);
  EXPECT_EQ(cds[0].start, 1000u);
  EXPECT_EQ(cds[0].source, "GeneCall:002006");
  EXPECT_EQ(cds[0].phase, 0);
  EXPECT_EQ(cds[0].qualifier("inference"), "ab initio prediction:GeneCall:002006");
  EXPECT_EQ(cds[1].seqid, "unlisted");
  EXPECT_NE(log.find("Excluding CDS which overlaps existing RNA (tRNA) at c1:100..400 on + strand"), std::string::npos);
  EXPECT_NE(log.find("Excluding CDS which overlaps existing RNA (tRNA) at c1:401..700 on - strand"), std::string::npos);
  EXPECT_NE(log.find("Found 3 CDS"), std::string::npos);
  try {
    test::logged([&] { genecall::parse_sco("# seqhdr=\"c1\"\n>3_1_1200_+\n", {}, {{"c1", 1100}}); });
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.display(), "fasta parse: CDS end 1200 is beyond length 1100 in contig c1");
  }
}

// A CDS sharing even one base with an RNA is dropped, at either end of the RNA (here 400..450);
// one base apart it stays.
TEST(GeneCallOutput, CdsTouchingAnRnaByOneBaseIsDropped) {
  struct Case {
    std::uint64_t start, end;
    bool kept;
  } cases[] = {
      {449, 700, false}, {450, 700, false}, {451, 700, true},  // the CDS starts on the RNA's last base
      {100, 401, false}, {100, 400, false}, {100, 399, true},  // the CDS ends on its first base
  };
  const FeatureList avoid{feature(FeatureType::TRna, "c1", 400, 450)};
  for (const Case& c : cases) {
    const std::string sco = "# seqhdr=\"c1\"\n>1_" + std::to_string(c.start) + "_" + std::to_string(c.end) + "_+\n";
    FeatureList cds;
    test::logged([&] { cds = genecall::parse_sco(sco, avoid, {{"c1", 5000}}); });
    EXPECT_EQ(cds.size(), c.kept ? 1u : 0u) << c.start << ".." << c.end;
  }
}

TEST(OutputFolder, CreatedRefusedOrReused) {
  test::Scratch s;
  prepare_output_folder(s / "a/b/c", false);
  EXPECT_TRUE(std::filesystem::is_directory(s / "a/b/c"));
  try {
    prepare_output_folder(s / "a/b/c", false);
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "preparing output directory");
    EXPECT_EQ(e.root(), "Output directory exists: " + (s / "a/b/c").string() + " (use --force)");
  }
  test::write(s / "a/b/c/keep.me", "x");
  prepare_output_folder(s / "a/b/c", true);
  EXPECT_TRUE(std::filesystem::exists(s / "a/b/c/keep.me"));
  test::write(s / "file", "x");
  EXPECT_THROW(prepare_output_folder(s / "file", false), base::Error);
  prepare_output_folder(s / "file", true);
  EXPECT_THROW(prepare_output_folder(s / "file/under", false), base::Error);
}

TEST(OutputFolder, LockRefusesASecondRun) {
  test::Scratch s;
  std::filesystem::create_directories(s / "out");
  {
    const OutputFolderLock first(s / "out");
    EXPECT_TRUE(std::filesystem::exists(s / "out/.annotwell.lock"));
    try {
      const OutputFolderLock second(s / "out");
      ADD_FAILURE();
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), "preparing output directory");
      EXPECT_TRUE(e.root().starts_with("Output directory is in use by another annotwell run: " + (s / "out").string()))
          << e.root();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(s / "out/.annotwell.lock"));
  // A lock file left by a run that died is no obstacle: the lock is the open file's.
  test::write(s / "out/.annotwell.lock", "");
  const OutputFolderLock again(s / "out");
}

// The finders write into a private folder: names planted in the temporary folder, the fixed
// per-process names used once among them, are never written through.
TEST(WorkFolder, PlantedNamesUntouchedAndNothingLeft) {
  test::Scratch s;
  text::remove_work_folder();
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  std::filesystem::create_directories(s / "tmp");
  ::setenv("TMPDIR", (s / "tmp").c_str(), 1);
  test::write(s / "victim", "keep");
  const std::string pid = std::to_string(::getpid());
  for (const std::string& name : {"annotwell-trnaseek-" + pid + ".txt", "annotwell_genecall_" + pid + ".sco"}) {
    std::filesystem::create_symlink(s / "victim", s / "tmp" / name);
  }
  std::string genome;
  for (int i = 0; i < 300; ++i) genome += "ATGAAACGCATTAGCACCACCATTACCACCACCATCACCATTACCACAGGTAACGGTGCGGGCTGA";
  test::write(s / "contigs.fna", ">c1\n" + genome + "\n");
  RunOptions o;
  o.metagenome = true;
  const ContigLengths lengths = {{"c1", genome.size()}};
  test::logged([&] {
    trnaseek::run(o, s / "contigs.fna", lengths);
    genecall::predict_cds(o, s / "contigs.fna", genome.size(), {}, lengths);
  });
  EXPECT_EQ(test::read(s / "victim"), "keep");
  std::size_t entries = 0, folders = 0;
  for (const auto& e : std::filesystem::directory_iterator(s / "tmp")) {
    ++entries;
    if (e.is_directory() && !e.is_symlink()) {
      ++folders;
      EXPECT_TRUE(std::filesystem::is_empty(e.path())) << e.path();
      EXPECT_EQ(std::filesystem::status(e.path()).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_all);
    }
  }
  EXPECT_EQ(entries, 3u);  // the two planted links and the run's folder
  EXPECT_EQ(folders, 1u);
  text::remove_work_folder();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s / "tmp"), {}), 2);
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

// A run ended by SIGTERM takes its private folder with it.
TEST(WorkFolder, RemovedOnSigterm) {
  test::Scratch s;
  text::remove_work_folder();
  std::filesystem::create_directories(s / "tmp");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("TMPDIR", (s / "tmp").c_str(), 1);
    // The shared writer's handler comes first, as in a run (the contigs file is written before
    // any finder runs), and a finder's report is still under its temporary name in the folder.
    base::write_file_atomic(s / "contigs.fna", ">c\nACGT\n");
    const auto file = text::work_file("genecall.sco");
    std::ofstream(file) << "partial";
    base::OutputSet pending;
    ::close(pending.open(text::work_file("trnaseek.txt")));
    std::filesystem::create_directories(s / "out");
    const OutputFolderLock lock(s / "out");
    char c = 'r';
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s / "tmp"), {}), 1);
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(std::filesystem::is_empty(s / "tmp"));
  EXPECT_TRUE(std::filesystem::is_empty(s / "out"));
}

// The gene finder's fixed room: a contig or (single mode) a genome past it is the step's error,
// not an end of the process inside the library.
// The gene finder trains on the genome from 100000 bases on, and predicts with its built-in
// models below that or with --metagenome (a short genome's single-mode run then fails training).
TEST(GeneCallStep, ModeByTotalBases) {
  test::Scratch s;
  std::string bases;
  for (int i = 0; i < 100; ++i) bases += "ATGAAACGCATTAGCACCACCATTACCACCACCATCACCATTACCACAGGTAACGGTGCGGGCTGA";
  test::write(s / "contigs.fna", ">c1\n" + bases + "\n");
  struct Case {
    std::uint64_t total;
    bool metagenome;
    const char* mode;
  };
  for (const Case& c : std::vector<Case>{{99999, false, "meta"}, {100000, false, "single"}, {100000, true, "meta"}}) {
    RunOptions o;
    o.metagenome = c.metagenome;
    testing::internal::CaptureStderr();
    try {
      genecall::predict_cds(o, s / "contigs.fna", c.total, {}, {{"c1", bases.size()}});
    } catch (const CoreError&) {
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Contigs total " + std::to_string(c.total) + " bp, so using " + c.mode + " mode\n"),
              std::string::npos)
        << log;
  }
}

// Closed ends: no gene runs off a contig's end, so every CDS of a contig cut inside genes still
// begins with a start codon and ends with a stop codon.
TEST(GeneCallStep, NoGeneRunsOffAContigEnd) {
  const std::string reference = "/usr/share/unicycler-data/sample_data/reference.fasta";
  if (!std::filesystem::exists(reference)) GTEST_SKIP() << "no demo reference";
  test::Scratch s;
  const std::string text = test::read(reference);
  std::string bases;
  for (std::size_t at = text.find('\n') + 1; at < text.size() && text[at] != '>' && bases.size() < 21234; ++at)
    if (text[at] != '\n') bases += text[at];
  bases = bases.substr(1234);  // both ends inside a gene of the plasmid
  test::write(s / "contigs.fna", ">cut\n" + bases + "\n");
  FeatureList cds;
  test::logged([&] { cds = genecall::predict_cds({}, s / "contigs.fna", bases.size(), {}, {{"cut", bases.size()}}); });
  ASSERT_GT(cds.size(), 10u);
  for (const auto& f : cds) {
    const std::string n = outputs::feature_sequence(bases, f);
    ASSERT_GE(n.size(), 6u);
    EXPECT_EQ(n.size() % 3, 0u) << f.start << ".." << f.end;
    EXPECT_TRUE(n.starts_with("ATG") || n.starts_with("GTG") || n.starts_with("TTG")) << f.start << ".." << f.end;
    EXPECT_TRUE(n.ends_with("TAA") || n.ends_with("TAG") || n.ends_with("TGA")) << f.start << ".." << f.end;
  }
}

// The tRNA finder reads every contig as linear: a gene split across a contig's two ends is not
// one gene (nor a reversed location to skip), while the same gene inside a contig is found.
TEST(TrnaStep, ContigsAreLinear) {
  test::Scratch s;
  const std::string trna = "GGAGCGGTAGTTCAGTCGGTTAGAATACCTGCCTGTCACGCAGGGGGTCGCGGGTTCGAGTCCCGTCCGTTCCGCCA";
  std::mt19937 rng(5);
  std::string filler;
  for (int i = 0; i < 600; ++i) filler += "ACGT"[rng() % 4];
  const std::string split = trna.substr(38) + filler + trna.substr(0, 38), whole = filler + trna + filler;
  test::write(s / "contigs.fna", ">split\n" + split + "\n>whole\n" + whole + "\n");
  FeatureList found;
  const std::string log = test::logged([&] {
    found = trnaseek::run({}, s / "contigs.fna", {{"split", split.size()}, {"whole", whole.size()}});
  });
  ASSERT_EQ(found.size(), 1u) << log;
  EXPECT_EQ(found[0].seqid, "whole");
  EXPECT_EQ(found[0].start, 601u);
  EXPECT_EQ(found[0].end, 677u);
  EXPECT_EQ(found[0].qualifier("product"), "tRNA-Asp(gtc)");
  EXPECT_EQ(log.find("has start("), std::string::npos) << log;
}

TEST(GeneCallStep, SequenceTooLongIsTheStepsError) {
  test::Scratch s;
  test::write(s / "contigs.fna", ">c1\nACGT\n");
  struct Case {
    ContigLengths lengths;
    bool metagenome;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {{{"big", 32000000}}, true, "contig big has 32000000 bp, the gene finder takes at most 31999999 bp"},
           {{{"a", 16000000}, {"b", 16000000}}, false, "single mode trains on the contigs joined, 32000012 bp"},
       }) {
    RunOptions o;
    o.metagenome = c.metagenome;
    std::uint64_t total = 0;
    for (const auto& l : c.lengths) total += l.second;
    try {
      test::logged([&] { genecall::predict_cds(o, s / "contigs.fna", total, {}, c.lengths); });
      ADD_FAILURE() << c.message;
    } catch (const CoreError& e) {
      EXPECT_EQ(e.kind(), CoreError::Kind::ToolFailed);
      EXPECT_EQ(e.tool(), "genecall");
      EXPECT_NE(e.msg().find(c.message), std::string::npos) << e.msg();
    }
  }
}

TEST(ToolLookup, PathEntriesAndConfiguredPaths) {
  test::Scratch s;
  test::write(s / "bin/minced", "");
  test::write(s / "q;uoted/tool", "");
  test::write(s / "ext/prog.exe", "");
  std::filesystem::create_directories(s / "bin/folder");
  const char* old = std::getenv("PATH");
  std::string saved = old ? old : "";
  ::setenv("PATH",
           ("/nonexistent:" + (s / "bin").string() + ":\"" + (s / "q;uoted").string() + "\":" + (s / "ext").string())
               .c_str(),
           1);
  EXPECT_TRUE(find_on_path("minced"));
  EXPECT_TRUE(find_on_path("/somewhere/else/minced"));
  EXPECT_TRUE(tool_available("/somewhere/else/minced"));
  EXPECT_TRUE(find_on_path("tool"));
  EXPECT_FALSE(find_on_path("prog"));
  EXPECT_FALSE(find_on_path("folder"));
  EXPECT_FALSE(find_on_path(""));
  EXPECT_FALSE(find_on_path("a/.."));
  EXPECT_TRUE(tool_available(s / "ext/prog.exe"));
  EXPECT_FALSE(tool_available(s / "ext/none"));
  ::unsetenv("PATH");
  EXPECT_FALSE(find_on_path("minced"));
  ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace orvan::annotwell
