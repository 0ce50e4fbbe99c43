// The steps that start outside programs, each run against a stand-in script that speaks the
// program's command line and output format: CRISPR finder, covariance-model scanner, signal
// peptide predictor, submission tool.
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "orvan/annotwell/steps.hpp"

namespace orvan::annotwell {
namespace {

using test::feature;

TEST(CrisprStep, LinesBecomeRepeatRegions) {
  test::Scratch s;
  test::write(s / "c.fna", ">c1\nACGT\n");
  // The script stores its command line in a file before printing, so one run gives both the
  // arguments and the parsed result to check. The doubled backslashes leave the tabs and newlines
  // for the shell's printf to expand.
  auto program = test::script(
      s / "minced",
      "echo \"$@\" > " + (s / "args").string() +
          "\n"
          "printf '##gff-version 3\\n'\n"
          "printf "
          "'c1\\tminced:0.4\\trepeat_region\\t10\\t200\\t5\\t.\\t.\\tID=CRISPR1;rpt_family=CRISPR;rpt_type=direct;rpt_"
          "unit_seq=GTTT\\n'\n"
          "printf 'c1\\tm\\tx\\t300\\t250\\t.\\t-\\t.\\tId=x; rpt_type = direct ;RPT_FAMILY=Foo;;k=a=b;\\n'\n"
          "printf 'c1\\tm\\tx\\t.\\t250\\t3\\t+\\t.\\tID=y\\n'\n"
          "printf 'c1\\tm\\tx\\t1\\t2\\t3\\t+\\t.\\n'\n"
          "printf 'c2\\tm\\tx\\t1\\t2\\t3\\t+\\t.\\tID=z\\n'\n");
  FeatureList f;
  std::string log = test::logged([&] { f = minced::run(s / "c.fna", program.string()); });
  EXPECT_EQ(test::read(s / "args"), "-gff " + (s / "c.fna").string() + "\n");
  ASSERT_EQ(f.size(), 3u);
  std::vector<std::string> tags;
  for (auto& [t, v] : f[0].qualifiers) tags.push_back(t);
  // ID does not become a qualifier. The others keep the order of the attribute column, and the
  // generated note comes last.
  EXPECT_EQ(tags, (std::vector<std::string>{"rpt_family", "rpt_type", "rpt_unit_seq", "note"}));
  // The count is column six of the row, which the log line checked below calls spacers.
  EXPECT_EQ(f[0].qualifier("note"), "CRISPR with 5 repeat units");
  EXPECT_EQ(f[0].strand, Strand::None);
  EXPECT_EQ(f[0].source, "minced:0.4");
  // Start 300 and end 250 are kept as read; this parser does not swap a reversed pair.
  EXPECT_EQ(f[1].start, 300u);
  EXPECT_EQ(f[1].end, 250u);
  EXPECT_EQ(f[1].strand, Strand::Reverse);
  tags.clear();
  for (auto& [t, v] : f[1].qualifiers) tags.push_back(t + "=" + v);
  // This row covers the loose attribute forms: "Id" is dropped whatever its case, blanks around a
  // name and a value are trimmed, the empty field between two semicolons is ignored, and "k=a=b"
  // splits at the first equals sign only. A dot in the score column counts as 0 units. RPT_FAMILY
  // keeps its own spelling and still stops a default rpt_family from being added.
  EXPECT_EQ(tags, (std::vector<std::string>{"rpt_type=direct", "RPT_FAMILY=Foo", "k=a=b",
                                            "note=CRISPR with 0 repeat units"}));
  EXPECT_EQ(f[2].seqid, "c2");
  // The c2 row carries only an ID, so the default family is supplied and placed first.
  EXPECT_EQ(f[2].qualifiers[0], (std::pair<std::string, std::string>{"rpt_family", "CRISPR"}));
  EXPECT_NE(log.find("CRISPR1 c1 10 with 5 spacers"), std::string::npos);
  EXPECT_NE(log.find("Found 3 CRISPRs"), std::string::npos);

  // A non-zero exit turns into a CoreError whose text is the program's standard error, with its
  // final newline left on.
  auto failing = test::script(s / "bad", "echo 'no java here' >&2\nexit 1\n");
  try {
    test::logged([&] { minced::run(s / "c.fna", failing.string()); });
    // Reached only if nothing was thrown; without it a run that wrongly succeeds would pass
    // unnoticed.
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.display(), "external tool minced failed: no java here\n");
  }
  try {
    // A program that cannot be started is also an error here, with the system's own message in
    // place of standard error text. The signal peptide and submission steps only log that case and
    // go on.
    test::logged([&] { minced::run(s / "c.fna", (s / "missing").string()); });
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.display(), "external tool minced failed: No such file or directory");
  }
}

