// A byte buffer mapped from the system for genome-sized data (a query file's text, a chunk's
// encoded strands). From kLargeBufferMin bytes on, its mapping starts on a large-page
// boundary, spans whole large pages and is advised onto them: a fresh small page costs a
// fault of its own, which on some virtual machines takes tens of microseconds, so a few
// megabytes touched for the first time cost tens of milliseconds on small pages and about
// one on large ones. Smaller buffers are mapped on small pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace orvan::base {
class ThreadPool;
}

namespace orvan::search::detail {

inline constexpr std::size_t kLargeBufferMin = std::size_t{256} << 10;

class LargeBuffer {
 public:
  LargeBuffer() = default;
  // Room for `capacity` bytes, none of them in use.
  explicit LargeBuffer(std::size_t capacity);
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

  // Makes room for `capacity` bytes; the bytes in use are kept (moved to a new mapping when
  // the old one is too small). Throws std::bad_alloc when the system refuses.
  void reserve(std::size_t capacity);
  // Sets the bytes in use to `size`, making room first; added bytes hold whatever the
  // mapping held (zeros in a fresh one).
  void resize(std::size_t size);

 private:
  void release() noexcept;

  void* mapping_ = nullptr;
  std::size_t mapped_ = 0;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The whole content of a file ("-": standard input), decompressed, in a LargeBuffer. Throws
// on read errors.
LargeBuffer read_large_text(const std::filesystem::path& path);

// The whole content of an uncompressed regular file of kParallelReadMin bytes or more, read by
// `pool`'s workers side by side, each into its own large pages (the fresh pages of a genome's
// text, not the copy, are most of the cost of reading it). Nothing when the file is anything
// else (compressed, a pipe, small, unreadable) or changed size while it was read: the caller
// then reads it as a stream, which gives the content or the error.
inline constexpr std::size_t kParallelReadMin = std::size_t{1} << 20;
std::optional<LargeBuffer> read_plain_file_side_by_side(const std::filesystem::path& path, base::ThreadPool& pool);

}  // namespace orvan::search::detail
