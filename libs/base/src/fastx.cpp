#include "orvan/base/fastx.hpp"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "orvan/base/error.hpp"

namespace orvan::base {

namespace {

// Bytes past the buffer's end that a search may load whole vectors from (never taken as data).
constexpr std::size_t kScanSlack = 64;

// The first LF or CR among the `n` bytes at `p`, or null; `kScanSlack` bytes after them are
// readable. One pass finds either ending, as fast as a search for the LF alone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// One bit per byte of the 32 at `p`: whether it is an LF or a CR.
__attribute__((target("avx2"))) inline unsigned line_ends_avx2(const char* p) {
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return static_cast<unsigned>(_mm256_movemask_epi8(
      _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('\n')), _mm256_cmpeq_epi8(b, _mm256_set1_epi8('\r')))));
}

__attribute__((target("avx2"))) const char* line_end_avx2(const char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32)
    if (const unsigned m = line_ends_avx2(p + i)) return p + i + static_cast<std::size_t>(__builtin_ctz(m));
  // The last bytes in one whole block, the bits past them dropped (the bytes there are no data).
  if (i < n)
    if (const unsigned m = line_ends_avx2(p + i) & ((1u << (n - i)) - 1))
      return p + i + static_cast<std::size_t>(__builtin_ctz(m));
  return nullptr;
}
#endif

const char* line_end_scalar(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] == '\n' || p[i] == '\r') return p + i;
  return nullptr;
}

#ifdef __SSE2__
const char* line_end_sse2(const char* p, std::size_t n) {
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  const auto ends = [&](std::size_t at) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(b, cr))));
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16)
    if (const unsigned m = ends(i)) return p + i + static_cast<std::size_t>(__builtin_ctz(m));
  if (i < n)
    if (const unsigned m = ends(i) & ((1u << (n - i)) - 1)) return p + i + static_cast<std::size_t>(__builtin_ctz(m));
  return nullptr;
}
#endif

}  // namespace

LineEndSearch line_end_search(int level) {
  switch (level) {
    case 0:
      return line_end_scalar;
    case 1:
#ifdef __SSE2__
      return line_end_sse2;
#else
      return nullptr;
#endif
    case 2:
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
      __builtin_cpu_init();
      if (__builtin_cpu_supports("avx2")) return line_end_avx2;
#endif
      return nullptr;
    default:
      return nullptr;
  }
}

namespace {

LineEndSearch best_line_end_search() {
  for (int level = 2;; --level)
    if (LineEndSearch search = line_end_search(level)) return search;
}

}  // namespace

bool joins_old_mac_lines(std::string_view line, bool record_line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // of its end, or of CRs before its LF
  std::size_t crs = 0;
  for (std::size_t cr = line.find('\r'); cr != std::string_view::npos; cr = line.find('\r', cr + 1))
    if ((record_line && ++crs > kLoneCrsInLine) || (cr + 1 < line.size() && begins_record_line(line[cr + 1])))
      return true;
  return false;
}

bool joins_old_mac_lines(std::string_view line) {
  return joins_old_mac_lines(line, !line.empty() && begins_record_line(line[0]));
}

namespace {

std::string joined_line_ends_text(std::string_view file, std::uint64_t line) {
  std::string text;
  if (!file.empty()) text.append(file).append(": ");
  text += "line " + std::to_string(line) +
          ": line ends change from lone CR to LF: a lone CR before @, > or +, or several in a header, in a line "
          "ended by an LF (files with different line ends joined?), whose lines would be read as one line: "
          "convert the file to LF line ends";
  return text;
}

}  // namespace

JoinedLineEnds::JoinedLineEnds(std::string_view file, std::uint64_t line)
    : Error(joined_line_ends_text(file, line)), file(file), line(line) {}

std::string JoinedLineEnds::french() const {
  std::string text = file;
  if (!text.empty()) text += ", ";
  text += "ligne " + std::to_string(line) + " : " + kJoinedLineEndsFr;
  return text;
}

LineEnds line_ends_of(const char* p, std::size_t n) {
  return n > 0 && std::memchr(p, '\n', n) != nullptr ? LineEnds::lf : LineEnds::old_mac;
}

