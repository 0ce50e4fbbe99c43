// The genome database builder: its taxonomy and genome tables, and what the table it writes
// says of sequences shared by taxa or kept out of the build.
#include "orvan/taxsorter/genome_db.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/text_forms.hpp"
#include "orvan/taxsorter/database.hpp"
#include "orvan/taxsorter/hash_table.hpp"
#include "orvan/taxsorter/minimizer_scanner.hpp"
#include "temp_dir.hpp"

namespace orvan::taxsorter {
namespace {

using testing::TempDir;

constexpr const char* kSmallTaxonomy =
    "# id\tparent\trank\tname\n"
    "1\t1\tno rank\troot\n"
    "2\t1\tsuperkingdom\tBacteria\n"
    "562\t561\tspecies\tEscherichia coli\n"
    "561\t2\tgenus\tEscherichia\n"
    "\n"
    "208962\t561\tspecies\tEscherichia albertii\r\n";

TEST(GenomeDbTaxonomy, ParentsFirstSiblingsTogether) {
  const auto t = dbwriter::parse_taxonomy_table(kSmallTaxonomy);
  ASSERT_EQ(t.nodes.size(), 6u);
  EXPECT_EQ(t.nodes[1].external_id, 1u);
  EXPECT_EQ(t.nodes[1].parent, 0u);
  for (std::size_t i = 2; i < t.nodes.size(); ++i) EXPECT_LT(t.nodes[i].parent, i) << i;
  const auto coli = t.internal.at(562), albertii = t.internal.at(208962), genus = t.internal.at(561);
  EXPECT_EQ(t.nodes[coli].parent, genus);
  EXPECT_EQ(t.nodes[albertii].parent, genus);
  EXPECT_EQ(albertii, coli + 1);  // siblings in the order of their ids
  EXPECT_EQ(t.nodes[albertii].name, "Escherichia albertii");
  EXPECT_EQ(t.nodes[coli].rank, "species");
  // The classifier's own loader accepts the encoded tree.
  TempDir dir("genome_db_taxo");
  dbwriter::write_file(dir.file("taxo.tsd"), dbwriter::encode_taxonomy(t.nodes));
  const auto loaded = Taxonomy::load(dir.file("taxo.tsd"));
  EXPECT_EQ(loaded.node_count(), 6u);
  EXPECT_EQ(loaded.name(coli), "Escherichia coli");
}

TEST(GenomeDbTaxonomy, RefusesBrokenTables) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"1\t1\tno rank\n", "taxonomy line 1: expected taxon id, parent id, rank and name separated by tabs"},
      {"1\t1\tno rank\troot\nx\t1\tgenus\tG\n", "line 2: taxon id \"x\" is not a taxon id"},
      {"1\t1\tno rank\troot\n0\t1\tgenus\tG\n", "line 2: taxon id \"0\" is not a taxon id"},
      {"1\t1\tno rank\troot\n5\t1\tgenus\tG\n5\t1\tgenus\tH\n", "taxonomy line 3: taxon 5 is listed twice"},
      {"1\t1\tno rank\troot\n5\t7\tgenus\tG\n", "taxonomy line 2: parent 7 of taxon 5 is not listed"},
      {"1\t1\tno rank\troot\n5\t5\tgenus\tG\n", "taxonomy: taxa 1 and 5 are both their own parent"},
      {"5\t6\tgenus\tG\n6\t5\tgenus\tH\n", "taxonomy: no root"},
      {"1\t1\tno rank\troot\n5\t6\tgenus\tG\n6\t5\tgenus\tH\n", "taxonomy line 2: taxon 5 does not lead to the root"},
  };
  for (const auto& c : cases) {
    try {
      dbwriter::parse_taxonomy_table(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const base::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(GenomeDbGenomes, TableLinesAndErrors) {
  const auto t = dbwriter::parse_taxonomy_table(kSmallTaxonomy);
  const auto list = dbwriter::parse_genome_table("# genomes\n562\ta/coli.fa\n561\t/abs/g.fa\n", t, "/base");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].taxon, t.internal.at(562));
  EXPECT_EQ(list[0].path, "/base/a/coli.fa");
  EXPECT_EQ(list[1].path, "/abs/g.fa");
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "genome list: no genome"},
      {"562\n", "genome list line 1: expected taxon id and path"},
      {"562\ta\tb\n", "genome list line 1: expected taxon id and path"},
      {"\n999\tx.fa\n", "genome list line 2: taxon 999 is not in the taxonomy"},
  };
  for (const auto& c : cases) {
    try {
      dbwriter::parse_genome_table(c.text, t, "/base");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const base::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// The taxon each minimizer of `seq` finds in the table, counted by taxon id (0: not found).
std::map<std::uint64_t, std::uint64_t> minimizer_hits(const std::string& directory, const std::string& seq) {
  const auto opts = read_opts(directory);
  const auto table = CompactHashTable::load(directory + "/hash.tsd");
  const auto taxonomy = Taxonomy::load(directory + "/taxo.tsd");
  auto scanner =
      MinimizerScanner::with_params(static_cast<std::int64_t>(opts.k), static_cast<std::int64_t>(opts.l),
                                    opts.spaced_seed_mask, opts.toggle_mask, opts.scanner_revcom_version() != 0);
  scanner.load_sequence({reinterpret_cast<const std::uint8_t*>(seq.data()), seq.size()});
  std::map<std::uint64_t, std::uint64_t> hits;
  while (auto m = scanner.next_minimizer()) {
    if (scanner.is_ambiguous()) continue;
    const std::uint32_t v = table.lookup(*m);
    ++hits[v == 0 ? 0 : taxonomy.external_id(v)];
  }
  return hits;
}

TEST(GenomeDbBuild, SharedSequenceGoesToTheCommonAncestor) {
  TempDir dir("genome_db_build");
  std::mt19937_64 rng(7);
  const auto random_seq = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back("ACGT"[rng() % 4]);
    return s;
  };
  const std::string own_a = random_seq(5000), own_b = random_seq(5000), shared = random_seq(5000);
  base::write_file_atomic(dir.file("a.fa"), ">a1\n" + own_a + "\n>a2\n" + shared + "\n");
  base::write_file_atomic(dir.file("b.fa"), ">b\n" + shared + own_b + "\n");
  base::write_file_atomic(dir.file("empty.fa"), "");
  const auto t = dbwriter::parse_taxonomy_table(kSmallTaxonomy);
  const auto genomes = dbwriter::parse_genome_table("562\ta.fa\n208962\tb.fa\n", t, dir.str());
  DatabaseOptions opts;
  opts.k = 35;
  opts.l = 31;
  const auto tallies = dbwriter::build_genome_database(dir.file("db"), opts, t, genomes);
  ASSERT_EQ(tallies.size(), 2u);
  EXPECT_EQ(tallies[0].first, 562u);
  EXPECT_EQ(tallies[0].second.sequences, 2u);
  EXPECT_EQ(tallies[1].second.bases, 10000u);

  const auto own = minimizer_hits(dir.file("db"), own_a);
  EXPECT_EQ(own.size(), 1u);
  EXPECT_GT(own.count(562), 0u);
  const auto common = minimizer_hits(dir.file("db"), shared.substr(100, 4000));
  EXPECT_EQ(common.size(), 1u);
  EXPECT_GT(common.count(561), 0u);  // the genus, the two species' lowest common ancestor
  EXPECT_GT(minimizer_hits(dir.file("db"), own_b).count(208962), 0u);
  EXPECT_EQ(minimizer_hits(dir.file("db"), random_seq(3000)).count(0) > 0, true);
  // The record of the set, made with the files: each one's digest and name.
  std::string record;
  for (const char* file : {"opts.tsd", "taxo.tsd", "hash.tsd"})
    record += base::sha256_file(dir.file("db") + "/" + file) + "  " + file + "\n";
  EXPECT_EQ(base::read_file(dir.file("db") + "/tsd.set.sha256"), record);

  // A genome file without a sequence or missing is an error naming it, and nothing is written.
  for (const char* bad : {"empty.fa", "missing.fa"}) {
    const auto list = dbwriter::parse_genome_table(std::string("562\t") + bad + "\n", t, dir.str());
    try {
      dbwriter::build_genome_database(dir.file(std::string("db_") + bad), opts, t, list);
      ADD_FAILURE() << bad;
    } catch (const base::Error& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file(std::string("db_") + bad) + "/hash.tsd")) << bad;
  }
  // A table read for the build is never replaced by one of its outputs.
  std::filesystem::create_directories(dir.file("db_tables"));
  base::write_file_atomic(dir.file("db_tables") + "/opts.tsd", "taxonomy");
  EXPECT_THROW(
      dbwriter::build_genome_database(dir.file("db_tables"), opts, t, genomes, {dir.file("db_tables") + "/opts.tsd"}),
      base::Error);
  EXPECT_EQ(base::read_file(dir.file("db_tables") + "/opts.tsd"), "taxonomy");

  // A symbolic link at one of the database's names is replaced, not written through: the file it
  // names keeps its bytes, and the database is the one written above.
  std::filesystem::create_directories(dir.file("db_linked"));
  for (const char* name : {"opts.tsd", "taxo.tsd", "hash.tsd"}) {
    base::write_file_atomic(dir.file(std::string("outside_") + name), "outside");
    std::filesystem::create_symlink(dir.file(std::string("outside_") + name), dir.file("db_linked") + "/" + name);
  }
  dbwriter::build_genome_database(dir.file("db_linked"), opts, t, genomes);
  for (const char* name : {"opts.tsd", "taxo.tsd", "hash.tsd"}) {
    EXPECT_EQ(base::read_file(dir.file(std::string("outside_") + name)), "outside") << name;
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("db_linked") + "/" + name)) << name;
    EXPECT_TRUE(base::read_file(dir.file("db_linked") + "/" + name) == base::read_file(dir.file("db") + "/" + name))
        << name;
  }
}

