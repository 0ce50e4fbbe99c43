/*
 * Checks the writer and parser of sequence header records, which are nested tag-length-value
 * elements in ASN.1 BER. Small helpers build records from the inside out, and the parser's result
 * is compared by field, by the text form of its ids, or by its exact error message. Writer tests
 * pin the bytes first, because later tests build much of their input with the same writer. The
 * last test reaches the parser through a volume and its offset array instead of a plain buffer.
 */
#include "orvan/search/db/header.hpp"

#include <gtest/gtest.h>

#include "db_test_util.hpp"
#include "orvan/search/db/header_writer.hpp"

namespace orvan::search::db {
namespace {

using namespace testing;

// Lengths come from the writer under test, so a break in write_tlv also shows up in the parser
// tests. Records with a bad length are spelled out as raw bytes instead.
Bytes tlv(std::uint8_t tag, const Bytes& content) { return write_tlv(tag, content); }
// The same element in the indefinite form: length byte 0x80 and an end-of-contents marker.
Bytes itlv(std::uint8_t tag, const Bytes& content) { return cat({Bytes{tag, 0x80}, content, Bytes{0, 0}}); }

// The failed expectation doesn't stop the test, so a record that parses after all returns an empty
// string and error() is not called on a success.
std::string error_of(const Bytes& record) {
  auto r = parse_header_bytes(record);
  EXPECT_FALSE(r.ok());
  return r.ok() ? std::string() : r.error().message();
}

// A set of one definition line holding `fields`.
Bytes one_line(const Bytes& fields) { return tlv(0x30, tlv(0x30, fields)); }
// The id list is field 1 of a definition line: tag 0xA1 around a SEQUENCE that can hold several
// ids.
Bytes seqid_field(const Bytes& ids) { return tlv(0xA1, tlv(0x30, ids)); }

TEST(HeaderWriter, OrdinalSeqIdAndIntegers) {
  // Each length covers everything nested in it. The name takes 2 + 9 = 11 bytes (0x0B), its field
  // 13 and the number's field 7, so the SEQUENCE holds 20 (0x14) and the outer tag 22 (0x16).
  const Bytes expected = cat({Bytes{0xAA, 0x16, 0x30, 0x14, 0xA0, 0x0B, 0x1A, 0x09}, bytes_of("LS_ORD_ID"),
                              Bytes{0xA1, 0x05, 0xA0, 0x03, 0x02, 0x01, 0x00}});
  EXPECT_EQ(encode_seq_id_general_ls_ord_id(0), expected);
  EXPECT_EQ(encode_integer_content(0), (Bytes{0x00}));
  EXPECT_EQ(encode_integer_content(127), (Bytes{0x7F}));
  // INTEGER contents are signed, so a value whose top bit is set needs a leading zero byte. A lone
  // 0x80 would read back as -128.
  EXPECT_EQ(encode_integer_content(128), (Bytes{0x00, 0x80}));
  EXPECT_EQ(encode_integer_content(65535), (Bytes{0x00, 0xFF, 0xFF}));
  EXPECT_EQ(encode_integer_content(0x80000000u), (Bytes{0x00, 0x80, 0x00, 0x00, 0x00}));
}

TEST(HeaderWriter, LengthForms) {
  struct Case {
    std::size_t n;
    Bytes head;
  };
  // Up to 127 the length is a single byte. Beyond that, the first byte is 0x80 plus the number of
  // length bytes that follow, so 256 is 82 01 00. The cases sit on both sides of the points where
  // the form grows.
  const Case cases[] = {{0, {0x04, 0x00}},
                        {127, {0x04, 0x7F}},
                        {128, {0x04, 0x81, 0x80}},
                        {255, {0x04, 0x81, 0xFF}},
                        {256, {0x04, 0x82, 0x01, 0x00}},
                        {65536, {0x04, 0x83, 0x01, 0x00, 0x00}}};
  for (const auto& c : cases) {
    const auto out = write_tlv(0x04, Bytes(c.n, 'x'));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.head.size())), c.head) << c.n;
    EXPECT_EQ(out.size(), c.head.size() + c.n);
    // Whatever the length form, the reader takes the whole string back.
    Parser p(out);
    auto s = p.parse_inner_visible_string();
    ASSERT_TRUE(s.ok()) << s.error().message();
    EXPECT_EQ(s->size(), c.n);
  }
}

