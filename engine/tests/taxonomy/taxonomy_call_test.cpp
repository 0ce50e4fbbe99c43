#include "taxonomy/taxonomy_call.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <orvan/base/json.hpp>
#include <string>
#include <vector>

#include "../support/test_support.hpp"
#include "orvan/base/error.hpp"

namespace orvan::engine {
namespace {

// A report line: percentage, clade count, direct count, rank, taxon id, indented name.
std::string line(const std::string& clade, const std::string& rank, const std::string& taxid, int depth,
                 const std::string& name) {
  return "0.00\t" + clade + "\t0\t" + rank + "\t" + taxid + "\t" + std::string(depth * 2, ' ') + name + "\n";
}

using testing::error_of;

// A small tree: root > Bacteria > Enterobacteriaceae > Escherichia > E. coli, Salmonella.
std::string enterobacteria_report(const std::string& unclassified = "100") {
  return line(unclassified, "U", "0", 0, "unclassified") + line("900", "R", "1", 0, "root") +
         line("900", "D", "2", 1, "Bacteria") + line("900", "F", "543", 2, "Enterobacteriaceae") +
         line("800", "G", "561", 3, "Escherichia") + line("790", "S", "562", 4, "Escherichia coli") +
         line("100", "G", "590", 3, "Salmonella") + line("100", "S", "28901", 4, "Salmonella enterica");
}

TEST(TaxonomyParse, RowsDepthsAndParents) {
  std::string text = "\n  \n" + line("5", "U", "0", 0, "unclassified") + line("10", "R", "1", 0, "root") +
                     "0\t+7\t0\t G \t 561 \t      Escherichia  \r\n" + line("3", "S", "562", 1, "E coli");
  auto rows = parse_taxonomy_output(text);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_FALSE(rows[0].parent);
  EXPECT_FALSE(rows[1].parent);
  // Six spaces: depth 3; its parent is the nearest earlier row of smaller depth.
  EXPECT_EQ(rows[2].parent, 1u);
  EXPECT_EQ(rows[2].rank, "G");
  EXPECT_EQ(rows[2].taxon_id, "561");
  EXPECT_EQ(rows[2].name, "Escherichia");
  EXPECT_EQ(rows[2].clade_count, 7u);
  // Depth 1 pops the depth-3 row; parent is root.
  EXPECT_EQ(rows[3].parent, 1u);
}

TEST(TaxonomyParse, UnclassifiedRowsNeverParent) {
  auto rows =
      parse_taxonomy_output(line("1", "R", "1", 0, "root") + line("2", "U", "0", 1, "u") + line("3", "S", "5", 2, "x"));
  EXPECT_FALSE(rows[1].parent);
  EXPECT_EQ(rows[2].parent, 0u);
}

TEST(TaxonomyParse, Errors) {
  const std::pair<std::string, std::string> cases[] = {
      {"1\t2\t3\t4\t5\n", "Ligne Taxsorter invalide"},
      {"0\t\t0\tS\t1\tx\n", "Effectif Taxsorter invalide"},
      {"0\t-3\t0\tS\t1\tx\n", "Effectif Taxsorter invalide"},
      {"0\t+\t0\tS\t1\tx\n", "Effectif Taxsorter invalide"},
      {"0\t1e3\t0\tS\t1\tx\n", "Effectif Taxsorter invalide"},
      {"0\t18446744073709551616\t0\tS\t1\tx\n", "Effectif Taxsorter invalide"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(error_of([&] { parse_taxonomy_output(text); }), message) << text;
  EXPECT_EQ(parse_taxonomy_output("0\t18446744073709551615\t0\tS\t1\tx\ty\n")[0].name, "x\ty");
}

TEST(TaxonomyCall, FromReadsNamesDominantSpecies) {
  auto call = taxonomy_call_from_reads(parse_taxonomy_output(enterobacteria_report()));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->name, "Escherichia coli");
  EXPECT_EQ(call->genus, "Escherichia");
  EXPECT_EQ(call->species, "coli");
  EXPECT_EQ(call->basis, "reads");
  EXPECT_DOUBLE_EQ(call->share, 1.0);  // species of the dominant genus only
  EXPECT_EQ(call->dominant_genus, "Escherichia");
  EXPECT_DOUBLE_EQ(call->dominant_genus_share, 800.0 / 900.0);
  EXPECT_DOUBLE_EQ(call->genus_resolved_fraction, 1.0);
  EXPECT_EQ(call->dominant_family, "Enterobacteriaceae");
  EXPECT_DOUBLE_EQ(call->dominant_family_share, 1.0);
  EXPECT_DOUBLE_EQ(call->classified_fraction, 0.9);
  EXPECT_DOUBLE_EQ(call->human_fraction, 0.0);
  EXPECT_EQ(describe_taxonomy_call(*call), std::nullopt);
}

TEST(TaxonomyCall, OnlyUnclassifiedGivesNoCall) {
  auto rows = parse_taxonomy_output(line("100", "U", "0", 0, "unclassified"));
  EXPECT_FALSE(taxonomy_call_from_reads(rows));
}

TEST(TaxonomyCall, ChildrenAboveParentFloorAtZero) {
  // Genus 1000, species 700 and 400: the genus keeps no direct count.
  auto rows = parse_taxonomy_output(line("1000", "G", "1", 0, "Gen") + line("700", "S", "2", 1, "Gen a") +
                                    line("400", "S", "3", 1, "Gen b"));
  auto call = taxonomy_call_from_reads(rows);
  ASSERT_TRUE(call);
  EXPECT_DOUBLE_EQ(call->classified_fraction, 1.0);
  EXPECT_DOUBLE_EQ(call->share, 700.0 / 1100.0);
  EXPECT_DOUBLE_EQ(call->genus_resolved_fraction, 1.0);
}

TEST(TaxonomyCall, SpeciesOutsideDominantGenusAreDropped) {
  std::vector<ReportRow> rows{{std::nullopt, "G", "561", "Escherichia", 0},
                              {0, "S", "562", "Escherichia coli", 0},
                              {std::nullopt, "S", "99", "Loose species", 0},
                              {std::nullopt, "G", "590", "Salmonella", 0},
                              {3, "S", "28901", "Salmonella enterica", 0}};
  // The loose species (no genus row) and the Salmonella species outnumber E. coli, but
  // only species of the dominant genus compete.
  CountMap direct{{0, 1000}, {1, 9}, {2, 991}, {4, 500}};
  auto call = build_species_call(rows, direct, 0, "reads");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->name, "Escherichia coli");
  EXPECT_DOUBLE_EQ(call->share, 1.0);
  EXPECT_DOUBLE_EQ(call->dominant_genus_share, 1009.0 / 1509.0);
  EXPECT_DOUBLE_EQ(call->genus_resolved_fraction, 1509.0 / 2500.0);
}

TEST(TaxonomyCall, GenusSpWhenSpeciesShareUnderOnePercent) {
  std::vector<ReportRow> rows{{std::nullopt, "G", "561", "Escherichia", 0},
                              {0, "S", "562", "Escherichia coli", 0},
                              {0, "S", "564", "Escherichia fergusonii", 0}};
  // Two species tie-break by name; both under retention is impossible, so check ties.
  CountMap direct{{1, 5}, {2, 5}};
  auto call = build_species_call(rows, direct, 0, "contig_bases");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->name, "Escherichia coli");
  EXPECT_DOUBLE_EQ(call->share, 0.5);
  EXPECT_EQ(call->basis, "contig_bases");

