// File opening with mode words, whole-buffer writes and exact reads shared by refhits' tools.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "orvan/base/error.hpp"

namespace orvan::refhits {

// A failure that carries its own message and the exit status the program ends with.
class ExitError : public base::Error {
 public:
  ExitError(std::string message, int status) : base::Error(std::move(message)), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` with "rb", "wb", "ab" or "wb+"; an unknown mode or an open failure throws.
FilePtr open_with_mode(const std::string& path, const std::string& mode);

// Writes every byte; throws on failure.
void cfwrite(std::FILE* f, std::span<const std::byte> bytes);

// Reads exactly `out.size()` bytes; a short read throws "failed to fill whole buffer".
void read_exact(std::FILE* f, std::span<std::byte> out);
// One little-endian u32 / u64 read exactly.
std::uint32_t read_u32(std::FILE* f);
std::uint64_t read_u64(std::FILE* f);

}  // namespace orvan::refhits