// Builds one row of the scanner's table. The arguments land in columns 2 to 4 (target, accession,
// query), 10 to 12 (from, to, strand), 17 (score) and 20 (overlap mark); the rest is filler. The
// description comes last because it may hold blanks itself, so a reader has to count columns
// rather than split the whole row.
std::string cm_line(std::string target, std::string acc, std::string query, std::string from, std::string to,
                    std::string strand, std::string score, std::string olp, std::string desc) {
  // 26 fixed columns then the description.
  return "1 " + target + " " + acc + " " + query + " - - cm 1 100 " + from + " " + to + " " + strand +
         " no 1 0.5 0.0 " + score + " 1e-10 ! " + olp + " - - - - - - " + desc + "\n";
}

// Goes through the two ways the step is skipped, then a full run, the forms of the -Z value, and a
// failing program. A skip gives an empty optional, which differs from a run that found nothing.
TEST(NcRnaStep, SkipsRunsAndReadsTheTable) {
  test::Scratch s;
  RunOptions o;
  // Zero processors must still give a usable command line: the arguments checked below hold "--cpu
  // 1".
  o.cpus = 0;
  std::optional<FeatureList> got;
  // No database folder is set yet, so the step ends without a word in the log.
  std::string log = test::logged([&] { got = cmscan::run(o, s / "c.fna", 10, {"c1"}, "cmscan"); });
  EXPECT_FALSE(got);
  EXPECT_EQ(log, "");
  o.dbdir = s / "db";
  // A folder is made at the path of the index on purpose: the step must want a regular file there,
  // not just an existing name.
  std::filesystem::create_directories(s / "db/cm/Bacteria.i1m");
  log = test::logged([&] { got = cmscan::run(o, s / "c.fna", 10, {"c1"}, "cmscan"); });
  EXPECT_FALSE(got);
  EXPECT_NE(log.find("Disabling ncRNA search, can't find " + (s / "db/cm/Bacteria").string() + " index file."),
            std::string::npos);
  // The kingdom picks the model file, so the index now has to be Viruses.i1m, while the command
  // line names the path without that ending.
  o.kingdom = Kingdom::Viruses;
  test::write(s / "db/cm/Viruses.i1m", "");
  // Five hits of which the first and last survive. The second has an accession without digits
  // after RF, the third lies on a contig that is not in the list passed in, and the fourth is
  // marked "=" in the overlap column. The marks "*" and "^" are both kept.
  std::string table = "#comment\n" +
                      cm_line("tRNA", "RF00005", "c1", "1200", "1100", "-", "55.5", "*", "tRNA  with   gaps") +
                      cm_line("x", "RFAM", "c1", "1", "2", "+", "1", "*", "d") +
                      cm_line("x", "RF00001", "other", "1", "2", "+", "1", "*", "d") +
                      cm_line("y", "RF00002", "c1", "1", "2", "+", "1", "=", "d") +
                      cm_line("5S", "RF00001", "c1", "0", "90", "+", "-", "^", "5S rRNA");
  test::write(s / "table", table);
  auto program =
      test::script(s / "cmscan", "echo \"$@\" > " + (s / "args").string() + "\ncat " + (s / "table").string() + "\n");
  log = test::logged([&] { got = cmscan::run(o, s / "c.fna", 1234567, {"c1"}, program.string()); });
  // The -Z value is the search space in megabases over both strands: 1234567 * 2 / 1000000 =
  // 2.469134.
  EXPECT_EQ(test::read(s / "args"),
            "-Z 2.469134 --cut_ga --rfam --nohmmonly --fmt 2 --cpu 1 --tblout /dev/stdout -o "
            "/dev/null --noali " +
                (s / "db/cm/Viruses").string() + " " + (s / "c.fna").string() + "\n");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  const Feature& t = (*got)[0];
  // A reverse hit is reported from 1200 to 1100. The feature stores the lower number as its start
  // and leaves the direction to the strand, while the log line keeps the order of the table.
  EXPECT_EQ(t.start, 1100u);
  EXPECT_EQ(t.end, 1200u);
  EXPECT_EQ(t.strand, Strand::Reverse);
  EXPECT_EQ(t.score, 55.5);
  EXPECT_EQ(t.ftype, FeatureType::MiscRna);
  // Runs of blanks inside the description shrink to one, and the quotation marks are part of the
  // stored value.
  EXPECT_EQ(t.qualifier("Note"), "\"tRNA with gaps\"");
  EXPECT_EQ(t.qualifier("accession"), "RF00005");
  EXPECT_EQ(t.qualifier("inference"), "COORDINATES:profile:Infernal:1.1.5");
  // The last row starts at 0, which is raised to 1 because feature coordinates are 1-based. Its
  // score "-" gives no score at all rather than zero.
  EXPECT_EQ((*got)[1].start, 1u);
  EXPECT_FALSE((*got)[1].score);
  EXPECT_NE(log.find("1 ncRNA tRNA c1 1200..1100"), std::string::npos);
  EXPECT_NE(log.find("Found 2 ncRNAs."), std::string::npos);
  // The number must come out in plain decimal form without trailing zeros or an exponent: one base
  // gives 0.000002, not 2e-06, and a million gives 2, not 2.000000.
  for (auto [bases, z] :
       std::vector<std::pair<std::uint64_t, std::string>>{{1000000, "2"}, {1, "0.000002"}, {0, "0"}, {500000, "1"}}) {
    // Each run overwrites the args file, so what is read next belongs to this case.
    test::logged([&] { cmscan::run(o, s / "c.fna", bases, {"c1"}, program.string()); });
    EXPECT_NE(test::read(s / "args").find("-Z " + z + " "), std::string::npos) << bases;
  }
  auto failing = test::script(s / "bad", "printf 'boom\\nline two\\n' >&2\nexit 1\n");
  try {
    test::logged([&] { cmscan::run(o, s / "c.fna", 1, {"c1"}, failing.string()); });
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.display(), "external tool cmscan failed: boom\nline two\n");
  }
}