// Real genomes: a database of one Helicobacter pylori and one Staphylococcus aureus genome sends
// the minimizers of other strains of each species (kept out of the build) to their own species.
TEST(GenomeDbBuild, HeldOutStrainsFindTheirSpecies) {
  const std::filesystem::path examples =
      std::filesystem::path(ORVAN_SOURCE_DIR) / "data/ragout/usr/share/doc/ragout/examples";
  const auto g27 = examples / "H.Pylori/references/G27.fasta.gz", n315 = examples / "S.Aureus/references/N315.fasta.gz";
  const auto sjm180 = examples / "H.Pylori/references/SJM180.fasta.gz",
             usa300 = examples / "S.Aureus/references/USA300_FPR3757.fasta.gz";
  for (const auto& p : {g27, n315, sjm180, usa300})
    if (!std::filesystem::exists(p)) GTEST_SKIP() << p << " absent";
  TempDir dir("genome_db_real");
  const auto t = dbwriter::parse_taxonomy_table(
      "1\t1\tno rank\troot\n2\t1\tsuperkingdom\tBacteria\n209\t2\tgenus\tHelicobacter\n"
      "210\t209\tspecies\tHelicobacter pylori\n1279\t2\tgenus\tStaphylococcus\n"
      "1280\t1279\tspecies\tStaphylococcus aureus\n");
  const auto genomes = dbwriter::parse_genome_table("210\t" + g27.string() + "\n1280\t" + n315.string() + "\n", t, ".");
  DatabaseOptions opts;
  opts.k = 35;
  opts.l = 31;
  dbwriter::build_genome_database(dir.file("db"), opts, t, genomes);
  for (const auto& [genome, species, other] : {std::tuple{sjm180, 210, 1280}, std::tuple{usa300, 1280, 210}}) {
    auto reader = base::FastxReader::open(genome);
    base::SeqRecord r;
    ASSERT_TRUE(reader.next(r));
    const auto hits = minimizer_hits(dir.file("db"), r.seq.substr(0, 400000));
    std::uint64_t total = 0;
    for (const auto& [taxon, n] : hits) total += n;
    const auto found = [&](std::uint64_t taxon) { return hits.count(taxon) ? hits.at(taxon) : 0; };
    // A good share of another strain's minimizers are shared with the built one (some 30 % for
    // the diverse H. pylori, most for S. aureus); hardly any point at the other genus.
    EXPECT_GT(found(species), total / 5) << genome;
    EXPECT_LT(found(other) * 1000, total) << genome;
  }
}

