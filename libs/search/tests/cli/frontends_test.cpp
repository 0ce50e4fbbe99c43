// End-to-end runs of the search entries: FASTA files in, database built, report read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "nucleotide_search_fixture.hpp"
#include "orvan/base/error.hpp"
#include "orvan/search/cli/codes.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/search/core/lookup_mb.hpp"
#include "orvan/search/stat/query_karlin.hpp"

namespace orvan::search::cli {
namespace {

std::string back_translate(const std::string& protein) {
  static const std::string aa = "ARNDCQEGHILKMFPSTWYV";
  static const char* codons[] = {"GCT", "CGT", "AAT", "GAT", "TGT", "CAA", "GAA", "GGT", "CAT", "ATT",
                                 "CTG", "AAA", "ATG", "TTT", "CCG", "TCT", "ACC", "TGG", "TAT", "GTT"};
  std::string out;
  for (char c : protein) out += codons[aa.find(c)];
  return out;
}

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.chain();
  }
  return "(no error)";
}

TEST_F(NucleotideSearch, FindsBothStrandsWithReportCoordinates) {
  quiet([&] {
    lsearchn::run(nucleotide_args(tmp, query, tmp.file("genes"),
                                  "6 qseqid sseqid qstart qend qlen sstart send slen sstrand pident length stitle"));
  });
  const auto rows = table(read_text(tmp.file("report.txt")));
  ASSERT_EQ(rows.size(), 2u) << read_text(tmp.file("report.txt"));
  const std::vector<std::string> first = {"contig_1", "g1",  "201",  "800",     "1750", "1",
                                          "600",      "600", "plus", "100.000", "600",  "g1 gene one"};
  const std::vector<std::string> second = {"contig_1", "g2",  "1001",  "1450",    "1750", "450",
                                           "1",        "450", "minus", "100.000", "450",  "g2 gene two"};
  EXPECT_EQ(rows[0], first);
  EXPECT_EQ(rows[1], second);
}

TEST_F(NucleotideSearch, ThreadCountsAndChunkingGiveTheSameReport) {
  std::string reference;
  for (std::size_t threads : {1u, 2u, 4u}) {
    auto a = nucleotide_args(tmp, query, tmp.file("genes"), "7");
    a.common.num_threads = threads;
    quiet([&] { lsearchn::run(a); });
    const std::string text = read_text(tmp.file("report.txt"));
    if (reference.empty()) reference = text;
    EXPECT_EQ(text, reference) << threads;
  }
  EXPECT_NE(reference.find("# Query: contig_2\n# Database: " + tmp.file("genes")), std::string::npos);
  EXPECT_NE(reference.find("# 0 hits found\n# LSEARCH processed 2 queries\n"), std::string::npos);
}

// A subject seeded by many query strands is aligned on the same letters each time (its
// ambiguity codes included), whatever the thread count: each contig holding the gene, on
// either strand, gets the row of the first.
TEST_F(NucleotideSearch, ASubjectSeededByManyQueriesGivesEachTheSameRow) {
  std::mt19937 rng(11);
  std::string gene = random_bases(rng, 700);
  gene[350] = 'N';
  gene[351] = 'R';
  const std::string genes = tmp.write("ambiguous.fa", fasta({{"amb gene with codes", gene}}));
  quiet([&] { makelsearchdb::run(makelsearchdb::Args::for_lib_call(genes, tmp.file("ambiguous"), "nucl")); });
  // The contigs hold the gene with its ambiguous letters resolved, as an assembly would.
  std::string resolved = gene;
  resolved[350] = resolved[351] = 'A';
  std::vector<std::pair<std::string, std::string>> contigs;
  for (int i = 0; i < 12; ++i) {
    const std::string held = i % 2 == 0 ? resolved : reverse_complement_ascii(resolved);
    contigs.push_back({"c" + std::to_string(i), random_bases(rng, 150) + held + random_bases(rng, 150)});
  }
  const std::string file = tmp.write("many.fa", fasta(contigs));
  std::string reference;
  for (std::size_t threads : {1u, 4u}) {
    auto a = nucleotide_args(tmp, file, tmp.file("ambiguous"), "6 qseqid sseqid pident length mismatch sstart send");
    a.common.num_threads = threads;
    quiet([&] { lsearchn::run(a); });
    const auto rows = table(read_text(tmp.file("report.txt")));
    ASSERT_EQ(rows.size(), contigs.size()) << threads;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), 7u);
      EXPECT_EQ(rows[i][0], "c" + std::to_string(i));
      const bool plus = i % 2 == 0;
      const std::vector<std::string> expected = {"amb", "99.714", "700", "2", plus ? "1" : "700", plus ? "700" : "1"};
      EXPECT_EQ(std::vector<std::string>(rows[i].begin() + 1, rows[i].end()), expected) << threads << " c" << i;
    }
    const std::string text = read_text(tmp.file("report.txt"));
    if (reference.empty()) reference = text;
    EXPECT_EQ(text, reference) << threads;
  }
}

// A query file of a few hundred kilobytes is parsed by several workers, each from a record
// start on: records, lengths and hits are those of one pass, whatever the line ends.
TEST_F(NucleotideSearch, LargeQueryFileReadsTheSameOnAnyThreadCount) {
  std::mt19937 rng(13);
  std::string text;
  for (int i = 0; i < 40; ++i) {
    const std::string eol = i % 3 == 0 ? "\r\n" : "\n";
    std::string s = random_bases(rng, i == 7 ? 0 : 6400 + rng() % 1600);
    if (i % 10 == 5) s.insert(s.size() / 2, i % 20 == 5 ? gene1 : reverse_complement_ascii(gene2));
    text += ">q" + std::to_string(i) + " record " + std::to_string(i) + eol;
    for (std::size_t p = 0; p < s.size(); p += 70) text += s.substr(p, 70) + eol;
  }
  text += ">\n";  // a last record with neither name nor letters
  ASSERT_GT(text.size(), std::size_t{1} << 18);
  const std::string big = tmp.write("big.fa", text);
  std::string reference;
  for (std::size_t threads : {1u, 4u}) {
    auto a = nucleotide_args(tmp, big, tmp.file("genes"), "0");
    a.common.num_threads = threads;
    quiet([&] { lsearchn::run(a); });
    const std::string report = read_text(tmp.file("report.txt"));
    if (reference.empty()) reference = report;
    EXPECT_EQ(report, reference) << threads;
  }
  std::size_t queries = 0;
  for (std::size_t p = reference.find("\nQuery= "); p != std::string::npos; p = reference.find("\nQuery= ", p + 1))
    ++queries;
  EXPECT_EQ(queries, 41u);
  EXPECT_NE(reference.find("\nQuery= q39\n\nLength="), std::string::npos);
  EXPECT_NE(reference.find("\nQuery= q7\n\nLength=0\n"), std::string::npos);
  EXPECT_NE(reference.find("\nQuery= \n\nLength=0\n"), std::string::npos);
  EXPECT_EQ(reference.find("\r"), std::string::npos);
}

