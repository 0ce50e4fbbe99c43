// The program's run from its command line: refusals and their exit statuses, database
// location, and what a run leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "orvan/base/digest.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/kill_at_call.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/set_record.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/taxsorter/database_set.hpp"
#include "orvan/taxsorter/db_writer.hpp"
#include "orvan/taxsorter/demo_db.hpp"
#include "orvan/taxsorter/driver.hpp"
#include "orvan/taxsorter/minimizer_scanner.hpp"
#include "program_support.hpp"

namespace orvan::taxsorter {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A tiny database in <dir>/db: two taxa and the minimizers of two short genomes.
struct Scene {
  TempDir dir{"program"};
  std::string db = dir.file("db");
  Scene(bool dna = true) {
    const std::vector<dbwriter::Node> nodes = {
        {0, 0, "", ""}, {0, 1, "root", "no rank"}, {1, 561, "Alpha", "genus"}, {2, 562, "Alpha one", "species"}};
    DatabaseOptions o;
    o.k = 25;
    o.l = 15;
    o.dna_database = dna;
    dbwriter::build_database(db, o, nodes, {{3, genome()}});
    spit(dir.file("reads.fq"), "@r1\n" + genome().substr(10, 100) + "\n+\n" + std::string(100, 'I') + "\n@r2\n" +
                                   std::string(80, 'A') + "\n+\n" + std::string(80, 'I') + "\n");
  }
  // The database as one made before set records: read on what its files say alone (which is what a
  // case of a damaged field looks at).
  void drop_record() const { fs::remove(db + "/" + kSetRecordName); }
  static std::string genome() {
    std::string g;
    std::uint64_t x = 7;
    for (int i = 0; i < 2000; ++i) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      g.push_back("ACGT"[x >> 62]);
    }
    return g;
  }
  Outcome run(std::vector<std::string> args, std::map<std::string, std::string> vars = {}, int limit = 0) const {
    return testing::run_program(args, vars, dir, dir.str(), kProgram, limit);
  }
  // A run handed a FIFO or a device, bounded in time.
  Outcome run_bounded(std::vector<std::string> args) const { return run(args, {}, testing::kFifoOrDeviceRunSeconds); }
  // The same run through the program's entry in this process (no program start): the scene's
  // folder as the working folder for the call, only PATH and `vars` in the environment.
  Outcome run_here(std::vector<std::string> args, std::map<std::string, std::string> vars = {}) const {
    vars.emplace("PATH", "/usr/bin:/bin");
    const Environment env = [&vars](const char* name) -> std::optional<std::string> {
      const auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
    args.insert(args.begin(), kProgram);
    const fs::path before = fs::current_path();
    fs::current_path(dir.str());
    std::FILE* err = std::tmpfile();
    ::testing::internal::CaptureStdout();
    Outcome o;
    o.status = ::orvan::taxsorter::run_program(args, env, err);
    std::fflush(stdout);
    o.out = ::testing::internal::GetCapturedStdout();
    fs::current_path(before);
    std::rewind(err);
    for (int c; (c = std::fgetc(err)) != EOF;) o.err.push_back(static_cast<char>(c));
    std::fclose(err);
    return o;
  }
};

TEST(Program, RefusalsAndTheirStatuses) {
  Scene s;
  spit(s.dir.file("bz.fq"), "BZh91AY");
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> vars;
    int status;
    std::string err_end;  // the last line of the error stream
  };
  const Case cases[] = {
      {{"--db", "db"}, {}, 64, "Need to specify input filenames!\n"},
      {{"--db", "db", "--classified-out", "x", "reads.fq"}, {}, 2, "taxsorter: --classified-out n'est pas porté\n"},
      {{"--report-minimizer-data", "reads.fq"}, {}, 2, "taxsorter: --report-minimizer-data n'est pas porté\n"},
      {{"reads.fq"}, {}, 255, "taxsorter: Must specify DB with either --db or $TAXSORTER_DEFAULT_DB\n"},
      {{"--db", "db", "reads.fq"},
       {{"TAXSORTER_DB_PATH", ""}},
       255,
       "taxsorter: unable to find db in $TAXSORTER_DB_PATH (\"\")\n"},
      {{"--db", "nodb", "reads.fq"}, {}, ENOENT, "taxsorter: unable to find nodb in $TAXSORTER_DB_PATH (undefined)\n"},
      // Found in the second folder after the first probe failed; the later check keeps that code.
      {{"--db", "db", "--paired", "a", "b", "c"},
       {{"TAXSORTER_DB_PATH", "missing:."}},
       ENOENT,
       "taxsorter: --paired requires positive and even number filenames\n"},
      {{"--db", "./db", "--confidence", "1.01", "reads.fq"},
       {},
       255,
       "taxsorter: confidence threshold must be no greater than 1\n"},
      {{"--db", "./db", "--confidence", "-0.01", "reads.fq"},
       {},
       255,
       "taxsorter: confidence threshold must be nonnegative\n"},
      // Not a number compares false both ways: it must still be refused, not classify with no threshold.
      {{"--db", "./db", "--confidence", "NaN", "reads.fq"},
       {},
       255,
       "taxsorter: confidence threshold must be a number from 0 to 1, not nan\n"},
      {{"--db", "./db", "--confidence", "nan", "reads.fq"},
       {},
       255,
       "taxsorter: confidence threshold must be a number from 0 to 1, not nan\n"},
      {{"--db", "./db", "--minimum-hit-groups", "-1", "reads.fq"},
       {},
       255,
       "taxsorter: minimum number of hit groups must be nonnegative\n"},
      {{"--db", "./db", "--gzip-compressed", "--bzip2-compressed", "reads.fq"},
       {},
       255,
       "taxsorter: can't use both gzip and bzip2 compression flags\n"},
      {{"--db", "./db", "bz.fq"}, {}, 2, "taxsorter: bzip2 n'est pas porté\n"},
      {{"--db", "./db", "absent.fq"}, {}, 2, "taxsorter: absent.fq: No such file or directory\n"},
      {{"--db", "./db", "reads.fq"},
       {{"ORVAN_STREAM_MEMORY_BYTES", "64M"}},
       2,
       "taxsorter: invalid ORVAN_STREAM_MEMORY_BYTES\n"},
      {{"--db", "./db", "reads.fq"},
       {{"ORVAN_STREAM_MEMORY_BYTES", "100000"}},
       2,
       "taxsorter: memory plan: Limit(\"memory budget too small for this thread count\")\n"},
      {{"--db", "./db", "--output", "reads.fq", "reads.fq"},
       {},
       2,
       "taxsorter: reads.fq: output is also an input (reads.fq)\n"},
      {{"--db", "./db", "--report", "db/hash.tsd", "reads.fq"},
       {},
       2,
       "taxsorter: db/hash.tsd: output is also an input (./db/hash.tsd)\n"},
      {{"--db", "./db", "--confidence", "x", "reads.fq"}, {}, 2, "For more information, try '--help'.\n"},
      // "--report=" is an empty report path, refused; it does not take the input after it.
      {{"--db", "./db", "--report=", "reads.fq"}, {}, 2, "For more information, try '--help'.\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = s.run_here(c.args, c.vars);
    EXPECT_EQ(o.status, c.status) << c.args[0] << " " << o.err;
    ASSERT_GE(o.err.size(), c.err_end.size()) << o.err;
    EXPECT_EQ(o.err.substr(o.err.size() - c.err_end.size()), c.err_end) << o.err;
  }
  // An unknown option is reported and dropped; its value then reads as an input.
  const Outcome unknown = s.run({"--db", "./db", "--foo", "bar", "reads.fq"});
  EXPECT_EQ(unknown.err.rfind("Unknown option: foo\n", 0), 0u) << unknown.err;
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("taxsorter: bar: No such file or directory"), std::string::npos);
}

// The confidence threshold's range is closed: 0 and 1 classify, the least step past either end
// is refused. At 1 a read all of whose k-mers hit its taxon is still called.
TEST(Program, ConfidenceAtTheEndsOfItsRange) {
  Scene s;
  const struct {
    const char* confidence;
    int status;
  } cases[] = {{"0", 0}, {"1", 0}, {"1.0000001", 255}, {"-0.0000001", 255}};
  for (const auto& c : cases) {
    const Outcome o = s.run_here({"--db", "./db", "--confidence", c.confidence, "reads.fq"});
    EXPECT_EQ(o.status, c.status) << c.confidence << " " << o.err;
    if (c.status != 0) continue;
    EXPECT_EQ(o.out.rfind("C\tr1\t562\t", 0), 0u) << c.confidence << " " << o.out;
    EXPECT_NE(o.out.find("U\tr2\t0\t"), std::string::npos) << c.confidence << " " << o.out;
  }
}

