#include "fasta_index.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <orvan/base/error.hpp>
#include <orvan/base/fastx.hpp>
#include <orvan/base/output_set.hpp>
#include <orvan/base/stream.hpp>
#include <orvan/base/temp_files.hpp>
#include <orvan/base/utf8.hpp>
#include <vector>

#include "../config.hpp"
#include "../pattern.hpp"
#include "split_parts.hpp"
#include "two_pass_index.hpp"

namespace orvan::molbench {

namespace {

// The toolkit's words for a failed file operation, the system's reason in lower case.
std::string file_error(const std::string& op, const std::string& path, int err) {
  return split::path_error(op, path, err);
}

// An indexed FASTA is read to make its index, then for its records: a FIFO, whose bytes come once,
// cannot serve both, and a device may never end. Both are refused unopened.
std::string slurp(const std::string& path, const std::string& prefix) {
  try {
    base::check_input(path, base::InputReads::repeatedly);
  } catch (const base::InputError& e) {
    throw base::Error(prefix + "open " + path + ": it is " + e.reason);
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) throw base::Error(prefix + file_error("open", path, errno));
  std::string s((std::istreambuf_iterator<char>(f)), {});
  // A read that fails is worded as the opening is: the file could not be taken in.
  if (f.bad()) throw base::Error(prefix + file_error("open", path, errno));
  return s;
}

// Writes the index file at `path`; with no path, only gathers the records, silently (the
// index a kept one is compared with). A later run trusts an index it finds, so the index is
// written under a temporary name beside it (made anew, never a file or a link left there) and
// renamed over it once complete: a run stopped while writing leaves no index, or the old one,
// never a part of one. A link at an index name the command line gave is followed (the file it
// names is rebuilt, the link stays); at the index's own name beside its FASTA it is replaced (the
// shared output rules). A FIFO or a device is written into.
class IndexWriter {
 public:
  explicit IndexWriter(std::string path, IndexRoad road = IndexRoad::faidx) : path_(std::move(path)), road_(road) {
    if (path_.empty()) return;
    const base::OutputNode node = base::resolve_output(path_);
    target_ = node.target.string();
    int fd = -1;
    if (node.through) {
      fd = base::open_through(node);
    } else {
      std::filesystem::path tmp;
      fd = base::open_temp_beside(target_, tmp);
      tmp_ = tmp.string();
    }
    if (fd >= 0) f_ = ::fdopen(fd, "wb");
    if (!f_) {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      if (!tmp_.empty()) ::unlink(tmp_.c_str());
      // subseq's index names the reason alone.
      throw base::Error("fail to write fai file: " + (road_ == IndexRoad::subseq ? two_pass::os_reason(err)
                                                                                 : file_error("open", path_, err)));
    }
    std::setvbuf(f_, nullptr, _IOFBF, 8192);
  }
  ~IndexWriter() {
    if (f_) std::fclose(f_);
    if (!done_ && !tmp_.empty()) ::unlink(tmp_.c_str());
  }
  IndexWriter(const IndexWriter&) = delete;
  IndexWriter& operator=(const IndexWriter&) = delete;
  bool silent() const { return path_.empty(); }
  void start(std::int64_t offset) {
    length_ = 0;
    offset_ = offset;
    line_bytes_.clear();
    line_bases_.clear();
  }
  void add_line(std::int64_t bytes, std::int64_t bases) {
    line_bytes_.push_back(bytes);
    line_bases_.push_back(bases);
    length_ += bases;
  }
  void add_length(std::int64_t n) { length_ += n; }
  void write_record(const std::string& name) {
    std::size_t n = line_bases_.size();
    while (n > 0 && line_bases_[n - 1] == 0) --n;
    if (n > 1) {
      const std::int64_t w = line_bytes_[0];
      for (std::size_t i = 0; i + 1 < n; ++i)
        if (line_bytes_[i] != w)
          throw base::Error("different line length in sequence: " + name +
                            ". Please format the file with 'molbench seq'");
      if (line_bytes_[n - 1] > w)
        throw base::Error("different line length in sequence: " + name +
                          ". Please format the file with 'molbench seq'");
    }
    if (const auto kept = records_.find(name); kept != records_.end()) {
      // faidx names the offset of the record dropped, subseq that of the record kept.
      const std::int64_t at = road_ == IndexRoad::subseq ? kept->second.offset : offset_;
      if (!silent())
        std::fprintf(stderr, "[fai warning] ignoring duplicate sequence \"%s\" at byte offset %lld\n", name.c_str(),
                     static_cast<long long>(at));
      return;
    }
    FaiRecord r{length_, offset_, line_bases_.empty() ? 0 : line_bases_[0], line_bytes_.empty() ? 0 : line_bytes_[0]};
    if (silent()) {
      records_.emplace(name, r);
      return;
    }
    const std::string line = name + "\t" + std::to_string(r.length) + "\t" + std::to_string(r.offset) + "\t" +
                             std::to_string(r.line_bases) + "\t" + std::to_string(r.line_width) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), f_) != line.size())
      throw base::Error(file_error("write", path_, errno));
    records_.emplace(name, r);
  }
  FaiIndex finish() {
    if (silent()) return std::move(records_);
    if (std::fflush(f_) != 0 || std::ferror(f_)) throw base::Error(file_error("write", path_, errno));
    const int rc = std::fclose(f_);
    f_ = nullptr;
    if (rc != 0) throw base::Error(file_error("write", path_, errno));
    if (!tmp_.empty() && std::rename(tmp_.c_str(), target_.c_str()) != 0)
      throw base::Error(file_error("rename", path_, errno));
    done_ = true;
    return std::move(records_);
  }
  // A stop that removes the index file is a plain exception leaving `done_` false.

 private:
  std::string path_, target_, tmp_;
  IndexRoad road_;
  std::FILE* f_ = nullptr;
  bool done_ = false;
  std::vector<std::int64_t> line_bytes_, line_bases_;
  FaiIndex records_;
  std::int64_t length_ = 0, offset_ = 0;
};