// A blank, a tab or a CR inside a genome's sequence line is no base: built from 20 kb of a
// finished genome (Staphylococcus aureus N315), the table and the base count are the clean
// file's. The valid twins (CR LF line ends, no final line end) build the same.
TEST(GenomeDbBuild, BlanksInsideSequenceLinesAreNoBases) {
  TempDir dir("genome_db_blanks");
  const std::string clean = base::read_file(std::filesystem::path(ORVAN_SOURCE_DIR) /
                                            "tools/contigscreen/tests/data/N315_NC_002745.2_49406-69405.fa");
  const auto t = dbwriter::parse_taxonomy_table(
      "1\t1\tno rank\troot\n2\t1\tsuperkingdom\tBacteria\n1279\t2\tgenus\tStaphylococcus\n"
      "1280\t1279\tspecies\tStaphylococcus aureus\n");
  DatabaseOptions opts;
  opts.k = 35;
  opts.l = 31;
  int built = 0;
  // The hash table's bytes, after checking the base count.
  const auto build = [&](const std::string& text) {
    const std::string name = "g" + std::to_string(++built);
    base::write_file_atomic(dir.file(name + ".fa"), text);
    const auto genomes = dbwriter::parse_genome_table("1280\t" + name + ".fa\n", t, dir.str());
    const auto tallies = dbwriter::build_genome_database(dir.file(name), opts, t, genomes);
    EXPECT_EQ(tallies.at(0).second.bases, 20000u);
    return base::read_file(dir.file(name) + "/hash.tsd");
  };
  const std::string expected = build(clean);
  using orvan::base::text_forms::crlf, orvan::base::text_forms::inserted, orvan::base::text_forms::unterminated;
  const std::string blanks = inserted(inserted(inserted(clean, 10, 20, " "), 40, 33, "\t"), 100, 5, "\r");
  const std::pair<const char*, std::string> cases[] = {
      {"a blank, a tab and a CR", blanks},
      {"CR LF", crlf(clean)},
      {"no final line end", unterminated(clean)},
      {"blanks, CR LF, no final line end", unterminated(crlf(blanks))},
  };
  // Compared whole, not printed: the table is binary.
  for (const auto& [what, text] : cases) EXPECT_TRUE(build(text) == expected) << what;
}

}  // namespace
}  // namespace orvan::taxsorter
