#include "orvan/refhits/filebuff.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "orvan/base/utf8.hpp"
#include "orvan/refhits/files.hpp"

namespace orvan::refhits {

FileBuff FileBuff::open(const std::string& path) {
  int fd;
  if (path == "--") {
    fd = ::dup(0);
  } else {
    auto f = open_with_mode(path, "rb");  // the uniform open failure
    fd = ::dup(::fileno(f.get()));
  }
  if (fd < 0) throw base::Error(path + ": " + std::strerror(errno));
  // zlib reads gzip input by its magic bytes, through every member, and other input as is.
  gzFile gz = ::gzdopen(fd, "rb");
  if (!gz) {
    ::close(fd);
    throw base::Error(path + ": cannot start reading");
  }
  ::gzbuffer(gz, 1 << 17);
  FileBuff b;
  b.gz_ = gz;
  b.name = path;
  b.buffer.assign(kSize, 0);
  b.refill();
  return b;
}

FileBuff::FileBuff(FileBuff&& o) noexcept
    : buffer(std::move(o.buffer)), bytes(o.bytes), pos(o.pos), name(std::move(o.name)), records(o.records), gz_(o.gz_) {
  o.gz_ = nullptr;
}

FileBuff& FileBuff::operator=(FileBuff&& o) noexcept {
  if (this != &o) {
    if (gz_) ::gzclose(static_cast<gzFile>(gz_));
    buffer = std::move(o.buffer);
    bytes = o.bytes;
    pos = o.pos;
    name = std::move(o.name);
    records = o.records;
    gz_ = o.gz_;
    o.gz_ = nullptr;
  }
  return *this;
}

FileBuff::~FileBuff() {
  if (gz_) ::gzclose(static_cast<gzFile>(gz_));
}

bool FileBuff::compressed() const { return gz_ && ::gzdirect(static_cast<gzFile>(gz_)) == 0; }

std::size_t FileBuff::refill() {
  std::size_t got = 0;
  while (got < buffer.size()) {
    int n = ::gzread(static_cast<gzFile>(gz_), buffer.data() + got, static_cast<unsigned>(buffer.size() - got));
    if (n < 0) {
      int err = 0;
      const char* msg = ::gzerror(static_cast<gzFile>(gz_), &err);
      if (err == Z_ERRNO && errno == EPIPE) break;
      throw base::Error(name + ": read failed: " + (err == Z_ERRNO ? std::strerror(errno) : msg));
    }
    if (n == 0) {
      // zlib reports a stream cut inside a member as a quiet end; only its error state tells.
      int err = Z_OK;
      ::gzerror(static_cast<gzFile>(gz_), &err);
      if (err == Z_BUF_ERROR) throw base::Error(name + ": truncated gzip stream (unexpected end of file)");
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  bytes = got;
  pos = 0;
  return got;
}

namespace {

// The next byte, refilling as needed; -1 at the end of input.
int next_byte(FileBuff& in) {
  if (in.pos == in.bytes && in.refill() == 0) return -1;
  return in.buffer[in.pos++];
}

}  // namespace

bool read_fasta_record(FileBuff& in, std::string& header, std::vector<std::uint8_t>& seq,
                       const std::array<std::uint8_t, 256>& table) {
  header.clear();
  seq.clear();
  // A read error propagates: a damaged file must not index as its readable part.
  if (in.pos == in.bytes && in.refill() == 0) return false;
  if (in.buffer[in.pos] != '>') return false;
  ++in.pos;
  for (int c; (c = next_byte(in)) >= 0 && c != '\n';) header.push_back(static_cast<char>(c));
  while (!header.empty() && (header.back() == ' ' || (header.back() >= 9 && header.back() <= 13))) header.pop_back();
  for (;;) {
    if (in.pos == in.bytes && in.refill() == 0) break;
    unsigned char c = in.buffer[in.pos];
    if (c == '>') break;
    ++in.pos;
    std::uint8_t code = table[c];
    if (code != 8 && code != 16) seq.push_back(code);
  }
  return !header.empty() || !seq.empty();
}

std::string header_name(const std::string& header) {
  std::size_t start = header.find_first_not_of('>');
  std::string name = start == std::string::npos ? std::string() : header.substr(start);
  return base::utf8::is_valid(name) ? name : std::string();
}

void copy_file(const std::string& from, const std::string& to) {
  auto in = open_with_mode(from, "rb");
  auto out = open_with_mode(to, "wb");
  std::vector<std::byte> chunk(FileBuff::kSize);
  for (;;) {
    std::size_t n = std::fread(chunk.data(), 1, chunk.size(), in.get());
    if (n > 0) cfwrite(out.get(), std::span(chunk.data(), n));
    if (n < chunk.size()) {
      if (std::ferror(in.get()) && errno != EPIPE) throw base::Error(from + ": read failed: " + std::strerror(errno));
      break;
    }
  }
  if (std::fflush(out.get()) != 0) throw base::Error(to + ": write failed: " + std::strerror(errno));
}

}  // namespace orvan::refhits
