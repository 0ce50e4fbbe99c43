// Text and file helpers shared inside cardmatch: whole-file UTF-8 reads, line walks, joins,
// Unicode characters of a text and a buffered output file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"

namespace orvan::cardmatch {

// The whole file as UTF-8 text; a read failure or invalid UTF-8 throws with "lecture de <path>"
// (a compressed file is named as such).
std::string read_utf8_file(const std::filesystem::path& path);
// The whole file, its text not checked; a read failure throws with "lecture de <path>".
std::string read_file_bytes(const std::filesystem::path& path);
// What read_utf8_file throws for a file whose bytes are not UTF-8: their compression when they
// begin as a compressed stream, which no reader of cardmatch opens.
base::Error not_utf8_error(const std::filesystem::path& path, std::string_view bytes);

// The records of a FASTA text as (identifier, sequence) in file order, repeats kept: the
// identifier is the header's first word, each sequence line loses its trailing blanks, and
// lines before the first header are skipped. Old Mac lines joined to LF ones are refused, naming
// `file` and the line.
std::vector<std::pair<std::string, std::string>> fasta_records(std::string text, std::string_view file = {});
// The same records one at a time, the sequence only lent to `f`.
void for_each_fasta_record(std::string text, const std::function<void(std::string id, const std::string& seq)>& f,
                           std::string_view file = {});

// Calls f(line) for every line of a text split at line feeds, a carriage return before the
// line feed removed; the last line needs no line end.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r' && nl != std::string_view::npos) line.remove_suffix(1);
    f(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
}

// The pieces between the separators, empty pieces kept ("a,,b" gives a, "", b; "" gives one "").
std::vector<std::string_view> split_text(std::string_view text, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
// The Unicode characters of a UTF-8 text, one text each.
std::vector<std::string> chars_of(std::string_view text);

// An output file written through an 8192-byte buffer; failures throw base::Error with the
// system's description (creation failures with the context `create_context` + path when given).
// A staged file is written under a new name beside it that no one can know before the run (made
// exclusively: nothing planted there is followed or reused) and renamed to `path` by commit();
// one never committed is removed, on a signal too, so that a half-written file never stands
// under the final name.
class BufferedFile {
 public:
  BufferedFile(const std::filesystem::path& path, std::string_view create_context, bool staged = false);
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;
  void write(std::string_view s);
  void flush();
  void commit();

 private:
  void close_file();

  char buffer_[8192];
  std::size_t used_ = 0;
  int fd_ = -1;
  std::filesystem::path path_, target_, staging_;  // target_: after its links
  std::optional<base::RemovedOnSignal> staging_guard_;
};

}  // namespace orvan::cardmatch
