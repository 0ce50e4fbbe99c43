/*
 * Turns a plain or gzip FASTQ input into records, one or two files at a time. Bytes come from a
 * descriptor source or, for gzip, from an inflating source run on its own thread; a line reader
 * cuts them, and four lines at a time are checked and swapped into the caller's record. In every
 * byte source a return of 0 means the end, so a source must never give 0 while data may still
 * follow. Faults are thrown as InputError, which the open_or_exit functions turn into the end of
 * the program.
 */
#include "orvan/readscrub/fastq_reader.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "orvan/base/fastx.hpp"
#include "orvan/base/gzip_inflate.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::readscrub {

namespace {

constexpr std::size_t kBufferSize = 8u << 20;  // line buffer of every source

// Bytes read at opening to check the gzip header; they are then passed on as the first input.
constexpr std::size_t kGzipHeadProbe = 8192;
constexpr std::size_t kGzipInput = 256u << 10;

// The size test keeps size() - 3 from wrapping on short names. The match is case-sensitive: "a.gz"
// passes, "a.GZ" does not.
bool ends_with_gz(const std::string& path) { return path.size() > 2 && path.compare(path.size() - 3, 3, ".gz") == 0; }

// Returns what one read gives, which may be less than n, and 0 at the end. A read interrupted by a
// signal is tried again instead of being reported as a fault.
std::size_t read_fd(int fd, char* out, std::size_t n, const std::string& path) {
  for (;;) {
    ssize_t k = ::read(fd, out, n);
    if (k >= 0) return static_cast<std::size_t>(k);
    if (errno == EINTR) continue;
    throw InputError(fmt::format("readscrub: read error on file {}: {}", path, std::strerror(errno)));
  }
}

class FdSource : public ByteSource {
 public:
  // `owned` is false for standard input, which the destructor then leaves open.
  FdSource(int fd, std::string path, bool owned) : fd_(fd), path_(std::move(path)), owned_(owned) {}
  ~FdSource() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  std::size_t read(char* out, std::size_t n) override {
    if (fd_ < 0) return 0;  // an unavailable standard input reads as empty
    return read_fd(fd_, out, n, path_);
  }

 private:
  int fd_;
  std::string path_;
  bool owned_;
};

// Multi-member gzip, its end by the shared rule (zero padding after the last member taken, other
// bytes there refused); the opening already checked and buffered the first bytes.
class GzipSource : public ByteSource {
 public:
  // Takes over the descriptor, which the destructor closes. The buffer is at least as large as
  // `head`, so the copy always fits.
  GzipSource(int fd, std::string path, std::vector<unsigned char> head)
      : fd_(fd), path_(std::move(path)), in_(std::max(kGzipInput, head.size())) {
    std::memcpy(in_.data(), head.data(), head.size());
    have_ = head.size();
    zs_.next_in = in_.data();
    zs_.avail_in = have_;
  }
  ~GzipSource() override { ::close(fd_); }

  // Inflates until at least one byte is out or the data ends. Header bytes or an empty member can
  // use up input without giving output, and returning 0 for them would look like the end.
  std::size_t read(char* out, std::size_t n) override {
    if (done_) return 0;
    zs_.next_out = reinterpret_cast<unsigned char*>(out);
    zs_.avail_out = std::min<std::size_t>(n, 1u << 30);
    const std::size_t want = zs_.avail_out;
    while (zs_.avail_out == want) {
      if (zs_.avail_in == 0) ensure_input(1);
      // input_eof_ lets the inflater tell a file that was cut short from one whose next bytes have
      // not been read yet.
      const base::GzipMembers::Result r = zs_.run(input_eof_);
      if (r == base::GzipMembers::Result::end) {
        // Bytes produced together with the end are still returned by this call; the next one
        // returns 0.
        done_ = true;
        break;
      }
      if (r == base::GzipMembers::Result::more) continue;
      switch (zs_.failure()) {
        case base::GzipMembers::Failure::truncated:
          throw InputError("igzip: unexpected eof: " + path_);
        case base::GzipMembers::Failure::header:
        case base::GzipMembers::Failure::trailing:
          throw InputError("igzip: invalid gzip header found: " + path_);
        default:
          throw InputError("igzip: encountered while decompressing file: " + path_ + ": " + zs_.message());
      }
    }
    return want - zs_.avail_out;
  }

