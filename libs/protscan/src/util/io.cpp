// Buffered file reading and writing with gzip on both sides; every failure is an IoError.
#include "orvan/protscan/io.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "orvan/base/utf8.hpp"

namespace orvan::protscan {
namespace {

// Moves bytes between files and fixed-size buffers, plain or gzip, and reports failures by kind.
// Reading starts in open(), which settles on a raw descriptor or a decoding stream; fill() refills
// one buffer from whichever is present, and the reads for numbers, text and skips draw on that
// buffer. Output gathers in a second buffer through put() until drain() hands it to the descriptor
// or the gzip handle, so seek, flush and close drain first. The record reader counts what it takes
// from a deserializer, so that it can skip the rest of a length-prefixed record.
constexpr std::size_t kBufferSize = 8192;

std::string display(IoError::Kind kind, const std::string& payload) {
  switch (kind) {
    case IoError::Kind::Io:
      return "I/O error: " + payload;
    case IoError::Kind::EndOfStream:
      return "End of stream reached unexpectedly";
    case IoError::Kind::Format:
      return "File format error: " + payload;
    case IoError::Kind::FileOpen:
      return "File open error: " + payload;
    case IoError::Kind::NotSupported:
      return "Operation not supported";
  }
  return {};
}

IoError sys_error(int err) { return IoError(IoError::Kind::Io, std::strerror(err)); }

// The gzip coder's complaint about the file at `path`. The coder knows the file by its descriptor
// only ("<fd:3>: ..."): the path stands in its place, and a stream cut short says so.
std::string gz_error_text(gzFile gz, const std::string& path) {
  int code = 0;
  const char* text = gzerror(gz, &code);
  if (code == Z_ERRNO) return path + ": " + std::strerror(errno);
  if (code == Z_BUF_ERROR) return path + ": truncated gzip stream (unexpected end of file)";
  std::string_view said = text ? text : "gzip stream error";
  if (said.starts_with("<fd:")) {
    // Cuts up to and including the colon and space, so "<fd:3>: data error" leaves "data error";
    // without that separator the text stays whole.
    const std::size_t colon = said.find(": ");
    if (colon != std::string_view::npos) said.remove_prefix(colon + 2);
  }
  return path + ": " + std::string(said);
}

template <class T>
T decode_le(const std::uint8_t* p) {
  T v{};
  std::memcpy(&v, p, sizeof v);  // the machine is little-endian, as the files are
  return v;
}

}  // namespace

// The base is built first, so display() reads the payload before the last initializer moves it
// away.
IoError::IoError(Kind kind, std::string payload)
    : base::Error(display(kind, payload)), kind_(kind), payload_(std::move(payload)) {}

std::string IoError::debug() const {
  switch (kind_) {
    case Kind::Io:
      return "Io(" + payload_ + ")";
    case Kind::EndOfStream:
      return "EndOfStream";
    case Kind::Format:
      return "Format(" + payload_ + ")";
    case Kind::FileOpen:
      return "FileOpen(" + payload_ + ")";
    case Kind::NotSupported:
      return "NotSupported";
  }
  return {};
}

// Peeks at two bytes and puts the offset back, so the next reader starts at the gzip header. The
// descriptor must be seekable, which is why open() treats a fifo apart. A file of zero or one byte
// counts as not gzip.
bool is_gzipped(int fd) {
  const off_t here = ::lseek(fd, 0, SEEK_CUR);
  if (here < 0) throw sys_error(errno);
  std::uint8_t magic[2];
  std::size_t got = 0;
  while (got < 2) {
    const ssize_t n = ::read(fd, magic + got, 2 - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw sys_error(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (::lseek(fd, here, SEEK_SET) < 0) throw sys_error(errno);
  return got == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
}

// ---- InputFile ----

InputFile::InputFile(std::string path, int fd, bool gzip, std::unique_ptr<base::InputStream> stream)
    : path_(std::move(path)), fd_(fd), gzip_(gzip), stream_(std::move(stream)), buf_(new std::uint8_t[kBufferSize]) {}

InputFile::InputFile(InputFile&& o) noexcept
    : path_(std::move(o.path_)),
      fd_(std::exchange(o.fd_, -1)),
      gzip_(o.gzip_),
      stream_(std::move(o.stream_)),
      buf_(std::move(o.buf_)),
      pos_(o.pos_),
      end_(o.end_),
      filled_(o.filled_),
      remove_on_close_(o.remove_on_close_) {}

InputFile& InputFile::operator=(InputFile&& o) noexcept {
  if (this != &o) {
    close_handles();
    path_ = std::move(o.path_);
    fd_ = std::exchange(o.fd_, -1);
    gzip_ = o.gzip_;
    stream_ = std::move(o.stream_);
    buf_ = std::move(o.buf_);
    pos_ = o.pos_;
    end_ = o.end_;
    filled_ = o.filled_;
    remove_on_close_ = o.remove_on_close_;
  }
  return *this;
}

InputFile::~InputFile() { close_handles(); }

// Can run twice, as in close_and_delete() followed by the destructor: the stream is then null and
// fd_ is -1, so nothing is closed again.
void InputFile::close_handles() {
  stream_.reset();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

// A plain file keeps its descriptor in fd_; a gzip file or a fifo is read through stream_ with fd_
// at -1, so close_handles() does not close a descriptor that went to the stream.
InputFile InputFile::open(const std::string& path, std::uint32_t flags) {
  int fd;
  try {
    fd = base::open_input_descriptor(path);
  } catch (const base::InputError& e) {
    throw IoError(IoError::Kind::FileOpen, path + ": " + e.reason);
  }
  if (base::special_file(fd) == base::SpecialFile::fifo) {
    // Its first two bytes are looked at in the stream that reads it, and served again.
    auto raw = base::descriptor_input(fd, path);
    std::string head;
    try {
      head = base::read_head(*raw, 2);
    } catch (const base::Error& e) {
      throw IoError(IoError::Kind::Io, e.what());
    }
    const std::size_t got = head.size();
    const bool gzip = !(flags & InputFileFlags::NO_AUTODETECT) && got == 2 &&
                      static_cast<std::uint8_t>(head[0]) == 0x1F && static_cast<std::uint8_t>(head[1]) == 0x8B;
    auto stream = base::prefixed_input(std::move(head), std::move(raw));
    if (gzip) stream = base::gzip_decoding(std::move(stream), path);
    return InputFile(path, -1, gzip, std::move(stream));
  }
  bool gzip = false;
  if (!(flags & InputFileFlags::NO_AUTODETECT)) {
    // No InputFile owns fd yet, so a failed probe has to close it here before the error goes on.
    try {
      gzip = is_gzipped(fd);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  if (!gzip) return InputFile(path, fd, false);
  // Every member, then the end by the shared rule: zero padding after the last member taken, any
  // other byte there refused.
  return InputFile(path, -1, true, base::gzip_decoding(base::descriptor_input(fd, path), path));
}

// Overwrites the buffer, so callers run it only when pos_ equals end_; unread bytes would be lost.
// Returns false at the end of input. For gzip, filled_ grows by decompressed bytes, not by bytes
// of the file.
bool InputFile::fill() {
  pos_ = end_ = 0;
  if (stream_) {
    try {
      end_ = stream_->read(reinterpret_cast<char*>(buf_.get()), kBufferSize);
    } catch (const base::Error& e) {
      throw IoError(IoError::Kind::Io, e.what());
    }
  } else {
    for (;;) {
      const ssize_t n = ::read(fd_, buf_.get(), kBufferSize);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw IoError(IoError::Kind::Io, path_ + ": " + std::strerror(errno));
      }
      end_ = static_cast<std::size_t>(n);
      break;
    }
  }
  filled_ += end_;
  return end_ > 0;
}

// Refills only when the buffer is empty, so a short count is normal: with 100 bytes buffered, a
// request for 500 returns 100. Zero means the end of input or an empty out.
std::size_t InputFile::read(std::span<std::uint8_t> out) {
  if (out.empty()) return 0;
  if (pos_ == end_ && !fill()) return 0;
  const std::size_t n = std::min(out.size(), end_ - pos_);
  std::memcpy(out.data(), buf_.get() + pos_, n);
  pos_ += n;
  return n;
}

void InputFile::read_exact(std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    const std::size_t n = read(out.subspan(got));
    if (n == 0) throw IoError(IoError::Kind::EndOfStream);
    got += n;
  }
}

template <class T>
T InputFile::read_le() {
  std::uint8_t b[sizeof(T)];
  read_exact(b);
  return decode_le<T>(b);
}

std::int32_t InputFile::read_i32() { return read_le<std::int32_t>(); }
std::uint32_t InputFile::read_u32() { return read_le<std::uint32_t>(); }
std::int64_t InputFile::read_i64() { return read_le<std::int64_t>(); }
std::uint64_t InputFile::read_u64() { return read_le<std::uint64_t>(); }
double InputFile::read_f64() { return read_le<double>(); }

// Appends to out without clearing it, and consumes the delimiter without storing it. False means
// the input ended first, with the unterminated tail already in out. Text may span buffers: a round
// without a hit takes the rest and refills.
bool InputFile::read_to(std::vector<std::uint8_t>& out, std::uint8_t delimiter) {
  for (;;) {
    if (pos_ == end_ && !fill()) return false;
    const std::uint8_t* start = buf_.get() + pos_;
    const auto* hit = static_cast<const std::uint8_t*>(std::memchr(start, delimiter, end_ - pos_));
    if (hit) {
      out.insert(out.end(), start, hit);
      pos_ += static_cast<std::size_t>(hit - start) + 1;
      return true;
    }
    out.insert(out.end(), start, static_cast<const std::uint8_t*>(buf_.get() + end_));
    pos_ = end_;
  }
}

// Text that runs to the end of input without a zero byte is accepted too, since the result of
// read_to() is not looked at.
std::string InputFile::read_c_str() {
  std::vector<std::uint8_t> bytes;
  read_to(bytes, 0);
  std::string text(bytes.begin(), bytes.end());
  if (!base::utf8::is_valid(text)) {
    throw IoError(IoError::Kind::Format, "invalid utf-8: invalid byte sequence");
  }
  return text;
}

// Skips by reading, which also works on streams that cannot seek. A skip of 10000 takes steps of
// 4096, 4096 and 1808; running past the end throws EndOfStream.
void InputFile::seek_forward(std::uint64_t n) {
  std::array<std::uint8_t, 4096> scratch;
  while (n > 0) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n, scratch.size()));
    read_exact(std::span(scratch.data(), step));
    n -= step;
  }
}

bool InputFile::seek_forward_byte(std::uint8_t b) {
  for (;;) {
    if (pos_ == end_ && !fill()) return false;
    const std::uint8_t* start = buf_.get() + pos_;
    const auto* hit = static_cast<const std::uint8_t*>(std::memchr(start, b, end_ - pos_));
    if (hit) {
      pos_ += static_cast<std::size_t>(hit - start) + 1;
      return true;
    }
    pos_ = end_;
  }
}

void InputFile::close_and_delete() {
  close_handles();
  if (remove_on_close_) ::unlink(path_.c_str());
}

// ---- OutputFile ----

OutputFile::OutputFile(std::string path, int fd, void* gz) : path_(std::move(path)), fd_(fd), gz_(gz) {
  buf_.reserve(kBufferSize);
}

OutputFile::OutputFile(OutputFile&& o) noexcept
    : path_(std::move(o.path_)),
      fd_(std::exchange(o.fd_, -1)),
      gz_(std::exchange(o.gz_, nullptr)),
      buf_(std::move(o.buf_)),
      position_(o.position_) {}

// Ends the old file through the destructor, then builds the new one in place. This relies on the
// move constructor being noexcept: a throw between the two would leave a destroyed object behind.
OutputFile& OutputFile::operator=(OutputFile&& o) noexcept {
  if (this != &o) {
    this->~OutputFile();
    new (this) OutputFile(std::move(o));
  }
  return *this;
}

OutputFile::~OutputFile() {
  // An unclosed file keeps what reached it; closing (and reporting failures) is the caller's duty.
  if (gz_) {
    gzclose_w(static_cast<gzFile>(gz_));
  } else if (fd_ >= 0) {
    try {
      drain();
    } catch (...) {
    }
    ::close(fd_);
  }
}

OutputFile OutputFile::adopt(std::string path, int fd) { return OutputFile(std::move(path), fd, nullptr); }

// Once gzdopen() succeeds, the gzip handle owns the descriptor and closes it. On the failure paths
// before that it is closed by hand, as no OutputFile exists to do it.
OutputFile OutputFile::create(const std::string& path, int compressor) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw IoError(IoError::Kind::FileOpen, path + ": " + std::strerror(errno));
  if (compressor == static_cast<int>(Compressor::None)) return OutputFile(path, fd, nullptr);
  if (compressor != static_cast<int>(Compressor::Gzip)) {
    ::close(fd);
    throw IoError(IoError::Kind::NotSupported);
  }
  gzFile gz = gzdopen(fd, "wb6");
  if (!gz) {
    ::close(fd);
    throw IoError(IoError::Kind::Io, "cannot start the gzip encoder");
  }
  // zlib accepts a buffer size only before the first write.
  gzbuffer(gz, kBufferSize);
  return OutputFile(path, fd, gz);
}

OutputFile OutputFile::create(const std::string& path, Compressor compressor) {
  return create(path, static_cast<int>(compressor));
}

void OutputFile::drain() {
  std::size_t done = 0;
  while (done < buf_.size()) {
    if (gz_) {
      auto gz = static_cast<gzFile>(gz_);
      const int n = gzwrite(gz, buf_.data() + done, static_cast<unsigned>(buf_.size() - done));
      if (n <= 0) throw IoError(IoError::Kind::Io, gz_error_text(gz, path_));
      done += static_cast<std::size_t>(n);
    } else {
      const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Removes what was already written, so that a later drain, even the destructor's, does not
        // write it twice.
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(done));
        throw sys_error(errno);
      }
      done += static_cast<std::size_t>(n);
    }
  }
  buf_.clear();
}