  // A genus with no species counts at all gives "<genus> sp." with the genus share.
  direct = {{0, 10}};
  call = build_species_call(rows, direct, 0, "reads");
  EXPECT_EQ(call->name, "Escherichia sp.");
  EXPECT_EQ(call->genus, "Escherichia");
  EXPECT_FALSE(call->species);
  EXPECT_DOUBLE_EQ(call->share, call->dominant_genus_share);
}

TEST(TaxonomyCall, SpeciesUnderRetentionThreshold) {
  // Species share is computed within the species map, so under-1 % needs the dominant
  // species itself to be under 1 % of the total, which needs >100 species: use 101 equal
  // species plus rows so that each holds 1/101 (< 1 %).
  std::vector<ReportRow> rows{{std::nullopt, "G", "561", "Escherichia", 0}};
  CountMap direct;
  for (int i = 0; i < 101; ++i) {
    rows.push_back({0, "S", std::to_string(1000 + i), "Escherichia s" + std::to_string(1000 + i), 0});
    direct[rows.size() - 1] = 1;
  }
  direct[0] = 50;
  auto call = build_species_call(rows, direct, 0, "reads");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->name, "Escherichia sp.");
  EXPECT_FALSE(call->species);
  EXPECT_DOUBLE_EQ(call->share, 1.0);
}

