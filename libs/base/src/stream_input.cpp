// Input side of the byte streams: a raw file backend and one decoder per compression.
#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/gzip_inflate.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::base {
namespace {

// Byte streams are stacked, each wrapper owning the stream below it: a descriptor at the bottom, a
// replay of the bytes taken for detection, then a decoder, with an optional thread reading ahead.
// A read pulls data up through the stack and may return less than asked; 0 for a non-empty request
// means the end, and failures are thrown. Opening by path first weighs the kind of special file
// against how often the input will be read, and the refusal is worded in English or French or
// carried as an error code.
constexpr std::size_t kInBuffer = 256 * 1024;

// Bottom of a stack: reads a descriptor directly, without a buffer of its own, and counts the
// bytes obtained.
class FileInput final : public InputStream {
 public:
  explicit FileInput(const std::filesystem::path& path) : name_(path.string()) {
    if (name_ == "-") {
      // The /dev/null that holds a closed standard input's number is no input of the user's.
      check_input(path, InputReads::once);
      // Descriptor 0 belongs to the whole process, so owned_ is cleared and the destructor leaves
      // it open.
      fd_ = STDIN_FILENO;
      owned_ = false;
    } else {
      // Throws before fd_ is set when the path is refused or cannot be opened, so there is then
      // nothing to close.
      fd_ = open_input_descriptor(path, InputReads::once);
#ifdef POSIX_FADV_SEQUENTIAL
      ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    }
  }
  // Takes ownership of fd: owned_ keeps its default of true and the destructor closes it. No check
  // for special files is made here.
  FileInput(int fd, std::string name) : name_(std::move(name)), fd_(fd) {}
  ~FileInput() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  // Returns whatever one successful system call delivers, so a pipe may give fewer than n bytes
  // before its end. Callers that need a full count must loop, as read_head does.
  std::size_t read(char* buffer, std::size_t n) override {
    for (;;) {
      ssize_t got = ::read(fd_, buffer, n);
      if (got >= 0) {
        bytes_ += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
      }
      // A signal that interrupts the call before any data arrived is no error; the same request is
      // simply made again.
      if (errno == EINTR) continue;
      throw Error(std::string("cannot read ") + name_ + ": " + std::strerror(errno));
    }
  }
  std::uint64_t raw_bytes_read() const override { return bytes_; }

 private:
  std::string name_;
  int fd_ = -1;
  bool owned_ = true;
  std::uint64_t bytes_ = 0;
};

// Serves bytes already read for detection before passing through to the raw stream.
class PrefixedInput final : public InputStream {
 public:
  PrefixedInput(std::string prefix, std::unique_ptr<InputStream> raw)
      : prefix_(std::move(prefix)), raw_(std::move(raw)) {}
  // Never mixes the two sources in one call: with 6 prefix bytes and n of 100, the first call
  // returns 6 and the next one goes to the raw stream.
  std::size_t read(char* buffer, std::size_t n) override {
    if (pos_ < prefix_.size()) {
      std::size_t k = std::min(n, prefix_.size() - pos_);
      std::memcpy(buffer, prefix_.data() + pos_, k);
      pos_ += k;
      return k;
    }
    return raw_->read(buffer, n);
  }
  // The prefix is not added, because decompressing took it from this same raw stream, which has
  // counted it already.
  std::uint64_t raw_bytes_read() const override { return raw_->raw_bytes_read(); }