// A genome-sized query file (contigs of 5 to 200 kb, genes on both strands): the report is
// the one of one thread on any thread count, with lanes whose first tables come from storage
// faulted in while the file is read, and no table storage is kept after the run, nor after a
// run whose database does not open.
TEST_F(NucleotideSearch, GenomeSizedQueryFileGivesTheSameReportOnAnyThreadCount) {
  std::mt19937 rng(17);
  std::vector<std::pair<std::string, std::string>> contigs;
  std::size_t total = 0;
  for (int i = 0; total < (std::size_t{1} << 20) + 4096; ++i) {
    std::string s = random_bases(rng, i % 4 == 3 ? 5000 + rng() % 3000 : 60000 + rng() % 140000);
    s.insert(s.size() / 3, i % 2 ? gene1 : reverse_complement_ascii(gene2));
    total += s.size();
    contigs.emplace_back("contig_" + std::to_string(i + 1), std::move(s));
  }
  const std::string genome = tmp.write("genome.fa", fasta(contigs));
  std::string reference;
  for (std::size_t threads : {1u, 8u}) {
    auto a = nucleotide_args(tmp, genome, tmp.file("genes"), "6");
    a.common.num_threads = threads;
    quiet([&] { lsearchn::run(a); });
    EXPECT_EQ(zeroed_storage_cached_bytes(), 0u) << threads;
    const std::string report = read_text(tmp.file("report.txt"));
    if (reference.empty()) reference = report;
    EXPECT_EQ(report, reference) << threads;
  }
  EXPECT_EQ(table(reference).size(), contigs.size());
  auto missing = nucleotide_args(tmp, genome, tmp.file("no_such_db"), "6");
  missing.common.num_threads = 8;
  EXPECT_THROW(quiet([&] { lsearchn::run(missing); }), base::Error);
  EXPECT_EQ(zeroed_storage_cached_bytes(), 0u);
}

// A finished genome: a chromosome past the large-query length beside short plasmids (one of
// 107 bases), and beside enough short contigs for the subjects' word index. Whichever way the
// chunks are spread over the threads, the report is the one of one thread, and each query's
// rows are those of that query searched alone, in file order (words of 11 bases, as the
// screens search, for the index).
TEST_F(NucleotideSearch, LongQueryBesideShortOnesGivesTheSameReportOnAnyThreadCount) {
  std::mt19937 rng(19);
  std::string chromosome = random_bases(rng, kMbLargeQuery + 40000);
  chromosome.replace(90000, gene1.size(), gene1);
  chromosome.replace(200000, gene2.size(), reverse_complement_ascii(gene2));
  chromosome.replace(chromosome.size() - 2000, gene1.size(), reverse_complement_ascii(gene1));
  std::vector<std::pair<std::string, std::string>> genome = {
      {"plasmid_1", random_bases(rng, 3000) + gene2 + random_bases(rng, 9000)},
      {"chromosome", chromosome},
      {"plasmid_2", random_bases(rng, 2500) + reverse_complement_ascii(gene1) + random_bases(rng, 1200)},
      {"short_107", random_bases(rng, 107)}};
  std::vector<std::pair<std::string, std::string>> contigs = genome;
  for (int i = 0; i < 10; ++i) {
    std::string s = random_bases(rng, 2000 + rng() % 6000);
    if (i % 3 == 0) s.insert(s.size() / 2, i % 2 ? gene1 : reverse_complement_ascii(gene2));
    contigs.emplace_back("contig_" + std::to_string(i), std::move(s));
  }
  auto search = [&](const std::vector<std::pair<std::string, std::string>>& records, std::size_t threads) {
    auto a = nucleotide_args(tmp, tmp.write("queries.fa", fasta(records)), tmp.file("genes"), "6");
    a.common.num_threads = threads;
    a.common.word_size = 11;
    quiet([&] { lsearchn::run(a); });
    return read_text(tmp.file("report.txt"));
  };
  std::vector<std::string> alone;
  for (const auto& record : contigs) alone.push_back(search({record}, 4));
  for (const std::size_t count : {genome.size(), contigs.size()}) {
    const std::vector<std::pair<std::string, std::string>> records(contigs.begin(), contigs.begin() + count);
    std::string expected;
    for (std::size_t i = 0; i < count; ++i) expected += alone[i];
    EXPECT_GE(table(expected).size(), count == genome.size() ? 5u : 9u);
    for (std::size_t threads : {1u, 2u, 4u, 8u})
      EXPECT_EQ(search(records, threads), expected) << count << " queries, " << threads << " threads";
  }
}

// A caller that has read the query file already hands its records over: they are searched,
// not the file named (here one without the genes), and the report is the one of the file read.
TEST_F(NucleotideSearch, RecordsAlreadyReadAreSearchedInsteadOfTheFile) {
  const std::string fields = "6 qseqid sseqid qstart qend sstrand";
  quiet([&] { lsearchn::run(nucleotide_args(tmp, query, tmp.file("genes"), fields)); });
  const std::string from_file = read_text(tmp.file("report.txt"));
  auto records = input::read_fasta(query);
  ASSERT_TRUE(records.ok());
  std::mt19937 rng(11);
  const std::string other = tmp.write("other.fa", fasta({{"contig_9", random_bases(rng, 900)}}));
  auto a = nucleotide_args(tmp, other, tmp.file("genes"), fields);
  a.common.query_records = std::move(records).value();
  quiet([&] { lsearchn::run(a); });
  const std::string handed = read_text(tmp.file("report.txt"));
  EXPECT_EQ(handed, from_file);
  EXPECT_EQ(handed, "contig_1\tg1\t201\t800\tplus\ncontig_1\tg2\t1001\t1450\tminus\n");
}