TEST(Program, DemoDatabaseWriterTakesNoOptionForAFolder) {
  Scene s;
  const std::string demodb = ORVAN_BINARY_DIR "/bin/taxsorter-demodb";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_start, err_start, refused_folder;
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: taxsorter-demodb FOLDER [READS_PER_TAXON]\n", "", "--help"},
      {{"-h"}, 0, "usage: taxsorter-demodb FOLDER [READS_PER_TAXON]\n", "", "-h"},
      {{"--force"}, 2, "", "taxsorter-demodb: unknown option --force\n", "--force"},
      {{"out", "--help"}, 0, "usage: taxsorter-demodb FOLDER [READS_PER_TAXON]\n", "", "out"},
      {{"out", "2x"}, 2, "", "taxsorter-demodb: READS_PER_TAXON must be a number, not \"2x\"\n", "out"},
  };
  for (const auto& c : cases) {
    const Outcome o = testing::run_program(c.args, {}, s.dir, s.dir.str(), demodb);
    EXPECT_EQ(o.status, c.status) << c.args[0] << " " << o.err;
    EXPECT_EQ(o.out.substr(0, c.out_start.size()), c.out_start) << o.out;
    EXPECT_EQ(o.err.substr(0, c.err_start.size()), c.err_start) << o.err;
    EXPECT_FALSE(fs::exists(s.dir.file(c.refused_folder))) << c.refused_folder;
  }
  const Outcome made = testing::run_program({"made", "1"}, {}, s.dir, s.dir.str(), demodb);
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(fs::exists(s.dir.file("made/hash.tsd")));
  EXPECT_TRUE(fs::exists(s.dir.file("made/demo_R1.fastq")));
}

// A symbolic link planted at a name the demo database writer makes in its folder (a database file
// or the reads) to a file outside is replaced by the new file: the outside file keeps its bytes
// (before, the database's files were opened through the link and written over, exit 0), and the
// database written is the one a clean folder gets.
TEST(Program, DemoDatabaseWriterReplacesLinksPlantedInItsFolder) {
  if (!dbwriter::demo_data_present()) GTEST_SKIP() << "demo data absent";
  const std::string demodb = ORVAN_BINARY_DIR "/bin/taxsorter-demodb";
  Scene s;
  ASSERT_EQ(testing::run_program({"clean", "1"}, {}, s.dir, s.dir.str(), demodb).status, 0);
  const char* names[] = {"opts.tsd", "taxo.tsd", "hash.tsd", "demo_R1.fastq", "demo_R2.fastq"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string folder = std::string("planted_") + name, victim = s.dir.file(folder + ".outside");
    spit(victim, "outside bytes\n");
    fs::create_directories(s.dir.file(folder));
    fs::create_symlink(victim, s.dir.file(folder + "/" + name));
    const Outcome o = testing::run_program({folder, "1"}, {}, s.dir, s.dir.str(), demodb);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(victim), "outside bytes\n");
    for (const char* made : names) {
      const std::string at = s.dir.file(folder + "/" + made);
      EXPECT_FALSE(fs::is_symlink(at)) << made;
      EXPECT_TRUE(slurp(at) == slurp(s.dir.file(std::string("clean/") + made))) << made;
    }
  }
}

