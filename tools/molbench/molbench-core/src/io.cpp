#include "io.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <orvan/base/error.hpp>

namespace orvan::molbench {

LineReader::LineReader(std::unique_ptr<base::InputStream> in) : in_(std::move(in)) {}

bool LineReader::fill() {
  if (eof_) return false;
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

bool LineReader::getline(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (pos_ >= buf_.size() && !fill()) break;
    any = true;
    const char* start = buf_.data() + pos_;
    const void* nl = std::memchr(start, '\n', buf_.size() - pos_);
    if (nl) {
      const std::size_t len = static_cast<const char*>(nl) - start;
      line.append(start, len);
      pos_ += len + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line.append(start, buf_.size() - pos_);
    pos_ = buf_.size();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

std::unique_ptr<LineReader> open_reader(const std::string& path) {
  return std::make_unique<LineReader>(base::open_input(path));
}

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

OutputWriter::OutputWriter(const std::optional<std::string>& path, std::int64_t level) {
  base::OutputOptions o;
  const std::string p = path.value_or("-");
  if (p != "-") {
    const CompressionKind kind = compression_from_path(p);
    const int resolved = resolve_compress_level(kind, level);
    // Refused rather than written plain under a name that promises compression.
    if (kind == CompressionKind::xz || kind == CompressionKind::zstd || kind == CompressionKind::bzip2)
      throw base::Error("writing xz, zstd or bzip2 output is not available in this build: " + p);
    if (kind == CompressionKind::gzip) {
      o.compression = base::Compression::gzip;
      o.level = resolved;
    }
  }
  o.atomic = p != "-";
  out_ = base::open_output(p, o);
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