 private:
  std::string prefix_;
  std::size_t pos_ = 0;
  std::unique_ptr<InputStream> raw_;
};

// Bytes held in memory, served as they are.
// Bytes read in place; `Bytes` is a string that owns them or a view of the caller's.
template <class Bytes>
class MemoryInput final : public InputStream {
 public:
  explicit MemoryInput(Bytes data) : data_(std::move(data)) {}
  std::size_t read(char* buffer, std::size_t n) override {
    // pos_ never exceeds the size, so the subtraction cannot wrap; at the end it gives 0.
    const std::size_t k = std::min(n, data_.size() - pos_);
    if (k == 0) return 0;  // an empty view may have no bytes at all to point at
    std::memcpy(buffer, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  // Nothing is fetched ahead of the reader, so the position served is also the raw count.
  std::uint64_t raw_bytes_read() const override { return pos_; }

 private:
  Bytes data_;
  std::size_t pos_ = 0;
};

// Shared buffering of compressed input for the decoders.
class DecoderInput : public InputStream {
 public:
  DecoderInput(std::unique_ptr<InputStream> raw, std::string name)
      : raw_(std::move(raw)), name_(std::move(name)), in_(kInBuffer) {}
  // Counts compressed bytes fetched from below, including those still waiting in the buffer, so it
  // can run ahead of what has been decoded.
  std::uint64_t raw_bytes_read() const override { return raw_->raw_bytes_read(); }

 protected:
  // Makes sure some compressed input is available; false when the raw stream is exhausted.
  bool fill() {
    // Leftover bytes must be used up first: a refill overwrites the buffer from its start and
    // would lose them.
    if (avail_ > 0) return true;
    if (raw_eof_) return false;
    avail_ = raw_->read(in_.data(), in_.size());
    next_ = in_.data();
    // The end is remembered so that the raw stream is not asked again after it has returned 0.
    if (avail_ == 0) raw_eof_ = true;
    return avail_ > 0;
  }
  [[noreturn]] void corrupt(const std::string& what) const { throw Error(name_ + ": " + what); }

  // Only fill reads from this stream; the decoders see its bytes through next_ and avail_.
  std::unique_ptr<InputStream> raw_;
  std::string name_;
  std::vector<char> in_;
  // next_ and avail_ describe the unread part of in_. Each decoder must move both by what it
  // consumed before the next call of fill.
  char* next_ = nullptr;
  std::size_t avail_ = 0;
  bool raw_eof_ = false;
  // Set by a decoder once its data has ended properly; later reads then return 0 without touching
  // the library state.
  bool done_ = false;
};

// Every member of a gzip file, and its end by the rule of GzipMembers.
class GzipInput final : public DecoderInput {
 public:
  GzipInput(std::unique_ptr<InputStream> raw, std::string name) : DecoderInput(std::move(raw), std::move(name)) {}

  // Loops until the caller's buffer is full or the last member has ended, so a short count is
  // returned only at the end.
  std::size_t read(char* buffer, std::size_t n) override {
    if (done_ || n == 0) return 0;
    z_.next_out = reinterpret_cast<unsigned char*>(buffer);
    z_.avail_out = n;
    while (z_.avail_out > 0) {
      // At the end of the raw data the decoder is still run, with no input and ended set, since it
      // is the one to tell a proper end from a truncated member.
      const bool ended = !fill();
      z_.next_in = reinterpret_cast<const unsigned char*>(next_);
      z_.avail_in = avail_;
      const GzipMembers::Result rc = z_.run(ended);
      // Must come before avail_ is overwritten, as the difference is what was consumed: with 1000
      // bytes offered and 300 left, next_ moves by 700.
      next_ += avail_ - z_.avail_in;
      avail_ = z_.avail_in;
      if (rc == GzipMembers::Result::end) {
        done_ = true;
        break;
      }
      if (rc == GzipMembers::Result::failed) {
        // No case needs a break, because corrupt throws and never returns.
        switch (z_.failure()) {
          case GzipMembers::Failure::truncated:
            corrupt("truncated gzip stream (unexpected end of file)");
          case GzipMembers::Failure::trailing:
            corrupt(z_.message());
          default:
            corrupt(std::string("corrupt gzip data: ") + z_.message());
        }
      }
    }
    return n - z_.avail_out;
  }

 private:
  GzipMembers z_;
};

// Decodes bzip2 streams laid end to end as one output. The library stops at the end of each
// stream, so the restart for the next one is done here.
class Bzip2Input final : public DecoderInput {
 public:
  Bzip2Input(std::unique_ptr<InputStream> raw, std::string name) : DecoderInput(std::move(raw), std::move(name)) {
    init();
  }
  ~Bzip2Input() override { BZ2_bzDecompressEnd(&b_); }

  std::size_t read(char* buffer, std::size_t n) override {
    if (done_ || n == 0) return 0;
    b_.next_out = buffer;
    b_.avail_out = static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30));
    while (b_.avail_out > 0) {
      if (!fill()) {
        // The raw data may end only between streams; while in_stream_ is set, the end marker of
        // the current one has not been seen.
        if (in_stream_) corrupt("decompression not finished but EOF reached (truncated bzip2 stream)");
        done_ = true;
        break;
      }
      // The restart waits until fill has found more bytes, so a file ending right after a stream
      // finishes normally. Any bytes that follow are taken as a new stream, and trailing data of
      // another kind is reported as corrupt.
      if (!in_stream_) {
        // A new stream follows; keep the output position across the reset.
        char* out = b_.next_out;
        unsigned room = b_.avail_out;
        // Frees the finished stream's state before init clears the structure, which would
        // otherwise lose the pointer to it.
        BZ2_bzDecompressEnd(&b_);
        init();
        b_.next_out = out;
        b_.avail_out = room;
      }
      b_.next_in = next_;
      b_.avail_in = static_cast<unsigned>(avail_);
      int rc = BZ2_bzDecompress(&b_);
      // The library lowers avail_in by what it took; bytes past the end of a stream stay in the
      // buffer for the next one.
      std::size_t used = avail_ - b_.avail_in;
      next_ += used;
      avail_ -= used;
      if (rc == BZ_STREAM_END) {
        in_stream_ = false;
      } else if (rc != BZ_OK) {
        corrupt("corrupt bzip2 data (error " + std::to_string(rc) + ")");
      }
    }
    return n - b_.avail_out;
  }

