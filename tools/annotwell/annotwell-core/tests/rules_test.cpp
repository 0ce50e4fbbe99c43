// Computation on values in memory: feature qualifiers, version codes, product clean-up, GFF3
// lines and scores, translation, post-processing.
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "orvan/annotwell/steps.hpp"

namespace orvan::annotwell {
namespace {

using test::feature;

// Pins the qualifier list as an ordered multimap: adding never replaces, reading by name gives the
// earliest value, and removing takes out all the entries of that name while the others keep their
// order.
TEST(FeatureRecord, QualifiersKeepOrderAndFirstWins) {
  Feature f = feature(FeatureType::Cds, "c", 1, 9);
  f.add_qualifier("gene", "a");
  f.add_qualifier("note", "n");
  f.add_qualifier("gene", "b");
  f.add_qualifier("Note", "N");
  f.add_qualifier("gene", "c");
  EXPECT_EQ(f.qualifier("gene"), "a");
  // Names match case and all, so "GENE" finds nothing although three "gene" entries exist, and
  // "note" and "Note" below stay two separate entries.
  EXPECT_FALSE(f.qualifier("GENE"));
  f.remove_qualifiers("gene");
  // A wrong size has to end the test here, because the next two lines index the vector directly.
  ASSERT_EQ(f.qualifiers.size(), 2u);
  EXPECT_EQ(f.qualifiers[0].first, "note");
  EXPECT_EQ(f.qualifiers[1].first, "Note");
  // Removing a name that is not there leaves the list as it was and is no error.
  f.remove_qualifiers("absent");
  EXPECT_EQ(f.qualifiers.size(), 2u);
}

TEST(VersionCode, Cases) {
  // The first two numeric parts are padded to three digits and joined, and a third part is
  // ignored: "1.2.41" gives 001 and 002, so "001002". Input without two readable numbers comes
  // back unchanged, as "2" and "2.x" do. A leading plus is accepted but a minus is not, and
  // 4294967296 is one more than 32 unsigned bits can hold, so that row also comes back as it was.
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{{"2.6.3", "002006"},
                                                                         {"1.2.41", "001002"},
                                                                         {"10.20", "010020"},
                                                                         {"2", "2"},
                                                                         {"2.x", "2.x"},
                                                                         {"+1.2", "001002"},
                                                                         {"-1.2", "-1.2"},
                                                                         {"+.2", "+.2"},
                                                                         {"4294967296.1", "4294967296.1"}}) {
    EXPECT_EQ(version_code(in), out) << in;
  }
}

TEST(ProductCleanup, Cases) {
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"DUF1220 domain-containing protein", "hypothetical protein"},
           {"UPF0234 protein", "hypothetical protein"},
           {"Conserved hypothetical protein", "hypothetical protein"},
           {"Paralog of X", "hypothetical protein"},
           {"N-terminal domain protein", "hypothetical protein"},
           {"Cypemycin N-terminal methyltransferase", "Cypemycin N-terminal methyltransferase"},
           {"Conserved virulence factor B", "Conserved virulence factor B"},
           {"rep", "rep"},
           {"RNA POLYMERASE", "hypothetical protein"},
           {"ABC123", "hypothetical protein"},
           {"Probable transcriptional regulator", "putative transcriptional regulator"},
           {"Uncharacterized protein", "putative protein"},
           {"Helix-turn-helix domain", "Helix-turn-helix domain protein"},
           {"Zinc finger, C2H2 domain", "Zinc finger, C2H2 domain"},
           {"Glutathione S-transferase, family", "Glutathione S-transferase"},
           {"Chaperone DnaK homolog", "Chaperone DnaK "},
           {"Transposase Rv1234c", "Transposase"},
           {"IS21 family transposase ISSth1234", "IS21 family transposase ISSth1234"},
           {"Sugar transporter (EC 3.6.3.17) subunit", "Sugar transporter subunit"},
           {"tRNA-binding protein and related proteins", "tRNA-binding protein"},
           {"arCOG01234  methylase", "methylase"},
           {"hypothetical protein", "hypothetical protein"}}) {
    EXPECT_EQ(cleanup::clean_product(in), out) << in;
  }
}