 private:
  // Makes at least `need` unread bytes available unless the file ends first.
  void ensure_input(std::size_t need) {
    // Unread bytes move to the front so that the read can use the rest of the buffer. `need` must
    // not exceed the buffer size: a full buffer would ask for 0 bytes and take the answer for the
    // end of the file.
    while (zs_.avail_in < need && !input_eof_) {
      std::size_t left = zs_.avail_in;
      if (left > 0 && zs_.next_in != in_.data()) std::memmove(in_.data(), zs_.next_in, left);
      std::size_t k = read_fd(fd_, reinterpret_cast<char*>(in_.data()) + left, in_.size() - left, path_);
      if (k == 0) input_eof_ = true;
      zs_.next_in = in_.data();
      zs_.avail_in = left + k;
    }
  }

  int fd_;
  std::string path_;
  std::vector<unsigned char> in_;
  std::size_t have_ = 0;
  base::GzipMembers zs_;
  bool input_eof_ = false;
  bool done_ = false;
};

// Runs another source on a thread of its own, so that decompression overlaps parsing.
class ThreadedSource : public ByteSource {
 public:
  explicit ThreadedSource(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)) {
    // Started in the body, when every member the thread uses has been built.
    thread_ = std::thread([this] { run(); });
  }
  // closed_ is set under the mutex so that a worker about to wait cannot miss it. The join comes
  // before any member is destroyed; a read in progress in the inner source is waited for.
  ~ThreadedSource() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // Serves bytes from the current chunk and waits for the next when it is used up. current_,
  // offset_ and finished_ belong to the reading thread alone and need no lock.
  std::size_t read(char* out, std::size_t n) override {
    while (offset_ == current_.size) {
      if (finished_) return 0;
      std::unique_lock<std::mutex> lock(mutex_);
      // The used buffer goes back to the worker, so after the first few chunks no new memory is
      // needed.
      if (current_.data.capacity() > 0) spare_.push_back(std::move(current_.data));
      cv_.wait(lock, [this] { return !full_.empty(); });
      current_ = std::move(full_.front());
      full_.pop_front();
      lock.unlock();
      // Both sides wait on the same condition variable; this wakes a worker waiting for room in
      // the queue.
      cv_.notify_all();
      offset_ = 0;
      if (current_.error) {
        // Nothing follows an error or an end mark, so later calls must return 0 rather than wait
        // for a chunk that never comes.
        finished_ = true;
        std::rethrow_exception(current_.error);
      }
      if (current_.size == 0) {
        finished_ = true;
        return 0;
      }
    }
    std::size_t k = std::min(n, current_.size - offset_);
    std::memcpy(out, current_.data.data() + offset_, k);
    offset_ += k;
    return k;
  }

