// Volume sequences by id, the BER decoder on hand-made bytes, and definition lines.
#include "orvan/protscan/volume.hpp"

#include <gtest/gtest.h>

#include "orvan/protscan/io.hpp"
#include "test_files.hpp"

namespace orvan::protscan {
namespace {

using Bytes = std::vector<std::uint8_t>;

class VolumeFile : public testing::TempDir {};

TEST_F(VolumeFile, SequencesByOrdinalId) {
  // The file is eight bytes long, with zero bytes separating the sequences. Sequence i runs from
  // offset i up to, but not including, the separator just before offset i + 1: the first takes
  // bytes 1 to 3 and the second byte 5.
  write_bytes(path("v.psq"), {0, 'M', 'K', 'L', 0, 'A', 0, 0});
  // Four sequences need five offsets. The last one, 20, lies beyond the file on purpose.
  LsearchDb db{4, {1, 5, 7, 8, 20}, path("v.psq")};
  EXPECT_EQ(db.sequence(0), (Bytes{'M', 'K', 'L'}));
  EXPECT_EQ(db.sequence(1), (Bytes{'A'}));
  EXPECT_TRUE(db.sequence(2).empty());  // only the separator
  try {
    // Ids run from 0 to 3. The "max" in the message is the sequence count, not the last valid id.
    db.sequence(4);
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::Format);
    EXPECT_EQ(e.payload(), "OID 4 out of range (max 4)");
  }
  try {
    db.sequence(3);  // runs past the end of the file
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::Io);
  }
  // Id 2 is below the stated count of 3 but has no offsets, so the table's own length must be
  // checked too.
  LsearchDb short_offsets{3, {1, 5}, path("v.psq")};
  EXPECT_THROW(short_offsets.sequence(2), IoError);
  // Naming a file that does not exist is no error until a sequence is read.
  LsearchDb missing{1, {0, 4}, path("none.psq")};
  try {
    missing.sequence(0);
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::Io);
  }
  // The extension is added after the existing one, not put in its place.
  EXPECT_EQ(path_with_ext("db.faa", "pin"), "db.faa.pin");
}

TEST(Ber, WellFormedElements) {
  // 0x30 splits into class 0, the constructed bit 0x20 and tag 16. Its length of 3 covers the
  // integer element 02 01 05.
  auto nodes = asn::decode(Bytes{0x30, 0x03, 0x02, 0x01, 0x05});
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].tag, 16u);
  EXPECT_TRUE(nodes[0].constructed);
  EXPECT_EQ(nodes[0].cls, 0);
  ASSERT_EQ(nodes[0].children.size(), 1u);
  EXPECT_EQ(nodes[0].children[0].tag, 2u);
  EXPECT_EQ(nodes[0].children[0].content, Bytes{5});
  // Length 0x80 means the content runs up to a pair of zero bytes. That pair ends the element and
  // is not listed as a child.
  nodes = asn::decode(Bytes{0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00});
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].children.size(), 1u);
  // A long tag (128, context-specific, constructed) holding a primitive with a long length.
  nodes = asn::decode(Bytes{0xBF, 0x81, 0x00, 0x04, 0x04, 0x81, 0x01, 0x41});
  ASSERT_EQ(nodes.size(), 1u);
  // The low five bits of 0xBF are all set, so the tag number follows in groups of seven bits: 0x81
  // 0x00 is 1 * 128 + 0. The top two bits give class 2.
  EXPECT_EQ(nodes[0].tag, 128u);
  EXPECT_EQ(nodes[0].cls, 2);
  EXPECT_EQ(nodes[0].children[0].as_string(), "A");
  // A child that is absent gives a null pointer, not an exception.
  EXPECT_EQ(nodes[0].context_child(3), nullptr);
}