// Shared setting for the signal peptide tests: one contig of 6000 bases, five features and a
// scratch folder that doubles as the output folder, so the files the step writes can be found by
// name.
struct SignalFixture {
  test::Scratch s;
  RunOptions o;
  std::vector<Contig> contigs{{"c1", std::string(6000, 'A')}};
  FeatureList features;
  // Proteins are numbered from 1 over the coding features that can be translated. The tRNA takes
  // no number, so 1 is 101..400, 2 is the reverse 4001..5000 and 3 is the reverse 1..40. The
  // feature on "nowhere" has no contig to read from and gets no entry in the protein file.
  SignalFixture() {
    o.outdir = s.path();
    o.gram = Gram::Negative;
    features.push_back(feature(FeatureType::Cds, "c1", 101, 400));
    features.push_back(feature(FeatureType::TRna, "c1", 1, 70));
    features.push_back(feature(FeatureType::Cds, "c1", 4001, 5000, Strand::Reverse));
    features.push_back(feature(FeatureType::Cds, "c1", 1, 40, Strand::Reverse));
    features.push_back(feature(FeatureType::Cds, "nowhere", 1, 40));
  }
  std::filesystem::path predictor(const std::string& version, const std::string& body) {
    return test::script(s / "signalp", "if [ \"$1\" = -version ]; then echo 'signalp b7x " + version +
                                           "'; exit 0; fi\n"
                                           "echo \"$@\" > " +
                                           (s / "args").string() + "\ncp " + (s / "signalp.faa").string() + " " +
                                           (s / "seen.faa").string() + "\n" + body);
  }
};