// A caller's own reader runs in the search's opening: its records are searched; when it gives
// none, the file is read as usual; what it throws comes out unchanged, before any report.
TEST_F(NucleotideSearch, CallersReaderGivesTheRecordsOrLeavesTheFile) {
  const std::string fields = "6 qseqid sseqid qstart qend sstrand";
  const std::string expected = "contig_1\tg1\t201\t800\tplus\ncontig_1\tg2\t1001\t1450\tminus\n";
  std::mt19937 rng(11);
  const std::string other = tmp.write("other.fa", fasta({{"contig_9", random_bases(rng, 900)}}));
  int calls = 0;
  auto a = nucleotide_args(tmp, other, tmp.file("genes"), fields);
  a.common.read_query_records = [&]() -> std::optional<std::vector<input::Sequence>> {
    ++calls;
    auto records = input::read_fasta(query);
    return std::move(records).value();
  };
  quiet([&] { lsearchn::run(a); });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(read_text(tmp.file("report.txt")), expected);

  auto none = nucleotide_args(tmp, query, tmp.file("genes"), fields);
  none.common.read_query_records = [] { return std::optional<std::vector<input::Sequence>>(); };
  quiet([&] { lsearchn::run(none); });
  EXPECT_EQ(read_text(tmp.file("report.txt")), expected);

  std::filesystem::remove(tmp.file("report.txt"));
  auto failing = nucleotide_args(tmp, query, tmp.file("genes"), fields);
  failing.common.read_query_records = []() -> std::optional<std::vector<input::Sequence>> {
    throw base::Error("the caller's own message");
  };
  EXPECT_EQ(error_of([&] { lsearchn::run(failing); }), "the caller's own message");
  EXPECT_FALSE(std::filesystem::exists(tmp.file("report.txt")));
}

TEST_F(NucleotideSearch, PairwiseAndXmlReports) {
  quiet([&] { lsearchn::run(nucleotide_args(tmp, query, tmp.file("genes"), "0")); });
  const std::string pairwise = read_text(tmp.file("report.txt"));
  EXPECT_TRUE(pairwise.starts_with("LSEARCHN 2.17.0+\n")) << pairwise.substr(0, 200);
  EXPECT_NE(pairwise.find(" Strand=Minus/Minus\n"), std::string::npos);
  EXPECT_NE(pairwise.find("\nQuery  1001"), std::string::npos);
  EXPECT_NE(pairwise.find("Matrix: lsearchn matrix 1 -2\n"), std::string::npos);
  quiet([&] { lsearchn::run(nucleotide_args(tmp, query, tmp.file("genes"), "5")); });
  const std::string xml = read_text(tmp.file("report.txt"));
  EXPECT_NE(xml.find("<Hit_id>gnl|LS_ORD_ID|0</Hit_id>"), std::string::npos);
  EXPECT_NE(xml.find("<Hsp_hit-from>450</Hsp_hit-from>"), std::string::npos);
  EXPECT_TRUE(xml.ends_with("</LsearchOutput>\n"));
}

TEST_F(NucleotideSearch, FailuresAndEmptyQueryFile) {
  auto a = nucleotide_args(tmp, query, tmp.file("genes"), "6");
  a.common.db.reset();
  a.common.query = "-";
  EXPECT_EQ(error_of([&] { lsearchn::run(a); }), "Option --db requise pour lsearchn");
  a.common.db = tmp.file("genes");
  EXPECT_EQ(error_of([&] { lsearchn::run(a); }),
            "Lecture depuis stdin non supportée dans cette version (spécifier --query <fichier>)");
  a.common.query = tmp.file("absent.fa");
  EXPECT_TRUE(error_of([&] {
                lsearchn::run(a);
              }).starts_with("Impossible de lire le fichier requête : " + tmp.file("absent.fa") + ": "));
  a.common.query = query;
  a.common.db = tmp.file("nothing");
  EXPECT_TRUE(error_of([&] {
                lsearchn::run(a);
              }).starts_with("Impossible d'ouvrir la base de données : " + tmp.file("nothing") + ": "));
  // The database opens while the queries are read, but the query file's failure comes first.
  a.common.query = tmp.file("absent.fa");
  EXPECT_TRUE(error_of([&] {
                lsearchn::run(a);
              }).starts_with("Impossible de lire le fichier requête : " + tmp.file("absent.fa") + ": "));
  a.common.query = query;
  // A wrong format costs the search and leaves an empty file.
  a.common.db = tmp.file("genes");
  a.common.outfmt = "8";
  EXPECT_EQ(error_of([&] { quiet([&] { lsearchn::run(a); }); }),
            "Format de sortie non supporté : 8 (supportés : 0, 5, 6, 7)");
  EXPECT_EQ(read_text(tmp.file("report.txt")), "");
  a.common.out = tmp.file("no/such/dir/out.txt");
  a.common.outfmt = "6";
  EXPECT_TRUE(error_of([&] {
                quiet([&] { lsearchn::run(a); });
              }).starts_with("Impossible de créer : " + tmp.file("no/such/dir/out.txt") + ": "));
}

// A byte that is no text in a query file is refused in the search's form, naming the file, the
// record, the line and the byte, from FASTA and FASTQ alike; a large file read in pieces by
// several workers names the record and the line of the whole file.
TEST_F(NucleotideSearch, ABinaryByteInTheQueriesIsRefusedWithTheFile) {
  std::mt19937 rng(23);
  std::string large;
  std::size_t at = 0;
  for (int i = 0; i < 40; ++i) {
    large += ">q" + std::to_string(i) + "\n";
    for (int line = 0; line < 100; ++line) {
      std::string bases = random_bases(rng, 70);
      if (i == 36 && line == 49) {
        at = large.size() + 10;
        bases[10] = '\x01';
      }
      large += bases + "\n";
    }
  }
  ASSERT_GT(large.size(), std::size_t{1} << 18);
  const std::string late_line =
      std::to_string(std::count(large.begin(), large.begin() + static_cast<long>(at), '\n') + 1);
  struct Case {
    std::string name, text, where;
  };
  const Case cases[] = {
      {"q.fa", ">q1\nACGT\001ACGT\n", "record 1 (line 2)"},
      {"q.fq", "@r1\nACGT\n+\nIIII\n@r2\nAC\x01T\n+\nIIII\n", "record 2 (line 6)"},
      {"large.fa", large, "record 37 (line " + late_line + ")"},
  };
  for (const Case& c : cases) {
    const std::string path = tmp.write(c.name, c.text);
    for (std::size_t threads : {1u, 4u}) {
      auto a = nucleotide_args(tmp, path, tmp.file("genes"), "6");
      a.common.num_threads = threads;
      EXPECT_EQ(error_of([&] { quiet([&] { lsearchn::run(a); }); }),
                "Impossible de lire le fichier requête : " + path + ": Erreur de parsing FASTA/FASTQ : " + c.where +
                    ": binary byte 0x01 (not FASTA or FASTQ text)")
          << c.name << " " << threads;
    }
  }
}