namespace {

// Reads `in` on into `buffer`, after the `held` bytes already there, until they tell the line
// ends: an LF among the first kLineEndsWindow bytes settles it as soon as it comes (a slow pipe's
// first line is not waited on); none among them, the window read or the input ended first, makes
// an old Mac text. However the stream hands its bytes out (a pipe, a decompressor), and whatever
// the reader's buffer: the buffer, of `capacity` bytes and `slack` more, grows to the window only
// while no LF has come. `ended` is set when a read gave nothing.
LineEnds read_until_line_ends_told(InputStream& in, std::unique_ptr<char[]>& buffer, std::size_t& capacity,
                                   std::size_t slack, std::size_t& held, bool& ended) {
  for (std::size_t searched = 0;;) {
    const std::size_t look = std::min(held, kLineEndsWindow);
    if (std::memchr(buffer.get() + searched, '\n', look - searched) != nullptr) return LineEnds::lf;
    searched = look;
    if (searched == kLineEndsWindow || ended) return LineEnds::old_mac;
    if (held == capacity) {
      const std::size_t grown = std::min(capacity * 2, kLineEndsWindow);
      auto bigger = std::make_unique_for_overwrite<char[]>(grown + slack);
      std::memcpy(bigger.get(), buffer.get(), held);
      buffer = std::move(bigger);
      capacity = grown;
    }
    const std::size_t k = in.read(buffer.get() + held, capacity - held);
    if (k == 0) {
      ended = true;
      return LineEnds::old_mac;
    }
    held += k;
  }
}

}  // namespace

LineEnds tell_line_ends(std::unique_ptr<InputStream>& in) {
  std::size_t capacity = std::size_t{64} << 10, held = 0;
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  bool ended = false;
  const LineEnds ends = read_until_line_ends_told(*in, buffer, capacity, 0, held, ended);
  in = prefixed_input(std::string(buffer.get(), held), std::move(in));
  return ends;
}

namespace {

// The first LF or CR among the `n` bytes at `p`, or null, loading no byte past them.
const char* find_lf_or_cr(const char* p, std::size_t n) {
  static const LineEndSearch search = best_line_end_search();
  // The vector search on whole 32-byte blocks only (it loads no byte past them); the bytes after
  // the last whole block in one more block that ends with the text (those it shares with the
  // block before were searched already), or byte by byte in a text shorter than a block.
  if (n < 32) return line_end_scalar(p, n);
  const std::size_t blocks = n & ~std::size_t{31};
  if (const char* e = search(p, blocks)) return e;
  return blocks == n ? nullptr : search(p + n - 32, 32);
}

// A line cut at its LF loses the CR before it, or every CR there when a run of them is one end.
void drop_crs_at_end(std::string_view& line, bool run) {
  if (run)
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  else if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
}

}  // namespace

const char* find_line_end(const char* p, std::size_t n, LineEnds ends) {
  if (ends == LineEnds::old_mac) return find_lf_or_cr(p, n);
  return n == 0 ? nullptr : static_cast<const char*>(std::memchr(p, '\n', n));
}

TextLines::TextLines(std::string_view text)
    : text_(text), ends_(line_ends_of(text.data(), std::min(text.size(), kLineEndsWindow))) {}

bool TextLines::next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  ++line_number_;
  const char* b = text_.data() + pos_;
  const std::size_t avail = text_.size() - pos_;
  const char* e = find_line_end(b, avail, ends_);
  if (e == nullptr) {
    line = std::string_view(b, avail);
    pos_ = text_.size();
    if (ends_ == LineEnds::lf) drop_crs_at_end(line, cr_run_before_lf_);
    if (refuse_joined_) check_joined_line_ends(line, ends_, file_, line_number_);
    return true;
  }
  const auto len = static_cast<std::size_t>(e - b);
  line = std::string_view(b, len);
  pos_ += len + 1;
  if (ends_ == LineEnds::lf) {
    drop_crs_at_end(line, cr_run_before_lf_);
    if (refuse_joined_) check_joined_line_ends(line, ends_, file_, line_number_);
  } else if (*e == '\r') {
    std::size_t after = pos_;  // past the CRs that may belong to this end
    if (cr_run_before_lf_)
      while (after < text_.size() && text_[after] == '\r') ++after;
    if (after < text_.size() && text_[after] == '\n') pos_ = after + 1;
  }
  return true;
}

