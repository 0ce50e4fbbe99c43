/*
 * Builds sequence databases from small FASTA texts and checks both the raw files and what the
 * readers get back from them. Each test works in its own TempDir: it writes the input, runs a
 * FASTA builder or a WriteDb, then compares bytes, parsed index fields, headers or decoded
 * sequences with literals or with the strings it started from. Failure tests also look at the
 * directory afterwards, since a refused build must leave neither new database files nor
 * temporaries. The last builder argument picks the identifier form: true gives "lcl|id|" taken
 * from the definition line, false gives "gnl|LS_ORD_ID|n" with the record's ordinal; the title is
 * the trimmed definition line in both cases.
 */
#include "orvan/search/db/writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "db_test_util.hpp"
#include "orvan/search/db/encoding.hpp"
#include "orvan/search/db/header.hpp"
#include "orvan/search/db/index.hpp"
#include "orvan/search/db/seq.hpp"
#include "orvan/search/db/volume.hpp"

namespace orvan::search::db {
namespace {

using namespace testing;

// EXPECT is used because the fatal ASSERT macros of GoogleTest do a plain return, which does not
// compile in a function that returns a value.
SeqDbVol open_volume(const std::filesystem::path& base, bool protein) {
  auto vol = SeqDbVol::open(base, protein);
  EXPECT_TRUE(vol.ok()) << vol.error().message();
  return std::move(vol).value();
}

// The FASTA text of the first definition line: identifier and title.
std::pair<std::string, std::string> defline(const SeqDbVol& vol, std::uint32_t oid) {
  auto lines = parse_header(vol, oid);
  EXPECT_TRUE(lines.ok()) << lines.error().message();
  if (!lines.ok() || lines->empty() || (*lines)[0].seqid.empty()) return {};
  return {(*lines)[0].seqid[0].to_fasta_str(), (*lines)[0].title.value_or("<none>")};
}

// The codes are indexes into kLsearchnaLetters, so the result is always upper case and U appears
// as T, whatever the input spelled.
std::string lsearchna_text(const SeqDbVol& vol, std::uint32_t oid) {
  auto codes = get_nucl_seq_lsearchna(vol, oid);
  EXPECT_TRUE(codes.ok()) << codes.error().message();
  std::string out;
  for (auto c : *codes) out.push_back(kLsearchnaLetters[c]);
  return out;
}

TEST(Writer, NucleotideFastaLayout) {
  TempDir dir;
  // One record wrapped over two lines and one without residues, so the test covers joining lines
  // and a zero-length sequence at once.
  write_file(dir / "in.fa", ">a x\nAC\nGT\n>b\n");
  auto n = write_from_fasta_nucl(dir / "in.fa", dir / "db", "titre", false);
  ASSERT_TRUE(n.ok()) << n.error().message();
  EXPECT_EQ(*n, 2u);
  // A, C, G, T are 0 to 3 in two bits each, first base highest: 00 01 10 11 is 0x1B. The closing
  // byte holds the number of bases left over, 4 mod 4 = 0. The empty record adds no byte at all.
  EXPECT_EQ(read_bytes(dir / "db.nsq"), (Bytes{0x1B, 0x00}));
  auto idx = parse_nin(dir / "db.nin");
  ASSERT_TRUE(idx.ok());
  EXPECT_EQ(idx->version, 5u);
  EXPECT_EQ(idx->title, "titre");
  // The expected date is a literal, so this holds only while the writer stamps that text and not
  // the current time.
  EXPECT_EQ(idx->date, "Apr 15, 2026 12:00 PM");
  // Both tables have one entry more than there are sequences. Sequence 0 takes bytes 0 to 2; its
  // ambiguity data would start at 2, where sequence 1 also starts, so it has none.
  EXPECT_EQ(idx->seq_offsets, (std::vector<std::uint32_t>{0, 2, 2}));
  EXPECT_EQ(idx->amb_offsets, (std::vector<std::uint32_t>{2, 2, 2}));
  EXPECT_EQ(idx->total_length, 4u);
  EXPECT_EQ(idx->max_seq_len, 4u);
  const auto vol = open_volume(dir / "db", false);
  EXPECT_EQ(defline(vol, 0), std::make_pair(std::string("gnl|LS_ORD_ID|0"), std::string("a x")));
  EXPECT_EQ(defline(vol, 1), std::make_pair(std::string("gnl|LS_ORD_ID|1"), std::string("b")));
  EXPECT_EQ(*get_nucl_seq_length(vol, 1), 0u);
}

TEST(Writer, ProteinFastaLayout) {
  TempDir dir;
  write_file(dir / "in.fa", ">p1\nMK*");
  auto n = write_from_fasta(dir / "in.fa", dir / "db", "t", true);
  ASSERT_TRUE(n.ok()) << n.error().message();
  // M, K and * are codes 12, 10 and 25. A zero byte opens the file and another follows the
  // sequence, so the first sequence starts at 1 and the end entry is 1 + 3 + 1 = 5. The stop
  // counts as a residue, and the missing final newline loses nothing.
  EXPECT_EQ(read_bytes(dir / "db.psq"), (Bytes{0x00, 0x0C, 0x0A, 0x19, 0x00}));
  auto idx = parse_pin(dir / "db.pin");
  ASSERT_TRUE(idx.ok());
  EXPECT_EQ(idx->seq_offsets, (std::vector<std::uint32_t>{1, 5}));
  EXPECT_EQ(idx->total_length, 3u);
  const auto vol = open_volume(dir / "db", true);
  EXPECT_EQ(defline(vol, 0), std::make_pair(std::string("lcl|p1|"), std::string("p1")));
}

TEST(Writer, EmptyInputAndHeaderEdgeCases) {
  TempDir dir;
  // Residue lines before the first ">" belong to no record. The build still succeeds with zero
  // sequences and writes an index, next to an empty sequence file.
  write_file(dir / "none.fa", "ACGT\nACGT\n");
  auto n = write_from_fasta_nucl(dir / "none.fa", dir / "none", "t", false);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 0u);
  EXPECT_EQ(read_bytes(dir / "none.nin").size(), 74u);
  EXPECT_TRUE(read_bytes(dir / "none.nsq").empty());

