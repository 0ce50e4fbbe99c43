/*
 * Encodes sequence headers in the ASN.1 form that parse_header_bytes decodes. Values are built
 * from the inside out, because write_tlv must know the size of the content before it can put the
 * length in front of it. The lengths are definite, so no end markers are written.
 */
#include "orvan/search/db/header_writer.hpp"

#include <string_view>

namespace orvan::search::db {
namespace {

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<std::uint8_t> concat(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  std::vector<std::uint8_t> out(a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace

std::vector<std::uint8_t> write_tlv(std::uint8_t tag, std::span<const std::uint8_t> content) {
  std::vector<std::uint8_t> out;
  const std::size_t n = content.size();
  out.reserve(n + 6);
  out.push_back(tag);
  if (n < 0x80) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else {
    // Long form from 128 bytes up: 0x80 plus the count of length bytes, then the length with its
    // high byte first. 300 bytes give 82 01 2C.
    const int bytes = n <= 0xFF ? 1 : n <= 0xFFFF ? 2 : n <= 0xFFFFFF ? 3 : 4;
    out.push_back(static_cast<std::uint8_t>(0x80 + bytes));
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

std::vector<std::uint8_t> encode_integer_content(std::uint32_t value) {
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                     static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  // The last byte is kept whatever its value, so 0 becomes 00 and not an empty content; 300
  // becomes 01 2C.
  std::size_t skip = 0;
  while (skip + 1 < bytes.size() && bytes[skip] == 0) ++skip;
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(skip));
  // A set top bit would read back as negative, so 200 is written as 00 C8.
  if (bytes.front() & 0x80) bytes.insert(bytes.begin(), 0x00);
  return bytes;
}

std::vector<std::uint8_t> encode_seq_id_general_ls_ord_id(std::uint32_t oid) {
  const auto db = write_tlv(0xA0, write_tlv(0x1A, as_bytes("LS_ORD_ID")));
  // For 7 this nests to A1 05 A0 03 02 01 07, which parse_object_id reads back as a number.
  const auto tag = write_tlv(0xA1, write_tlv(0xA0, write_tlv(0x02, encode_integer_content(oid))));
  return write_tlv(0xAA, write_tlv(0x30, concat(db, tag)));
}

// The text follows 0x81 directly, with no inner string tag: "ab" gives A0 04 81 02 61 62.
std::vector<std::uint8_t> encode_seq_id_local_str(std::string_view id) {
  return write_tlv(0xA0, write_tlv(0x81, as_bytes(id)));
}

// `seq_id` must already be a complete encoded SeqId, as it is placed in the list unchanged.
std::vector<std::uint8_t> encode_lsearch_def_line_set_with_seqid(std::string_view title,
                                                                 std::span<const std::uint8_t> seq_id) {
  const auto title_field = write_tlv(0xA0, write_tlv(0x1A, as_bytes(title)));
  const auto seqid_field = write_tlv(0xA1, write_tlv(0x30, seq_id));
  return write_tlv(0x30, write_tlv(0x30, concat(title_field, seqid_field)));
}

// Gives the line alone; parse_header_bytes also needs the set around it.
std::vector<std::uint8_t> encode_lsearch_def_line(std::string_view title, std::string_view id) {
  const auto title_field = write_tlv(0xA0, write_tlv(0x1A, as_bytes(title)));
  const auto seqid_field = write_tlv(0xA1, write_tlv(0x30, encode_seq_id_local_str(id)));
  return write_tlv(0x30, concat(title_field, seqid_field));
}

std::vector<std::uint8_t> encode_lsearch_def_line_set_single(std::string_view title, std::string_view id) {
  return write_tlv(0x30, encode_lsearch_def_line(title, id));
}

}  // namespace orvan::search::db
