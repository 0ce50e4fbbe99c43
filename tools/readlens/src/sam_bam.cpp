// SAM input read as text, BAM input through htslib: primary records only, bases and qualities as stored.
#include "sam_bam.hpp"

#include <htslib/sam.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::readlens {
namespace fs = std::filesystem;
using base::Error;

namespace {

class AlignmentReader final : public SequenceReader {
 public:
  AlignmentReader(samFile* file, sam_hdr_t* header, std::string name)
      : file_(file), header_(header), record_(bam_init1()), name_(std::move(name)) {}
  ~AlignmentReader() override {
    bam_destroy1(record_);
    sam_hdr_destroy(header_);
    sam_close(file_);
  }

  bool next(Sequence& out) override {
    static constexpr char kCodes[] = "=ACMGRSVTWYHKDBN";
    for (;;) {
      int r = sam_read1(file_, header_, record_);
      if (r == -1) return false;
      if (r < -1) throw Error("failed to read alignment record");
      const auto flag = record_->core.flag;
      if (flag & (BAM_FSECONDARY | BAM_FSUPPLEMENTARY)) continue;
      const int n = record_->core.l_qseq;
      if (n <= 0) continue;
      const char* qname = bam_get_qname(record_);
      out.id = "@";
      out.id += (qname == nullptr || qname[0] == '\0' || std::strcmp(qname, "*") == 0) ? "unknown" : qname;
      out.sequence.resize(static_cast<std::size_t>(n));
      const std::uint8_t* seq = bam_get_seq(record_);
      for (int i = 0; i < n; ++i) out.sequence[i] = kCodes[bam_seqi(seq, i)];
      const std::uint8_t* qual = bam_get_qual(record_);
      bool missing = true;
      for (int i = 0; i < n && missing; ++i) missing = qual[i] == 0xFF;
      out.quality.clear();
      if (missing) {
        out.quality.assign(static_cast<std::size_t>(n), 'I');
      } else {
        for (int i = 0; i < n; ++i) {
          unsigned code = (qual[i] + 33u) & 0xFFu;
          if (code < 128) {
            out.quality.push_back(static_cast<char>(code));
          } else {  // two-byte UTF-8 form
            out.quality.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.quality.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          }
        }
      }
      out.filtered = false;
      return true;
    }
  }

  std::string name() const override { return name_; }

 private:
  samFile* file_;
  sam_hdr_t* header_;
  bam1_t* record_;
  std::string name_;
};

// SAM text, read by its own rules rather than the alignment library's (which guesses the format
// from the content, prints its own warnings and refuses a FLAG that is not a number): the leading
// "@" lines are the header, every other line a record of at least eleven tab-separated fields.
class SamTextReader final : public SequenceReader {
 public:
  SamTextReader(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {
    std::setvbuf(file_, nullptr, _IOFBF, 8 << 10);
    try {
      while (read_line()) {
        if (line_.empty() || line_[0] != '@') {
          pending_ = true;  // the first record
          break;
        }
        check_header_line(line_);
      }
    } catch (const Error& e) {
      // No destructor runs for a constructor that throws: the line buffer goes here too.
      std::fclose(file_);
      file_ = nullptr;
      std::free(buffer_);
      buffer_ = nullptr;
      throw Error(e.top()).context("Failed to read SAM header");
    }
  }
  ~SamTextReader() override {
    if (file_) std::fclose(file_);
    std::free(buffer_);
  }
  SamTextReader(const SamTextReader&) = delete;
  SamTextReader& operator=(const SamTextReader&) = delete;

  bool next(Sequence& out) override {
    for (;;) {
      if (!pending_ && !read_line()) return false;
      pending_ = false;
      std::string_view field[11];
      std::string_view rest = line_;
      for (int i = 0; i < 11; ++i) {
        const std::size_t tab = rest.find('\t');
        if (tab == std::string_view::npos && i < 10) throw Error("unexpected EOL");
        field[i] = rest.substr(0, tab);
        rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
      }
      if (const auto flag = number(field[1]); flag && (*flag & (0x100u | 0x800u))) continue;
      const std::string_view seq = field[9], qual = field[10];
      if (seq.empty() || seq == "*") continue;
      out = Sequence::make(field[0] == "*" ? std::string("@unknown") : "@" + std::string(field[0]), std::string(seq),
                           qual == "*" ? std::string(seq.size(), 'I') : std::string(qual));
      return true;
    }
  }

  std::string name() const override { return name_; }

 private:
  // The next line without its line feed (and a carriage return before it); false at the end.
  bool read_line() {
    errno = 0;
    const ssize_t n = ::getline(&buffer_, &capacity_, file_);
    if (n < 0) {
      if (std::ferror(file_)) throw Error(errno ? std::strerror(errno) : "read error");
      return false;
    }
    line_ = std::string_view(buffer_, static_cast<std::size_t>(n));
    if (!line_.empty() && line_.back() == '\n') line_.remove_suffix(1);
    if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
    return true;
  }

  // "@" and a two-letter record type, then (but for comments) TAG:VALUE fields.
  static void check_header_line(std::string_view line) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (line.size() < 3 || !letter(line[1]) || !letter(line[2]) || (line.size() > 3 && line[3] != '\t'))
      throw Error("invalid header line: " + std::string(line.substr(0, 50)));
    if (line.substr(1, 2) == "CO") return;
    for (std::string_view rest = line.substr(3); !rest.empty();) {
      rest.remove_prefix(1);  // the tab
      const std::string_view f = rest.substr(0, rest.find('\t'));
      if (f.size() < 3 || f[2] != ':') throw Error("invalid header field: " + std::string(f.substr(0, 50)));
      rest.remove_prefix(f.size());
    }
  }

