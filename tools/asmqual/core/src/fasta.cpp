#include "orvan/asmqual/fasta.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "orvan/base/fastx.hpp"
#include "orvan/base/gzip_inflate.hpp"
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
  explicit BlockLineReader(std::string name) : name_(std::move(name)) {}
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
    if (!utf8::is_valid(line)) throw failure("stream did not contain valid UTF-8");
    return true;
  }
  std::string file_name() const override { return name_; }

 protected:
  // A failure to read the file, naming it: a run reads several (contigs, references).
  FastaError failure(const std::string& why) const { return FastaError::io(name_ + ": " + why); }
  static constexpr std::size_t kBlock = 8192;
  // Fills up to n bytes; 0 at the end. Throws FastaError on failure.
  virtual std::size_t fill(char* out, std::size_t n) = 0;

 private:
  std::string name_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

class PlainReader final : public BlockLineReader {
 public:
  PlainReader(std::FILE* f, std::string name) : BlockLineReader(std::move(name)), f_(f) {}
  ~PlainReader() override { std::fclose(f_); }

 protected:
  std::size_t fill(char* out, std::size_t n) override {
    std::size_t got = std::fread(out, 1, n, f_);
    if (got == 0 && std::ferror(f_)) throw failure(os_message(errno ? errno : EIO));
    return got;
  }

 private:
  std::FILE* f_;
};

// Decodes every gzip member in turn (block-compressed files are many members), as one stream,
// its end by the shared rule: zero bytes after the last member are padding, anything else there
// is a corrupt file.
class GzipReader final : public BlockLineReader {
 public:
  GzipReader(std::FILE* f, std::string name) : BlockLineReader(std::move(name)), f_(f), in_(32 * 1024) {}
  ~GzipReader() override { std::fclose(f_); }

 protected:
  std::size_t fill(char* out, std::size_t n) override {
    if (finished_) return 0;
    zs_.next_out = reinterpret_cast<unsigned char*>(out);
    zs_.avail_out = n;
    while (zs_.avail_out == n) {
      if (zs_.avail_in == 0 && !input_ended_) {
        more_input();
        if (input_ended_ && !started_) {
          finished_ = true;  // an empty file holds no member
          return 0;
        }
        started_ = true;
      }
      const base::GzipMembers::Result rc = zs_.run(input_ended_);
      if (rc == base::GzipMembers::Result::end) {
        finished_ = true;
        break;
      }
      if (rc == base::GzipMembers::Result::failed) {
        switch (zs_.failure()) {
          case base::GzipMembers::Failure::truncated:
            throw failure("unexpected end of file in gzip stream");
          case base::GzipMembers::Failure::trailing:
            throw failure("corrupt gzip stream: data after the last member");
          default:
            throw failure(std::string("corrupt gzip stream: ") + zs_.message());
        }
      }
    }
    return n - zs_.avail_out;
  }

 private:
  void more_input() {
    std::size_t got = std::fread(in_.data(), 1, in_.size(), f_);
    if (got == 0 && std::ferror(f_)) throw failure(os_message(errno ? errno : EIO));
    zs_.next_in = reinterpret_cast<const unsigned char*>(in_.data());
    zs_.avail_in = got;
    input_ended_ = got == 0;
  }

  std::FILE* f_;
  std::vector<char> in_;
  base::GzipMembers zs_;
  bool input_ended_ = false;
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

// The lines of a FastaLineReader as a stream for the base reader, which cuts them at every CR as at
// every LF (see record_reader). A read failure is held back until the lines before it have been
// handed over, so that the records before a bad line are still returned first.
class LineStream final : public base::InputStream {
 public:
  explicit LineStream(std::unique_ptr<FastaLineReader> lines) : lines_(std::move(lines)) {}
  std::size_t read(char* buffer, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      if (pos_ == line_.size()) {
        if (failure_ || ended_) break;
        pos_ = 0;
        try {
          if (!lines_->read_line(line_)) {
            line_.clear();
            ended_ = true;
            break;
          }
        } catch (...) {
          line_.clear();
          failure_ = std::current_exception();
          break;
        }
        bytes_ += line_.size();
      }
      const std::size_t k = std::min(n - done, line_.size() - pos_);
      std::memcpy(buffer + done, line_.data() + pos_, k);
      pos_ += k;
      done += k;
    }
    if (done == 0 && failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return done;
  }
  std::uint64_t raw_bytes_read() const override { return bytes_; }

