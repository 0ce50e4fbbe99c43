// The annotation databases, the cascade over a real protein search database built here, and
// the output files written from a small annotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "helpers.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::annotwell {
namespace {

using test::feature;

// Puts a stage on one line, as file name, inference prefix, L or P for the search kind, E-value
// and coverage, with "-" for a value the stage leaves to the run. to_string prints six decimals,
// so a tiny E-value reads "0.000000".
std::vector<std::string> stage_texts(const std::vector<AnnotationDb>& stages) {
  std::vector<std::string> out;
  for (const auto& s : stages) {
    out.push_back(s.path.filename().string() + "|" + s.inference_prefix + "|" +
                  (s.kind == SearchKind::Lsearch ? "L" : "P") + "|" + (s.evalue ? std::to_string(*s.evalue) : "-") +
                  "|" + (s.coverage ? std::to_string(*s.coverage) : "-"));
  }
  return out;
}

// One set of options is changed step by step, so each expectation rests on the settings left by
// the steps before it.
TEST(AnnotationDatabases, StagesInCascadeOrder) {
  test::Scratch s;
  RunOptions o;
  o.outdir = s / "out";
  o.proteins = s / "known.faa";
  o.hmms = s / "my.hmm";
  std::vector<AnnotationDb> got;
  // Without a database folder the result is empty, although a protein file and a profile library
  // are set.
  std::string log = test::logged([&] { got = database::discover(o); });
  EXPECT_TRUE(got.empty());
  EXPECT_NE(log.find("No --dbdir provided; CDS annotation cascade will be empty."), std::string::npos);

  // A folder that does not exist still lets the user's protein file through, while my.hmm gives no
  // stage because no my.hmm.p3i lies beside it.
  o.dbdir = s / "absent";
  EXPECT_EQ(stage_texts(database::discover(o)),
            (std::vector<std::string>{"proteins|similar to AA sequence:known.faa:|L|-|-"}));

  const auto d = s / "db";
  o.dbdir = d;
  // The files are empty: their names alone decide the stages. The text file and the .p3i file in
  // the hmm folder must give no stage of their own.
  for (const char* f : {"kingdom/Bacteria/IS", "kingdom/Bacteria/AMR", "kingdom/Bacteria/sprot",
                        "kingdom/Archaea/sprot", "hmm/TIGRFAMs.hmm", "hmm/HAMAP.hmm", "hmm/Pfam.hmm", "hmm/notes.txt",
                        "hmm/HAMAP.hmm.p3i", "genus/Staphylococcus.pin", "my.hmm.p3i"})
    test::write(d / f, "");
  std::filesystem::create_directories(d / "kingdom/Bacteria/AMR.dir");
  o.hmms = d / "my.hmm";
  o.usegenus = true;
  o.genus = "Staphylococcus";
  o.compliant = true;
  auto texts = stage_texts(database::discover(o));
  // The profile libraries come in name order, though TIGRFAMs was written first, and the user's
  // files come last. Compliant mode leaves the prefix of those two empty. Only IS and AMR carry
  // their own E-value and coverage.
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "IS|similar to AA sequence:ISfinder:|L|0.000000|90", "AMR|similar to AA sequence:BARRGD:|L|0.000000|90",
                "sprot|similar to AA sequence:UniProtKB:|L|-|-", "HAMAP.hmm|protein motif:HAMAP:|P|-|-",
                "Pfam.hmm|protein motif:Pfam:|P|-|-", "TIGRFAMs.hmm|protein motif:TIGRFAMs:|P|-|-",
                "Staphylococcus|similar to AA sequence:RefSeq:|L|-|-", "my.hmm||P|-|-", "proteins||L|-|-"}));
  // Nothing was made for this kingdom, and the profile libraries that serve Bacteria must not
  // appear for it either. The user's library has no .p3i file and the protein file is unset, so
  // nothing is left.
  o.kingdom = Kingdom::Viruses;
  o.usegenus = false;
  o.hmms = s / "unpressed.hmm";
  o.proteins.reset();
  EXPECT_TRUE(database::discover(o).empty());
  o.kingdom = Kingdom::Archaea;
  EXPECT_EQ(
      stage_texts(database::discover(o)),
      (std::vector<std::string>{"sprot|similar to AA sequence:UniProtKB:|L|-|-", "HAMAP.hmm|protein motif:HAMAP:|P|-|-",
                                "Pfam.hmm|protein motif:Pfam:|P|-|-", "TIGRFAMs.hmm|protein motif:TIGRFAMs:|P|-|-"}));
  // Names that are not valid text: a library so named is passed over, a user file is "user".
  test::write(d / "hmm/\xff.hmm", "");
  test::write(s / "\xfe.hmm", "");
  test::write(s / "\xfe.hmm.p3i", "");
  o.hmms = s / "\xfe.hmm";
  o.proteins = s / "\xfd.faa";
  o.compliant = false;
  texts = stage_texts(database::discover(o));
  // Four stages as for Archaea above, then the user's library and protein file. A seventh would
  // mean that the library with the unreadable name got in.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[3], "TIGRFAMs.hmm|protein motif:TIGRFAMs:|P|-|-");
  // Compared from the first '|' on, since the part before it is the file name with its invalid
  // byte.
  EXPECT_EQ(texts[4].substr(texts[4].find('|')), "|protein motif:user:|P|-|-");
  EXPECT_EQ(texts[5], "proteins|similar to AA sequence:user:|L|-|-");
}