TEST_F(NucleotideSearch, IdentityAndCoverageFilters) {
  // A copy of gene1 with every fortieth base changed: 97.5 % identity.
  std::string mutated = gene1;
  for (std::size_t i = 5; i < mutated.size(); i += 40) mutated[i] = mutated[i] == 'A' ? 'C' : 'A';
  const std::string q = tmp.write("mut.fa", fasta({{"m", mutated}}));
  auto a = nucleotide_args(tmp, q, tmp.file("genes"), "6 sseqid pident");
  quiet([&] { lsearchn::run(a); });
  const auto rows = table(read_text(tmp.file("report.txt")));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0][0], "g1");
  EXPECT_EQ(rows[0][1], "97.500");
  a.perc_identity = 98;
  quiet([&] { lsearchn::run(a); });
  EXPECT_EQ(read_text(tmp.file("report.txt")), "");
  a.perc_identity = 0;
  a.common.qcov_hsp_perc = 100;
  const std::string half = tmp.write("half.fa", fasta({{"h", gene1.substr(0, 300) + std::string(300, 'T')}}));
  a.common.query = half;
  quiet([&] { lsearchn::run(a); });
  EXPECT_EQ(read_text(tmp.file("report.txt")), "");
}

TEST_F(NucleotideSearch, EmptyAndShortRecordsAreSearchedWithoutHits) {
  const std::string q = tmp.write("odd.fa", ">empty\n>short\nAC\n>g1copy\n" + gene1 + "\n");
  quiet([&] { lsearchn::run(nucleotide_args(tmp, q, tmp.file("genes"), "7 qseqid sseqid")); });
  const std::string text = read_text(tmp.file("report.txt"));
  EXPECT_NE(text.find("# Query: empty\n"), std::string::npos);
  EXPECT_NE(text.find("g1copy\tg1\n"), std::string::npos);
  EXPECT_NE(text.find("# LSEARCH processed 3 queries\n"), std::string::npos);
}

TEST_F(NucleotideSearch, DashWritesToStandardOutput) {
  auto a = nucleotide_args(tmp, query, tmp.file("genes"), "6 qseqid sseqid");
  a.common.out = "-";
  ::testing::internal::CaptureStdout();
  quiet([&] { lsearchn::run(a); });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "contig_1\tg1\ncontig_1\tg2\n");
  EXPECT_FALSE(std::filesystem::exists("-"));
}

TEST(Lsearchn, ChunkSizeRule) {
  constexpr std::uint64_t kBudget = 24ull << 20;
  EXPECT_EQ(lsearchn::query_memory(100), 905620u);
  EXPECT_EQ(lsearchn::query_memory(1000), 4145060u);
  EXPECT_EQ(lsearchn::query_memory(8), 540676u + 32u);
  EXPECT_EQ(lsearchn::chunk_size(100, 4, 100, kBudget), 4u);
  EXPECT_EQ(lsearchn::chunk_size(100, 1, 100, kBudget), 14u);
  EXPECT_EQ(lsearchn::chunk_size(100, 4, 1000, kBudget), 1u);
  EXPECT_EQ(lsearchn::chunk_size(100, 1, 1000, kBudget), 4u);
  EXPECT_EQ(lsearchn::chunk_size(1000, 1, 10, kBudget), 24u);
  EXPECT_EQ(lsearchn::chunk_size(1, 8, 10, kBudget), 1u);
  EXPECT_EQ(lsearchn::chunk_size(10000, 1, 1, 1ull << 40), 32u);
}

TEST(Lsearchn, DustText) {
  struct Case {
    const char* text;
    bool on;
    std::int32_t level, window, linker;
  };
  const Case cases[] = {{"yes", true, 20, 64, 1},     {"20 64 1", true, 20, 64, 1},
                        {"maybe", true, 20, 64, 1},   {"no", false, 20, 64, 1},
                        {"10 32 2", true, 10, 32, 2}, {"10  32 2", true, 10, 32, 2},
                        {"10 32", true, 20, 64, 1},   {"", true, 20, 64, 1},
                        {"-1 +3 0", true, -1, 3, 0},  {"1 2 99999999999", true, 20, 64, 1}};
  for (const auto& c : cases) {
    const auto d = lsearchn::parse_dust(c.text);
    EXPECT_EQ(d.on, c.on) << c.text;
    if (c.on) {
      EXPECT_EQ(d.level, c.level) << c.text;
      EXPECT_EQ(d.window, c.window) << c.text;
      EXPECT_EQ(d.linker, c.linker) << c.text;
    }
  }
}

class ProteinSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(11);
    for (int i = 0; i < 20; ++i) proteins.push_back(random_protein(rng, 150 + 10 * i));
    std::vector<std::pair<std::string, std::string>> records;
    for (std::size_t i = 0; i < proteins.size(); ++i)
      records.emplace_back("prot" + std::to_string(i) + " protein number " + std::to_string(i), proteins[i]);
    const std::string path = tmp.write("prot.fa", fasta(records));
    quiet([&] { makelsearchdb::run(makelsearchdb::Args::for_lib_call_parse_seqids(path, tmp.file("prot"), "prot")); });
  }
  LsearchpArgs protein_args(std::string query, std::string outfmt) {
    LsearchpArgs a;
    a.common = common(tmp, std::move(query), tmp.file("prot"), std::move(outfmt));
    a.matrix = "BLOSUM62";
    a.seg = "no";
    a.comp_based_stats = 2;
    return a;
  }
  TempDir tmp;
  std::vector<std::string> proteins;
};