std::string header_name(std::string_view piece, const HeadIdPattern& ids) {
  std::string_view h = piece.substr(1);
  if (!h.empty() && h.back() == '\n') h.remove_suffix(1);
  if (!h.empty() && h.back() == '\r') h.remove_suffix(1);
  return ids.index_name(h);
}

}  // namespace

bool fai_parse_i64(std::string_view s, std::int64_t& out) {
  std::size_t i = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (i == s.size()) return false;
  for (std::size_t j = i; j < s.size(); ++j)
    if (s[j] < '0' || s[j] > '9') return false;
  errno = 0;
  const std::string t(s);
  const long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  out = v;
  return true;
}

HeadIdPattern::HeadIdPattern(std::string_view pattern) : plain_(pattern == kDefaultIdPattern) {
  if (plain_) return;
  try {
    re_.emplace(std::string(pattern));
  } catch (const base::Error&) {
  }
}

std::string HeadIdPattern::id(std::string_view header) const {
  std::string id;
  if (plain_) {
    const std::size_t sp = header.find(' ');
    const std::size_t tab = header.find('\t');
    if (header.empty())
      id.clear();
    else if (sp != std::string_view::npos && sp > 0)
      id = header.substr(0, sp);
    else if (tab != std::string_view::npos && tab > 0)
      id = header.substr(0, tab);
    else
      id = header;
  } else {
    id = header;
    if (re_ && base::utf8::is_valid(header))
      if (auto g = re_->first_group(header)) id = *g;
  }
  return base::utf8::decode_lossy(id);
}

std::string HeadIdPattern::index_name(std::string_view header) const { return replace_tabs(id(header)); }

std::string fai_parse_head_id(std::string_view header, std::string_view pattern) {
  return HeadIdPattern(pattern).id(header);
}

std::string index_name(std::string_view header, std::string_view pattern) {
  return HeadIdPattern(pattern).index_name(header);
}

std::string replace_tabs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\t') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back(' ');
    while (i + 1 < text.size() && text[i + 1] == '\t') ++i;
  }
  return out;
}

bool old_mac_line_ends(std::string_view first_line) {
  const std::string_view head = first_line.substr(0, std::min(first_line.size(), base::kLineEndsWindow));
  return base::line_ends_of(head.data(), head.size()) == base::LineEnds::old_mac &&
         std::memchr(first_line.data(), '\r', first_line.size()) != nullptr;
}

