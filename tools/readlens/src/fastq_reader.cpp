// FASTQ input: plain, gzip, bzip2 or standard input, one record of four lines at a time.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/readlens/sequence.hpp"
#include "read_ahead.hpp"
#include "sam_bam.hpp"

namespace orvan::readlens {
namespace fs = std::filesystem;
using base::Error;

Sequence Sequence::make(std::string id, std::string bases, std::string quality) {
  Sequence s;
  s.id = std::move(id);
  s.sequence = std::move(bases);
  for (char& c : s.sequence)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  s.quality = std::move(quality);
  return s;
}

std::string display_name(const fs::path& path, std::string_view fallback) {
  std::string name = path.filename().string();
  if (name.empty()) return std::string(fallback);
  return base::utf8::decode_lossy(name);
}

namespace {

// The first 50 bytes of a line, cut back to a character boundary.
std::string head50(std::string_view line) {
  if (line.size() <= 50) return std::string(line);
  std::size_t end = 50;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return std::string(line.substr(0, end));
}

// Plain ASCII (the usual FASTQ line) needs no further UTF-8 check; eight bytes at a time.
bool ascii(std::string_view s) {
  std::size_t i = 0;
  std::uint64_t acc = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    acc |= w;
  }
  for (; i < s.size(); ++i) acc |= static_cast<unsigned char>(s[i]);
  return (acc & 0x8080808080808080ULL) == 0;
}

class FastqReader final : public SequenceReader {
 public:
  FastqReader(std::unique_ptr<base::InputStream> in, std::string name, std::optional<std::uint64_t> size, bool casava)
      : lines_(std::move(in), 131072), name_(std::move(name)), file_size_(size), casava_(casava) {
    // Trailing white space is dropped from every line, so CRs before an LF end it as one.
    lines_.take_crs_before_lf_as_one_end();
    lines_.refuse_joined_line_ends(name_);
  }

  bool next(Sequence& out) override {
    std::string_view line;
    do {
      if (!read_line(line)) return false;
    } while (line.empty());
    if (line.front() != '@') throw Error("Expected FASTQ ID line starting with '@', got: " + head50(line));
    out.id.assign(line);
    if (!read_line(line)) throw Error("Truncated FASTQ: missing sequence line");
    out.sequence.assign(line);
    for (char& c : out.sequence)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!read_line(line)) throw Error("Truncated FASTQ: missing '+' line");
    if (line.empty() || line.front() != '+') throw Error("Expected '+' separator line, got: " + head50(line));
    if (!read_line(line)) throw Error("Truncated FASTQ: missing quality line");
    // A quality line that is not as long as its bases is a record cut short or damaged: the
    // per-base modules would read qualities that are not there.
    if (line.size() != out.sequence.size()) {
      throw Error("Quality line of " + std::to_string(line.size()) + " characters for " +
                  std::to_string(out.sequence.size()) + " bases in record " + head50(out.id) + " of " + name_);
    }
    out.quality.assign(line);
    out.filtered = casava_ && out.id.find(":Y:") != std::string::npos;
    return true;
  }

  std::string name() const override { return name_; }

  std::uint8_t percent_complete() const override {
    if (!file_size_ || *file_size_ == 0) return 0;
    double p = static_cast<double>(bytes_read_) / static_cast<double>(*file_size_) * 100.0;
    return static_cast<std::uint8_t>(std::min(p, 100.0));
  }

 private:
  // One line without trailing white space; false at the end of input.
  bool read_line(std::string_view& out) {
    std::string_view line;
    if (!lines_.next(line)) return false;
    bytes_read_ += line.size() + 1;
    if (ascii(line)) {
      std::size_t n = line.size();
      while (n > 0 && (line[n - 1] == ' ' || (line[n - 1] >= '\t' && line[n - 1] <= '\r'))) --n;
      out = line.substr(0, n);
      return true;
    }
    if (!base::utf8::is_valid(line)) throw Error("stream did not contain valid UTF-8");
    out = base::utf8::trim_end(line);
    return true;
  }