 private:
  // At most four chunks wait while one is filled and one is read, so about 6 MiB are held.
  static constexpr std::size_t kChunks = 4;
  static constexpr std::size_t kChunkSize = 1u << 20;
  // A chunk with bytes is data, one with an error is a fault, and one with neither marks the end.
  // Only the first `size` bytes of `data` count, as the vector keeps its full length for reuse.
  struct Chunk {
    std::vector<char> data;
    std::size_t size = 0;
    std::exception_ptr error;
  };
  // Hands a chunk over; false when the reader was closed meanwhile.
  bool hand_over(Chunk c) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Also wakes on closing, or the destructor's join would wait forever on a full queue.
    cv_.wait(lock, [this] { return closed_ || full_.size() < kChunks; });
    if (closed_) return false;
    full_.push_back(std::move(c));
    lock.unlock();
    cv_.notify_all();
    return true;
  }
  void run() {
    for (;;) {
      Chunk c;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        if (!spare_.empty()) {
          c.data = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      // A recycled buffer already has this length, so only a new one is filled with zeros here.
      c.data.resize(kChunkSize);
      try {
        // Fill the chunk as far as the source allows before handing it over.
        while (c.size < kChunkSize) {
          std::size_t k = inner_->read(c.data.data() + c.size, kChunkSize - c.size);
          if (k == 0) break;
          c.size += k;
        }
      } catch (...) {
        Chunk err;
        err.error = std::current_exception();
        // The bytes read before the fault go first, so the reader meets the error at the point
        // where it occurred.
        if (c.size > 0 && !hand_over(std::move(c))) return;
        hand_over(std::move(err));
        return;
      }
      // Both are noted before the chunk is moved away. A short chunk means that the source has
      // ended; a non-empty one is followed by an empty end mark. 2.5 MiB gives chunks of 1, 1, 0.5
      // and 0 MiB, and exactly 2 MiB gives 1, 1 and 0.
      bool last = c.size < kChunkSize;
      bool nonempty = c.size > 0;
      if (!hand_over(std::move(c))) return;
      if (last) {
        if (nonempty) hand_over(Chunk{});
        return;
      }
    }
  }

  std::unique_ptr<ByteSource> inner_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Chunk> full_;
  std::vector<std::vector<char>> spare_;
  bool closed_ = false;
  Chunk current_;
  std::size_t offset_ = 0;
  bool finished_ = false;
  std::thread thread_;
};

// Rust-style description of the first UTF-8 fault, or empty when the bytes are valid.
std::string utf8_fault(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = 0;
    // Limits for the second byte, narrowed after four lead bytes: E0 and F0 would otherwise allow
    // overlong forms, ED surrogates, and F4 values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      width = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      width = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      width = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      // Continuation bytes without a lead, C0, C1 and everything from F5 up cannot begin a
      // character.
      return fmt::format("invalid utf-8 sequence of 1 bytes from index {}", i);
    }
    for (std::size_t k = 1; k < width; ++k) {
      if (i + k >= n) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
      unsigned char c = p[i + k];
      unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      // k is the number of good bytes before the bad one: E2 82 41 at the start reports a sequence
      // of 2 bytes from index 0.
      if (c < l || c > h) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", k, i);
    }
    i += width;
  }
  return {};
}

bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// The first bytes of a line, printable, for a message.
std::string excerpt(std::string_view line) {
  std::string out;
  for (unsigned char c : line.substr(0, 40)) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("\\x{:02x}", c);
    }
  }
  if (line.size() > 40) out += "...";
  return out;
}

// The start of the line is also tested for known compression formats, so the message can say why
// the input is not text.
std::string not_fastq_message(const std::string& path, std::uint64_t line, std::string_view text) {
  std::string msg = fmt::format("readscrub: {} is not FASTQ: line {} should begin a record with '@' but reads \"{}\"",
                                path, line, excerpt(text));
  const base::Compression c = base::detect_compression(text);
  if (c == base::Compression::gzip) {
    msg += " (gzip data: a compressed input needs a name ending in \".gz\")";
  } else if (c != base::Compression::none) {
    msg += fmt::format(" ({} data: readscrub reads plain or gzip FASTQ only)", base::compression_name(c));
  }
  return msg;
}

}  // namespace

// `record` counts from 1. Pure ASCII returns at once, so the full decoding runs only for text with
// high bytes.
void check_utf8(std::string_view bytes, const char* what, const std::string& path, std::uint64_t record) {
  if (is_ascii(bytes)) return;
  std::string fault = utf8_fault(bytes);
  if (fault.empty()) return;
  throw InputError(fmt::format("readscrub: non-UTF-8 byte in a {} of {} (record {}): {}", what, path, record, fault));
}