TEST(GffScore, Cases) {
  // The text is compared, not the value, so these rows fix where plain decimals give way to an
  // exponent. On the small side 0.000025 is still plain and 0.000001 is not; on the large side a
  // 15-digit whole number is plain and 2e15 is not. Negative zero keeps its sign.
  for (auto [in, out] : std::vector<std::pair<double, std::string>>{{1, "1"},
                                                                    {0.5, "0.5"},
                                                                    {-7.25, "-7.25"},
                                                                    {123.25, "123.25"},
                                                                    {0.000025, "0.000025"},
                                                                    {0.000001, "1e-06"},
                                                                    {2.5e-10, "2.5e-10"},
                                                                    {2e15, "2e+15"},
                                                                    {123456789012345.0, "123456789012345"},
                                                                    {0.0, "0"},
                                                                    {-0.0, "-0"},
                                                                    {1e300, "1e+300"}}) {
    EXPECT_EQ(outputs::gff_score(in), out) << in;
  }
}

TEST(GffLine, AttributeOrderGroupingAndEscapes) {
  // The qualifiers are added in a different order from the one expected, so a writer that kept
  // insertion order throughout would fail: product is added second but written fifth, and ID moves
  // to the front.
  Feature f = feature(FeatureType::Cds, "c1", 10, 99);
  f.add_qualifier("locus_tag", "L_1");
  f.add_qualifier("product", "DNA-binding protein, putative; fragment");
  f.add_qualifier("ID", "L_1");
  f.add_qualifier("inference", "x=y&z");
  f.add_qualifier("EC_number", "1.1.1.1");
  // Two values under one name become a single attribute joined by a bare comma. That is why a
  // comma inside a value, as in the product above, has to be written as %2C.
  f.add_qualifier("EC_number", "2.7.7.7");
  // The percent sign is not escaped again: "50%2C" comes out as it went in, not as "50%252C".
  f.add_qualifier("mine", "50%2C");
  // This name differs from "EC_number" by case alone and must stay an attribute of its own, at the
  // end, not a third value of eC_number.
  f.add_qualifier("ec_number", "9");
  EXPECT_EQ(outputs::gff_line(f),
            "c1\ttest\tCDS\t10\t99\t.\t+\t0\tID=L_1;eC_number=1.1.1.1,2.7.7.7;inference=x%3Dy%26z;locus_tag=L_1;"
            "product=DNA-binding protein%2C putative%3B fragment;mine=50%2C;ec_number=9");
  // With no strand, score or qualifiers, those columns hold a dot, but the attribute column is
  // left empty after its tab.
  Feature r = feature(FeatureType::RepeatRegion, "c1", 5, 50, Strand::None);
  EXPECT_EQ(outputs::gff_line(r), "c1\ttest\trepeat_region\t5\t50\t.\t.\t.\t");
  Feature s = feature(FeatureType::SigPeptide, "c1", 5, 50, Strand::Reverse);
  // The phase is set, yet the expected line still has a dot in that column: the phase is written
  // for the CDS above and not for this type.
  s.phase = 0;
  s.score = 0.5;
  EXPECT_EQ(outputs::gff_line(s), "c1\ttest\tsig_peptide\t5\t50\t0.5\t-\t.\t");
}

TEST(Translation, Cases) {
  struct Case {
    std::string bases;
    int code;
    std::string protein;
  };
  // The first codon follows the start codons of the chosen table: GTG gives M under 11 and 2 but V
  // under 1 and 7. One stop at the very end is dropped and other stops show as "*", so "TAA" gives
  // nothing and "TAATAA" gives "*". Leftover bases that do not fill a codon are ignored, a codon
  // of Ns gives X, and lower case and U are read like upper case and T.
  for (const Case& c : std::vector<Case>{{"ATGAAATAG", 11, "MK"},
                                         {"GTGAAATAA", 11, "MK"},
                                         {"GTGAAATAA", 1, "VK"},
                                         {"GTGAAATAA", 2, "MK"},
                                         {"GTGAAATAA", 7, "VK"},
                                         {"CTGAAATAA", 2, "LK"},
                                         // Code 25 reads TGA as Gly: no internal stop.
                                         {"ATGTGAAAATAA", 25, "MGK"},
                                         {"ATGTGAAAATAA", 1, "M*K"},
                                         {"ATGTAAAAATGA", 6, "MQK"},
                                         {"TTGTGA", 4, "MW"},
                                         {"TTGTGA", 11, "M"},
                                         {"ATGNNNTAA", 11, "MX"},
                                         {"ATGAAATAGAAA", 11, "MK*K"},
                                         {"TAA", 11, ""},
                                         {"TAATAA", 11, "*"},
                                         {"ATGAAAGGGC", 11, "MKG"},
                                         {"atgaaa", 11, "MK"},
                                         {"AUGAAA", 11, "MK"},
                                         {"ATAAGA", 5, "MS"},
                                         {"AT", 11, ""}}) {
    // The message names the table as well as the bases, since the same bases appear under several
    // tables.
    EXPECT_EQ(outputs::translate(c.bases, static_cast<std::uint8_t>(c.code)), c.protein) << c.bases << " " << c.code;
  }
  EXPECT_EQ(outputs::reverse_complement("ACGTn"), "NACGT");
  // Read backwards, g gives C, u gives N and a gives T. Unlike translate, this function does not
  // treat U as T. Output is upper case whatever the input.
  EXPECT_EQ(outputs::reverse_complement("aug"), "CNT");
}

