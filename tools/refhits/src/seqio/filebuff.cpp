#include "orvan/refhits/filebuff.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/refhits/files.hpp"

namespace orvan::refhits {

// The read-ahead thread and the buffers it fills: decompressing is a third of reading a
// compressed read file, and it need not wait for the records to be taken apart.
struct FileBuff::Ahead {
  struct Chunk {
    std::vector<unsigned char> data;
    std::size_t bytes = 0;
    std::exception_ptr error;
  };
  static constexpr int kBuffers = 2;  // filled or being filled while the reader holds its own

  std::mutex lock;
  std::condition_variable changed;
  std::deque<Chunk> ready;
  std::vector<std::vector<unsigned char>> spare;
  bool stop = false;
  // The last chunk taken (the end or a failure): every later refill gives it again.
  bool ended = false;
  std::exception_ptr failure;
  std::thread worker;
};

FileBuff::FileBuff() = default;

namespace {

// The file's bytes as they are: a broken pipe ends them, any other failure is an error naming it.
class RawInput final : public base::InputStream {
 public:
  RawInput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~RawInput() override { ::close(fd_); }
  std::size_t read(char* buffer, std::size_t n) override {
    for (;;) {
      const ssize_t k = ::read(fd_, buffer, n);
      if (k >= 0) {
        bytes_ += static_cast<std::uint64_t>(k);
        return static_cast<std::size_t>(k);
      }
      if (errno == EINTR) continue;
      if (errno == EPIPE) return 0;
      throw base::Error(name_ + ": read failed: " + std::strerror(errno));
    }
  }
  std::uint64_t raw_bytes_read() const override { return bytes_; }

 private:
  int fd_;
  std::string name_;
  std::uint64_t bytes_ = 0;
};

}  // namespace

FileBuff FileBuff::open(const std::string& path, bool read_ahead) {
  int fd;
  if (path == "--") {
    // The /dev/null that holds a closed standard input's number is no input of the user's.
    if (const base::SpecialFile kind = base::special_file("-"); kind == base::SpecialFile::closed)
      throw base::Error("the standard input (--) is " + base::refused_input_reason(kind, base::InputReads::once));
    fd = ::dup(0);
  } else {
    auto f = open_with_mode(path, "rb");  // the uniform open failure
    fd = ::dup(::fileno(f.get()));
  }
  if (fd < 0) throw base::Error(path + ": " + std::strerror(errno));
  auto raw = std::make_unique<RawInput>(fd, path);
  // Gzip input is told by its magic bytes and read through every member, its end by the shared
  // rule (zero padding after the last member taken, any other byte there refused); other input
  // is read as it is.
  std::string head = base::read_head(*raw, 2);
  const bool gzip = base::detect_compression(head) == base::Compression::gzip;
  std::unique_ptr<base::InputStream> in = base::prefixed_input(std::move(head), std::move(raw));
  if (gzip) in = base::gzip_decoding(std::move(in), path);
  FileBuff b;
  // Told by the shared reader from the (decoded) stream's first bytes, which are then read again.
  b.old_mac = base::tell_line_ends(in) == base::LineEnds::old_mac;
  b.in_ = std::move(in);
  b.compressed_ = gzip;
  b.name = path;
  b.buffer.assign(kSize, 0);
  b.refill();
  // Only a regular file: a pipe could block the thread, and with it the end of the run.
  struct stat st {};
  if (read_ahead && b.bytes == b.buffer.size() && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    auto ahead = std::make_unique<Ahead>();
    for (int i = 0; i < Ahead::kBuffers; ++i) ahead->spare.emplace_back(kSize, 0);
    Ahead& a = *ahead;
    try {
      a.worker = std::thread([&a, stream = b.in_.get()] {
        for (;;) {
          Ahead::Chunk c;
          {
            std::unique_lock hold(a.lock);
            a.changed.wait(hold, [&] { return a.stop || !a.spare.empty(); });
            if (a.stop) return;
            c.data = std::move(a.spare.back());
            a.spare.pop_back();
          }
          try {
            c.bytes = fill_from(*stream, c.data);
          } catch (...) {
            c.error = std::current_exception();
          }
          const bool last = c.error || c.bytes == 0;
          {
            std::lock_guard hold(a.lock);
            a.ready.push_back(std::move(c));
          }
          a.changed.notify_all();
          if (last) return;
        }
      });
      b.ahead_ = std::move(ahead);
    } catch (const std::system_error&) {
      // No thread to be had: the file is read in line as without read-ahead.
    }
  }
  return b;
}

FileBuff::FileBuff(FileBuff&& o) noexcept
    : buffer(std::move(o.buffer)),
      bytes(o.bytes),
      pos(o.pos),
      name(std::move(o.name)),
      records(o.records),
      old_mac(o.old_mac),
      lines(o.lines),
      in_(std::move(o.in_)),
      compressed_(o.compressed_),
      ahead_(std::move(o.ahead_)) {}

FileBuff& FileBuff::operator=(FileBuff&& o) noexcept {
  if (this != &o) {
    stop_reading_ahead();
    buffer = std::move(o.buffer);
    bytes = o.bytes;
    pos = o.pos;
    name = std::move(o.name);
    records = o.records;
    old_mac = o.old_mac;
    lines = o.lines;
    in_ = std::move(o.in_);
    compressed_ = o.compressed_;
    ahead_ = std::move(o.ahead_);
  }
  return *this;
}

FileBuff::~FileBuff() { stop_reading_ahead(); }

void FileBuff::stop_reading_ahead() {
  if (!ahead_) return;
  {
    std::lock_guard hold(ahead_->lock);
    ahead_->stop = true;
  }
  ahead_->changed.notify_all();
  ahead_->worker.join();
  ahead_.reset();
}

bool FileBuff::compressed() const { return in_ && compressed_; }

std::size_t FileBuff::refill() {
  if (!ahead_) {
    bytes = fill_from(*in_, buffer);
    pos = 0;
    return bytes;
  }
  Ahead& a = *ahead_;
  if (a.ended) {
    if (a.failure) std::rethrow_exception(a.failure);
    bytes = pos = 0;
    return 0;
  }
  Ahead::Chunk c;
  {
    std::unique_lock hold(a.lock);
    a.changed.wait(hold, [&] { return !a.ready.empty(); });
    c = std::move(a.ready.front());
    a.ready.pop_front();
    a.spare.push_back(std::move(buffer));
  }
  a.changed.notify_all();
  buffer = std::move(c.data);
  if (c.error || c.bytes == 0) {
    a.ended = true;
    a.failure = c.error;
  }
  if (c.error) {
    bytes = pos = 0;
    std::rethrow_exception(c.error);
  }
  bytes = c.bytes;
  pos = 0;
  return bytes;
}

std::size_t FileBuff::fill_from(base::InputStream& in, std::vector<unsigned char>& buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const std::size_t n = in.read(reinterpret_cast<char*>(buffer.data()) + got, buffer.size() - got);
    if (n == 0) break;
    got += n;
  }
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
  if (in.buffer[in.pos] != '>') {
    // Not FASTA; bytes that no text holds (a zeroed or binary file) are an error rather than a
    // file of no template.
    const std::string_view held(reinterpret_cast<const char*>(in.buffer.data() + in.pos), in.bytes - in.pos);
    if (const std::size_t at = base::binary_byte(held); at != std::string_view::npos)
      throw base::Error(not_sequence_text(in, static_cast<unsigned char>(held[at])));
    return false;
  }
  ++in.pos;
  // The header ends at an LF, and in an old Mac file at a CR LF or a lone CR.
  for (int c; (c = next_byte(in)) >= 0 && c != '\n';) {
    if (c == '\r' && in.old_mac) {
      finish_cr_line_end(in);
      break;
    }
    header.push_back(static_cast<char>(c));
  }
  check_header_line_ends(in, header);
  ++in.lines;
  while (!header.empty() && (header.back() == ' ' || (header.back() >= 9 && header.back() <= 13))) header.pop_back();
  for (;;) {
    if (in.pos == in.bytes && in.refill() == 0) break;
    unsigned char c = in.buffer[in.pos];
    if (c == '>') break;
    ++in.pos;
    std::uint8_t code = table[c];
    if (code != 8 && code != 16) {
      seq.push_back(code);
    } else if (code == 16) {
      ++in.lines;
    } else if (is_binary_byte(c)) {
      // A NUL is not skipped as a blank: the record would be indexed as its text around it.
      throw base::Error(not_sequence_text(in, c));
    }
  }
  return !header.empty() || !seq.empty();
}

