#include "orvan/asmqual/fasta.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::asmqual {

namespace utf8 = orvan::base::utf8;

FastaError::FastaError(Kind kind, std::string text, std::string extension)
    : base::Error(std::move(text)), kind_(kind), extension_(std::move(extension)) {}

FastaError FastaError::io(std::string message) {
  return FastaError(Kind::Io, "I/O error reading FASTA: " + message, {});
}

FastaError FastaError::unsupported_compression(std::string extension) {
  std::string text =
      "Unsupported compression format: " + extension + ". Only .gz/.gzip and plain text are supported in v1.0.";
  return FastaError(Kind::UnsupportedCompression, std::move(text), std::move(extension));
}

namespace {

std::string os_message(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

// Lines out of blocks of bytes; the source gives blocks until it returns 0.
class BlockLineReader : public FastaLineReader {
 public:
  bool read_line(std::string& line) override {
    line.clear();
    for (;;) {
      if (pos_ < buf_.size()) {
        const char* start = buf_.data() + pos_;
        const void* nl = std::memchr(start, '\n', buf_.size() - pos_);
        std::size_t take = nl ? static_cast<const char*>(nl) - start + 1 : buf_.size() - pos_;
        line.append(start, take);
        pos_ += take;
        if (nl) break;
      }
      if (eof_) break;
      buf_.resize(kBlock);
      std::size_t n = fill(buf_.data(), kBlock);
      buf_.resize(n);
      pos_ = 0;
      if (n == 0) eof_ = true;
    }
    if (line.empty()) return false;
    if (!utf8::is_valid(line)) throw FastaError::io("stream did not contain valid UTF-8");
    return true;
  }

 protected:
  static constexpr std::size_t kBlock = 8192;
  // Fills up to n bytes; 0 at the end. Throws FastaError on failure.
  virtual std::size_t fill(char* out, std::size_t n) = 0;

 private:
  std::string buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

class PlainReader final : public BlockLineReader {
 public:
  explicit PlainReader(std::FILE* f) : f_(f) {}
  ~PlainReader() override { std::fclose(f_); }

 protected:
  std::size_t fill(char* out, std::size_t n) override {
    std::size_t got = std::fread(out, 1, n, f_);
    if (got == 0 && std::ferror(f_)) throw FastaError::io(os_message(errno ? errno : EIO));
    return got;
  }

 private:
  std::FILE* f_;
};

// Decodes the first gzip member only; bytes after its end are ignored.
class GzipReader final : public BlockLineReader {
 public:
  explicit GzipReader(std::FILE* f) : f_(f), in_(32 * 1024) {
    std::memset(&zs_, 0, sizeof zs_);
    if (inflateInit2(&zs_, 16 + MAX_WBITS) != Z_OK) {
      std::fclose(f_);
      throw FastaError::io("cannot start the gzip decoder");
    }
  }
  ~GzipReader() override {
    inflateEnd(&zs_);
    std::fclose(f_);
  }

 protected:
  std::size_t fill(char* out, std::size_t n) override {
    if (finished_) return 0;
    zs_.next_out = reinterpret_cast<Bytef*>(out);
    zs_.avail_out = static_cast<uInt>(n);
    while (zs_.avail_out == n) {
      if (zs_.avail_in == 0) {
        std::size_t got = std::fread(in_.data(), 1, in_.size(), f_);
        if (got == 0) {
          if (std::ferror(f_)) throw FastaError::io(os_message(errno ? errno : EIO));
          if (!started_) {
            finished_ = true;  // an empty file holds no member: no records
            return 0;
          }
          throw FastaError::io("unexpected end of file in gzip stream");
        }
        zs_.next_in = reinterpret_cast<Bytef*>(in_.data());
        zs_.avail_in = static_cast<uInt>(got);
      }
      started_ = true;
      int rc = inflate(&zs_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        finished_ = true;
        break;
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        throw FastaError::io(std::string("corrupt gzip stream") + (zs_.msg ? std::string(": ") + zs_.msg : ""));
      }
    }
    return n - zs_.avail_out;
  }

 private:
  std::FILE* f_;
  std::vector<char> in_;
  z_stream zs_;
  bool started_ = false;
  bool finished_ = false;
};

std::string extension_of(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name == "..") return {};
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  if (!utf8::is_valid(ext)) return {};
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

// Pieces of a line split at carriage returns, each without its trailing line feeds, empty
// pieces dropped.
void split_pieces(const std::string& line, std::vector<std::string>& out) {
  out.clear();
  std::size_t i = 0;
  while (i <= line.size()) {
    std::size_t j = line.find('\r', i);
    if (j == std::string::npos) j = line.size();
    std::string_view piece(line.data() + i, j - i);
    while (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
    if (!piece.empty()) out.emplace_back(piece);
    i = j + 1;
  }
}

}  // namespace

std::unique_ptr<FastaLineReader> open_fasta(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw FastaError::io(os_message(errno));
  std::string ext = extension_of(path);
  if (ext == "gz" || ext == "gzip") return std::make_unique<GzipReader>(f);
  if (ext == "bz2" || ext == "bzip2" || ext == "zip") {
    std::fclose(f);
    throw FastaError::unsupported_compression(ext);
  }
  return std::make_unique<PlainReader>(f);
}

std::string get_entry_name(std::string_view line) {
  while (!line.empty() && line.front() == '>') line.remove_prefix(1);
  auto words = utf8::split_whitespace(line);
  return words.empty() ? std::string() : std::string(words.front());
}

FastaIter::FastaIter(std::unique_ptr<FastaLineReader> reader) : reader_(std::move(reader)) {}

std::optional<FastaRecord> FastaIter::next() {
  while (!done_) {
    if (pending_pos_ >= pending_.size()) {
      bool got = false;
      try {
        got = reader_->read_line(line_);
      } catch (...) {
        done_ = true;
        throw;
      }
      if (!got) {
        done_ = true;
        if (!name_.empty() || !seq_.empty()) return FastaRecord{std::move(name_), std::move(seq_)};
        return std::nullopt;
      }
      split_pieces(line_, pending_);
      pending_pos_ = 0;
      continue;
    }
    const std::string& piece = pending_[pending_pos_++];
    if (piece.front() == '>') {
      if (first_header_) {
        first_header_ = false;
        name_ = get_entry_name(piece);
      } else {
        FastaRecord done{std::move(name_), std::move(seq_)};
        name_ = get_entry_name(piece);
        seq_.clear();
        return done;
      }
    } else {
      seq_ += utf8::trim(piece);
    }
  }
  return std::nullopt;
}

std::vector<FastaRecord> read_fasta_one_time(const std::filesystem::path& path) {
  FastaIter it(open_fasta(path));
  std::vector<FastaRecord> out;
  while (auto r = it.next()) out.push_back(std::move(*r));
  return out;
}

OrderedMap<std::uint64_t> get_chr_lengths_from_fastafile(const std::filesystem::path& path) {
  auto reader = open_fasta(path);
  OrderedMap<std::uint64_t> out;
  std::optional<std::string> name;
  std::uint64_t length = 0;
  std::string line;
  std::vector<std::string> pieces;
  while (reader->read_line(line)) {
    split_pieces(line, pieces);
    for (const std::string& piece : pieces) {
      if (piece.front() == '>') {
        if (length > 0 && name) out.insert(*name, length);
        name = get_entry_name(piece);
        length = 0;
      } else {
        length += utf8::trim(piece).size();
      }
    }
  }
  if (name) out.insert(*name, length);
  return out;
}

GenomeStats get_genome_stats(const std::filesystem::path& path) {
  FastaIter it(open_fasta(path));
  GenomeStats stats;
  while (auto r = it.next()) {
    std::vector<std::uint64_t> ns;
    for (std::size_t i = 0; i < r->seq.size(); ++i) {
      if (r->seq[i] == 'N' || r->seq[i] == 'n') ns.push_back(i + 1);
    }
    stats.total_non_n += r->seq.size() - ns.size();
    stats.record_lengths.insert(r->name, r->seq.size());
    stats.n_positions.insert(r->name, std::move(ns));
  }
  return stats;
}

void write_fasta(const std::filesystem::path& path, const std::vector<FastaRecord>& records) {
  auto out = base::open_output(path);
  std::string buf;
  for (const auto& r : records) {
    buf += '>';
    buf += r.name;
    buf += '\n';
    for (std::size_t i = 0; i < r.seq.size(); i += 60) {
      buf.append(r.seq, i, 60);
      buf += '\n';
    }
    if (buf.size() >= 8192) {
      out->write(buf);
      buf.clear();
    }
  }
  out->write(buf);
  out->finish();
}

}  // namespace orvan::asmqual