TEST(TaxonomyCall, SpeciesNameWordsAndTies) {
  std::vector<ReportRow> rows{{std::nullopt, "G", "561", "Escherichia", 0},
                              {0, "S", "562", "Escherichia sp. K12", 0},
                              {std::nullopt, "G", "1", "Bgenus", 0},
                              {std::nullopt, "G", "2", "Agenus", 0}};
  auto call = build_species_call(rows, {{1, 10}}, 0, "reads");
  EXPECT_EQ(call->genus, "Escherichia");
  EXPECT_FALSE(call->species);
  // Two genera with equal counts: the first in byte order dominates.
  call = build_species_call(rows, {{2, 10}, {3, 10}}, 0, "reads");
  EXPECT_EQ(call->dominant_genus, "Agenus");
  EXPECT_EQ(call->name, "Agenus sp.");
  EXPECT_EQ(call->dominant_family, "");
}

TEST(TaxonomyCall, HumanReadsAndWarnings) {
  std::string text = line("45", "S", "9606", 0, "Homo sapiens") + line("55", "G", "561", 0, "Escherichia") +
                     line("55", "S", "562", 1, "Escherichia coli");
  auto call = taxonomy_call_from_reads(parse_taxonomy_output(text));
  ASSERT_TRUE(call);
  EXPECT_DOUBLE_EQ(call->human_fraction, 0.45);
  EXPECT_EQ(describe_taxonomy_call(*call), "45 % des lectures sont humaines");

  SpeciesCall c;
  c.family_resolved_fraction = 0.04;
  c.dominant_family_share = 0.5;
  c.genus_resolved_fraction = 0.5;
  c.dominant_genus_share = 0.4;
  c.dominant_genus = "Escherichia";
  EXPECT_EQ(describe_taxonomy_call(c),
            "le genre dominant (Escherichia) ne représente que 40 % des lectures classées à ce rang");
  c.family_resolved_fraction = 0.05;
  EXPECT_EQ(describe_taxonomy_call(c),
            "la famille dominante (indéterminé) ne représente que 50 % des lectures classées à ce rang");
  c.dominant_family_share = 0.8;
  c.dominant_genus_share = 0.5;
  EXPECT_EQ(describe_taxonomy_call(c), std::nullopt);
}

TEST(TaxonomyContigs, CountsLengthsPerTaxon) {
  auto rows = parse_taxonomy_output(enterobacteria_report());
  std::string output =
      "C\tcontig1\tEscherichia coli (taxid 562)\t5000\n"
      "C\tcontig2\t562\t3000\r\n"
      "\n"
      "C\tcontig3\tSalmonella enterica (taxid 28901)\t150|148\textra\n"
      "U\tcontig4\t0\t700\n"
      "C\tcontig5\t0\t+300\n";
  auto counted = count_sequence_output(rows, output);
  EXPECT_EQ(counted.counts.at(5), 8000u);
  EXPECT_EQ(counted.counts.at(7), 298u);
  EXPECT_EQ(counted.unclassified, 1000u);
  auto call = taxonomy_call_from_contigs(rows, output);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->basis, "contig_bases");
  EXPECT_EQ(call->name, "Escherichia coli");
  EXPECT_DOUBLE_EQ(call->classified_fraction, 8298.0 / 9298.0);

  auto list = summarise_taxonomy(rows, output);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Escherichia coli");
  EXPECT_EQ(list[0].taxon_id, "562");
  EXPECT_DOUBLE_EQ(list[0].percent, 8000.0 * 100 / 9298.0);
}

