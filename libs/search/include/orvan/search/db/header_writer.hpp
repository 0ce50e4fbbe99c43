// BER encoders for definition lines, as the database builder writes them: definite lengths
// only, the ordinal identifier "gnl|LS_ORD_ID|<oid>" or a local string identifier.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orvan::search::db {

// One element: the tag byte, its definite length and `content`.
std::vector<std::uint8_t> write_tlv(std::uint8_t tag, std::span<const std::uint8_t> content);
// The content bytes of a non-negative INTEGER (minimal big-endian, a leading 00 when the
// high bit would read as a sign).
std::vector<std::uint8_t> encode_integer_content(std::uint32_t value);
// General { db "LS_ORD_ID", tag id <oid> }.
std::vector<std::uint8_t> encode_seq_id_general_ls_ord_id(std::uint32_t oid);
// Local { str <id> } in the implicit form.
std::vector<std::uint8_t> encode_seq_id_local_str(std::string_view id);
// A set of one definition line holding `title` and the already encoded Seq-id.
std::vector<std::uint8_t> encode_lsearch_def_line_set_with_seqid(std::string_view title,
                                                                 std::span<const std::uint8_t> seq_id);
// One definition line with `title` and the local identifier `id`.
std::vector<std::uint8_t> encode_lsearch_def_line(std::string_view title, std::string_view id);
// That line wrapped in a set.
std::vector<std::uint8_t> encode_lsearch_def_line_set_single(std::string_view title, std::string_view id);

}  // namespace orvan::search::db
