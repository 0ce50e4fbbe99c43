// The FASTA index file (name, length, offset, line bases, line width per sequence) and the
// line wrapping of the indexed-extraction commands.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvan::molbench {

struct FaiRecord {
  std::int64_t length = 0;
  std::int64_t offset = 0;
  std::int64_t line_bases = 0;
  std::int64_t line_width = 0;
};

using FaiIndex = std::unordered_map<std::string, FaiRecord>;

inline constexpr std::string_view kDefaultIdPattern = "^(\\S+)\\s?";

// The record name of a header (without ">" and line end) under an identifier pattern.
std::string fai_parse_head_id(std::string_view header, std::string_view pattern);
// An optionally signed decimal of an index field; false for other text or a value beyond 64 bits.
bool fai_parse_i64(std::string_view s, std::int64_t& out);
// Every run of tabs becomes one blank.
std::string replace_tabs(std::string_view text);
// Whether a FASTA has old Mac line ends (see base::LineEnds): no LF in its first bytes, and CRs
// that end its lines there. `first_line`: the file's first line cut at its LF (which it keeps), or
// the whole file when it has none.
bool old_mac_line_ends(std::string_view first_line);
// Refuses `fasta` for its old Mac line ends, naming the line `line` (lines counted by LFs): an
// index counts LF line ends only, and would take the CRs for bases and its lines for one.
[[noreturn]] void refuse_old_mac_line_ends(const std::string& fasta, std::uint64_t line);
// Writes the index of `fasta` into `index_path` and returns it. Throws base::Error.
FaiIndex create_index(const std::string& fasta, const std::string& index_path, std::string_view pattern);
FaiIndex read_index(const std::string& index_path);
// The index of `fasta` at `index_path`: deleted first when `update` asks for it, then created
// when missing or read when present (with the toolkit's information lines).
FaiIndex obtain_index(const std::string& fasta, const std::string& index_path, std::string_view pattern, bool update);
// The whole FASTA file; throws "fail to open seq file: ..." when it cannot be read.
std::string read_fasta_bytes(const std::string& fasta);
// Pieces of `width` bytes joined by line feeds, none after the last; width 0: unchanged.
std::string wrap(std::string_view seq, std::uint64_t width);

}  // namespace orvan::molbench
