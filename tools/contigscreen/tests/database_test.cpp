// Finding, setting up and listing the screening databases of a data folder.
#include "orvan/contigscreen/database.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "orvan/search/db/index.hpp"
#include "orvan/search/db/writer.hpp"
#include "test_util.hpp"

namespace cs = orvan::contigscreen;
namespace db = cs::database;
using cs_test::error_of;
using cs_test::ScratchDir;
using cs_test::write_text;

namespace {

constexpr const char* kNuclFasta = ">g1 first gene\nACGTACGTACGTNNACGT\nACGT\n>g2\nTTTTGGGGCCCCAAAA\n";
constexpr const char* kProtFasta = ">p1 protein\nMKVLAAGIVGLLLAQ\n";

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

TEST(Databases, OnlyFoldersHoldingASequencesFileCount) {
  ScratchDir dir;
  write_text(dir / "resfinder/sequences", kNuclFasta);
  write_text(dir / "empty/other.fa", kNuclFasta);
  write_text(dir / "sequences", kNuclFasta);
  std::filesystem::create_directories(dir / "nested/sequences");
  std::filesystem::create_directories(dir / "linked_target");
  write_text(dir / "linked_target/sequences", kNuclFasta);
  std::filesystem::create_directory_symlink(dir / "linked_target", dir / "card");
  auto names = db::fasta_databases(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"card", "linked_target", "resfinder"}));
}

TEST(Databases, UnreadableDataFolder) {
  EXPECT_EQ(error_of([] { db::fasta_databases("/nonexistent/db"); }),
            "lecture du dossier de bases /nonexistent/db: No such file or directory (os error 2)");
  cs::StringSink out;
  EXPECT_EQ(error_of([&] { db::list("/nonexistent/db", out); }),
            "lecture du dossier de bases /nonexistent/db: No such file or directory (os error 2)");
}

TEST(Databases, SetupBuildsNucleotideDatabasesThenLists) {
  ScratchDir dir;
  write_text(dir / "resfinder/sequences", kNuclFasta);
  write_text(dir / "card/sequences", kNuclFasta);
  cs::StringSink out;
  db::setup(dir.path(), out);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "resfinder/sequences.nin"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "resfinder/sequences.nsq"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "resfinder/sequences.nsq.sha256"));
  EXPECT_EQ(
      sorted_lines(out.text()),
      (std::vector<std::string>{"  2 séquences indexées", "  2 séquences indexées", "DATABASE\tSEQUENCES\tDBTYPE\tDATE",
                                "Indexation de la base card\u2026", "Indexation de la base resfinder\u2026",
                                "card\t2\tnucl\t2026-Apr-15", "resfinder\t2\tnucl\t2026-Apr-15"}));
  // Genes with old Mac line ends are the same genes.
  ScratchDir mac;
  std::string cr = kNuclFasta;
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  write_text(mac / "resfinder/sequences", cr);
  cs::StringSink mac_out;
  db::setup(mac.path(), mac_out);
  EXPECT_NE(mac_out.text().find("  2 séquences indexées\n"), std::string::npos) << mac_out.text();
  // The listing alone, after the set-up.
  cs::StringSink listing;
  db::list(dir.path(), listing);
  EXPECT_EQ(listing.text().rfind("DATABASE\tSEQUENCES\tDBTYPE\tDATE\n", 0), 0u);
  EXPECT_EQ(sorted_lines(listing.text()).size(), 3u);
}

// A protein database would be built and listed, then never searched: every run would end
// asking for a set-up that had succeeded.
TEST(Databases, SetupRefusesProteinSequences) {
  ScratchDir dir;
  write_text(dir / "prot/sequences", kProtFasta);
  cs::StringSink out;
  EXPECT_EQ(
      error_of([&] { db::setup(dir.path(), out); }),
      "indexation de " + (dir / "prot/sequences").string() +
          ": la base prot contient des séquences protéiques ; contigscreen ne crible que des gènes nucléotidiques");
  // Refused before any database is indexed.
  EXPECT_EQ(out.text(), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "prot/sequences.pin"));
  // Genes made mostly of unknown bases are refused for what they are, not called protein.
  ScratchDir ns;
  write_text(ns / "nn/sequences", ">g1\nNNNNNNNNNNNN\n>g2\nnnnnACGnnnnRYnn\n");
  EXPECT_EQ(error_of([&] { db::setup(ns.path(), out); }),
            "indexation de " + (ns / "nn/sequences").string() +
                ": la base nn ne contient presque que des bases ambiguës (N...) ; aucun gène à cribler");
  EXPECT_FALSE(std::filesystem::exists(ns / "nn/sequences.nin"));
}