// Of the Lsearch rows, three must survive. The second row of query 3 loses to the first, "-4" and
// "bad" are no query numbers, and the row of query 5 has too few fields; "+2" is read as 2. The
// hits come back ordered by query, not in file order.
TEST(CascadeTables, FirstHitPerQuerySorted) {
  auto hits = annotate::read_hits(
      "# c\n3\tS3\t99\t10\t1e-5\t50\tS3 Y protein\n3\tS9\t1\t1\t1\t1\tlater\n"
      "1\tS1\t1\t1\t1\t1\tS1\n+2\tS2\t1\t1\t1\t1\tS2x tail\twith tab\n"
      "-4\tS4\t1\t1\t1\t1\tt\nbad\tS\t1\t1\t1\t1\tt\n5\tshort\n",
      SearchKind::Lsearch);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].query, 1u);
  // A title that is only the subject id is kept whole. In "S3 Y protein" the leading id is
  // dropped, but "S2x tail" keeps its first word because S2 is only the start of it, and the tab
  // inside that title survives.
  EXPECT_EQ(hits[0].description, "S1");
  EXPECT_EQ(hits[1].description, "S2x tail\twith tab");
  EXPECT_EQ(hits[2].subject, "S3");
  EXPECT_EQ(hits[2].description, "Y protein");
  // In the profile table the query number is the third field, and the description starts after 18
  // fields. Its runs of spaces come back as single ones. The PF2 row is dropped because "x" is no
  // number.
  std::string row = "PF1 acc 2 - 1e-10 50 0 1e-10 50 0 1 1 0 0 1 1 1 1 ";
  auto profile = annotate::read_hits(
      "#\n" + row + "Some   family  protein\n" + "PF2 acc x - 1 1 1 1 1 1 1 1 1 1 1 1 1 1 d\n", SearchKind::Profeng3);
  ASSERT_EQ(profile.size(), 1u);
  EXPECT_EQ(profile[0].query, 2u);
  EXPECT_EQ(profile[0].description, "Some family protein");
}

// Hits carry a query number counted from 1 into `pending`, which in turn holds feature indexes:
// query 2 means pending[1], that is f[2]. The tRNA at index 1 is not pending and takes no part.
TEST(CascadeTables, HitsBecomeQualifiers) {
  FeatureList f{feature(FeatureType::Cds, "c", 1, 9), feature(FeatureType::TRna, "c", 1, 9),
                feature(FeatureType::Cds, "c", 1, 9), feature(FeatureType::Cds, "c", 1, 9)};
  f[3].add_qualifier("gene", "old");
  std::vector<std::size_t> pending{0, 2, 3};
  // Fields are joined by "~~~" as EC number, gene, product and COG; a title without it, like that
  // of P2, is the product alone. Queries 0 and 4 lie outside the three pending entries and must be
  // ignored.
  std::vector<SearchHit> hits{{"P1", "2.7.7.n12 n n3n4~~~rpoB~~~DNA-directed RNA polymerase subunit beta~~~COG0085", 1},
                              {"P2", "Uncharacterized protein", 2},
                              {"P3", "1.1.1.1~~~abc~~~DUF1234 protein", 3},
                              {"P4", "x", 0},
                              {"P5", "x", 4}};
  std::string log = test::logged([&] { annotate::apply_hits(f, pending, hits, "similar to AA sequence:X:"); });
  // Each "n" with digits after it becomes "-", so "n3n4" gives "--", while the single "n" stays.
  EXPECT_EQ(f[0].qualifier("EC_number"), "2.7.7.- n --");
  EXPECT_EQ(f[0].qualifier("gene"), "rpoB");
  EXPECT_EQ(f[0].qualifier("db_xref"), "COG:COG0085");
  EXPECT_EQ(f[0].qualifier("inference"), "similar to AA sequence:X:P1");
  EXPECT_EQ(f[2].qualifier("product"), "putative protein");
  EXPECT_FALSE(f[2].has_qualifier("gene"));
  // A product cleaned to "hypothetical protein" loses its gene and EC number, even the gene "old"
  // that was there before the hit, and the text it had moves to the note.
  EXPECT_EQ(f[3].qualifier("product"), "hypothetical protein");
  EXPECT_EQ(f[3].qualifier("note"), "DUF1234 protein");
  EXPECT_FALSE(f[3].has_qualifier("gene"));
  EXPECT_FALSE(f[3].has_qualifier("EC_number"));
  EXPECT_NE(log.find("Modify product: Uncharacterized protein => putative protein"), std::string::npos);
  // P2 and P3 are the two; the product of P1 passes unchanged.
  EXPECT_NE(log.find("Cleaned 2 /product names"), std::string::npos);
  FeatureList g{feature(FeatureType::Cds, "c", 1, 9)};
  // A product that already reads "hypothetical protein" is not a cleaned one, so the gene stays
  // and no note is written. An empty prefix writes no inference.
  annotate::apply_hits(g, {0}, {{"P", "a~~~b~~~hypothetical protein", 1}}, "");
  EXPECT_EQ(g[0].qualifier("gene"), "b");
  EXPECT_FALSE(g[0].has_qualifier("note"));
  EXPECT_FALSE(g[0].has_qualifier("inference"));
}

