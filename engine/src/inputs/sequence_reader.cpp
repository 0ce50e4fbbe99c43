/*
 * Opens a sequence file, plain or gzip, and hands it out as checked lines, FASTQ records, read
 * identifiers or a format name. open_sequence_reader inspects the first bytes, rewinds and builds
 * a SequenceSource over the raw or decompressed stream. read_line then cuts lines out of a buffer
 * that refill replaces, strips their ends and checks their UTF-8, and FastqRecordReader::next
 * takes four such lines per record. The source's buffer positions and line number are shared
 * state, so whoever reads from a source advances it for everyone else using it. Refusals are
 * thrown as base::Error.
 */
#include "inputs/sequence_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/system_error.hpp"

namespace orvan::engine {

namespace {

// Size of one refill, not a limit on a line: read_line joins the parts of a longer line across
// refills, up to kMaxLineBytes.
constexpr std::size_t kBuffer = 64 * 1024;

// Raw bytes of an open file; owns the descriptor.
class FdStream final : public base::InputStream {
 public:
  explicit FdStream(int fd) : fd_(fd) {}
  ~FdStream() override { ::close(fd_); }
  std::size_t read(char* buffer, std::size_t n) override {
    for (;;) {
      ssize_t got = ::read(fd_, buffer, n);
      if (got < 0) {
        // A signal that interrupts the call before any byte arrives is no failure, so the read is
        // simply tried again.
        if (errno == EINTR) continue;
        throw base::Error(platform::system_text(errno));
      }
      raw_ += static_cast<std::uint64_t>(got);
      // Zero means end of file, which refill turns into its lasting eof_ state.
      return static_cast<std::size_t>(got);
    }
  }
  std::uint64_t raw_bytes_read() const override { return raw_; }

