// Definition lines: the titles and identifiers of each sequence, stored in the volume's
// header file as one ASN.1 BER definition-line set an OID. The reader accepts definite and
// indefinite lengths, skips fields it does not know and keeps unknown identifier kinds as
// raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "orvan/search/db/db_error.hpp"
#include "orvan/search/db/volume.hpp"

namespace orvan::search::db {

// An object identifier: a number or a string.
struct ObjectId {
  std::variant<std::int64_t, std::string> value;  // Id or Str
  bool is_id() const { return value.index() == 0; }
  static ObjectId id(std::int64_t v) { return ObjectId{v}; }
  static ObjectId str(std::string s) { return ObjectId{std::move(s)}; }
  bool operator==(const ObjectId&) const = default;
};
// The number in decimal, or the string itself.
std::string object_id_str(const ObjectId& oid);

struct TextseqId {
  std::optional<std::string> name;
  std::optional<std::string> accession;
  std::optional<std::string> release;
  std::optional<std::int32_t> version;
  bool operator==(const TextseqId&) const = default;
};
// "accession.version", the accession alone, or empty text.
std::string textseq_short(const TextseqId& id);

// One sequence identifier, a tagged union whose kinds follow their BER choice tags.
struct SeqId {
  enum class Kind { Local, Gi, Genbank, Embl, Pir, Swissprot, Other, General, Ddbj, Prf, Tpg, Unknown };
  Kind kind = Kind::Local;
  ObjectId object;            // Local; the tag of General
  std::int64_t gi = 0;        // Gi
  TextseqId textseq;          // Genbank, Embl, Pir, Swissprot, Other, Ddbj, Prf, Tpg
  std::string db;             // General
  std::uint8_t unknown_tag = 0;         // Unknown
  std::vector<std::uint8_t> raw;        // Unknown: the content bytes

  // The FASTA-style text, for example "gnl|LS_ORD_ID|7", "lcl|q1|", "gb|X.2|", "unk|0xb3|".
  std::string to_fasta_str() const;
  bool operator==(const SeqId&) const = default;
};

struct LsearchDefLine {
  std::optional<std::string> title;
  std::vector<SeqId> seqid;
  std::optional<std::int32_t> taxid;
  std::vector<std::int64_t> memberships;
  std::vector<std::int64_t> links;
  std::vector<std::int64_t> other_info;
  bool operator==(const LsearchDefLine&) const = default;
};

// The BER cursor over one record.
class Parser {
 public:
  struct Tlv {
    std::uint8_t tag = 0;
    std::optional<std::size_t> length;  // nothing: indefinite
    std::size_t end = 0;                // end of the content (the record's end when indefinite)
    bool indefinite() const { return !length.has_value(); }
  };

  explicit Parser(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t pos() const { return pos_; }
  std::size_t size() const { return data_.size(); }

  // Reads one tag and length; the position moves to the content.
  DbResult<Tlv> read_tlv();
  // Requires and skips an end-of-contents marker (00 00).
  DbResult<void> consume_eoc();
  // True when a loop over children ending at `end` must stop.
  bool at_end_of(std::size_t end) const;
  // Moves the position to `end` ("skip hors buffer" past the record).
  DbResult<void> skip_to(std::size_t end);

  // Contents of the current element, which ends at `end`.
  DbResult<std::int64_t> parse_integer_content_i64(std::size_t end);
  DbResult<std::string> parse_string_content(std::size_t end);
  // Elements that read their own TLV.
  DbResult<std::int32_t> parse_inner_integer_i32();
  DbResult<std::string> parse_inner_visible_string();
  DbResult<ObjectId> parse_object_id();
  DbResult<TextseqId> parse_textseq_id(std::size_t enclosing_end);
  DbResult<std::vector<std::int64_t>> parse_int_sequence(std::size_t field_end);

 private:
  DbResult<void> finish(const Tlv& tlv);

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// The definition lines of one record.
DbResult<std::vector<LsearchDefLine>> parse_header_bytes(std::span<const std::uint8_t> bytes);
// The definition lines of local OID `oid` of `vol`.
DbResult<std::vector<LsearchDefLine>> parse_header(const SeqDbVol& vol, std::uint32_t oid);

}  // namespace orvan::search::db
