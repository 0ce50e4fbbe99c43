// The rRNA step: the finder's GFF3 text read back, and whole runs of the in-process finder with a
// 5S profile built here by our profile maker from copies of a random molecule.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <random>

#include "helpers.hpp"
#include "orvan/annotwell/steps.hpp"

namespace orvan::annotwell {
namespace {

// Feeds the parser hand-written text, so the odd forms of a row can be tested without running the
// finder.
TEST(RrnaText, GffLinesBecomeFeatures) {
  const std::string gff =
      "##gff-version 3\n"
      "contig_10\trrnaseek:0.9\trRNA\t5\t1600\t1.5e-200\t+\t.\tName=16S_rRNA;product=16S ribosomal RNA\n"
      "contig_2\trrnaseek:0.9\trRNA\t100\t300\tx\t-\t.\tName=5S_rRNA;product=5S ribosomal RNA (partial); note = "
      "aligned only 78 percent of the 5S ribosomal RNA ;NAME=y;flag\r\n"
      "short\trrnaseek:0.9\trRNA\t1\t2\t0\t+\t.\n";
  // Two of the three rows become features; the one starting with "short" has no attribute column
  // and is passed over.
  FeatureList f;
  std::string log = test::logged([&] { f = rrnaseek::parse_gff(gff); });
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].seqid, "contig_10");
  EXPECT_EQ(f[0].source, "rrnaseek:0.9");
  EXPECT_EQ(f[0].ftype, FeatureType::RRna);
  EXPECT_EQ(f[0].score, 1.5e-200);
  // Name is dropped, whatever its case, as NAME in the second row shows, which leaves the product
  // alone.
  ASSERT_EQ(f[0].qualifiers.size(), 1u);
  EXPECT_EQ(f[0].qualifiers[0], (std::pair<std::string, std::string>{"product", "16S ribosomal RNA"}));
  EXPECT_EQ(f[1].strand, Strand::Reverse);
  // A score that is not a number leaves the field empty; the row itself is kept.
  EXPECT_FALSE(f[1].score);
  ASSERT_EQ(f[1].qualifiers.size(), 3u);
  // The blanks around the equals sign and before the semicolon are trimmed.
  EXPECT_EQ(f[1].qualifiers[1],
            (std::pair<std::string, std::string>{"note", "aligned only 78 percent of the 5S ribosomal RNA"}));
  // An attribute without an equals sign is kept with an empty value, and the carriage return that
  // ends the line is not part of its name.
  EXPECT_EQ(f[1].qualifiers[2], (std::pair<std::string, std::string>{"flag", ""}));
  EXPECT_NE(log.find("1 contig_10 5 16S ribosomal RNA"), std::string::npos);
  EXPECT_NE(log.find("Found 2 rRNAs"), std::string::npos);
  EXPECT_TRUE(rrnaseek::parse_gff("##gff-version 3\n").empty());
  // A negative coordinate is an error that stops the parse, unlike the short row above. The
  // message says which end is wrong and quotes it as written.
  for (auto [line, error] : std::vector<std::pair<std::string, std::string>>{
           {"c\ts\trRNA\t-5\t10\t1\t+\t.\tx", "fasta parse: bad rrnaseek start: -5"},
           {"c\ts\trRNA\t5\t-10\t1\t+\t.\tx", "fasta parse: bad rrnaseek end: -10"}}) {
    try {
      test::logged([&] { rrnaseek::parse_gff(line + "\n"); });
      ADD_FAILURE() << line;
    } catch (const CoreError& e) {
      EXPECT_EQ(e.display(), error);
    }
  }
}

// Draws straight from the generator, whose output the standard fixes, so a seed gives the same
// bases on each platform. Its range is a multiple of 4, which makes the four letters equally
// likely.
std::string random_dna(std::mt19937& rng, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "ACGT"[rng() % 4];
  return s;
}

// Builds a profile, plants the molecule once on each strand of a random contig, and expects both
// to be found in place.
TEST(RrnaStep, FinderRunsInProcessOnBothStrands) {
  test::Scratch s;
  std::mt19937 rng(11);
  const std::string molecule = random_dna(rng, 119);
  std::string copies;
  for (int i = 0; i < 6; ++i) {
    std::string c = molecule;
    for (std::size_t p = 0; p < c.size(); ++p) {
      // One position in 25 is redrawn, and a quarter of the redraws give the same base again.
      // About 3 percent really change, or three to four bases per copy, which gives the profile
      // some variation.
      if (rng() % 25 == 0) c[p] = "ACGT"[rng() % 4];
    }
    copies += ">c" + std::to_string(i) + "\n" + c + "\n";
  }
  test::write(s / "ref.fa", ">r\n" + molecule + "\n");
  test::write(s / "copies.fa", copies);
  // The file name matters: the finder looks for the kingdom's short name, here "bac", in the
  // database folder.
  const std::string make = ORVAN_BINARY_DIR + "/bin/rrnaprofile --name 5S_rRNA --reference " + (s / "ref.fa").string() +
                           " --copies " + (s / "copies.fa").string() + " -o " + (s / "db/bac.hmm").string();
  // Must come before the command below, which writes its output into this folder.
  std::filesystem::create_directories(s / "db");
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  std::string reverse = outputs::reverse_complement(molecule);
  // The molecule has 119 bases, so the copies lie at 1001..1119 and, after 2000 more random bases,
  // at 3120..3238.
  const std::string contig = random_dna(rng, 1000) + molecule + random_dna(rng, 2000) + reverse + random_dna(rng, 1000);
  test::write(s / "c.fna", ">contig_1\n" + contig + "\n");
  RunOptions o;
  o.rrnaseek_dbdir = s / "db";
  o.cpus = 2;
  FeatureList f;
  std::string log = test::logged([&] { f = rrnaseek::run(o, s / "c.fna"); });
  EXPECT_NE(log.find("Running rrnaseek (lib-linked) with 2 threads (kingdom=bac)"), std::string::npos);
  ASSERT_EQ(f.size(), 2u) << log;
  EXPECT_EQ(f[0].strand, Strand::Forward);
  EXPECT_EQ(f[1].strand, Strand::Reverse);
  // An alignment may stop a little short of the true ends or run past them, so three bases either
  // way are accepted.
  EXPECT_NEAR(static_cast<double>(f[0].start), 1001, 3);
  EXPECT_NEAR(static_cast<double>(f[0].end), 1119, 3);
  EXPECT_NEAR(static_cast<double>(f[1].start), 3120, 3);
  EXPECT_NEAR(static_cast<double>(f[1].end), 3238, 3);
  for (const auto& r : f) {
    EXPECT_EQ(r.qualifier("product"), "5S ribosomal RNA");
    EXPECT_FALSE(r.has_qualifier("Name"));
    EXPECT_TRUE(r.score);
  }
  // No profile for the kingdom: the step fails with the finder's word for it.
  o.kingdom = Kingdom::Archaea;
  try {
    test::logged([&] { rrnaseek::run(o, s / "c.fna"); });
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.display(), "external tool rrnaseek failed: can't find arc HMM database");
  }
  o.kingdom = Kingdom::Mitochondria;
  log.clear();
  try {
    log = test::logged([&] { rrnaseek::run(o, s / "c.fna"); });
  } catch (const CoreError& e) {
    EXPECT_EQ(e.display(), "external tool rrnaseek failed: can't find mito HMM database");
  }
}

}  // namespace
}  // namespace orvan::annotwell
