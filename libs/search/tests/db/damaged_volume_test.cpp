// Damaged volumes are refused when opened, with the file at fault named, instead of serving
// missing or altered sequences: structural damage on its own, and with the SHA-256 records
// the builder writes beside each file, any changed byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <random>

#include "db_test_util.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/search/db/header.hpp"
#include "orvan/search/db/index.hpp"
#include "orvan/search/db/seq.hpp"
#include "orvan/search/db/volume.hpp"
#include "orvan/search/db/writer.hpp"

namespace orvan::search::db {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// An empty sequence, a length that is a multiple of 4, and ambiguity runs.
constexpr const char* kNuclFasta =
    ">g1 first\nACGTNNNNRYACGTACGGT\n>g2\n>g3 third\nTTTTGGGGCCCCAAAA\n>g4 fourth\nACGTACGTACGTACGTAC\n";
constexpr const char* kProtFasta = ">p1 one\nMKVLAAGIVG\n>p2\nMSTNPKPQRK\n>p3 three\nMKW\n";

const char* ext(bool protein, char role) {
  switch (role) {
    case 'i':
      return protein ? "pin" : "nin";
    case 's':
      return protein ? "psq" : "nsq";
    default:
      return protein ? "phr" : "nhr";
  }
}

fs::path file(const fs::path& base, bool protein, char role) { return db_file(base, ext(protein, role)); }

void build(const fs::path& base, bool protein, std::string_view fasta) {
  const fs::path in = base.native() + ".fa";
  write_file(in, fasta);
  auto r = protein ? write_from_fasta(in, base, "t", true) : write_from_fasta_nucl(in, base, "t", true);
  ASSERT_TRUE(r.ok()) << r.error().message();
}

// The record of the volume's whole set, beside its index.
fs::path set_record(const fs::path& base, bool protein) { return file(base, protein, 'i').native() + ".set.sha256"; }

// The volume as one built before records: neither its files' nor its set's.
void remove_records(const fs::path& base, bool protein) {
  for (char role : {'i', 's', 'h'}) fs::remove(file(base, protein, role).native() + ".sha256");
  fs::remove(set_record(base, protein));
}

// Every sequence and definition line of a volume, or the error that refused it.
struct Outcome {
  bool opened = false;
  std::string error;
  std::vector<std::string> contents;
};

Outcome open_and_read(const fs::path& base, bool protein) {
  Outcome out;
  auto vol = SeqDbVol::open(base, protein);
  if (!vol) {
    out.error = vol.error().message();
    return out;
  }
  out.opened = true;
  for (std::uint32_t oid = 0; oid < vol->num_seqs; ++oid) {
    std::string text;
    if (protein) {
      auto p = get_prot_seq(*vol, oid);
      text = p ? std::string(p->begin(), p->end()) : "error";
    } else {
      auto n = get_nucl_seq_na8(*vol, oid);
      text = n ? std::string(n->begin(), n->end()) : "error";
    }
    auto lines = parse_header(*vol, oid);
    text += "|";
    if (lines && !lines->empty() && !(*lines)[0].seqid.empty()) {
      text += (*lines)[0].seqid[0].to_fasta_str() + " " + (*lines)[0].title.value_or("");
    } else {
      text += "error";
    }
    out.contents.push_back(std::move(text));
  }
  return out;
}

void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
  const Bytes w = u32be(v);
  std::copy(w.begin(), w.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

std::uint32_t get_be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Where the fields after the three strings of a version-5 index start.
std::size_t count_field(const Bytes& index) {
  std::size_t pos = 12;
  for (int s = 0; s < 3; ++s) pos += 4 + get_be32(index, pos);
  return pos;
}

TEST(DamagedVolume, StructuralDamageIsRefusedNamingTheFile) {
  using Change = std::function<void(Bytes & index, Bytes & seq, Bytes & header)>;
  struct Case {
    const char* what;
    bool protein;
    char named;  // the file the message must name: index, sequence or header
    Change change;
  };
  auto seq_offset_at = [](const Bytes& index, std::uint32_t i) {
    const std::uint32_t n = get_be32(index, count_field(index));
    return count_field(index) + 16 + 4 * (std::size_t{n} + 1) + 4 * i;
  };
  auto amb_offset_at = [](const Bytes& index, std::uint32_t i) {
    const std::uint32_t n = get_be32(index, count_field(index));
    return count_field(index) + 16 + 8 * (std::size_t{n} + 1) + 4 * i;
  };
  const Case cases[] = {
      {"sequence file cut in half", false, 's', [](Bytes&, Bytes& s, Bytes&) { s.resize(s.size() / 2); }},
      {"empty sequence file", false, 's', [](Bytes&, Bytes& s, Bytes&) { s.clear(); }},
      {"sequence file one byte longer", false, 's', [](Bytes&, Bytes& s, Bytes&) { s.push_back(0); }},
      {"header file cut", false, 'h', [](Bytes&, Bytes&, Bytes& h) { h.resize(h.size() - 1); }},
      {"protein sequence file cut", true, 's', [](Bytes&, Bytes& s, Bytes&) { s.resize(s.size() - 3); }},
      {"one sequence fewer in the count", false, 'i',
       [](Bytes& i, Bytes&, Bytes&) { put_be32(i, count_field(i), get_be32(i, count_field(i)) - 1); }},
      {"total residues changed", false, 'i', [](Bytes& i, Bytes&, Bytes&) { i[count_field(i) + 4] ^= 1; }},
      {"longest sequence changed", true, 'i', [](Bytes& i, Bytes&, Bytes&) { i[count_field(i) + 15] ^= 1; }},
      {"sequence offsets out of order", false, 'i',
       [&](Bytes& i, Bytes&, Bytes&) { put_be32(i, seq_offset_at(i, 1), 200); }},
      {"packed bases moved by one byte", false, 'i',
       [&](Bytes& i, Bytes&, Bytes&) { put_be32(i, amb_offset_at(i, 3), get_be32(i, amb_offset_at(i, 3)) - 1); }},
      {"ambiguity table claims more runs", false, 's',
       [&](Bytes& i, Bytes& s, Bytes&) { s[get_be32(i, amb_offset_at(i, 0)) + 3] += 5; }},
      {"ambiguity run beyond its sequence", false, 's',
       [&](Bytes& i, Bytes& s, Bytes&) { s[get_be32(i, amb_offset_at(i, 0)) + 6] = 0x7F; }},
      {"protein sequence without its closing byte", true, 's', [](Bytes&, Bytes& s, Bytes&) { s[11] = 5; }},
      {"protein residue code out of range", true, 's', [](Bytes&, Bytes& s, Bytes&) { s[3] = 200; }},
      {"protein offset moved into a sequence", true, 's',
       [&](Bytes& i, Bytes&, Bytes&) { put_be32(i, seq_offset_at(i, 1), get_be32(i, seq_offset_at(i, 1)) + 2); }},
      {"header offset moved into a record", false, 'h',
       [](Bytes& i, Bytes&, Bytes&) {
         const std::size_t at = count_field(i) + 16 + 4;
         put_be32(i, at, get_be32(i, at) + 3);
       }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path base = dir / "v";
    build(base, c.protein, c.protein ? kProtFasta : kNuclFasta);
    const Outcome whole = open_and_read(base, c.protein);
    ASSERT_TRUE(whole.opened) << c.what << ": " << whole.error;
    remove_records(base, c.protein);  // the structure alone must tell
    Bytes index = read_bytes(file(base, c.protein, 'i'));
    Bytes seq = read_bytes(file(base, c.protein, 's'));
    Bytes header = read_bytes(file(base, c.protein, 'h'));
    c.change(index, seq, header);
    write_file(file(base, c.protein, 'i'), index);
    write_file(file(base, c.protein, 's'), seq);
    write_file(file(base, c.protein, 'h'), header);
    auto vol = SeqDbVol::open(base, c.protein);
    ASSERT_FALSE(vol.ok()) << c.what;
    EXPECT_EQ(vol.error().kind(), DbError::Kind::Format) << c.what;
    const std::string named = file(base, c.protein, c.named).string() + " endommagé : ";
    EXPECT_NE(vol.error().message().find(named), std::string::npos) << c.what << ": " << vol.error().message();
    // The whole database refuses too, as the search front ends open it.
    EXPECT_FALSE(MultiVolDb::open(base.string(), c.protein).ok()) << c.what;
  }
}

// A volume's files are read whole, then by position: a FIFO in the place of one (whose opening
// waited for a writer for ever) or a device (which may never end) is refused unopened, with the reason.
TEST(DamagedVolume, SpecialFilesInPlaceOfAVolumeFileAreRefused) {
  for (const char role : {'i', 's', 'h'}) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(1, role) + (fifo ? " FIFO" : " device"));
      TempDir dir;
      const fs::path base = dir / "v";
      build(base, false, kNuclFasta);
      const fs::path f = file(base, false, role);
      fs::remove(f);
      if (fifo) {
        ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
      } else {
        fs::create_symlink("/dev/zero", f);
      }
      auto vol = SeqDbVol::open(base, false);
      ASSERT_FALSE(vol.ok());
      const std::string reason = fifo ? "a FIFO, whose bytes can be read only once, and this input is read more "
                                        "than once: give a regular file"
                                      : "a character device, not a file (a device may never end)";
      EXPECT_EQ(vol.error().kind(), DbError::Kind::Io);
      EXPECT_NE(vol.error().message().find(reason), std::string::npos) << vol.error().message();
      EXPECT_EQ(vol.error().message().find("os error"), std::string::npos) << vol.error().message();
    }
  }
}