// Opens the input and builds the chain from source to line reader. Whether to inflate is decided
// by the name alone, so standard input is always read as plain text.
FastqReader::FastqReader(std::string path, bool phred64) : path_(std::move(path)), phred64_(phred64) {
  if (path_ == "-" || path_ == "/dev/stdin") {
    // The fcntl call fails when descriptor 0 is closed; -1 then makes the source read as empty.
    int fd = ::fcntl(0, F_GETFD) == -1 ? -1 : 0;
    source_ = std::make_unique<FdSource>(fd, path_, false);
  } else {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw InputError("Failed to open file: " + path_);
    if (!ends_with_gz(path_)) {
      source_ = std::make_unique<FdSource>(fd, path_, true);
    } else {
      std::vector<unsigned char> head(kGzipHeadProbe);
      ssize_t k;
      do {
        k = ::read(fd, head.data(), head.size());
      } while (k < 0 && errno == EINTR);
      // A gzip header has at least 10 bytes and begins 1f 8b, then 8 for deflate. No source owns
      // the descriptor yet, so it is closed here before the throw.
      if (k <= 9 || head[0] != 0x1f || head[1] != 0x8b || head[2] != 8) {
        ::close(fd);
        throw InputError("igzip: Error invalid gzip header found: " + path_);
      }
      // Cut to the bytes really read, because GzipSource takes the whole vector as input.
      head.resize(static_cast<std::size_t>(k));
      is_gzip_ = true;
      source_ = std::make_unique<ThreadedSource>(std::make_unique<GzipSource>(fd, path_, std::move(head)));
    }
  }
  // Cut into lines by the shared line reader: an LF, a CR LF or a lone CR ends one.
  // Every CR before an LF is dropped with it ("ACGT\r\r\n" is ACGT).
  lines_ = std::make_unique<base::LineReader>(std::make_unique<base::SourceStream<ByteSource>>(*source_), kBufferSize);
  lines_->take_crs_before_lf_as_one_end();
  // A refusal arrives as JoinedLineEnds from next(), which get_line turns into an InputError.
  lines_->refuse_joined_line_ends(path_);
}

FastqReader::~FastqReader() = default;

std::unique_ptr<FastqReader> FastqReader::open_or_exit(const std::string& path, bool phred64) {
  try {
    return std::make_unique<FastqReader>(path, phred64);
  } catch (const InputError& e) {
    e.exit();
  }
}

// Copies the next line and counts it, so line_number_ is the 1-based number of the last line
// returned. At the end the line is left empty.
bool FastqReader::get_line(std::string& line) {
  std::string_view text;
  bool got = false;
  try {
    got = lines_->next(text);
  } catch (const base::JoinedLineEnds& e) {
    // Set on a fault too, so a later try_read returns false instead of reading on after the error.
    at_eof_ = true;
    throw InputError(e.what());
  } catch (...) {
    at_eof_ = true;
    throw;
  }
  if (!got) {
    line.clear();
    at_eof_ = true;
    return false;
  }
  line.assign(text);
  ++line_number_;
  return true;
}