TEST(Header, WrittenRecordsReadBack) {
  // Ordinal 300 needs two content bytes, 01 2C, so this also covers a multi-byte number on the way
  // back.
  auto ord = parse_header_bytes(encode_lsearch_def_line_set_with_seqid("a title", encode_seq_id_general_ls_ord_id(300)));
  ASSERT_TRUE(ord.ok()) << ord.error().message();
  ASSERT_EQ(ord->size(), 1u);
  EXPECT_EQ((*ord)[0].title, "a title");
  ASSERT_EQ((*ord)[0].seqid.size(), 1u);
  EXPECT_EQ((*ord)[0].seqid[0].to_fasta_str(), "gnl|LS_ORD_ID|300");

  auto local = parse_header_bytes(encode_lsearch_def_line_set_single("t", "q1"));
  ASSERT_TRUE(local.ok());
  EXPECT_EQ((*local)[0].seqid[0].to_fasta_str(), "lcl|q1|");
  // The writer adds no taxonomy id here, and the parser must report that as absent, not as 0.
  EXPECT_FALSE((*local)[0].taxid.has_value());
}

TEST(Header, SeqIdKindsAndTheirText) {
  // Field 1 is the accession and field 3 the version, which the text form joins with a dot as X.2.
  const Bytes textseq_x2 = tlv(0x30, cat({tlv(0xA1, tlv(0x1A, bytes_of("X"))), tlv(0xA3, tlv(0x02, {2}))}));
  const Bytes textseq_x = tlv(0x30, tlv(0xA1, tlv(0x1A, bytes_of("X"))));
  // Only the name, field 0, is present. It does not stand in for the accession, so the text is
  // "gb||".
  const Bytes textseq_none = tlv(0x30, tlv(0xA0, tlv(0x1A, bytes_of("name"))));
  struct Case {
    Bytes id;
    std::string text;
  };
  // The outer tag picks the prefix. A local id can come in two shapes: 0x80 and 0x81 hold the
  // value directly, while 0xA0 and 0xA1 wrap a complete INTEGER or string element. Numbers are
  // signed and big-endian, so FF is -1, 01 00 is 256 and 30 39 is 0x3039 = 12345. A tag the parser
  // doesn't know still yields an id, with the tag in its text, instead of an error.
  const Case cases[] = {
      {tlv(0xA0, tlv(0x81, bytes_of("s"))), "lcl|s|"},
      {tlv(0xA0, tlv(0xA1, tlv(0x1A, bytes_of("s")))), "lcl|s|"},
      {tlv(0xA0, tlv(0x80, {0xFF})), "lcl|-1|"},
      {tlv(0xA0, tlv(0xA0, tlv(0x02, {0x01, 0x00}))), "lcl|256|"},
      {tlv(0x8B, {0x30, 0x39}), "gi|12345|"},
      {tlv(0xA4, textseq_x2), "gb|X.2|"},
      {tlv(0xA4, textseq_x), "gb|X|"},
      {tlv(0xA4, textseq_none), "gb||"},
      {tlv(0xA5, textseq_x2), "emb|X.2|"},
      {tlv(0xA6, textseq_x), "pir|X|"},
      {tlv(0xA7, textseq_x), "sp|X|"},
      {tlv(0xA9, textseq_x2), "ref|X.2|"},
      {tlv(0xAC, textseq_x), "dbj|X|"},
      {tlv(0xAD, textseq_x), "prf|X|"},
      {tlv(0xAF, textseq_x), "tpg|X|"},
      {tlv(0xAA, tlv(0x30, tlv(0xA0, tlv(0x1A, bytes_of("DB"))))), "gnl|DB|"},
      {tlv(0xB3, {1, 2, 3}), "unk|0xb3|"},
  };
  for (const auto& c : cases) {
    auto r = parse_header_bytes(one_line(seqid_field(c.id)));
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message();
    ASSERT_EQ((*r)[0].seqid.size(), 1u);
    EXPECT_EQ((*r)[0].seqid[0].to_fasta_str(), c.text);
  }
  auto unknown = parse_header_bytes(one_line(seqid_field(tlv(0xB3, {1, 2, 3}))));
  // The raw bytes are the element's content alone, without tag 0xB3 or its length byte.
  EXPECT_EQ((*unknown)[0].seqid[0].raw, (Bytes{1, 2, 3}));
}