TEST(DamagedVolume, EveryTruncationIsRefused) {
  for (const bool protein : {false, true}) {
    TempDir dir;
    const fs::path base = dir / "v";
    build(base, protein, protein ? kProtFasta : kNuclFasta);
    remove_records(base, protein);
    for (const char role : {'i', 's', 'h'}) {
      const Bytes whole = read_bytes(file(base, protein, role));
      for (std::size_t n = 0; n < whole.size(); ++n) {
        write_file(file(base, protein, role), std::span<const std::uint8_t>(whole.data(), n));
        EXPECT_FALSE(SeqDbVol::open(base, protein).ok()) << protein << role << " cut to " << n;
      }
      write_file(file(base, protein, role), whole);
    }
    EXPECT_TRUE(open_and_read(base, protein).opened);
  }
}

TEST(DamagedVolume, ChecksumRecordsCatchWhatStructureCannot) {
  TempDir dir;
  const fs::path base = dir / "v";
  build(base, false, kNuclFasta);
  // The records are the standard checksum-file form of each file.
  for (char role : {'i', 's', 'h'}) {
    const fs::path f = file(base, false, role);
    const Bytes content = read_bytes(f);
    EXPECT_EQ(
        read_bytes(f.native() + ".sha256"),
        bytes_of(base::sha256_hex(std::string_view(reinterpret_cast<const char*>(content.data()), content.size())) +
                 "  " + f.filename().string() + "\n"));
  }
  const Outcome whole = open_and_read(base, false);
  ASSERT_TRUE(whole.opened) << whole.error;

  struct Case {
    const char* what;
    char role;
    std::function<void(Bytes&)> change;
  };
  const Case cases[] = {
      {"one base changed (A to C)", 's', [](Bytes& b) { b[0] ^= 0x40; }},
      {"one letter of a title changed", 'h', [](Bytes& b) { b[b.size() - 11] ^= 0x01; }},
      {"the index title changed", 'i', [](Bytes& b) { b[16] ^= 0x01; }},
  };
  for (const auto& c : cases) {
    const fs::path f = file(base, false, c.role);
    const Bytes original = read_bytes(f);
    Bytes changed = original;
    c.change(changed);
    write_file(f, changed);
    auto vol = SeqDbVol::open(base, false);
    ASSERT_FALSE(vol.ok()) << c.what;
    EXPECT_NE(vol.error().message().find(f.string() + " endommagé : son empreinte SHA-256 diffère"), std::string::npos)
        << c.what << ": " << vol.error().message();
    // Removing the changed file's record does not switch the check off: the other files have
    // theirs, so this one lost it.
    const Bytes record = read_bytes(f.native() + ".sha256");
    fs::remove(f.native() + ".sha256");
    auto lost = SeqDbVol::open(base, false);
    ASSERT_FALSE(lost.ok()) << c.what;
    EXPECT_EQ(lost.error().message(), "Format de fichier invalide : " + f.string() +
                                          ".sha256 absent alors que les autres fichiers du volume ont leur "
                                          "empreinte SHA-256")
        << c.what;
    // Without any record (a volume built before records existed) the change cannot be seen:
    // this is what the records are for.
    std::vector<std::pair<fs::path, Bytes>> records;
    for (char role : {'i', 's', 'h'}) {
      const fs::path r = file(base, false, role).native() + ".sha256";
      if (fs::exists(r)) records.emplace_back(r, read_bytes(r));
    }
    records.emplace_back(set_record(base, false), read_bytes(set_record(base, false)));
    remove_records(base, false);
    EXPECT_TRUE(SeqDbVol::open(base, false).ok()) << c.what;
    for (const auto& [r, content] : records) write_file(r, content);
    write_file(f.native() + ".sha256", record);
    write_file(f, original);
  }

  // A damaged record refuses the volume rather than switching the check off.
  const fs::path record = file(base, false, 's').native() + ".sha256";
  const Bytes good = read_bytes(record);
  for (std::string_view bad : {"", "not a digest\n", "0123  v.nsq\n"}) {
    write_file(record, bad);
    auto vol = SeqDbVol::open(base, false);
    ASSERT_FALSE(vol.ok()) << bad;
    EXPECT_NE(vol.error().message().find(record.string() + " endommagé"), std::string::npos) << vol.error().message();
  }
  // Upper-case digits and a bare digest without a name are the same record.
  std::string upper(good.begin(), good.begin() + 64);
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (const std::string& same : {upper + "  v.nsq\n", std::string(good.begin(), good.begin() + 64)}) {
    write_file(record, same);
    EXPECT_EQ(open_and_read(base, false).contents, whole.contents);
  }
}