void check_header_line_ends(const FileBuff& in, std::string_view header) {
  if (in.old_mac) return;
  // Its end (the LF, where the line holds it, and a CR before it) is no byte of the line.
  if (!header.empty() && header.back() == '\n') header.remove_suffix(1);
  if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
  if (base::joins_old_mac_lines(header, true)) [[unlikely]]
    throw base::JoinedLineEnds(in.name, in.lines + 1);
}

void finish_cr_line_end(FileBuff& in) {
  std::size_t at = in.pos;
  while (at < in.bytes && in.buffer[at] == '\r') ++at;
  if (at < in.bytes) {
    if (in.buffer[at] == '\n') in.pos = at + 1;
    return;
  }
  in.pos = at;
  if (in.refill() > 0 && in.buffer[0] == '\n') in.pos = 1;
}

bool is_binary_byte(unsigned char c) {
  const char byte = static_cast<char>(c);
  return base::binary_byte(std::string_view(&byte, 1)) == 0;
}

std::string not_sequence_text(const FileBuff& in, unsigned char c) {
  return in.name + ": " + base::binary_byte_text(c) + " (not FASTA or FASTQ text)";
}

void refuse_unread_fasta(const FileBuff& in) {
  if (in.pos == in.bytes) return;
  if (in.buffer[in.pos] != '>') throw base::Error(in.name + ": not FASTA (no '>' header where the file begins)");
  throw base::Error(in.name + ": a record with neither name nor sequence, before the records that follow it");
}

std::string header_name(const std::string& header) {
  std::size_t start = header.find_first_not_of('>');
  std::string name = start == std::string::npos ? std::string() : header.substr(start);
  return base::utf8::is_valid(name) ? name : std::string();
}

void copy_file(const std::string& from, const std::string& to) {
  auto out = open_with_mode(to, "wb");
  copy_file(from, out.get(), to);
}

void copy_file(const std::string& from, std::FILE* out, const std::string& to) {
  auto in = open_with_mode(from, "rb");
  std::vector<std::byte> chunk(FileBuff::kSize);
  for (;;) {
    std::size_t n = std::fread(chunk.data(), 1, chunk.size(), in.get());
    if (n > 0) cfwrite(out, std::span(chunk.data(), n));
    if (n < chunk.size()) {
      if (std::ferror(in.get()) && errno != EPIPE) throw base::Error(from + ": read failed: " + std::strerror(errno));
      break;
    }
  }
  if (std::fflush(out) != 0) throw base::Error(to + ": write failed: " + std::strerror(errno));
}

}  // namespace orvan::refhits
