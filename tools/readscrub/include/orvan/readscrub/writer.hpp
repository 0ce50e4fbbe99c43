// FASTQ outputs: a plain file, a gzip file compressed in parallel, standard output, or split files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace orvan::base {
class OutputSet;
}

namespace orvan::readscrub {

class ByteSink;

// The threads that compress the gzip outputs of one run, shared by all of them so that the
// run's thread count bounds the compression too. With one thread, blocks are compressed on
// the writing thread itself. Blocks are fixed, so the bytes written do not depend on it.
class CompressionPool {
 public:
  explicit CompressionPool(int threads);
  ~CompressionPool();
  CompressionPool(const CompressionPool&) = delete;
  CompressionPool& operator=(const CompressionPool&) = delete;
  int threads() const { return threads_; }
  // Runs `job` on the pool (or at once with one thread).
  void run(std::function<void()> job);

 private:
  int threads_;
  struct Arena;
  std::unique_ptr<Arena> arena_;
};

// One output. Write failures throw base::Error.
class FastqWriter {
 public:
  // Creates (truncates) the file, or takes standard output when `to_stdout` is set.
  // A name ending in ".gz" is compressed at `level` (limited to 1..9). With `outputs`, the
  // file is opened through that set (checked, and renamed into place when it commits).
  // Gzip blocks are compressed on `pool` (without one, on 4 threads of the writer's own).
  FastqWriter(const std::string& path, std::int32_t level, bool to_stdout, base::OutputSet* outputs = nullptr,
              CompressionPool* pool = nullptr);
  ~FastqWriter();
  FastqWriter(const FastqWriter&) = delete;
  FastqWriter& operator=(const FastqWriter&) = delete;

  void write_string(std::string_view data);
  // Pushes everything written so far to the file.
  void flush();
  // Flushes and closes the file (a gzip output that received nothing gets an empty gzip
  // stream); throws base::Error. The destructor does the same, ignoring failures.
  void finish();
  const std::string& path() const { return path_; }
  std::int32_t level() const { return level_; }

 private:
  std::string path_;
  std::int32_t level_ = 4;
  base::OutputSet* outputs_ = nullptr;
  CompressionPool* pool_ = nullptr;
  std::unique_ptr<CompressionPool> own_pool_;
  int fd_ = -1;                // the file, until finish
  bool gzip_pending_ = false;  // gzip output not yet started
  std::unique_ptr<ByteSink> writer_;
};

// One output spread over numbered files of `reads_per_file` records each.
class SplitWriter {
 public:
  SplitWriter(std::string base_path, std::int32_t level, std::uint32_t digits, std::uint64_t reads_per_file,
              base::OutputSet* outputs = nullptr, CompressionPool* pool = nullptr);
  void ensure_writer();
  void write_string(std::string_view data);
  void flush();
  // Flushes and closes the file being filled.
  void finish();
  std::uint32_t file_count() const { return file_count_; }
  // The name of file number `number` (from 1).
  std::string file_name(std::uint32_t number) const;

 private:
  void close_current();

  base::OutputSet* outputs_;
  CompressionPool* pool_;
  std::unique_ptr<FastqWriter> current_;
  std::string base_path_;
  std::string buffer_;
  std::uint32_t digits_;
  std::uint64_t reads_per_file_;
  std::uint64_t reads_in_file_ = 0;
  std::int32_t level_;
  std::uint32_t file_count_ = 0;
};

// Either one file or split files.
class OutputWriter {
 public:
  explicit OutputWriter(std::unique_ptr<FastqWriter> single) : single_(std::move(single)) {}
  explicit OutputWriter(std::unique_ptr<SplitWriter> split) : split_(std::move(split)) {}
  void write_string(std::string_view data);
  void flush();
  void finish();

 private:
  std::unique_ptr<FastqWriter> single_;
  std::unique_ptr<SplitWriter> split_;
};

// Number of '\n' bytes (vectorised).
std::uint64_t count_newlines(std::string_view data);

}  // namespace orvan::readscrub