// With 8000 bytes pending, 192 more just fit and stay, while 300 force a drain and then wait alone
// in the buffer.
void OutputFile::put(const std::uint8_t* p, std::size_t n) {
  if (buf_.size() + n > kBufferSize) drain();
  if (n >= kBufferSize) {
    // A large piece goes straight out. Assigning loses nothing: the test above has either drained
    // the buffer or found it empty.
    buf_.assign(p, p + n);
    drain();
  } else {
    buf_.insert(buf_.end(), p, p + n);
  }
  // Reached only when nothing above has thrown; for gzip it counts bytes before compression.
  position_ += n;
}

void OutputFile::write_all(std::span<const std::uint8_t> bytes) { put(bytes.data(), bytes.size()); }
void OutputFile::write_all(std::string_view bytes) {
  put(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
void OutputFile::write_i32(std::int32_t v) { put(reinterpret_cast<const std::uint8_t*>(&v), 4); }
void OutputFile::write_i64(std::int64_t v) { put(reinterpret_cast<const std::uint8_t*>(&v), 8); }
void OutputFile::write_f64(double v) { put(reinterpret_cast<const std::uint8_t*>(&v), 8); }
void OutputFile::write_c_str(std::string_view text) {
  write_all(text);
  const std::uint8_t zero = 0;
  put(&zero, 1);
}

// Pending bytes belong to the old position, so they are written before the offset moves.
void OutputFile::seek(std::uint64_t position) {
  if (gz_) throw IoError(IoError::Kind::NotSupported);
  drain();
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) throw sys_error(errno);
  position_ = position;
}

void OutputFile::flush() {
  drain();
  if (gz_) {
    auto gz = static_cast<gzFile>(gz_);
    if (gzflush(gz, Z_SYNC_FLUSH) != Z_OK) throw IoError(IoError::Kind::Io, gz_error_text(gz, path_));
  }
}

// Each handle is cleared before its result is checked, so neither a second close() nor the
// destructor closes it again after an error. If drain() throws, the handles are still set and the
// destructor releases them.
void OutputFile::close() {
  drain();
  if (gz_) {
    const int rc = gzclose_w(static_cast<gzFile>(std::exchange(gz_, nullptr)));
    fd_ = -1;
    if (rc != Z_OK) throw IoError(IoError::Kind::Io, "gzip stream could not be finished");
  } else if (fd_ >= 0) {
    if (::close(std::exchange(fd_, -1)) != 0) throw sys_error(errno);
  }
}

// ---- DynamicRecordReader ----

DynamicRecordReader::DynamicRecordReader(Deserializer& d) : d_(d), size_(d.read_u64()) {}

// Counts toward consumed_, as the typed reads do. The length prefix is not counted, because the
// constructor takes it straight from the deserializer.
void DynamicRecordReader::read_bytes(std::span<std::uint8_t> out) {
  consumed_ += out.size();
  d_.read_exact(out);
}
std::int32_t DynamicRecordReader::read_i32() {
  consumed_ += 4;
  return d_.read_i32();
}
std::uint32_t DynamicRecordReader::read_u32() {
  consumed_ += 4;
  return d_.read_u32();
}
std::uint64_t DynamicRecordReader::read_u64() {
  consumed_ += 8;
  return d_.read_u64();
}

// Leaves the deserializer just after the record: with size_ 20 and an i32 and a u64 read, 12 bytes
// are consumed and 8 are skipped.
void DynamicRecordReader::finish() {
  std::array<std::uint8_t, 1024> scratch;
  while (consumed_ < size_) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - consumed_, scratch.size()));
    d_.read_exact(std::span(scratch.data(), step));
    consumed_ += step;
  }
}

}  // namespace orvan::protscan
