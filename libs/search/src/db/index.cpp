/*
 * Parses a volume's index file: a run of counts and strings followed by tables of offsets. Since
 * the strings vary in length, a later field's place is known only once the one before it has been
 * read, so the readers return a Cursor with the value and the position after it. The numbers are
 * big-endian except the total length, which is little-endian. parse_nin and parse_pin load the
 * file, and parse_bytes checks and reads it in order.
 */
#include "orvan/search/db/index.hpp"

#include <fmt/format.h>

#include <string_view>

#include "db/file_io.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::search::db {
namespace {

constexpr const char* kTruncatedU32 = "index tronqué (u32 BE)";
constexpr const char* kTruncatedU64 = "index tronqué (u64 LE vol_len)";
constexpr const char* kTruncatedStr = "chaîne tronquée dans l'index";

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

DbResult<NinIndex> parse_file(const std::filesystem::path& path, bool is_protein) {
  std::error_code ec;
  const auto bytes = file_io::read_whole(path, ec);
  if (ec) return file_io::read_failure(path, ec);
  return NinIndex::parse_bytes(is_protein, bytes);
}

}  // namespace

DbResult<Cursor<std::uint32_t>> read_u32be(std::span<const std::uint8_t> data, std::size_t pos) {
  // The position is tested first, since data.size() - pos would wrap for one past the end.
  if (pos > data.size() || data.size() - pos < 4) return DbError::format(kTruncatedU32);
  return Cursor<std::uint32_t>{be32(data.data() + pos), pos + 4};
}

DbResult<Cursor<std::uint64_t>> read_u64le(std::span<const std::uint8_t> data, std::size_t pos) {
  if (pos > data.size() || data.size() - pos < 8) return DbError::format(kTruncatedU64);
  std::uint64_t v = 0;
  // Starts from the last byte, the most significant: 2C 01 followed by six zero bytes gives 300.
  for (int i = 7; i >= 0; --i) v = (v << 8) | data[pos + static_cast<std::size_t>(i)];
  return Cursor<std::uint64_t>{v, pos + 8};
}

DbResult<Cursor<std::string>> read_str(std::span<const std::uint8_t> data, std::size_t pos) {
  auto len = read_u32be(data, pos);
  if (!len) return std::move(len).error();
  const std::size_t start = len->pos;
  // read_u32be has left start within the data, so the subtraction cannot wrap. A length of 3 read
  // at position 8 puts the text at 12 and the next field at 15.
  if (data.size() - start < len->value) return DbError::format(kTruncatedStr);
  const std::string_view raw(reinterpret_cast<const char*>(data.data() + start), len->value);
  return Cursor<std::string>{base::utf8::decode_lossy(raw), start + len->value};
}

// Checks no bounds: the caller must have made sure that 4 * count bytes follow pos.
Cursor<std::vector<std::uint32_t>> read_offset_array(std::span<const std::uint8_t> data, std::size_t pos,
                                                     std::size_t count) {
  std::vector<std::uint32_t> out(count);
  const std::uint8_t* p = data.data() + pos;
  for (std::size_t i = 0; i < count; ++i) out[i] = be32(p + 4 * i);
  return {std::move(out), pos + 4 * count};
}

DbResult<NinIndex> NinIndex::parse_bytes(bool is_protein, std::span<const std::uint8_t> data) {
  NinIndex idx;
  idx.is_protein = is_protein;

  auto version = read_u32be(data, 0);
  if (!version) return std::move(version).error();
  if (version->value != 4 && version->value != 5) {
    return DbError::format(fmt::format("version d'index inconnue : {} (attendu 4 ou 5)", version->value));
  }
  idx.version = version->value;

  auto type = read_u32be(data, 4);
  if (!type) return std::move(type).error();
  // 1 is protein and every other word nucleotide: the writer puts 0 or 1, but volumes of other
  // writers read so; a damaged word is caught by the volume's set record, not refused here.
  const bool file_is_protein = type->value == 1;
  if (file_is_protein && !is_protein) return DbError::wrong_seq_type(kNucleotideText, kProteinText);
  if (!file_is_protein && is_protein) return DbError::wrong_seq_type(kProteinText, kNucleotideText);

  std::size_t pos = 8;
  // Version 5 has a volume number at byte 8, so its title starts at 12; in version 4 the title
  // itself starts at 8.
  if (idx.version == 5) {
    auto volume = read_u32be(data, 8);
    if (!volume) return std::move(volume).error();
    idx.volume_number = volume->value;
    pos = volume->pos;
  }

  auto title = read_str(data, pos);
  if (!title) return std::move(title).error();
  idx.title = std::move(title->value);
  pos = title->pos;
  if (idx.version == 5) {
    auto lmdb = read_str(data, pos);
    if (!lmdb) return std::move(lmdb).error();
    idx.lmdb_file = std::move(lmdb->value);
    pos = lmdb->pos;
  }
  auto date = read_str(data, pos);
  if (!date) return std::move(date).error();
  idx.date = std::move(date->value);
  pos = date->pos;

  auto count = read_u32be(data, pos);
  if (!count) return std::move(count).error();
  idx.num_seqs = count->value;
  auto total = read_u64le(data, count->pos);
  if (!total) return std::move(total).error();
  idx.total_length = total->value;
  auto longest = read_u32be(data, total->pos);
  if (!longest) return std::move(longest).error();
  idx.max_seq_len = longest->value;
  pos = longest->pos;

  // Each table has one entry more than there are sequences, which gives the last one an end too.
  // The 64-bit sum keeps a count of 4294967295 from wrapping to 0.
  const std::uint64_t entries = std::uint64_t{idx.num_seqs} + 1;
  // Two tables for protein, three for nucleotide: 3 sequences need 32 or 48 bytes after pos. The
  // check comes before the tables are allocated, so a damaged count cannot ask for memory out of
  // proportion to the file.
  const std::uint64_t needed = pos + 8 * entries + (is_protein ? 0 : 4 * entries);
  if (data.size() < needed) {
    return DbError::format(fmt::format("index tronqué : attendu {} octets, disponible {}", needed, data.size()));
  }
  auto headers = read_offset_array(data, pos, entries);
  idx.header_offsets = std::move(headers.value);
  auto seqs = read_offset_array(data, headers.pos, entries);
  idx.seq_offsets = std::move(seqs.value);
  // Protein files have no third table, so amb_offsets is then left as constructed.
  if (!is_protein) idx.amb_offsets = read_offset_array(data, seqs.pos, entries).value;
  return idx;
}

DbResult<NinIndex> parse_nin(const std::filesystem::path& path) { return parse_file(path, false); }
DbResult<NinIndex> parse_pin(const std::filesystem::path& path) { return parse_file(path, true); }

}  // namespace orvan::search::db