// A protein, its coding sequence and a contig holding it.
struct Planted {
  std::string protein, contig;
  // Both count from 1 and are inclusive, and the range takes in the stop codon.
  std::uint64_t start = 0, end = 0;
};

// Makes a random protein of `length` residues, starting with M, and its gene between two fillers
// of 300 bases. For length 250 the coding part is 750 + 3 = 753 bases, so the gene runs from 301
// to 1053. The same seed gives the same protein on every platform, as the standard fixes the
// output of mt19937 and no distribution is used.
Planted plant(unsigned seed, std::size_t length) {
  // Entry k codes for letter k of kAmino, so the two tables must keep the same order. None of the
  // codons is a stop, which keeps the reading frame open up to the TAA.
  static const char* kCodon[20] = {"GCT", "CGT", "AAC", "GAT", "TGC", "CAG", "GAA", "GGT", "CAC", "ATC",
                                   "CTG", "AAA", "ATG", "TTC", "CCG", "TCT", "ACC", "TGG", "TAC", "GTT"};
  static const char* kAmino = "ARNDCQEGHILKMFPSTWYV";
  std::mt19937 rng(seed);
  Planted p;
  p.protein = "M";
  std::string coding = "ATG";
  for (std::size_t i = 1; i < length; ++i) {
    auto k = rng() % 20;
    p.protein += kAmino[k];
    coding += kCodon[k];
  }
  coding += "TAA";
  p.contig = std::string(300, 'A') + coding + std::string(300, 'T');
  p.start = 301;
  p.end = 300 + coding.size();
  return p;
}

