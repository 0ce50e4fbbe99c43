// Coverage-guided fuzzing of the database readers: index files, definition-line records,
// whole volumes (index + sequence + header bytes, every fetch of every OID), alias text and
// the metadata file. Every malformed input must come back as a DbError, never as a crash,
// an out-of-bounds read or a view outside the volume's bytes.
//
// The first byte chooses the reader; the rest is its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "orvan/search/db/alias.hpp"
#include "orvan/search/db/header.hpp"
#include "orvan/search/db/index.hpp"
#include "orvan/search/db/metadata.hpp"
#include "orvan/search/db/seq.hpp"
#include "orvan/search/db/volume.hpp"

namespace db = orvan::search::db;

namespace {

using orvan::fuzz::require;

bool inside(std::span<const std::uint8_t> view, const std::vector<std::uint8_t>& data) {
  if (view.empty()) return true;
  return view.data() >= data.data() && view.data() + view.size() <= data.data() + data.size();
}

void fuzz_index(std::span<const std::uint8_t> in) {
  if (in.empty()) return;
  const bool protein = in[0] & 1;
  auto idx = db::NinIndex::parse_bytes(protein, in.subspan(1));
  if (!idx) return;
  const std::size_t entries = std::size_t{idx->num_seqs} + 1;
  require(idx->header_offsets.size() == entries && idx->seq_offsets.size() == entries);
  require(idx->amb_offsets.size() == (protein ? 0 : entries));
}

void fuzz_header(std::span<const std::uint8_t> in) {
  auto lines = db::parse_header_bytes(in);
  if (!lines) return;
  for (const auto& line : *lines) {
    for (const auto& id : line.seqid) (void)id.to_fasta_str();
  }
}

// Input: protein flag byte, 2-byte index length, index bytes, then the sequence bytes, which
// also serve as the header bytes.
void fuzz_volume(std::span<const std::uint8_t> in) {
  if (in.size() < 3) return;
  const bool protein = in[0] & 1;
  const std::size_t index_len = std::min<std::size_t>((std::size_t{in[1]} << 8) | in[2], in.size() - 3);
  const auto index = in.subspan(3, index_len);
  const auto rest = in.subspan(3 + index_len);
  auto vol = db::SeqDbVol::parse_index(protein, index, std::vector<std::uint8_t>(rest.begin(), rest.end()));
  if (!vol) return;
  vol->header_data.assign(rest.begin(), rest.end());
  const std::uint32_t limit = std::min<std::uint32_t>(vol->num_seqs, 64) + 1;  // one past the end too
  for (std::uint32_t oid = 0; oid < limit; ++oid) {
    if (protein) {
      auto p = db::get_prot_seq(*vol, oid);
      if (p) require(inside(*p, vol->seq_data));
    } else {
      auto packed = db::get_nucl_seq(*vol, oid);
      if (packed) require(inside(*packed, vol->seq_data));
      auto amb = db::get_ambiguity(*vol, oid);
      if (amb) require(inside(*amb, vol->seq_data));
      auto len = db::get_nucl_seq_length(*vol, oid);
      auto na = db::get_nucl_seq_lsearchna(*vol, oid);
      if (na) {
        require(len.ok() && na->size() == *len);
        for (auto c : *na) require(c < 16);
      }
    }
    auto lines = db::parse_header(*vol, oid);
    (void)lines;
  }
  auto multi = db::MultiVolDb::from_single(std::move(vol).value());
  require(multi.total_seqs == multi.oid_offsets.back());
}

void fuzz_text(std::span<const std::uint8_t> in) {
  const std::string_view text(reinterpret_cast<const char*>(in.data()), in.size());
  auto alias = db::AliasDb::parse_str(text);
  require(alias.dblist.empty() || alias.values.count("DBLIST") == 1);
  auto meta = db::DbMetadata::from_njs_str(text);
  (void)meta;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> in(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      fuzz_index(in);
      break;
    case 1:
      fuzz_header(in);
      break;
    case 2:
      fuzz_volume(in);
      break;
    default:
      fuzz_text(in);
      break;
  }
  return 0;
}
