// The combined JSON document and the 29-column table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "orvan/base/error.hpp"
#include "orvan/cardmatch/pyjson.hpp"
#include "orvan/cardmatch/run.hpp"
#include "orvan/cardmatch/utils.hpp"
#include "test_util.hpp"

namespace orvan::cardmatch {
namespace {
namespace fs = std::filesystem;

// Scratch directory for one test, removed with its contents when the object goes out of scope. Its
// name depends only on the process id, so two objects alive at once in one process would share the
// directory, and the first to be destroyed would delete the other's files. Tests therefore hold
// one at a time.
struct Dir {
  fs::path path = fs::temp_directory_path() / ("cardmatch_report_" + std::to_string(::getpid()));
  Dir() { fs::create_directories(path); }
  ~Dir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // The temporary stream is destroyed at the end of its statement, so the text is flushed and
  // closed before the caller gets the path. A name with a subdirectory, such as "out/x", needs
  // that directory to exist already, since ofstream creates none.
  fs::path write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name) << text;
    return path / name;
  }
  std::string read(const std::string& name) const { return testing_util::read_text(path / name); }
};

// Data rows of a table (the header left out).
std::vector<std::vector<std::string>> rows(const std::string& table) {
  // Needs at least the header line: on an empty list begin() + 1 would step past the end.
  auto all = testing_util::table_rows(table);
  return {all.begin() + 1, all.end()};
}

TEST(Report, CombinesFilesOneLevelDeep) {
  Dir d;
  // "x" is a number here and an object in the next file. The later object replaces it but keeps
  // its place, so the expected key order is orf1, x, orf2.
  auto a = d.write("a.json", R"({"orf1": {"h1": {"type_match": "Loose", "bit_score": 900.0}}, "x": 1})");
  auto b = d.write("b.json", R"({"orf1": {"h2": {"type_match": "Perfect", "bit_score": 10}}, "orf2": {}, "x": {}})");
  auto c = d.write("c.json", "[1, 2]");
  // Covers two inputs that add nothing and raise no error: a path that does not exist and a
  // document whose root is an array.
  Json combined = combine_jsons({a, d.path / "absent.json", b, c}, d.path / "out.json");
  EXPECT_EQ(d.read("out.json"),
            R"({"orf1": {"h1": {"type_match": "Loose", "bit_score": 900.0}, "h2": {"type_match": "Perfect", )"
            R"("bit_score": 10}}, "x": {}, "orf2": {}})");
  // One row from three keys: "x" and "orf2" are empty objects and yield none.
  EXPECT_EQ(write_tsv(combined, d.path / "out.txt"), 1u);
  auto r = rows(d.read("out.txt"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][5], "Perfect");  // a Perfect hit of a later file wins whatever the bit scores
  EXPECT_EQ(r[0][21], "h2");

  // With no readable input the outcome is still a valid document, "{}", and a table of just the
  // header line, which counts as 0 rows.
  Json empty = combine_jsons({d.path / "absent.json"}, d.path / "empty.json");
  EXPECT_EQ(d.read("empty.json"), "{}");
  EXPECT_EQ(write_tsv(empty, d.path / "empty.txt"), 0u);
  EXPECT_EQ(d.read("empty.txt").substr(0, 24), "ORF_ID\tContig\tStart\tStop");
  EXPECT_TRUE(d.read("empty.txt").ends_with("AST_Source\r\n"));

  auto bad = d.write("bad.json", "{");
  try {
    combine_jsons({bad}, d.path / "x.json");
    FAIL();
  } catch (const base::Error& e) {
    // top() must carry the path of the faulty file, so that one bad input among several can be
    // found.
    EXPECT_EQ(e.top(), "parsing de " + bad.string());
  }
}