// The genes of one real collection, as the screening program builds them.
std::string real_genes(std::size_t wanted) {
  const fs::path fsa = "/usr/share/resfinder/db/beta-lactam.fsa";
  if (!fs::exists(fsa)) return {};
  std::string fasta;
  auto reader = base::FastxReader::open(fsa);
  base::SeqRecord rec;
  for (std::size_t n = 0; n < wanted && reader.next(rec); ++n) fasta += ">" + rec.name + "\n" + rec.seq + "\n";
  return fasta;
}

TEST(DamagedVolume, RandomBitFlipsAreRefusedOrReadBackUnchanged) {
  const std::string fasta = real_genes(18);
  if (fasta.empty()) GTEST_SKIP() << "ResFinder FASTA files not installed";
  TempDir dir;
  const fs::path base = dir / "v";
  build(base, false, fasta);
  const Outcome whole = open_and_read(base, false);
  ASSERT_TRUE(whole.opened) << whole.error;
  ASSERT_EQ(whole.contents.size(), 18u);
  std::mt19937 rng(19);
  for (const char role : {'i', 's', 'h'}) {
    const fs::path f = file(base, false, role);
    const Bytes original = read_bytes(f);
    int refused = 0;
    for (int round = 0; round < 150; ++round) {
      Bytes flipped = original;
      for (int k = 0; k < 20; ++k) flipped[rng() % flipped.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      write_file(f, flipped);
      const Outcome o = open_and_read(base, false);
      if (!o.opened) {
        ++refused;
        continue;
      }
      ASSERT_TRUE(flipped == original) << role << " round " << round << " opened with changed bytes";
    }
    EXPECT_GT(refused, 140) << role;
    write_file(f, original);
  }
  // With the records gone the structure alone still refuses every flip of the index that
  // would change what is read.
  remove_records(base, false);
  const fs::path index = file(base, false, 'i');
  const Bytes original = read_bytes(index);
  for (int round = 0; round < 300; ++round) {
    Bytes flipped = original;
    for (int k = 0; k < 20; ++k) flipped[rng() % flipped.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    write_file(index, flipped);
    const Outcome o = open_and_read(base, false);
    if (o.opened) {
      EXPECT_EQ(o.contents, whole.contents) << "round " << round;
    }
  }
}

// Without the records, a header record's lengths must still fit the record: one changed length
// byte read on into the next field or past the record, and the hit was named lcl|0|.
TEST(DamagedVolume, HeaderLengthsThatDoNotFitTheirRecordAreRefused) {
  for (const bool protein : {false, true}) {
    TempDir dir;
    const fs::path base = dir / "v";
    build(base, protein, protein ? kProtFasta : kNuclFasta);
    remove_records(base, protein);
    const Outcome whole = open_and_read(base, protein);
    ASSERT_TRUE(whole.opened) << whole.error;
    const fs::path f = file(base, protein, 'h');
    const Bytes original = read_bytes(f);
    // The first record as written: 30 L 30 L A0 L 1A L title A1 L 30 L A0 L 81 L id, every
    // length below 128; each length byte is followed to the next element.
    std::vector<std::size_t> lengths = {1, 3, 5, 7};
    const std::size_t seqid = 8 + original[7];
    for (std::size_t at = seqid + 1; at <= seqid + 7; at += 2) lengths.push_back(at);
    ASSERT_EQ(original[seqid], 0xA1);
    for (const std::size_t at : lengths) {
      for (const int delta : {-1, 1, 0x40}) {
        Bytes changed = original;
        changed[at] = static_cast<std::uint8_t>(changed[at] + delta);
        write_file(f, changed);
        auto vol = SeqDbVol::open(base, protein);
        ASSERT_FALSE(vol.ok()) << protein << " byte " << at << " " << delta;
        EXPECT_NE(vol.error().message().find(f.string() + " endommagé : l'en-tête de la séquence 0 (octets 0 à "),
                  std::string::npos)
            << vol.error().message();
      }
    }
    // A letter of a name may change into another name: that record is still whole.
    Bytes renamed = original;
    renamed[8] ^= 0x01;
    write_file(f, renamed);
    const Outcome other = open_and_read(base, protein);
    ASSERT_TRUE(other.opened) << other.error;
    EXPECT_NE(other.contents, whole.contents);
    write_file(f, original);
    EXPECT_EQ(open_and_read(base, protein).contents, whole.contents);
  }
  // The indefinite form, closed by its end-of-contents markers, is a whole record too; bytes
  // after the set, a marker closing an element of definite length or a tag the types do not have
  // are not.
  TempDir dir;
  const fs::path base = dir / "one";
  build(base, false, ">s t\nACGT\n");
  remove_records(base, false);
  const Outcome definite = open_and_read(base, false);
  ASSERT_TRUE(definite.opened) << definite.error;
  const Bytes indefinite = {0x30, 0x80, 0x30, 0x80, 0xA0, 0x80, 0x1A, 0x03, 's',  ' ',  't',  0x00, 0x00, 0xA1, 0x80,
                            0x30, 0x80, 0xA0, 0x03, 0x81, 0x01, 's',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  Bytes trailing = indefinite;
  trailing.push_back(0x05);
  const Bytes stray_end = {0x30, 0x13, 0x30, 0x11, 0xA0, 0x03, 0x1A, 0x01, 't', 0x00, 0x00,
                           0xA1, 0x06, 0x30, 0x04, 0xA0, 0x03, 0x81, 0x01, 's', 0x00};
  const Bytes written = {0x30, 0x12, 0x30, 0x10, 0xA0, 0x05, 0x1A, 0x03, 's',  ' ',
                         't',  0xA1, 0x07, 0x30, 0x05, 0xA0, 0x03, 0x81, 0x01, 's'};
  // A tag changed into one the types do not have: the field or identifier would be skipped.
  Bytes unknown_field = written, unknown_choice = written, seqid_as_links = written;
  unknown_field[4] = 0xA6;
  unknown_choice[15] = 0x30;
  seqid_as_links[11] = 0xA4;
  const struct {
    const Bytes& record;
    const char* fault;  // empty for a record that reads as its definite twin
  } records[] = {{written, ""},
                 {indefinite, ""},
                 {unknown_field, "champ de ligne de définition inconnu (0xA6) à l'octet 4"},
                 {unknown_choice, "choix de Seq-id inconnu (0x30) à l'octet 15"},
                 {seqid_as_links, "valeur d'une liste d'entiers qui n'est pas un INTEGER (0xA0) à l'octet 15"},
                 {trailing, "le jeu de définitions finit à l'octet 30 d'un en-tête de 31 octets"},
                 {stray_end, "marqueur de fin hors d'un élément de longueur indéfinie à l'octet 9"}};
  const fs::path index = file(base, false, 'i');
  Bytes offsets = read_bytes(index);
  for (const auto& r : records) {
    write_file(file(base, false, 'h'), r.record);
    put_be32(offsets, count_field(offsets) + 16 + 4, static_cast<std::uint32_t>(r.record.size()));
    write_file(index, offsets);
    const Outcome o = open_and_read(base, false);
    if (*r.fault == '\0') {
      EXPECT_EQ(o.contents, definite.contents) << o.error;
    } else {
      EXPECT_FALSE(o.opened);
      EXPECT_NE(o.error.find(r.fault), std::string::npos) << o.error;
    }
  }
}

TEST(DamagedVolume, VolumesWithoutRecordsStillOpen) {
  for (const bool protein : {false, true}) {
    TempDir dir;
    const fs::path base = dir / "v";
    build(base, protein, protein ? kProtFasta : kNuclFasta);
    const Outcome with = open_and_read(base, protein);
    remove_records(base, protein);
    const Outcome without = open_and_read(base, protein);
    ASSERT_TRUE(without.opened) << without.error;
    EXPECT_EQ(without.contents, with.contents);
    // A missing header file is not: with or without records the volume is refused.
    fs::remove(file(base, protein, 'h'));
    auto headless = SeqDbVol::open(base, protein);
    ASSERT_FALSE(headless.ok());
    EXPECT_EQ(headless.error().kind(), DbError::Kind::Io);
    build(base, protein, protein ? kProtFasta : kNuclFasta);
    fs::remove(file(base, protein, 'h'));
    EXPECT_FALSE(SeqDbVol::open(base, protein).ok());
  }
  // An empty volume.
  TempDir dir;
  build(dir / "e", false, "");
  EXPECT_TRUE(open_and_read(dir / "e", false).opened);
}

// Two builds of one volume, the same sequences under other titles (and, for the sequence file,
// other letters of the same lengths). A file of the other build copied over this one's with its own
// record passes that record, and is refused by the record of the whole set, naming the file. Before,
// the volume opened and its hits came under the other build's titles. The record as the builder
// writes it lists the three files; one damaged is refused naming it. Built before records, the
// volume opens with the copied file as before.
TEST(DamagedVolume, AFileOfAnotherBuildIsRefusedNamingIt) {
  TempDir dir;
  const fs::path base = dir / "v", other = dir / "w";
  build(base, false, kNuclFasta);
  // Titles of the same lengths, and another volume title in the index.
  write_file(dir / "w.fa",
             ">g1 prime\nTGCANNNNRYACGTACGGA\n>g2\n>g3 terce\nAAAAGGGGCCCCTTTT\n>g4 quarte\nTCGTACGTACGTACGTAG\n");
  ASSERT_TRUE(write_from_fasta_nucl(dir / "w.fa", other, "u", true).ok());
  std::string set_text;
  for (char role : {'i', 's', 'h'}) {
    const Bytes content = read_bytes(file(base, false, role));
    set_text += base::sha256_hex(std::string_view(reinterpret_cast<const char*>(content.data()), content.size())) +
                "  " + file(base, false, role).filename().string() + "\n";
  }
  EXPECT_EQ(read_bytes(set_record(base, false)), bytes_of(set_text));
  const Outcome whole = open_and_read(base, false);
  ASSERT_TRUE(whole.opened) << whole.error;
  for (const char role : {'h', 's', 'i'}) {
    const fs::path f = file(base, false, role), from = file(other, false, role);
    const Bytes original = read_bytes(f), record = read_bytes(f.native() + ".sha256");
    write_file(f, read_bytes(from));
    write_file(f.native() + ".sha256", read_bytes(from.native() + ".sha256"));
    const Outcome mixed = open_and_read(base, false);
    EXPECT_FALSE(mixed.opened) << role;
    EXPECT_EQ(mixed.error, "Format de fichier invalide : " + f.string() +
                               " endommagé : pas du même jeu que les autres fichiers du volume (son empreinte SHA-256 "
                               "diffère de celle que " +
                               set_record(base, false).string() +
                               " tient pour lui : un fichier d'une autre construction)")
        << role;
    write_file(f, original);
    write_file(f.native() + ".sha256", record);
  }
  EXPECT_EQ(open_and_read(base, false).contents, whole.contents);
  // A damaged record refuses the volume, naming the record; one that leaves a file out, naming it.
  const struct {
    std::string text, error;
  } records[] = {
      {"", set_record(base, false).string() + " endommagé : empty (a record lists the files of its set)"},
      {set_text.substr(0, set_text.size() - 1),
       set_record(base, false).string() + " endommagé : line 3: no line end (a record cut short)"},
      {set_text.substr(set_text.find('\n') + 1), file(base, false, 'i').string() +
                                                     " endommagé : " + set_record(base, false).string() +
                                                     " ne le compte pas parmi les fichiers du volume"},
  };
  for (const auto& r : records) {
    write_file(set_record(base, false), r.text);
    const Outcome refused = open_and_read(base, false);
    EXPECT_FALSE(refused.opened) << r.text;
    EXPECT_EQ(refused.error, "Format de fichier invalide : " + r.error);
  }
  // Built before records: the other build's titles are read, as they were.
  remove_records(base, false);
  write_file(file(base, false, 'h'), read_bytes(file(other, false, 'h')));
  const Outcome old = open_and_read(base, false);
  ASSERT_TRUE(old.opened) << old.error;
  EXPECT_NE(old.contents, whole.contents);
}

}  // namespace
}  // namespace orvan::search::db