  // The second definition line shows the trimming: blanks at both ends go, the identifier stops at
  // the first blank, and the double blank inside the title is kept.
  write_file(dir / "gt.fa", ">\nMK\n >x\n>  id2  two words  \nAA\n");
  n = write_from_fasta(dir / "gt.fa", dir / "gt", "t", true);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 2u);
  const auto vol = open_volume(dir / "gt", true);
  EXPECT_EQ(defline(vol, 0), std::make_pair(std::string("lcl||"), std::string("")));
  // " >x" is a residue line: space dropped, ">" and "x" become X.
  auto first = get_prot_seq(vol, 0);
  EXPECT_EQ(Bytes(first->begin(), first->end()), (Bytes{12, 10, 21, 21}));
  EXPECT_EQ(defline(vol, 1), std::make_pair(std::string("lcl|id2|"), std::string("id2  two words")));
}

TEST(Writer, LineEndingsAndCaseDoNotMatter) {
  TempDir dir;
  write_file(dir / "lf.fa", ">s one\nacgtn\nRYKM\n\n>t\nmkw\n");
  write_file(dir / "crlf.fa", ">s one\r\nACGTN\r\nrykm\r\n\r\n>t\r\nMKW\r\n");
  // Old Mac line ends (a lone CR); in a file with LFs a CR inside a residue line is dropped as a
  // blank is.
  write_file(dir / "cr.fa", ">s one\rACGTN\rrykm\r\r>t\rMKW\r");
  // Mixes LF, CRLF, a blank line holding only a CR, and a last line without an end; the CR inside
  // "acg\rtn" must not split or alter the sequence.
  write_file(dir / "mixed.fa", ">s one\nacg\rtn\r\nRYKM\n\r\n>t\nMKW");
  ASSERT_TRUE(write_from_fasta_nucl(dir / "lf.fa", dir / "lf", "t", false).ok());
  ASSERT_TRUE(write_from_fasta(dir / "lf.fa", dir / "plf", "t", false).ok());
  for (const std::string other : {"crlf", "cr", "mixed"}) {
    ASSERT_TRUE(write_from_fasta_nucl(dir / (other + ".fa"), dir / other, "t", false).ok()) << other;
    // All three files must match byte for byte, which is why every build here uses the same title;
    // the index and headers carry no trace of the input's name or line ends.
    for (const char* ext : {".nin", ".nsq", ".nhr"})
      EXPECT_EQ(read_bytes(dir / (std::string("lf") + ext)), read_bytes(dir / (other + ext))) << other << ext;
    ASSERT_TRUE(write_from_fasta(dir / (other + ".fa"), dir / ("p" + other), "t", false).ok()) << other;
    EXPECT_EQ(read_bytes(dir / "plf.psq"), read_bytes(dir / ("p" + other + ".psq"))) << other;
  }
}