// Builds one hit as it stands in the combined JSON. A null snp leaves the "snp" key out
// altogether, which differs from an empty value.
Json hit(const char* type, double bits, double pid, const char* model_id, const char* snp, std::int64_t type_id) {
  Json e = Json::object();
  e["type_match"] = type;
  if (snp) {
    // Splits the text into first character, last character and what lies between: "S80I" gives
    // original "S", change "I" and position 80. The position goes in unquoted, so it is parsed as
    // a number; the text needs at least one digit in the middle.
    std::string s(snp);
    e["snp"] = Json::parse(R"({"original": ")" + s.substr(0, 1) + R"(", "change": ")" + s.substr(s.size() - 1) +
                           R"(", "position": )" + s.substr(1, s.size() - 2) + "}");
  }
  e["model_type_id"] = type_id;
  e["model_id"] = model_id;
  e["bit_score"] = bits;
  e["perc_identity"] = pid;
  e["orf_dna_sequence"] = "ATG";
  return e;
}

TEST(Report, BestHitAndSnpColumns) {
  Json doc = Json::object();
  // Equal bit scores: the higher identity wins.
  doc["equal"] = Json::object();
  doc["equal"]["a"] = hit("Strict", 500, 90, "1", nullptr, 40292);
  doc["equal"]["b"] = hit("Strict", 500, 95, "1", nullptr, 40292);
  // Variant model: repeats removed, another model's SNP in the second column.
  doc["variant"] = Json::object();
  doc["variant"]["a"] = hit("Strict", 500, 99, "10", "S80I", 40293);
  doc["variant"]["b"] = hit("Strict", 400, 99, "10", "S80I", 40293);
  doc["variant"]["c"] = hit("Loose", 100, 99, "1234", "D87N", 40293);
  // Overexpression model: repeats kept.
  doc["over"] = Json::object();
  doc["over"]["a"] = hit("Strict", 500, 99, "7", "S80I", 41091);
  doc["over"]["b"] = hit("Strict", 400, 99, "7", "S80I", 41091);
  // The model type comes from the last entry: a homolog hit last gives n/a.
  doc["mixed"] = Json::object();
  doc["mixed"]["a"] = hit("Strict", 500, 99, "10", "S80I", 40293);
  doc["mixed"]["b"] = hit("Loose", 10, 50, "1", nullptr, 40292);
  // Neither of the last two keys may give a row: "_metadata" is skipped even though it holds a
  // Perfect hit, and "none" has only a match type that is not ranked. That leaves 4 rows from 6
  // keys, in the order of insertion, which the row indexes below rely on.
  doc["_metadata"] = Json::object();
  doc["_metadata"]["x"] = hit("Perfect", 1, 1, "1", nullptr, 40292);
  doc["none"] = Json::object();
  doc["none"]["a"] = hit("Other", 1, 1, "1", nullptr, 40292);
  Dir d;
  EXPECT_EQ(write_tsv(doc, d.path / "t.txt"), 4u);
  auto r = rows(d.read("t.txt"));
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0][21], "b");
  EXPECT_EQ(r[0][12], "n/a");
  EXPECT_EQ(r[1][12], "S80I");
  EXPECT_EQ(r[1][13], "D87N:1234");
  EXPECT_EQ(r[2][12], "S80I, S80I");
  EXPECT_EQ(r[2][13], "n/a");
  EXPECT_EQ(r[3][12], "n/a");
  EXPECT_EQ(r[3][13], "n/a");
}