 private:
  std::unique_ptr<FastaLineReader> lines_;
  std::string line_;
  std::size_t pos_ = 0;
  std::uint64_t bytes_ = 0;
  std::exception_ptr failure_;
  bool ended_ = false;
};

// Every CR ends a line, a lone one as a CR LF or an LF does, whatever the file's other line ends: a
// line of lone CRs is several lines, and several records when headers are among them; a header
// holding a CR ends there, the rest of its line being sequence. Each sequence line loses its blanks
// at both ends, and those inside it: they are no bases, as for every other program that reads the
// contigs (a blank counted would move lengths and alignments).
base::FastxReader record_reader(std::unique_ptr<FastaLineReader> lines, base::FastxOptions options) {
  options.line_ends = base::LineEndRule::every_cr;
  options.sequence_line = utf8::trim;
  options.drop_blanks = true;
  return base::FastxReader(std::make_unique<LineStream>(std::move(lines)), {}, 1 << 16, options);
}

// The shared reader's refusal of what is no FASTA text (a binary byte, say) is a FASTA error here,
// as every reader of this file promises its callers.
bool next_record(base::FastxReader& reader, base::SeqRecord& r) {
  try {
    return reader.next(r);
  } catch (const FastaError&) {
    throw;
  } catch (const base::FastxError& e) {
    throw FastaError::io(e.chain());
  }
}

}  // namespace

std::unique_ptr<FastaLineReader> open_fasta(const std::filesystem::path& path) {
  // Contigs and references are read several times (counted, measured, aligned, drawn): a FIFO,
  // whose bytes come once, cannot serve that, and a device may never end. Refused unopened
  // (opening a FIFO waits for its writer).
  if (const base::SpecialFile kind = base::special_file(path);
      base::refused_input(kind, base::InputReads::repeatedly)) {
    throw FastaError::io(path.string() + " is " + base::refused_input_reason(kind, base::InputReads::repeatedly));
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw FastaError::io(path.string() + ": " + os_message(errno));
  std::string ext = extension_of(path);
  if (ext == "gz" || ext == "gzip") return std::make_unique<GzipReader>(f, path.string());
  if (ext == "bz2" || ext == "bzip2" || ext == "zip") {
    std::fclose(f);
    throw FastaError::unsupported_compression(ext);
  }
  return std::make_unique<PlainReader>(f, path.string());
}

std::string get_entry_name(std::string_view line) {
  while (!line.empty() && line.front() == '>') line.remove_prefix(1);
  auto words = utf8::split_whitespace(line);
  return words.empty() ? std::string() : std::string(words.front());
}

struct FastaIter::Records {
  base::FastxReader reader;
  base::SeqRecord record;
};

// Sequence before the first header belongs to the first record, or is a record without a name
// when no header follows.
FastaIter::FastaIter(std::unique_ptr<FastaLineReader> reader) {
  records_ = std::make_unique<Records>(
      Records{record_reader(std::move(reader), {.sequence_before_header = true, .headerless_record = true}), {}});
}
FastaIter::FastaIter(FastaIter&&) noexcept = default;
FastaIter& FastaIter::operator=(FastaIter&&) noexcept = default;
FastaIter::~FastaIter() = default;

std::optional<FastaRecord> FastaIter::next() {
  if (done_) return std::nullopt;
  base::SeqRecord& r = records_->record;
  try {
    if (!next_record(records_->reader, r)) {
      done_ = true;
      return std::nullopt;
    }
  } catch (...) {
    done_ = true;
    throw;
  }
  FastaRecord out{get_entry_name(r.name), std::move(r.seq)};
  // A last record with neither name nor letters is no record.
  if (out.name.empty() && out.seq.empty() && !records_->reader.header_follows()) {
    done_ = true;
    return std::nullopt;
  }
  return out;
}

std::vector<FastaRecord> read_fasta_one_time(const std::filesystem::path& path) {
  FastaIter it(open_fasta(path));
  std::vector<FastaRecord> out;
  while (auto r = it.next()) out.push_back(std::move(*r));
  return out;
}

// Sequence before the first header is not counted; a record without letters is only listed
// when it is the last.
OrderedMap<std::uint64_t> get_chr_lengths_from_fastafile(const std::filesystem::path& path) {
  base::FastxReader reader = record_reader(open_fasta(path), {.skip_before_header = true});
  OrderedMap<std::uint64_t> out;
  base::SeqRecord r;
  while (next_record(reader, r))
    if (!r.seq.empty() || !reader.header_follows()) out.insert(get_entry_name(r.name), r.seq.size());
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