TEST(Writer, AmbiguityLettersArePackedAsAAndReadBackExactly) {
  TempDir dir;
  // Runs longer than 16 are split; letters that are no base code read back as N.
  const std::string bases = "ACGTNNNNNNNNNNNNNNNNNNNNACRYKMSWBDHVNU-acgt0X";
  write_file(dir / "amb.fa", ">amb\n" + bases + "\n");
  ASSERT_TRUE(write_from_fasta_nucl(dir / "amb.fa", dir / "amb", "t", false).ok());
  const auto vol = open_volume(dir / "amb", false);
  auto packed = get_nucl_seq(vol, 0);
  ASSERT_TRUE(packed.ok());
  // The packed form has no room for ambiguity, so it must equal a plain packing of the letters;
  // the true letters come back only through the decoding readers below.
  EXPECT_EQ(Bytes(packed->begin(), packed->end()), pack_ncbi2na(bases));
  EXPECT_EQ(lsearchna_text(vol, 0), "ACGTNNNNNNNNNNNNNNNNNNNNACRYKMSWBDHVNT-ACGTNN");
  auto na8 = get_nucl_seq_na8(vol, 0);
  // In this encoding each base is one bit, so N, which may be any base, sets all four: 15. A gap
  // sets none.
  EXPECT_EQ((*na8)[4], 15);
  EXPECT_EQ((*na8)[38], 0);  // the gap
}

TEST(Writer, WrongTypeAndBadInputs) {
  TempDir dir;
  WriteDb prot(DbType::Protein, dir / "p", "t");
  auto e = prot.add_nucl_sequence("a", "a", "ACGT");
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().message(), "Format de fichier invalide : add_nucl_sequence requiert DbType::Nucleotide");
  WriteDb nucl(DbType::Nucleotide, dir / "n", "t");
  e = nucl.add_sequence("a", "a", Bytes{1});
  EXPECT_EQ(
      e.error().message(),
      "Format de fichier invalide : add_sequence requiert DbType::Protein ; pour nucl utiliser add_nucl_sequence");
  // A refused sequence must not be counted, or later ordinals would shift.
  EXPECT_EQ(nucl.num_seqs(), 0u);

  auto missing = write_from_fasta(dir / "absent.fa", dir / "x", "t", false);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), DbError::Kind::Io);
  // A lone 0xE9 byte before a newline is not valid UTF-8. The refusal is reported as an Io error,
  // the same kind as a missing file.
  write_file(dir / "latin1.fa", ">a\xE9\nMK\n");
  auto latin1 = write_from_fasta(dir / "latin1.fa", dir / "x", "t", false);
  ASSERT_FALSE(latin1.ok());
  EXPECT_EQ(latin1.error().kind(), DbError::Kind::Io);
  // Both failed builds above aimed at this base name, so one check covers the two.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.pin"));
  // Records in lone CRs joined to LF lines: refused naming the file and the line, no volume made.
  write_file(dir / "joined.fa", ">a\rMK\r>b\rMK\r>c\nMK\n");
  for (const bool protein : {true, false}) {
    auto joined = protein ? write_from_fasta(dir / "joined.fa", dir / "j", "t", false)
                          : write_from_fasta_nucl(dir / "joined.fa", dir / "j", "t", false);
    ASSERT_FALSE(joined.ok());
    EXPECT_EQ(joined.error().kind(), DbError::Kind::Io);
    EXPECT_NE(joined.error().message().find((dir / "joined.fa").string() + ": line 1: line ends change"),
              std::string::npos)
        << joined.error().message();
    EXPECT_FALSE(std::filesystem::exists(dir / (protein ? "j.pin" : "j.nin")));
  }
}