TEST(FeatureSequence, SlicesAndStrands) {
  // Coordinates are 1-based and include both ends: 2 to 5 of ACGTAC is CGTA, whose reverse
  // complement is TACG.
  EXPECT_EQ(outputs::feature_sequence("ACGTAC", feature(FeatureType::Cds, "c", 2, 5, Strand::Reverse)), "TACG");
  // A start of 0 is taken as 1, and on the next line an end past the sequence is cut to its
  // length, so neither reads outside the string.
  EXPECT_EQ(outputs::feature_sequence("ACGTAC", feature(FeatureType::Cds, "c", 0, 2)), "AC");
  EXPECT_EQ(outputs::feature_sequence("ACGTAC", feature(FeatureType::Cds, "c", 5, 99)), "AC");
  EXPECT_EQ(outputs::feature_sequence("ACGTAC", feature(FeatureType::Cds, "c", 5, 3)), "");
  // The forward strand keeps the case of the input; the reverse strand on the next line comes out
  // in upper case.
  EXPECT_EQ(outputs::feature_sequence("acgtac", feature(FeatureType::Cds, "c", 1, 3)), "acg");
  EXPECT_EQ(outputs::feature_sequence("acgtac", feature(FeatureType::Cds, "c", 1, 3, Strand::Reverse)), "CGT");
  // Bases 4 to 12 are TTATTTCAT, which reversed and complemented read ATGAAATAA: M, K and a final
  // stop that is dropped.
  EXPECT_EQ(cds_protein("CCCTTATTTCAT", feature(FeatureType::Cds, "c", 4, 12, Strand::Reverse), 11), "MK");
}

TEST(TableQualifiers, UpperCaseTagsLeftOutButEcNumber) {
  Feature f = feature(FeatureType::Cds, "c", 1, 3);
  // Names that begin with a capital are left out, and so is the empty name; the rest keep their
  // order and spelling.
  for (const char* tag : {"ID", "Name", "Parent", "ec_NUMBER", "locus_tag", "product", "", "Target", "note"})
    f.add_qualifier(tag, "v");
  std::vector<std::string> tags;
  for (const auto& [t, v] : outputs::tbl_qualifiers(f)) tags.push_back(t);
  EXPECT_EQ(tags, (std::vector<std::string>{"ec_NUMBER", "locus_tag", "product", "note"}));
  EXPECT_EQ(outputs::cog_from_db_xref("COG:COG0513,SP:Q9X"), "COG0513");
  EXPECT_FALSE(outputs::cog_from_db_xref("SP:Q9X"));
  // COG must be followed directly by digits, so COGx is passed over, and the code ends at the
  // first character that is not a digit: COG12a gives COG12.
  EXPECT_EQ(outputs::cog_from_db_xref("COG:COGx,COG12a"), "COG12");
  EXPECT_FALSE(outputs::cog_from_db_xref("COG"));
}