TEST(Header, IndefiniteFormReadsLikeDefinite) {
  const Bytes definite = one_line(cat({tlv(0xA0, tlv(0x1A, bytes_of("T"))),
                                       seqid_field(tlv(0xA0, tlv(0x81, bytes_of("id")))),
                                       tlv(0xA2, tlv(0x02, {0x09})), tlv(0xA3, tlv(0x30, tlv(0x02, {0x05})))}));
  // The same fields in the same order, with each wrapper in the indefinite form. Strings and
  // integers keep a definite length, because BER allows the other form only for constructed
  // elements.
  const Bytes indefinite =
      itlv(0x30, itlv(0x30, cat({itlv(0xA0, tlv(0x1A, bytes_of("T"))),
                                 itlv(0xA1, itlv(0x30, itlv(0xA0, tlv(0x81, bytes_of("id"))))),
                                 itlv(0xA2, tlv(0x02, {0x09})), itlv(0xA3, itlv(0x30, tlv(0x02, {0x05})))})));
  auto a = parse_header_bytes(definite);
  auto b = parse_header_bytes(indefinite);
  ASSERT_TRUE(a.ok()) << a.error().message();
  ASSERT_TRUE(b.ok()) << b.error().message();
  // Compares the full parsed lists, so a field that only one form fills in would fail here.
  EXPECT_EQ(*a, *b);
  EXPECT_EQ((*a)[0].taxid, 9);
  EXPECT_EQ((*a)[0].memberships, (std::vector<std::int64_t>{5}));
}