TEST(Cascade, RealSearchNamesTheProteinAndLabelsTheRest) {
  test::Scratch s;
  // Only `a` goes into the database. `b` comes from another seed and has no counterpart there, so
  // it has to end up as a hypothetical protein.
  Planted a = plant(1, 250), b = plant(2, 250);
  test::write(s / "db.faa",
              ">P1 2.7.7.n7~~~rpoB~~~DNA-directed RNA polymerase subunit beta~~~COG0085\n" + a.protein + "\n");
  std::filesystem::create_directories(s / "db");
  search::cli::makelsearchdb::run(search::cli::makelsearchdb::Args::for_lib_call_parse_seqids(
      (s / "db.faa").string(), (s / "db/sprot").string(), "prot"));
  std::vector<Contig> contigs{{"c1", a.contig}, {"c2", b.contig}};
  // The last CDS lies on a contig that is not in `contigs`. It has no sequence to search with, yet
  // it must still be counted and labelled.
  FeatureList features{feature(FeatureType::TRna, "c1", 1, 70), feature(FeatureType::Cds, "c1", a.start, a.end),
                       feature(FeatureType::Cds, "c2", b.start, b.end), feature(FeatureType::Cds, "gone", 1, 9)};
  RunOptions o;
  o.outdir = s.path();
  o.prefix = "T";
  o.cpus = 2;
  std::vector<AnnotationDb> stages{
      {std::nullopt, s / "db/sprot", "similar to AA sequence:UniProtKB:", std::nullopt, SearchKind::Lsearch}};
  std::string log = test::logged([&] { annotate::run_cascade(o, contigs, features, stages); });
  EXPECT_EQ(features[1].qualifier("product"), "DNA-directed RNA polymerase subunit beta");
  EXPECT_EQ(features[1].qualifier("gene"), "rpoB");
  EXPECT_EQ(features[1].qualifier("inference").value_or(""), "similar to AA sequence:UniProtKB:P1") << log;
  EXPECT_EQ(features[2].qualifier("product"), "hypothetical protein");
  EXPECT_EQ(features[3].qualifier("product"), "hypothetical protein");
  EXPECT_FALSE(features[0].has_qualifier("product"));
  // All three CDS are counted before the stage, the one on the unknown contig included; after it
  // two remain for the labelling.
  EXPECT_NE(log.find("There are still 3 unannotated CDS left (started with 3)"), std::string::npos);
  EXPECT_NE(log.find("Labelling remaining 2 proteins as 'hypothetical protein'"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(s / "T.sprot.tmp.faa"));
  EXPECT_FALSE(std::filesystem::exists(s / "T.sprot.tmp.tab"));

  // Annotated by the first stage: the second stops the cascade; --debug keeps the files.
  FeatureList again{feature(FeatureType::Cds, "c1", a.start, a.end)};
  o.debug = true;
  // The same stage twice: the first names the only CDS, so the second must not search.
  stages.push_back(stages[0]);
  log = test::logged([&] { annotate::run_cascade(o, contigs, again, stages); });
  EXPECT_NE(log.find("All CDS annotated; cascade stops."), std::string::npos);
  EXPECT_EQ(log.find("Labelling"), std::string::npos);
  // The query file numbers the proteins from 1, the number read_hits gives back, and the sequence
  // ends before the stop codon.
  EXPECT_EQ(test::read(s / "T.sprot.tmp.faa"), ">1\n" + a.protein + "\n");
  EXPECT_TRUE(std::filesystem::exists(s / "T.sprot.tmp.tab"));

  FeatureList none{feature(FeatureType::Cds, "c1", a.start, a.end)};
  // The flag wins over the stages passed in, and the product differs from the one a fruitless
  // search leaves.
  o.noanno = true;
  log = test::logged([&] { annotate::run_cascade(o, contigs, none, stages); });
  EXPECT_EQ(none[0].qualifier("product"), "unannotated protein");
  EXPECT_NE(log.find("Option --noanno enabled, so skipping CDS similarity searches"), std::string::npos);
  o.noanno = false;
  o.fast = true;
  FeatureList fast{feature(FeatureType::Cds, "c1", a.start, a.end)};
  log = test::logged([&] {
    // The library does not exist: fast mode has to skip the stage before anything tries to open
    // it.
    annotate::run_cascade(o, contigs, fast, {{std::nullopt, s / "x.hmm", "p", std::nullopt, SearchKind::Profeng3}});
  });
  EXPECT_NE(log.find("In --fast mode so skipping non-LSEARCH search against " + (s / "x.hmm").string()),
            std::string::npos);
  EXPECT_EQ(fast[0].qualifier("product"), "hypothetical protein");
}

// A hit must cover the run's share of the CDS protein: a database protein that is the first 60
// residues of a 300-residue CDS covers 20 % of it, too little at 80 % and enough at 15 %.
TEST(Cascade, HitsCoverTheQueryProtein) {
  test::Scratch s;
  Planted a = plant(4, 300);
  test::write(s / "db.faa", ">D1 ~~~domA~~~domain only protein\n" + a.protein.substr(0, 60) + "\n");
  search::cli::makelsearchdb::run(
      search::cli::makelsearchdb::Args::for_lib_call((s / "db.faa").string(), (s / "dom").string(), "prot"));
  std::vector<Contig> contigs{{"c1", a.contig}};
  // Neither E-value nor coverage is set on the stage, so the run's own coverage decides in the
  // loop below.
  const std::vector<AnnotationDb> stages{{std::nullopt, s / "dom", "p:", std::nullopt, SearchKind::Lsearch}};
  RunOptions o;
  o.outdir = s.path();
  for (const auto& [coverage, product] :
       std::vector<std::pair<std::uint32_t, std::string>>{{80, "hypothetical protein"}, {15, "domain only protein"}}) {
    o.coverage = coverage;
    // Made anew for each coverage, as a CDS named in one round would no longer be searched in the
    // next.
    FeatureList features{feature(FeatureType::Cds, "c1", a.start, a.end)};
    const std::string log = test::logged([&] { annotate::run_cascade(o, contigs, features, stages); });
    EXPECT_EQ(features[0].qualifier("product"), product) << coverage << "\n" << log;
  }
}

TEST(Cascade, SearchFailuresAreToolFailures) {
  test::Scratch s;
  Planted a = plant(3, 100);
  std::vector<Contig> contigs{{"c1", a.contig}};
  RunOptions o;
  o.outdir = s.path();
  FeatureList f{feature(FeatureType::Cds, "c1", a.start, a.end)};
  try {
    test::logged([&] {
      annotate::run_cascade(o, contigs, f, {{std::nullopt, s / "missing", "p", std::nullopt, SearchKind::Lsearch}});
    });
    // Reached only if the call did not throw, which would otherwise let the test pass unnoticed.
    ADD_FAILURE();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.tool(), "lsearchp");
  }
  // The outside search program: its 18 arguments, and its exit status.
  auto program = test::script(s / "prot", "echo \"$@\" > " + (s / "args").string() + "\nexit 3\n");
  o.lsearchp_c = program;
  try {
    test::logged([&] { annotate::run_cascade(o, contigs, f, {{1e-30, s / "db", "p", 90, SearchKind::Lsearch}}); });
    ADD_FAILURE();
  } catch (const CoreError& e) {
    // The display text names the tool, the program's path and the exit code the script returned.
    EXPECT_EQ(e.display(), "external tool lsearchp failed: " + program.string() + " a terminé avec exit code: 3");
  }
  // The script's echo joins its arguments with spaces, so the whole "6 qseqid ... stitle" text is
  // a single argument here. Its columns are in the order that read_hits takes them in the table
  // test above. With no prefix set, the files are named after ANNOTWELL.
  EXPECT_EQ(test::read(s / "args"), "-query " + (s / "ANNOTWELL.db.tmp.faa").string() + " -db " + (s / "db").string() +
                                        " -evalue 1e-30 -qcov_hsp_perc 90 -num_threads 1 -max_target_seqs 1 -seg no "
                                        "-outfmt 6 qseqid sseqid pident length evalue bitscore stitle -out " +
                                        (s / "ANNOTWELL.db.tmp.tab").string() + "\n");
  // The global E-value in its shortest exponent form, every digit kept.
  o.evalue = 1.23456789e-5;
  try {
    // The stage gives no E-value but does give a coverage, so one value comes from the run and the
    // other from the stage. The script writes its arguments before it fails, so they can be read
    // although the call throws.
    test::logged([&] { annotate::run_cascade(o, contigs, f, {{std::nullopt, s / "db", "p", 90, SearchKind::Lsearch}}); });
    ADD_FAILURE();
  } catch (const CoreError&) {
  }
  EXPECT_NE(test::read(s / "args").find(" -evalue 1.23456789e-5 -qcov_hsp_perc 90 "), std::string::npos)
      << test::read(s / "args");
  // A database whose file name is not valid text names its stage's files "db" too.
  try {
    test::logged([&] { annotate::run_cascade(o, contigs, f, {{1e-30, s / "\xfc", "p", 90, SearchKind::Lsearch}}); });
    ADD_FAILURE();
  } catch (const CoreError&) {
  }
  // The check stops before the database path, which holds the invalid byte.
  EXPECT_TRUE(test::read(s / "args").starts_with("-query " + (s / "ANNOTWELL.db.tmp.faa").string() + " -db "));
}