// The listing opens every volume as a run would: a database whose files were cut or changed
// is reported, not listed with its old count.
TEST(Databases, ListingReportsDamagedDatabases) {
  struct Case {
    const char* what;
    const char* file;
    bool keep_records;
  } cases[] = {
      {"sequence file cut in half", "sequences.nsq", false},
      {"sequence file emptied", "sequences.nsq", false},
      {"header file cut", "sequences.nhr", false},
      {"one byte changed, seen by its record", "sequences.nsq", true},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    write_text(dir / "genes/sequences", kNuclFasta);
    cs::StringSink built;
    db::setup(dir.path(), built);
    const std::filesystem::path f = dir / "genes" / c.file;
    if (!c.keep_records) {
      for (const char* ext : {"nin", "nsq", "nhr"}) {
        std::filesystem::remove(dir / "genes" / (std::string("sequences.") + ext + ".sha256"));
      }
      std::filesystem::remove(dir / "genes" / "sequences.nin.set.sha256");
    }
    std::string content = cs_test::read_text(f);
    if (std::string_view(c.what).find("emptied") != std::string_view::npos) {
      content.clear();
    } else if (c.keep_records) {
      content[0] = static_cast<char>(content[0] ^ 0x40);
    } else {
      content.resize(content.size() / 2);
    }
    write_text(f, content);
    cs::StringSink out;
    const std::string err = error_of([&] { db::list(dir.path(), out); });
    EXPECT_EQ(err.rfind("base genes endommagée: Format de fichier invalide : " + f.string() + " endommagé : ", 0), 0u)
        << c.what << ": " << err;
    EXPECT_EQ(out.text(), "") << c.what;
  }
}

TEST(Databases, ListingPrefersNucleotideIndex) {
  ScratchDir dir;
  write_text(dir / "both/sequences", kNuclFasta);
  ASSERT_TRUE(
      orvan::search::db::write_from_fasta_nucl(dir / "both/sequences", dir / "both/sequences", "both", false).ok());
  ASSERT_TRUE(orvan::search::db::write_from_fasta(dir / "both/sequences", dir / "both/sequences", "both", false).ok());
  cs::StringSink out;
  db::list(dir.path(), out);
  EXPECT_EQ(out.text(), "DATABASE\tSEQUENCES\tDBTYPE\tDATE\nboth\t2\tnucl\t2026-Apr-15\n");
}

TEST(Databases, ListingFailuresWriteNothing) {
  ScratchDir dir;
  cs::StringSink empty;
  db::list(dir.path(), empty);
  EXPECT_EQ(empty.text(), "DATABASE\tSEQUENCES\tDBTYPE\tDATE\n");

  write_text(dir / "plain/sequences", kNuclFasta);
  cs::StringSink out;
  EXPECT_EQ(error_of([&] { db::list(dir.path(), out); }),
            "Base plain non indexée ; exécutez 'contigscreen --setupdb --datadir " + dir.path().string() + "'.");
  EXPECT_EQ(out.text(), "");

  write_text(dir / "plain/sequences.nin", "not an index");
  std::string err = error_of([&] { db::list(dir.path(), out); });
  EXPECT_EQ(err.rfind("lecture de l'index de plain: Format de fichier invalide : ", 0), 0u) << err;
  EXPECT_EQ(out.text(), "");
}