TEST(SignalPeptideStep, VersionFourReport) {
  SignalFixture f;
  // Column three holds the cleavage residue and column ten the yes or no. Rows 1 to 3 count. Rows
  // 4, 0 and 9 name no protein that was written, and the last row repeats protein 3 but is one
  // column short.
  auto program = f.predictor("4.1",
                             "printf '# comment\\n1 x 23 x x x x x x Y x x\\n2 x 23 x x x x x x Y x x\\n"
                             "3 x 23 x x x x x x Y x x\\n4 x 23 x x x x x x N x x\\n0 x 23 x x x x x x Y x x\\n"
                             "9 x 23 x x x x x x Y x x\\n3 x 23 x x x x x x Y x\\n'\n");
  std::optional<FeatureList> got;
  std::string log = test::logged([&] { got = signalp::run(f.o, f.contigs, f.features, program.string()); });
  EXPECT_EQ(test::read(f.s / "args"), "-t gram- -f short " + (f.s / "signalp.faa").string() + "\n");
  // Without debug the step removes its protein file after the search.
  EXPECT_FALSE(std::filesystem::exists(f.s / "signalp.faa"));
  EXPECT_EQ(test::read(f.s / "seen.faa").substr(0, 3), ">1\n");
  EXPECT_EQ(test::read(f.s / "seen.faa").find(">4\n"), std::string::npos);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0].start, 101u);
  // Residue 23 means 23 * 3 = 69 bases from the start of the gene, so 101 to 169.
  EXPECT_EQ((*got)[0].end, 169u);
  EXPECT_EQ((*got)[0].qualifier("note"), "predicted cleavage at residue 23");
  EXPECT_EQ((*got)[0].source, "SignalP:4");
  // On the reverse strand the gene starts at its high end: 5000 - 68 = 4932.
  EXPECT_EQ((*got)[1].start, 4932u);
  EXPECT_EQ((*got)[1].end, 5000u);
  // Here 69 bases would run past the far end of a 40-base gene, so the peptide is cut to the
  // gene's own range.
  EXPECT_EQ((*got)[2].start, 1u);
  EXPECT_EQ((*got)[2].end, 40u);
  EXPECT_NE(log.find("Treating Bacteria as gram-"), std::string::npos);
  EXPECT_NE(log.find("Found 3 signal peptides"), std::string::npos);
}

// 10000 proteins are searched; one more and the step is skipped before the search is started.
TEST(SignalPeptideStep, TenThousandProteinsAtMost) {
  for (const std::size_t n : {std::size_t{10000}, std::size_t{10001}}) {
    SignalFixture f;
    // Replaces the fixture's list with n copies of one valid gene, so the number of features
    // equals the number of proteins.
    f.features.assign(n, feature(FeatureType::Cds, "c1", 101, 400));
    auto program = f.predictor("4.1", "");
    std::optional<FeatureList> got;
    const std::string log = test::logged([&] { got = signalp::run(f.o, f.contigs, f.features, program.string()); });
    // At the limit the script prints no report, yet the result holds a value: an empty list, not a
    // skip.
    EXPECT_EQ(got.has_value(), n == 10000) << n;
    EXPECT_EQ(std::filesystem::exists(f.s / "args"), n == 10000) << n;
    EXPECT_EQ(log.find("Skipping signalp because it can not handle >10000 sequences.") != std::string::npos, n > 10000)
        << log;
  }
}