TEST(Ber, EveryKindOfDamage) {
  using K = asn::DecodeError::Kind;
  struct Case {
    Bytes bytes;
    K kind;
    const char* text;
  };
  // Several cases sit on either side of a limit. Five continuation bytes make a tag too large,
  // while four merely run out of data. Nine length bytes are too many, while eight are read, and
  // their value of 2^64 - 1 would wrap if an offset were added before the bounds check. In the
  // third case the parent's three bytes hold only half of the inner element's end marker.
  const std::vector<Case> cases{
      {{0x04, 0x80, 0x00, 0x00}, K::IndefinitePrimitive, "indefinite length used for primitive value"},
      {{0x30, 0x04, 0x02, 0x01, 0x05}, K::ContentExceedsBuffer, "content length exceeds buffer"},
      {{0x30, 0x03, 0x30, 0x80, 0x00, 0x00},
       K::ConstructedNotConsumed,
       "constructed element did not consume its content"},
      {{0x30, 0x04, 0x02, 0x01, 0x05, 0x00}, K::UnexpectedEnd, "unexpected end of buffer (length)"},
      {{0x1F, 0x81, 0x82, 0x83, 0x84, 0x85}, K::TagTooLarge, "tag number is excessively large"},
      {{0x1F, 0x81, 0x82, 0x83, 0x84}, K::UnexpectedEnd, "unexpected end of buffer (long tag)"},
      {{0x1F, 0x81}, K::UnexpectedEnd, "unexpected end of buffer (long tag)"},
      {{0x04, 0x89}, K::LengthTooLong, "length uses more bytes than supported"},
      {{0x04, 0x82, 0x01}, K::UnexpectedEnd, "unexpected end of buffer (long length)"},
      {{0x04, 0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       K::ContentExceedsBuffer,
       "content length exceeds buffer"},
      // An inner element whose length byte lies past the one-byte content of its parent.
      {{0x30, 0x01, 0x04, 0x05, 0xAA}, K::ContentExceedsBuffer, "content length exceeds buffer"},
  };
  for (const Case& c : cases) {
    try {
      asn::decode(c.bytes);
      // Reached when nothing was thrown; it records the failure and lets the remaining cases run.
      ADD_FAILURE() << c.text;
    } catch (const asn::DecodeError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.text;
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

// A definite-length element: tag byte, one length byte, content.
Bytes el(std::uint8_t tag, const Bytes& content) {
  // The content must stay below 128 bytes, since a length byte with its top bit set has another
  // meaning.
  Bytes out{tag, static_cast<std::uint8_t>(content.size())};
  out.insert(out.end(), content.begin(), content.end());
  return out;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(DefLines, FieldsIdentifiersAndPrimaryId) {
  const Bytes title = el(0xA0, el(0x1A, {'b', 'l', 'a', 'I'}));
  // [1] holding a sequence of identifiers: gi (tag 11) = 42, and an accession (tag 10 -> kind 7)
  // with [1] text, [3] version, then a bad 9-byte integer in [3] list.
  const Bytes gi = el(0xAB, el(0x02, {0x2A}));
  const Bytes acc = el(0xAA, el(0x30, cat({el(0xA1, el(0x1A, {'W', 'P', '1'})), el(0xA3, el(0x02, {0x02}))})));
  const Bytes ids = el(0xA1, el(0x30, cat({gi, acc})));
  // Integers are signed, so the single byte 0xFF is -1.
  const Bytes tag2 = el(0xA2, el(0x02, {0xFF}));
  // 01 00 is 256. The nine-byte integer does not fit 64 bits and is left out of the list without
  // failing the line.
  const Bytes tag3 = el(0xA3, el(0x30, cat({el(0x02, {0x01, 0x00}), el(0x02, Bytes(9, 1))})));
  const Bytes line = el(0x30, cat({title, ids, tag2, tag3}));
  // The outer sequence is the set and the inner one a line, so one line comes back.
  const auto lines = parse_def_line_set(el(0x30, line));
  ASSERT_EQ(lines.size(), 1u);
  const LsearchDefLine& d = lines[0];
  EXPECT_EQ(d.title, "blaI");
  ASSERT_EQ(d.seq_ids.size(), 2u);
  EXPECT_EQ(d.seq_ids[0].kind, 2);
  EXPECT_EQ(d.seq_ids[0].number, 42);
  // A numeric identifier also carries its number as text.
  EXPECT_EQ(d.seq_ids[0].text, "42");
  EXPECT_EQ(d.seq_ids[1].kind, 7);
  EXPECT_EQ(d.seq_ids[1].text, "WP1");
  EXPECT_EQ(d.seq_ids[1].version, 2);
  EXPECT_EQ(d.tag2_value, -1);
  EXPECT_EQ(d.tag3_values, std::vector<std::int64_t>{256});
  // The accession is preferred although the gi comes first in the list.
  EXPECT_EQ(d.primary_id()->kind, 7);
  EXPECT_FALSE(LsearchDefLine{}.primary_id().has_value());
  EXPECT_TRUE(parse_def_line_set(Bytes{}).empty());
  // Two top-level elements: each is one line.
  EXPECT_EQ(parse_def_line_set(cat({line, line})).size(), 2u);
  // The header promises five bytes and none follow. Such damage throws, whereas empty input just
  // gives no lines.
  EXPECT_THROW(parse_def_line_set(Bytes{0x30, 0x05}), AsnDecodeError);
}

}  // namespace
}  // namespace orvan::protscan