 private:
  // Serves both the constructor and each restart. It wipes the output fields too, so a caller in
  // the middle of a read must save and restore them.
  void init() {
    // Null allocator fields make bzip2 use its default memory functions, so the structure must be
    // zeroed before the init call.
    std::memset(&b_, 0, sizeof b_);
    if (BZ2_bzDecompressInit(&b_, 0, 0) != BZ_OK) throw Error("cannot initialise bzip2 decoder");
    in_stream_ = true;
  }
  bz_stream b_;
  bool in_stream_ = true;
};

// Decodes .xz data, leaving joined streams to liblzma, so no restart is needed here.
class XzInput final : public DecoderInput {
 public:
  XzInput(std::unique_ptr<InputStream> raw, std::string name) : DecoderInput(std::move(raw), std::move(name)) {
    // LZMA_CONCATENATED makes the decoder go on past the end of one stream to the next; UINT64_MAX
    // sets no limit on its memory use.
    if (lzma_stream_decoder(&s_, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) throw Error("cannot initialise xz decoder");
  }
  ~XzInput() override { lzma_end(&s_); }

  std::size_t read(char* buffer, std::size_t n) override {
    if (done_ || n == 0) return 0;
    s_.next_out = reinterpret_cast<uint8_t*>(buffer);
    s_.avail_out = n;
    while (s_.avail_out > 0) {
      lzma_action action = LZMA_RUN;
      // In concatenated mode liblzma reports LZMA_STREAM_END only after LZMA_FINISH, as it cannot
      // otherwise know that no further stream follows. The last call is therefore made with no
      // input.
      if (!fill()) action = LZMA_FINISH;
      s_.next_in = reinterpret_cast<const uint8_t*>(next_);
      s_.avail_in = avail_;
      lzma_ret rc = lzma_code(&s_, action);
      std::size_t used = avail_ - s_.avail_in;
      next_ += used;
      avail_ -= used;
      if (rc == LZMA_STREAM_END) {
        done_ = true;
        break;
      }
      // No progress possible after LZMA_FINISH means that the data stopped inside a stream. This
      // test must precede the general one, which would report it as corrupt.
      if (rc == LZMA_BUF_ERROR && action == LZMA_FINISH) corrupt("truncated xz stream (unexpected end of file)");
      if (rc != LZMA_OK) corrupt("corrupt xz data (error " + std::to_string(static_cast<int>(rc)) + ")");
    }
    return n - s_.avail_out;
  }

 private:
  // liblzma requires this initial value before the stream is first handed to it.
  lzma_stream s_ = LZMA_STREAM_INIT;
};

// Decodes zstd frames, one after another if several follow; the library starts the next frame by
// itself, so only the end of the input needs judging here.
class ZstdInput final : public DecoderInput {
 public:
  ZstdInput(std::unique_ptr<InputStream> raw, std::string name)
      : DecoderInput(std::move(raw), std::move(name)), d_(ZSTD_createDStream()) {
    if (!d_) throw Error("cannot initialise zstd decoder");
  }
  ~ZstdInput() override { ZSTD_freeDStream(d_); }