 private:
  int fd_;
  std::uint64_t raw_ = 0;
};

// Enough of a file's start to recognise the compressions that are not read.
constexpr std::size_t kSignatureBytes = 10;

// The name of a compression other than gzip whose signature the file's first bytes carry: read as
// text they only gave a UTF-8 fault. None for anything else.
const char* foreign_compression(const unsigned char* head, std::size_t got) {
  // The length is compared first, so a file shorter than a signature never has bytes read past its
  // end.
  auto starts = [&](std::initializer_list<unsigned char> signature) {
    return got >= signature.size() && std::equal(signature.begin(), signature.end(), head);
  };
  // "BZh", the block size 1 to 9, then the first block's magic number.
  if (got >= 10 && starts({'B', 'Z', 'h'}) && head[3] >= '1' && head[3] <= '9' &&
      std::equal(head + 4, head + 10, "1AY&SY")) {
    return "bzip2";
  }
  if (starts({0xFD, '7', 'z', 'X', 'Z', 0x00})) return "xz";
  if (starts({0x28, 0xB5, 0x2F, 0xFD})) return "zstd";
  return nullptr;
}

// Fills a table indexed by byte value, at compile time, so that checking a base costs one lookup.
// It accepts the IUPAC letters in both cases, U and N included; gaps, blanks and digits stay
// false.
constexpr std::array<bool, 256> make_nucleotides() {
  std::array<bool, 256> t{};
  for (const char* p = "ACGTURYKMSWBDHVNacgturykmswbdhvn"; *p; ++p) t[static_cast<unsigned char>(*p)] = true;
  return t;
}
constexpr auto kNucleotides = make_nucleotides();

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Checks UTF-8 and words a fault as the engine reports it.
void check_utf8(std::string_view s) {
  const auto* v = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t len = s.size();
  std::size_t i = 0;
  // ASCII fast path, eight bytes at a time.
  while (i + 8 <= len) {
    // A set top bit in any of the eight bytes means a non-ASCII character. The loop then stops for
    // good, and the rest of the line is checked byte by byte from the start of that group.
    std::uint64_t w;
    std::memcpy(&w, v + i, 8);
    if (w & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < len) {
    const unsigned char first = v[i];
    if (first < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    // Zero stands for a sequence cut off by the end of the text; otherwise the number is how many
    // bytes were acceptable before the fault. E2 82 41 gives "invalid utf-8 sequence of 2 bytes
    // from index 0", while E2 82 alone is "incomplete".
    auto fail = [&](int error_len) {
      if (error_len == 0) {
        throw base::Error("incomplete utf-8 byte sequence from index " + std::to_string(start));
      }
      throw base::Error("invalid utf-8 sequence of " + std::to_string(error_len) + " bytes from index " +
                        std::to_string(start));
    };
    auto next = [&]() -> unsigned char {
      ++i;
      if (i >= len) fail(0);
      return v[i];
    };
    // Lead bytes 80 to C1 and F5 to FF get width 0 and are refused: they are stray continuation
    // bytes, overlong forms or values beyond Unicode.
    int width = first >= 0xC2 && first <= 0xDF   ? 2
                : first >= 0xE0 && first <= 0xEF ? 3
                : first >= 0xF0 && first <= 0xF4 ? 4
                                                 : 0;
    if (width == 2) {
      if (!is_continuation(next())) fail(1);
    } else if (width == 3) {
      unsigned char b = next();
      // The second byte has a narrower range after two lead bytes: E0 needs at least A0, which
      // excludes overlong forms, and ED at most 9F, which excludes the surrogates.
      bool ok = (first == 0xE0 && b >= 0xA0 && b <= 0xBF) || (first >= 0xE1 && first <= 0xEC && is_continuation(b)) ||
                (first == 0xED && b >= 0x80 && b <= 0x9F) || (first >= 0xEE && is_continuation(b));
      if (!ok) fail(1);
      if (!is_continuation(next())) fail(2);
    } else if (width == 4) {
      unsigned char b = next();
      // Here F0 needs at least 90, against overlong forms, and F4 at most 8F, which ends the range
      // at U+10FFFF.
      bool ok = (first == 0xF0 && b >= 0x90 && b <= 0xBF) || (first >= 0xF1 && first <= 0xF3 && is_continuation(b)) ||
                (first == 0xF4 && b >= 0x80 && b <= 0x8F);
      if (!ok) fail(1);
      if (!is_continuation(next())) fail(2);
      if (!is_continuation(next())) fail(3);
    } else {
      fail(1);
    }
    ++i;
  }
}

// Decodes the code point at `i` of valid UTF-8 and advances `i`.
std::uint32_t decode(std::string_view s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // Number of continuation bytes, which also sets how many bits of the lead byte count. E2 80 83
  // gives n = 2 and mask 0x0F, so 2, then 0x80, then 0x2003.
  int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  std::uint32_t cp = c & (0x3F >> n);
  ++i;
  for (int k = 0; k < n && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

// Unicode white space, not just ASCII: a no-break space (U+00A0) in a header ends a word too.
bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// The words of a text in order; calls `fn(word)` until it returns false.
template <class Fn>
void for_each_word(std::string_view text, Fn&& fn) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size()) {
      std::size_t k = j;
      if (is_white_space(decode(text, k))) break;
      j = k;
    }
    // Two separators in a row, or one at the start, leave j equal to i; such an empty word is not
    // passed on.
    if (j > i && !fn(text.substr(i, j - i))) return;
    if (j >= text.size()) return;
    decode(text, j);  // skip the separator
    i = j;
  }
}

// Changes only A to Z, whatever the locale, so the bytes of accented characters in a file name
// stay as they are.
std::string lower_ascii(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

bool is_nucleotide(unsigned char c) { return kNucleotides[c]; }

// The result is a view into `text`, valid only as long as that text is unchanged, and empty when
// there is no word.
std::string_view first_word(std::string_view text) {
  std::string_view out;
  for_each_word(text, [&](std::string_view w) {
    out = w;
    return false;
  });
  return out;
}

// ---------------------------------------------------------------------------------------------

SequenceSource::~SequenceSource() = default;
SequenceSource::SequenceSource(SequenceSource&&) noexcept = default;
SequenceSource& SequenceSource::operator=(SequenceSource&&) noexcept = default;

bool has_gzip_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  auto dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".gz" has none, whereas "reads.fastq.GZ"
  // counts as gzip.
  if (dot == std::string::npos || dot == 0 || name == "..") return false;
  return lower_ascii(name.substr(dot + 1)) == "gz";
}

SequenceSource open_sequence_reader(const std::filesystem::path& path) {
  struct stat st {};
  // Refuses folders, pipes and devices before anything is opened.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw base::Error(kNotRegularFile);
  // Not waiting for a writer should the name have become a pipe since: what is opened is checked.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw base::Error(platform::system_text(errno));
  // From here the stream owns the descriptor, so every later throw closes it.
  auto raw = std::make_unique<FdStream>(fd);
  // Overwrites `st` with the details of the file really opened, which the stamp below is made
  // from.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw base::Error(kNotRegularFile);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const std::string first = base::read_head(*raw, kSignatureBytes);
  const auto* head = reinterpret_cast<const unsigned char*>(first.data());
  const std::size_t got = first.size();
  if (const char* compression = foreign_compression(head, got)) {
    throw base::Error(std::string("Compression ") + compression + kForeignCompression);
  }
  const bool gzip_signature = got >= 2 && head[0] == 0x1F && head[1] == 0x8B;
  // Refused both ways: gzip data without the extension, and a ".gz" name on data that is not gzip,
  // an empty file included.
  if (gzip_signature != has_gzip_extension(path)) throw base::Error(kGzipMismatch);
  // The signature bytes were consumed above; without this rewind the decompressor or the first
  // line would miss them.
  if (::lseek(fd, 0, SEEK_SET) != 0) throw base::Error(platform::system_text(errno));

  SequenceSource source;
  if (gzip_signature) {
    source.in_ = base::decompressing(std::move(raw), path.string());
  } else {
    source.in_ = std::move(raw);
  }
  source.buffer_ = std::make_unique<char[]>(kBuffer);
  source.name_ = base::utf8::decode_lossy(path.string());
  // Decoded lossily because the name goes into error messages, and a path may hold bytes that are
  // not UTF-8.
  source.stamp_ = platform::file_stamp(st);
  return source;
}

bool SequenceSource::refill() {
  if (eof_) return false;
  if (!started_) {
    // Told as every stage's reader tells them, from as many first bytes.
    started_ = true;
    // Asked of in_, so for a gzip file the line ends are judged on the decompressed text. It is
    // done once, before the first read into the buffer.
    old_mac_ = base::tell_line_ends(in_) == base::LineEnds::old_mac;
  }
  end_ = in_->read(buffer_.get(), kBuffer);
  pos_ = 0;
  if (end_ == 0) eof_ = true;
  // cr_ is the first CR not yet passed, or end_ for none. In an old Mac file each CR is a line
  // end, so none is tracked.
  cr_ = old_mac_ ? end_ : next_cr(0);
  return end_ > 0;
}

std::size_t SequenceSource::next_cr(std::size_t from) const {
  const void* cr = std::memchr(buffer_.get() + from, '\r', end_ - from);
  return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - buffer_.get()) : end_;
}

bool SequenceSource::read_line(std::string& line) {
  line.clear();
  // Tells an empty line, which is returned, from the end of the file, which is not.
  bool any = false;
  bool ended = false;
  bool has_cr = false;
  for (;;) {
    if (pos_ == end_) {
      // Must come before refill, which overwrites both cr_ and end_.
      has_cr = has_cr || cr_ < end_;  // in the part of the line this buffer held
      if (!refill()) break;
    }
    any = true;
    const char* start = buffer_.get() + pos_;
    const char* end = base::find_line_end(start, end_ - pos_, old_mac_ ? base::LineEnds::old_mac : base::LineEnds::lf);
    std::size_t take = end ? static_cast<std::size_t>(end - start) + 1 : end_ - pos_;
    // Checked before copying, so the line never grows past the limit in memory. The length
    // includes the line end.
    if (line.size() + take > kMaxLineBytes) throw base::Error(kLineTooLong);
    line.append(start, take);
    pos_ += take;
    if (end) {
      ended = true;
      // The LF of a CR LF, perhaps in the next buffer (the line is already copied out).
      if (line.back() == '\r' && (pos_ < end_ || refill()) && buffer_[pos_] == '\n') ++pos_;
      break;
    }
  }
  if (!any) return false;
  ++line_number_;
  // Drops the one terminator byte; a last line without one is kept whole. "ACGT\r\n" becomes
  // "ACGT\r" here and loses its CR below.
  if (ended) line.pop_back();
  // A CR in the line: searched once a buffer (in an LF file), so that a line without one costs a
  // comparison.
  if (cr_ < pos_) {
    has_cr = true;
    cr_ = next_cr(pos_);
  }
  if (!old_mac_ && has_cr) {
    // In an LF file the CR before the LF (or ending the last line) is part of the line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tested once the CR of the line end is gone, so any CR still present lies inside the line.
    if (base::joins_old_mac_lines(line))
      throw base::Error(name_ + ", ligne " + std::to_string(line_number_) + " : " + kJoinedLineEnds);
  }
  try {
    // Checked on the whole line, since a character may straddle two buffers. The index reported
    // counts from the start of the line.
    check_utf8(line);
  } catch (const base::Error& e) {
    throw base::Error(name_ + ", ligne " + std::to_string(line_number_) + " : " + e.what());
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

bool FastqRecordReader::next(FastqSummary& record) {
  std::string& header = record.header;
  // Only here is the end of the file a normal end; after a header, each missing line is an error.
  // A blank line is read as a header, not skipped.
  if (!source_.read_line(header)) return false;
  if (!source_.read_line(seq_)) throw base::Error(kFastqNoSequence);
  if (!source_.read_line(plus_)) throw base::Error(kFastqNoPlus);
  if (!source_.read_line(qual_)) throw base::Error(kFastqNoQuality);
  bool ok = header.size() >= 2 && header[0] == '@' && !plus_.empty() && plus_[0] == '+' && !seq_.empty();
  if (ok) {
    for (unsigned char c : seq_) {
      if (!kNucleotides[c]) {
        ok = false;
        break;
      }
    }
  }
  // One quality character per base; as sequence and quality take one line each, wrapped records do
  // not pass.
  if (ok && qual_.size() != seq_.size()) ok = false;
  if (ok) {
    for (unsigned char c : qual_) {
      if (c < 33 || c > 126) {
        ok = false;
        break;
      }
    }
  }
  ++records_;
  if (!ok) {
    std::string_view name = first_word(header);
    if (!name.empty() && name[0] == '@') name.remove_prefix(1);
    // Four lines have been read, so the header is three back: for the second record line_number()
    // is 8 and the message says 5.
    throw base::Error(source_.name() + ", ligne " + std::to_string(source_.line_number() - 3) + " : " + kFastqInvalid +
                      " (read " + std::to_string(records_) +
                      (name.empty() ? std::string() : " : " + std::string(name)) + ")");
  }
  // The "+" line may be bare or repeat the header. Both still carry their first character here,
  // hence the comparison from index 1.
  if (plus_.size() > 1 && std::string_view(plus_).substr(1) != std::string_view(header).substr(1)) {
    throw base::Error(kFastqPlusMismatch);
  }
  // Callers get the header without "@", the form pair_read_identifier expects.
  header.erase(0, 1);
  record.length = seq_.size();
  return true;
}

std::string_view pair_read_identifier(std::string_view header, int mate) {
  std::string_view words[2];
  int count = 0;
  for_each_word(header, [&](std::string_view w) {
    words[count++] = w;
    // Stops after two words, which keeps `count` within the array.
    return count < 2;
  });
  if (count == 0) throw base::Error(kEmptyReadId);
  std::string_view id = words[0];
  int stated = 0;
  // Old style of naming mates: for mate 1, "r7/1" gives "r7", and "r7/2" is refused as swapped.
  if (id.size() >= 2 && id[id.size() - 2] == '/' && (id.back() == '1' || id.back() == '2')) {
    stated = id.back() - '0';
    id.remove_suffix(2);
  }
  if (stated && stated != mate) throw base::Error(kMateSwapped);
  // The other style puts the mate in the second word: "r7 1:N:0" gives "r7" for mate 1 and is
  // refused for mate 2. A header that states no mate is accepted.
  if (count == 2 && words[1].size() >= 2 && words[1][1] == ':' && (words[1][0] == '1' || words[1][0] == '2')) {
    if (words[1][0] - '0' != mate) throw base::Error(kMateSwapped);
  }
  return id;
}

// Judges by the first line alone, then requires the name to agree; the rest of the file is not
// checked here.
std::string detect_sequence_format(const std::filesystem::path& path) {
  auto source = open_sequence_reader(path);
  std::string line;
  if (!source.read_line(line)) throw base::Error("Fichier de séquences vide");
  bool fasta;
  if (!line.empty() && line[0] == '>') {
    fasta = true;
  } else if (!line.empty() && line[0] == '@') {
    fasta = false;
  } else {
    throw base::Error(kUnknownContent);
  }
  std::string name = lower_ascii(path.has_filename() ? path.filename().string() : std::string());
  std::string_view tested = name;
  bool recognised = true;
  if (ends_with(name, ".gz")) {
    // Six is the length of ".fa.gz", the shortest name that can still end in a known extension
    // once ".gz" is removed. "Reads.FASTQ.gz" is tested as "reads.fastq".
    if (name.size() >= 6) {
      tested.remove_suffix(3);
    } else {
      recognised = false;
    }
  }
  bool fasta_ext = recognised && (ends_with(tested, ".fa") || ends_with(tested, ".fna") || ends_with(tested, ".fasta"));
  bool fastq_ext = recognised && (ends_with(tested, ".fq") || ends_with(tested, ".fastq"));
  if (fasta ? !fasta_ext : !fastq_ext) throw base::Error(kExtensionMismatch);
  return fasta ? "fasta" : "fastq";
}

}  // namespace orvan::engine