TEST(Databases, SetupFailures) {
  ScratchDir dir;
  cs::StringSink out;
  EXPECT_EQ(error_of([&] { db::setup(dir.path(), out); }),
            "Aucune base FASTA '*/sequences' trouvée dans " + dir.path().string());

  write_text(dir / "empty/sequences", "\n\n");
  EXPECT_EQ(error_of([&] { db::setup(dir.path(), out); }),
            "indexation de " + (dir / "empty/sequences").string() + ": le fichier ne contient aucune séquence FASTA");
  EXPECT_EQ(out.text(), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "empty/sequences.nin"));

  write_text(dir / "empty/sequences", ">x\nAC\xff\n");
  EXPECT_EQ(error_of([&] { db::setup(dir.path(), out); }),
            "lecture du FASTA " + (dir / "empty/sequences").string() + ": stream did not contain valid UTF-8");

  // A set-up refused on one database indexes none: a good one beside it is not built (it was, before
  // the refusal), and one built earlier keeps its files.
  ScratchDir two;
  write_text(two / "genes/sequences", kNuclFasta);
  write_text(two / "other/sequences", "\n\n");
  cs::StringSink two_out;
  EXPECT_NE(error_of([&] { db::setup(two.path(), two_out); }), "");
  EXPECT_FALSE(std::filesystem::exists(two / "genes/sequences.nin"));
  EXPECT_EQ(two_out.text(), "");
  write_text(two / "other/sequences", kNuclFasta);
  cs::StringSink built;
  db::setup(two.path(), built);
  // The same bytes when built again: the file's identity tells a rebuild.
  struct stat before {};
  ASSERT_EQ(::stat((two / "genes/sequences.nin").c_str(), &before), 0);
  write_text(two / "other/sequences", "\n\n");
  EXPECT_NE(error_of([&] { db::setup(two.path(), two_out); }), "");
  struct stat after {};
  ASSERT_EQ(::stat((two / "genes/sequences.nin").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  // Only a regular file is taken for a database's FASTA: a FIFO (whose bytes come once, and which
  // the build would read again) or a device in its place is not opened.
  for (const bool fifo : {true, false}) {
    std::filesystem::remove(dir / "empty/sequences");
    if (fifo) {
      ASSERT_EQ(::mkfifo((dir / "empty/sequences").c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink("/dev/zero", dir / "empty/sequences");
    }
    EXPECT_EQ(error_of([&] { db::setup(dir.path(), out); }),
              "Aucune base FASTA '*/sequences' trouvée dans " + dir.path().string());
  }
}

// The volume files of every database are checked against every database's FASTA and against each
// other before any is written: a link in one database's folder to another's genes, or to another's
// volume, is refused naming both, and every FASTA stays as it was (before, one database's volume
// was written over the other's genes).
TEST(Databases, SetupRefusesAVolumeOverAnotherDatabase) {
  struct Case {
    const char* link;
    const char* target;  // relative to the link's folder
    std::string error;   // with {d} for the data folder
  };
  const Case cases[] = {
      {"b/sequences.nsq", "../a/sequences", "the output {d}/b/sequences.nsq is the input {d}/a/sequences"},
      {"a/sequences.nin", "../b/sequences", "the output {d}/a/sequences.nin is the input {d}/b/sequences"},
      {"b/sequences.nhr", "../a/sequences.nhr", "the outputs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    ScratchDir dir;
    write_text(dir / "a/sequences", kNuclFasta);
    write_text(dir / "b/sequences", ">b1\nGGGGCCCCAAAATTTTACGT\n");
    std::filesystem::create_symlink(c.target, dir / c.link);
    cs::StringSink out;
    std::string error = c.error;
    for (std::size_t at; (at = error.find("{d}")) != std::string::npos;) error.replace(at, 3, dir.path().string());
    const std::string head = "préparation des bases de " + dir.path().string() + ": ";
    const std::string got = error_of([&] { db::setup(dir.path(), out); });
    if (error.find("outputs") == std::string::npos) {
      EXPECT_EQ(got, head + error + ": refused, it would destroy the input");
    } else {
      // The two databases are met in the folder's order.
      const std::string a = (dir / "a/sequences.nhr").string(), b = (dir / "b/sequences.nhr").string();
      EXPECT_TRUE(got == head + "the outputs " + a + " and " + b + " are the same file" ||
                  got == head + "the outputs " + b + " and " + a + " are the same file")
          << got;
    }
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(cs_test::read_text(dir / "a/sequences"), kNuclFasta);
    EXPECT_EQ(cs_test::read_text(dir / "b/sequences"), ">b1\nGGGGCCCCAAAATTTTACGT\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "a/sequences.nsq"));
  }
}

TEST(Databases, DisplayDates) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Dec 16, 2026 10:00 AM", "2026-Dec-16"},
      {"  Apr 5,,, 2026  ", "2026-Apr-5"},
      {"Dec 16", "Dec 16"},
      {"Dec 16, 26 10:00", "Dec 16, 26 10:00"},
      {"Dec 16, 20266 10:00", "Dec 16, 20266 10:00"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(db::list_date(c.in), c.out) << c.in;
}

TEST(Databases, TypeGuess) {
  struct Case {
    const char* fasta;
    bool protein;
  } cases[] = {
      {">a\nACGTAC\nNNNN\n", false},    // 60 % nucleotide letters
      {">a\nACGT\nNNNNNN\n", true},     // 40 %
      {">a\nACGTA\r\nNNNNN\n", false},  // exactly half
      {">a\nacgt acgt\n", false},
      {"", false},
      {">only header\n", false},
      {">p\nMKVLAAGIVG\n", true},
      // A lone CR ends a line (old Mac files): the header is no residue, the letters after it are.
      {">p\rMKVLAAGIVG\r", true},
      {">a\rACGTAC\rNNNN\r", false},
  };
  for (const auto& c : cases) EXPECT_EQ(db::is_protein_fasta(c.fasta), c.protein) << c.fasta;
  const std::pair<const char*, bool> codes[] = {
      {">a\nNNNN\n", true},
      {">a b E F\nACGTNRYKMSWBDHVU-\n", true},
      {">p\nMKVLAAGIVG\n", false},
      {">a\nACGT\nNNNNE\n", false},
      {"", true},
      {">a E\rNNNN\r", true},
      {">a\rACGT\rNNNNE\r", false},
  };
  for (const auto& [fasta, only] : codes) EXPECT_EQ(db::only_nucleotide_codes(fasta), only) << fasta;
}
