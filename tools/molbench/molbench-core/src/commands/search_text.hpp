// Helpers shared by the search commands: a byte regular expression, decimal readers with their
// messages, and window comparisons of sequences.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::molbench::search {

// A compiled expression (leftmost-first, unanchored search). Cheap to copy: copies share it,
// and searching is safe from several threads.
class ByteRegex {
 public:
  // Throws base::Error "error parsing regexp: <reason>" when the text does not compile.
  explicit ByteRegex(const std::string& text);
  bool matches(std::string_view text) const;
  // The leftmost match in `text` as [begin, end); false when none.
  bool find(std::string_view text, std::size_t& begin, std::size_t& end) const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

// A text in double quotes with control and non-ASCII bytes escaped ("\t", "\x7f"...).
std::string quote(std::string_view text);
// A text in double quotes with only '"', '\\' and control characters escaped ("\t", "\x01",
// "\u0085"): the letters of a UTF-8 text stay as they are, a byte that is no UTF-8 is "\xNN".
std::string quote_text(std::string_view text);
// An optionally signed decimal within the signed 64-bit range. Throws base::Error
// "strconv.Atoi: parsing <quoted>: invalid syntax" (or "value out of range" when
// `distinguish_range` is set and only the range is wrong). With `letters_as_text` the text is
// quoted by quote_text, otherwise by quote.
std::int64_t atoi_checked(std::string_view text, bool distinguish_range = true, bool letters_as_text = false);

// Bytes A-Z lowered in place.
void lower_in_place(std::string& s);
// Number of differing bytes of `pattern` against `text` at `offset`, stopping once above `limit`.
std::uint64_t mismatches_at(std::string_view text, std::string_view pattern, std::size_t offset, std::uint64_t limit);
// True when some window of `text` differs from `pattern` in at most `k` bytes (false for an empty
// pattern or one longer than the text).
bool hamming_any(std::string_view text, std::string_view pattern, std::uint64_t k);
// Every start of a window with at most `k` differing bytes, ascending.
void hamming_all(std::string_view text, std::string_view pattern, std::uint64_t k, std::vector<std::size_t>& out);

// True when every byte of `s` is in `set` (the empty text is in every set).
bool all_in(std::string_view s, std::string_view set);

// The expression class of a nucleotide letter of a degenerate pattern, in the letter's case
// ("R" -> "[AG]", "t" -> "[tu]"); nullptr for a letter that stands for itself only.
const char* degenerate_class(char c);

}  // namespace orvan::molbench::search