// One ORF hit by two models: the hit of the higher bit score names the row, wherever it stands in
// the ORF object and whatever the identities; a hit without a bit score ranks as 0.
TEST(Report, BestOfTwoModelsIsTheHigherBitScore) {
  struct Case {
    const char* what;
    Json first, second;
    const char* id;
    const char* model;
    const char* bits;
  };
  // The key is erased, not set to 0, to reach the path for a missing score. Its identity of 99
  // against 10 shows that identity does not make up for it.
  Json unscored = hit("Strict", 0, 99, "22", nullptr, 40292);
  unscored.erase("bit_score");
  const Case cases[] = {
      {"the higher score second", hit("Strict", 300.5, 99, "11", nullptr, 40292),
       hit("Strict", 700.25, 80, "22", nullptr, 40292), "b", "22", "700.25"},
      {"the higher score first", hit("Strict", 700.25, 80, "11", nullptr, 40292),
       hit("Strict", 300.5, 99, "22", nullptr, 40292), "a", "11", "700.25"},
      {"one point apart", hit("Loose", 41, 50, "11", nullptr, 40292), hit("Loose", 42, 40, "22", nullptr, 40292), "b",
       "22", "42.0"},
      {"a missing score below any other", unscored, hit("Strict", 0.5, 10, "11", nullptr, 40292), "b", "11", "0.5"},
  };
  for (const Case& c : cases) {
    Json doc = Json::object();
    doc["orf"] = Json::object();
    doc["orf"]["a"] = c.first;
    doc["orf"]["b"] = c.second;
    Dir d;
    ASSERT_EQ(write_tsv(doc, d.path / "t.txt"), 1u) << c.what;
    auto r = rows(d.read("t.txt"));
    ASSERT_EQ(r.size(), 1u) << c.what;
    EXPECT_EQ(r[0][21], c.id) << c.what;
    EXPECT_EQ(r[0][22], c.model) << c.what;
    // The score is stored as a double, so 42 is expected as "42.0".
    EXPECT_EQ(r[0][7], c.bits) << c.what;
  }
}

TEST(Report, LayoutsNudgedHitsCoverageAndQuoting) {
  // Three layouts in one document. The nudged hit carries both plain and "_possible" values, all
  // different, so each expected column shows which of the two was taken.
  Json doc = Json::parse(R"({
    "nudged": {"k": {"type_match": "Perfect", "nudged": true, "orf_start": 10, "orf_start_possible": 4,
                     "orf_end": 30, "orf_end_possible": 31, "orf_dna_sequence": "AAA",
                     "orf_dna_sequence_possible": "GTGAAA", "orf_prot_sequence": "KLV",
                     "orf_prot_sequence_possible": "MAKLVW", "sequence_from_broadstreet": "MAKLVW",
                     "note": "say \"hi\"", "model_type_id": 40292, "perc_identity": 100.0}},
    "rrna": {"k": {"type_match": "Strict", "orf_start": 100, "orf_end": 1600, "orf_dna_sequence": "A",
                   "dna_sequence_from_broadstreet": "__REF__", "model_type_id": 40295,
                   "snp": {"original": "A", "change": "G", "position": 5}, "model_id": "9"}},
    "protein": {"k": {"type_match": "Strict", "model_type_id": 40293, "model_id": "9",
                      "snp": {"original": "S", "change": "I", "position": 80}, "orf_prot_sequence": "MA",
                      "sequence_from_broadstreet": "MAKL", "orf_start": 1}}
  })");
  // Replaces the placeholder with 1500 bases, to match the rRNA hit's span: 1600 - 100 = 1500,
  // hence a coverage of 100.00. The hit's own one-base sequence plays no part in it.
  std::string ref(1500, 'A');
  doc["rrna"]["k"]["dna_sequence_from_broadstreet"] = ref;
  Dir d;
  write_tsv(doc, d.path / "t.txt");
  const std::string table = d.read("t.txt");
  // Checked on the raw text, since the quoting itself is the point: inner quotes are doubled and
  // the whole field is wrapped in quotes.
  EXPECT_NE(table.find("\t\"say \"\"hi\"\"\"\t"), std::string::npos);
  auto r = rows(table);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0][2], "4");
  EXPECT_EQ(r[0][3], "31");
  EXPECT_EQ(r[0][17], "GTGAAA");
  EXPECT_EQ(r[0][18], "MAKLVW");
  // Coverage is 6 of 6 residues with MAKLVW; the plain KLV would give 3 of 6, or 50.00.
  EXPECT_EQ(r[0][20], "100.00");  // the completed gene's protein, as in Predicted_Protein
  EXPECT_EQ(r[0][23], "True");
  EXPECT_EQ(r[1][20], "100.00");
  EXPECT_EQ(r[1][12], "A5G");
  EXPECT_EQ(r[1][13], "n/a");
  EXPECT_EQ(r[2][2], "");  // protein layout: no coordinates, empty second SNP text
  EXPECT_EQ(r[2][13], "");
  // MA against MAKL: 2 of 4 residues.
  EXPECT_EQ(r[2][20], "50.00");
}