TEST_F(ProteinSearch, FindsTheSourceProteinOfEachFragment) {
  std::vector<std::pair<std::string, std::string>> queries;
  for (int i : {3, 12, 17}) queries.emplace_back("frag" + std::to_string(i), proteins[i].substr(20, 100));
  queries.emplace_back("nothing", "MWWWWHHHHCCCCWWWWHHHHCCCC");
  const std::string q = tmp.write("q.fa", fasta(queries));
  quiet([&] { lsearchp::run(protein_args(q, "6 qseqid sseqid pident qstart qend sstart send")); });
  const auto rows = table(read_text(tmp.file("report.txt")));
  ASSERT_GE(rows.size(), 3u);
  const std::vector<std::string> first = {"frag3", "prot3", "100.000", "1", "100", "21", "120"};
  EXPECT_EQ(rows[0], first);
  bool found12 = false, found17 = false;
  for (const auto& r : rows) {
    found12 |= r[0] == "frag12" && r[1] == "prot12" && r[2] == "100.000";
    found17 |= r[0] == "frag17" && r[1] == "prot17" && r[2] == "100.000";
    EXPECT_NE(r[0], "nothing");
  }
  EXPECT_TRUE(found12 && found17);
  quiet([&] { lsearchp::run(protein_args(q, "0")); });
  const std::string pairwise = read_text(tmp.file("report.txt"));
  EXPECT_TRUE(pairwise.starts_with("LSEARCHP 2.17.0+\n"));
  EXPECT_NE(pairwise.find("Matrix: BLOSUM62\nGap Penalties: Existence: 11, Extension: 1\n"), std::string::npos);
}

TEST_F(ProteinSearch, ShortAndEmptyRecords) {
  const std::string q = tmp.write("odd.fa", ">short\nMK\n>full\n" + proteins[1] + "\n");
  quiet([&] { lsearchp::run(protein_args(q, "6 qseqid sseqid")); });
  EXPECT_TRUE(read_text(tmp.file("report.txt")).starts_with("full\tprot1\n"));
  // An empty protein record has no residue composition to set a search up with: the call is
  // refused naming the file, the record and the cause (not a Karlin failure that names neither),
  // with old Mac line ends too (headers alone on one CR line).
  const std::string e = tmp.write("empty.fa", ">empty\n>full\n" + proteins[1] + "\n");
  const std::string headers = tmp.write("headers.fa", ">a one\r>b\r");
  const std::string no_sequence = "Impossible de lire le fichier requête : ";
  EXPECT_EQ(error_of([&] { quiet([&] { lsearchp::run(protein_args(e, "6")); }); }),
            no_sequence + e + ": record 1 (empty): no sequence");
  EXPECT_EQ(error_of([&] { quiet([&] { lsearchp::run(protein_args(headers, "6")); }); }),
            no_sequence + headers + ": record 1 (a): no sequence");
  TlsearchnArgs t;
  t.common = common(tmp, q, tmp.file("prot"), "6");
  t.common.db = tmp.file("none");
  EXPECT_NE(error_of([&] { tlsearchn::run(t); }).find("Impossible d'ouvrir la base de données"), std::string::npos);
  LsearchxArgs x;
  x.common = common(tmp, tmp.write("nt.fa", ">empty\n>short\nACGTA\n"), tmp.file("prot"), "7");
  x.matrix = "BLOSUM62";
  x.seg = "yes";
  quiet([&] { lsearchx::run(x); });
  EXPECT_NE(read_text(tmp.file("report.txt")).find("# LSEARCH processed 2 queries\n"), std::string::npos);
}

TEST_F(ProteinSearch, RefusedSettings) {
  const std::string q = tmp.write("q.fa", fasta({{"f", proteins[0].substr(0, 60)}}));
  auto a = protein_args(q, "6");
  a.comp_based_stats = 4;
  EXPECT_EQ(error_of([&] { lsearchp::run(a); }),
            "lsearchp: valeur illégale pour -comp_based_stats : 4 (attendu 0, 1, 2 ou 3)");
  a.comp_based_stats = 3;
  quiet([&] { lsearchp::run(a); });
  a.common.db.reset();
  a.common.query = "-";
  EXPECT_EQ(error_of([&] { lsearchp::run(a); }), "Option --db requise pour lsearchp");
  a.common.db = tmp.file("prot");
  a.common.query = q;
  a.matrix = "NOSUCH";
  EXPECT_NE(error_of([&] { quiet([&] { lsearchp::run(a); }); }).find("run_full_search_shared lsearchp : "),
            std::string::npos);
}

// The batched road on relatives of the database's proteins (every seventh residue changed, a
// stretch cut out of every other one) and odd records: the per-query road's report, byte for
// byte, in more than one batch and on one and three threads (search_bulk_tests holds the wider
// table of cut-offs and reports).
TEST_F(ProteinSearch, BatchedQueriesGiveThePerQueryReport) {
  std::mt19937 rng(5);
  std::vector<std::pair<std::string, std::string>> queries;
  // The twelve longest proteins' relatives fill more than one batch.
  for (std::size_t i = 8; i < proteins.size(); ++i) {
    std::string q = proteins[i];
    for (std::size_t k = 3; k < q.size(); k += 7) q[k] = "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
    if (i % 2 == 1) q.erase(q.size() / 3, 25);
    queries.emplace_back("rel" + std::to_string(i), q);
  }
  queries.emplace_back("unrelated", random_protein(rng, 240));
  queries.emplace_back("odd", "MKXXBZUJO*" + proteins[2].substr(10, 80) + "xxkl");
  queries.emplace_back("short", "MK");
  const std::string q = tmp.write("batch.fa", fasta(queries));
  struct Case {
    double evalue;
    std::int32_t targets;
    std::size_t threads;
  };
  for (const Case c : {Case{1e-5, 5, 3}, Case{1e-300, 1, 1}}) {
    auto args =
        protein_args(q, "6 qseqid sseqid pident length mismatch gapopen qstart qend sstart send evalue bitscore");
    args.common.evalue = c.evalue;
    args.common.max_target_seqs = c.targets;
    args.common.num_threads = c.threads;
    quiet([&] { lsearchp::run(args); });
    const std::string alone = read_text(tmp.file("report.txt"));
    quiet([&] { lsearchp::run_batched(args); });
    EXPECT_EQ(read_text(tmp.file("report.txt")), alone) << c.evalue;
    if (c.evalue >= 1e-5) {
      EXPECT_NE(alone.find("rel19\tprot19"), std::string::npos);
    }
  }
  // A record that cannot be scored (a stop alone) has no hit on the batched road as on the other;
  // a record of no residue is refused before, naming it.
  const std::string e = tmp.write("batch_stop.fa", ">full\n" + proteins[1] + "\n>stop\n*\n");
  quiet([&] { lsearchp::run(protein_args(e, "6")); });
  const std::string stop_alone = read_text(tmp.file("report.txt"));
  quiet([&] { lsearchp::run_batched(protein_args(e, "6")); });
  EXPECT_EQ(read_text(tmp.file("report.txt")), stop_alone);
  EXPECT_TRUE(stop_alone.starts_with("full\tprot1\t")) << stop_alone;
  const std::string empty = tmp.write("batch_empty.fa", ">full\n" + proteins[1] + "\n>empty\n");
  EXPECT_EQ(error_of([&] { quiet([&] { lsearchp::run_batched(protein_args(empty, "6")); }); }),
            "Impossible de lire le fichier requête : " + empty + ": record 2 (empty): no sequence");
}

