#include "io.hpp"

#include <cstring>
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

OutputWriter::OutputWriter(const std::optional<std::string>& path, std::int64_t level) {
  base::OutputOptions o;
  const std::string p = path.value_or("-");
  if (p.size() > 3 && p.compare(p.size() - 3, 3, ".gz") == 0) {
    o.compression = base::Compression::gzip;
    if (level >= 1 && level <= 12) o.level = static_cast<int>(level);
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