LineReader::LineReader(std::unique_ptr<InputStream> in, std::size_t buffer_size)
    : in_(std::move(in)),
      capacity_(buffer_size < 64 ? 64 : buffer_size),
      // Not filled: only bytes read into it are taken (a search drops what it loads past them).
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_ + kScanSlack)),
      line_end_(best_line_end_search()) {}

bool LineReader::refill() {
  std::size_t k = in_->read(buffer_.get() + end_, capacity_ - end_);
  if (k == 0) eof_ = true;
  end_ += k;
  return k > 0;
}

void LineReader::first_fill() {
  started_ = true;
  ends_ = read_until_line_ends_told(*in_, buffer_, capacity_, kScanSlack, end_, eof_);
  if (every_cr_) ends_ = LineEnds::old_mac;
}

void LineReader::take_line(std::string_view& line, std::size_t len, bool using_carry) {
  const char* b = buffer_.get() + begin_;
  if (using_carry) {
    carry_.append(b, len);
    line = carry_;
  } else {
    line = std::string_view(b, len);
  }
  begin_ += len + 1;  // past its end
}

LineReader::Tail LineReader::without_line_end(std::string_view& line, bool& using_carry) {
  char* b = buffer_.get() + begin_;
  const std::size_t avail = end_ - begin_;
  if (eof_) {
    if (avail == 0 && !using_carry) return Tail::none;
    take_line(line, avail, using_carry);
    begin_ = end_;
    return Tail::last_line;
  }
  if (avail == capacity_) {
    // A line longer than the buffer: keep what we have and read on.
    carry_.append(b, avail);
    using_carry = true;
    begin_ = end_ = 0;
  } else if (begin_ > 0) {
    std::memmove(buffer_.get(), b, avail);
    begin_ = 0;
    end_ = avail;
  }
  refill();
  return Tail::more;
}

bool LineReader::next_before_lf_lines(std::string_view& line) {
  if (!started_) first_fill();
  if (ends_ == LineEnds::lf) {
    lf_lines_ = true;
    return next(line);
  }
  return next_old_mac(line);
}

bool LineReader::next(std::string_view& line) {
  // The LF reading, the common one, kept small; the first line and old Mac files go aside.
  if (!lf_lines_) [[unlikely]]
    return next_before_lf_lines(line);
  bool using_carry = false;
  carry_.clear();
  std::size_t crs = 0;  // met in the line (the one before its LF too): more than one are looked at below
  for (;;) {
    char* b = buffer_.get() + begin_;
    std::size_t avail = end_ - begin_;
    // The LF-or-CR search, a CR passed over (one before the LF is dropped below): on a file of
    // LFs alone as fast as the old Mac reading.
    // A lone CR before what begins a record line is looked at here, where the search stops at it
    // anyway: a line without a CR pays nothing. One that was the last byte read is seen again with
    // the byte after it, once more is read (or in the whole line when it was carried).
    const char* nl = line_end_(b, avail);
    crs = 0;
    while (nl != nullptr && *nl == '\r') {
      if (refuse_joined_ && nl + 1 < b + avail && begins_record_line(nl[1])) [[unlikely]]
        refuse_joined();
      ++crs;
      nl = line_end_(nl + 1, avail - static_cast<std::size_t>(nl + 1 - b));
    }
    if (nl != nullptr) {
      take_line(line, static_cast<std::size_t>(nl - b), using_carry);
      break;
    }
    const Tail t = without_line_end(line, using_carry);
    if (t == Tail::none) return false;
    if (t == Tail::last_line) break;
  }
  if (!line.empty() && line.back() == '\r') [[unlikely]]
    drop_crs_at_end(line, cr_run_before_lf_);
  // A carried line, or one that held several CRs: the whole line looked at, its end dropped.
  if ((using_carry || crs > kLoneCrsInLine) && refuse_joined_ && joins_old_mac_lines(line)) [[unlikely]]
    refuse_joined();
  ++line_number_;
  return true;
}

void LineReader::refuse_joined() const { throw JoinedLineEnds(file_, line_number_ + 1); }

