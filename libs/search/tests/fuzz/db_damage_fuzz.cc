// Fuzzing of damaged volumes on disk: a small nucleotide or protein volume is built once with
// the database builder, then each input damages its files (bit flips, changed, inserted or
// removed bytes, truncations) and the volume is opened again. Opening must refuse it with a
// DbError or serve exactly what was written: with the SHA-256 records for any damage, and on
// the structure alone for truncations.
//
// Input: one flag byte (bit 0 protein, bit 1 keep the records), then 5-byte operations:
// file (index, sequence, header, or one of their records), kind, 16-bit position, value.
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "orvan/search/db/header.hpp"
#include "orvan/search/db/seq.hpp"
#include "orvan/search/db/volume.hpp"
#include "orvan/search/db/writer.hpp"

namespace db = orvan::search::db;
namespace fs = std::filesystem;
using orvan::fuzz::read_file;
using orvan::fuzz::require;
using orvan::fuzz::ScratchFolder;
using orvan::fuzz::write_file;

namespace {

using Bytes = std::vector<std::uint8_t>;

// An empty sequence, lengths on and off a multiple of 4, ambiguity runs, gaps and stops.
constexpr const char* kNuclFasta =
    ">blaSHV-1 beta-lactamase\nATGCGTTATATTCGCCTGTGTATTATCTCCCTGTTAGCCACCCTGCCGCTGGCGGTACACGCCAGCCCGCAGCCGCTTGAG\n"
    ">empty\n>amb with N runs\nACGTNNNNNNRYKMACGTACGTSWBDHVNACGT\n>four\nACGTACGTACGTACGT\n";
constexpr const char* kProtFasta =
    ">p1 one\nMRYIRLCIISLLATLPLAVHASPQPLEQIKQSESQL\n>p2\n>p3 gaps-and-stop\nMK-W*XBZUOJ\n>p4\nMKW\n";

// What a search reads from a volume: title, counts, every sequence and definition line.
std::vector<std::string> read_back(const db::SeqDbVol& vol) {
  std::vector<std::string> out = {vol.title, std::to_string(vol.num_seqs), std::to_string(vol.total_length)};
  for (std::uint32_t oid = 0; oid < vol.num_seqs; ++oid) {
    std::string text;
    if (vol.is_protein) {
      auto p = db::get_prot_seq(vol, oid);
      text = p ? std::string(p->begin(), p->end()) : "error";
    } else {
      auto n = db::get_nucl_seq_na8(vol, oid);
      text = n ? std::string(n->begin(), n->end()) : "error";
    }
    auto lines = db::parse_header(vol, oid);
    if (lines) {
      for (const auto& line : *lines) {
        text += "|" + line.title.value_or("-");
        for (const auto& id : line.seqid) text += " " + id.to_fasta_str();
      }
    } else {
      text += "|error";
    }
    out.push_back(std::move(text));
  }
  return out;
}

struct Built {
  fs::path base;
  std::array<fs::path, 6> paths;  // index, sequence, header, then their records
  std::array<Bytes, 6> files;
  fs::path set_path;  // the record of the whole set
  Bytes set_record;
  std::vector<std::string> contents;
};

Built build(const fs::path& dir, bool protein) {
  Built b;
  b.base = dir / (protein ? "p" : "n");
  const fs::path fasta = b.base.native() + ".fa";
  std::ofstream(fasta) << (protein ? kProtFasta : kNuclFasta);
  auto n = protein ? db::write_from_fasta(fasta, b.base, "fuzz", true)
                   : db::write_from_fasta_nucl(fasta, b.base, "fuzz", false);
  require(n.ok());
  const char* exts[3] = {protein ? "pin" : "nin", protein ? "psq" : "nsq", protein ? "phr" : "nhr"};
  for (int i = 0; i < 3; ++i) {
    b.paths[i] = db::db_file(b.base, exts[i]);
    b.paths[i + 3] = fs::path(b.paths[i].native() + ".sha256");
  }
  for (int i = 0; i < 6; ++i) b.files[i] = read_file<Bytes>(b.paths[i]);
  b.set_path = fs::path(b.paths[0].native() + ".set.sha256");
  b.set_record = read_file<Bytes>(b.set_path);
  auto vol = db::SeqDbVol::open(b.base, protein);
  require(vol.ok());
  b.contents = read_back(*vol);
  return b;
}

struct Fixture {
  ScratchFolder dir{"orvan-db-damage-"};
  Built nucl = build(dir.path(), false);
  Built prot = build(dir.path(), true);
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Fixture& f = fixture();
  const bool protein = data[0] & 1;
  const bool records = data[0] & 2;
  const Built& built = protein ? f.prot : f.nucl;
  std::array<Bytes, 6> files = built.files;
  bool truncations_only = true;
  for (std::size_t at = 1; at + 5 <= size; at += 5) {
    const std::size_t which = data[at] % 6;
    const unsigned kind = data[at + 1] % 5;
    const std::size_t pos = (std::size_t{data[at + 2]} << 8) | data[at + 3];
    const std::uint8_t value = data[at + 4];
    Bytes& file = files[which];
    if (which >= 3 && !records) continue;
    truncations_only = truncations_only && kind == 2;
    if (kind == 2) {
      file.resize(std::min(file.size(), pos % (file.size() + 1)));
    } else if (kind == 3) {
      file.insert(file.begin() + static_cast<std::ptrdiff_t>(pos % (file.size() + 1)), value);
    } else if (!file.empty()) {
      const auto i = static_cast<std::ptrdiff_t>(pos % file.size());
      if (kind == 0) file[i] ^= static_cast<std::uint8_t>(1u << (value % 8));
      if (kind == 1) file[i] = value;
      if (kind == 4) file.erase(file.begin() + i);
    }
  }
  for (int i = 0; i < 3; ++i) write_file(built.paths[i], files[i]);
  for (int i = 3; i < 6; ++i) {
    std::error_code ec;
    if (records) {
      write_file(built.paths[i], files[i]);
    } else {
      fs::remove(built.paths[i], ec);
    }
  }
  // Without records the structure alone is tried: the set's record goes too (with them it stays,
  // whole, as the builder wrote it).
  if (records) {
    write_file(built.set_path, built.set_record);
  } else {
    std::error_code ec;
    fs::remove(built.set_path, ec);
  }

  auto vol = db::SeqDbVol::open(built.base, protein);
  if (!vol) return 0;  // refused
  const auto contents = read_back(*vol);
  // Served: it must be what was written, whenever the check could tell.
  if (records || truncations_only) require(contents == built.contents);
  return 0;
}
