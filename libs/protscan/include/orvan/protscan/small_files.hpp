// Small-file helpers of the utility layer: a fixed-width value writer over an OutputFile,
// temporary files removed when dropped, extension helpers, and a stack of text entries kept in a
// file and shared by threads.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvan/protscan/io.hpp"

namespace orvan::protscan {

// Writes through a borrowed OutputFile with exactly its effects and errors.
class Serializer {
 public:
  explicit Serializer(OutputFile& out) : out_(out) {}
  void write_raw(std::span<const std::uint8_t> bytes) { out_.write_all(bytes); }
  void write_c_str(std::string_view text) { out_.write_c_str(text); }
  void write_i32(std::int32_t v) { out_.write_i32(v); }
  void write_i64(std::int64_t v) { out_.write_i64(v); }
  void write_f64(double v) { out_.write_f64(v); }
  void flush() { out_.flush(); }

 private:
  OutputFile& out_;
};

// Counts the temporary files made by this process, so no two get the same name.
extern std::atomic<std::uint64_t> TEMP_COUNTER;

// "protscan_<pid>_<counter>.tmp" in the temporary folder, created afresh (never an existing file
// or link). Dropping it flushes it and, with remove_on_drop, removes it; errors then are ignored.
class TempFile {
 public:
  static TempFile create(bool remove_on_drop);
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile();
  OutputFile& file() { return *file_; }
  const std::string& path() const { return file_->path(); }
  // Keeps the file and gives its path; the file stays even when the flush fails.
  static std::string finalize(TempFile temp);

 private:
  TempFile(OutputFile file, bool remove_on_drop);
  std::optional<OutputFile> file_;
  bool remove_on_drop_ = false;
};

// Appends the extension unless the path already ends with it.
void auto_append_extension(std::string& path, std::string_view extension);
// The path when it ends with the extension or exists; else the path with the extension when that
// exists; else the path.
std::string auto_append_extension_if_exists(const std::string& path, std::string_view extension);

// One entry per line, the last line the top. Every operation holds the stack's lock, so threads
// of one process may share it; other processes are not kept out.
class FileStack {
 public:
  // Opens (creating when needed) the file at `path`.
  explicit FileStack(std::string path);
  FileStack(const FileStack&) = delete;
  FileStack& operator=(const FileStack&) = delete;
  ~FileStack();
  void push(std::string_view entry);
  std::optional<std::string> pop();
  std::size_t size();
  void clear();

 private:
  std::string read_all();
  std::string path_;
  int fd_ = -1;
  std::mutex lock_;
};

}  // namespace orvan::protscan