bool LineReader::next_old_mac(std::string_view& line) {
  bool using_carry = false;
  carry_.clear();
  for (;;) {
    // The previous line ended in a CR that was the last byte read: an LF after it belongs to
    // the same line end (and, when CRs before an LF are one end, so do the CRs up to it).
    if (lf_may_follow_ && (begin_ < end_ || eof_)) {
      if (cr_run_before_lf_)
        for (; begin_ < end_ && buffer_[begin_] == '\r'; ++begin_) ++pending_crs_;
      if (begin_ < end_ || eof_) {
        lf_may_follow_ = false;
        if (begin_ < end_ && buffer_[begin_] == '\n') {
          ++begin_;
          pending_crs_ = 0;
        }
      }
    }
    // CRs that no LF followed: each ended a line, empty ones.
    if (pending_crs_ > 0 && !lf_may_follow_) {
      --pending_crs_;
      line = {};
      ++line_number_;
      return true;
    }
    char* b = buffer_.get() + begin_;
    std::size_t avail = end_ - begin_;
    if (const char* e = line_end_(b, avail)) {
      take_line(line, static_cast<std::size_t>(e - b), using_carry);
      if (*e == '\r') {
        std::size_t after = begin_;  // past the CRs that may belong to this end
        if (cr_run_before_lf_)
          while (after < end_ && buffer_[after] == '\r') ++after;
        if (after == end_) {
          pending_crs_ = after - begin_;
          begin_ = end_;
          lf_may_follow_ = true;
        } else if (buffer_[after] == '\n') {
          begin_ = after + 1;
        }
      }
      break;
    }
    const Tail t = without_line_end(line, using_carry);
    if (t == Tail::none) return false;
    if (t == Tail::last_line) break;
  }
  ++line_number_;
  return true;
}

namespace {

// The first byte at or after `from` in `line` that is at most `ceiling` and that `exact` takes, or
// npos. Whether any byte of a block is at most `ceiling` first (the usual sequence line has none),
// 64 bytes a test, then the exact test on the block that has one; the tail byte by byte.
template <class Exact>
std::size_t first_low_byte(std::string_view line, std::size_t from, unsigned char ceiling, Exact exact) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  std::size_t i = from;
#ifdef __SSE2__
  // A byte is at most the ceiling when the smaller of it and the ceiling is itself.
  const __m128i top = _mm_set1_epi8(static_cast<char>(ceiling));
  const auto low = [&](std::size_t at) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return _mm_cmpeq_epi8(_mm_min_epu8(b, top), b);
  };
  for (; i + 64 <= line.size(); i += 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(low(i), low(i + 16)), _mm_or_si128(low(i + 32), low(i + 48)));
    if (_mm_movemask_epi8(any) == 0) continue;
    for (std::size_t j = i; j < i + 64; ++j)
      if (exact(p[j])) return j;
  }
  for (; i + 16 <= line.size(); i += 16) {
    if (_mm_movemask_epi8(low(i)) == 0) continue;
    for (std::size_t j = i; j < i + 16; ++j)
      if (exact(p[j])) return j;
  }
#endif
  for (; i < line.size(); ++i)
    if (exact(p[i])) return i;
  return std::string_view::npos;
}

// The first blank that is no base at or after `from` in `line`, or npos (a blank is at most 0x20).
std::size_t next_blank(std::string_view line, std::size_t from) {
  return first_low_byte(line, from, 0x20, [](unsigned char c) { return blank_in_sequence(static_cast<char>(c)); });
}

}  // namespace

std::size_t binary_byte(std::string_view line) {
  return first_low_byte(line, 0, 0x1f, [](unsigned char c) { return c < 0x20 && (c < '\t' || c > '\r'); });
}

void append_bases(std::string& out, std::string_view line) {
  for (std::size_t from = 0;;) {
    const std::size_t at = next_blank(line, from);
    if (at == std::string_view::npos) {
      out.append(line.substr(from));
      return;
    }
    out.append(line.substr(from, at - from));
    from = at + 1;
  }
}

std::size_t base_count(std::string_view line) {
  std::size_t blanks = 0;
  for (std::size_t at = next_blank(line, 0); at != std::string_view::npos; at = next_blank(line, at + 1)) ++blanks;
  return line.size() - blanks;
}

std::string_view SeqRecord::id() const {
  std::string_view n = name;
  std::size_t cut = n.find_first_of(" \t");
  return cut == std::string_view::npos ? n : n.substr(0, cut);
}

std::string_view SeqRecord::description() const {
  std::string_view n = name;
  std::size_t cut = n.find_first_of(" \t");
  if (cut == std::string_view::npos) return {};
  return n.substr(cut + 1);
}