  std::size_t read(char* buffer, std::size_t n) override {
    if (done_ || n == 0) return 0;
    ZSTD_outBuffer out{buffer, n, 0};
    while (out.pos < out.size) {
      if (!fill()) {
        // The raw data may end only when the last call reported a frame fully decoded and flushed.
        if (pending_ != 0) corrupt("truncated zstd stream (unexpected end of file)");
        done_ = true;
        break;
      }
      ZSTD_inBuffer in{next_, avail_, 0};
      std::size_t rc = ZSTD_decompressStream(d_, &out, &in);
      // in.pos is what the decoder consumed. Unread bytes remain in the buffer for the next round
      // or the next call of read.
      next_ += in.pos;
      avail_ -= in.pos;
      if (ZSTD_isError(rc)) corrupt(std::string("corrupt zstd data: ") + ZSTD_getErrorName(rc));
      pending_ = rc;
    }
    return out.pos;
  }

 private:
  ZSTD_DStream* d_;
  // Last result of ZSTD_decompressStream: 0 once a frame is complete, otherwise non-zero. It
  // starts at 1 so that input with no bytes at all counts as truncated.
  std::size_t pending_ = 1;
};

// A ring of blocks filled by a thread of its own and emptied by `read`. A block stays the
// reader's until it is used up, so the thread never writes into bytes being served.
class ReadAheadInput final : public InputStream {
 public:
  // At least two blocks are kept, so that one can be filled while the reader holds another, and at
  // least one byte in each, as an empty block could never make progress. Once the thread runs, in_
  // is used by that thread alone.
  ReadAheadInput(std::unique_ptr<InputStream> in, std::size_t block_size, std::size_t blocks)
      : in_(std::move(in)), ring_(std::max<std::size_t>(blocks, 2)) {
    for (auto& b : ring_) b.data.resize(std::max<std::size_t>(block_size, 1));
    thread_ = std::thread([this] { fill(); });
  }
  // Wakes the thread if it waits for a free block, then joins it before the members it uses are
  // destroyed. stop_ is looked at only between blocks, so the join lasts until a block being
  // filled is done.
  ~ReadAheadInput() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Meant for a single reading thread, since held_ and pos_ are used without the lock. Copies from
  // one block per call, so it returns at most what is left in that block.
  std::size_t read(char* buffer, std::size_t n) override {
    if (n == 0) return 0;
    while (held_ == nullptr) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return filled_ > 0 || finished_; });
      // An error or the end is reported only after the filled blocks have been served, so bytes
      // read before a failure still reach the caller. error_ is kept, and a further read throws it
      // again.
      if (filled_ == 0) {
        if (error_) std::rethrow_exception(error_);
        return 0;
      }
      // The block still counts in filled_ while held. With a ring of 2, the thread can fill the
      // other block, then finds filled_ at 2 and waits.
      held_ = &ring_[head_];
      pos_ = 0;
    }
    const std::size_t k = std::min(n, held_->size - pos_);
    std::memcpy(buffer, held_->data.data() + pos_, k);
    pos_ += k;
    if (pos_ == held_->size) {
      // The block must be let go before filled_ drops, because from then on the thread may
      // overwrite it.
      held_ = nullptr;
      {
        std::lock_guard lock(mutex_);
        head_ = (head_ + 1) % ring_.size();
        --filled_;
      }
      changed_.notify_all();
    }
    return k;
  }
  // Reads a copy kept by the thread, as asking in_ here would race with its reads. The value moves
  // once per block and may be ahead of the bytes served.
  std::uint64_t raw_bytes_read() const override { return raw_.load(std::memory_order_relaxed); }

 private:
  struct Block {
    std::vector<char> data;
    std::size_t size = 0;
  };

  // Body of the thread: waits for a free block, fills it without holding the lock, then publishes
  // it. It returns on stop, at the end of the input or on an error.
  void fill() {
    // Next block to fill. It stays local because no other thread needs it; the reader follows with
    // head_.
    std::size_t tail = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return filled_ < ring_.size() || stop_; });
        if (stop_) return;
      }
      Block& b = ring_[tail];
      b.size = 0;
      std::exception_ptr error;
      bool end = false;
      try {
        // Short reads are gathered until the block is full, so a slow source delays the data until
        // then or until its end.
        while (b.size < b.data.size()) {
          const std::size_t k = in_->read(b.data.data() + b.size, b.data.size() - b.size);
          if (k == 0) {
            end = true;
            break;
          }
          b.size += k;
        }
      } catch (...) {
        // An exception leaving the thread's function would end the program, so it is stored and
        // thrown again from read.
        error = std::current_exception();
      }
      raw_.store(in_->raw_bytes_read(), std::memory_order_relaxed);
      {
        std::lock_guard lock(mutex_);
        // A partly filled block is published even on an error or at the end. An empty one is not,
        // so a held block has at least one byte to serve.
        if (b.size > 0) {
          tail = (tail + 1) % ring_.size();
          ++filled_;
        }
        if (error || end) {
          error_ = error;
          finished_ = true;
        }
      }
      changed_.notify_all();
      if (error || end) return;
    }
  }

  std::unique_ptr<InputStream> in_;
  std::vector<Block> ring_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t head_ = 0, filled_ = 0;  // guarded by mutex_
  bool finished_ = false, stop_ = false;
  std::exception_ptr error_;
  Block* held_ = nullptr;  // the reader's block, if any
  std::size_t pos_ = 0;
  std::atomic<std::uint64_t> raw_{0};
  std::thread thread_;
};

