// SHA-256 and MD5 digests of files and byte runs, as lower-case hexadecimal.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace orvan::base {

enum class DigestKind { sha256, md5 };

// An incremental digest.
class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(Digest&&) noexcept;
  Digest& operator=(Digest&&) noexcept;
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void update(const void* data, std::size_t n);
  void update(std::string_view s) { update(s.data(), s.size()); }
  // Lower-case hexadecimal; the digest cannot be updated afterwards.
  std::string hex_final();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Digest of a regular file's bytes read in 64 KiB blocks; throws base::Error when it cannot be
// read or is not a regular file (a FIFO or a device would be read forever).
std::string sha256_file(const std::filesystem::path& path);
std::string md5_file(const std::filesystem::path& path);
// SHA-256 of the whole regular file open on `fd`, read by position from its start (the
// descriptor's own offset is left as it was); `shown` names it in the base::Error thrown.
std::string sha256_descriptor(int fd, const std::string& shown);
std::string sha256_hex(std::string_view data);
std::string md5_hex(std::string_view data);

}  // namespace orvan::base