FastxReader::FastxReader(std::unique_ptr<InputStream> in, std::string name, std::size_t buffer_size,
                         FastxOptions options)
    : lines_(std::move(in), buffer_size), name_(std::move(name)), options_(options) {
  lines_.end_lines_by(options_.line_ends);
  lines_.refuse_joined_line_ends(name_);
}

FastxReader FastxReader::open(const std::filesystem::path& path, FastxOptions options) {
  return FastxReader(open_input(path), path.string(), 1 << 20, options);
}

void FastxReader::fail(std::string_view what, FastxError detail) const {
  std::string msg;
  if (!name_.empty()) msg = name_ + ": ";
  msg += "record " + std::to_string(records_ + 1) + " (line " + std::to_string(lines_.line_number()) + "): ";
  msg += what;
  FastxError error(std::move(msg), detail.kind);
  error.line = detail.line;
  error.record_name = std::move(detail.record_name);
  error.found = std::move(detail.found);
  error.sequence_length = detail.sequence_length;
  error.quality_length = detail.quality_length;
  throw error;
}

namespace {

FastxError bad_header(std::string_view line, std::uint64_t number) {
  FastxError e("", FastxError::Kind::bad_header);
  e.line = number;
  e.found = std::string(line.substr(0, 1));
  return e;
}

FastxError in_record(FastxError::Kind kind, const std::string& name, std::uint64_t line) {
  FastxError e("", kind);
  e.line = line;
  e.record_name = name;
  return e;
}

}  // namespace

std::string binary_byte_text(unsigned char c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return std::string("binary byte 0x") + kDigits[c >> 4] + kDigits[c & 15];
}

std::string binary_line_reason(std::string_view line, std::size_t number, std::string_view what) {
  const std::size_t at = binary_byte(line);
  if (at == std::string_view::npos) return {};
  return "line " + std::to_string(number) + ": " + binary_byte_text(static_cast<unsigned char>(line[at])) + " (not " +
         std::string(what) + ")";
}

std::string_view FastxReader::text_line(std::string_view line, const std::string& record_name) const {
  if (const std::size_t at = binary_byte(line); at != std::string_view::npos) {
    FastxError e = in_record(FastxError::Kind::binary, record_name, lines_.line_number());
    e.found = std::string(1, line[at]);
    fail(binary_byte_text(static_cast<unsigned char>(line[at])) + " (not FASTA or FASTQ text)", std::move(e));
  }
  return line;
}

void FastxReader::append_sequence(std::string& seq, std::string_view line) const {
  if (options_.sequence_line) line = options_.sequence_line(line);
  if (options_.drop_blanks)
    append_bases(seq, line);
  else
    seq.append(line);
}

bool FastxReader::next(SeqRecord& record) {
  if (options_.line_treatment) return next_mixed(record);
  if (!started_) {
    started_ = true;
    std::string_view line;
    do {
      if (!lines_.next(line)) return false;
    } while (line.empty());
    if (options_.skip_before_header) {
      format_ = FastxFormat::fasta;
      while (line.empty() || line[0] != '>') {
        // A binary byte there says the file is no text at all (NUL bytes, a compressed file
        // taken for plain): refused, when asked, rather than read as an empty input.
        if (options_.refuse_binary_before_header) text_line(line, {});
        if (options_.before_header) options_.before_header(line);
        if (!lines_.next(line)) return false;
      }
      pending_header_.assign(line.substr(1));
      pending_line_ = lines_.line_number();
      has_pending_ = true;
      return next_fasta(record);
    }
    if (options_.sequence_before_header) {
      // Sequence lines up to the first header are kept for the first record.
      format_ = FastxFormat::fasta;
      std::string lead;
      while (line.empty() || line[0] != '>') {
        if (!line.empty()) append_sequence(lead, text_line(line, {}));
        if (!lines_.next(line)) {
          if (!options_.headerless_record || lead.empty()) return false;
          record.name.clear();
          record.seq = std::move(lead);
          record.qual.clear();
          record_line_ = 0;
          ++records_;
          return true;
        }
      }
      pending_header_.assign(line.substr(1));
      pending_line_ = lines_.line_number();
      has_pending_ = true;
      const bool got = next_fasta(record);
      record.seq.insert(0, lead);
      return got;
    }
    if (line[0] == '>') {
      format_ = FastxFormat::fasta;
    } else if (line[0] == '@') {
      format_ = FastxFormat::fastq;
    } else {
      fail("header does not begin with '>' or '@'", bad_header(line, lines_.line_number()));
    }
    pending_header_.assign(line.substr(1));
    has_pending_ = true;
    pending_line_ = record_line_ = lines_.line_number();
  }
  return format_ == FastxFormat::fasta ? next_fasta(record) : next_fastq(record);
}

