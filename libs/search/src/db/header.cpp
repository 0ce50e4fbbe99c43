/*
 * Decodes the BER-encoded ASN.1 headers of a sequence volume into LsearchDefLine values and
 * renders their identifiers as FASTA text. parse_header cuts one sequence's bytes out of the
 * volume, and parse_header_bytes walks them down from set to line, field and identifier. One
 * Parser goes by reference through the whole descent, so each step must leave its position ready
 * for the next. read_tlv takes a tag and a length and stops at the content; the caller reads or
 * skips that content, then consumes the end marker if the length was indefinite. A failure at any
 * depth is handed up.
 */
#include "orvan/search/db/header.hpp"

#include <fmt/format.h>

#include <string_view>

#include "orvan/base/utf8.hpp"

namespace orvan::search::db {
namespace {

constexpr const char* kTruncated = "buffer ASN.1 tronqué";
constexpr const char* kTakeOutside = "take hors buffer";
constexpr const char* kSkipOutside = "skip hors buffer";

constexpr std::uint8_t kTagInteger = 0x02;
constexpr std::uint8_t kTagOctetString = 0x04;
constexpr std::uint8_t kTagVisibleString = 0x1A;
constexpr std::uint8_t kTagSequence = 0x30;

DbError tag_error(const char* what, std::uint8_t tag) { return DbError::format(fmt::format("{}0x{:02X}", what, tag)); }

// Covers the SeqId choices whose content is a Textseq-id, 0xA4 being choice [4]. The flag, not the
// returned kind, tells parse_seq_id whether the tag matched; gi, local and general ids have
// branches of their own there.
SeqId::Kind textseq_kind(std::uint8_t tag, bool& ok) {
  ok = true;
  switch (tag) {
    case 0xA4: return SeqId::Kind::Genbank;
    case 0xA5: return SeqId::Kind::Embl;
    case 0xA6: return SeqId::Kind::Pir;
    case 0xA7: return SeqId::Kind::Swissprot;
    case 0xA9: return SeqId::Kind::Other;
    case 0xAC: return SeqId::Kind::Ddbj;
    case 0xAD: return SeqId::Kind::Prf;
    case 0xAF: return SeqId::Kind::Tpg;
    default: ok = false; return SeqId::Kind::Unknown;
  }
}

// General: a Dbtag SEQUENCE { db [0] string, tag [1] Object-id }.
DbResult<SeqId> parse_dbtag(Parser& p, std::size_t seqid_end) {
  auto seq = p.read_tlv();
  if (!seq) return std::move(seq).error();
  if (seq->tag != kTagSequence) return tag_error("Dbtag : attendu SEQUENCE, trouvé ", seq->tag);
  SeqId id;
  id.kind = SeqId::Kind::General;
  id.object = ObjectId::str("");
  // An indefinite SEQUENCE has its end set to the end of the buffer, so the enclosing bound may be
  // the tighter one: ends of 200 and 60 give 60. If both are indefinite, the 00 00 marker ends the
  // loop.
  const std::size_t stop = std::min(seq->end, seqid_end);
  while (!p.at_end_of(stop)) {
    auto field = p.read_tlv();
    if (!field) return std::move(field).error();
    if (field->tag == 0xA0) {
      auto db = p.parse_inner_visible_string();
      if (!db) return std::move(db).error();
      id.db = std::move(db).value();
    } else if (field->tag == 0xA1) {
      auto tag = p.parse_object_id();
      if (!tag) return std::move(tag).error();
      id.object = std::move(tag).value();
    } else if (auto s = p.skip_to(field->end); !s) {
      return std::move(s).error();
    }
    if (field->indefinite()) {
      if (auto e = p.consume_eoc(); !e) return std::move(e).error();
    }
  }
  if (seq->indefinite()) {
    if (auto e = p.consume_eoc(); !e) return std::move(e).error();
  }
  return id;
}

// Reads one SeqId choice, its tag deciding both the kind and the shape of the content. `data` must
// be the buffer that `p` walks, since positions of `p` index it when raw bytes are copied.
DbResult<SeqId> parse_seq_id(Parser& p, std::span<const std::uint8_t> data) {
  auto child = p.read_tlv();
  if (!child) return std::move(child).error();
  SeqId id;
  bool textseq = false;
  const SeqId::Kind kind = textseq_kind(child->tag, textseq);
  if (child->tag == 0x8B) {
    id.kind = SeqId::Kind::Gi;
    // 0x8B is a primitive [11] tagged implicitly: the integer's bytes follow at once, with no
    // inner 0x02 tag to read.
    auto v = p.parse_integer_content_i64(child->end);
    if (!v) return std::move(v).error();
    id.gi = *v;
  } else if (child->tag == 0xA0) {
    id.kind = SeqId::Kind::Local;
    auto obj = p.parse_object_id();
    if (!obj) return std::move(obj).error();
    id.object = std::move(obj).value();
  } else if (textseq) {
    id.kind = kind;
    auto t = p.parse_textseq_id(child->end);
    if (!t) return std::move(t).error();
    id.textseq = std::move(t).value();
  } else if (child->tag == 0xAA) {
    auto general = parse_dbtag(p, child->end);
    if (!general) return general;
    id = std::move(general).value();
  } else {
    id.kind = SeqId::Kind::Unknown;
    id.unknown_tag = child->tag;
    // Both bounds are checked before they become iterators. The position is already past tag and
    // length, so `raw` receives the content alone and the tag is kept in unknown_tag.
    if (child->end > data.size() || child->end < p.pos()) return DbError::format(kTakeOutside);
    id.raw.assign(data.begin() + static_cast<std::ptrdiff_t>(p.pos()),
                  data.begin() + static_cast<std::ptrdiff_t>(child->end));
    if (auto s = p.skip_to(child->end); !s) return std::move(s).error();
  }
  if (child->indefinite()) {
    if (auto e = p.consume_eoc(); !e) return std::move(e).error();
  }
  return id;
}

// Unwraps the SEQUENCE OF inside field [1] and keeps the identifiers in stored order; an empty
// sequence gives an empty list. The end marker of the field itself is left to parse_def_line.
DbResult<std::vector<SeqId>> parse_seq_id_list(Parser& p, std::span<const std::uint8_t> data, std::size_t field_end) {
  auto list = p.read_tlv();
  if (!list) return std::move(list).error();
  if (list->tag != kTagSequence) return tag_error("seqid : attendu SEQUENCE OF, trouvé ", list->tag);
  std::vector<SeqId> ids;
  const std::size_t stop = std::min(list->end, field_end);
  while (!p.at_end_of(stop)) {
    auto id = parse_seq_id(p, data);
    if (!id) return std::move(id).error();
    ids.push_back(std::move(id).value());
  }
  if (list->indefinite()) {
    if (auto e = p.consume_eoc(); !e) return std::move(e).error();
  }
  return ids;
}

// Reads the fields of one line whose SEQUENCE tag the caller has already taken. An absent field
// keeps the default of LsearchDefLine, and a repeated one replaces the earlier value. The line's
// own end marker stays for parse_header_bytes.
DbResult<LsearchDefLine> parse_def_line(Parser& p, std::span<const std::uint8_t> data, std::size_t line_end) {
  LsearchDefLine line;
  while (!p.at_end_of(line_end)) {
    auto field = p.read_tlv();
    if (!field) return std::move(field).error();
    switch (field->tag) {
      case 0xA0: {
        auto title = p.parse_inner_visible_string();
        if (!title) return std::move(title).error();
        line.title = std::move(title).value();
        break;
      }
      case 0xA1: {
        auto ids = parse_seq_id_list(p, data, field->end);
        if (!ids) return std::move(ids).error();
        line.seqid = std::move(ids).value();
        break;
      }
      case 0xA2: {
        auto taxid = p.parse_inner_integer_i32();
        if (!taxid) return std::move(taxid).error();
        line.taxid = *taxid;
        break;
      }
      case 0xA3:
      case 0xA4:
      case 0xA5: {
        auto values = p.parse_int_sequence(field->end);
        if (!values) return std::move(values).error();
        // Tags [3], [4] and [5] carry the same SEQUENCE OF INTEGER, so only the destination
        // differs.
        auto& target = field->tag == 0xA3 ? line.memberships : field->tag == 0xA4 ? line.links : line.other_info;
        target = std::move(values).value();
        break;
      }
      default:
        if (auto s = p.skip_to(field->end); !s) return std::move(s).error();
        break;
    }
    if (field->indefinite()) {
      if (auto e = p.consume_eoc(); !e) return std::move(e).error();
    }
  }
  return line;
}

}  // namespace

std::string object_id_str(const ObjectId& oid) {
  if (oid.is_id()) return std::to_string(std::get<0>(oid.value));
  return std::get<1>(oid.value);
}

// Gives accession and version as "AB1.2", or the accession alone when there is no version. Without
// an accession the result is empty even if a name is set, so a Swissprot id then prints as "sp||".
std::string textseq_short(const TextseqId& id) {
  if (!id.accession) return {};
  if (!id.accession->empty() && id.version) return fmt::format("{}.{}", *id.accession, *id.version);
  return *id.accession;
}

std::string SeqId::to_fasta_str() const {
  switch (kind) {
    case Kind::Local: return "lcl|" + object_id_str(object) + "|";
    case Kind::Gi: return fmt::format("gi|{}|", gi);
    case Kind::Genbank: return "gb|" + textseq_short(textseq) + "|";
    case Kind::Embl: return "emb|" + textseq_short(textseq) + "|";
    case Kind::Pir: return "pir|" + textseq_short(textseq) + "|";
    case Kind::Swissprot: return "sp|" + textseq_short(textseq) + "|";
    case Kind::Other: return "ref|" + textseq_short(textseq) + "|";
    // The one form with no closing bar: db "LS_ORD_ID" and number 7 give "gnl|LS_ORD_ID|7".
    case Kind::General: return "gnl|" + db + "|" + object_id_str(object);
    case Kind::Ddbj: return "dbj|" + textseq_short(textseq) + "|";
    case Kind::Prf: return "prf|" + textseq_short(textseq) + "|";
    case Kind::Tpg: return "tpg|" + textseq_short(textseq) + "|";
    case Kind::Unknown: return fmt::format("unk|{:#04x}|", unknown_tag);
  }
  return {};
}

// Leaves the position on the first content byte. The returned end is an absolute position, which
// callers pass on as a bound.
DbResult<Parser::Tlv> Parser::read_tlv() {
  if (pos_ >= data_.size()) return DbError::format(kTruncated);
  Tlv tlv;
  tlv.tag = data_[pos_++];
  if (pos_ >= data_.size()) return DbError::format(kTruncated);
  const std::uint8_t first = data_[pos_++];
  // 0x80 announces an indefinite length: the content runs to a 00 00 marker, so the buffer's end
  // serves as the outer limit until at_end_of finds that marker.
  if (first == 0x80) {
    tlv.end = data_.size();
    return tlv;
  }
  std::size_t len = first;
  if (first > 0x80) {
    // Long form: the low seven bits count the length bytes that follow, most significant first. 82
    // 01 2C gives n = 2 and len = 0x012C = 300. The limit of four bytes keeps len below 2^32.
    const std::size_t n = first & 0x7Fu;
    if (n > 4) return DbError::format(fmt::format("longueur ASN.1 long-form invalide : {} octets", n));
    if (data_.size() - pos_ < n) return DbError::format(kTruncated);
    len = 0;
    for (std::size_t i = 0; i < n; ++i) len = (len << 8) | data_[pos_++];
  }
  // Compared with the bytes left, not as pos_ + len, so that the sum cannot wrap. A returned
  // tlv.end therefore lies within the buffer.
  if (len > data_.size() - pos_) {
    return DbError::format(fmt::format("longueur excède le buffer : pos={}, len={}, buf={}", pos_, len, data_.size()));
  }
  tlv.length = len;
  tlv.end = pos_ + len;
  return tlv;
}

// Takes the 00 00 pair that closes an indefinite length. On failure the position stays put and the
// message lists up to two bytes found, such as "[30, 02]", or "[]" at the buffer's end.
DbResult<void> Parser::consume_eoc() {
  if (data_.size() - pos_ >= 2 && data_[pos_] == 0 && data_[pos_ + 1] == 0) {
    pos_ += 2;
    return {};
  }
  std::string found = "[";
  for (std::size_t i = pos_; i < data_.size() && i < pos_ + 2; ++i) {
    if (i > pos_) found += ", ";
    found += fmt::format("{:02X}", data_[i]);
  }
  found += "]";
  return DbError::format(fmt::format("EOC attendu (00 00) à pos {}, trouvé {}", pos_, found));
}

// Serves definite and indefinite lengths with one loop test: true at the bound or before a 00 00
// pair. It only looks ahead, so an indefinite value still needs its marker consumed after the
// loop.
bool Parser::at_end_of(std::size_t end) const {
  if (pos_ >= end) return true;
  return data_.size() - pos_ >= 2 && data_[pos_] == 0 && data_[pos_ + 1] == 0;
}

// Moves to an absolute position, not by a count. The check keeps the position within the buffer,
// which the subtractions data_.size() - pos_ rely on.
DbResult<void> Parser::skip_to(std::size_t end) {
  if (end > data_.size()) return DbError::format(kSkipOutside);
  pos_ = end;
  return {};
}

// Must come after the content has been read to its end; for a definite length there is no marker
// and nothing moves.
DbResult<void> Parser::finish(const Tlv& tlv) {
  if (tlv.indefinite()) return consume_eoc();
  return {};
}

DbResult<std::int64_t> Parser::parse_integer_content_i64(std::size_t end) {
  if (end > data_.size() || end < pos_) return DbError::format(kTakeOutside);
  const std::size_t n = end - pos_;
  if (n > 8) return DbError::format(fmt::format("INTEGER trop large : {} octets", n));
  // No bytes read as 0; returning here also keeps the sign test below from looking at a byte
  // outside the content.
  if (n == 0) return std::int64_t{0};
  // Big-endian two's complement, sign-extended from its first byte.
  std::uint64_t v = (data_[pos_] & 0x80u) ? ~std::uint64_t{0} : 0;
  // The starting value supplies the high bits: FF 38 begins with all ones and gives -200, 00 C8
  // begins with 0 and gives 200. With eight bytes it is shifted out entirely.
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | data_[pos_ + i];
  pos_ = end;
  return static_cast<std::int64_t>(v);
}

DbResult<std::string> Parser::parse_string_content(std::size_t end) {
  if (end > data_.size() || end < pos_) return DbError::format(kTakeOutside);
  const std::string_view raw(reinterpret_cast<const char*>(data_.data() + pos_), end - pos_);
  pos_ = end;
  return base::utf8::decode_lossy(raw);
}

// Reads a complete integer nested in an explicitly tagged field, its end marker included. The
// field's own marker remains for the caller.
DbResult<std::int32_t> Parser::parse_inner_integer_i32() {
  auto tlv = read_tlv();
  if (!tlv) return std::move(tlv).error();
  if (tlv->tag != kTagInteger) return tag_error("INTEGER attendu, trouvé ", tlv->tag);
  auto v = parse_integer_content_i64(tlv->end);
  if (!v) return std::move(v).error();
  if (auto e = finish(*tlv); !e) return std::move(e).error();
  // The low 32 bits, as stored values wider than 32 bits are kept by truncation.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*v)));
}

DbResult<std::string> Parser::parse_inner_visible_string() {
  auto tlv = read_tlv();
  if (!tlv) return std::move(tlv).error();
  if (tlv->tag != kTagVisibleString && tlv->tag != kTagOctetString) {
    return tag_error("VisibleString/OCTET STRING attendu, trouvé ", tlv->tag);
  }
  auto s = parse_string_content(tlv->end);
  if (!s) return s;
  if (auto e = finish(*tlv); !e) return std::move(e).error();
  return s;
}

// The id may be tagged implicitly, with the content straight after 0x80 or 0x81, or explicitly,
// with 0xA0 or 0xA1 around a full value: 80 01 07 and A0 03 02 01 07 both give the number 7.
DbResult<ObjectId> Parser::parse_object_id() {
  auto tlv = read_tlv();
  if (!tlv) return std::move(tlv).error();
  ObjectId result;
  switch (tlv->tag) {
    case 0x80: {
      auto v = parse_integer_content_i64(tlv->end);
      if (!v) return std::move(v).error();
      result = ObjectId::id(*v);
      break;
    }
    case 0x81: {
      auto s = parse_string_content(tlv->end);
      if (!s) return std::move(s).error();
      result = ObjectId::str(std::move(s).value());
      break;
    }
    case 0xA0: {
      auto inner = read_tlv();
      if (!inner) return std::move(inner).error();
      if (inner->tag != kTagInteger) {
        return tag_error("Object-id::id EXPLICIT : attendu INTEGER (0x02), trouvé ", inner->tag);
      }
      auto v = parse_integer_content_i64(inner->end);
      if (!v) return std::move(v).error();
      if (auto e = finish(*inner); !e) return std::move(e).error();
      result = ObjectId::id(*v);
      break;
    }
    case 0xA1: {
      auto inner = read_tlv();
      if (!inner) return std::move(inner).error();
      if (inner->tag != kTagVisibleString && inner->tag != kTagOctetString) {
        return tag_error("Object-id::str EXPLICIT : attendu VisibleString (0x1A) ou OCTET STRING (0x04), trouvé ",
                         inner->tag);
      }
      auto s = parse_string_content(inner->end);
      if (!s) return std::move(s).error();
      if (auto e = finish(*inner); !e) return std::move(e).error();
      result = ObjectId::str(std::move(s).value());
      break;
    }
    default:
      return tag_error("Object-id : tag inattendu ", tlv->tag);
  }
  if (auto e = finish(*tlv); !e) return std::move(e).error();
  return result;
}

// Reads the SEQUENCE of an accession-style id; `enclosing_end` limits it when its own length is
// indefinite. No field is required, so those absent stay unset.
DbResult<TextseqId> Parser::parse_textseq_id(std::size_t enclosing_end) {
  auto seq = read_tlv();
  if (!seq) return std::move(seq).error();
  if (seq->tag != kTagSequence) return tag_error("Textseq-id : attendu SEQUENCE, trouvé ", seq->tag);
  TextseqId id;
  const std::size_t stop = std::min(seq->end, enclosing_end);
  while (!at_end_of(stop)) {
    auto field = read_tlv();
    if (!field) return std::move(field).error();
    if (field->tag >= 0xA0 && field->tag <= 0xA2) {
      auto s = parse_inner_visible_string();
      if (!s) return std::move(s).error();
      auto& target = field->tag == 0xA0 ? id.name : field->tag == 0xA1 ? id.accession : id.release;
      target = std::move(s).value();
    } else if (field->tag == 0xA3) {
      auto v = parse_inner_integer_i32();
      if (!v) return std::move(v).error();
      id.version = *v;
    } else if (auto s = skip_to(field->end); !s) {
      return std::move(s).error();
    }
    if (auto e = finish(*field); !e) return std::move(e).error();
  }
  if (auto e = finish(*seq); !e) return std::move(e).error();
  return id;
}

// Collects the integers in stored order. An element of another type with a definite length is
// skipped, so the result can hold fewer values than the sequence has elements.
DbResult<std::vector<std::int64_t>> Parser::parse_int_sequence(std::size_t field_end) {
  auto seq = read_tlv();
  if (!seq) return std::move(seq).error();
  if (seq->tag != kTagSequence) return tag_error("SEQUENCE OF INTEGER : tag inattendu ", seq->tag);
  std::vector<std::int64_t> values;
  const std::size_t stop = std::min(seq->end, field_end);
  while (!at_end_of(stop)) {
    auto child = read_tlv();
    if (!child) return std::move(child).error();
    if (child->tag == kTagInteger) {
      auto v = parse_integer_content_i64(child->end);
      if (!v) return std::move(v).error();
      values.push_back(*v);
    } else if (auto s = skip_to(child->end); !s) {
      return std::move(s).error();
    }
    if (auto e = finish(*child); !e) return std::move(e).error();
  }
  if (auto e = finish(*seq); !e) return std::move(e).error();
  return values;
}

// Expects the set's SEQUENCE at the first byte. An empty set (30 00) gives no lines and no error,
// while an empty buffer fails in read_tlv.
DbResult<std::vector<LsearchDefLine>> parse_header_bytes(std::span<const std::uint8_t> bytes) {
  Parser p(bytes);
  auto set = p.read_tlv();
  if (!set) return std::move(set).error();
  if (set->tag != kTagSequence) return tag_error("Lsearch-def-line-set : attendu SEQUENCE (0x30), trouvé ", set->tag);
  std::vector<LsearchDefLine> lines;
  while (!p.at_end_of(set->end)) {
    auto line_tlv = p.read_tlv();
    if (!line_tlv) return std::move(line_tlv).error();
    if (line_tlv->tag != kTagSequence) return tag_error("Lsearch-def-line : attendu SEQUENCE, trouvé ", line_tlv->tag);
    auto line = parse_def_line(p, bytes, line_tlv->end);
    if (!line) return std::move(line).error();
    if (line_tlv->indefinite()) {
      if (auto e = p.consume_eoc(); !e) return std::move(e).error();
    }
    lines.push_back(std::move(line).value());
  }
  if (set->indefinite()) {
    if (auto e = p.consume_eoc(); !e) return std::move(e).error();
  }
  return lines;
}

DbResult<std::vector<LsearchDefLine>> parse_header(const SeqDbVol& vol, std::uint32_t oid) {
  // With no sequences, 0 is reported as the last number, since 0 - 1 would wrap to 4294967295.
  if (oid >= vol.num_seqs) return DbError::oid_out_of_range(oid, vol.num_seqs == 0 ? 0 : vol.num_seqs - 1);
  // A header is delimited by its own offset and the next one, so entry oid + 1 must exist too.
  // Widening first keeps that sum from wrapping.
  const bool entries = std::size_t{oid} + 1 < vol.header_offsets.size();
  const std::uint32_t start = entries ? vol.header_offsets[oid] : 0;
  const std::uint32_t end = entries ? vol.header_offsets[oid + 1] : 0;
  // start > end is refused before the subtraction below; equal offsets pass, then fail in read_tlv
  // on an empty buffer.
  if (!entries || start > end || end > vol.header_data.size()) {
    return DbError::format(fmt::format("offsets header invalides pour OID {} : start={}, end={}, données={} octets",
                                       oid, start, end, vol.header_data.size()));
  }
  return parse_header_bytes(std::span<const std::uint8_t>(vol.header_data.data() + start, end - start));
}

}  // namespace orvan::search::db