// With an assembly examples' folder the demo database holds the Klebsiella taxa, built from its
// exact_match assembly: here a folder of that layout holding the first 30 kb of the real genome
// (the whole genome's build is taxsorter_realdata_tests'); a read cut from it is called
// Klebsiella pneumoniae, and a folder without the assembly is refused before anything is written.
TEST(Program, DemoDatabaseWriterAddsKlebsiellaFromAnExamplesFolder) {
  const std::string genome_file = ORVAN_SOURCE_DIR "/data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz";
  if (!dbwriter::demo_data_present() || !fs::exists(genome_file)) GTEST_SKIP() << "demo data absent";
  Scene s;
  const std::string demodb = ORVAN_BINARY_DIR "/bin/taxsorter-demodb";
  const Outcome missing = testing::run_program({"kp", "--kaptive"}, {}, s.dir, s.dir.str(), demodb);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err.rfind("taxsorter-demodb: --kaptive needs a folder\n", 0), 0u) << missing.err;
  EXPECT_FALSE(fs::exists(s.dir.file("kp")));

  const std::string kaptive = s.dir.file("examples package");
  const Outcome absent = testing::run_program({"--kaptive", kaptive, "kp"}, {}, s.dir, s.dir.str(), demodb);
  EXPECT_NE(absent.status, 0);
  EXPECT_NE(absent.err.find("exact_match.fasta.gz: No such file"), std::string::npos) << absent.err;
  EXPECT_FALSE(fs::exists(s.dir.file("kp")));

  auto reader = base::FastxReader::open(genome_file);
  base::SeqRecord contig;
  ASSERT_TRUE(reader.next(contig));
  ASSERT_GE(contig.seq.size(), 30000u);
  const fs::path examples = fs::path(kaptive) / "usr/share/doc/kaptive/examples";
  fs::create_directories(examples);
  std::string packed;
  base::gzip_member(">" + contig.name + "\n" + contig.seq.substr(0, 30000) + "\n", 6, packed);
  spit((examples / "exact_match.fasta.gz").string(), packed);
  const Outcome made = testing::run_program({"--kaptive", kaptive, "kp"}, {}, s.dir, s.dir.str(), demodb);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string read = contig.seq.substr(20000, 150);
  spit(s.dir.file("kp.fq"), "@kp_read\n" + read + "\n+\n" + std::string(read.size(), 'I') + "\n");
  const Outcome o = s.run({"--db", "kp", "-o", "kp.out", "--report", "kp.report", "kp.fq"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string out = slurp(s.dir.file("kp.out"));
  EXPECT_EQ(out.rfind("C\tkp_read\t573\t", 0), 0u) << out;
  const std::string report = slurp(s.dir.file("kp.report"));
  for (const char* row : {"\tG\t570\t    Klebsiella\n", "\tS\t573\t      Klebsiella pneumoniae\n"})
    EXPECT_NE(report.find(row), std::string::npos) << row << "\n" << report;
}

// Every file the demo database writer writes (the database's three and the reads) is checked
// against every file it reads, the assembly of the examples' folder included, and against each
// other, before anything is read: a link in the folder is refused naming both, and the assembly
// stays as it was (before, it was written over, exit 0).
TEST(Program, DemoDatabaseWriterRefusesToWriteOverWhatItReads) {
  if (!dbwriter::demo_data_present()) GTEST_SKIP() << "demo data absent";
  const std::string demodb = ORVAN_BINARY_DIR "/bin/taxsorter-demodb";
  const std::string assembly = "pkg/usr/share/doc/kaptive/examples/exact_match.fasta.gz";
  struct Case {
    std::string link, target;  // in the folder "kp"
    std::vector<std::string> args;
    std::string error;
  };
  const std::string over = ": refused, it would destroy the input\n";
  const Case cases[] = {
      {"hash.tsd",
       "../" + assembly,
       {"--kaptive", "pkg", "kp"},
       "the output kp/hash.tsd is the input " + assembly + over},
      {"taxo.tsd",
       "../" + assembly,
       {"--kaptive", "pkg", "kp"},
       "the output kp/taxo.tsd is the input " + assembly + over},
      {"demo_R1.fastq",
       "../" + assembly,
       {"--kaptive", "pkg", "kp", "1"},
       "the output kp/demo_R1.fastq is the input " + assembly + over},
      {"demo_R2.fastq",
       "demo_R1.fastq",
       {"kp", "1"},
       "the outputs kp/demo_R1.fastq and kp/demo_R2.fastq are the same file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    Scene s;
    fs::create_directories(s.dir.file("pkg/usr/share/doc/kaptive/examples"));
    std::string packed;
    base::gzip_member(">kp\n" + Scene::genome() + "\n", 6, packed);
    spit(s.dir.file(assembly), packed);
    fs::create_directories(s.dir.file("kp"));
    fs::create_symlink(c.target, s.dir.file("kp/" + c.link));
    const Outcome o = testing::run_program(c.args, {}, s.dir, s.dir.str(), demodb);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "taxsorter-demodb: " + c.error);
    EXPECT_EQ(slurp(s.dir.file(assembly)), packed);
    EXPECT_FALSE(fs::exists(s.dir.file("kp/opts.tsd")));
  }
}

TEST(Program, DatabaseFilesAndKinds) {
  Scene s;
  fs::remove(s.db + "/hash.tsd");
  Outcome o = s.run({"--db", "./db", "reads.fq"});
  EXPECT_EQ(o.status, ENOENT);
  EXPECT_EQ(o.err, "taxsorter: database (\"./db\") does not contain necessary file hash.tsd\n");

  Scene protein(false);
  o = protein.run({"--db", "db", "reads.fq"}, {{"TAXSORTER_DB_PATH", ":nowhere"}});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "Loading database information...\ntaxsorter: base protéique (recherche traduite) non portée\n");

  // A damaged opts.tsd is named with what is wrong in it, not met later as a memory plan that
  // cannot fit or as a protein database.
  struct Damage {
    std::uint64_t k, l;
    std::int32_t revcom;
    const char* what;
    std::uint64_t spaced_seed_mask = 0;
  };
  for (const Damage& d :
       {Damage{0x3f2a9c0011223344, 15, 1, "longueur de k-mer k = 4551621897512694596 (octets 0-7) hors de 15..128"},
        // One changed byte of k = 35 (0xDC in byte 0, 0xFF in byte 1): a k no read reaches.
        Damage{220, 31, 1, "longueur de k-mer k = 220 (octets 0-7) hors de 31..128"},
        Damage{65315, 31, 1, "longueur de k-mer k = 65315 (octets 0-7) hors de 31..128"},
        Damage{25, 0, 1, "longueur de minimiseur l = 0 (octets 8-15) hors de 1..31"},
        Damage{25, 40, 1, "longueur de minimiseur l = 40 (octets 8-15) hors de 1..31"},
        Damage{10, 15, 1, "longueur de k-mer k = 10 (octets 0-7) plus petite que l = 15"},
        Damage{25, 15, 7, "version du complément inverse 7 (octets 48-51) inconnue (0 ou 1)"},
        // One byte of an unmasked database changed: bit pairs that are not whole bases.
        Damage{35, 31, 1, "masque de graines espacées 0x0000001000000000 (octets 16-23) qui coupe une base en deux",
               0x0000001000000000},
        // Byte 22 set to 0x80, and byte 23 to 0x40 or 0x80 (the mask's top bits, above the l-mer):
        // half a base each.
        Damage{35, 31, 1, "masque de graines espacées 0x0080000000000000 (octets 16-23) qui coupe une base en deux",
               0x0080000000000000},
        Damage{35, 31, 1, "masque de graines espacées 0x4000000000000000 (octets 16-23) qui coupe une base en deux",
               0x4000000000000000},
        Damage{35, 31, 1, "masque de graines espacées 0x8000000000000000 (octets 16-23) qui coupe une base en deux",
               0x8000000000000000},
        // Byte 23 set to 0xC0: a whole base, above the l-mer; the mask keeps none of the l-mer's
        // (every read was unclassified).
        Damage{35, 31, 1,
               "masque de graines espacées 0xc000000000000000 (octets 16-23) qui ne garde aucune base des l-mers (l = "
               "31)",
               0xC000000000000000}}) {
    Scene damaged;
    DatabaseOptions opts;
    opts.k = d.k;
    opts.l = d.l;
    opts.revcom_version = d.revcom;
    opts.spaced_seed_mask = d.spaced_seed_mask;
    opts.dna_database = false;  // a zero byte where the damage reached
    dbwriter::write_file(damaged.db + "/opts.tsd", dbwriter::encode_opts(opts));
    damaged.drop_record();
    o = damaged.run({"--db", "db", "reads.fq"});
    EXPECT_EQ(o.status, 2) << d.what;
    EXPECT_EQ(o.err, std::string("Loading database information...\ntaxsorter: opts.tsd : ./db/opts.tsd endommagé : ") +
                         d.what + "\n");
  }

  // Their sound twins are read: version 0, and a mask of whole bases (its bits above the l-mer
  // have no effect).
  Scene masked;
  DatabaseOptions sound;
  sound.k = 25;
  sound.l = 15;
  sound.revcom_version = 0;
  sound.spaced_seed_mask = 0xF00000003FFFFF3FULL;
  dbwriter::build_database(
      masked.db, sound,
      {{0, 0, "", ""}, {0, 1, "root", "no rank"}, {1, 561, "Alpha", "genus"}, {2, 562, "Alpha one", "species"}},
      {{3, Scene::genome()}});
  o = masked.run({"--db", "db", "reads.fq"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.substr(0, o.out.find('\t', 2) + 5), "C\tr1\t562\t");
  // A negative version reaches the scanner as 0, and the scanner takes the low 8 bits of the
  // others: each run here is version 0's, byte for byte (byte 51 set to 0xFF, -3, and 0x7F000000).
  for (const std::int32_t stored : {-16777216, -3, 0x7F000000}) {
    SCOPED_TRACE(stored);
    std::string bytes = slurp(masked.db + "/opts.tsd");
    for (int i = 0; i < 4; ++i) bytes[48 + i] = static_cast<char>(static_cast<std::uint32_t>(stored) >> (8 * i));
    spit(masked.db + "/opts.tsd", bytes);
    masked.drop_record();
    const Outcome clamped = masked.run({"--db", "db", "reads.fq"});
    EXPECT_EQ(clamped.status, 0) << clamped.err;
    EXPECT_EQ(clamped.out, o.out);
  }

  // Every length from 16 bytes up is read: fields the file does not reach whole take their
  // defaults (the scene's own), and bytes from 52 on are not read. The bytes past the fields
  // read are set to what would be refused or change the run if they were (a mask cutting bases,
  // a version of 0x01010101), so each run shows what it read.
  const std::string written = slurp(Scene().db + "/opts.tsd");
  ASSERT_EQ(written.size(), 52u);
  const Outcome whole = Scene().run({"--db", "db", "reads.fq"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(whole.out.rfind("C\tr1\t562\t", 0), 0u) << whole.out;
  for (const std::size_t n : {16u, 17u, 30u, 47u, 48u, 50u, 51u, 52u, 56u, 57u, 64u}) {
    SCOPED_TRACE(n);
    Scene s2;
    const std::size_t read = n >= 52 ? 52 : n >= 48 ? 48 : 16;
    std::string bytes = written.substr(0, read);
    bytes.resize(n, '\x01');
    spit(s2.db + "/opts.tsd", bytes);
    s2.drop_record();
    o = s2.run({"--db", "db", "reads.fq"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, whole.out);
  }
  // Under 16 bytes there are no k and l: refused, naming the file.
  {
    Scene s2;
    spit(s2.db + "/opts.tsd", written.substr(0, 15));
    s2.drop_record();
    o = s2.run({"--db", "db", "reads.fq"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("opts.tsd"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("opts.tsd trop petit (15 bytes)"), std::string::npos) << o.err;
  }

  Scene bad;
  spit(bad.db + "/taxo.tsd", "NOTTAXO1" + std::string(40, '\0'));
  bad.drop_record();
  o = bad.run({"--db", "db", "reads.fq"}, {{"TAXSORTER_DEFAULT_DB", "unused"}});
  EXPECT_EQ(o.err,
            "Loading database information...\ntaxsorter: taxo.tsd : Invalid taxonomy file: bad magic (expected "
            "TSTAXDAT)\n");

  // A database file is read by position: a FIFO in its place (whose opening waited for a writer for
  // ever) or a device is refused unopened, a folder named as such.
  const std::string fifo =
      "a FIFO, whose bytes can be read only once, and this input is read more than once: give a "
      "regular file";
  const std::string device = "a character device, not a file (a device may never end)";
  const std::pair<const char*, std::string> special[] = {
      {"hash.tsd", "hash.tsd : I/O error: " + fifo},
      {"taxo.tsd", "taxo.tsd : I/O error: " + fifo},
      {"opts.tsd", "opts.tsd : " + fifo},
  };
  for (const auto& [file, message] : special) {
    Scene s2;
    fs::remove(s2.db + "/" + file);
    ASSERT_EQ(::mkfifo((s2.db + "/" + file).c_str(), 0600), 0);
    o = s2.run_bounded({"--db", "db", "reads.fq"});
    EXPECT_EQ(o.status, 2) << file;
    EXPECT_EQ(o.err, "Loading database information...\ntaxsorter: " + message + "\n");
    fs::remove(s2.db + "/" + file);
    fs::create_symlink("/dev/zero", s2.db + "/" + file);
    o = s2.run_bounded({"--db", "db", "reads.fq"});
    EXPECT_NE(o.err.find(device), std::string::npos) << o.err;
    fs::remove(s2.db + "/" + file);
    fs::create_directory(s2.db + "/" + file);
    o = s2.run({"--db", "db", "reads.fq"});
    EXPECT_NE(o.err.find("Is a directory"), std::string::npos) << o.err;
  }
}

// A database without its set's record is read on what its files say of themselves: a hash.tsd
// whose header no longer counts its cells (its capacity lowered, read with exit 0 and every read
// unclassified before; its count of occupied cells changed) is refused naming the file, whichever
// way the table is read. A header its loader refuses keeps the loader's words; the sound table
// is read.
TEST(Program, ATableHeaderThatDoesNotCountItsCellsIsRefusedWithoutARecord) {
  struct Damage {
    const char* what;
    void (*apply)(std::string& bytes);
    const char* said;
  };
  const Damage damages[] = {
      {"sound", [](std::string&) {}, nullptr},
      {"byte 0 flipped", [](std::string& b) { b[0] = static_cast<char>(~b[0]); }, "endommagé : son en-tête compte "},
      {"occupied count one more", [](std::string& b) { b[8] = static_cast<char>(b[8] + 1); },
       "endommagé : son en-tête compte "},
      {"capacity past the file", [](std::string& b) { b[5] = 1; },
       "taxsorter: hash.tsd : Invalid hash file format: file truncated : have "},
  };
  const std::map<std::string, std::string> roads[] = {{},
                                                      {{"ORVAN_EXPERIMENT_PROFILE", "A"}},
                                                      {{"ORVAN_EXPERIMENT_PROFILE", "C"}},
                                                      {{"ORVAN_EXPERIMENT_CACHE_BYTES", "1048576"}}};
  for (const Damage& d : damages) {
    for (const auto& vars : roads) {
      SCOPED_TRACE(std::string(d.what) + (vars.empty() ? "" : ", " + vars.begin()->second));
      Scene s;
      s.drop_record();
      std::string bytes = slurp(s.db + "/hash.tsd");
      d.apply(bytes);
      spit(s.db + "/hash.tsd", bytes);
      const Outcome o = s.run({"--db", "db", "reads.fq"}, vars);
      if (d.said == nullptr) {
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out.rfind("C\tr1\t562\t", 0), 0u) << o.out;
        continue;
      }
      EXPECT_EQ(o.status, 2) << o.err;
      EXPECT_EQ(o.out, "");
      if (std::string(d.said).starts_with("endommagé")) {
        EXPECT_NE(o.err.find("\ntaxsorter: hash.tsd : ./db/hash.tsd " + std::string(d.said)), std::string::npos)
            << o.err;
      } else if (vars.empty()) {
        EXPECT_NE(o.err.find(d.said), std::string::npos) << o.err;
      }
    }
  }
}

// Bytes past the last cell of hash.tsd, or past the rank block of taxo.tsd, are not the files':
// the run is the one without them, byte for byte, whichever way the table is read.
TEST(Program, DatabaseFilesWithBytesPastTheirEndsAreReadAsWithout) {
  struct Extra {
    const char* file;
    std::size_t bytes;
  };
  const Extra extras[] = {{"hash.tsd", 4}, {"hash.tsd", 4096}, {"taxo.tsd", 3}, {"taxo.tsd", 4096}};
  // The plain map, and the guarded, bounded and parallel readers of the experiment settings.
  const std::map<std::string, std::string> roads[] = {{},
                                                      {{"ORVAN_EXPERIMENT_PROFILE", "A"}},
                                                      {{"ORVAN_EXPERIMENT_PROFILE", "C"}},
                                                      {{"ORVAN_EXPERIMENT_CACHE_BYTES", "1048576"}}};
  for (const Extra& e : extras) {
    for (const auto& vars : roads) {
      SCOPED_TRACE(std::string(e.file) + ", " + std::to_string(e.bytes) + " bytes" +
                   (vars.empty() ? "" : ", " + vars.begin()->second));
      Scene s;
      const Outcome sound = s.run({"--db", "db", "--report", "sound.report", "reads.fq"}, vars);
      ASSERT_EQ(sound.status, 0) << sound.err;
      EXPECT_EQ(sound.out.rfind("C\tr1\t562\t", 0), 0u) << sound.out;
      std::string bytes = slurp(s.db + "/" + e.file);
      bytes.append(e.bytes, '\xA5');
      spit(s.db + "/" + e.file, bytes);
      // Padding made after the build, as by a builder that pads: the set is one made before records.
      s.drop_record();
      const Outcome o = s.run({"--db", "db", "--report", "longer.report", "reads.fq"}, vars);
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.out, sound.out);
      // The summary but for its timed line.
      const auto untimed = [](std::string err) {
        const std::size_t at = err.find(" processed in ");
        if (at != std::string::npos) err.erase(at, err.find('\n', at) - at);
        return err;
      };
      EXPECT_EQ(untimed(o.err), untimed(sound.err));
      EXPECT_EQ(slurp(s.dir.file("longer.report")), slurp(s.dir.file("sound.report")));
    }
  }
}

// hash.tsd is mapped, not copied: a run's own (anonymous) memory stays well under the table's
// size, with the table's pages the file's. The run is caught alive: its standard output is a pipe
// left unread once the first lines came, so it waits on it with its table loaded and in use (a
// copy of the table would by then be in its own memory whole, at load).
TEST(Program, TheTableIsMappedNotCopied) {
  Scene s;
  // The scene's minimizers in a table of 32 Mi cells (128 MiB), so that the copy would show.
  auto scanner = MinimizerScanner::with_params(25, 15, 0, kDefaultToggleMask, true);
  const std::string genome = Scene::genome();
  scanner.load_sequence({reinterpret_cast<const std::uint8_t*>(genome.data()), genome.size()});
  std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
  while (auto m = scanner.next_minimizer())
    if (!scanner.is_ambiguous()) entries.emplace_back(*m, 3);
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  const std::uint64_t capacity = std::uint64_t{32} << 20;
  dbwriter::write_file(s.db + "/hash.tsd", dbwriter::encode_hash(entries, capacity, 16));
  s.drop_record();
  const std::uint64_t table_bytes = fs::file_size(s.db + "/hash.tsd");
  // Lines of 2 kB: the 8 MB of them fill the pipe and the run's buffers long before the end.
  std::string reads;
  const std::string name(2000, 'n');
  for (int i = 0; i < 4000; ++i)
    reads += "@r" + std::to_string(i) + name + "\n" + genome.substr(10, 100) + "\n+\n" + std::string(100, 'I') + "\n";
  spit(s.dir.file("many.fq"), reads);

  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const std::string err_path = s.dir.file("mapped.err");
  const pid_t pid =
      start_program(kProgram, {"--db", "db", "--threads", "1", "many.fq"}, {{"ORVAN_STREAM_MEMORY_BYTES", "16777216"}},
                    s.dir.str(), {.file = "", .fd = out[1], .other = out[0]}, err_path);
  ASSERT_NE(pid, 0);
  ::close(out[1]);
  std::string got(4096, '\0');
  ASSERT_GT(::read(out[0], got.data(), got.size()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string status = slurp(proc + "/status"), maps = slurp(proc + "/maps");
  const std::string rollup = slurp(proc + "/smaps_rollup");
  for (ssize_t n; (n = ::read(out[0], got.data(), got.size())) > 0;) {
  }
  ::close(out[0]);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << slurp(err_path);
  EXPECT_NE(slurp(err_path).find("4000 sequences classified"), std::string::npos) << slurp(err_path);

  // A field of status or smaps_rollup in bytes ("Name:   1234 kB").
  const auto kib = [](const std::string& text, const std::string& field) -> std::uint64_t {
    const std::size_t at = text.find("\n" + field + ":");
    if (at == std::string::npos) return UINT64_MAX;
    return std::stoull(text.substr(at + field.size() + 2)) * 1024;
  };
  const std::uint64_t anon = kib(status, "RssAnon"), dirty = kib(rollup, "Private_Dirty");
  ASSERT_NE(anon, UINT64_MAX) << status;
  ASSERT_NE(dirty, UINT64_MAX) << rollup;
  // A copy of the table would make all of it the process's own memory. The address sanitizer's
  // shadow and quarantine add tens of megabytes of their own, so its build is given half.
#if defined(__SANITIZE_ADDRESS__)
  const std::uint64_t own_limit = table_bytes / 2;
#else
  const std::uint64_t own_limit = table_bytes / 4;
#endif
  EXPECT_LT(anon, own_limit) << status;
  EXPECT_LT(dirty, own_limit) << rollup;
  EXPECT_NE(maps.find(s.db.substr(s.db.rfind('/')) + "/hash.tsd"), std::string::npos) << maps;
}

// taxsorter-build killed at each of its renames (the switch's record, each file's, the record
// marked done) and removals leaves a database that the next reader reads whole: the old one while
// the switch is not marked done, the new one once it is, never refused as damaged; the next build
// settles what is
// left and gives the new one, nothing of the killed run left in the folder. A reader that may only
// traverse the folder (mode 711, another user: where this runs as the super-user) cannot settle the
// switch: it reads the same set, says so, and changes nothing.
TEST(Program, ABuildKilledAtEachRenameLeavesADatabaseThatReads) {
  if (std::system("strace -f -qqq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  TempDir dir("killed_build");
  const std::string genome = Scene::genome();
  std::string other;
  for (std::uint64_t x = 11; other.size() < 2000;) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    other.push_back("ACGT"[x >> 62]);
  }
  spit(dir.file("a.fa"), ">a\n" + genome + "\n");
  spit(dir.file("b.fa"), ">b\n" + other + "\n");
  spit(dir.file("taxonomy.tsv"),
       "1\t1\tno rank\troot\n561\t1\tgenus\tAlpha\n562\t561\tspecies\tAlpha one\n"
       "563\t561\tspecies\tAlpha two\n");
  spit(dir.file("old.tsv"), "562\ta.fa\n");
  spit(dir.file("new.tsv"), "562\ta.fa\n563\tb.fa\n");
  std::string reads;
  for (int i = 0; i < 20; ++i)
    reads += "@r" + std::to_string(i) + "\n" + (i % 2 ? other : genome).substr(i * 50, 100) + "\n+\n" +
             std::string(100, 'I') + "\n";
  spit(dir.file("reads.fq"), reads);
  fs::create_directory(dir.file("out"));
  fs::permissions(dir.file("out"), fs::perms::all);
  fs::permissions(dir.str(), fs::perms::all);
  const std::string build = std::string(ORVAN_BINARY_DIR) + "/bin/taxsorter-build", sh = "cd '" + dir.str() + "' && ";
  const auto run = [&](const std::string& line) { return std::system((sh + line).c_str()); };
  // The leak checker of a sanitized build stops a traced process: the traced runs go without it.
  // The tracer stops the program at the traced calls only (a seccomp filter); the kills go through
  // the build's own tracer, which does too (strace kills only when it stops at every call, and the
  // run it holds back stops at every call too).
  const std::string held = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qqq ";
  const std::string traced = held + "--seccomp-bpf ";
  const std::string killed = orvan::base::testing::kill_at_call_prefix();
  const auto rebuild_old = [&] {
    fs::remove_all(dir.file("db"));
    ASSERT_EQ(run(build + " taxonomy.tsv old.tsv db >/dev/null 2>&1"), 0);
  };
  const std::string writer = build + " taxonomy.tsv new.tsv db >/dev/null 2>&1";
  // The reader's result: its status and its report.
  const auto read = [&](const std::string& as) {
    const int status = run(as + kProgram + " --db db --report out/report.txt reads.fq >out/calls.txt 2>out/said.txt");
    return std::make_pair(status, slurp(dir.file("out/report.txt")) + slurp(dir.file("out/calls.txt")));
  };
  rebuild_old();
  const auto old_result = read("");
  ASSERT_EQ(old_result.first, 0) << slurp(dir.file("out/said.txt"));
  ASSERT_EQ(run(traced + "-o trace -e trace=rename,renameat,renameat2,unlink,unlinkat " + writer), 0);
  const auto new_result = read("");
  ASSERT_EQ(new_result.first, 0);
  ASSERT_NE(old_result, new_result);
  // The calls to kill at, counted as the tracer counts them (failed calls too).
  std::map<std::string, int> calls;
  for (std::istringstream lines(slurp(dir.file("trace"))); std::getline(lines, reads);)
    for (const char* call : {"rename", "renameat", "renameat2", "unlink", "unlinkat"})
      if (reads.find(std::string(" ") + call + "(") != std::string::npos) ++calls[call];
  ASSERT_GE(calls["rename"] + calls["renameat"] + calls["renameat2"], 4);
  // Another user, where this runs as the super-user, reaching the program, the reads and "out".
  std::string other_user;
  if (::geteuid() == 0 &&
      std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'test -x \"$1\" -a -r \"$2\"' reach " +
                   kProgram + " '" + dir.file("reads.fq") + "' 2>/dev/null")
                      .c_str()) == 0)
    other_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const auto listing = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.file("db"))) names.insert(e.path().filename().string());
    return names;
  };
  int before_done = 0, done = 0;
  for (const auto& [call, count] : calls)
    for (int k = 1; k <= count; ++k) {
      SCOPED_TRACE("killed at " + call + " " + std::to_string(k));
      rebuild_old();
      EXPECT_NE(run(killed + "-o /dev/null " + call + " " + std::to_string(k) + " -- " + writer), 0);
      const bool pending = fs::exists(dir.file("db/tsd.pending"));
      const bool marked_done = pending && slurp(dir.file("db/tsd.pending")).ends_with("\ndone\n");
      (marked_done ? done : before_done) += pending;
      const auto& expected = marked_done ? new_result : old_result;
      if (!other_user.empty() && pending) {
        const auto left = listing();
        fs::permissions(dir.file("db"), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const auto got = read(other_user);
        fs::permissions(dir.file("db"),
                        fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read | fs::perms::others_exec);
        const std::string said = slurp(dir.file("out/said.txt"));
        EXPECT_EQ(got, expected) << said;
        EXPECT_NE(said.find("a switch of its files was killed before its end, and this command may not settle it"),
                  std::string::npos)
            << said;
        EXPECT_EQ(listing(), left) << "the reader that may not write the folder changed it";
      }
      const auto got = read("");
      EXPECT_EQ(got, expected) << slurp(dir.file("out/said.txt"));
      EXPECT_FALSE(fs::exists(dir.file("db/tsd.pending")));
      ASSERT_EQ(run(writer), 0);
      EXPECT_EQ(read(""), new_result);
      EXPECT_EQ(listing(), (std::set<std::string>{"hash.tsd", "opts.tsd", "taxo.tsd", "tsd.set.sha256"}));
    }
  // Killed from its first file's rename to the rename that marks its record done, the switch is
  // rolled back; killed while it removes the old files' second names, it is finished.
  EXPECT_GE(before_done, 5);
  EXPECT_GE(done, 1);
  if (other_user.empty()) return;
  // A build held back at its third rename (a file's, the switch under way): the reader that may
  // only traverse the folder waits for the switch's end and reads the new database.
  rebuild_old();
  fs::permissions(dir.file("db"), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const int met = run("(" + held + "-o held -e trace=rename -e inject=rename:delay_enter=1000000:when=3 " + writer +
                      " & timeout 10 sh -c 'until [ \"$(grep -c \"rename(\" held 2>/dev/null)\" -ge 3 ]; do sleep "
                      "0.005; done' && " +
                      other_user + kProgram +
                      " --db db --report out/report.txt reads.fq >out/calls.txt 2>out/said.txt; s=$?; wait; exit $s)");
  fs::permissions(dir.file("db"),
                  fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read | fs::perms::others_exec);
  const std::string said = slurp(dir.file("out/said.txt"));
  EXPECT_EQ(std::make_pair(met, slurp(dir.file("out/report.txt")) + slurp(dir.file("out/calls.txt"))), new_result)
      << said;
  EXPECT_NE(said.find("another taxsorter command is switching the files of this database; waiting for it to end"),
            std::string::npos)
      << said;
}

// taxsorter-build's line per genome must reach its standard output: into a full device the build
// fails naming the standard output and the database already in the folder stays as it was (the
// lines are written before the switch). Into a file, the lines are there and the new database too.
TEST(Program, ABuildWhoseLinesCannotBeWrittenLeavesTheDatabase) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir("build_full");
  spit(dir.file("a.fa"), ">a\n" + Scene::genome() + "\n");
  spit(dir.file("b.fa"), ">b\n" + Scene::genome().substr(0, 1500) + "ACGTTGCA" + "\n");
  spit(dir.file("taxonomy.tsv"), "1\t1\tno rank\troot\n561\t1\tgenus\tAlpha\n562\t561\tspecies\tAlpha one\n");
  spit(dir.file("old.tsv"), "562\ta.fa\n");
  spit(dir.file("new.tsv"), "561\tb.fa\n");
  const std::string build = "cd '" + dir.str() + "' && " + ORVAN_BINARY_DIR + "/bin/taxsorter-build taxonomy.tsv ";
  ASSERT_EQ(std::system((build + "old.tsv db >/dev/null 2>said.txt").c_str()), 0) << slurp(dir.file("said.txt"));
  const auto files = [&] {
    std::map<std::string, std::string> bytes;
    for (const auto& e : fs::directory_iterator(dir.file("db"))) bytes[e.path().filename()] = slurp(e.path());
    return bytes;
  };
  const auto old_files = files();
  const int status = std::system((build + "new.tsv db >/dev/full 2>said.txt").c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
  EXPECT_NE(slurp(dir.file("said.txt")).find("standard output"), std::string::npos) << slurp(dir.file("said.txt"));
  EXPECT_EQ(files(), old_files);
  ASSERT_EQ(std::system((build + "new.tsv db >lines.txt 2>said.txt").c_str()), 0) << slurp(dir.file("said.txt"));
  EXPECT_EQ(slurp(dir.file("lines.txt")), "561\t./b.fa\t1 sequences\t1508 bases\n");
  EXPECT_NE(files(), old_files);
}

// A table changed under a running classification ends it with one line naming the file, never
// with a signal or with exit 0 and other calls: cut short (the next lookup past its new end
// faults; with four workers faulting side by side, still one line), or rewritten in place with
// zeros (the same size: found by the check at the end), also with its time of modification put
// back (its change time shows it). The reads come through a FIFO, which the run opens once the
// table is mapped; the change is made then, between two halves of the reads. The unchanged twin
// classifies every read, and so does one whose table was renamed and named back (its change time
// moved, its content did not). A database without its set's record is read again for what it says
// of itself: a hard link made to its table or its mode changed moves the change time alone and the
// run ends as the unchanged one, while the table rewritten with zeros, its time put back, is found.
TEST(Program, ATableChangedUnderTheRunEndsItNamingTheFile) {
  struct Change {
    const char* what;
    void (*apply)(const std::string& table);
    int status;
    const char* said;
    const char* threads = "1";
    bool record = true;
  };
  static constexpr auto zeros = [](const std::string& t) {
    const int fd = ::open(t.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string zeros(fs::file_size(t) - 32, '\0');
    ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 32), static_cast<ssize_t>(zeros.size()));
    ::close(fd);
  };
  static constexpr const char* kCut =
      "\ntaxsorter: hash.tsd : ./db/hash.tsd a été raccourci pendant la classification (lu au-delà de sa nouvelle "
      "fin) : classification abandonnée\n";
  static constexpr const char* kChanged =
      "\ntaxsorter: hash.tsd : ./db/hash.tsd a changé pendant la classification (sa taille, sa date de "
      "modification ou sa date de changement n'est plus celle de son ouverture) : classification abandonnée\n";
  static constexpr auto zeros_time_kept = [](const std::string& t) {
    struct stat before {};
    ASSERT_EQ(::stat(t.c_str(), &before), 0);
    zeros(t);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, t.c_str(), times, 0), 0);
  };
  // Two neighbouring occupied cells that differ swapped: the header and the count of occupied
  // cells kept, the table's content not.
  static constexpr auto swapped_time_kept = [](const std::string& t) {
    struct stat before {};
    ASSERT_EQ(::stat(t.c_str(), &before), 0);
    std::string bytes = slurp(t);
    const std::uint64_t mask = (std::uint64_t{1} << static_cast<unsigned char>(bytes[24])) - 1;
    const auto cell = [&](std::size_t i) {
      std::uint32_t v = 0;
      for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[32 + 4 * i + k]);
      return v;
    };
    std::size_t i = 0;
    while (32 + 4 * (i + 2) <= bytes.size() && !((cell(i) & mask) && (cell(i + 1) & mask) && cell(i) != cell(i + 1))) ++i;
    ASSERT_LE(32 + 4 * (i + 2), bytes.size());
    std::swap_ranges(bytes.begin() + 32 + 4 * i, bytes.begin() + 36 + 4 * i, bytes.begin() + 36 + 4 * i);
    const int fd = ::open(t.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, t.c_str(), times, 0), 0);
  };
  static constexpr const char* kAll = "  400 sequences classified (100.00%)\n";
  const Change changes[] = {
      {"unchanged", [](const std::string&) {}, 0, "  400 sequences classified (100.00%)\n"},
      {"renamed and named back",
       [](const std::string& t) {
         fs::rename(t, t + ".away");
         fs::rename(t + ".away", t);
       },
       0, "  400 sequences classified (100.00%)\n"},
      {"cut short", [](const std::string& t) { fs::resize_file(t, 32); }, 2, kCut},
      {"cut short, four workers", [](const std::string& t) { fs::resize_file(t, 32); }, 2, kCut, "4"},
      {"rewritten with zeros", [](const std::string& t) { zeros(t); }, 2, kChanged},
      {"rewritten with zeros, its time put back", zeros_time_kept, 2, kChanged},
      {"no record, unchanged", [](const std::string&) {}, 0, kAll, "1", false},
      {"no record, a hard link made", [](const std::string& t) { fs::create_hard_link(t, t + ".link"); }, 0, kAll, "1",
       false},
      {"no record, its mode changed",
       [](const std::string& t) { fs::permissions(t, fs::perms::owner_read | fs::perms::owner_write); }, 0, kAll, "1",
       false},
      {"no record, rewritten with zeros, its time put back", zeros_time_kept, 2, kChanged, "1", false},
      {"no record, two cells swapped, its time put back", swapped_time_kept, 2, kChanged, "1", false},
  };
  const std::string genome = Scene::genome();
  std::string reads;
  for (int i = 0; i < 400; ++i)
    reads += "@r" + std::to_string(i) + "\n" + genome.substr(i * 4, 100) + "\n+\n" + std::string(100, 'I') + "\n";
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    Scene s;
    // A table of many pages (64 Ki cells), so that a lookup past a cut lands past the last page.
    auto scanner = MinimizerScanner::with_params(25, 15, 0, kDefaultToggleMask, true);
    scanner.load_sequence({reinterpret_cast<const std::uint8_t*>(genome.data()), genome.size()});
    std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
    while (auto m = scanner.next_minimizer())
      if (!scanner.is_ambiguous()) entries.emplace_back(*m, 3);
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    dbwriter::write_file(s.db + "/hash.tsd", dbwriter::encode_hash(entries, std::uint64_t{1} << 16, 16));
    // The set's record of its files as they are now, as the database's writer makes it.
    std::vector<base::SetRecord::Entry> record;
    for (const char* name : {"opts.tsd", "taxo.tsd", "hash.tsd"})
      record.push_back({name, base::sha256_file(s.db + "/" + name)});
    spit(s.db + "/" + kSetRecordName, base::SetRecord(record).text());
    if (!c.record) s.drop_record();
    const std::string fifo = s.dir.file("reads.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string err_path = s.dir.file("changed.err");
    const pid_t pid = start_program(kProgram, {"--db", "db", "--threads", c.threads, "reads.fifo"}, {}, s.dir.str(),
                                    {.file = s.dir.file("changed.out")}, err_path);
    ASSERT_NE(pid, 0);
    // The FIFO has a reader once the run opens its input, after the table is mapped.
    int fd = -1, st = 0;
    bool ended = false;
    while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO)
      if (waitpid(pid, &st, WNOHANG) == pid) {
        ended = true;
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    ASSERT_FALSE(ended) << slurp(err_path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fcntl(fd, F_SETFL, 0), 0);
    const std::size_t half = reads.find('@', reads.size() / 2);
    // A run that ended meanwhile leaves the rest unread: that write fails, and the run says why.
    ::signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] ssize_t sent = ::write(fd, reads.data(), half);
    c.apply(s.db + "/hash.tsd");
    sent = ::write(fd, reads.data() + half, reads.size() - half);
    ::close(fd);
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ::signal(SIGPIPE, SIG_DFL);
    const std::string said = slurp(err_path);
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st) << "\n" << said;
    EXPECT_EQ(WEXITSTATUS(st), c.status) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find(c.said), said.rfind(c.said)) << "said twice:\n" << said;
  }
}

