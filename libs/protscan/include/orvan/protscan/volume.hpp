// Protein volumes of the system's search-database format as the aligner sees them: one sequence
// by ordinal id, volume file names, a BER decoder and the reader of the stored definition lines.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::protscan {

struct LsearchDb {
  std::uint32_t count = 0;
  std::vector<std::uint32_t> offsets;  // count + 1 byte positions into the sequence file
  std::string sequence_path;
  // The stored bytes of sequence `id` without its separator; IoError (Format for an id out of
  // range or too few offsets, Io for every file failure).
  std::vector<std::uint8_t> sequence(std::uint32_t id) const;
};

// "<base>.<extension>"; an extension already in the base stays.
std::string path_with_ext(const std::string& base, const std::string& extension);

namespace asn {

struct Node {
  std::vector<std::uint8_t> content;  // empty for a constructed element
  std::vector<Node> children;         // empty for a primitive element
  std::uint32_t tag = 0;
  std::uint8_t cls = 0;  // 0 universal, 1 application, 2 context-specific, 3 private
  bool constructed = false;

  const Node* context_child(std::uint32_t tag_number) const;
  // The content when it is valid UTF-8.
  std::optional<std::string> as_string() const;
};

class DecodeError : public base::Error {
 public:
  enum class Kind {
    UnexpectedEnd,
    TagTooLarge,
    LengthTooLong,
    ContentExceedsBuffer,
    IndefinitePrimitive,
    ConstructedNotConsumed
  };
  DecodeError(Kind kind, std::string item = {});
  Kind kind() const { return kind_; }
  const std::string& item() const { return item_; }

 private:
  Kind kind_;
  std::string item_;
};

// The top-level elements of the whole buffer; any malformed byte throws DecodeError.
std::vector<Node> decode(std::span<const std::uint8_t> bytes);

}  // namespace asn

using AsnNode = asn::Node;
using AsnDecodeError = asn::DecodeError;

struct SeqId {
  std::uint8_t kind = 0;  // 0 to 12
  std::optional<std::string> text;
  std::optional<std::int64_t> number, version;
};

struct LsearchDefLine {
  std::string title;
  std::vector<SeqId> seq_ids;
  std::optional<std::int64_t> tag2_value;
  std::vector<std::int64_t> tag3_values, tag4_values, tag5_values;
  // The identifier that stands for the line, by kind preference.
  std::optional<SeqId> primary_id() const;
};

// The definition lines of a header blob; throws AsnDecodeError.
std::vector<LsearchDefLine> parse_def_line_set(std::span<const std::uint8_t> bytes);
LsearchDefLine parse_def_line(const AsnNode& element);

}  // namespace orvan::protscan