// The contig and coordinates of a given protein, coded as plant() codes it.
Planted plant_protein(const std::string& protein) {
  static const std::string kAmino = "ARNDCQEGHILKMFPSTWYV";
  static const char* kCodon[20] = {"GCT", "CGT", "AAC", "GAT", "TGC", "CAG", "GAA", "GGT", "CAC", "ATC",
                                   "CTG", "AAA", "ATG", "TTC", "CCG", "TCT", "ACC", "TGG", "TAC", "GTT"};
  Planted p;
  p.protein = protein;
  std::string coding;
  for (char a : protein) coding += kCodon[kAmino.find(a)];
  coding += "TAA";
  p.contig = std::string(300, 'A') + coding + std::string(300, 'T');
  p.start = 301;
  p.end = 300 + coding.size();
  return p;
}

// `protein` with every residue after the first replaced, with the given chance, by another one.
std::string relative_of(const std::string& protein, double change, unsigned seed) {
  static const char* kAmino = "ARNDCQEGHILKMFPSTWYV";
  std::mt19937 rng(seed);
  // What a distribution draws from a given seed is up to the standard library, so the sequence may
  // differ between platforms; the test that uses it therefore asserts the identity it needs. A
  // chance of 0.55 leaves about 45 % of the residues.
  std::bernoulli_distribution pick(change);
  std::string out = protein;
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (!pick(rng)) continue;
    char c;
    // Draws again until the letter differs, so that each picked position really changes and the
    // identity follows from `change`.
    do c = kAmino[rng() % 20];
    while (c == out[i]);
    out[i] = c;
  }
  return out;
}