void refuse_old_mac_line_ends(const std::string& fasta, std::uint64_t line) {
  throw base::Error(fasta + ": old Mac line ends (a CR with no LF after it in line " + std::to_string(line) +
                    "): a FASTA index counts LF line ends only. Please format the file with 'molbench seq'");
}

namespace {

// An old Mac file is refused before any index is made; in any other file a CR is a byte of its
// line.
void check_line_ends(const std::string& fasta, std::string_view data) {
  const std::size_t first_lf = data.find('\n');
  if (old_mac_line_ends(data.substr(0, first_lf == std::string_view::npos ? data.size() : first_lf + 1)))
    refuse_old_mac_line_ends(fasta, 1);
}

}  // namespace

namespace {

// The lines of a FASTA, each with its LF (the last perhaps without), one at a time: an index needs
// offsets and line lengths, never the file whole. Refuses what the whole-file read refuses.
class FastaLines {
 public:
  // subseq's index names the system's reason alone; faidx's the operation and the path too.
  FastaLines(const std::string& path, IndexRoad road) : path_(path), road_(road) {
    try {
      base::check_input(path, base::InputReads::repeatedly);
    } catch (const base::InputError& e) {
      throw base::Error(std::string(kSeqFilePrefix) + "open " + path + ": it is " + e.reason);
    }
    f_ = std::fopen(path.c_str(), "rbe");
    if (!f_) throw base::Error(std::string(kSeqFilePrefix) + reason(errno));
  }
  ~FastaLines() {
    std::fclose(f_);
    std::free(line_);
  }
  FastaLines(const FastaLines&) = delete;
  FastaLines& operator=(const FastaLines&) = delete;
  // False at the end of the file; the line stays valid until the next call. A line that joins old
  // Mac lines to LF ones is refused (an old Mac file, which has no LF, by the check of its first line).
  bool next(std::string_view& line) {
    const ssize_t n = ::getline(&line_, &capacity_, f_);
    if (n < 0) {
      if (std::ferror(f_)) throw base::Error(std::string(kSeqFilePrefix) + reason(errno));
      return false;
    }
    line = std::string_view(line_, static_cast<std::size_t>(n));
    ++number_;
    if (line.back() == '\n')
      base::check_joined_line_ends(line.substr(0, line.size() - 1), base::LineEnds::lf, path_, number_);
    return true;
  }

 private:
  static constexpr std::string_view kSeqFilePrefix = "fail to open seq file: ";
  std::string reason(int err) const {
    return road_ == IndexRoad::subseq ? two_pass::os_reason(err) : file_error("open", path_, err);
  }

  std::string path_;
  IndexRoad road_;
  std::FILE* f_ = nullptr;
  char* line_ = nullptr;
  std::size_t capacity_ = 0;
  std::uint64_t number_ = 0;
};

void warn_no_final_line_end(const IndexWriter& w) {
  if (w.silent()) return;
  std::fprintf(stderr, "[WARNING]: newline character ('\\n') not detected at end of file, truncated file?\n");
}

// The index of `fasta`, written at `index_path` (see IndexWriter).
FaiIndex make_index(const std::string& fasta, const std::string& index_path, std::string_view pattern,
                    IndexRoad road = IndexRoad::faidx) {
  FastaLines in(fasta, road);
  std::string_view line;
  const bool any = in.next(line);
  const std::string first(any ? line : std::string_view());
  check_line_ends(fasta, first);
  IndexWriter w(index_path, road);
  if (first.empty() || first.back() != '\n') {  // no LF in the whole file
    w.start(0);
    if (!first.empty()) {
      warn_no_final_line_end(w);
      w.add_length(static_cast<std::int64_t>(first.size()));
    }
    w.write_record("");
    return w.finish();
  }
  if (first[0] == '@') throw base::Error("FASTQ format not supported");
  if (first[0] != '>') throw base::Error("invalid fasta file: " + fasta);
  const HeadIdPattern ids(pattern);
  std::int64_t pos = static_cast<std::int64_t>(first.size());
  std::string name = header_name(first, ids);
  w.start(pos);
  while (in.next(line)) {
    pos += static_cast<std::int64_t>(line.size());
    if (line.back() != '\n') {  // the last line, cut short of its LF
      warn_no_final_line_end(w);
      w.add_length(static_cast<std::int64_t>(line.size()));
      break;
    }
    if (line[0] == '>') {
      w.write_record(name);
      name = header_name(line, ids);
      w.start(pos);
      continue;
    }
    std::int64_t bases = static_cast<std::int64_t>(line.size()) - 1;
    if (line.size() >= 2 && line[line.size() - 2] == '\r') --bases;
    w.add_line(static_cast<std::int64_t>(line.size()), bases);
  }
  w.write_record(name);
  return w.finish();
}

}  // namespace