// A whole chromosome is one contig: a few of its k-mers classified make all its bases count, so
// an assembly's evidence is its share of classified k-mers, kept in a field of its own, and too
// small a share names nothing. The classified fraction stays the classified total over the grand
// total (contig bases).
TEST(TaxonomyContigs, KmerShareIsTheEvidence) {
  auto rows = parse_taxonomy_output(enterobacteria_report());
  struct Case {
    std::string output;
    double classified;              // bases classified over all bases
    std::optional<double> kmers;    // k-mers classified over all k-mers listed
    std::string name;
  };
  const Case cases[] = {
      // 9 of 40192 k-mers (the ambiguous ones left out): not identified, though every base is
      // classified.
      {"C\tchr\t562\t2800000\t0:16628 562:5 0:14294 A:3 562:4 0:9261\n", 1.0, 9.0 / 40192.0, ""},
      // Pairs list both mates; 90 % of the k-mers classified, 300 of 400 bases.
      {"C\tr1\t562\t150|150\t562:50 0:10 |:| 562:40 0:0\nU\tr2\t0\t100\t0:0\n", 0.75, 0.9,
       "Escherichia coli"},
      // Exactly at the minimum still names; one k-mer fewer does not.
      {"C\tc\t562\t5000\t562:10 0:90\n", 1.0, 0.10, "Escherichia coli"},
      {"C\tc\t562\t5000\t562:999 0:9001\n", 1.0, 0.0999, ""},
      // A line without a readable list: no k-mer share, the share of bases decides.
      {"C\tc\t562\t5000\t562:x\nU\tu\t0\t45000\t0:100\n", 0.1, std::nullopt, "Escherichia coli"},
      {"C\tc\t562\t5000\nU\tu\t0\t95000\t0:100\n", 0.05, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto call = taxonomy_call_from_contigs(rows, c.output);
    ASSERT_TRUE(call) << c.output;
    EXPECT_DOUBLE_EQ(call->classified_fraction, c.classified) << c.output;
    EXPECT_EQ(call->classified_kmer_fraction.has_value(), c.kmers.has_value()) << c.output;
    if (c.kmers && call->classified_kmer_fraction) {
      EXPECT_DOUBLE_EQ(*call->classified_kmer_fraction, *c.kmers);
    }
    EXPECT_EQ(call->name, c.name) << c.output;
    const auto doc = species_call_document(*call);
    EXPECT_DOUBLE_EQ(doc["classified_fraction"].get<double>(), c.classified);
    if (c.kmers) {
      EXPECT_DOUBLE_EQ(doc["classified_kmer_fraction"].get<double>(), *c.kmers);
    } else {
      EXPECT_TRUE(doc["classified_kmer_fraction"].is_null());
    }
    EXPECT_FALSE(species_call_answer(*call).contains("classified_kmer_fraction")) << c.output;
    if (c.name.empty()) {
      EXPECT_EQ(call->genus, "");
      EXPECT_FALSE(call->species);
      EXPECT_EQ(call->share, 0);
      EXPECT_EQ(call->dominant_genus, "Escherichia");  // what little was found is still shown
      EXPECT_TRUE(doc["markerhunt_organism"].is_null());
      EXPECT_TRUE(doc["mutscan_species"].is_null());
    }
  }
  // Reads: the classified share of reads decides the same way.
  auto few = taxonomy_call_from_reads(parse_taxonomy_output(enterobacteria_report("9000")));
  ASSERT_TRUE(few);
  EXPECT_DOUBLE_EQ(few->classified_fraction, 900.0 / 9900.0);
  EXPECT_FALSE(few->classified_kmer_fraction);
  EXPECT_EQ(few->name, "");
  auto many = taxonomy_call_from_reads(parse_taxonomy_output(enterobacteria_report("8100")));
  ASSERT_TRUE(many);
  EXPECT_EQ(many->name, "Escherichia coli");
}

TEST(TaxonomyContigs, Errors) {
  auto rows = parse_taxonomy_output(enterobacteria_report());
  const std::pair<std::string, std::string> cases[] = {
      {"C\tc\t562\n", "Ligne de sortie Taxsorter invalide"},
      {"   \n", "Ligne de sortie Taxsorter invalide"},
      {"C\tc\t562\t150|\n", "Longueur Taxsorter invalide"},
      {"C\tc\t562\t+\n", "Longueur Taxsorter invalide"},
      {"C\tc\t562\t-5\n", "Longueur Taxsorter invalide"},
      {"C\tc\tSomething (taxid 4242)\t5\n", "Taxon Taxsorter absent du rapport : 4242"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(error_of([&] { count_sequence_output(rows, text); }), message) << text;
  }
}

TEST(TaxonomyContigs, EqualSharesListByName) {
  std::vector<ReportRow> rows{{std::nullopt, "S", "2", "Zeta one", 0}, {std::nullopt, "S", "1", "Alpha one", 0}};
  auto list = summarise_taxonomy(rows, "C\ta\t2\t10\nC\tb\t1\t10\n");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Alpha one");
  EXPECT_DOUBLE_EQ(list[0].percent, 50.0);
  EXPECT_TRUE(summarise_taxonomy(rows, "").empty());
}

TEST(TaxonomyDocuments, DocumentAndCommandAnswer) {
  auto call = taxonomy_call_from_reads(parse_taxonomy_output(enterobacteria_report()));
  auto doc = species_call_document(*call);
  EXPECT_EQ(doc["species"], "coli");
  EXPECT_EQ(doc["genus"], "Escherichia");
  EXPECT_EQ(doc["markerhunt_organism"], "Escherichia");
  EXPECT_EQ(doc["mutscan_species"], "escherichia_coli");
  EXPECT_TRUE(doc["classified_kmer_fraction"].is_null());  // reads: no k-mer share
  EXPECT_EQ(doc.size(), 16u);
  auto answer = species_call_answer(*call);
  EXPECT_FALSE(answer.contains("genus"));
  EXPECT_FALSE(answer.contains("species"));
  EXPECT_TRUE(answer["mixed"].is_null());
  // Exactly the fourteen keys of the command's answer, in ascending byte order.
  std::vector<std::string> keys;
  for (auto it = answer.begin(); it != answer.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected = {"basis",
                                             "classified_fraction",
                                             "dominant_family",
                                             "dominant_family_share",
                                             "dominant_genus",
                                             "dominant_genus_share",
                                             "family_resolved_fraction",
                                             "genus_resolved_fraction",
                                             "human_fraction",
                                             "markerhunt_organism",
                                             "mixed",
                                             "mutscan_species",
                                             "name",
                                             "share"};
  EXPECT_EQ(keys, expected);
}

TEST(TaxonomyDocuments, CommandReadsContigFileOnlyForFasta) {
  testing::TempDir scratch;
  const auto& dir = scratch.path;
  std::ofstream(dir / "report.txt") << enterobacteria_report();
  std::ofstream(dir / "only_u.txt") << line("5", "U", "0", 0, "unclassified");
  std::ofstream(dir / "out.txt") << "C\tc\t28901\t10\n";
  auto missing = dir / "missing.txt";
  EXPECT_EQ(species_call_command(dir / "report.txt", missing, "reads")["name"], "Escherichia coli");
  EXPECT_EQ(species_call_command(dir / "report.txt", dir / "out.txt", "fasta")["name"], "Salmonella enterica");
  EXPECT_TRUE(species_call_command(dir / "only_u.txt", missing, "reads").is_null());
  EXPECT_NE(error_of([&] { species_call_command(dir / "report.txt", missing, "fasta"); }), "");
  EXPECT_NE(error_of([&] { species_call_command(missing, missing, "reads"); }), "");
}

}  // namespace
}  // namespace orvan::engine