// Searches that share their queries' ungapped blocks, as a cascade runs them (each on the
// proteins the one before left, against another database), give the per-query reports, and the
// later searches work out no block again.
TEST_F(ProteinSearch, BatchedSearchesSharingQueryBlocksGiveThePerQueryReports) {
  std::mt19937 rng(7);
  std::vector<std::pair<std::string, std::string>> queries;
  for (std::size_t i = 0; i < proteins.size(); ++i) {
    std::string q = proteins[i];
    for (std::size_t k = 2; k < q.size(); k += 5) q[k] = "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
    queries.emplace_back("rel" + std::to_string(i), q);
  }
  queries.emplace_back("unrelated", random_protein(rng, 200));
  std::vector<std::pair<std::string, std::string>> left(queries.rbegin(), queries.rbegin() + 9);
  left.emplace_back("new", random_protein(rng, 170));
  std::vector<std::pair<std::string, std::string>> half;
  for (std::size_t i = 10; i < proteins.size(); ++i) half.emplace_back("half" + std::to_string(i), proteins[i]);
  const std::string half_fa = tmp.write("half.fa", fasta(half));
  quiet([&] { makelsearchdb::run(makelsearchdb::Args::for_lib_call_parse_seqids(half_fa, tmp.file("half"), "prot")); });
  struct Step {
    std::string query;
    const char* db;
    double evalue;
    std::size_t held_after;
  };
  const Step steps[] = {{tmp.write("all.fa", fasta(queries)), "prot", 1e-30, queries.size()},
                        {tmp.write("left.fa", fasta(left)), "half", 10, queries.size() + 1},
                        {tmp.file("all.fa"), "half", 1e-5, queries.size() + 1}};
  QueryKarlinCache cache;
  for (const Step& step : steps) {
    auto args = protein_args(step.query, "6 qseqid sseqid pident length evalue bitscore");
    args.common.db = tmp.file(step.db);
    args.common.evalue = step.evalue;
    args.common.max_target_seqs = 3;
    args.common.num_threads = 2;
    quiet([&] { lsearchp::run(args); });
    const std::string alone = read_text(tmp.file("report.txt"));
    quiet([&] { lsearchp::run_batched(args, cache); });
    EXPECT_EQ(read_text(tmp.file("report.txt")), alone) << step.db << " " << step.evalue;
    EXPECT_EQ(cache.size(), step.held_after) << step.db << " " << step.evalue;
    EXPECT_NE(alone.find("rel15\t"), std::string::npos) << step.db << " " << step.evalue;
  }
  // A record that cannot be scored (a stop alone) has no hit as without the blocks kept, and leaves
  // the rest kept.
  const std::string e = tmp.write("cached_stop.fa", ">full\n" + proteins[1] + "\n>stop\n*\n");
  quiet([&] { lsearchp::run(protein_args(e, "6")); });
  const std::string stop_alone = read_text(tmp.file("report.txt"));
  quiet([&] { lsearchp::run_batched(protein_args(e, "6"), cache); });
  EXPECT_EQ(read_text(tmp.file("report.txt")), stop_alone);
  EXPECT_TRUE(stop_alone.starts_with("full\tprot1\t")) << stop_alone;
}

// Three alleles of a resistance protein (KPC-2, KPC-12 with L168M, KPC-18 with V8I), in that
// order, and KPC-2 itself as the query. Under composition-based statistics each pair has its own
// adapted matrix and the three standard scores round to one value, 1530, with expect values all
// below 1e-180: on equal best expect value and score the higher ordinal id goes first, in the
// report and in the one subject a one-target search keeps (a later subject of equal standing
// replaces the one kept), on the per-query and the batched road alike. Without the adjustment
// the query's own allele scores highest.
TEST(ProteinSearchOrder, EqualScoresGoHigherOrdinalFirst) {
  TempDir tmp;
  const std::string kpc2 =
      "MSLYRRLVLLSCLSWPLAGFSATALTNLVAEPFAKLEQDFGGSIGVYAMDTGSGATVSYRAEERFPLCSSFKGFLAAAVLARSQQQAGLLDTPIRYGKNA"
      "LVPWSPISEKYLTTGMTVAELSAAAVQYSDNAAANLLLKELGGPAGLTAFMRSIGDTTFRLDRWELELNSAIPGDARDTSSPRAVTESLQKLTLGSALAA"
      "PQRQQFVDWLKGNTTGNHRIRAAVPADWAVGDKTGTCGVYGTANDYAVVWPTGRAPIVLAVYTRAPNKDDKHSEAVIAAAARLALEGLGVNGQ";
  std::string kpc12 = kpc2, kpc18 = kpc2;
  kpc12[167] = 'M';
  kpc18[7] = 'I';
  const std::string db =
      tmp.write("kpc.fa", fasta({{"blaKPC-2_1 ~~~blaKPC-2~~~blaKPC-2 resistance protein", kpc2},
                                 {"blaKPC-12_1 ~~~blaKPC-12~~~blaKPC-12 resistance protein", kpc12},
                                 {"blaKPC-18_1 ~~~blaKPC-18~~~blaKPC-18 resistance protein", kpc18}}));
  quiet([&] { makelsearchdb::run(makelsearchdb::Args::for_lib_call_parse_seqids(db, tmp.file("kpc"), "prot")); });
  const std::string q = tmp.write("q.fa", fasta({{"1", kpc2}}));
  using Rows = std::vector<std::vector<std::string>>;
  struct Case {
    std::int32_t comp_based_stats, targets;
    Rows rows;
  };
  const Case cases[] = {
      {2,
       5,
       {{"1", "blaKPC-18_1", "99.659", "1530"},
        {"1", "blaKPC-12_1", "99.659", "1530"},
        {"1", "blaKPC-2_1", "100.000", "1530"}}},
      {2, 1, {{"1", "blaKPC-18_1", "99.659", "1530"}}},
      {0, 1, {{"1", "blaKPC-2_1", "100.000", "1498"}}},
  };
  for (const Case& c : cases) {
    LsearchpArgs args;
    args.common = common(tmp, q, tmp.file("kpc"), "6 qseqid sseqid pident score");
    args.common.evalue = 1e-9;
    args.common.qcov_hsp_perc = 80;
    args.common.max_target_seqs = c.targets;
    args.matrix = "BLOSUM62";
    args.seg = "no";
    args.comp_based_stats = c.comp_based_stats;
    quiet([&] { lsearchp::run(args); });
    EXPECT_EQ(table(read_text(tmp.file("report.txt"))), c.rows) << c.comp_based_stats << " " << c.targets;
    quiet([&] { lsearchp::run_batched(args); });
    EXPECT_EQ(table(read_text(tmp.file("report.txt"))), c.rows) << c.comp_based_stats << " " << c.targets;
  }
}

