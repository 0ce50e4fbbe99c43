/*
 * Computes SHA-256 or MD5 digests as lowercase hex through OpenSSL's EVP interface. A Digest is
 * initialised on construction, fed by updates and finished once by hex_final. The helpers below
 * wrap that sequence for a path, an open descriptor or bytes in memory, and the public functions
 * only choose the kind. A failure in OpenSSL or in opening or reading a file is thrown as Error.
 */
#include "orvan/base/digest.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::base {

// Owns the OpenSSL context. impl_ is complete before the Digest constructor's body runs, so a
// throw there still frees the context; freeing a null one does nothing.
struct Digest::Impl {
  EVP_MD_CTX* ctx = nullptr;
  ~Impl() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(DigestKind kind) : impl_(std::make_unique<Impl>()) {
  impl_->ctx = EVP_MD_CTX_new();
  const EVP_MD* md = kind == DigestKind::sha256 ? EVP_sha256() : EVP_md5();
  if (!impl_->ctx || EVP_DigestInit_ex(impl_->ctx, md, nullptr) != 1) throw Error("cannot initialise digest");
}
Digest::~Digest() = default;
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::update(const void* data, std::size_t n) {
  if (EVP_DigestUpdate(impl_->ctx, data, n) != 1) throw Error("digest update failed");
}

// Ends the digest: the context takes no more data afterwards without a new initialisation. Each
// byte gives two digits, high half first, so 0xa7 becomes "a7" and a 32-byte SHA-256 result 64
// characters.
std::string Digest::hex_final() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(impl_->ctx, md, &len) != 1) throw Error("digest finalisation failed");
  static const char* hex = "0123456789abcdef";
  std::string out(len * 2, '0');
  for (unsigned i = 0; i < len; ++i) {
    out[2 * i] = hex[md[i] >> 4];
    out[2 * i + 1] = hex[md[i] & 15];
  }
  return out;
}

namespace {
// Only a regular file has an end: a FIFO or a device would be read forever. The kind is taken
// from the open descriptor, which does not wait for a FIFO's writer.
std::string file_digest(const std::filesystem::path& path, DigestKind kind) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Error("cannot open " + path.string() + ": " + std::strerror(errno));
  // Closes the descriptor on every way out, the throws below included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Error("cannot read " + path.string() + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw Error(path.string() + " is not a regular file");
  Digest d(kind);
  std::vector<char> block(64 * 1024);
  for (;;) {
    const ssize_t k = ::read(fd, block.data(), block.size());
    // A signal came before any byte was read: nothing is lost, so the read is tried again.
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) throw Error("cannot read " + path.string() + ": " + std::strerror(errno));
    if (k == 0) break;
    d.update(block.data(), static_cast<std::size_t>(k));
  }
  return d.hex_final();
}
// pread takes its own offset, so the digest covers the file from byte 0 wherever the descriptor
// stands, and leaves that position unchanged. The descriptor stays open for the caller.
std::string descriptor_digest(int fd, const std::string& shown, DigestKind kind) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Error("cannot read " + shown + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw Error(shown + " is not a regular file");
  Digest d(kind);
  std::vector<char> block(1 << 20);
  for (off_t at = 0;;) {
    const ssize_t k = ::pread(fd, block.data(), block.size(), at);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) throw Error("cannot read " + shown + ": " + std::strerror(errno));
    if (k == 0) break;
    d.update(block.data(), static_cast<std::size_t>(k));
    at += k;
  }
  return d.hex_final();
}
std::string data_digest(std::string_view data, DigestKind kind) {
  Digest d(kind);
  d.update(data);
  return d.hex_final();
}
}  // namespace

std::string sha256_file(const std::filesystem::path& path) { return file_digest(path, DigestKind::sha256); }
std::string md5_file(const std::filesystem::path& path) { return file_digest(path, DigestKind::md5); }
std::string sha256_descriptor(int fd, const std::string& shown) {
  return descriptor_digest(fd, shown, DigestKind::sha256);
}
std::string sha256_hex(std::string_view data) { return data_digest(data, DigestKind::sha256); }
std::string md5_hex(std::string_view data) { return data_digest(data, DigestKind::md5); }

}  // namespace orvan::base