FaiIndex create_index(const std::string& fasta, const std::string& index_path, std::string_view pattern,
                      IndexRoad road) {
  return make_index(fasta, index_path, pattern, road);
}

FaiIndex index_of(const std::string& fasta, std::string_view pattern) { return make_index(fasta, "", pattern); }

FaiIndex read_index(const std::string& index_path, IndexReach* reach) {
  std::ifstream f(index_path, std::ios::binary);
  if (!f) throw base::Error("read faidx: " + file_error("open", index_path, errno));
  FaiIndex index;
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!base::utf8::is_valid(line)) throw base::Error("stream did not contain valid UTF-8");
    std::vector<std::string_view> fields;
    std::string_view rest(line);
    while (fields.size() < 4) {
      const std::size_t t = rest.find('\t');
      if (t == std::string_view::npos) break;
      fields.push_back(rest.substr(0, t));
      rest.remove_prefix(t + 1);
    }
    fields.push_back(rest);
    FaiRecord r;
    if (fields.size() < 5 || !fai_parse_i64(fields[1], r.length) || !fai_parse_i64(fields[2], r.offset) ||
        !fai_parse_i64(fields[3], r.line_bases) || !fai_parse_i64(fields[4], r.line_width))
      throw base::Error("invalid fai records: " + line);
    if (reach) reach->add(r);
    index[std::string(fields[0])] = r;
  }
  if (f.bad()) throw base::Error("read faidx: " + file_error("read", index_path, errno));
  return index;
}

namespace {

bool plain_file(const std::string& path, struct stat& st) {
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// False too when the byte cannot be read: the looser rule then holds for the last record.
bool ends_in_line_feed(const std::string& path, std::int64_t size) {
  if (size <= 0) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char c = 0;
  const ssize_t n = ::pread(fd, &c, 1, static_cast<off_t>(size - 1));
  ::close(fd);
  return n == 1 && c == '\n';
}

// The fewest bytes from a record's offset to past its last base. Every line of a record but a last
// one without line end is at most the first line's width (both index builders refuse a wider
// one), of which one byte at least is its line end: so no line holds more than width - 1 bases.
// A line without line end, the file's last, holds any number. Beyond any file's size (2^60
// bytes), the end is the largest number, with no overflow on the way.
std::int64_t least_end(const FaiRecord& r, bool open_end) {
  constexpr std::int64_t kBeyond = std::int64_t{1} << 60;
  if (r.offset < 0 || r.length < 0) return std::numeric_limits<std::int64_t>::max();
  if (r.offset > kBeyond || r.length > kBeyond) return std::numeric_limits<std::int64_t>::max();
  if (r.length == 0) return r.offset;
  if (open_end || r.line_width <= 1) return r.offset + r.length;
  return r.offset + r.length + (r.length - 1) / (r.line_width - 1);
}

}  // namespace

void IndexReach::add(const FaiRecord& r) {
  const std::int64_t end = least_end(r, false);
  if (r.offset > last_offset_) {
    others_end_ = std::max(others_end_, last_end_);
    last_offset_ = r.offset;
    last_ = r;
    last_end_ = end;
    last_open_end_ = least_end(r, true);
  } else {
    others_end_ = std::max(others_end_, end);
  }
}

bool IndexReach::within(std::int64_t size, bool final_line_feed) const {
  return others_end_ <= size && (final_line_feed ? last_end_ : last_open_end_) <= size;
}

namespace {

// Where the records a road reads start in their FASTA, looked at through the header lines just
// before them: read back in small blocks (records in offset order share one), never the file
// whole.
class RecordStarts {
 public:
  enum class Verdict { in_place, misplaced, unknown };