TEST_F(ProteinSearch, TranslatedSearchRefusesAProteinQuery) {
  LsearchxArgs x;
  x.matrix = "BLOSUM62";
  x.seg = "no";
  const std::string mixed = tmp.write("mixed.fa", ">dna\nACGTNNACGTRYACGT\n>prot7\n" + proteins[7] + "\n");
  x.common = common(tmp, mixed, tmp.file("prot"), "6");
  const std::string err = error_of([&] { quiet([&] { lsearchx::run(x); }); });
  EXPECT_EQ(err.rfind("lsearchx : la requête prot7 de " + mixed + " est une séquence protéique (", 0), 0u) << err;
  EXPECT_NE(err.find("lsearchp"), std::string::npos) << err;
  EXPECT_EQ(err.find("Karlin"), std::string::npos) << err;
  // Bases with ambiguity codes, gaps and lower case are still bases.
  x.common = common(tmp, tmp.write("dna.fa", ">d\nacgtNNNNRYKMacgt-ACGT\n>e\nNNNNNNNN\n"), tmp.file("prot"), "6");
  EXPECT_EQ(error_of([&] { quiet([&] { lsearchx::run(x); }); }), "(no error)");
}

TEST_F(ProteinSearch, TranslatedQueryFramesAndRestriction) {
  // proteins[5] coded on the plus strand in frame +2 and proteins[8] on the minus strand.
  std::mt19937 rng(3);
  const std::string coding = "A" + back_translate(proteins[5]) + random_bases(rng, 90) +
                             reverse_complement_ascii(back_translate(proteins[8])) + "GG";
  const std::string q = tmp.write("nt.fa", fasta({{"seq1", coding}}));
  LsearchxArgs a;
  a.common = common(tmp, q, tmp.file("prot"), "6 qseqid sseqid qstart qend pident");
  a.matrix = "BLOSUM62";
  a.seg = "no";
  a.strand = "both";
  a.query_gencode = 11;
  quiet([&] { lsearchx::run(a); });
  auto rows = table(read_text(tmp.file("report.txt")));
  ASSERT_EQ(rows.size(), 2u) << read_text(tmp.file("report.txt"));
  const std::size_t len5 = 3 * proteins[5].size(), len8 = 3 * proteins[8].size();
  const std::size_t start8 = 1 + len5 + 90 + 1;  // first base of the reverse-coded gene
  const std::vector<std::string> plus = {"seq1", "prot5", "2", std::to_string(1 + len5), "100.000"};
  const std::vector<std::string> minus = {"seq1", "prot8", std::to_string(start8 + len8 - 1), std::to_string(start8),
                                          "100.000"};
  EXPECT_TRUE((rows[0] == plus && rows[1] == minus) || (rows[0] == minus && rows[1] == plus))
      << read_text(tmp.file("report.txt"));
  a.strand = "plus";
  quiet([&] { lsearchx::run(a); });
  rows = table(read_text(tmp.file("report.txt")));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], plus);
  // Restricted to prot8 in frame -1 (where the reverse gene lies), and nothing else.
  a.strand = "both";
  lsearchx::Restriction only;
  const int frame8 = -static_cast<int>(((coding.size() - (start8 + len8 - 1)) % 3) + 1);
  only[{"seq1", static_cast<std::int8_t>(frame8)}] = {8};
  quiet([&] { lsearchx::run_restricted(a, only); });
  rows = table(read_text(tmp.file("report.txt")));
  ASSERT_EQ(rows.size(), 1u) << frame8;
  EXPECT_EQ(rows[0], minus);
  lsearchx::Restriction elsewhere;
  elsewhere[{"other", 1}] = {5};
  quiet([&] { lsearchx::run_restricted(a, elsewhere); });
  EXPECT_EQ(read_text(tmp.file("report.txt")), "");
}

TEST_F(ProteinSearch, TranslatedDatabase) {
  std::mt19937 rng(5);
  const std::string genes = tmp.write(
      "cds.fa",
      fasta({{"cds5 coding five", random_bases(rng, 31) + back_translate(proteins[5]) + random_bases(rng, 40)},
             {"other", random_bases(rng, 700)}}));
  quiet([&] { makelsearchdb::run(makelsearchdb::Args::for_lib_call(genes, tmp.file("cds"), "nucl")); });
  const std::string q = tmp.write("p.fa", fasta({{"p5", proteins[5]}}));
  TlsearchnArgs a;
  a.common = common(tmp, q, tmp.file("cds"), "6 qseqid sseqid qstart qend sstart send");
  a.matrix = "BLOSUM62";
  a.seg = "";
  a.db_gencode = 11;
  quiet([&] { tlsearchn::run(a); });
  const auto rows = table(read_text(tmp.file("report.txt")));
  // A query of no residue is refused naming the file, the record and the cause, as lsearchp does.
  TlsearchnArgs headers = a;
  headers.common.query = tmp.write("headers.fa", ">a one\r>b\r");
  EXPECT_EQ(error_of([&] { quiet([&] { tlsearchn::run(headers); }); }),
            "Impossible de lire le fichier requête : " + headers.common.query + ": record 1 (a): no sequence");
  ASSERT_FALSE(rows.empty()) << read_text(tmp.file("report.txt"));
  EXPECT_EQ(rows[0][0], "p5");
  EXPECT_EQ(rows[0][1], "cds5");
  EXPECT_EQ(rows[0][2], "1");
  EXPECT_EQ(rows[0][3], std::to_string(proteins[5].size()));
  EXPECT_EQ(rows[0][4], "32");
  EXPECT_EQ(rows[0][5], std::to_string(31 + 3 * proteins[5].size()));
}

