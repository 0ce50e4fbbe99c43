#include "io.hpp"

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <zstd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <orvan/base/error.hpp>
#include <orvan/base/fastx.hpp>

#include "command.hpp"
#include "commands/split_parts.hpp"
#include "config.hpp"

namespace orvan::molbench {

LineReader::LineReader(std::unique_ptr<base::InputStream> in, bool read_ahead, std::string name)
    : in_(std::move(in)), ahead_wanted_(read_ahead), name_(std::move(name)) {}

bool LineReader::fill() {
  if (eof_) return false;
  if (!told_) tell_line_ends();
  if (ahead_wanted_ && !buf_.empty()) {
    in_ = base::read_ahead(std::move(in_));
    ahead_wanted_ = false;
  }
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t old = buf_.size();
  buf_.resize(old + (1u << 16));
  const std::size_t n = in_->read(buf_.data() + old, 1u << 16);
  buf_.resize(old + n);
  if (n == 0) eof_ = true;
  return n > 0;
}

std::optional<char> LineReader::peek() {
  while (pos_ >= buf_.size())
    if (!fill()) return std::nullopt;
  return buf_[pos_];
}

std::optional<char> LineReader::peek_at(std::size_t k) {
  while (pos_ + k >= buf_.size())
    if (!fill()) return std::nullopt;
  return buf_[pos_ + k];
}

bool LineReader::getline(std::string& line) {
  if (read_line(line) == Line::end) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void LineReader::tell_line_ends() {
  told_ = true;
  // Told from the stream's first bytes, before any is taken, as every reader tells them.
  old_mac_ = base::tell_line_ends(in_) == base::LineEnds::old_mac;
}

LineReader::Line LineReader::read_line(std::string& line) {
  line.clear();
  if (!told_) tell_line_ends();
  const base::LineEnds ends = old_mac_ ? base::LineEnds::old_mac : base::LineEnds::lf;
  bool any = false;
  for (;;) {
    if (pos_ >= buf_.size() && !fill()) break;
    any = true;
    const char* start = buf_.data() + pos_;
    if (const char* e = base::find_line_end(start, buf_.size() - pos_, ends)) {
      const auto len = static_cast<std::size_t>(e - start);
      line.append(start, len);
      pos_ += len + 1;
      // An old Mac file: the LF of a CR LF, perhaps in the next buffer, belongs to this end.
      if (*e == '\r' && (pos_ < buf_.size() || fill()) && buf_[pos_] == '\n') ++pos_;
      ++read_lines_;
      if (sequences_) base::check_joined_line_ends(line, ends, name_, read_lines_);
      if (text_) check_text(line);
      return Line::terminated;
    }
    line.append(start, buf_.size() - pos_);
    pos_ = buf_.size();
  }
  if (!(any && !line.empty())) return Line::end;
  ++read_lines_;
  if (sequences_) base::check_joined_line_ends(line, ends, name_, read_lines_);
  if (text_) check_text(line);
  return Line::unterminated;
}

void LineReader::check_text(const std::string& line) {
  ++lines_;
  if (const std::string why = base::binary_line_reason(line, lines_, "text"); !why.empty())
    throw base::Error("read " + name_ + ": " + why);
}

std::size_t LineReader::read(char* out, std::size_t n) {
  if (pos_ < buf_.size()) {
    const std::size_t k = std::min(n, buf_.size() - pos_);
    std::memcpy(out, buf_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  if (eof_) return 0;
  if (!told_) tell_line_ends();
  const std::size_t k = in_->read(out, n);
  if (k == 0) eof_ = true;
  return k;
}

std::unique_ptr<LineReader> open_reader(const std::string& path, base::InputReads reads) {
  // Every file read (a pattern, region or list file as much as a sequence input) is one the
  // outputs may not replace.
  declare_inputs({path});
  if (path == "-") return std::make_unique<LineReader>(base::open_input(path), false, path);
  // Opened once and looked at by its descriptor: a device is refused, and a FIFO too for an
  // input read more than once (by its name first, unopened, as opening it waits), so the file
  // read is the file checked.
  int fd = -1;
  try {
    fd = base::open_input_descriptor(path, reads);
  } catch (const base::InputError& e) {
    if (e.error_number == 0) throw;
    // A file that is not there (or a folder on its way that cannot be searched) fails its status
    // query; one that is there and still cannot be opened fails the opening.
    struct stat st {};
    const int status = ::stat(path.c_str(), &st) == 0 ? 0 : errno;
    const std::string text =
        status ? split::path_error("stat", path, status) : split::path_error("open", path, e.error_number);
    throw base::InputError(text, e.special, e.reason, e.error_number);
  }
  // Only a regular file is read ahead: a read from a pipe or a terminal can wait without end,
  // and a command that stops early (head) would then wait for its reading thread.
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
#ifdef POSIX_FADV_SEQUENTIAL
  if (regular) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return std::make_unique<LineReader>(base::decompressing(base::descriptor_input(fd, path), path),
                                      regular && config::get().threads > 1, path);
}

std::unique_ptr<LineReader> open_text_reader(const std::string& path) {
  auto reader = open_reader(path);
  reader->refuse_binary_lines();
  return reader;
}

std::unique_ptr<LineReader> open_plain_text_reader(const std::string& path) {
  // Declared by a name that no check takes for the standard input.
  declare_inputs({path == "-" ? "./-" : path});
  const int fd = base::open_input_descriptor(path);
  auto reader = std::make_unique<LineReader>(base::descriptor_input(fd, path), false, path);
  reader->refuse_binary_lines();
  return reader;
}

std::string open_failure_text(const std::string& path, const base::InputError& e) {
  if (e.special != base::SpecialFile::none) return "open " + path + ": it is " + e.reason;
  return e.error_number != 0 ? split::path_error("open", path, e.error_number) : "open " + path + ": " + e.reason;
}

std::string reader_failure_text(const std::string& path, const base::InputError& e) {
  struct stat st {};
  if (path != "-" && ::stat(path.c_str(), &st) != 0) return split::path_error("stat", path, errno);
  return open_failure_text(path, e);
}

namespace {

// Compresses into a plain output stream (which itself writes beside the target and renames on
// finish) with the xz, zstd or bzip2 library.
class Encoder final : public base::OutputStream {
 public:
  Encoder(std::unique_ptr<base::OutputStream> raw, CompressionKind kind, int level, std::string path)
      : raw_(std::move(raw)), kind_(kind), path_(std::move(path)), out_(1u << 16, '\0') {
    bool ok = false;
    if (kind_ == CompressionKind::zstd) {
      zstd_ = ZSTD_createCCtx();
      ok = zstd_ && !ZSTD_isError(ZSTD_CCtx_setParameter(zstd_, ZSTD_c_compressionLevel, level));
    } else if (kind_ == CompressionKind::xz) {
      ok = lzma_easy_encoder(&xz_, static_cast<std::uint32_t>(level), LZMA_CHECK_CRC64) == LZMA_OK;
    } else {
      ok = BZ2_bzCompressInit(&bz_, level, 0, 0) == BZ_OK;
      bz_open_ = ok;
    }
    if (!ok) throw base::Error("write " + path_ + ": cannot start the compressor");
  }
  ~Encoder() override {
    if (zstd_) ZSTD_freeCCtx(zstd_);
    lzma_end(&xz_);
    if (bz_open_) BZ2_bzCompressEnd(&bz_);
  }
  void write(const char* data, std::size_t n) override { pump(data, n, false); }
  void finish() override {
    pump(nullptr, 0, true);
    raw_->finish();
  }

 private:
  void pump(const char* data, std::size_t n, bool end) {
    if (kind_ == CompressionKind::zstd) {
      ZSTD_inBuffer in{data, n, 0};
      for (;;) {
        ZSTD_outBuffer o{out_.data(), out_.size(), 0};
        const std::size_t r = ZSTD_compressStream2(zstd_, &o, &in, end ? ZSTD_e_end : ZSTD_e_continue);
        if (ZSTD_isError(r)) throw base::Error("write " + path_ + ": " + ZSTD_getErrorName(r));
        raw_->write(out_.data(), o.pos);
        if (end ? r == 0 : in.pos == in.size) return;
      }
    }
    if (kind_ == CompressionKind::xz) {
      xz_.next_in = reinterpret_cast<const std::uint8_t*>(data);
      xz_.avail_in = n;
      for (;;) {
        xz_.next_out = reinterpret_cast<std::uint8_t*>(out_.data());
        xz_.avail_out = out_.size();
        const lzma_ret r = lzma_code(&xz_, end ? LZMA_FINISH : LZMA_RUN);
        if (r != LZMA_OK && r != LZMA_STREAM_END) throw base::Error("write " + path_ + ": xz encoder failed");
        raw_->write(out_.data(), out_.size() - xz_.avail_out);
        if (end ? r == LZMA_STREAM_END : xz_.avail_in == 0) return;
      }
    }
    bz_.next_in = const_cast<char*>(data);
    bz_.avail_in = static_cast<unsigned>(n);
    for (;;) {
      bz_.next_out = out_.data();
      bz_.avail_out = static_cast<unsigned>(out_.size());
      const int r = BZ2_bzCompress(&bz_, end ? BZ_FINISH : BZ_RUN);
      if (r < 0) throw base::Error("write " + path_ + ": bzip2 encoder failed");
      raw_->write(out_.data(), out_.size() - bz_.avail_out);
      if (end ? r == BZ_STREAM_END : bz_.avail_in == 0) return;
    }
  }

  std::unique_ptr<base::OutputStream> raw_;
  CompressionKind kind_;
  std::string path_;
  std::string out_;
  ZSTD_CCtx* zstd_ = nullptr;
  lzma_stream xz_ = LZMA_STREAM_INIT;
  bz_stream bz_{};
  bool bz_open_ = false;
};

}  // namespace

CompressionKind compression_from_path(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto ends = [&](std::string_view e) { return name.size() >= e.size() && name.ends_with(e); };
  if (ends(".gz")) return CompressionKind::gzip;
  if (ends(".xz")) return CompressionKind::xz;
  if (ends(".zst")) return CompressionKind::zstd;
  if (ends(".bz2")) return CompressionKind::bzip2;
  return CompressionKind::none;
}

int resolve_compress_level(CompressionKind kind, std::int64_t level) {
  auto ranged = [&](const char* format, int def, int lo, int hi) {
    if (level == -1) return def;
    if (level < lo || level > hi)
      throw base::Error(std::string("compression level out of range for ") + format + " format (" + std::to_string(lo) +
                        "-" + std::to_string(hi) + "): " + std::to_string(level));
    return static_cast<int>(level);
  };
  switch (kind) {
    case CompressionKind::gzip:
      return ranged("gzip", 5, 1, 9);
    case CompressionKind::bzip2:
      return ranged("bzip2", 6, 1, 9);
    case CompressionKind::zstd:
      return ranged("zstd", 2, 1, 4);
    case CompressionKind::xz:
      return level == -1 ? 6 : static_cast<int>(std::clamp<std::int64_t>(level, 0, 9));
    case CompressionKind::none:
      break;
  }
  return 0;
}

std::string output_open_failure(const std::string& path, const std::string& message) {
  // The shared opener words its failures "cannot write[ to] <path>: <Reason>".
  for (const std::string lead : {"cannot write to ", "cannot write "}) {
    const std::string head = lead + path + ": ";
    if (message.rfind(head, 0) != 0) continue;
    std::string reason = message.substr(head.size());
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return "open " + path + ": " + reason;
  }
  return message;
}

OutputWriter::OutputWriter(const std::optional<std::string>& path, std::int64_t level, bool scratch) try {
  base::OutputOptions o;
  o.scratch = scratch;
  const std::string p = path.value_or("-");
  if (p != "-") {
    const CompressionKind kind = compression_from_path(p);
    const int resolved = resolve_compress_level(kind, level);
    if (kind == CompressionKind::xz || kind == CompressionKind::zstd || kind == CompressionKind::bzip2) {
      out_ = std::make_unique<Encoder>(base::open_output(p, o), kind, resolved, p);
      return;
    }
    if (kind == CompressionKind::gzip) {
      o.compression = base::Compression::gzip;
      o.level = resolved;
    }
  }
  o.atomic = p != "-";
  out_ = base::open_output(p, o);
} catch (const base::Error& e) {
  // An output that cannot be made fails as every file operation of the toolkit words it.
  if (!path || *path == "-") throw;
  throw base::Error(output_open_failure(*path, e.top()));
}

OutputWriter::~OutputWriter() = default;

void OutputWriter::drain() {
  out_->write(buf_.data(), buf_.size());
  buf_.clear();
}

void OutputWriter::finish() {
  drain();
  out_->finish();
}

}  // namespace orvan::molbench