// Regular files, directories and other modes not tested here come out as none.
SpecialFile special_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return SpecialFile::fifo;
  if (S_ISCHR(mode)) return SpecialFile::character_device;
  if (S_ISBLK(mode)) return SpecialFile::block_device;
  if (S_ISSOCK(mode)) return SpecialFile::socket;
  return SpecialFile::none;
}

}  // namespace

SpecialFile special_file(const std::filesystem::path& path) {
  if (path == "-") return open_at_start(STDIN_FILENO) ? SpecialFile::none : SpecialFile::closed;
  // A name of a standard descriptor closed at the start: its number is /dev/null's since.
  if (const int fd = named_descriptor_number(path); fd >= 0 && fd <= 2 && !open_at_start(fd))
    return SpecialFile::closed;
  struct stat st {};
  // A failed stat is not reported here; open_input_descriptor then goes on to open, which gives
  // the real error.
  if (::stat(path.c_str(), &st) != 0) return SpecialFile::none;
  return special_kind(st.st_mode);
}

// Asks about the open descriptor itself, so the answer holds whatever the path has come to name
// since.
SpecialFile special_file(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return SpecialFile::none;
  return special_kind(st.st_mode);
}

std::string_view special_file_name(SpecialFile kind) {
  switch (kind) {
    case SpecialFile::fifo:
      return "a FIFO";
    case SpecialFile::character_device:
      return "a character device";
    case SpecialFile::block_device:
      return "a block device";
    case SpecialFile::socket:
      return "a socket";
    case SpecialFile::closed:
      return "a standard stream closed when the program started";
    case SpecialFile::none:
      break;
  }
  return "";
}

std::string_view special_file_name_fr(SpecialFile kind) {
  switch (kind) {
    case SpecialFile::fifo:
      return "un tube nommé (FIFO)";
    case SpecialFile::character_device:
      return "un périphérique caractère";
    case SpecialFile::block_device:
      return "un périphérique bloc";
    case SpecialFile::socket:
      return "une socket";
    case SpecialFile::closed:
      return "un flux standard fermé au démarrage du programme";
    case SpecialFile::none:
      break;
  }
  return "";
}

// A FIFO is accepted for a single pass and refused for repeated reading; the other special kinds
// are refused either way.
bool refused_input(SpecialFile kind, InputReads reads) {
  if (kind == SpecialFile::none) return false;
  return kind != SpecialFile::fifo || reads == InputReads::repeatedly;
}