// The translated database is read with the genetic code the caller names: a gene whose
// tryptophans are written TGA, as in the code 4 table, is found whole with code 4 and not at
// all with the standard code, where TGA is a stop that leaves no word of the query.
TEST_F(ProteinSearch, TranslatedDatabaseReadsItsGeneticCode) {
  std::mt19937 rng(12);
  // Every third residue a tryptophan, the others of low self score: under the standard code
  // every subject word holds a stop and none reaches the word threshold.
  const std::string weak = "ASTGNDEQKR";
  std::string protein;
  for (int i = 0; i < 40; ++i) {
    protein += weak[rng() % weak.size()];
    protein += weak[rng() % weak.size()];
    protein += 'W';
  }
  std::string cds = back_translate(protein);
  for (std::size_t i = 0; i + 3 <= cds.size(); i += 3)
    if (cds.compare(i, 3, "TGG") == 0) cds.replace(i, 3, "TGA");
  const std::string genes =
      tmp.write("w.fa", fasta({{"wgene", random_bases(rng, 30) + cds + random_bases(rng, 30)},
                               {"other", random_bases(rng, 600)}}));
  quiet([&] { makelsearchdb::run(makelsearchdb::Args::for_lib_call(genes, tmp.file("w"), "nucl")); });
  const std::string q = tmp.write("w.faa", fasta({{"pw", protein}}));
  for (const std::uint32_t code : {1u, 4u}) {
    TlsearchnArgs a;
    a.common = common(tmp, q, tmp.file("w"), "6 qseqid sseqid qstart qend sstart send pident");
    a.matrix = "BLOSUM62";
    a.seg = "";
    a.db_gencode = code;
    quiet([&] { tlsearchn::run(a); });
    const auto rows = table(read_text(tmp.file("report.txt")));
    if (code == 1) {
      EXPECT_TRUE(rows.empty()) << read_text(tmp.file("report.txt"));
    } else {
      ASSERT_FALSE(rows.empty());
      const std::vector<std::string> whole = {"pw", "wgene", "1", "120", "31", "390", "100.000"};
      EXPECT_EQ(rows[0], whole);
    }
  }
}

// A query with no residue that can score (X alone, a stop alone, bases that are all N) has no
// ungapped block: it has no hit, one warning names it, and the other queries are searched as
// without it, on every road of the protein-scored searches.
TEST_F(ProteinSearch, QueryThatCannotScoreHasNoHitAndTheOthersAreSearched) {
  std::mt19937 rng(9);
  const std::string genes =
      tmp.write("cds.fa", fasta({{"cds5", random_bases(rng, 31) + back_translate(proteins[5]) + random_bases(rng, 40)},
                                 {"cds9", back_translate(proteins[9])}}));
  quiet([&] { makelsearchdb::run(makelsearchdb::Args::for_lib_call(genes, tmp.file("cds"), "nucl")); });
  const std::vector<std::pair<std::string, std::string>> real = {{"p5", proteins[5]}, {"p9", proteins[9]}};
  const std::vector<std::pair<std::string, std::string>> unscored = {
      {"allx", std::string(120, 'X')}, {"stop", "*"}, {"xstop", "XXXX*XXXX*XXXX"}};
  const std::vector<std::pair<std::string, std::string>> real_nt = {
      {"n5", random_bases(rng, 20) + back_translate(proteins[5])}, {"n9", back_translate(proteins[9])}};
  std::string mixed_case_n;
  for (int i = 0; i < 150; ++i) mixed_case_n += "nN";
  const std::vector<std::pair<std::string, std::string>> unscored_nt = {
      {"contig_N", std::string(800, 'N')}, {"lower_n", std::string(300, 'n')}, {"both_n", mixed_case_n}};
  // The unscored records first, between and last.
  auto mixed = [](const auto& good, const auto& bad) {
    std::vector<std::pair<std::string, std::string>> all{bad[0], good[0]};
    for (std::size_t i = 1; i + 1 < bad.size(); ++i) all.push_back(bad[i]);
    all.push_back(good[1]);
    all.push_back(bad.back());
    return all;
  };
  const std::string outfmt = "6 qseqid sseqid pident length qstart qend sstart send evalue bitscore";
  struct Road {
    const char* name;
    std::string program;
    bool nucleotide_query;
    std::function<void(const std::string&)> run;
  };
  QueryKarlinCache cache;
  const std::vector<Road> roads = {
      {"lsearchp", "lsearchp", false, [&](const std::string& q) { lsearchp::run(protein_args(q, outfmt)); }},
      {"lsearchp batched", "lsearchp", false,
       [&](const std::string& q) { lsearchp::run_batched(protein_args(q, outfmt)); }},
      {"lsearchp kept blocks", "lsearchp", false,
       [&](const std::string& q) { lsearchp::run_batched(protein_args(q, outfmt), cache); }},
      {"tlsearchn", "tlsearchn", false,
       [&](const std::string& q) {
         TlsearchnArgs a;
         a.common = common(tmp, q, tmp.file("cds"), outfmt);
         a.matrix = "BLOSUM62";
         a.db_gencode = 11;
         tlsearchn::run(a);
       }},
      {"lsearchx", "lsearchx", true, [&](const std::string& q) {
         LsearchxArgs a;
         a.common = common(tmp, q, tmp.file("prot"), outfmt);
         a.matrix = "BLOSUM62";
         a.seg = "no";
         a.query_gencode = 11;
         lsearchx::run(a);
       }}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const auto& good = road.nucleotide_query ? real_nt : real;
    const auto& bad = road.nucleotide_query ? unscored_nt : unscored;
    quiet([&] { road.run(tmp.write("good.fa", fasta(good))); });
    const std::string alone = read_text(tmp.file("report.txt"));
    EXPECT_EQ(table(alone).size() >= 2, true) << alone;
    ::testing::internal::CaptureStderr();
    std::string error = "(no error)";
    try {
      road.run(tmp.write("mixed.fa", fasta(mixed(good, bad))));
    } catch (const base::Error& e) {
      error = e.what();
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "(no error)");
    EXPECT_EQ(read_text(tmp.file("report.txt")), alone);
    std::string warnings;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
      if (line.find("avertissement") != std::string::npos) warnings += line.substr(0, line.find(" (")) + "\n";
    std::string expected;
    for (const auto& [id, seq] : mixed(good, bad))
      if (std::find(bad.begin(), bad.end(), std::pair{id, seq}) != bad.end())
        expected += road.program + ": avertissement : la requête " + id + " n'a aucun résidu qui puisse compter\n";
    EXPECT_EQ(warnings, expected) << err;
  }
}

}  // namespace
}  // namespace orvan::search::cli
