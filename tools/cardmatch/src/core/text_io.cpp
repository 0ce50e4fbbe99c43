// Text and file helpers shared inside cardmatch.
#include "core/text_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/fields.hpp"

namespace orvan::cardmatch {

std::string read_file_bytes(const std::filesystem::path& path) {
  try {
    return base::read_file(path);
  } catch (base::Error& e) {
    throw std::move(e.context("lecture de " + path.string()));
  }
}

base::Error not_utf8_error(const std::filesystem::path& path, std::string_view bytes) {
  const auto packed = base::detect_compression(bytes);
  base::Error e(packed == base::Compression::none
                    ? std::string("flux non UTF-8")
                    : base::compressed_input_reason_fr(packed, "cardmatch", "des fichiers non compressés"));
  e.context("lecture de " + path.string());
  return e;
}

// The check runs on the whole text before it is returned, so callers may walk its characters
// without handling broken sequences.
std::string read_utf8_file(const std::filesystem::path& path) {
  std::string text = read_file_bytes(path);
  if (!base::utf8::is_valid(text)) throw not_utf8_error(path, text);
  return text;
}

void for_each_fasta_record(std::string text, const std::function<void(std::string id, const std::string& seq)>& f,
                           std::string_view file) {
  base::FastxReader reader(base::memory_input(std::move(text)), {}, 1 << 20,
                           {.sequence_line = trim_end, .skip_before_header = true});
  base::SeqRecord record;
  // Only the reader's step is wrapped, so an exception thrown by f passes through unchanged. The
  // joined-line error is built anew because the reader, fed from memory, does not know the file's
  // name.
  const auto next = [&] {
    try {
      return reader.next(record);
    } catch (const base::JoinedLineEnds& e) {
      throw base::Error(base::JoinedLineEnds(file, e.line).french());
    }
  };
  while (next()) {
    auto words = base::utf8::split_whitespace(record.name);
    // A header with no word gives an empty identifier, and the record is still passed on. The next
    // step reuses record, so f must copy a sequence it wants to keep.
    f(words.empty() ? std::string() : std::string(words.front()), record.seq);
  }
}

std::vector<std::pair<std::string, std::string>> fasta_records(std::string text, std::string_view file) {
  std::vector<std::pair<std::string, std::string>> out;
  for_each_fasta_record(
      std::move(text), [&](std::string id, const std::string& seq) { out.emplace_back(std::move(id), seq); }, file);
  return out;
}

// The pieces are views, so text must outlive them. The separator must not be empty, because start
// advances by its size. A separator at the end leaves a last empty piece: "a," gives "a" and "".
std::vector<std::string_view> split_text(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t p = text.find(separator, start);
    if (p == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, p - start));
    start = p + separator.size();
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::vector<std::string> chars_of(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    // A character is one byte plus the continuation bytes after it. Even in broken UTF-8 each byte
    // lands in exactly one piece, so joining the pieces gives the text back.
    std::size_t len = 1;
    while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
    out.emplace_back(text.substr(i, len));
    i += len;
  }
  return out;
}

BufferedFile::BufferedFile(const std::filesystem::path& path, std::string_view create_context, bool staged)
    : path_(path), target_(path) {
  const auto refuse = [&](int err) {
    base::Error e(std::strerror(err));
    if (!create_context.empty()) e.context(std::string(create_context) + path.string());
    throw e;
  };
  // A link is followed (the staging file sits beside the file it names) and a FIFO or device is
  // written into, never renamed over.
  if (staged) {
    // If the path cannot be resolved, the path itself stays the target, and any real obstacle
    // shows when the file is opened.
    base::OutputNode node{path, false};
    try {
      node = base::resolve_output(path);
    } catch (const base::Error&) {
    }
    target_ = node.target;
    if (!node.through) {
      // A folder at the final name could never be renamed over: refused before anything is written.
      struct stat st {};
      if (::stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) refuse(EISDIR);
      fd_ = base::open_temp_beside(target_, staging_);
      if (fd_ < 0) refuse(errno);
      try {
        staging_guard_.emplace(staging_);
      } catch (...) {
        // No destructor runs for an object never made.
        ::close(fd_);
        ::unlink(staging_.c_str());
        throw;
      }
      return;
    }
    // staging_ stays empty on this branch, which tells commit() and the destructor that there is
    // nothing to rename or remove.
    fd_ = base::open_through(node);
    if (fd_ < 0) refuse(errno);
    return;
  }
  // An unstaged file is emptied at once and written in place, so an interrupted run leaves what
  // was written so far.
  fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) refuse(errno);
}

void BufferedFile::write(std::string_view s) {
  // Flushing first keeps the bytes in order, also when a large piece then bypasses the buffer.
  // With 8000 bytes held, a piece of 192 still fits exactly, while one of 300 flushes and starts
  // the buffer again at 300.
  if (used_ + s.size() > sizeof buffer_) flush();
  if (s.size() >= sizeof buffer_) {
    if (const int err = base::write_all(fd_, s); err != 0) throw base::Error(std::strerror(err));
    return;
  }
  std::memcpy(buffer_ + used_, s.data(), s.size());
  used_ += s.size();
}

void BufferedFile::flush() {
  if (used_ == 0) return;
  const int err = base::write_all(fd_, std::string_view(buffer_, used_));
  // Reset before the throw: the bytes of a failed write are dropped, not written a second time by
  // a later flush.
  used_ = 0;
  if (err != 0) throw base::Error(std::strerror(err));
}

void BufferedFile::close_file() {
  if (fd_ < 0) return;
  const int closed = ::close(fd_);
  // Cleared before the error is thrown, so the destructor cannot close the same number again after
  // it may have been given to another file.
  fd_ = -1;
  if (closed != 0) throw base::Error(std::strerror(errno));
}

void BufferedFile::commit() {
  // Flush and close come before the rename, so a write error they report leaves the final name
  // untouched. For a file that is not staged, the work ends after the close.
  flush();
  close_file();
  if (staging_.empty()) return;
  std::error_code ec;
  std::filesystem::rename(staging_, target_, ec);
  // staging_ is still set here, so the destructor removes the temporary file after a failed
  // rename.
  if (ec) throw base::Error(ec.message()).context("écriture de " + path_.string());
  staging_.clear();
  staging_guard_.reset();
}

// Does not flush: bytes still buffered without flush() or commit() are lost. Errors are ignored
// because a destructor must not throw, so callers learn of failures only through commit() or
// flush().
BufferedFile::~BufferedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (staging_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(staging_, ec);
}

}  // namespace orvan::cardmatch