TEST(Utilities, ExportsOfProteinReferences) {
  Dir d;
  // Mixes usable entries with ones to pass over: "_metadata" has a model type but is no model, SNP
  // "b" is a number, sequence "11" is a string and "12" is empty.
  auto card = d.write("card.json", R"({"_metadata": {"model_type_id": "40292"},
    "1": {"model_type_id": "40293", "ARO_accession": "300", "ARO_name": "gyrA",
          "model_param": {"lsearchp_bit_score": {"param_value": "800"},
                          "snp": {"param_value": {"a": "S80I", "b": 5, "c": "D87N"}}},
          "model_sequences": {"sequence": {"10": {"protein_sequence": {"sequence": "MKV"}}, "11": "odd",
                                           "12": {"protein_sequence": {"sequence": ""}}}}},
    "2": {"model_type_id": "40292", "ARO_accession": "301", "ARO_name": "TEM-1",
          "model_sequences": {"sequence": {"20": {"protein_sequence": {"sequence": "MSIQ"}},
                                           "21": {"protein_sequence": {"sequence": "MSIR"}}}}},
    "3": {"model_type_id": "40295", "ARO_accession": "302", "ARO_name": "16S",
          "model_sequences": {"sequence": {"30": {"protein_sequence": {"sequence": "MA"}}}}}})");
  // Three records: sequence 10 of the first model, then 20 and 21 of the second. Model 3, of type
  // 40295, is left out here but does appear in the GFF3 below. A model without a bit score gets 0,
  // one without SNPs an empty field.
  EXPECT_EQ(write_fasta_from_card_json(card, d.path / "p.fa"), 3u);
  EXPECT_EQ(d.read("p.fa"),
            ">40293|800|S80I,D87N|ARO:300|gyrA\nMKV\n>40292|0||ARO:301|TEM-1\nMSIQ\n>40292|0||ARO:301|TEM-1\nMSIR\n");
  // The end coordinate is three bases per residue: MKV ends at 9, MSIQ at 12, MA at 6.
  EXPECT_EQ(convert_to_gff3(card, d.path / "p.gff"), 4u);
  EXPECT_EQ(d.read("p.gff"),
            "##gff-version 3\n"
            "ARO:300\tCARD\tCDS\t1\t9\t.\t+\t0\tID=gyrA;model_id=1;model_type_id=40293;seq_id=10\n"
            "ARO:301\tCARD\tCDS\t1\t12\t.\t+\t0\tID=TEM-1;model_id=2;model_type_id=40292;seq_id=20\n"
            "ARO:301\tCARD\tCDS\t1\t12\t.\t+\t0\tID=TEM-1;model_id=2;model_type_id=40292;seq_id=21\n"
            "ARO:302\tCARD\tCDS\t1\t6\t.\t+\t0\tID=16S;model_id=3;model_type_id=40295;seq_id=30\n");
  try {
    write_fasta_from_card_json(d.write("arr.json", "[]"), d.path / "x.fa");
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "card.json racine doit être objet");
  }
}