// Fills `read` with the next record and returns true, or false at the end of the input. `read` is
// touched only after all checks have passed.
bool FastqReader::try_read(Read& read) {
  if (at_eof_) return false;
  for (;;) {
    if (!get_line(header_)) {
      // Stray lines around records are skipped, but an input made of nothing else is no FASTQ
      // (a FASTA file, compressed data under a plain name): taken as empty, the run would
      // report success with no reads.
      if (record_count_ == 0 && stray_line_ > 0) throw InputError(not_fastq_message(path_, stray_line_, stray_text_));
      return false;
    }
    // Blank lines are skipped without counting as stray, so an empty or blank file is simply an
    // input with no reads.
    if (header_.empty()) continue;
    if (header_[0] == '@') break;
    // Only the first stray line is kept, cut to 64 bytes, for the message given if no record ever
    // follows.
    if (stray_line_ == 0) {
      stray_line_ = line_number_;
      stray_text_.assign(header_, 0, std::min<std::size_t>(header_.size(), 64));
    }
  }
  const std::uint64_t header_line = line_number_;
  // Lines absent at the end of the file count as empty. A file that stops after the header
  // therefore fails at the '+' test, and one that stops after the '+' line fails the length test
  // if it has any bases.
  if (!get_line(seq_)) seq_.clear();
  if (!get_line(sep_)) sep_.clear();
  if (sep_.empty() || sep_[0] != '+') {
    // The file and the line are named: with several inputs (or mates) the bare complaint says nothing.
    throw InputError({"Expected '+', got " + sep_},
                     fmt::format("'+' expected at line {} of {}", header_line + 2, path_));
  }
  if (!get_line(qual_)) qual_.clear();
  if (qual_.size() != seq_.size()) {
    // Named by its file and quality line, as the other read errors are.
    throw InputError(
        {"ERROR: sequence and quality have different length:", header_, seq_, sep_, qual_},
        fmt::format("sequence and quality have different length at line {} of {}", header_line + 3, path_));
  }
  check_utf8(header_, "read name", path_, record_count_ + 1);
  check_utf8(sep_, "'+' line", path_, record_count_ + 1);
  // A NUL byte is no FASTQ text (a damaged or binary file): passing it on would write it into
  // the outputs with a success.
  std::uint64_t at = header_line;
  for (const std::string* line : {&header_, &seq_, &sep_, &qual_}) {
    if (std::memchr(line->data(), '\0', line->size()) != nullptr) {
      throw InputError(fmt::format("readscrub: NUL byte in {} at line {}", path_, at));
    }
    ++at;
  }
  ++record_count_;
  if (phred64_) {
    for (char& c : qual_) {
      unsigned char q = static_cast<unsigned char>(c);
      // Moves the quality from offset 64 to offset 33, raising anything below 64 first: 'h' (104)
      // becomes 'I' (73), and 50 becomes '!' (33).
      c = static_cast<char>(std::max<unsigned char>(q, 64) - 31);
    }
  }
  // Swapping hands the caller's old buffers to this reader, where the next call overwrites them,
  // so their memory is reused from record to record.
  read.name.swap(header_);
  read.seq.swap(seq_);
  read.strand.swap(sep_);
  read.quality.swap(qual_);
  return true;
}

// Interleaved input uses path1 only: path2 is ignored and right_ stays null.
FastqReaderPair::FastqReaderPair(const std::string& path1, const std::string& path2, bool phred64, bool interleaved)
    : interleaved_(interleaved) {
  left_ = std::make_unique<FastqReader>(path1, phred64);
  if (!interleaved) right_ = std::make_unique<FastqReader>(path2, phred64);
}

std::unique_ptr<FastqReaderPair> FastqReaderPair::open_or_exit(const std::string& path1, const std::string& path2,
                                                               bool phred64, bool interleaved) {
  try {
    return std::make_unique<FastqReaderPair>(path1, path2, phred64, interleaved);
  } catch (const InputError& e) {
    e.exit();
  }
}

// Interleaved mates are consecutive records of one reader. With two files both readers advance on
// every call, so a false return means that both ended together.
bool FastqReaderPair::read(Read& r1, Read& r2) {
  if (interleaved_) {
    bool a = left_->try_read(r1);
    if (!a) return false;
    return left_->try_read(r2);
  }
  bool a = left_->try_read(r1);
  bool b = right_->try_read(r2);
  if (!a && !b) return false;
  if (a && b) {
    ++pair_count_;
    return true;
  }
  std::uint64_t pack = pair_count_ / kPackSize;
  std::uint64_t i = pair_count_ % kPackSize;
  FastqReader& other = a ? *left_ : *right_;
  // The longer file has already given one record beyond the pairs; its reads are counted on up to
  // the end of this pack. With 5 reads against 3 and a pack larger than 5, i is 3 and k goes from
  // 4 to 5, so the sizes shown are 5 and 3.
  std::uint64_t k = i + 1;
  Read scratch;
  while (k < kPackSize && other.try_read(scratch)) ++k;
  std::uint64_t size1 = a ? k : i;
  std::uint64_t size2 = a ? i : k;
  throw InputError({"", fmt::format("WARNNIG: different read numbers of the {} pack", pack),
                    fmt::format("Read1 pack size: {}", size1), fmt::format("Read2 pack size: {}", size2), ""},
                   "input files don't contain identical amount of reads");
}

}  // namespace orvan::readscrub