// Version 6 is driven with the same command line and report format as version 5. The skip reasons
// follow on the same fixture, so the order of the changes to its options matters.
TEST(SignalPeptideStep, VersionFiveReportAndSkips) {
  SignalFixture f;
  // Debug keeps the working files, which are checked for below.
  f.o.debug = true;
  // In this format the report is read from a summary file beside the given prefix, not from
  // standard output. Only the SP and LIPO rows give features: OTHER means no peptide, and the last
  // row has neither a matching protein nor a cleavage position.
  auto program = f.predictor("6.0",
                             "printf '# x\\n1 SP(Sec/SPI) 0.98 0.01 0.01 0.00 CS pos: 20-21. AXA-AS. Pr: 0.97\\n"
                             "3 OTHER 0.98 0.01 0.01 0.00 CS pos: 20-21. AXA-AS. Pr: 0.97\\n"
                             "3 LIPO 0.1 0.2 0.7 0.0 CS pos: 20-21. ?. Pr: 0.5\\n"
                             "4 TAT 0.1 0.2 0.7 x x x none x x x\\n' > " +
                                 (f.s / "signalp_summary.signalp5").string() + "\n");
  std::optional<FeatureList> got;
  test::logged([&] { got = signalp::run(f.o, f.contigs, f.features, program.string()); });
  EXPECT_EQ(test::read(f.s / "args"), "-tmp " + f.s.path().string() + " -prefix " + (f.s / "signalp").string() +
                                          " -org gram- -format short -fasta " + (f.s / "signalp.faa").string() + "\n");
  EXPECT_TRUE(std::filesystem::exists(f.s / "signalp.faa"));
  EXPECT_TRUE(std::filesystem::exists(f.s / "signalp_summary.signalp5"));
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ(
      (*got)[0].qualifier("note"),
      "SP(Sec/SPI) (Probability: 0.98), predicted cleavage between residues 20 and 21 (AXA-AS) with probability 0.97");
  // The "?" in place of a cleavage motif becomes empty brackets.
  EXPECT_EQ((*got)[1].qualifier("note"),
            "LIPO (Probability: 0.7), predicted cleavage between residues 20 and 21 () with probability 0.5");
  // The cut after residue 20 covers 60 bases, so 101 to 160.
  EXPECT_EQ((*got)[0].end, 101u + 59u);

  auto old = f.predictor("2.0", "");
  std::string log = test::logged([&] { got = signalp::run(f.o, f.contigs, f.features, old.string()); });
  EXPECT_FALSE(got);
  EXPECT_NE(log.find("Unsupported signalp version 2, skipping."), std::string::npos);
  // The version 2 script stays in place for this case and the next, so each message has to come
  // from its own check and not from the version.
  f.o.kingdom = Kingdom::Archaea;
  log = test::logged([&] { got = signalp::run(f.o, f.contigs, f.features, old.string()); });
  EXPECT_NE(log.find("SignalP only runs for kingdom=Bacteria."), std::string::npos);
  f.o.kingdom = Kingdom::Bacteria;
  f.o.gram.reset();
  log = test::logged([&] { got = signalp::run(f.o, f.contigs, f.features, old.string()); });
  EXPECT_NE(log.find("Option --gram not specified, will NOT check for signal peptides."), std::string::npos);
  f.o.gram = Gram::Positive;
  // The gram option is set again so that this run gets as far as looking for the program, whose
  // absence is logged and not thrown.
  log = test::logged([&] { got = signalp::run(f.o, f.contigs, f.features, (f.s / "absent").string()); });
  EXPECT_NE(log.find("signalp binary not found or version unparseable."), std::string::npos);
  // The version query still succeeds and only the search fails. With nothing on standard error,
  // the message carries the exit code.
  auto failing = f.predictor("5.0", "exit 3\n");
  try {
    test::logged([&] { signalp::run(f.o, f.contigs, f.features, failing.string()); });
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.display(), "external tool signalp failed: signalp v5 exit=exit code: 3");
  }
}