TEST(Writer, CloseReplacesFilesTogetherAndLeavesNothingOnFailure) {
  TempDir dir;
  write_file(dir / "one.fa", ">a\nMK\n");
  write_file(dir / "two.fa", ">a\nMK\n>b\nWW\n");
  ASSERT_TRUE(write_from_fasta(dir / "one.fa", dir / "db", "t", false).ok());
  // Same base name as the build before: two sequences in the index show that the second build
  // replaced the first instead of adding to it or being refused.
  ASSERT_TRUE(write_from_fasta(dir / "two.fa", dir / "db", "t", false).ok());
  auto idx = parse_pin(dir / "db.pin");
  EXPECT_EQ(idx->num_seqs, 2u);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
  // The writer does not create a missing parent folder; it fails and leaves the path absent.
  auto failed = write_from_fasta(dir / "two.fa", dir / "no-such-folder" / "db", "t", false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), DbError::Kind::Io);
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

// One file that cannot take its name (here a folder in the way of the sequence file) fails the
// build before any file is replaced: no new index beside old or missing data, no temporary.
TEST(Writer, NoFileReplacedUnlessAllAre) {
  TempDir dir;
  write_file(dir / "one.fa", ">a\nMK\n");
  write_file(dir / "two.fa", ">a\nMK\n>b\nWW\n");
  ASSERT_TRUE(write_from_fasta(dir / "one.fa", dir / "old", "t", false).ok());
  const Bytes old_index = read_bytes(dir / "old.pin");
  // Swapping the sequence file for a folder of the same name makes that one replacement impossible
  // while the index and headers could still be replaced.
  std::filesystem::remove(dir / "old.psq");
  std::filesystem::create_directory(dir / "old.psq");
  std::filesystem::create_directory(dir / "new.nsq");
  auto replaced = write_from_fasta(dir / "two.fa", dir / "old", "t", false);
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error().kind(), DbError::Kind::Io);
  EXPECT_NE(replaced.error().message().find("old.psq"), std::string::npos) << replaced.error().message();
  EXPECT_EQ(read_bytes(dir / "old.pin"), old_index);
  auto fresh = write_from_fasta_nucl(dir / "two.fa", dir / "new", "t", false);
  ASSERT_FALSE(fresh.ok());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  // Directory iteration order is unspecified, so the names are sorted before the comparison. The
  // list is exact: the first build's files and checksums remain, and of the "new" database there
  // is only the folder made above.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"new.nsq", "old.phr", "old.phr.sha256", "old.pin", "old.pin.set.sha256",
                                             "old.pin.sha256", "old.psq", "old.psq.sha256", "one.fa", "two.fa"}));
}

// The database's files follow links (each link stays, the file it names is replaced): a
// database kept elsewhere and linked in is rebuilt in place.
TEST(Writer, LinkedFilesAreFollowed) {
  TempDir dir;
  write_file(dir / "one.fa", ">a\nMK\n");
  std::filesystem::create_directory(dir / "store");
  ASSERT_TRUE(write_from_fasta(dir / "one.fa", dir / "store" / "db", "t", false).ok());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "store")) {
    names.push_back(entry.path().filename().string());
    // Every file of the first build is linked, checksum files included. The links go into the
    // parent folder, so the directory being iterated does not change.
    std::filesystem::create_symlink(entry.path(), dir / names.back());
  }
  ASSERT_FALSE(names.empty());
  write_file(dir / "two.fa", ">a\nMK\n>b\nWW\n");
  ASSERT_TRUE(write_from_fasta(dir / "two.fa", dir / "db", "t", false).ok());
  // is_symlink looks at the link itself without following it, so a link overwritten by a regular
  // file would fail here. The next check reads the target directly to show that the new data
  // reached it.
  for (const auto& name : names) EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
  EXPECT_EQ(parse_pin(dir / "store" / "db.pin")->num_seqs, 2u);
  std::size_t stored = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "store")) ++stored;
  EXPECT_EQ(stored, names.size()) << "a temporary was left beside the linked files";
}

TEST(Writer, AppendExtKeepsExistingExtension) {
  // The extension is added after the existing one, not swapped for it; swapping would give
  // "db/x.nin". This also lets a database take its FASTA file's full name as base without
  // overwriting it.
  EXPECT_EQ(append_ext("db/x.fa", "nin"), std::filesystem::path("db/x.fa.nin"));
  TempDir dir;
  write_file(dir / "x.fa", ">a\nAC\n");
  ASSERT_TRUE(write_from_fasta_nucl(dir / "x.fa", dir / "x.fa", "t", false).ok());
  for (const char* f : {"x.fa.nin", "x.fa.nsq", "x.fa.nhr"}) EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
}