// A database's files carry the record of their set: a byte changed in the names block of taxo.tsd
// (other names on the same taxa, with exit 0, before), a hash.tsd whose capacity was lowered, or
// an opts.tsd of another version is refused naming the file, whichever way the table is read, as
// is a damaged record, naming it. A database made before records is read as it always was.
TEST(Program, FilesThatDisagreeWithTheirSetRecordAreRefused) {
  struct Damage {
    const char* file;
    const char* what;
    void (*apply)(std::string& bytes);
  };
  const Damage damages[] = {
      // The second byte of the name block (32 + 56 x 4 nodes): "root" becomes "Root".
      {"taxo.tsd", "a letter of a name", [](std::string& b) { b[32 + 56 * 4 + 1] = 'R'; }},
      {"hash.tsd", "capacity lowered", [](std::string& b) { b[0] = static_cast<char>(b[0] - 1); }},
      {"opts.tsd", "another minimizer length", [](std::string& b) { b[8] = 14; }},
  };
  const std::map<std::string, std::string> roads[] = {{},
                                                      {{"ORVAN_EXPERIMENT_PROFILE", "A"}},
                                                      {{"ORVAN_EXPERIMENT_PROFILE", "C"}},
                                                      {{"ORVAN_EXPERIMENT_CACHE_BYTES", "1048576"}}};
  for (const Damage& d : damages) {
    for (const auto& vars : roads) {
      SCOPED_TRACE(std::string(d.file) + ", " + d.what + (vars.empty() ? "" : ", " + vars.begin()->second));
      Scene s;
      std::string bytes = slurp(s.db + "/" + d.file);
      d.apply(bytes);
      spit(s.db + "/" + d.file, bytes);
      const Outcome o = s.run({"--db", "db", "reads.fq"}, vars);
      EXPECT_EQ(o.status, 2) << o.err;
      EXPECT_EQ(o.out, "");
      EXPECT_NE(
          o.err.find("taxsorter: " + std::string(d.file) + " : ./db/" + d.file +
                     " endommagé : pas du même jeu que les autres fichiers de la base (son empreinte SHA-256 "
                     "diffère de celle que ./db/tsd.set.sha256 tient pour lui : un fichier d'une autre version)\n"),
          std::string::npos)
          << o.err;
    }
  }
  // The record as the writer makes it: each file's digest and name, one a line.
  Scene s;
  std::string lines;
  for (const char* file : {"opts.tsd", "taxo.tsd", "hash.tsd"})
    lines += base::sha256_file(s.db + "/" + file) + "  " + file + "\n";
  EXPECT_EQ(slurp(s.db + "/tsd.set.sha256"), lines);
  // A damaged record, or one that leaves a file out, refuses the database.
  const std::pair<std::string, std::string> records[] = {
      {"", "taxsorter: tsd.set.sha256 : ./db/tsd.set.sha256 endommagé : empty (a record lists the files of its set)\n"},
      {lines.substr(0, 20), "taxsorter: tsd.set.sha256 : ./db/tsd.set.sha256 endommagé : line 1: no line end"},
      {lines.substr(lines.find('\n') + 1),
       "taxsorter: opts.tsd : ./db/opts.tsd endommagé : ./db/tsd.set.sha256 ne le compte pas parmi les fichiers de "
       "la base\n"},
  };
  for (const auto& [text, message] : records) {
    spit(s.db + "/tsd.set.sha256", text);
    const Outcome o = s.run({"--db", "db", "reads.fq"});
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
  }
  spit(s.db + "/tsd.set.sha256", lines);
  EXPECT_EQ(s.run({"--db", "db", "reads.fq"}).status, 0);
  // Made before records: the changed name is read, as it was.
  s.drop_record();
  std::string taxo = slurp(s.db + "/taxo.tsd");
  damages[0].apply(taxo);
  spit(s.db + "/taxo.tsd", taxo);
  const Outcome old = s.run({"--db", "db", "--report", "report.txt", "reads.fq"});
  EXPECT_EQ(old.status, 0) << old.err;
  EXPECT_NE(slurp(s.dir.file("report.txt")).find("Root"), std::string::npos);
}