  // Cut as every sequence reader cuts lines: an LF, a CR LF or a lone CR ends one.
  base::LineReader lines_;
  std::string name_;
  std::optional<std::uint64_t> file_size_;
  bool casava_;
  std::uint64_t bytes_read_ = 0;
};

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::unique_ptr<SequenceReader> open_fastq(const fs::path& path, bool casava) {
  std::string name = display_name(path, "unknown");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw Error(std::strerror(errno)).context("Cannot read file: " + path.string());
  std::unique_ptr<base::InputStream> raw;
  try {
    raw = base::open_raw(path);
  } catch (Error& e) {
    throw std::move(e).context("Cannot open file: " + path.string());
  }
  std::string ext = path.extension().string();
  if (ext == ".gz") {
    // The header is taken from the opened stream and served again: a FIFO is read once (a second
    // opening would share its bytes with the first, or wait for a writer that is gone).
    std::string head = base::read_head(*raw, 10);
    if (head.size() < 10) throw Error("Unexpected end of file while reading the GZIP header");
    if (static_cast<unsigned char>(head[0]) != 0x1F || static_cast<unsigned char>(head[1]) != 0x8B) {
      throw Error("Not in GZIP format");
    }
    raw = read_ahead_bytes(base::decompressing(base::prefixed_input(std::move(head), std::move(raw)), path.string()));
  } else if (ext == ".bz2") {
    raw = read_ahead_bytes(base::decompressing(std::move(raw), path.string()));
  } else {
    // A file's compression is taken from its name: compressed bytes under another name would
    // fail at their first line as text that is not UTF-8, naming neither the file nor the cause.
    std::string head = base::read_head(*raw, 6);
    const base::Compression packed = base::detect_compression(head);
    if (packed == base::Compression::gzip || packed == base::Compression::bzip2) {
      const std::string end = packed == base::Compression::gzip ? ".gz" : ".bz2";
      throw Error(path.string() + ": " + std::string(base::compression_name(packed)) +
                  "-compressed data under a name that does not end in \"" + end +
                  "\" (readlens takes a file's compression from its name)");
    }
    if (packed != base::Compression::none) {
      throw Error(path.string() + ": " + std::string(base::compression_name(packed)) +
                  "-compressed data, which readlens does not read (plain, gzip or bzip2 FASTQ only)");
    }
    raw = base::prefixed_input(std::move(head), std::move(raw));
  }
  return std::make_unique<FastqReader>(std::move(raw), std::move(name), static_cast<std::uint64_t>(st.st_size), casava);
}

}  // namespace

std::unique_ptr<SequenceReader> fastq_from_stdin(bool casava) {
  return std::make_unique<FastqReader>(base::open_raw("-"), "stdin", std::nullopt, casava);
}

std::unique_ptr<SequenceReader> open_sequence_file(const fs::path& path, bool casava) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw Error(path.string() + " (Is a directory)");
  std::string fname = path.filename().string();
  if (!base::utf8::is_valid(fname)) fname.clear();
  std::string l = lower(fname);
  if (ends_with(l, ".gz"))
    l.resize(l.size() - 3);
  else if (ends_with(l, ".bz2"))
    l.resize(l.size() - 4);
  if (l.size() >= 4) {
    if (ends_with(l, ".bam") || ends_with(l, ".ubam")) return open_bam(path);
    if (ends_with(l, ".sam")) return open_sam(path);
    if (ends_with(l, ".fast5")) throw Error("FAST5 support is not yet implemented.");
  }
  return open_fastq(path, casava);
}

std::string output_basename_str(std::string_view name) {
  std::string s(name);
  for (std::string_view suffix : {".gz", ".bz2", ".txt", ".fastq", ".fq", ".csfastq", ".sam", ".bam", ".ubam"})
    // erase, not resize: GCC 12 at -O2 reports a false overflow in resize's (unreached) growing
    // path when <string> comes from a precompiled header.
    if (ends_with(s, suffix)) s.erase(s.size() - suffix.size());
  return s;
}

std::string output_basename(const fs::path& path) {
  std::string name = path.filename().string();
  if (name.empty()) return output_basename_str("stdin");
  return output_basename_str(base::utf8::decode_lossy(name));
}

std::optional<std::string> casava_basename(std::string_view file_name) {
  std::string_view stem, kept;
  if (ends_with(file_name, ".fastq.gz")) {
    stem = file_name.substr(0, file_name.size() - 9);
    kept = ".fastq.gz";
  } else if (ends_with(file_name, ".fastq")) {
    stem = file_name.substr(0, file_name.size() - 6);
    kept = ".fastq";
  } else {
    return std::nullopt;
  }
  if (stem.size() < 4 || stem[stem.size() - 4] != '_') return std::nullopt;
  for (std::size_t i = stem.size() - 3; i < stem.size(); ++i)
    if (stem[i] < '0' || stem[i] > '9') return std::nullopt;
  return std::string(stem.substr(0, stem.size() - 4)) + std::string(kept);
}

std::vector<std::vector<fs::path>> casava_groups(const std::vector<fs::path>& paths) {
  std::vector<std::string> keys;
  std::vector<std::vector<fs::path>> groups;
  for (const auto& p : paths) {
    std::string fname = p.filename().string();
    if (!base::utf8::is_valid(fname)) fname.clear();
    auto base_name = casava_basename(fname);
    std::string key;
    if (base_name) {
      key = *base_name;
    } else {
      std::fputs(("File '" + fname + "' didn't look like part of a CASAVA group\n").c_str(), stderr);
      key = fname;
    }
    auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) {
      keys.push_back(key);
      groups.emplace_back();
      groups.back().push_back(p);
    } else {
      groups[it - keys.begin()].push_back(p);
    }
  }
  return groups;
}

}  // namespace orvan::readlens
