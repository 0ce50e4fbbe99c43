// Database loading, the phenotype table, known-mutation lookup, mutation rows and result files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "orvan/base/error.hpp"
#include "orvan/mutscan/results.hpp"

namespace orvan::mutscan {
namespace {

namespace fs = std::filesystem;

// Scratch folder for one test, deleted with everything in it when the object goes out of scope, so
// a test needs no clean-up of its own even when an ASSERT returns early.
class TempDir {
 public:
  TempDir() {
    // The process id keeps test processes running side by side apart, and the counter keeps
    // several folders within one process apart.
    path_ = fs::temp_directory_path() / ("mutscan-tables-" + std::to_string(getpid()) + "-" + std::to_string(n_++));
    // A killed run can leave its folder behind and its process id can come round again, so old
    // contents are cleared before the folder is made.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // Parent folders are made on the way, so a test can write "sp/genes.txt" directly. Binary mode
  // keeps "\r\n" as given, and the temporary stream is closed at the end of the statement, so the
  // text is on disk when the call returns.
  void write(const fs::path& rel, const std::string& text) const {
    fs::create_directories((path_ / rel).parent_path());
    std::ofstream(path_ / rel, std::ios::binary) << text;
  }

 private:
  fs::path path_;
  static inline int n_ = 0;
};

// Reads the file byte for byte, so comparisons also cover line ends and trailing blanks. A file
// that cannot be opened gives an empty string rather than an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs f and returns the full message chain of the base::Error it throws, or an empty string when
// it throws nothing. An exception of another type passes through and fails the test.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.chain();
  }
  return "";
}

TEST(Database, PromoterNamesAndGeneList) {
  EXPECT_EQ(promoter_display_name("ampC-promoter-size-53bp"), "ampC-promoter");
  // The prefix may hold the mark itself: the digits and "bp" follow its last occurrence.
  EXPECT_EQ(promoter_display_name("a-promoter-size-x-promoter-size-5bp"), "a-promoter-size-x-promoter");
  // Here the mark also stands at the very start. The last occurrence is the one cut, and the text
  // before it, "-promoter-size-", is not empty, so the name still counts as a promoter.
  EXPECT_EQ(promoter_display_name("-promoter-size--promoter-size-5bp"), "-promoter-size--promoter");
  // Names that come back unchanged: no digits before "bp", nothing ahead of the mark, text after
  // "bp", and no mark at all.
  for (const char* same : {"ampC-promoter-size-bp", "-promoter-size-53bp", "ampC-promoter-size-53bpx", "gyrA"}) {
    EXPECT_EQ(promoter_display_name(same), same);
  }
  TempDir d;
  // Surrounding blanks, carriage returns and the empty line must vanish from the gene list, while
  // the order of the lines is kept. The last three lines try the promoter size rule: no leading
  // hyphen, a letter after "bp", and a second size for ampC.
  d.write("sp/genes.txt",
          "  gyrA \r\n\nparC\r\nampC-promoter-size-53bp\npromoter-size-53bp\nx-promoter-size-53bpq\n"
          "ampC-promoter-size-60bp\n");
  // The table may be empty but has to exist: without it loading stops with the error checked in
  // LoadingErrors.
  d.write("sp/phenotypes.txt", "");
  fs::create_directories(d.path() / "sp" / "RNA_genes.txt");  // a folder: no RNA genes
  Args a;
  a.db_path = d.path().string();
  a.species = "sp";
  MutationDatabase db = load_database(a);
  EXPECT_EQ(db.genes, (std::vector<std::string>{"gyrA", "parC", "ampC-promoter-size-53bp", "promoter-size-53bp",
                                                "x-promoter-size-53bpq", "ampC-promoter-size-60bp"}));
  EXPECT_TRUE(db.rna_genes.empty());
  // Four lines look like promoters but only two sizes result. "promoter-size-53bp" has no name
  // ahead of the mark, and both ampC lines share the key "ampC-promoter", where the later 60
  // replaces 53.
  ASSERT_EQ(db.promoter_sizes.size(), 2u);
  EXPECT_EQ(db.promoter_sizes.begin()->first, "ampC-promoter");
  EXPECT_EQ(db.promoter_sizes.begin()->second, 60);
  // Reading a size tolerates the trailing "q", whereas promoter_display_name leaves a name with
  // text after "bp" as it is.
  EXPECT_EQ(*db.promoter_sizes.find("x-promoter"), 53);
  // Every selected gene has the three empty types.
  EXPECT_EQ(db.known_mutations.find("parC")->keys(), (std::vector<std::string>{"sub", "ins", "del"}));

  a.specific_gene = {{"gyrA", "gyrA"}};
  // A gene asked for twice is listed twice; the selection is not reduced to distinct names.
  EXPECT_EQ(load_database(a).genes, (std::vector<std::string>{"gyrA", "gyrA"}));
  a.specific_gene = {{"gyrB"}};
  // The message offers the whole gene list of the species, not the narrowed selection.
  EXPECT_EQ(error_of([&] { load_database(a); }),
            "Input Error: Specified gene not recognised (gyrB)\nChoose one or more of the following genes:\n"
            "gyrA\nparC\nampC-promoter-size-53bp\npromoter-size-53bp\nx-promoter-size-53bpq\n"
            "ampC-promoter-size-60bp");
}

TEST(Database, LoadingErrors) {
  TempDir d;
  // A plain file with the species' name does not count as a species: a folder is required.
  d.write("file_species", "x");
  d.write("old/genes.txt", "gyrA\n");
  d.write("old/resistens-overview.txt", "x");
  d.write("none/genes.txt", "gyrA\n");
  fs::create_directories(d.path() / "nogenes");
  Args a;
  a.db_path = d.path().string();
  a.species = "file_species";
  EXPECT_EQ(error_of([&] { load_database(a); }), "l'espèce file_species n'est pas dans la base " + d.path().string());
  // This species has a gene list and the old overview file but no phenotypes.txt, which selects
  // the message about the historical format.
  a.species = "old";
  EXPECT_EQ(error_of([&] { load_database(a); }),
            "base au format historique (resistens-overview.txt) : non portée, aucune base livrée ne l'emploie");
  a.species = "none";
  EXPECT_EQ(error_of([&] { load_database(a); }),
            "The mutscan db does not have neither the 'phenotypes.txt' file (current database) or the "
            "'resistens-overview.txt' file (legacy database)");
  a.species = "nogenes";
  // rfind with position 0 returns 0 only when the text begins with the given string. The rest of
  // the message is left unchecked.
  EXPECT_EQ(error_of([&] { load_database(a); }).rfind("lecture de " + (d.path() / "nogenes/genes.txt").string(), 0),
            0u);
}

// One table covers the merging of rows for the same change, the rows that must be skipped, and the
// "#" lines that switch the section and with it the meaning of the rows below.
TEST(Phenotypes, SectionsMergesAndSkippedLines) {
  TempDir d;
  // The rows for positions 84, 80, 83a and +-85 must leave no trace: the first has nine columns
  // instead of ten, the second belongs to a gene that was not requested, and the last two have no
  // valid number as position.
  d.write("p.txt",
          "#header\n"
          "gyrA_1_X\tgyrA\t1\t83\tTCG\tS\tL,W\tTTG\tCiprofloxacin, Nalidixic acid\t111,222\n"
          "gyrA_1_X\tgyrA\t1\t83\tTCG\tS\tL\tTTG\tLevofloxacin\t333\n"
          // Drug names are lower-cased whole, letters outside ASCII too: one drug however written.
          "gyrA_1_X\tgyrA\t1\t83\tTCG\tS\tL\tTTG\tÉTHAMBUTOL\t444\n"
          "gyrA_1_X\tgyrA\t1\t83\tTCG\tS\tL\tTTG\téthambutol, LEVOFLOXACIN\t444\n"
          "gyrA\tgyrA\t1\t84\tTCG\tS\tL\tTTG\tX\n"
          "parC\tparC\t1\t80\tTCG\tS\tL\tTTG\tX\t1\n"
          "gyrA\tgyrA\t1\t83a\tTCG\tS\tL\tTTG\tX\t1\n"
          "gyrA\tgyrA\t1\t+-85\tTCG\tS\tL\tTTG\tX\t1\n"
          "gyrA\tgyrA\t1\t+86\tTCG\tS\tL\tTTG\tX\t1\n"
          "# STOP CODON mutations\n"
          "gyrA\tgyrA\t1\t12\tTCG\tS\t*\tTGA\tColistin\t9\n"
          "# other\n"
          "gyrA\tgyrA\t1\t13\tTCG\tS\t*\tTGA\tColistin\t9\n"
          "# Indel section\n"
          "gyrA\tgyrA\t1\t90\tTCG\tdel\tAAA\t-\tDrug\t5\n"
          "gyrA\tgyrA\t1\t91\tTCG\txyz\tAAA\t-\tDrug\t5\n");
  // Only the genes named here are loaded. mgrB has no row in the table and still gets an entry, as
  // the last check shows.
  Phenotypes p = load_phenotypes(d.path() / "p.txt", {"gyrA", "mgrB"});
  const KnownMutation* l = p.known_mutations.find("gyrA")->find("sub")->find(83)->find("L");
  ASSERT_NE(l, nullptr);
  // The four rows for 83 L add up to one entry. Each drug is kept once, in order of first
  // appearance, so the repeated "LEVOFLOXACIN" and "éthambutol" of the last row add nothing.
  EXPECT_EQ(l->resistances,
            (std::vector<std::string>{"ciprofloxacin", "nalidixic acid", "levofloxacin", "éthambutol"}));
  // PMIDs pair up with the amino acids by place: in "L,W" with "111,222", L takes 111 and W takes
  // 222. The second 444 is dropped as a repeat.
  EXPECT_EQ(l->pmids, (std::vector<std::string>{"111", "333", "444"}));
  EXPECT_EQ(p.known_mutations.find("gyrA")->find("sub")->find(83)->find("W")->pmids, (std::vector<std::string>{"222"}));
  // One sign at most: "+86" is 86, "+-85" is no number.
  EXPECT_EQ(p.known_mutations.find("gyrA")->find("sub")->keys(), (std::vector<std::int64_t>{83, 86, 12, 13}));
  ASSERT_NE(p.known_stop_codons.find("gyrA"), nullptr);
  // Position 12 stands in the stop codon section and is recorded both here and as a substitution.
  // Position 13 has the same content but follows "# other", which ends that section, so it is a
  // substitution only.
  EXPECT_EQ(p.known_stop_codons.find("gyrA")->positions, (std::vector<std::int64_t>{12}));
  // The drug of a stop codon keeps its capital letter, unlike the lower-cased names in
  // known_mutations.
  EXPECT_EQ(p.known_stop_codons.find("gyrA")->resistance, "Colistin");
  EXPECT_NE(p.known_mutations.find("gyrA")->find("del")->find(90), nullptr);
  // In the indel section the sixth column names the type. An unfamiliar word such as "xyz" is not
  // rejected but adds a type after the three standard ones.
  EXPECT_EQ(p.known_mutations.find("gyrA")->keys(), (std::vector<std::string>{"sub", "ins", "del", "xyz"}));
  EXPECT_EQ(p.known_mutations.keys(), (std::vector<std::string>{"gyrA", "mgrB"}));
}

// Small database shared by the lookup, text and result file tests, whose expected strings depend
// on these entries. parC has a stop codon entry but no known mutations, so the two sources can be
// tested apart.
MutationDatabase lookup_db() {
  MutationDatabase db;
  db.species = "escherichia_coli";
  db.genes = {"gyrA", "parC"};
  db.rna_genes = {"rrsB"};
  auto& types = db.known_mutations["gyrA"];
  types["sub"][83].set("L", {"gyrA", {"ciprofloxacin", "nalidixic acid"}, {"111", "222"}});
  types["del"][10].set("AAAGGG", {"gyrA", {"drugd"}, {"7"}});
  types["ins"][20].set("K", {"gyrA", {"drugk"}, {"8"}});
  types["ins"][21].set("AAA", {"gyrA", {"drugc"}, {"9"}});
  db.known_mutations["rrsB"]["sub"][1058].set("T", {"rrsB", {"unknown"}, {"5"}});
  db.known_stop_codons.set("parC", {{12}, "Colistin"});
  return db;
}

TEST(Lookup, KindsAndStopCodons) {
  MutationDatabase db = lookup_db();
  // The change is written "l" while the table holds "L": the lookup has to ignore case.
  FoundMutation s83{"sub", "l", "p.S83L", "TCG", "TTG", "S", "l", 83, 83};
  EXPECT_NE(lookup_known_mutation(db, "gyrA", s83), nullptr);
  // A deletion matched by a stretch at the right offset with the same remainder modulo 3.
  FoundMutation del{"del", "caaagggtt", "x", "", "", "", "", 5, 9};
  // The removed stretch has 9 bases and the known deletion inside it has 6, both 0 modulo 3, so
  // they match. The variant below has 8 bases, which leaves 2, and is refused although it contains
  // the same six.
  ASSERT_NE(lookup_known_mutation(db, "gyrA", del), nullptr);
  EXPECT_EQ(lookup_known_mutation(db, "gyrA", del)->resistances.front(), "drugd");
  FoundMutation del_short{"del", "caaagggt", "x", "", "", "", "", 5, 9};
  EXPECT_EQ(lookup_known_mutation(db, "gyrA", del_short), nullptr);
  // The codon candidate at the end position wins over the amino-acid one.
  FoundMutation ins{"ins", "AAA", "x", "---", "aaa", "ins", "K", 20, 21};
  ASSERT_NE(lookup_known_mutation(db, "gyrA", ins), nullptr);
  // "K" at position 20 would have given drugk; "AAA" at the end position 21 is tried first and
  // gives drugc.
  EXPECT_EQ(lookup_known_mutation(db, "gyrA", ins)->resistances.front(), "drugc");
  EXPECT_EQ(lookup_known_mutation(db, "parC", s83), nullptr);
  EXPECT_EQ(title_case_words("ciprofloxacin, nalidixic acid"), "Ciprofloxacin, Nalidixic Acid");
  // A hyphen starts a new word just as a space does.
  EXPECT_EQ(title_case_words("beta-lactam"), "Beta-Lactam");
  // Letters outside ASCII change case too, and the rest of a word is lowered. "ß" has no
  // single-letter capital in common use and stays as it is.
  EXPECT_EQ(title_case_words("éTHER ß"), "Éther ß");

  FoundMutation stop{"sub", "*", "p.Q12* - Premature stop codon", "CAG", "TAG", "Q", "*", 12, 12};
  // The lookup finds nothing for parC, so the resistance comes from the stop codon list, which has
  // no PMID and leaves "-". The row appears although unknown mutations are switched off, so it
  // counts as known.
  MutationTexts t = gene_mutation_texts(db, "parC", "parC", {stop}, false);
  EXPECT_EQ(t.table_rows, "parC p.Q12* - Premature stop codon\tCAG -> TAG\tQ -> *\tColistin\t-");
  // A deletion is judged on what it removes (its change), any other kind on its sample amino acids:
  // a stop in the other field adds nothing.
  const struct {
    FoundMutation m;
    std::string resistance;
  } judged[] = {
      {{"del", "tag*", "p.Q12del", "CAG", "---", "Q", "del", 12, 12}, "Colistin"},
      {{"del", "cag", "p.Q12del", "CAG", "---", "Q", "*", 12, 12}, "Unknown"},
      {{"sub", "*", "p.Q12*", "CAG", "TAG", "Q", "*", 12, 12}, "Colistin"},
      {{"sub", "*", "p.Q12K", "CAG", "AAG", "Q", "K", 12, 12}, "Unknown"},
  };
  for (const auto& [m, resistance] : judged) {
    // Unknown rows are switched on here, as the cases judged "Unknown" would otherwise give no row
    // to inspect.
    const MutationTexts texts = gene_mutation_texts(db, "parC", "parC", {m}, true);
    // Cuts out the last two cells. The row ends in a tab and "-", so a backward search from size -
    // 3 starts left of that final tab and stops at the one before the Resistance cell.
    EXPECT_EQ(texts.table_rows.substr(texts.table_rows.rfind('\t', texts.table_rows.size() - 3) + 1),
              resistance + "\t-")
        << m.kind << " " << m.change << " " << m.sample_aa;
  }
}

TEST(MutationTexts, WorkedExampleDuplicatesAndRna) {
  MutationDatabase db = lookup_db();
  FoundMutation known{"sub", "L", "p.S83L", "TCG", "TTG", "S", "L", 83, 83};
  FoundMutation unknown{"sub", "N", "p.D87N", "GAC", "AAC", "D", "N", 87, 87};
  MutationTexts off = gene_mutation_texts(db, "gyrA", "gyrA", {known, unknown}, false);
  const std::string row = "gyrA p.S83L\tTCG -> TTG\tS -> L\tCiprofloxacin, Nalidixic Acid\t111, 222";
  EXPECT_EQ(off.table_rows, row);
  EXPECT_EQ(off.known_block, "Mutation\tNucleotide change\tAmino acid change\tResistance\tPMID\n" + row);
  // The flag governs the table rows only: with it off, D87N is missing from table_rows but still
  // listed in this block.
  EXPECT_EQ(off.unknown_block, "Mutation\tNucleotide change\tAmino acid change\ngyrA p.D87N\tGAC -> AAC\tD -> N");
  MutationTexts on = gene_mutation_texts(db, "gyrA", "gyrA", {known, known, unknown, known}, true);
  // A row is dropped only when it equals the one directly before it. The input known, known,
  // unknown, known gives three rows, the last one repeating the first.
  EXPECT_EQ(on.table_rows, row + "\ngyrA p.D87N\tGAC -> AAC\tD -> N\tUnknown\t-\n" + row);
  MutationTexts none = gene_mutation_texts(db, "gyrA", "gyrA", {unknown}, true);
  EXPECT_EQ(none.known_block, "No known mutations found in gyrA");
  // RNA gene: a known resistance that reads "unknown" counts as unknown.
  FoundMutation r{"sub", "T", "r.1058C>T", "C", "T", "C", "T", 1058, 1058};
  MutationTexts rna = gene_mutation_texts(db, "rrsB", "rrsB", {r}, true);
  EXPECT_EQ(rna.table_rows, "rrsB r.1058C>T\tC -> T\tRNA mutations\tUnknown\t5");
  EXPECT_EQ(rna.known_block, "No known mutations found in rrsB");
  // Known through the table, so its row is a known row: the unknown block is its header alone.
  EXPECT_EQ(rna.unknown_block, "Mutation\tNucleotide change\n");
  // The pieces of a Resistance cell lose their leading white space, a no-break space too.
  db.known_mutations["rrsB"]["sub"][1058].set("T", {"rrsB", {"kanamycin,\u00a0unknown"}, {"5"}});
  // One piece reading "unknown" is enough to make the whole mutation unknown, even next to a real
  // drug. Were it known, the block would say that no unknown mutations were found.
  EXPECT_EQ(gene_mutation_texts(db, "rrsB", "rrsB", {r}, true).unknown_block, "Mutation\tNucleotide change\n");
  // Puts the plain entry back, since a later check on the same mutation expects "Unknown" and PMID
  // 5.
  db.known_mutations["rrsB"]["sub"][1058].set("T", {"rrsB", {"unknown"}, {"5"}});
  // A known RNA mutation with a resistance: its block row is Mutation, Nucleotide change,
  // Resistance and PMID, the amino-acid cell (which reads "RNA mutations") left out.
  db.known_mutations["rrsB"]["sub"][1059].set("G", {"rrsB", {"streptomycin", "spectinomycin"}, {"6", "7"}});
  FoundMutation g{"sub", "G", "r.1059A>G", "A", "G", "A", "G", 1059, 1059};
  MutationTexts rna_known = gene_mutation_texts(db, "rrsB", "rrsB", {g}, false);
  EXPECT_EQ(rna_known.known_block,
            "Mutation\tNucleotide change\tResistance\tPMID\n"
            "rrsB r.1059A>G\tA -> G\tStreptomycin, Spectinomycin\t6, 7");
  EXPECT_EQ(rna_known.table_rows, "rrsB r.1059A>G\tA -> G\tRNA mutations\tStreptomycin, Spectinomycin\t6, 7");
  EXPECT_EQ(rna_known.unknown_block, "No unknown mutations found in rrsB");
  // An RNA gene that is not the last of the database's RNA list is one all the same.
  db.rna_genes = {"rrsB", "rrlB"};
  EXPECT_EQ(gene_mutation_texts(db, "rrsB", "rrsB", {r}, true).table_rows,
            "rrsB r.1058C>T\tC -> T\tRNA mutations\tUnknown\t5");
  db.rna_genes = {"rrsB"};
  // A promoter change is named so down to the base next to the coding start (-1); codon 1 is coding.
  FoundMutation promoter{"sub", "C", "n.-4G>C", "G", "C", "G", "C", -4, -4};
  FoundMutation last_promoter_base{"sub", "G", "n.-1C>G", "C", "G", "C", "G", -1, -1};
  FoundMutation first_codon{"sub", "V", "p.M1V", "ATG", "GTG", "M", "V", 1, 1};
  for (const FoundMutation& m : {promoter, last_promoter_base}) {
    // The tabs on both sides make the search match a whole cell, not part of another one.
    EXPECT_NE(gene_mutation_texts(db, "gyrA", "gyrA", {m}, true).table_rows.find("\tPromoter mutations\t"),
              std::string::npos)
        << m.name;
  }
  EXPECT_NE(gene_mutation_texts(db, "gyrA", "gyrA", {first_codon}, true).table_rows.find("\tM -> V\t"),
            std::string::npos);
}

TEST(ResultFiles, WorkedExampleAndOutcomes) {
  MutationDatabase db = lookup_db();
  GeneResults results;
  auto best = std::make_unique<BestHit>();
  best->coverage = 1.0;
  best->identity = 0.99;
  best->hit_mutations.set("k1", {{"sub", "L", "p.S83L", "TCG", "TTG", "S", "L", 83, 83}});
  results.set("gyrA", std::move(best));
  auto clean = std::make_unique<BestHit>();
  clean->coverage = 1.0;
  // NaN is not less than any minimum, so this gene must not be reported as below the identity
  // threshold.
  clean->identity = std::nan("");
  results.set("parC", std::move(clean));
  results.set("excluded", std::string());
  TempDir d;
  // The two numbers are the minimum coverage and then the minimum identity, in that order;
  // swapping them would change which genes pass.
  write_result_files(db, d.path(), results, true, 0.6, 0.9, "lsearch");
  // The whole file is compared, including the blank after "Unknown Mutations". The Genes line
  // follows db.genes, so "excluded" is absent there but has its own section, and parC, having no
  // mutations, is left out of the unknown part.
  EXPECT_EQ(slurp(d.path() / "MutScan_results.txt"),
            "Chromosomal point mutations - Results\nSpecies: escherichia_coli\nGenes: gyrA, parC\n"
            "Mapping methode: lsearch\n\n\nKnown Mutations\n\ngyrA\n"
            "Mutation\tNucleotide change\tAmino acid change\tResistance\tPMID\n"
            "gyrA p.S83L\tTCG -> TTG\tS -> L\tCiprofloxacin, Nalidixic Acid\t111, 222\n\n"
            "parC\nNo mutations found in parC\n\nexcluded\n\n\nUnknown Mutations \n\ngyrA\n"
            "No unknown mutations found in gyrA\n");
  // The table file has a single header, takes no rows from genes without mutations and ends
  // without a line break.
  EXPECT_EQ(slurp(d.path() / "MutScan_table.txt"),
            "Mutation\tNucleotide change\tAmino acid change\tResistance\tPMID\n"
            "gyrA p.S83L\tTCG -> TTG\tS -> L\tCiprofloxacin, Nalidixic Acid\t111, 222");

  // Threshold messages and the method word choosing the mutation list.
  GeneResults low;
  auto both = std::make_unique<BestHit>();
  both->coverage = 0.45;
  both->identity = 0.85;
  // The result is keyed "gyrA_2" but reported as "gyrA": the part from the underscore on is not
  // shown.
  low.set("gyrA_2", std::move(both));
  auto cov = std::make_unique<BestHit>();
  cov->coverage = 0.5;
  cov->identity = 1.0;
  low.set("ampC-promoter-size-53bp", std::move(cov));
  // identity and coverage exactly at their minimums pass both tests
  auto edge = std::make_unique<BestHit>();
  edge->coverage = 0.6;
  edge->identity = 0.9;
  low.set("parC", std::move(edge));
  write_result_files(db, d.path(), low, false, 0.6, 0.9, "refhits");
  std::string text = slurp(d.path() / "MutScan_results.txt");
  // A gene failing both tests gets one combined message, identity first, instead of two.
  EXPECT_NE(text.find("\ngyrA\nGene found with identity, 0.85, below minimum identity threshold: 0.9. And with "
                      "coverage, 0.45, below minimum coverage threshold: 0.6.\n"),
            std::string::npos);
  EXPECT_NE(text.find("\nampC-promoter\nGene found with coverage, 0.5, below minimum coverage threshold: 0.6\n"),
            std::string::npos);
  EXPECT_NE(text.find("\nparC\nNo mutations found in parC\n"), std::string::npos);
  // With unknown mutations switched off even the section's heading is left out.
  EXPECT_EQ(text.find("Unknown Mutations"), std::string::npos);
  // The output folder is not created on demand; a missing one ends in an error that names the
  // results file.
  EXPECT_EQ(error_of([&] {
              write_result_files(db, d.path() / "absent", low, false, 0.6, 0.9, "x");
            }).rfind("écriture de " + (d.path() / "absent" / "MutScan_results.txt").string(), 0),
            0u);
}

// Builds a hit without mismatches on a 20-base reference. Positions count from 1 and include both
// ends, so both strings must hold end - start + 1 characters for the merge to add up.
GeneHit hit(std::uint32_t start, std::uint32_t end, std::string subject, std::string query) {
  GeneHit h;
  h.subject_start = start;
  h.subject_end = end;
  h.subject_length = 20;
  h.subject_aligned = std::move(subject);
  h.query_aligned = std::move(query);
  // The length is taken from the member because the parameter has just been moved from.
  h.match_line = std::string(h.query_aligned.size(), '|');
  h.hit_key = std::to_string(start);
  return h;
}

TEST(BestHits, MergeGapOverlapAndMessages) {
  MutationDatabase db;
  OrderedMap<std::string, HitMap> in;
  in.set("excluded", {});
  // Both genes come in without hits, and only the name tells them apart: this one must yield "No
  // hit found", while "excluded" must not.
  in.set("none", {});
  HitMap gap;
  // The later stretch is put in first, so the merge has to order hits by start position and cannot
  // rely on the map's order.
  gap.set("b", hit(15, 20, "GGGGGG", "GGGGGG"));
  gap.set("a", hit(1, 10, "ATGAAACCCT", "ATGAAACCCT"));
  in.set("gap", std::move(gap));
  HitMap over;
  over.set("a", hit(1, 10, "ATGAAACCCT", "ATGAAACCCT"));
  over.set("b", hit(8, 20, "CCTGGGGGGGGGG", "CCTGGGGGGGGGG"));
  in.set("over", std::move(over));
  GeneResults out = select_best_hits(db, in, 0.6);
  EXPECT_EQ(std::get<std::string>(*out.find("excluded")), "");
  EXPECT_EQ(std::get<std::string>(*out.find("none")), "No hit found");
  const BestHit& g = *std::get<std::unique_ptr<BestHit>>(*out.find("gap"));
  // The hits cover 1-10 and 15-20, so bases 11 to 14 are filled with four N. These do not count as
  // covered, which gives 16 of 20, or 0.8.
  EXPECT_EQ(g.query_aligned, "ATGAAACCCTNNNNGGGGGG");
  EXPECT_EQ(g.unknown_bases, 4);
  EXPECT_DOUBLE_EQ(g.coverage, 0.8);
  // Mutations stay listed in the order the hits were put in, although the merge runs by position.
  EXPECT_EQ(g.hit_mutations.keys(), (std::vector<std::string>{"b", "a"}));
  const BestHit& o = *std::get<std::unique_ptr<BestHit>>(*out.find("over"));
  // The hits share bases 8 to 10, "CCT". Only what lies beyond base 10 is added from the second
  // hit: 10 + 13 - 3 = 20 bases.
  EXPECT_EQ(o.subject_aligned, "ATGAAACCCTGGGGGGGGGG");
  EXPECT_EQ(o.subject_end, 20);
  EXPECT_DOUBLE_EQ(o.coverage, 1.0);
  EXPECT_DOUBLE_EQ(o.identity, 1.0);

  OrderedMap<std::string, HitMap> small;
  HitMap part;
  GeneHit h = hit(1, 9, "ATGAAACCC", "ATGAAACCC");
  part.set("a", h);
  small.set("g", std::move(part));
  // 9 of 20 bases give 0.45. This message prints coverage with six decimals, unlike the ones
  // write_result_files composes, and the text takes the place of the hit.
  EXPECT_EQ(std::get<std::string>(*select_best_hits(db, small, 0.6).find("g")),
            "Gene found with coverage, 0.450000, below minimum coverage threshold: 0.6");
  // 12 of 20 reference bases: a coverage equal to the minimum keeps the hit
  OrderedMap<std::string, HitMap> at_min;
  HitMap twelve;
  twelve.set("a", hit(1, 12, "ATGAAACCCTTT", "ATGAAACCCTTT"));
  at_min.set("g", std::move(twelve));
  GeneResults kept = select_best_hits(db, at_min, 0.6);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<BestHit>>(*kept.find("g")));
  EXPECT_DOUBLE_EQ(std::get<std::unique_ptr<BestHit>>(*kept.find("g"))->coverage, 0.6);
}