TEST(Utilities, BaitsAndKmerSets) {
  Dir d;
  // Text ahead of the first header is ignored, a name ends at the first whitespace, and blanks
  // after ">" are skipped. A bare ">" still counts as a bait, with an empty name.
  auto baits = d.write("baits.fa", "text before\n>bait_1 first bait\nACGT\n> bait_2\r\nGG\n>\n");
  EXPECT_EQ(list_baits(baits), (std::vector<std::string>{"bait_1", "bait_2", ""}));
  // Space, tab, line feed, form feed and carriage return are no bases; a vertical tab is one, and
  // the records' texts are never joined.
  auto seqs = d.write("seqs.fa", "AAAA\n>a\nAC G\tT\r\nA\fC\n>b\nCG\vC\n");
  // Record a cleans to ACGTAC, which has the windows ACGT, CGTA and GTAC; b has the single window
  // CG\vC. The result is sorted by byte, so the vertical tab comes before the T of CGTA. The AAAA
  // ahead of the first header gives nothing.
  EXPECT_EQ(build_amr_kmer_set(seqs, 4),
            (std::vector<std::string>{"ACGT", "CG\vC", "CGTA", "GTAC"}));
  // With a length of 5, record b is too short at 4 characters, so just the two windows of a
  // remain.
  EXPECT_EQ(build_kmer_database(seqs, d.path / "k.txt", 5), 2u);
  EXPECT_EQ(d.read("k.txt"), "ACGTA\nCGTAC\n");
  EXPECT_THROW(build_amr_kmer_set(seqs, 0), base::Error);
  // A file that cannot be opened is named after "open".
  const fs::path missing = d.path / "missing.fa";
  // The last call has a readable input but an output directory that does not exist, so failures on
  // writing must be reported in the same form as those on reading.
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { list_baits(missing); }, [&] { build_amr_kmer_set(missing, 3); },
           [&] { build_kmer_database(missing, d.path / "o.txt", 3); },
           [&] { build_kmer_database(seqs, d.path / "no" / "o.txt", 3); }}) {
    try {
      call();
      // Unlike FAIL(), this does not leave the test, so the remaining calls still run.
      ADD_FAILURE();
    } catch (const base::Error& e) {
      EXPECT_TRUE(e.top().starts_with("open " + d.path.string())) << e.chain();
    }
  }
}

TEST(Utilities, CleanAndBestHitPerOrf) {
  Dir d;
  fs::create_directories(d.path / "out");
  for (const char* f : {"sample.temp.db", "sample.json.xml", "sample.orfs.faa", "sample.json", "other.temp.db"})
    d.write(std::string("out/") + f, "x");
  // With true the ORF file is kept and just the two temporary files go; the second call, with
  // false, removes it as well. Results and files of another sample stay in both cases.
  EXPECT_EQ(clean(d.path / "out" / "sample", true), 2u);
  EXPECT_TRUE(fs::exists(d.path / "out" / "sample.orfs.faa"));
  EXPECT_EQ(clean(d.path / "out" / "sample", false), 1u);
  EXPECT_FALSE(fs::exists(d.path / "out" / "sample.orfs.faa"));
  EXPECT_TRUE(fs::exists(d.path / "out" / "sample.json"));
  EXPECT_TRUE(fs::exists(d.path / "out" / "other.temp.db"));
  // A prefix ending in ".." must match nothing and remove nothing.
  EXPECT_EQ(clean(d.path / "out" / "..", false), 0u);

  CardmatchResult r;
  r.input = "in";
  auto hit = [](std::string orf, HitLevel level, double score, std::string id) {
    CardmatchHit h;
    h.orf_key = std::move(orf);
    h.level = level;
    h.bit_score = score;
    h.id = std::move(id);
    return h;
  };
  // For "a", Perfect at 100 beats Strict at 500; for "b", Strict at 50 beats Loose at 900. Level
  // is compared before score, and on a full tie the earlier hit stays, hence "first".
  r.hits = {hit("a", HitLevel::Strict, 500, "s"), hit("a", HitLevel::Perfect, 100, "p"),
            hit("b", HitLevel::Strict, 50, "first"), hit("b", HitLevel::Strict, 50, "second"),
            hit("b", HitLevel::Loose, 900, "loose")};
  CardmatchResult best = dedup_best_per_orf(std::move(r));
  EXPECT_EQ(best.input, "in");
  // Collecting into a map keeps the check independent of the order in which the hits come back.
  std::map<std::string, std::string> ids;
  for (const auto& h : best.hits) ids[h.orf_key] = h.id;
  EXPECT_EQ(ids, (std::map<std::string, std::string>{{"a", "p"}, {"b", "first"}}));
}

}  // namespace
}  // namespace orvan::cardmatch