// The thread count: -t, else the program's own variable, else the engine's pool count, else
// one; never more than the cores the run may use.
TEST(Program, ThreadsFromTheOptionOrTheEnginesPoolCount) {
  Scene s;
  const auto cores = static_cast<std::uint64_t>(base::allowed_cores());
  struct Case {
    std::vector<std::string> extra;
    std::map<std::string, std::string> vars;
    std::uint64_t threads;
  };
  const std::vector<Case> cases = {
      {{}, {}, 1},
      {{}, {{"ORVAN_POOL_THREADS", "2"}}, std::min<std::uint64_t>(2, cores)},
      {{"-t", "1"}, {{"ORVAN_POOL_THREADS", "2"}}, 1},
      {{}, {{"ORVAN_POOL_THREADS", "2"}, {"TAXSORTER_NUM_THREADS", "1"}}, 1},
      {{}, {{"ORVAN_POOL_THREADS", "zwei"}}, 1},
      {{"-t", "100000"}, {}, cores},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--db", "db", "-o", "-"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back("reads.fq");
    auto vars = c.vars;
    vars.emplace("ORVAN_STREAM_PLAN", "1");
    const Outcome o = s.run(args, vars);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("[ORVAN stream plan] Plan { threads: " + std::to_string(c.threads) + ", "), std::string::npos)
        << c.threads << "\n"
        << o.err;
  }
}