TEST(LocusTags, GenomeOrderIncrementGenesAndMrna) {
  RunOptions o;
  o.locustag = "ANNOTWELL";
  o.increment = 5;
  o.centre = "XYZ";
  o.addgenes = true;
  o.addmrna = true;
  FeatureList list;
  // The list is out of genome order, so tags handed out by list position would fail the checks
  // below. Those checks use list indexes, which hold because the features already there are not
  // moved.
  list.push_back(feature(FeatureType::Cds, "c2", 10, 90));
  list.push_back(feature(FeatureType::TRna, "c1", 500, 580));
  list.push_back(feature(FeatureType::RepeatRegion, "c1", 1, 50));
  list.push_back(feature(FeatureType::Cds, "c1", 500, 900, Strand::Reverse));
  list.back().add_qualifier("gene", "dnaA");
  list.push_back(feature(FeatureType::MiscRna, "unknown", 1, 10));
  // The sequence names passed here set the order: c1 before c2, and a feature on a sequence that
  // is not named comes last. With a step of 5 the tags run 5, 10, 15 and 20; the repeat region
  // takes no number.
  std::string log = test::logged([&] { postprocess::assign_locus_tags(o, {"c1", "c2"}, list); });
  EXPECT_NE(log.find("Assigned 4 locus_tags to CDS and RNA features."), std::string::npos);
  EXPECT_EQ(list[1].qualifier("locus_tag"), "ANNOTWELL_00005");  // tRNA first at the same start
  EXPECT_EQ(list[3].qualifier("locus_tag"), "ANNOTWELL_00010");
  EXPECT_EQ(list[0].qualifier("locus_tag"), "ANNOTWELL_00015");
  EXPECT_EQ(list[4].qualifier("locus_tag"), "ANNOTWELL_00020");
  EXPECT_FALSE(list[2].has_qualifier("locus_tag"));
  EXPECT_EQ(list[3].qualifier("protein_id"), "gnl|XYZ|ANNOTWELL_00010");
  EXPECT_FALSE(list[1].has_qualifier("protein_id"));
  // Four genes, then two mRNAs, appended in numbering order.
  ASSERT_EQ(list.size(), 11u);
  // Five original features plus four genes at 5 to 8 and two mRNAs at 9 and 10 make eleven. The
  // mRNAs belong to the two CDS features; the tRNA and the other RNA get a gene alone.
  EXPECT_EQ(list[5].ftype, FeatureType::Gene);
  EXPECT_EQ(list[5].qualifier("ID"), "ANNOTWELL_00005_gene");
  EXPECT_EQ(list[6].qualifier("gene"), "dnaA");
  EXPECT_EQ(list[9].ftype, FeatureType::MRna);
  EXPECT_EQ(list[9].qualifier("ID"), "ANNOTWELL_00010_mRNA");
  EXPECT_FALSE(list[9].has_qualifier("Parent"));
  std::vector<std::string> parents;
  // Reading by name would return the first Parent and hide the second, so the pairs are walked to
  // check both values and their order.
  for (const auto& [t, v] : list[3].qualifiers) {
    if (t == "Parent") parents.push_back(v);
  }
  EXPECT_EQ(parents, (std::vector<std::string>{"ANNOTWELL_00010_gene", "ANNOTWELL_00010_mRNA"}));
  o.locustag = "";
  o.increment = 1;
  FeatureList one{feature(FeatureType::Cds, "c1", 1, 9)};
  test::logged([&] { postprocess::assign_locus_tags(o, {"c1"}, one); });
  EXPECT_EQ(one[0].qualifier("locus_tag"), "_00001");
  FeatureList big{feature(FeatureType::Cds, "c1", 1, 9)};
  // Numbers are padded to five digits but not cut to five, so a first tag of 123456 is written
  // with all six.
  o.increment = 123456;
  test::logged([&] { postprocess::assign_locus_tags(o, {"c1"}, big); });
  EXPECT_EQ(big[0].qualifier("locus_tag"), "_123456");
}

