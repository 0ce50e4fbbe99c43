/*
 * Collects output text in a buffer and sends it to standard output, to memory or to a staged file,
 * and formats table rows, JSON and FASTA records. The destination is fixed when the writer is
 * made, and flush picks its path from that. A staged file takes its final place through commit, so
 * a caller must commit once all the text is written.
 */
#include "orvan/seqtyper/output.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_set>
#include <utility>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"

namespace orvan::seqtyper {
namespace {
constexpr std::size_t kBuffer = 8192;
}

namespace {
// The system's reason an output cannot be opened, for the exit status the shared facility's
// message does not carry.
int open_errno(const std::string& path) {
  const base::OutputNode node = base::resolve_output(path);
  struct stat st {};
  if (::stat(node.target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (::access(node.target.c_str(), W_OK) != 0) return errno;
  }
  // Checked even when the target itself is writable, because a temporary file and its rename need
  // write and search permission on the directory. A bare file name has no parent, hence ".".
  std::filesystem::path dir = node.target.parent_path();
  if (dir.empty()) dir = ".";
  if (::stat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return errno;
  // No cause found: the caller then falls back to the exception's own text and exit status 255.
  return 0;
}
}  // namespace

Output Output::create(const std::string& path) {
  Output o;
  if (path.empty()) {
    o.file_ = stdout;
    return o;
  }
  // A regular file is written under a temporary name and renamed by `commit`; a link is
  // followed and a FIFO or device written into.
  o.set_ = std::make_unique<base::OutputSet>();
  try {
    o.fd_ = o.set_->open(path);
  } catch (const base::Error& e) {
    int code = 0;
    try {
      code = open_errno(path);
    } catch (const base::Error&) {
      // The path could not even be resolved, which is reported as a loop of links.
      code = ELOOP;
    }
    std::string line = "Error open (>) on '" + path + "': " + (code != 0 ? std::strerror(code) : e.what()) +
                       " at bin/mlst line 129.\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    base::remove_pending_outputs();  // an output staged before this one goes too
    // The system's error number doubles as the exit status. exit does not unwind the stack, so o's
    // destructor will not run and the staged files had to be removed above.
    std::exit(code != 0 ? code : 255);
  }
  return o;
}

void Output::commit() {
  // Flushing comes first, while the descriptor is still open; if it throws, the target is not
  // replaced. For standard output and memory this is the whole commit.
  flush();
  if (!set_) return;
  set_->close(std::exchange(fd_, -1));
  set_->commit();
  // From here the writer has no destination, so text written later goes nowhere.
  set_.reset();
}

Output Output::to_memory(char separator) {
  Output o;
  o.in_memory_ = true;
  o.sep_ = separator;
  return o;
}

// The source loses its stream, set and descriptor, so the flush in its destructor cannot write the
// same text a second time.
Output::Output(Output&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      set_(std::move(other.set_)),
      fd_(std::exchange(other.fd_, -1)),
      in_memory_(other.in_memory_),
      buffer_(std::move(other.buffer_)),
      memory_(std::move(other.memory_)),
      sep_(other.sep_) {}

Output::~Output() {
  // Whatever is still buffered is written out when the writer is released.
  try {
    // An exception leaving a destructor would end the program, so a write error is swallowed here;
    // it can be seen through an explicit flush or commit.
    flush();
  } catch (...) {
  }
  // An output not committed (a failed run) leaves its previous content; the set removes
  // the temporary.
}

void Output::write(std::string_view s) {
  buffer_.append(s);
  // The size is tested after appending, so a piece is not split: 8000 bytes held plus 500 new ones
  // go out as 8500.
  if (buffer_.size() >= kBuffer) flush();
}

void Output::flush() {
  if (in_memory_) {
    memory_ += buffer_;
    buffer_.clear();
    return;
  }
  if (set_) {
    const int err = base::write_all(fd_, buffer_);
    // Emptied before the error is thrown, or the destructor's flush would try the same bytes
    // again.
    buffer_.clear();
    if (err != 0) throw base::Error(std::strerror(err));
    return;
  }
  if (!file_) return;
  if (!buffer_.empty()) {
    std::size_t n = std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    bool ok = n == buffer_.size();
    buffer_.clear();
    if (!ok) throw base::Error(std::strerror(errno));
  }
  // Done even with an empty buffer, so that bytes still held by stdio are pushed out and their
  // failure is reported.
  if (std::fflush(file_) != 0) throw base::Error(std::strerror(errno));
}

void Output::print_line(std::string_view text) {
  write(text);
  write("\n");
}

void Output::print_row(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i) line.push_back(sep_);
    line += escape_cell(cells[i], sep_);
  }
  line.push_back('\n');
  write(line);
}

// A cell is quoted if it holds a quote or the separator, and backslashes are doubled just in
// quoted cells. With a comma as separator, a\b stays as it is, while a\b,c becomes "a\\b,c".
std::string escape_cell(std::string_view cell, char sep) {
  if (cell.find('"') == std::string_view::npos && cell.find(sep) == std::string_view::npos) return std::string(cell);
  std::string out = "\"";
  for (char c : cell) {
    if (c == '"')
      out += "\"\"";
    else if (c == '\\')
      out += "\\\\";
    else
      out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string json_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // Unsigned, because a negative char from a UTF-8 byte would pass the c < 0x20 test and index
  // kHex wrongly.
  for (unsigned char c : text) {
    switch (c) {
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0D:
        out += "\\r";
        break;
      case 0x22:
        out += "\\\"";
        break;
      case 0x5C:
        out += "\\\\";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));  // UTF-8 beyond ASCII is written as it is
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string json_text(const std::vector<JsonEntry>& entries) {
  if (entries.empty()) return "[]\n";
  std::string out = "[";
  bool first = true;
  for (auto& e : entries) {
    if (!first) out.push_back(',');
    first = false;
    out += "\n   {\n      \"alleles\" : ";
    // Absent alleles give null, whereas a list that is present but empty gives {}.
    if (!e.alleles) {
      out += "null";
    } else if (e.alleles->empty()) {
      out += "{}";
    } else {
      // A copy is sorted, so the caller's order is untouched; the stable sort keeps pairs with
      // equal names in their given order.
      auto pairs = *e.alleles;
      std::stable_sort(pairs.begin(), pairs.end(), [](auto& a, auto& b) { return a.first < b.first; });
      out += "{\n";
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i) out += ",\n";
        out += "         " + json_string(pairs[i].first) + " : " + json_string(pairs[i].second);
      }
      out += "\n      }";
    }
    out += ",\n      \"filename\" : " + json_string(e.filename);
    out += ",\n      \"id\" : " + json_string(e.id);
    out += ",\n      \"scheme\" : " + json_string(e.scheme);
    out += ",\n      \"sequence_type\" : " + json_string(e.sequence_type);
    out += "\n   }";
  }
  out += "\n]\n";
  return out;
}

// Returns the FASTA text and the number of records in it, which can be lower than the number of
// entries.
std::pair<std::string, std::size_t> novel_fasta_text(const std::vector<NovelEntry>& entries) {
  std::string out;
  std::size_t count = 0;
  std::unordered_set<std::string> written;
  for (auto& [label, scheme, locus, seq] : entries) {
    if (seq == "N") continue;
    std::string id = scheme + "." + locus + "-" + base::md5_hex(seq);
    // The id joins scheme, locus and sequence digest, so a sequence found again at the same locus
    // is skipped and the first label is kept. The same sequence at another locus is a record of
    // its own.
    if (!written.insert(id).second) continue;
    out += ">" + id + " " + label + "\n" + seq + "\n";
    ++count;
  }
  return {out, count};
}

}  // namespace orvan::seqtyper