  static std::optional<unsigned long> number(std::string_view text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    return std::stoul(std::string(text));
  }

  std::FILE* file_;
  std::string name_;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::string_view line_;
  bool pending_ = false;
};

// A BAM file carries its reference sequences twice: in the header text and in the binary block
// after it. When the text lists any, both lists must name the same sequences with the same
// lengths in the same order (the text would otherwise describe records it does not match).
bool reference_lists_agree(const sam_hdr_t& h) {
  std::string_view text(h.text == nullptr ? "" : h.text, h.text == nullptr ? 0 : h.l_text);
  std::int64_t listed = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.substr(0, 4) != "@SQ\t") continue;
    std::optional<std::string_view> name, length;
    for (std::string_view rest = line.substr(4); !rest.empty();) {
      const std::size_t tab = rest.find('\t');
      const std::string_view field = rest.substr(0, tab);
      rest.remove_prefix(tab == std::string_view::npos ? rest.size() : tab + 1);
      if (field.substr(0, 3) == "SN:") name = field.substr(3);
      if (field.substr(0, 3) == "LN:") length = field.substr(3);
    }
    if (listed >= h.n_targets || !name || !length || *name != h.target_name[listed] ||
        *length != std::to_string(h.target_len[listed])) {
      return false;
    }
    ++listed;
  }
  return listed == 0 || listed == h.n_targets;
}

std::unique_ptr<SequenceReader> open_alignment(const fs::path& path, const char* fallback, const char* open_msg,
                                               const char* header_msg) {
  std::string name = display_name(path, fallback);
  samFile* f = sam_open(path.c_str(), "r");
  if (f == nullptr) throw Error(std::strerror(errno)).context(open_msg + path.string());
  sam_hdr_t* h = sam_hdr_read(f);
  if (h == nullptr) {
    sam_close(f);
    throw Error("invalid header").context(header_msg);
  }
  if (!reference_lists_agree(*h)) {
    sam_hdr_destroy(h);
    sam_close(f);
    throw Error("SAM header and binary reference sequence dictionaries mismatch").context(header_msg);
  }
  return std::make_unique<AlignmentReader>(f, h, std::move(name));
}

}  // namespace

std::unique_ptr<SequenceReader> open_sam(const fs::path& path) {
  std::string name = display_name(path, "unknown.sam");
  // The shared opener refuses a device (it may never end) and reads a FIFO once.
  int fd = -1;
  try {
    fd = base::open_input_descriptor(path);
  } catch (Error& e) {
    throw std::move(e).context("Cannot open SAM file: " + path.string());
  }
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    const int err = errno;
    ::close(fd);
    throw Error(std::strerror(err)).context("Cannot open SAM file: " + path.string());
  }
  return std::make_unique<SamTextReader>(f, std::move(name));
}

std::unique_ptr<SequenceReader> open_bam(const fs::path& path) {
  return open_alignment(path, "unknown.bam", "Cannot open BAM file: ", "Failed to read BAM header");
}

}  // namespace orvan::readlens