// A hit that starts where the alignment built so far ends shares that one base: it is appended
// from its second character. One base later it is joined whole, one base earlier it shares two.
// Each way the merged alignment is the reference's 20 bases, each once.
TEST(BestHits, NextHitOnTheLastBaseOfThePreviousShareIt) {
  MutationDatabase db;
  // Must be 20 bases long, because hit() sets that as the reference length.
  const std::string gene = "ATGAAACCCTGGGGGGGGGG";
  struct Case {
    std::uint32_t next_start;
    const char* what;
  };
  const Case cases[] = {{11, "just after"}, {10, "on the last base"}, {9, "on the last but one"}};
  for (const Case& c : cases) {
    // Turns the 1-based start into a 0-based index. Starts 11, 10 and 9 give strings of 10, 11 and
    // 12 bases, all ending at base 20.
    const std::string next = gene.substr(c.next_start - 1);
    OrderedMap<std::string, HitMap> in;
    HitMap hits;
    hits.set("a", hit(1, 10, gene.substr(0, 10), gene.substr(0, 10)));
    hits.set("b", hit(c.next_start, 20, next, next));
    in.set("g", std::move(hits));
    GeneResults out = select_best_hits(db, in, 0.6);
    const BestHit& b = *std::get<std::unique_ptr<BestHit>>(*out.find("g"));
    EXPECT_EQ(b.subject_aligned, gene) << c.what;
    EXPECT_EQ(b.query_aligned, gene) << c.what;
    // The match line has to be trimmed along with the two sequences; a shared column kept twice
    // would make it 21 or 22 characters long.
    EXPECT_EQ(b.match_line, std::string(20, '|')) << c.what;
    EXPECT_EQ(b.subject_end, 20) << c.what;
    EXPECT_DOUBLE_EQ(b.coverage, 1.0) << c.what;
  }
}

}  // namespace
}  // namespace orvan::mutscan