// The first run fails but leaves a flat file, the second succeeds without one, and the third finds
// no program.
TEST(SubmissionStep, RunsRepairsAndCleansUp) {
  test::Scratch s;
  RunOptions o;
  o.outdir = s / "out";
  o.prefix = "P";
  std::filesystem::create_directories(o.outdir);
  // These leftovers must be gone after the run, although the program itself exits with an error.
  for (const char* f : {"errorsummary.val", "P.dr", "P.fixedproducts", "P.ecn", "P.val"})
    test::write(o.outdir / f, "x");
  // Writes a flat file with the faults the step repairs: a blank after "COORDINATES:", twice on
  // one line, a carriage return, and a last line without a newline.
  auto program = test::script(
      s / "tbl2asn", "echo \"$@\" > " + (s / "args").string() +
                         "\n"
                         "printf 'a COORDINATES: profile b COORDINATES: profile\\r\\nCOORDINATES:profile\\nlast' > " +
                         (o.outdir / "P.gbf").string() + "\necho 'unsupported option: -M b' >&2\nexit 2\n");
  bool ran = false;
  std::string log = test::logged([&] { ran = tbl2asn::run(o, program.string(), 3, 10001); });
  // True means that the program was started, not that it succeeded; the exit code shows up in the
  // log only.
  EXPECT_TRUE(ran);
  std::string args = test::read(s / "args");
  // The comment names the project, which has no web address.
  EXPECT_TRUE(
      args.starts_with("-V b -a r10k -l paired-ends -M b -N 3 -y Annotated using annotwell-core 0.1.0 from "
                       "ORVAN ARG VIVADURIR -Z "))
      << args;
  // The error file and the input are both derived from the output folder and the prefix.
  EXPECT_TRUE(args.ends_with("-Z " + (o.outdir / "P.err").string() + " -i " + (o.outdir / "P.fsa").string() + "\n"));
  EXPECT_NE(log.find("tbl2asn exited with exit code: 2 \u2014 GBK/SQN may be incomplete"), std::string::npos);
  EXPECT_NE(log.find("] tbl2asn said: unsupported option: -M b\n"), std::string::npos) << log;
  EXPECT_EQ(test::read(o.outdir / "P.gbk"), "a COORDINATES:profile b COORDINATES:profile\nCOORDINATES:profile\nlast\n");
  for (const char* f : {"errorsummary.val", "P.dr", "P.fixedproducts", "P.ecn", "P.val", "P.gbf"})
    EXPECT_FALSE(std::filesystem::exists(o.outdir / f)) << f;
  // A run that succeeds keeps its standard error out of the log.
  auto silent =
      test::script(s / "quiet", "echo \"$@\" > " + (s / "args").string() + "\necho 'Validation messages: 3' >&2\n");
  // The first run's result has to go, or the check that this run makes no .gbk would find the old
  // one.
  std::filesystem::remove(o.outdir / "P.gbk");
  log = test::logged([&] { ran = tbl2asn::run(o, silent.string(), 1, 10000); });
  // 10000 contigs still give "-M n"; 10001 gave "-M b" above.
  EXPECT_NE(test::read(s / "args").find("-M n -N 1"), std::string::npos);
  EXPECT_EQ(log.find("Validation messages"), std::string::npos) << log;
  EXPECT_NE(log.find("tbl2asn did not produce " + (o.outdir / "P.gbf").string() + " \u2014 .gbk skipped"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(o.outdir / "P.gbk"));
  // A missing absolute path is not looked up on PATH, though a folder there holds its name.
  test::script(s / "onpath/tbl2asn", "exit 0\n");
  const char* path = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = path ? path : "";
  ::setenv("PATH", (s / "onpath").c_str(), 1);
  log = test::logged([&] { ran = tbl2asn::run(o, "/nonexistent/tbl2asn", 1, 1); });
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(ran);
  EXPECT_NE(log.find("tbl2asn not found, skipping Genbank/Sequin generation (.sqn and .gbk)."), std::string::npos);
}

}  // namespace
}  // namespace orvan::annotwell