TEST(GeneNames, CollisionsRenamedInGenomeOrder) {
  FeatureList list;
  auto cds = [&](const char* seqid, std::uint64_t start, std::vector<const char*> genes) {
    list.push_back(feature(FeatureType::Cds, seqid, start, start + 99));
    for (auto g : genes) list.back().add_qualifier("gene", g);
  };
  cds("c2", 10, {"dnaK"});
  // The suffix _7 is ignored when codes are compared, so this collides with dnaK on c2. The second
  // name is not counted as a code, and renaming drops it, leaving one gene qualifier.
  cds("c1", 10, {"dnaK_7", "other"});
  cds("c1", 50, {"rpoC"});
  cds("c1", 70, {"lone_2"});
  list.push_back(feature(FeatureType::TRna, "c1", 5, 80));
  list.back().add_qualifier("gene", "rpoC");
  // An underscore with no digits after it is part of the code: fimA_ and fimA do not collide.
  cds("c1", 90, {"fimA_"});
  cds("c1", 95, {"fimA"});
  std::string log = test::logged([&] { postprocess::fix_colliding_gene_names({"c1", "c2"}, list); });
  // The five are dnaK, rpoC, lone, fimA_ and fimA. The gene on the tRNA plays no part, so rpoC has
  // a single user and keeps its name.
  EXPECT_NE(log.find("Found 5 unique /gene codes."), std::string::npos);
  // The count is of colliding codes, not of features: dnaK counts once although two features are
  // renamed.
  EXPECT_NE(log.find("Fixed 1 colliding /gene names."), std::string::npos);
  EXPECT_EQ(list[5].qualifier("gene"), "fimA_");
  EXPECT_EQ(list[6].qualifier("gene"), "fimA");
  // Numbering starts afresh in genome order, so the old _7 becomes _1 on c1 and the c2 copy,
  // though first in the list, gets _2.
  EXPECT_EQ(list[1].qualifier("gene"), "dnaK_1");
  EXPECT_EQ(list[1].qualifiers.size(), 1u);
  EXPECT_EQ(list[0].qualifier("gene"), "dnaK_2");
  EXPECT_EQ(list[2].qualifier("gene"), "rpoC");
  // An existing suffix stays when nothing else shares the code.
  EXPECT_EQ(list[3].qualifier("gene"), "lone_2");
}

TEST(Pseudogenes, NeighboursWithOneSpecificProduct) {
  FeatureList list;
  auto cds = [&](const char* seqid, std::uint64_t start, const char* product) {
    list.push_back(feature(FeatureType::Cds, seqid, start, start + 10));
    // A null product leaves the qualifier out altogether, which lets the test place two neighbours
    // without a product side by side.
    if (product) list.back().add_qualifier("product", product);
  };
  cds("c1", 900, "DNA gyrase subunit B");
  cds("c1", 100, "DNA gyrase subunit B");
  cds("c1", 2000, "DNA gyrase subunit B");
  cds("c1", 3000, "hypothetical protein");
  cds("c1", 3100, "hypothetical protein");
  cds("c2", 10, "dna gyrase subunit B");
  cds("c2", 20, "DNA gyrase subunit B");
  cds("c2", 30, nullptr);
  cds("c2", 40, nullptr);
  std::string log = test::logged([&] { postprocess::flag_possible_pseudogenes(list); });
  // Neighbours are taken by position, not list order: 900 is reported because it follows 100 with
  // the same product, and 2000 because it follows 900. The first of the run has no match before it
  // and is not reported.
  EXPECT_NE(log.find("Possible /pseudo 'DNA gyrase subunit B' at c1 position 900"), std::string::npos);
  EXPECT_NE(log.find("Possible /pseudo 'DNA gyrase subunit B' at c1 position 2000"), std::string::npos);
  EXPECT_EQ(log.find("position 100\n"), std::string::npos);
  // On c2 the two gyrase names differ in the case of "DNA" and so do not match, and two neighbours
  // lacking a product do not count as equal.
  EXPECT_EQ(log.find("at c2"), std::string::npos);
  EXPECT_EQ(log.find("hypothetical"), std::string::npos);
}

TEST(HypotheticalCount, FirstProductOnly) {
  FeatureList list{feature(FeatureType::Cds, "c", 1, 3), feature(FeatureType::Cds, "c", 1, 3),
                   feature(FeatureType::Cds, "c", 1, 3), feature(FeatureType::TRna, "c", 1, 3)};
  list[0].add_qualifier("product", "hypothetical protein");
  list[0].add_qualifier("product", "x");
  list[1].add_qualifier("product", "Hypothetical protein");
  list[2].add_qualifier("product", "x");
  list[2].add_qualifier("product", "hypothetical protein");  // not its first: not counted
  list[3].add_qualifier("product", "hypothetical protein");
  // Only the first feature counts. The second differs by its capital H, the third has the phrase
  // as its second product, and the fourth is not a CDS.
  EXPECT_EQ(count_hypothetical(list), 1u);
}

}  // namespace
}  // namespace orvan::annotwell
