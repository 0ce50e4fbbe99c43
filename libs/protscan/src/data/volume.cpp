// Sequences of a protein volume, the BER decoder and the definition-line reader.
#include "orvan/protscan/volume.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orvan/base/utf8.hpp"
#include "orvan/protscan/io.hpp"

namespace orvan::protscan {

// Reads one sequence's bytes from a volume file by its offsets, and separately turns BER-encoded
// definition lines into records. For the latter, decode() builds a tree of nodes,
// parse_def_line_set() finds the lines in it, and parse_def_line() sorts their fields by tag
// number. primary_id() then picks the preferred identifier of a line. Bad ids and read failures
// raise IoError, and malformed BER raises DecodeError, while a field that is well-formed but
// unreadable is mostly left unset.
std::vector<std::uint8_t> LsearchDb::sequence(std::uint32_t id) const {
  if (id >= count)
    throw IoError(IoError::Kind::Format,
                  "OID " + std::to_string(id) + " out of range (max " + std::to_string(count) + ")");
  // A volume whose offset list is short is refused rather than read past.
  if (offsets.size() < static_cast<std::size_t>(id) + 2)
    throw IoError(IoError::Kind::Format, "OID " + std::to_string(id) + " has no offsets");
  const std::uint32_t start = offsets[id], end = offsets[id + 1];
  int fd;
  try {
    fd = base::open_input_descriptor(sequence_path, base::InputReads::repeatedly);
  } catch (const base::InputError& e) {
    throw IoError(IoError::Kind::Io, sequence_path + ": " + e.reason);
  }
  // The last byte before the next offset is not part of the result: offsets 1 and 6 span 5 bytes
  // and yield 4. Reversed or equal offsets yield an empty sequence.
  const std::uint32_t span = end < start ? 0 : end - start;
  std::vector<std::uint8_t> out(span < 2 ? 0 : span - 1);
  std::size_t done = 0;
  // pread may return fewer bytes than asked, so the loop goes on from `done`; an interrupted call
  // is retried, and end of file before the buffer is full is an error.
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(start + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reason is taken before close(), which may change errno.
      const std::string why = n < 0 ? std::strerror(errno) : "failed to fill whole buffer";
      ::close(fd);
      throw IoError(IoError::Kind::Io, why);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return out;
}

std::string path_with_ext(const std::string& base, const std::string& extension) { return base + "." + extension; }

namespace asn {

namespace {

std::string display(DecodeError::Kind kind, const std::string& item) {
  switch (kind) {
    case DecodeError::Kind::UnexpectedEnd:
      return "unexpected end of buffer (" + item + ")";
    case DecodeError::Kind::TagTooLarge:
      return "tag number is excessively large";
    case DecodeError::Kind::LengthTooLong:
      return "length uses more bytes than supported";
    case DecodeError::Kind::ContentExceedsBuffer:
      return "content length exceeds buffer";
    case DecodeError::Kind::IndefinitePrimitive:
      return "indefinite length used for primitive value";
    case DecodeError::Kind::ConstructedNotConsumed:
      return "constructed element did not consume its content";
  }
  return {};
}

using Bytes = std::span<const std::uint8_t>;

// Decodes [p, e) into `out`; returns the position where the range ended.
std::size_t decode_range(Bytes buf, std::size_t p, std::size_t e, bool indefinite, std::vector<Node>& out) {
  using K = DecodeError::Kind;
  while (p < e) {
    // Two zero bytes close an element of indefinite length; the returned position is just after
    // them.
    if (indefinite && buf.size() - p >= 2 && buf[p] == 0 && buf[p + 1] == 0) return p + 2;
    if (p >= buf.size()) throw DecodeError(K::UnexpectedEnd, "tag");
    const std::uint8_t id = buf[p++];
    Node node;
    // The top two bits of the identifier are the class, the next is the constructed flag and the
    // low five are the tag number, where 31 announces a long tag.
    node.cls = static_cast<std::uint8_t>(id >> 6);
    node.constructed = (id & 0x20) != 0;
    node.tag = id & 0x1F;
    if (node.tag == 31) {
      node.tag = 0;
      for (int k = 0;; ++k) {
        if (p >= buf.size()) throw DecodeError(K::UnexpectedEnd, "long tag");
        const std::uint8_t b = buf[p++];
        // Seven bits per byte, highest first, for as long as bit 7 is set: 0x81 0x00 gives 1*128 +
        // 0 = 128. A fourth byte that still asks for another is refused, which keeps the number
        // within 28 bits.
        node.tag = (node.tag << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
        if (k == 3) throw DecodeError(p < buf.size() ? K::TagTooLarge : K::UnexpectedEnd, "long tag");
      }
    }
    if (p >= buf.size()) throw DecodeError(K::UnexpectedEnd, "length");
    const std::uint8_t lb = buf[p++];
    bool indefinite_len = false;
    std::uint64_t len = 0;
    if (lb < 0x80) {
      len = lb;
    } else if (lb == 0x80) {
      indefinite_len = true;
    } else if (lb <= 0x88) {
      const std::size_t n = lb & 0x7F;
      if (buf.size() - p < n) throw DecodeError(K::UnexpectedEnd, "long length");
      // Long form: the low bits of the first byte count the big-endian length bytes that follow,
      // so 0x82 0x01 0x00 means 256. At most eight bytes fit into `len`.
      for (std::size_t k = 0; k < n; ++k) len = (len << 8) | buf[p++];
    } else {
      throw DecodeError(K::LengthTooLong);
    }
    // The header of an inner element may end past its enclosing element (p > e): its content
    // lies outside the element, and past the buffer too (found by fuzzing).
    if (!indefinite_len && (p > e || len > e - p)) throw DecodeError(K::ContentExceedsBuffer);
    if (!node.constructed) {
      if (indefinite_len) throw DecodeError(K::IndefinitePrimitive);
      node.content.assign(buf.begin() + static_cast<std::ptrdiff_t>(p),
                          buf.begin() + static_cast<std::ptrdiff_t>(p + len));
      p += len;
    } else if (indefinite_len) {
      p = decode_range(buf, p, e, true, node.children);
    } else {
      const std::size_t end = p + len;
      // The end marker of a nested indefinite element can start on the last byte of this range and
      // finish beyond it, so the position reached has to be compared with `end`.
      if (decode_range(buf, p, end, false, node.children) != end) throw DecodeError(K::ConstructedNotConsumed);
      p = end;
    }
    out.push_back(std::move(node));
  }
  return p;
}

}  // namespace

// The base class is built before the members, so display() reads `item` before it is moved from.
DecodeError::DecodeError(Kind kind, std::string item)
    : base::Error(display(kind, item)), kind_(kind), item_(std::move(item)) {}

// Class 2 is the context-specific class. The first match wins, and the pointer refers into
// `children`, so it lives no longer than they do.
const Node* Node::context_child(std::uint32_t tag_number) const {
  for (const Node& c : children)
    if (c.cls == 2 && c.tag == tag_number) return &c;
  return nullptr;
}

std::optional<std::string> Node::as_string() const {
  std::string s(content.begin(), content.end());
  if (!base::utf8::is_valid(s)) return std::nullopt;
  return s;
}

// The input may hold several top-level elements side by side; empty input gives an empty list.
std::vector<Node> decode(std::span<const std::uint8_t> bytes) {
  std::vector<Node> out;
  decode_range(bytes, 0, bytes.size(), false, out);
  return out;
}

}  // namespace asn

namespace {

std::optional<std::int64_t> as_integer(const AsnNode& n) {
  if (n.content.empty() || n.content.size() > 8) return std::nullopt;
  // Big-endian two's complement: starting from all ones when the first sign bit is set extends the
  // sign. 0xFF gives -1, and 0x00 0x80 gives 128.
  std::uint64_t v = (n.content[0] & 0x80) ? ~std::uint64_t{0} : 0;
  for (const std::uint8_t b : n.content) v = (v << 8) | b;
  return static_cast<std::int64_t>(v);
}

// Own content, or else the first child's content.
std::optional<std::int64_t> integer_or_first_child(const AsnNode& n) {
  // A constructed node has no content of its own, so its value comes from the first child.
  if (auto v = as_integer(n)) return v;
  if (!n.children.empty()) return as_integer(n.children.front());
  return std::nullopt;
}

// The first child's text when there are children and it is text, else the own content when it is
// a non-empty text.
std::optional<std::string> text_of(const AsnNode& n) {
  if (!n.children.empty())
    if (auto s = n.children.front().as_string()) return s;
  if (auto s = n.as_string(); s && !s->empty()) return s;
  return std::nullopt;
}

// A single constructed child is taken as a wrapper, and callers then iterate over its children.
// The result refers into `n`, not to a copy.
const AsnNode& unwrap(const AsnNode& n) {
  return n.children.size() == 1 && n.children.front().constructed ? n.children.front() : n;
}

// Closes the gaps between the tag numbers: 5 to 8 become 3 to 6, and 12 to 16 become 8 to 12. Tags
// 2 and 11 share kind 2, and tags not listed become 0.
std::uint8_t kind_of_tag(std::uint32_t tag) {
  switch (tag) {
    case 1:
      return 1;
    case 2:
    case 11:
      return 2;
    case 5:
    case 6:
    case 7:
    case 8:
      return static_cast<std::uint8_t>(tag - 2);
    case 10:
      return 7;
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
      return static_cast<std::uint8_t>(tag - 4);
    default:
      return 0;
  }
}

SeqId parse_seq_id(const AsnNode& e) {
  SeqId id;
  id.kind = kind_of_tag(e.tag);
  // Kind 2 is a plain integer rather than a set of tagged fields, so it is finished here.
  if (id.kind == 2) {
    id.number = integer_or_first_child(e);
    if (id.number) id.text = std::to_string(*id.number);
    return id;
  }
  for (const AsnNode& c : unwrap(e).children) {
    if (id.kind == 1) {
      if (c.tag == 1) {
        id.text = text_of(c);
      } else if (c.tag == 0) {
        id.number = as_integer(c);
        if (id.number) id.text = std::to_string(*id.number);
      }
    } else if (c.tag == 0) {
      // Tag 0 only fills a text that is still missing, while tag 1 below overwrites it, so the
      // text of tag 1 wins in either order.
      if (!id.text) id.text = text_of(c);
    } else if (c.tag == 1) {
      id.text = text_of(c);
    } else if (c.tag == 3) {
      id.version = integer_or_first_child(c);
    }
  }
  return id;
}

}  // namespace

LsearchDefLine parse_def_line(const AsnNode& element) {
  LsearchDefLine line;
  for (const AsnNode& c : element.children) {
    // Fields are told apart by tag number alone, in whatever order they come. A repeated title
    // replaces the earlier one, while identifiers and list values accumulate.
    switch (c.tag) {
      case 0:
        if (!c.children.empty() && c.children.front().as_string())
          line.title = *c.children.front().as_string();
        else if (auto s = c.as_string(); s && !s->empty())
          line.title = *s;
        break;
      case 1:
        for (const AsnNode& id : unwrap(c).children) line.seq_ids.push_back(parse_seq_id(id));
        break;
      case 2:
        // An unreadable value leaves an earlier one in place.
        if (auto v = integer_or_first_child(c)) line.tag2_value = v;
        break;
      case 3:
      case 4:
      case 5: {
        auto& list = c.tag == 3 ? line.tag3_values : c.tag == 4 ? line.tag4_values : line.tag5_values;
        for (const AsnNode& v : unwrap(c).children)
          if (auto n = as_integer(v)) list.push_back(*n);
        break;
      }
      default:
        break;
    }
  }
  return line;
}

std::vector<LsearchDefLine> parse_def_line_set(std::span<const std::uint8_t> bytes) {
  const std::vector<AsnNode> top = asn::decode(bytes);
  std::vector<LsearchDefLine> out;
  // A lone constructed element is the set around the lines; otherwise the top-level elements are
  // themselves the lines.
  if (top.size() == 1 && top.front().constructed) {
    for (const AsnNode& c : top.front().children) out.push_back(parse_def_line(c));
  } else {
    for (const AsnNode& c : top) out.push_back(parse_def_line(c));
  }
  return out;
}

std::optional<SeqId> LsearchDefLine::primary_id() const {
  // The outer loop runs over kinds in order of preference, so an id of kind 7 beats one of kind 3
  // wherever it stands; within a kind the first id wins. The list covers the kinds kind_of_tag()
  // can return, so parsed ids give no result only when there are none.
  for (const std::uint8_t kind : {7, 3, 4, 8, 5, 6, 12, 9, 10, 11, 2, 1, 0})
    for (const SeqId& id : seq_ids)
      if (id.kind == kind) return id;
  return std::nullopt;
}

}  // namespace orvan::protscan