// Empty exactly when refused_input accepts the pair. The text is a phrase to follow "it is", as
// refuse uses it.
std::string refused_input_reason(SpecialFile kind, InputReads reads) {
  if (!refused_input(kind, reads)) return {};
  const std::string what(special_file_name(kind));
  switch (kind) {
    case SpecialFile::fifo:
      return what + ", whose bytes can be read only once, and this input is read more than once: give a regular file";
    case SpecialFile::character_device:
    case SpecialFile::block_device:
      return what + ", not a file (a device may never end)";
    case SpecialFile::closed:
      return what + ": there is nothing to read";
    default:
      return what + ", not a file";
  }
}

// Takes no count of reads, so a FIFO always gets the reason for repeated reading; read_twice is
// the clause that says why the input is read again.
std::string refused_input_reason_fr(SpecialFile kind, std::string_view read_twice) {
  if (kind == SpecialFile::none) return {};
  const std::string what(special_file_name_fr(kind));
  if (kind == SpecialFile::fifo)
    return what + ", lu une seule fois, alors que " + std::string(read_twice) + " : donner un fichier";
  if (kind == SpecialFile::closed) return what + " : rien à lire";
  return what + ", pas un fichier";
}

namespace {

// The special files refused as inputs, as error codes: the kind's number, twice, plus one when
// the input is read more than once.
class RefusedInputCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "refused input"; }
  std::string message(int code) const override {
    // Undoes the packing of refused_input_code: code 5 gives kind 2 read repeatedly, and code 4
    // the same kind read once.
    return refused_input_reason(static_cast<SpecialFile>(code / 2),
                                code % 2 ? InputReads::repeatedly : InputReads::once);
  }
};

// Error categories are compared by address, so the codes made here must share this one object.
const RefusedInputCategory kRefusedInput;

[[noreturn]] void refuse(const std::filesystem::path& path, SpecialFile kind, InputReads reads) {
  std::string reason = refused_input_reason(kind, reads);
  throw InputError("cannot read " + path.string() + ": it is " + reason, kind, reason, 0);
}

}  // namespace

// Packs both values into one integer, kind * 2 plus 1 for repeated reading; message must be
// changed along with it.
std::error_code refused_input_code(SpecialFile kind, InputReads reads) {
  return {static_cast<int>(kind) * 2 + (reads == InputReads::repeatedly ? 1 : 0), kRefusedInput};
}

void check_input(const std::filesystem::path& path, InputReads reads) {
  if (const SpecialFile kind = special_file(path); refused_input(kind, reads)) refuse(path, kind, reads);
}

int open_input_descriptor(const std::filesystem::path& path, InputReads reads) {
  // Checked before opening because opening a FIFO for reading can block until a writer appears,
  // and opening a device can have effects of its own.
  check_input(path, reads);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, since building the message may change errno.
    const int e = errno;
    throw InputError("cannot open " + path.string() + ": " + std::strerror(e), SpecialFile::none, std::strerror(e), e);
  }
  // The path may name something else by the time it is opened, so the kind is taken again from the
  // descriptor. It is closed before refuse throws, as nobody owns it yet.
  if (const SpecialFile kind = special_file(fd); refused_input(kind, reads)) {
    ::close(fd);
    refuse(path, kind, reads);
  }
  return fd;
}

std::string_view compression_name(Compression c) {
  switch (c) {
    case Compression::gzip:
      return "gzip";
    case Compression::bzip2:
      return "bzip2";
    case Compression::xz:
      return "xz";
    case Compression::zstd:
      return "zstd";
    case Compression::none:
      break;
  }
  return "none";
}

// With gzip, a reader "X" and plain "text" it gives "gzip-compressed; X reads text only
// (decompress it first)".
std::string compressed_input_reason(Compression c, std::string_view reader, std::string_view plain) {
  return std::string(compression_name(c)) + "-compressed; " + std::string(reader) + " reads " + std::string(plain) +
         " only (decompress it first)";
}

std::string compressed_input_reason_fr(Compression c, std::string_view reader, std::string_view plain) {
  return "fichier compressé (" + std::string(compression_name(c)) + ") : " + std::string(reader) + " lit " +
         std::string(plain) + " (décompressez-le d'abord)";
}