TEST(Program, ARunAndItsOutputs) {
  Scene s;
  spit(s.dir.file("old.txt"), "kept");
  const Outcome o = s.run({"--db", "db", "-o", "old.txt", "--report", "r.txt", "--report-mpa", "m.txt", "-t", "2",
                           "--use-names", "reads.fq"},
                          {{"ORVAN_STREAM_PLAN", "1"}});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");
  const std::string lines = slurp(s.dir.file("old.txt"));
  EXPECT_EQ(lines.rfind("C\tr1\tAlpha one (taxid 562)\t100\t562:76\n", 0), 0u) << lines;
  EXPECT_NE(lines.find("U\tr2\tunclassified (taxid 0)\t80\t0:56\n"), std::string::npos) << lines;
  EXPECT_EQ(slurp(s.dir.file("r.txt")),
            " 50.00\t1\t1\tU\t0\tunclassified\n"
            " 50.00\t1\t0\tR\t1\troot\n"
            " 50.00\t1\t0\tG\t561\t  Alpha\n"
            " 50.00\t1\t1\tS\t562\t    Alpha one\n");
  EXPECT_EQ(slurp(s.dir.file("m.txt")), "g__Alpha\t1\ng__Alpha|s__Alpha one\t1\n");
  // Two threads asked, never more than the cores the run may use.
  const std::string planned = std::to_string(std::min<std::uint64_t>(2, base::allowed_cores()));
  EXPECT_NE(o.err.find("[ORVAN stream plan] Plan { threads: " + planned + ", "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("[ORVAN stream stats] Stats { batches: 1, "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("\n2 sequences (0.00 Mbp) processed in "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("  1 sequences classified (50.00%)\n  1 sequences unclassified (50.00%)\n"), std::string::npos);
  for (const auto& e : fs::directory_iterator(s.dir.str()))
    EXPECT_EQ(e.path().filename().string().find("orvan-partial"), std::string::npos) << e.path();

  // Lines on standard output; "-" discards them; the mpa style replaces the standard report.
  EXPECT_EQ(s.run({"--db", "db", "--use-names", "reads.fq"}).out, lines);
  const Outcome quiet = s.run({"--db", "db", "-o", "-", "--report", "r2.txt", "--use-mpa-style", "reads.fq"});
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(slurp(s.dir.file("r2.txt")), "g__Alpha\t1\ng__Alpha|s__Alpha one\t1\n");
}

TEST(Program, FailedOrEmptyRunsLeaveFilesAlone) {
  Scene s;
  spit(s.dir.file("out.txt"), "before");
  spit(s.dir.file("empty.fq"), "");
  // No sequence: a failure, the old file untouched and no report that would pass for a result.
  Outcome o = s.run({"--db", "db", "-o", "out.txt", "--report", "r.txt", "empty.fq"});
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_NE(o.err.find("taxsorter: no sequence read from empty.fq: nothing classified\n"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("nan"), std::string::npos) << o.err;
  EXPECT_EQ(slurp(s.dir.file("out.txt")), "before");
  EXPECT_FALSE(fs::exists(s.dir.file("r.txt")));

  // Lines written, then the second input fails: nothing published, no temporary left.
  o = s.run({"--db", "db", "-o", "out.txt", "--report", "r3.txt", "reads.fq", "absent.fq"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(slurp(s.dir.file("out.txt")), "before");
  EXPECT_FALSE(fs::exists(s.dir.file("r3.txt")));
  for (const auto& e : fs::directory_iterator(s.dir.str()))
    EXPECT_EQ(e.path().filename().string().find("orvan-partial"), std::string::npos) << e.path();
}

// A damaged input stops the run with status 2 and names the file and record: classifying the
// reads before the damage would report a damaged input as a complete one.
TEST(Program, DamagedInputsAreErrors) {
  Scene s;
  const std::string reads = slurp(s.dir.file("reads.fq"));
  const std::string one = reads.substr(0, reads.find("@r2"));
  spit(s.dir.file("cut.fq"), reads.substr(0, reads.size() - 10));
  spit(s.dir.file("long.fq"), one + "@r2\nACGT\n+\nIIIII\n");
  spit(s.dir.file("one.fq"), one);
  spit(s.dir.file("mid.fq"), reads + "@id\nACG\n");
  // Bytes that hold no FASTA or FASTQ text; random bytes hold '>' and '@' by chance.
  std::string noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < 4096; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  ASSERT_NE(noise.find('>'), std::string::npos);
  spit(s.dir.file("noise.bin"), noise);
  spit(s.dir.file("zeros.bin"), std::string(4096, '\0'));
  spit(s.dir.file("reads.fq.zst"), std::string("\x28\xb5\x2f\xfd", 4) + noise.substr(0, 100));
  spit(s.dir.file("reads.fq.xz"), std::string("\xfd"
                                              "7zXZ\0",
                                              6) +
                                      noise.substr(0, 100));
  spit(s.dir.file("reads.fq.gz"), std::string(base::empty_gzip()));
  spit(s.dir.file("text.txt"), "no record here\njust words\n");
  std::string packed;
  base::gzip_member(reads, 6, packed);
  spit(s.dir.file("reads.gz"), packed);
  struct Case {
    std::vector<std::string> inputs;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"noise.bin"}, "taxsorter: noise.bin: not FASTA or FASTQ text (binary byte 0x"},
      {{"zeros.bin"}, "taxsorter: zeros.bin: not FASTA or FASTQ text (binary byte 0x00 at offset 0)"},
      {{"reads.fq.zst"},
       "taxsorter: reads.fq.zst: zstd-compressed, which taxsorter does not read (plain or gzip only)"},
      {{"reads.fq.xz"}, "taxsorter: reads.fq.xz: xz-compressed"},
      {{"reads.fq", "reads.fq.gz"}, "taxsorter: reads.fq.gz: gzip-compressed, but the first input is not"},
      // The other order is refused as plainly, before any read is classified.
      {{"--paired", "reads.gz", "reads.fq"},
       "taxsorter: reads.fq: not gzip-compressed, but the first input is (the first input's compression holds for "
       "every input)"},
      {{"reads.gz", "text.txt"}, "taxsorter: text.txt: not gzip-compressed, but the first input is"},
      // With the flag, gzip is the caller's claim for every input: the decoder's word stands.
      {{"--gzip-compressed", "reads.gz", "reads.fq"}, "reads.fq: invalid gzip data: incorrect header check"},
      {{"reads.fq.gz"}, "taxsorter: no sequence read from reads.fq.gz: nothing classified"},
      {{"text.txt"}, "taxsorter: no sequence read from text.txt: nothing classified"},
      {{"cut.fq"}, "cut.fq: record 2: truncated record (quality shorter than the sequence)"},
      {{"long.fq"}, "long.fq: record 2: quality longer than the sequence"},
      {{"mid.fq"}, "mid.fq: record 3: truncated record (no '+' line after its sequence)"},
      {{"--paired", "reads.fq", "one.fq"}, "one.fq: mate input ends after record 1 while reads.fq goes on"},
      {{"--paired", "one.fq", "reads.fq"}, "one.fq: mate input ends after record 1 while reads.fq goes on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args{"--db", "db", "-o", "out.txt", "--report", "r.txt"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const Outcome o = s.run(args);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(s.dir.file("out.txt")));
    EXPECT_FALSE(fs::exists(s.dir.file("r.txt")));
  }
  // Equal mate files still classify as pairs.
  const Outcome ok = s.run({"--db", "db", "-o", "out.txt", "--paired", "reads.fq", "reads.fq"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  // A gzip first input with gzip mates, or with an empty later input (no record), still classifies.
  spit(s.dir.file("empty.fq"), "");
  for (const std::vector<std::string>& inputs :
       {std::vector<std::string>{"--paired", "reads.gz", "reads.gz"}, {"reads.gz", "empty.fq"}}) {
    std::vector<std::string> args{"--db", "db", "-o", "out.txt"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const Outcome o = s.run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("2 sequences ("), std::string::npos) << o.err;
  }
}

// A device is refused by name, unread; a FIFO fed once is read once, to its end, as the file would be.
// Both sides of the FIFO are bounded in time, so that a run that waits does not hold the suite.
TEST(Program, SpecialInputsAreRefusedOrReadOnce) {
  Scene s;
  const Outcome device = s.run_bounded({"--db", "db", "-o", "out.txt", "/dev/zero"});
  EXPECT_EQ(device.status, 2);
  EXPECT_NE(device.err.find("taxsorter: /dev/zero: a character device, not a file (a device may never end)"),
            std::string::npos)
      << device.err;
  ASSERT_EQ(::mkfifo(s.dir.file("fed.fq").c_str(), 0600), 0);
  const std::string cmd = "cd '" + s.dir.str() + "' && { timeout 20 '" + kProgram +
                          "' --db db -o fifo.txt fed.fq 2>err.txt & timeout 20 sh -c 'cat reads.fq > fed.fq'; "
                          "wait $!; }";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc << slurp(s.dir.file("err.txt"));
  ASSERT_EQ(s.run({"--db", "db", "-o", "file.txt", "reads.fq"}).status, 0);
  std::string fed = slurp(s.dir.file("fifo.txt")), file = slurp(s.dir.file("file.txt"));
  EXPECT_EQ(std::count(fed.begin(), fed.end(), '\n'), 2);
  EXPECT_EQ(fed, file);
}

TEST(Driver, ArgumentPrescanAndSearchList) {
  const std::vector<std::string> in = {"prog", "--foo=1", "--output", "--x", "--db=x", "-t",
                                       "-3",   "--quick", "in.fq",    "--",  "--bar"};
  std::FILE* sink = std::fopen("/dev/null", "w");
  EXPECT_EQ(prescan_arguments(in, sink), (std::vector<std::string>{"prog", "--output", "--x", "--db=x", "-t", "-3",
                                                                   "--quick", "in.fq", "--", "--bar"}));
  std::fclose(sink);
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {":a", {".", "a"}}, {"a:", {"a", "."}}, {"a::b", {"a", ".", "b"}}, {"", {}}, {"a:b", {"a", "b"}},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(database_search_list(value), want) << value;
  EXPECT_EQ(describe(PipelineError::io("disk full")), "disk full");
  EXPECT_EQ(describe(PipelineError::state("invalid plan")), "State(\"invalid plan\")");
}

}  // namespace
}  // namespace orvan::taxsorter
