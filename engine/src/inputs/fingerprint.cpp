#include "inputs/fingerprint.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "inputs/sequence_reader.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/regular_file.hpp"
#include "platform/system_error.hpp"

namespace orvan::engine {

std::string sha256_file(const std::filesystem::path& path) {
  platform::FileStamp hashed;
  return sha256_file(path, hashed);
}

std::string sha256_file(const std::filesystem::path& path, platform::FileStamp& hashed) {
  // A pipe, a device or a folder has no content to fingerprint, and a pipe without a writer would
  // hold the open for ever: what is opened (without waiting) is checked first.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw base::Error(path.string() + ": " + platform::system_text(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    ::close(fd);
    throw base::Error(path.string() + ": " + platform::system_text(err));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    throw base::Error(path.string() + ": " + kNotRegularFile + " (" + platform::special_file_kind(info.st_mode) + ")");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  constexpr std::size_t kBlock = 65536;
  auto buffer = std::make_unique<char[]>(kBlock);
  base::Digest digest(base::DigestKind::sha256);
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw base::Error(platform::system_text(err));
    }
    if (n == 0) break;
    digest.update(buffer.get(), static_cast<std::size_t>(n));
  }
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    ::close(fd);
    throw base::Error(platform::system_text(err));
  }
  ::close(fd);
  hashed = platform::file_stamp(info);
  return digest.hex_final();
}

ValidatedFile validated_file_for(const std::filesystem::path& path, std::uint64_t records, std::uint64_t bases,
                                 const platform::FileStamp& scanned) {
  if (records == 0) throw base::Error(kEmptySequenceFile);
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  if (ec) throw base::Error(platform::system_text(ec.value()));
  ValidatedFile file;
  // The name is opened again for the fingerprint: what it opens must be the file counted, as it
  // was counted, or the record would give one file's counts with another's digest and size, and
  // the run, which checks its copy against that digest, would analyse the file refused.
  platform::FileStamp hashed;
  file.sha256 = sha256_file(path, hashed);
  if (hashed != scanned) {
    throw base::Error(base::utf8::decode_lossy(path.string()) + " : " + kInputChangedDuringValidation);
  }
  file.path = std::move(canonical);
  file.size_bytes = hashed.size;
  file.records = records;
  file.bases = bases;
  return file;
}

}  // namespace orvan::engine