TEST(Header, UnknownFieldsSkippedTrailingBytesIgnoredRepeatsReplace) {
  // Field 0xA7 is unknown and skipped, the second title replaces the first, and the OCTET STRING
  // between the two link numbers is passed over. DE AD lies after the outer SEQUENCE, where the
  // parser no longer looks.
  const Bytes rec = cat({one_line(cat({tlv(0xA7, {1, 2}), tlv(0xA0, tlv(0x1A, bytes_of("first"))),
                                       tlv(0xA0, tlv(0x1A, bytes_of("second"))),
                                       tlv(0xA4, tlv(0x30, cat({tlv(0x02, {1}), tlv(0x04, {}), tlv(0x02, {2})}))),
                                       tlv(0xA5, tlv(0x30, {})), tlv(0xA2, tlv(0x02, {0x01, 0, 0, 0, 0x05}))})),
                         Bytes{0xDE, 0xAD}});
  auto r = parse_header_bytes(rec);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ((*r)[0].title, "second");
  EXPECT_EQ((*r)[0].links, (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE((*r)[0].other_info.empty());
  EXPECT_EQ((*r)[0].taxid, 5);  // low 32 bits of a 5-byte INTEGER
}

TEST(Header, ParseErrors) {
  // Each message begins with this prefix, so the cases list only what follows it.
  const std::string fmt = "Format de fichier invalide : ";
  struct Case {
    Bytes rec;
    std::string message;
  };
  // Positions count from the start of the record. In 30 05 30, tag and length end at 2, and 2 + 5
  // exceeds the 3 bytes present. In the case with 30 0A, the two SEQUENCE heads take 0 to 3, A0 80
  // takes 4 and 5, and the string 6 to 8, so the end marker is due at 9. The indefinite INTEGER
  // has its head at 6 and 7 and takes both bytes left, so the marker is missed at 10. With nine
  // bytes left, the size check fails first.
  const Case cases[] = {
      {{}, "buffer ASN.1 tronqué"},
      {{0x30}, "buffer ASN.1 tronqué"},
      {{0x31, 0x00}, "Lsearch-def-line-set : attendu SEQUENCE (0x30), trouvé 0x31"},
      {tlv(0x30, tlv(0x04, {})), "Lsearch-def-line : attendu SEQUENCE, trouvé 0x04"},
      {{0x30, 0x85, 1, 2, 3, 4, 5}, "longueur ASN.1 long-form invalide : 5 octets"},
      {{0x30, 0x82, 0x01}, "buffer ASN.1 tronqué"},
      {{0x30, 0x05, 0x30}, "longueur excède le buffer : pos=2, len=5, buf=3"},
      {one_line(tlv(0xA2, tlv(0x02, Bytes(9, 1)))), "INTEGER trop large : 9 octets"},
      {one_line(tlv(0xA2, tlv(0x04, {1}))), "INTEGER attendu, trouvé 0x04"},
      {one_line(tlv(0xA0, tlv(0x0C, {}))), "VisibleString/OCTET STRING attendu, trouvé 0x0C"},
      {one_line(tlv(0xA3, tlv(0x31, {}))), "SEQUENCE OF INTEGER : tag inattendu 0x31"},
      {one_line(tlv(0xA1, tlv(0x31, {}))), "seqid : attendu SEQUENCE OF, trouvé 0x31"},
      {one_line(seqid_field(tlv(0xA0, tlv(0xA0, tlv(0x04, {}))))),
       "Object-id::id EXPLICIT : attendu INTEGER (0x02), trouvé 0x04"},
      {one_line(seqid_field(tlv(0xA0, tlv(0xA1, tlv(0x02, {}))))),
       "Object-id::str EXPLICIT : attendu VisibleString (0x1A) ou OCTET STRING (0x04), trouvé 0x02"},
      {one_line(seqid_field(tlv(0xA0, tlv(0x82, {})))), "Object-id : tag inattendu 0x82"},
      {one_line(seqid_field(tlv(0xA4, tlv(0x31, {})))), "Textseq-id : attendu SEQUENCE, trouvé 0x31"},
      {one_line(seqid_field(tlv(0xAA, tlv(0x31, {})))), "Dbtag : attendu SEQUENCE, trouvé 0x31"},
      {one_line(cat({Bytes{0xA0, 0x80}, tlv(0x1A, {'x'}), Bytes{0x30, 0x0A}})),
       "EOC attendu (00 00) à pos 9, trouvé [30, 0A]"},
      {{0x30, 0x80, 0x30, 0x00}, "EOC attendu (00 00) à pos 4, trouvé []"},
      // A primitive element in the indefinite form takes the rest of the record.
      {one_line(tlv(0xA2, Bytes{0x02, 0x80, 1, 2})), "EOC attendu (00 00) à pos 10, trouvé []"},
      {one_line(tlv(0xA2, cat({Bytes{0x02, 0x80}, Bytes(9, 1)}))), "INTEGER trop large : 9 octets"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.rec), fmt + c.message);
}

TEST(Header, IntegerContents) {
  struct Case {
    Bytes content;
    std::int64_t value;
  };
  // The first byte gives the sign, so 80 00 is -32768 but 00 80 is 128. Empty content counts as 0,
  // and eight bytes is the longest form that fits.
  const Case cases[] = {{{}, 0}, {{0xFF}, -1}, {{0x7F}, 127}, {{0x00, 0x80}, 128}, {{0x80, 0x00}, -32768},
                        {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, INT64_MAX}};
  for (const auto& c : cases) {
    // The parser starts on the content itself, with no tag or length before it, so the caller
    // passes the size.
    Parser p(c.content);
    auto v = p.parse_integer_content_i64(c.content.size());
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(*v, c.value);
  }
}

TEST(Header, ByOidChecksRangeAndOffsets) {
  SeqDbVol vol;
  vol.num_seqs = 2;
  const auto rec = encode_lsearch_def_line_set_single("t", "x");
  vol.header_data = rec;
  // Entry i runs from offset i to offset i + 1. OID 0 covers the whole record, while OID 1 starts
  // where the data stops and claims to end at 500.
  vol.header_offsets = {0, static_cast<std::uint32_t>(rec.size()), 500};
  EXPECT_TRUE(parse_header(vol, 0).ok());
  // The OID is checked against num_seqs before the offsets are used, so 2 gives a range error
  // although a third offset exists.
  EXPECT_EQ(parse_header(vol, 2).error().message(), "OID hors limites : 2 (max 1)");
  EXPECT_EQ(parse_header(vol, 1).error().message(),
            "Format de fichier invalide : offsets header invalides pour OID 1 : start=" + std::to_string(rec.size()) +
                ", end=500, données=" + std::to_string(rec.size()) + " octets");
  // A volume opened without its header file has no header data at all.
  SeqDbVol bare;
  bare.num_seqs = 1;
  // An empty slice from 0 to 0 passes the offset check, so the error comes from the parser, as for
  // the empty record in ParseErrors.
  bare.header_offsets = {0, 0};
  EXPECT_EQ(parse_header(bare, 0).error().message(), "Format de fichier invalide : buffer ASN.1 tronqué");
}

}  // namespace
}  // namespace orvan::search::db