// Compares position by position without gaps, which fits relatives made by replacement alone. Both
// strings must have the same length and must not be empty.
double identity(const std::string& a, const std::string& b) {
  std::size_t same = 0;
  for (std::size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
  return 100.0 * static_cast<double>(same) / static_cast<double>(a.size());
}

// Each similarity stage runs one search, with its own E-value and coverage or the global ones
// and nothing else, and a CDS takes the first hit of its protein, whichever set the hit is of.
// The named-protein set here holds resistance proteins under their gene names, as the resistance
// set does: a relative at 45 % identity and a fragment of a resistance gene take its name there,
// a long relative at 70 % takes the resistance stage's own name at its stricter E-value, and a
// relative nearer a resistance protein than the set's other protein is named after the first.
// Three alleles of KPC tie in score for an exact KPC-2 (the search's adjusted scores round to
// one value): the search lists the higher ordinal id first, and the CDS takes that first hit,
// KPC-18.
TEST(Cascade, EachStageNamesAfterItsFirstHit) {
  const Planted a = plant(11, 260), b = plant(12, 240), c = plant(13, 250);
  const std::string near_b = relative_of(b.protein, 0.55, 21), near_c = relative_of(c.protein, 0.55, 22);
  // Confirms that the relative is as distant as the test assumes, before any search result is
  // judged.
  ASSERT_LT(identity(b.protein, near_b), 50.0);
  ASSERT_GT(identity(b.protein, near_b), 40.0);
  const std::string fragment = a.protein.substr(0, 150);
  // A long resistance protein: the resistance stage's own E-value names a relative at 70 %.
  const Planted d = plant(14, 1500);
  const std::string near_d = relative_of(d.protein, 0.3, 23);
  // A relative of a resistance protein whose next-nearest protein in the set (at 42 %) is not one.
  const std::string also_near_b = relative_of(b.protein, 0.5, 24), other = relative_of(also_near_b, 0.58, 25);
  const std::string kpc2 =
      "MSLYRRLVLLSCLSWPLAGFSATALTNLVAEPFAKLEQDFGGSIGVYAMDTGSGATVSYRAEERFPLCSSFKGFLAAAVLARSQQQAGLLDTPIRYGKNA"
      "LVPWSPISEKYLTTGMTVAELSAAAVQYSDNAAANLLLKELGGPAGLTAFMRSIGDTTFRLDRWELELNSAIPGDARDTSSPRAVTESLQKLTLGSALAA"
      "PQRQQFVDWLKGNTTGNHRIRAAVPADWAVGDKTGTCGVYGTANDYAVVWPTGRAPIVLAVYTRAPNKDDKHSEAVIAAAARLALEGLGVNGQ";
  std::string kpc12 = kpc2, kpc18 = kpc2;
  kpc12[167] = 'M';
  kpc18[7] = 'I';
  // The order sets the indexes checked at the end: 0 an exact protein, 1 and 2 the distant
  // relatives, 3 the fragment, 4 and 5 the long protein and its relative, 6 the relative with a
  // second near protein, 7 the exact KPC-2.
  std::vector<Planted> queries{a, plant_protein(near_b), plant_protein(near_c),      plant_protein(fragment),
                               d, plant_protein(near_d), plant_protein(also_near_b), plant_protein(kpc2)};
  std::vector<Contig> contigs;
  FeatureList features;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    contigs.push_back({"c" + std::to_string(i), queries[i].contig});
    features.push_back(feature(FeatureType::Cds, contigs.back().id, queries[i].start, queries[i].end));
  }
  // The records and the database share one base name, so the plain file by which discover() finds
  // a stage is there as well.
  auto make_db = [](const std::filesystem::path& base, const std::string& records) {
    test::write(base, records);
    search::cli::makelsearchdb::run(
        search::cli::makelsearchdb::Args::for_lib_call_parse_seqids(base.string(), base.string(), "prot"));
  };
  test::Scratch s;
  const auto k = s / "db/kingdom/Bacteria";
  make_db(k / "AMR", ">ermX_1 ~~~ermX~~~ermX resistance protein\n" + a.protein + "\n" +
                         ">dfrY_1 ~~~dfrY~~~dfrY resistance protein\n" + b.protein + "\n" +
                         ">pbpW_1 ~~~pbpW~~~pbpW resistance protein\n" + d.protein + "\n");
  // The long protein `d` is missing from this set, so only the resistance stage can name queries 4
  // and 5. The ids of `a` and `b` are the same in both sets, and the inference prefix tells which
  // stage gave the name.
  make_db(k / "sprot", ">ermX_1 ~~~ermX~~~ermX resistance protein\n" + a.protein + "\n" +
                           ">dfrY_1 ~~~dfrY~~~dfrY resistance protein\n" + b.protein + "\n" +
                           ">Q1 1.1.1.1~~~adhZ~~~alcohol dehydrogenase\n" + c.protein + "\n" +
                           ">Q2 ~~~yfoA~~~oxidoreductase YfoA\n" + other + "\n" +
                           ">blaKPC-2_1 ~~~blaKPC-2~~~blaKPC-2 resistance protein\n" + kpc2 + "\n" +
                           ">blaKPC-12_1 ~~~blaKPC-12~~~blaKPC-12 resistance protein\n" + kpc12 + "\n" +
                           ">blaKPC-18_1 ~~~blaKPC-18~~~blaKPC-18 resistance protein\n" + kpc18 + "\n");
  RunOptions o;
  o.outdir = s / "out";
  std::filesystem::create_directories(o.outdir);
  o.dbdir = s / "db";
  const std::string log = test::logged([&] { annotate::run_cascade(o, contigs, features, database::discover(o)); });
  // The run is not in debug mode, so the query and table files of both stages must be gone.
  EXPECT_TRUE(std::filesystem::is_empty(o.outdir)) << "work files left";
  // One search per stage.
  std::size_t searches = 0;
  for (auto at = log.find("Running (lib-linked): lsearchp "); at != std::string::npos;
       at = log.find("Running (lib-linked): lsearchp ", at + 1))
    ++searches;
  // Only AMR and sprot exist under the database folder; a repeated or extra search would raise the
  // count.
  EXPECT_EQ(searches, 2u) << log;
  // The resistance stage's own E-value, logged in plain decimal form like any other.
  EXPECT_NE(log.find("--db " + (k / "AMR").string() + " --evalue 0." + std::string(299, '0') + "1 --outfmt \""),
            std::string::npos)
      << log;
  const auto named = [&](std::size_t i) {
    return std::string(features[i].qualifier("gene").value_or("")) + " | " +
           std::string(features[i].qualifier("inference").value_or(""));
  };
  const std::string amr = "similar to AA sequence:BARRGD:", sprot = "similar to AA sequence:UniProtKB:";
  // An exact match of 260 residues does not reach 1e-300, so the resistance stage passes it over
  // and the second stage names it. The 1500 residues of query 4 do reach it.
  EXPECT_EQ(named(0), "ermX | " + sprot + "ermX_1") << log;
  EXPECT_EQ(features[0].qualifier("product"), "ermX resistance protein");
  EXPECT_EQ(named(1), "dfrY | " + sprot + "dfrY_1") << log;
  EXPECT_EQ(named(2), "adhZ | " + sprot + "Q1") << log;
  EXPECT_EQ(named(3), "ermX | " + sprot + "ermX_1") << log;
  EXPECT_EQ(named(4), "pbpW | " + amr + "pbpW_1") << log;
  EXPECT_EQ(named(5), "pbpW | " + amr + "pbpW_1") << log;
  EXPECT_EQ(named(6), "dfrY | " + sprot + "dfrY_1") << log;
  EXPECT_EQ(named(7), "blaKPC-18 | " + sprot + "blaKPC-18_1") << log;
}

