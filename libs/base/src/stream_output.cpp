// Output side of the byte streams: plain and gzip files written atomically.
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::base {
namespace {

constexpr std::size_t kGzipBlock = 1 << 20;

// One compressor per thread and level: allocating one costs far more than compressing a
// small block. It is freed when its thread ends.
struct CachedCompressor {
  libdeflate_compressor* compressor = nullptr;
  int level = -1;
  ~CachedCompressor() {
    if (compressor) libdeflate_free_compressor(compressor);
  }
};

libdeflate_compressor* compressor_for(int level) {
  thread_local CachedCompressor cached;
  if (cached.level != level) {
    if (cached.compressor) libdeflate_free_compressor(cached.compressor);
    cached.compressor = libdeflate_alloc_compressor(level);
    cached.level = cached.compressor ? level : -1;
    if (!cached.compressor) throw Error("cannot initialise gzip compressor at level " + std::to_string(level));
  }
  return cached.compressor;
}

class FileOutput final : public OutputStream {
 public:
  FileOutput(const std::filesystem::path& path, const OutputOptions& options)
      : path_(path), gzip_(options.compression == Compression::gzip), level_(options.level) {
    if (options.compression != Compression::none && options.compression != Compression::gzip)
      throw Error(std::string("output compression not supported: ") +
                  std::string(compression_name(options.compression)));
    if (level_ < 1 || level_ > 12) throw Error("gzip level must be between 1 and 12");
    if (path.string() == "-") {
      // Claimed at its first write: a program may open its standard output and have nothing to
      // write there (its result went to files).
      fd_ = STDOUT_FILENO;
      owned_ = false;
    } else {
      if (options.atomic) {
        // Regular files are replaced by a rename at `finish`; links are followed and FIFOs
        // and devices written through (the shared output rules).
        set_ = std::make_unique<OutputSet>(false, !options.scratch);
        fd_ = set_->open(path);
      } else {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) throw Error("cannot create " + path.string() + ": " + std::strerror(errno));
      }
    }
    if (gzip_) pending_.reserve(kGzipBlock);
  }

  // A set not committed removes its temporary: never a half-written file left behind.
  ~FileOutput() override {
    if (owned_ && fd_ >= 0 && !set_) ::close(fd_);
  }

  void write(const char* data, std::size_t n) override {
    if (!gzip_) {
      write_raw(data, n);
      return;
    }
    while (n > 0) {
      std::size_t k = std::min(n, kGzipBlock - pending_.size());
      pending_.append(data, k);
      data += k;
      n -= k;
      if (pending_.size() == kGzipBlock) flush_block();
    }
  }

  void finish() override {
    if (finished_) return;
    if (gzip_ && (!pending_.empty() || !wrote_member_)) flush_block();
    if (owned_ && set_) {
      const int fd = std::exchange(fd_, -1);
      set_->close(fd);
      set_->commit();
    } else if (owned_) {
      if (::fsync(fd_) != 0 && errno != EINVAL) fail("cannot flush");
      if (::close(fd_) != 0) {
        fd_ = -1;
        fail("cannot close");
      }
      fd_ = -1;
    }
    finished_ = true;
  }

 private:
  void flush_block() {
    compressed_.clear();
    gzip_member(pending_, level_, compressed_);
    write_raw(compressed_.data(), compressed_.size());
    pending_.clear();
    wrote_member_ = true;
  }
  void write_raw(const char* data, std::size_t n) {
    if (n > 0 && !owned_ && !claimed_) {
      claim_standard_output("the output -");
      claimed_ = true;
    }
    while (n > 0) {
      ssize_t k = ::write(fd_, data, n);
      if (k < 0) {
        if (errno == EINTR) continue;
        fail("cannot write");
      }
      data += k;
      n -= static_cast<std::size_t>(k);
    }
  }
  [[noreturn]] void fail(const char* what) {
    throw Error(std::string(what) + " " + path_.string() + ": " + std::strerror(errno));
  }

  std::filesystem::path path_;
  std::unique_ptr<OutputSet> set_;
  bool gzip_;
  int level_;
  int fd_ = -1;
  bool owned_ = true;
  bool finished_ = false;
  bool wrote_member_ = false;
  bool claimed_ = false;
  std::string pending_, compressed_;
};

}  // namespace

std::unique_ptr<OutputStream> open_output(const std::filesystem::path& path, OutputOptions options) {
  return std::make_unique<FileOutput>(path, options);
}

void gzip_member(std::string_view data, int level, std::string& out) {
  libdeflate_compressor* c = compressor_for(level);
  std::size_t bound = libdeflate_gzip_compress_bound(c, data.size());
  std::size_t start = out.size();
  out.resize(start + bound);
  std::size_t n = libdeflate_gzip_compress(c, data.data(), data.size(), out.data() + start, bound);
  if (n == 0) throw Error("gzip compression failed");
  out.resize(start + n);
}

}  // namespace orvan::base
