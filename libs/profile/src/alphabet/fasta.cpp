/*
 * Splits FASTA text into records: a '>' line opens one, and the lines after it are trimmed and
 * appended to its sequence. Refusals come back as a FastaError value, not as an exception.
 */
#include <optional>

#include "orvan/base/fastx.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/profile/alphabet.hpp"

namespace orvan::profile {

namespace utf8 = orvan::base::utf8;

std::string FastaError::display() const { return (kind == Kind::io ? "I/O : " : "Parsing : ") + message; }

Outcome<std::vector<FastaRecord>, FastaError> parse_fasta_text(std::string_view text, std::string_view file) {
  std::vector<FastaRecord> records;
  bool open = false;
  // Lines end at an LF, a CR LF or a lone CR (old Mac files).
  base::TextLines lines(text);
  lines.refuse_joined_line_ends(file);
  // A refusal ends the loop just as the end of the text does, so `refused` has to be checked
  // before the records are returned.
  const auto next = [&](std::string_view& line, std::optional<FastaError>& refused) {
    try {
      return lines.next(line);
    } catch (const base::JoinedLineEnds& e) {
      refused = FastaError{FastaError::Kind::parse, e.french()};
      return false;
    }
  };
  std::optional<FastaError> refused;
  for (std::string_view line; next(line, refused);) {
    if (!line.empty() && line[0] == '>') {
      std::string_view header = line.substr(1);
      FastaRecord r;
      // The name ends at the first white-space character, whatever its width in bytes.
      std::size_t at = 0, cut = header.size(), after = header.size();
      // For "seq1 some text", cut is 4 and after is 5. Without white space both stay at the
      // header's end, which leaves the description empty.
      while (at < header.size()) {
        std::size_t here = at;
        auto cp = utf8::next_code_point(header, at);
        if (cp && utf8::is_space(*cp)) {
          cut = here;
          after = at;
          break;
        }
      }
      r.name = std::string(header.substr(0, cut));
      r.description = std::string(utf8::trim(header.substr(after)));
      records.push_back(std::move(r));
      open = true;
      continue;
    }
    std::string_view body = utf8::trim(line);
    // Blank lines before the first header are accepted; other text there is an error.
    if (open) {
      records.back().sequence.append(body);
    } else if (!body.empty()) {
      return FastaError{FastaError::Kind::parse, "ligne avant header FASTA : " + std::string(line)};
    }
  }
  if (refused) return *refused;
  return records;
}

}  // namespace orvan::profile