// Random sequences of every length class, built and read back in every encoding.
TEST(Writer, RoundTripRandomDatabases) {
  TempDir dir;
  // The seed is fixed and the draws use % instead of a standard distribution, whose results differ
  // between libraries, so the data is reproducible. Adding or reordering a draw changes everything
  // after it.
  std::mt19937 rng(7);
  // Repeating ACGT makes 20 of the 31 choices plain bases, so ambiguity runs stay short and
  // scattered. U is left out because it reads back as T, while the check below expects the
  // upper-cased input itself.
  const std::string nucl_letters = "ACGTACGTACGTACGTacgtNRYKMSWBDHV";
  const std::string aa_letters = "ACDEFGHIKLMNPQRSTVWYBZXUOJ*";
  std::string nfasta, pfasta;
  std::vector<std::string> nseqs, pseqs, ids;
  for (int i = 0; i < 60; ++i) {
    // The first eight lengths are 0 to 7: the empty sequence and every remainder of a division by
    // four, with and without a full packed byte. The rest go up to 2999.
    const std::size_t len = i < 8 ? static_cast<std::size_t>(i) : rng() % 3000;
    std::string n, p;
    for (std::size_t k = 0; k < len; ++k) {
      n.push_back(nucl_letters[rng() % nucl_letters.size()]);
      p.push_back(aa_letters[rng() % aa_letters.size()]);
    }
    ids.push_back("seq" + std::to_string(i) + "|x");
    nfasta += ">" + ids.back() + " desc " + std::to_string(i) + "\n";
    pfasta += ">" + ids.back() + " desc " + std::to_string(i) + "\n";
    // 61 is not a multiple of four, so packed bytes straddle line ends. A zero-length sequence
    // writes no residue line.
    for (std::size_t k = 0; k < len; k += 61) {
      nfasta += n.substr(k, 61) + "\n";
      pfasta += p.substr(k, 61) + "\n";
    }
    nseqs.push_back(n);
    pseqs.push_back(p);
  }
  write_file(dir / "n.fa", nfasta);
  write_file(dir / "p.fa", pfasta);
  // The identifier flag differs between the two builds so that the header checks at the end cover
  // both forms, here with identifiers that themselves contain a bar.
  ASSERT_EQ(*write_from_fasta_nucl(dir / "n.fa", dir / "n", "nucl", true), 60u);
  ASSERT_EQ(*write_from_fasta(dir / "p.fa", dir / "p", "prot", false), 60u);
  auto ndb = MultiVolDb::open((dir / "n").string(), false);
  auto pdb = MultiVolDb::open((dir / "p").string(), true);
  ASSERT_TRUE(ndb.ok()) << ndb.error().message();
  ASSERT_TRUE(pdb.ok()) << pdb.error().message();
  EXPECT_EQ(ndb->title, "nucl");
  const auto& nv = ndb->volumes[0];
  const auto& pv = pdb->volumes[0];
  for (std::uint32_t i = 0; i < 60; ++i) {
    std::string upper = nseqs[i];
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(lsearchna_text(nv, i), upper) << i;
    auto packed = get_nucl_seq(nv, i);
    EXPECT_EQ(Bytes(packed->begin(), packed->end()), pack_ncbi2na(nseqs[i]));
    EXPECT_EQ(*get_nucl_seq_length(nv, i), nseqs[i].size());
    auto na8 = get_nucl_seq_na8(nv, i);
    for (std::size_t k = 0; k < na8->size(); ++k) {
      // The cast matters where char is signed: a table must not be indexed by a negative value.
      // ASSERT stops at the first wrong base instead of reporting thousands.
      ASSERT_EQ((*na8)[k], kLetterToNcbi4na[static_cast<unsigned char>(nseqs[i][k])]);
    }
    EXPECT_EQ(defline(nv, i), std::make_pair("lcl|" + ids[i] + "|", ids[i] + " desc " + std::to_string(i)));

    auto prot = get_prot_seq(pv, i);
    EXPECT_EQ(Bytes(prot->begin(), prot->end()), encode_aa_iupac(pseqs[i]));
    EXPECT_EQ(defline(pv, i),
              std::make_pair("gnl|LS_ORD_ID|" + std::to_string(i), ids[i] + " desc " + std::to_string(i)));
  }
}

}  // namespace
}  // namespace orvan::search::db