  RecordStarts(const std::string& fasta, std::int64_t size) : size_(size) {
    fd_ = ::open(fasta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  ~RecordStarts() {
    if (fd_ >= 0) ::close(fd_);
  }
  RecordStarts(const RecordStarts&) = delete;
  RecordStarts& operator=(const RecordStarts&) = delete;

  // Whether the record `name` starts at its offset: after a header line that `name_of` names so.
  // A record at offset 0 has no header line: only a file of no line end gives one (its whole
  // content, unnamed). `unknown` when the file cannot be read (the road's own reading says why).
  Verdict check(const std::string& name, const FaiRecord& r, const HeaderName& name_of) {
    if (fd_ < 0) return Verdict::unknown;
    const std::int64_t at = r.offset;
    if (at < 0 || at > size_) return Verdict::misplaced;
    if (at == 0) {
      if (!name.empty() || r.length != size_) return Verdict::misplaced;
      for (std::int64_t from = 0; from < size_; from += kBlock) {
        std::string_view v;
        if (!view(from, std::min(size_, from + kBlock), v)) return Verdict::unknown;
        if (v.find('\n') != std::string_view::npos) return Verdict::misplaced;
      }
      return Verdict::in_place;
    }
    // The header line holds at least ">" and the line end; most fit the first look back.
    std::int64_t back = std::max<std::int64_t>(static_cast<std::int64_t>(name.size()) + 3, 128);
    std::string_view line;
    for (;;) {
      const std::int64_t from = std::max<std::int64_t>(0, at - back);
      std::string_view v;
      if (!view(from, at, v)) return Verdict::unknown;
      if (v.empty() || v.back() != '\n') return Verdict::misplaced;
      // The line ends in that LF and starts after the one before it.
      const std::size_t lf = v.size() >= 2 ? v.rfind('\n', v.size() - 2) : std::string_view::npos;
      if (lf != std::string_view::npos) {
        line = v.substr(lf + 1);
        break;
      }
      if (from == 0) {
        line = v;
        break;
      }
      back *= 4;
    }
    if (line.size() < 2 || line.front() != '>') return Verdict::misplaced;
    std::string_view header = line.substr(1, line.size() - 2);
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    return name_of(header) == name ? Verdict::in_place : Verdict::misplaced;
  }

  // Whether the record `r` ends the file: its last base, placed by its length and line layout,
  // followed by line ends alone (none, or a blank line, with LF or CR LF). A record of one line,
  // the file's last without its line end, ends it with its length alone (a two-pass index gives
  // such a line the layout of the record before it).
  Verdict ends_file(const FaiRecord& r) {
    if (fd_ < 0) return Verdict::unknown;
    const std::int64_t length = r.length, at = r.offset, bases = r.line_bases, width = r.line_width;
    if (at < 0 || length < 0 || at > size_ || length > size_ - at) return Verdict::misplaced;
    std::int64_t end = -1;
    if (length == 0) {
      end = at;
    } else if (bases > 0 && width > bases) {
      const std::int64_t full = (length - 1) / bases;  // the lines before the last
      if (full == 0 || width <= (size_ - at) / full) end = at + full * width + (length - full * bases);
    }
    if (end >= 0 && end <= size_) {
      const Verdict v = followed_by_line_ends(end, length == 0);
      if (v != Verdict::misplaced) return v;
    }
    if (length == 0 || at + length != size_) return Verdict::misplaced;
    std::string_view v;
    if (!view(size_ - 1, size_, v)) return Verdict::unknown;
    return !v.empty() && v[0] != '\n' ? Verdict::in_place : Verdict::misplaced;
  }

 private:
  static constexpr std::int64_t kBlock = 16384;

  // Whether the byte before `end` closes a sequence (a base; for a record of no base, the LF of its
  // header line) and every byte from `end` on is a CR or LF.
  Verdict followed_by_line_ends(std::int64_t end, bool no_base) {
    for (std::int64_t from = end > 0 ? end - 1 : 0; from < size_; from += kBlock) {
      std::string_view v;
      if (!view(from, std::min(size_, from + kBlock), v)) return Verdict::unknown;
      std::size_t i = 0;
      if (from == end - 1) {
        if (v.empty()) return Verdict::misplaced;
        const char c = v[0];
        const bool closes = no_base ? c == '\n' : c != '\n' && (c != '\r' || end == size_);
        if (!closes) return Verdict::misplaced;
        i = 1;
      }
      for (; i < v.size(); ++i)
        if (v[i] != '\n' && v[i] != '\r') return Verdict::misplaced;
    }
    return Verdict::in_place;
  }

  // The bytes [from, to) of the file, from the block held or a block read from `from` on. False
  // on a read error; a file that ends sooner gives what it holds.
  bool view(std::int64_t from, std::int64_t to, std::string_view& out) {
    if (from < start_ || to > start_ + static_cast<std::int64_t>(block_.size())) {
      block_.resize(static_cast<std::size_t>(std::min(size_ - from, std::max(to - from, kBlock))));
      start_ = from;
      std::size_t done = 0;
      while (done < block_.size()) {
        const ssize_t n = ::pread(fd_, block_.data() + done, block_.size() - done,
                                  static_cast<off_t>(from) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          block_.clear();
          return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
      }
      block_.resize(done);
    }
    const auto begin = static_cast<std::size_t>(from - start_);
    const auto end = std::min(block_.size(), static_cast<std::size_t>(to - start_));
    out = begin < end ? std::string_view(block_).substr(begin, end - begin) : std::string_view();
    return true;
  }

  int fd_ = -1;
  std::int64_t size_ = 0;
  std::int64_t start_ = 0;
  std::string block_;
};

// Whether every record the road reads starts where `index` says (false when one does not; true
// when the file cannot be read: nothing then is judged). Each record is looked at once, in
// offset order.
bool records_in_place(RecordStarts& starts, const FaiIndex& index, const std::vector<std::string>* names,
                      const HeaderName& name_of) {
  // The offset held beside each entry: sorting by it then touches no record of the map.
  struct Entry {
    std::int64_t offset;
    const std::string* name;
    const FaiRecord* record;
    bool operator<(const Entry& o) const {
      return offset != o.offset ? offset < o.offset : std::less<const std::string*>()(name, o.name);
    }
    bool operator==(const Entry& o) const { return name == o.name; }
  };
  std::vector<Entry> todo;
  if (names) {
    for (const auto& n : *names) {
      const auto it = index.find(n);
      if (it != index.end()) todo.push_back({it->second.offset, &it->first, &it->second});
    }
  } else {
    todo.reserve(index.size());
    for (const auto& [n, r] : index) todo.push_back({r.offset, &n, &r});
  }
  std::sort(todo.begin(), todo.end());
  todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
  for (const Entry& e : todo) {
    const auto v = starts.check(*e.name, *e.record, name_of);
    if (v == RecordStarts::Verdict::misplaced) return false;
    if (v == RecordStarts::Verdict::unknown) return true;
  }
  return true;
}

}  // namespace

KeptIndex::KeptIndex(const std::string& fasta, const std::string& index_path,
                     const std::function<FaiIndex(IndexReach&)>& read, const std::function<FaiIndex()>& make,
                     const HeaderName& name_of, const RecordsRead& reads) {
  struct stat fa {};
  struct stat ix {};
  const bool fasta_plain = plain_file(fasta, fa);
  const bool compare = fasta_plain && plain_file(index_path, ix);
  if (compare && later(fa.st_mtim, ix.st_mtim)) {
    stale_ = true;
    return;
  }
  IndexReach reach;
  try {
    records_ = read(reach);
  } catch (...) {
    // Refused where the road reads it.
    failure_ = std::current_exception();
    return;
  }
  const auto size = static_cast<std::int64_t>(fa.st_size);
  if (compare && !reach.within(size, ends_in_line_feed(fasta, size))) {
    stale_ = true;
    return;
  }
  // Whether the index is to be compared with the one the FASTA gives now: the few bytes looked at
  // do not tell that it is the file's.
  bool doubt = false;
  if (fasta_plain && !records_.empty()) {
    RecordStarts file(fasta, size);
    if (const FaiRecord* last = reach.last(); last && file.ends_file(*last) == RecordStarts::Verdict::misplaced)
      doubt = true;
    RecordsAsked asked;
    if (reads) {
      try {
        asked = reads(records_);
      } catch (const base::Error&) {
        // The road refuses its request itself, after the index lines.
      }
    }
    if (!records_in_place(file, records_, reads ? &asked.names : nullptr, name_of)) {
      stale_ = true;
      return;
    }
    doubt = doubt || asked.absent;
  }
  // Equal times (a newer FASTA was made stale above). An index of no record gives no base, and its
  // warning asks for --update-faidx: read as it stands.
  if (compare && !later(ix.st_mtim, fa.st_mtim) && !records_.empty()) doubt = true;
  if (!doubt) return;
  try {
    stale_ = make() != records_;
  } catch (const base::Error&) {
    stale_ = true;  // the FASTA as it is now gives no index: making it anew says why
  }
}

FaiIndex KeptIndex::take() {
  if (failure_) std::rethrow_exception(failure_);
  return std::move(records_);
}

ObtainedIndex obtain_index(const std::string& fasta, const std::string& index_path, std::string_view pattern,
                           bool update, const RecordsRead& reads, IndexRoad road,
                           const std::function<void()>& after_removal) {
  std::error_code ec;
  const HeadIdPattern ids(pattern);
  std::optional<KeptIndex> kept;
  // Only a regular file is read as the index: anything else there is replaced by the one made anew.
  const bool readable = base::regular_file_at(index_path);
  if (!update && readable)
    kept.emplace(
        fasta, index_path, [&](IndexReach& reach) { return read_index(index_path, &reach); },
        [&] { return index_of(fasta, pattern); }, [&](std::string_view header) { return ids.index_name(header); },
        reads);
  if ((update || (kept && kept->stale())) && readable) {
    if (std::remove(index_path.c_str()) != 0) throw base::Error(file_error("remove", index_path, errno));
    config::info("delete the old FASTA index file: " + index_path);
  }
  if (after_removal) after_removal();
  if (!readable || !std::filesystem::exists(index_path, ec)) {
    config::info("create FASTA index for " + fasta);
    return {create_index(fasta, index_path, pattern, road), false};
  }
  config::info("read FASTA index from " + index_path);
  return {kept ? kept->take() : read_index(index_path), true};
}

std::string read_fasta_bytes(const std::string& fasta) { return slurp(fasta, "fail to open seq file: "); }

std::string wrap(std::string_view seq, std::uint64_t width) {
  if (seq.empty() || width == 0) return std::string(seq);
  std::string out;
  out.reserve(seq.size() + seq.size() / width);
  for (std::size_t i = 0; i < seq.size(); i += width) {
    if (i) out.push_back('\n');
    out.append(seq.substr(i, width));
  }
  return out;
}

bool files_beside(const std::string& fasta) {
  namespace fs = std::filesystem;
  // A FIFO or a device holds no file of its own to keep an index of, wherever it is named.
  if (base::special_file(fasta) != base::SpecialFile::none) return false;
  std::error_code ec;
  const fs::path folder = fs::absolute(fs::path(fasta), ec).lexically_normal().parent_path();
  const fs::path real = fs::canonical(folder, ec);
  const auto under = [](const fs::path& f, const fs::path& root) {
    auto i = f.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++i)
      if (i == f.end() || *i != *r) return false;
    return true;
  };
  // The system's stream names: /dev itself (/dev/stdin), /dev/fd and /proc (/proc/self/fd/0), the
  // folder as named and as reached (/dev/fd is /proc/self/fd). A folder below /dev holding files of
  // the user's (/dev/shm) is not one of them.
  for (const fs::path& f : {folder, ec ? folder : real})
    if (f == "/dev" || under(f, "/dev/fd") || under(f, "/proc")) return false;
  return true;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty() || kept_) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

const std::filesystem::path& ScratchFolder::path() {
  if (!path_.empty()) return path_;
  // Made anew (mkdtemp: mode 0700, a name no one knew before the run).
  std::string pattern = (base::temp_folder() / "molbench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw base::Error("create temporary folder " + pattern + ": " + std::strerror(errno));
  path_ = pattern;
  return path_;
}

bool ScratchFolder::holds(const std::string& file) const {
  return !path_.empty() && std::filesystem::path(file).parent_path() == path_;
}

std::string index_path_for(const std::string& fasta, std::string_view suffix, ScratchFolder& scratch) {
  if (files_beside(fasta)) return fasta + std::string(suffix);
  return (scratch.path() / (std::filesystem::path(fasta).filename().string() + std::string(suffix))).string();
}

}  // namespace orvan::molbench