TEST(OutputFiles, SevenFilesFromOneAnnotation) {
  test::Scratch s;
  RunOptions o;
  o.outdir = s.path();
  o.prefix = "P";
  o.genus = "Escherichia";
  o.species = "coli";
  o.strain = "K12";
  // c3 is empty to show what each format writes for a contig without bases, and c2 holds a
  // complete small gene, ATG AAA TAG.
  std::vector<Contig> contigs{{"c1", std::string(130, 'A')}, {"c2", "ATGAAATAGCCC"}, {"c3", ""}};
  FeatureList f;
  f.push_back(feature(FeatureType::Cds, "c2", 1, 9));
  f.back().add_qualifier("locus_tag", "P_00002");
  f.back().add_qualifier("db_xref", "COG:COG0513,SP:Q9X");
  f.back().add_qualifier("Parent", "P_00002_gene");
  f.push_back(feature(FeatureType::Gene, "c2", 1, 9));
  // This tRNA and the next run past the 130 bases of their contig, and the last CDS below has its
  // end before its start. None of them may stop the writing.
  f.push_back(feature(FeatureType::TRna, "c1", 100, 500));
  f.back().add_qualifier("gene", "trnL");
  f.push_back(feature(FeatureType::TRna, "c1", 100, 300));
  f.push_back(feature(FeatureType::Cds, "c1", 101, 120, Strand::Reverse));
  f.push_back(feature(FeatureType::Cds, "c1", 20, 10));
  f.push_back(feature(FeatureType::RepeatRegion, "nowhere", 1, 9));
  test::logged([&] { outputs::write_all(o, contigs, f); });
  // write_all adds to the features it is given: a CDS without a product gets one, and the tRNA
  // takes its Name from its gene.
  EXPECT_EQ(f[0].qualifiers.back(), (std::pair<std::string, std::string>{"product", "hypothetical protein"}));
  EXPECT_EQ(f[2].qualifier("Name"), "trnL");
  const std::string fsa = test::read(s / "P.fsa");
  EXPECT_TRUE(
      fsa.starts_with(">c1 [gcode=11] [organism=Escherichia coli] [strain=K12]\n" + std::string(60, 'A') + "\n"));
  EXPECT_NE(fsa.find(">c3 [gcode=11] [organism=Escherichia coli] [strain=K12]\n"), std::string::npos);
  const std::string gff = test::read(s / "P.gff");
  EXPECT_TRUE(gff.starts_with(
      "##gff-version 3\n##sequence-region c1 1 130\n##sequence-region c2 1 12\n##sequence-region c3 1 0\n"));
  auto tRNA500 = gff.find("c1\ttest\ttRNA\t100\t500");
  auto tRNA300 = gff.find("c1\ttest\ttRNA\t100\t300");
  // Both start at 100, and the longer one comes first.
  EXPECT_LT(tRNA500, tRNA300);
  // The CDS was added before the gene and has the same coordinates, yet the gene is written first.
  EXPECT_LT(gff.find("c2\ttest\tgene\t1\t9"), gff.find("c2\ttest\tCDS\t1\t9"));
  EXPECT_NE(gff.find("Name=trnL;gene=trnL"), std::string::npos);
  EXPECT_NE(gff.find("##FASTA\n>c1\n"), std::string::npos);
  // The feature on an unknown contig is left out of the GFF, but the summary in P.txt still counts
  // it as a repeat_region.
  EXPECT_EQ(gff.find("nowhere"), std::string::npos);
  const std::string tbl = test::read(s / "P.tbl");
  // On the reverse strand the table gives the higher coordinate first, so 101 to 120 is written as
  // 120 and 101.
  EXPECT_NE(tbl.find("120\t101\tCDS\n\t\t\tproduct\thypothetical protein\n"), std::string::npos);
  EXPECT_EQ(tbl.find("Name"), std::string::npos);
  EXPECT_NE(tbl.find(">Feature c3\n"), std::string::npos);
  const std::string faa = test::read(s / "P.faa");
  EXPECT_NE(faa.find(">P_00002 hypothetical protein\nMK\n"), std::string::npos);
  EXPECT_NE(faa.find("> hypothetical protein\n>"), std::string::npos);  // end below start: empty record
  const std::string tsv = test::read(s / "P.tsv");
  EXPECT_TRUE(tsv.starts_with("locus_tag\tftype\tlength_bp\tgene\tEC_number\tCOG\tproduct\n"));
  // Only the COG entry of db_xref fills the COG column; the SP entry does not appear there.
  EXPECT_NE(tsv.find("P_00002\tCDS\t9\t\t\tCOG0513\thypothetical protein\n"), std::string::npos);
  // The CDS from 20 to 10 is listed with length 1.
  EXPECT_NE(tsv.find("\tCDS\t1\t\t\t\thypothetical protein\n"), std::string::npos);
  // The bases are 130 + 12 + 0 = 142, and the three CDS include the reversed range. The space
  // after K12 is where a plasmid name would follow.
  EXPECT_EQ(test::read(s / "P.txt"),
            "organism: Escherichia coli K12 \ncontigs: 3\nbases: 142\nCDS: 3\ngene: 1\nrepeat_region: 1\ntRNA: 2\n");
  const std::string ffn = test::read(s / "P.ffn");
  // The nucleotide record keeps the stop codon, while the protein record of the same CDS ends
  // before it as MK.
  EXPECT_NE(ffn.find(">P_00002 hypothetical protein\nATGAAATAG\n"), std::string::npos);
  EXPECT_EQ(ffn.find("gene"), std::string::npos);
  // One record per tRNA and CDS of a known contig: the gene feature gets none.
  EXPECT_EQ(std::count(ffn.begin(), ffn.end(), '>'), 5) << ffn;
  // A plasmid name closes the definition lines and the organism line.
  o.plasmid = "pX";
  // Writes over the files of the first call, with features that already carry the added
  // qualifiers.
  test::logged([&] { outputs::write_all(o, contigs, f); });
  EXPECT_TRUE(test::read(s / "P.fsa").starts_with(">c1 [gcode=11] [organism=Escherichia coli] [strain=K12] [plasmid=pX]\n"));
  EXPECT_TRUE(test::read(s / "P.txt").starts_with("organism: Escherichia coli K12 pX\ncontigs: 3\n"));
}

}  // namespace
}  // namespace orvan::annotwell