// Each test checks the length before touching the bytes, so a short or empty head is fine and
// gives none. The longest signature takes 6 bytes, the amount decompressing reads; a longer one
// would need that number raised.
Compression detect_compression(const unsigned char* h, std::size_t n) {
  if (n >= 2 && h[0] == 0x1f && h[1] == 0x8b) return Compression::gzip;
  if (n >= 3 && h[0] == 'B' && h[1] == 'Z' && h[2] == 'h') return Compression::bzip2;
  if (n >= 6 && h[0] == 0xfd && h[1] == '7' && h[2] == 'z' && h[3] == 'X' && h[4] == 'Z' && h[5] == 0)
    return Compression::xz;
  if (n >= 4 && h[0] == 0x28 && h[1] == 0xb5 && h[2] == 0x2f && h[3] == 0xfd) return Compression::zstd;
  return Compression::none;
}

std::unique_ptr<InputStream> open_raw(const std::filesystem::path& path) { return std::make_unique<FileInput>(path); }

// The stream returned closes fd when destroyed; name is used in its error messages.
std::unique_ptr<InputStream> descriptor_input(int fd, std::string name) {
  return std::make_unique<FileInput>(fd, std::move(name));
}

// Detection consumes the first bytes, so they are put back in front of the raw stream before a
// decoder sees it. Data with no known signature passes through unchanged, even when shorter than
// six bytes.
std::unique_ptr<InputStream> decompressing(std::unique_ptr<InputStream> raw, std::string name) {
  std::string head = read_head(*raw, 6);
  Compression c = detect_compression(head);
  auto prefixed = std::make_unique<PrefixedInput>(std::move(head), std::move(raw));
  switch (c) {
    case Compression::gzip:
      return std::make_unique<GzipInput>(std::move(prefixed), std::move(name));
    case Compression::bzip2:
      return std::make_unique<Bzip2Input>(std::move(prefixed), std::move(name));
    case Compression::xz:
      return std::make_unique<XzInput>(std::move(prefixed), std::move(name));
    case Compression::zstd:
      return std::make_unique<ZstdInput>(std::move(prefixed), std::move(name));
    case Compression::none:
      break;
  }
  return prefixed;
}

// Goes straight to the gzip decoder whatever the first bytes are, where decompressing would pass
// unrecognised data through.
std::unique_ptr<InputStream> gzip_decoding(std::unique_ptr<InputStream> raw, std::string name) {
  return std::make_unique<GzipInput>(std::move(raw), std::move(name));
}

// "-" stands for standard input, which FileInput handles; the path as given also names the stream
// in decoder errors.
std::unique_ptr<InputStream> open_input(const std::filesystem::path& path) {
  return decompressing(open_raw(path), path.string());
}

std::unique_ptr<InputStream> read_ahead(std::unique_ptr<InputStream> in, std::size_t block_size, std::size_t blocks) {
  return std::make_unique<ReadAheadInput>(std::move(in), block_size, blocks);
}

// Repeats short reads until n bytes are there, so a result shorter than n means the input has
// ended. The bytes are consumed; prefixed_input can put them back.
std::string read_head(InputStream& in, std::size_t n) {
  std::string head(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    const std::size_t k = in.read(head.data() + got, n - got);
    if (k == 0) break;
    got += k;
  }
  head.resize(got);
  return head;
}

std::unique_ptr<InputStream> prefixed_input(std::string head, std::unique_ptr<InputStream> rest) {
  return std::make_unique<PrefixedInput>(std::move(head), std::move(rest));
}

std::unique_ptr<InputStream> memory_input(std::string data) {
  return std::make_unique<MemoryInput<std::string>>(std::move(data));
}

// The bytes are not copied, so the caller must keep them alive and unchanged as long as the stream
// is read.
std::unique_ptr<InputStream> view_input(std::string_view data) {
  return std::make_unique<MemoryInput<std::string_view>>(data);
}

std::string read_all(InputStream& in) {
  std::string out;
  std::size_t size = 0;
  out.resize(1 << 16);
  for (;;) {
    // Grows before reading, because a request for zero bytes would return 0 and pass for the end.
    // For 100000 bytes the buffer goes from 65536 to 131072 and is finally cut to 100000.
    if (size == out.size()) out.resize(out.size() * 2);
    std::size_t k = in.read(out.data() + size, out.size() - size);
    if (k == 0) break;
    size += k;
  }
  out.resize(size);
  return out;
}

}  // namespace orvan::base