bool FastxReader::next_fasta(SeqRecord& record) {
  std::string_view line;
  if (!has_pending_) {
    do {
      if (!lines_.next(line)) return false;
    } while (line.empty());
    if (line[0] != '>') fail("FASTA header does not begin with '>'", bad_header(line, lines_.line_number()));
    pending_header_.assign(line.substr(1));
    pending_line_ = lines_.line_number();
  }
  record.name.swap(pending_header_);
  record_line_ = pending_line_;
  record.seq.clear();
  record.qual.clear();
  has_pending_ = false;
  while (lines_.next(line)) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      pending_header_.assign(line.substr(1));
      pending_line_ = lines_.line_number();
      has_pending_ = true;
      break;
    }
    append_sequence(record.seq, text_line(line, record.name));
  }
  ++records_;
  return true;
}

bool FastxReader::next_mixed(SeqRecord& record) {
  format_ = FastxFormat::fasta;
  const auto treat = [this](std::string_view line, bool in_record) {
    return options_.line_treatment(options_.line_context, line, in_record);
  };
  std::string_view line;
  if (!has_pending_) {
    for (;;) {
      if (!lines_.next(line)) return false;
      const LineTreatment t = treat(line, false);
      if (t == LineTreatment::begin_record) {
        pending_header_.clear();
        pending_line_ = 0;
        break;
      }
      if (t == LineTreatment::fasta && !line.empty() && line[0] == '>') {
        pending_header_.assign(line.substr(1));
        pending_line_ = lines_.line_number();
        break;
      }
    }
  }
  record.name.swap(pending_header_);
  record_line_ = pending_line_;
  record.seq.clear();
  record.qual.clear();
  has_pending_ = false;
  while (lines_.next(line)) {
    const LineTreatment t = treat(line, true);
    if (t == LineTreatment::skip) continue;
    if (t == LineTreatment::end_record) break;
    if (t == LineTreatment::begin_record) {
      pending_header_.clear();
      pending_line_ = 0;
      has_pending_ = true;
      break;
    }
    if (line.empty()) continue;
    if (line[0] == '>') {
      pending_header_.assign(line.substr(1));
      pending_line_ = lines_.line_number();
      has_pending_ = true;
      break;
    }
    append_sequence(record.seq, text_line(line, record.name));
  }
  ++records_;
  return true;
}

bool FastxReader::next_fastq(SeqRecord& record) {
  std::string_view line;
  if (has_pending_) {
    record.name.swap(pending_header_);
    has_pending_ = false;
  } else {
    do {
      if (!lines_.next(line)) return false;
    } while (line.empty());
    if (line[0] != '@') fail("FASTQ header does not begin with '@'", bad_header(line, lines_.line_number()));
    record.name.assign(line.substr(1));
    record_line_ = lines_.line_number();
  }
  using Kind = FastxError::Kind;
  const auto truncated = [&] { return in_record(Kind::truncated, record.name, record_line_); };
  if (!lines_.next(line)) fail("truncated record: sequence line missing", truncated());
  record.seq.assign(text_line(line, record.name));
  if (!lines_.next(line)) fail("truncated record: '+' line missing", truncated());
  if (line.empty() || line[0] != '+') {
    FastxError e = in_record(Kind::missing_plus, record.name, record_line_);
    e.found = std::string(line.substr(0, 1));
    fail("missing '+' separator line", std::move(e));
  }
  if (!lines_.next(line)) fail("truncated record: quality line missing", truncated());
  // The quality line is not looked at byte by byte: a binary block there makes it longer or
  // shorter than its sequence, or leaves the next header without its '@'.
  record.qual.assign(line);
  if (record.qual.size() != record.seq.size()) {
    FastxError e = in_record(Kind::length_mismatch, record.name, record_line_);
    e.sequence_length = record.seq.size();
    e.quality_length = record.qual.size();
    fail("quality length " + std::to_string(record.qual.size()) + " differs from sequence length " +
             std::to_string(record.seq.size()),
         std::move(e));
  }
  ++records_;
  return true;
}

}  // namespace orvan::base
