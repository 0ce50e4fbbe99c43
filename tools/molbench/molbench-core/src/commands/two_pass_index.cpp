#include "two_pass_index.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <orvan/base/error.hpp>
#include <orvan/base/fastx.hpp>
#include <orvan/base/output_set.hpp>
#include <orvan/base/stream.hpp>
#include <orvan/base/temp_files.hpp>
#include <orvan/base/utf8.hpp>
#include <string_view>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"

namespace orvan::molbench::two_pass {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Lines of a file, each with its line feed when it has one.
class Lines {
 public:
  explicit Lines(std::FILE* f) : f_(f) {}
  ~Lines() { std::free(buf_); }
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;
  // False at the end; throws "<failure>read <path>: <reason>" on a read error.
  bool next(std::string_view& line, const std::string& path, std::string_view failure = {}) {
    errno = 0;
    const ssize_t n = ::getline(&buf_, &cap_, f_);
    if (n < 0) {
      if (std::ferror(f_)) throw base::Error(std::string(failure) + "read " + path + ": " + os_reason(errno));
      return false;
    }
    line = std::string_view(buf_, static_cast<std::size_t>(n));
    return true;
  }

 private:
  std::FILE* f_;
  char* buf_ = nullptr;
  std::size_t cap_ = 0;
};

// Bytes of a line without its break: the line feed and a carriage return before it.
std::size_t body_length(std::string_view line) {
  std::size_t n = line.size();
  if (n && line[n - 1] == '\n') {
    --n;
    if (n && line[n - 1] == '\r') --n;
  }
  return n;
}

// One width for all lines, or one width followed by lines of one smaller width; blank lines at
// the end do not count.
bool line_widths_ok(const std::vector<std::int64_t>& widths, const std::vector<std::int64_t>& bases) {
  std::size_t n = widths.size();
  while (n > 0 && bases[n - 1] == 0) --n;
  if (n == 0) return true;
  std::int64_t ref = widths[n - 1];
  bool changed = false;
  for (std::size_t i = n - 1; i-- > 0;) {
    if (widths[i] != ref) {
      if (changed || widths[i] < ref) return false;
      changed = true;
    }
    ref = widths[i];
  }
  return true;
}

// Builds the index file at `index_path`; with no path, only gathers the records, silently (the
// index a kept one is compared with).
class Builder {
 public:
  Builder(const std::string& fasta, const std::string& index_path, LineValues values)
      : fasta_(fasta), index_(index_path), values_(values) {
    in_.reset(std::fopen(fasta.c_str(), "rb"));
    if (!in_) throw base::Error("fail to open seq file: open " + fasta + ": " + os_reason(errno));
    if (silent()) return;
    // A link at an index name the command line gave is followed (the file it names is rebuilt, the
    // link stays); at the index's own name beside its FASTA it is replaced (the shared output rules).
    target_ = base::resolve_output(index_path).target.string();
    // What a run killed before its rename left at this name goes with this one.
    base::remove_ended_processes_files(target_ + ".tmp");
    tmp_ = target_ + ".tmp" + std::to_string(::getpid());
    // Made anew ("x": O_EXCL, which follows no link): a name known before the run ends no write
    // in a file or a link left there; that name is given then.
    out_.reset(std::fopen(tmp_.c_str(), "wbx"));
    if (!out_)
      throw base::Error("fail to write fai file: open " + (errno == EEXIST ? tmp_ : index_path) + ": " +
                        os_reason(errno));
  }
  ~Builder() {
    if (!done_ && !silent()) {
      out_.reset();
      std::remove(tmp_.c_str());
    }
  }

  FaiIndex run() {
    Lines lines(in_.get());
    std::string_view line;
    bool first = true;
    std::uint64_t number = 0;
    // On split's road a read failure is worded beside its open failure: "fail to read seq file: read ...".
    const std::string_view failure = values_ == LineValues::own ? "fail to read seq file: " : "";
    while (lines.next(line, fasta_, failure)) {
      // The index reads records back by byte offset and line: old Mac line ends cannot be.
      if (++number == 1 && old_mac_line_ends(line)) refuse_old_mac_line_ends(fasta_, number);
      base::check_joined_line_ends(line.substr(0, line.size() - (line.back() == '\n')), base::LineEnds::lf, fasta_,
                                   number);
      if (line.back() != '\n') {
        // A last line without a line feed: counted whole as sequence, after the line check. Before
        // any header it is no FASTA (binary bytes, a bare sequence), as a full line there is.
        if (!have_header_ && line[0] != '>') throw base::Error("invalid fasta file: " + fasta_);
        if (have_header_) {
          finish(static_cast<std::int64_t>(line.size()));
          if (!silent())
            std::fputs("[WARNING]: newline character ('\\n') not detected at end of file, truncated file?\n", stderr);
        }
        have_header_ = false;
        break;
      }
      if (first && line[0] == '@') throw base::Error("FASTQ format not supported");
      first = false;
      read_ += static_cast<std::int64_t>(line.size());
      if (line[0] == '>') {
        if (have_header_) finish(0);
        have_header_ = true;
        name_.assign(line.substr(1, body_length(line) - 1));
        offset_ = read_;
        length_ = 0;
        widths_.clear();
        bases_.clear();
        continue;
      }
      if (!have_header_) throw base::Error("invalid fasta file: " + fasta_);
      const auto b = static_cast<std::int64_t>(body_length(line));
      widths_.push_back(static_cast<std::int64_t>(line.size()));
      bases_.push_back(b);
      length_ += b;
    }
    if (have_header_) finish(0);
    if (silent()) return std::move(map_);
    if (std::fflush(out_.get()) != 0 || std::ferror(out_.get()))
      throw base::Error("write " + index_ + ": " + os_reason(errno));
    if (std::fclose(out_.release()) != 0) throw base::Error("write " + index_ + ": " + os_reason(errno));
    if (std::rename(tmp_.c_str(), target_.c_str()) != 0)
      throw base::Error("rename " + index_ + ": " + os_reason(errno));
    done_ = true;
    return std::move(map_);
  }

 private:
  void finish(std::int64_t tail) {
    const std::string name = header_index_name(name_);
    if (!line_widths_ok(widths_, bases_))
      throw base::Error("different line length in sequence: " + base::utf8::decode_lossy(name) +
                        ". Please format the file with 'molbench seq'");
    length_ += tail;
    if (!widths_.empty() || values_ == LineValues::own) line_width_ = widths_.empty() ? 0 : widths_.front();
    if (!bases_.empty() || values_ == LineValues::own) line_bases_ = bases_.empty() ? 0 : bases_.front();
    if (map_.count(name)) {
      if (!silent())
        std::fprintf(stderr, "[fai warning] ignoring duplicate sequence \"%s\" at byte offset %lld\n", name.c_str(),
                     static_cast<long long>(offset_));
      return;
    }
    const FaiRecord r{length_, offset_, line_bases_, line_width_};
    if (silent()) {
      map_.emplace(name, r);
      return;
    }
    const std::string row = name + "\t" + std::to_string(r.length) + "\t" + std::to_string(r.offset) + "\t" +
                            std::to_string(r.line_bases) + "\t" + std::to_string(r.line_width) + "\n";
    if (std::fwrite(row.data(), 1, row.size(), out_.get()) != row.size())
      throw base::Error("write " + index_ + ": " + os_reason(errno));
    map_.emplace(name, r);
  }

  bool silent() const { return index_.empty(); }

  const std::string& fasta_;
  const std::string& index_;
  std::string target_, tmp_;
  File in_, out_;
  LineValues values_;
  bool done_ = false, have_header_ = false;
  std::string name_;
  std::int64_t read_ = 0, offset_ = 0, length_ = 0, line_bases_ = 0, line_width_ = 0;
  std::vector<std::int64_t> widths_, bases_;
  FaiIndex map_;
};

}  // namespace

namespace {

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

std::string os_reason(int err) {
  std::string s = std::strerror(err);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] + 32);
  return s;
}

bool needs_copy(const std::string& input, std::string& fasta_path, ScratchFolder& scratch) {
  if (input == "-") {
    fasta_path = "stdin.fastx";
    return true;
  }
  // A device may never end: refused by name, as the in-memory roads refuse it.
  try {
    base::check_input(input);
  } catch (const base::InputError& e) {
    throw base::Error("fastx: " + std::string(e.what()));
  }
  std::string lower = input;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (lower.ends_with(".gz") && base::special_file(input) != base::SpecialFile::fifo) {
    fasta_path = input + ".fastx";
    return true;
  }
  // A FIFO's bytes come once: they are copied to a plain file, which the index and the fetches read
  // (indexing the FIFO took its bytes, and the fetch then waited for a writer for ever). The copy is
  // made in the run's scratch folder: a FIFO's folder may be the system's (/dev/stdin of a pipe).
  if (base::special_file(input) == base::SpecialFile::fifo) {
    fasta_path = (scratch.path() / (std::filesystem::path(input).filename().string() + ".fastx")).string();
    return true;
  }
  fasta_path = input;
  return false;
}

void refuse_output_over_input(const std::optional<std::string>& out, const std::vector<std::string>& inputs) {
  if (!out || *out == "-") return;
  for (const auto& in : inputs) {
    if (in == "-") continue;
    try {
      base::refuse_outputs_over_inputs({in}, {*out});
    } catch (const base::Error&) {
      throw base::Error("the output file is the input file: " + *out + " (the input " + in + ")");
    }
    // The index beside the input is read (or written first) by this road: by identity when it
    // exists, by name when it is still to be made.
    try {
      base::refuse_repeated_outputs({in + ".molbench.fai", *out});
    } catch (const base::Error&) {
      throw base::Error("the output file is the FASTA index of the input file: " + *out);
    }
  }
}

TempCopy::~TempCopy() {
  if (copy_.empty()) return;
  std::remove(copy_.c_str());
  std::remove((copy_ + ".molbench.fai").c_str());
}

void TempCopy::keep() {
  // A copy kept in the scratch folder keeps the folder; one the road removed itself does not.
  if (scratch.holds(copy_) && exists(copy_)) scratch.keep();
  copy_.clear();
}

std::pair<std::uint64_t, bool> write_plain_copy(const std::string& input, const std::string& copy) {
  struct stat st {};
  if (::lstat(copy.c_str(), &st) == 0)
    throw base::Error("temporary file " + copy + " already exists; remove it or run the command in another folder");
  auto in = open_reader(input);
  check_fastx_start(*in);
  // One record at a time: the copy exists for inputs that need not fit in memory.
  FastxReader stream(*in);
  OutputWriter out{std::optional<std::string>(copy), -1, /*scratch=*/true};
  FastxRecord r;
  std::uint64_t n = 0;
  while (stream.next(r)) {
    if (stream.fastq())
      write_fastq_record(out, r);
    else
      write_fasta_record(out, r, 60);
    ++n;
  }
  out.finish();
  return {n, stream.fastq()};
}

std::string header_index_name(std::string_view header) { return replace_tabs(header); }

FaiIndex build_index(const std::string& fasta, const std::string& index_path, LineValues values) {
  return Builder(fasta, index_path, values).run();
}

FaiIndex index_of(const std::string& fasta, LineValues values) { return Builder(fasta, std::string(), values).run(); }

FaiIndex read_index_map(const std::string& index_path, bool extra_cr, IndexReach* reach) {
  File f(std::fopen(index_path.c_str(), "rb"));
  if (!f) throw base::Error("read faidx: open " + index_path + ": " + os_reason(errno));
  Lines lines(f.get());
  std::string_view line;
  FaiIndex map;
  while (lines.next(line, index_path)) {
    if (line.ends_with("\r\n"))
      line.remove_suffix(2);
    else if (line.ends_with('\n') || line.ends_with('\r'))
      line.remove_suffix(1);
    if (extra_cr && line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    std::string_view fields[5];
    std::size_t start = 0, k = 0;
    for (; k < 4; ++k) {
      const std::size_t tab = line.find('\t', start);
      if (tab == std::string_view::npos) break;
      fields[k] = line.substr(start, tab - start);
      start = tab + 1;
    }
    FaiRecord r;
    const bool ok = k == 4 && (fields[4] = line.substr(start), true) && fai_parse_i64(fields[1], r.length) &&
                    fai_parse_i64(fields[2], r.offset) && fai_parse_i64(fields[3], r.line_bases) &&
                    fai_parse_i64(fields[4], r.line_width);
    if (!ok) throw base::Error("invalid fai records: " + base::utf8::decode_lossy(line));
    if (reach) reach->add(r);
    map[std::string(fields[0])] = r;
  }
  return map;
}

std::vector<std::pair<std::string, std::int64_t>> read_index_names(const std::string& index_path, bool strict_lengths) {
  File f(std::fopen(index_path.c_str(), "rb"));
  if (!f) throw base::Error("open " + index_path + ": " + os_reason(errno));
  Lines lines(f.get());
  std::string_view line;
  std::vector<std::pair<std::string, std::int64_t>> out;
  while (lines.next(line, index_path)) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (fields.size() != 5) continue;
    std::int64_t length = 0;
    if (!fai_parse_i64(fields[1], length)) {
      if (strict_lengths) throw base::Error("seq length should be integer: " + base::utf8::decode_lossy(fields[1]));
      break;
    }
    out.emplace_back(std::string(fields[0]), length);
  }
  return out;
}

std::string fetch_record(std::FILE* file, const FaiRecord& r, const std::string& fasta) {
  std::string out;
  if (r.length <= 0) return out;
  if (r.offset < 0) throw base::Error("readat " + fasta + ": invalid argument");
  if (::fseeko(file, static_cast<off_t>(r.offset), SEEK_SET) != 0)
    throw base::Error("readat " + fasta + ": " + os_reason(errno));
  // Lines are walked rather than computed from the first line's width, so records whose last
  // lines are shorter, or whose only line lacks a line feed, come back whole.
  Lines lines(file);
  std::string_view line;
  std::int64_t bases = 0;
  while (bases < r.length && lines.next(line, fasta)) {
    const auto body = static_cast<std::int64_t>(body_length(line));
    if (bases + body >= r.length) {
      const bool keep_break = r.line_bases > 0 && r.length % r.line_bases == 0 && bases + body == r.length;
      out.append(keep_break ? line : line.substr(0, static_cast<std::size_t>(r.length - bases)));
      bases = r.length;
      break;
    }
    out.append(line);
    bases += body;
  }
  return out;
}

IndexedFasta open_indexed_input(const std::vector<std::string>& inputs, const IndexRules& rules, TempCopy& temp) {
  if (inputs.size() > 1) throw base::Error("no more than one file should be given");
  const std::string input = inputs.empty() ? "-" : inputs.front();
  IndexedFasta src;
  src.copied = needs_copy(input, src.fasta, temp.scratch);
  const std::string& fasta = src.fasta;
  src.index = index_path_for(fasta, ".molbench.fai", temp.scratch);
  const std::string& index = src.index;
  if (src.copied) {
    config::info("read and write sequences to temporary file: " + fasta + " ...");
    const auto [n, fastq] = write_plain_copy(input, fasta);
    temp.set(fasta);  // only once the copy is ours
    config::info(std::to_string(n) + " sequences saved");
    if (n == 0) throw base::Error("EOF");
    if (fastq) throw base::Error("Sorry, two-pass mode does not support FASTQ format");
    // The copy was just written: an index left under its name belongs to other data.
    std::remove(index.c_str());
  }
  std::optional<KeptIndex> kept;
  // Only a regular file is read as the index: anything else there is replaced by the one made anew.
  const bool readable = base::regular_file_at(index);
  if (!rules.update && readable)
    kept.emplace(
        fasta, index, [&](IndexReach& reach) { return read_index_map(index, rules.extra_cr, &reach); },
        [&] { return index_of(fasta); }, header_index_name);
  if ((rules.update || (kept && kept->stale())) && readable) {
    if (std::remove(index.c_str()) != 0 && rules.strict_removal)
      throw base::Error("remove " + index + ": " + os_reason(errno));
    config::info("delete the old FASTA index file: " + index);
  }
  config::info("create or read FASTA index ...");
  if (!readable || !exists(index) || (kept && kept->stale())) {
    config::info("create FASTA index for " + fasta);
    src.map = build_index(fasta, index);
  } else {
    config::info("read FASTA index from " + index);
    src.map = kept ? kept->take() : read_index_map(index, rules.extra_cr);
  }
  src.file.reset(std::fopen(fasta.c_str(), "rb"));
  if (!src.file) throw base::Error("fail to open seq file: open " + fasta + ": " + os_reason(errno));
  if (src.map.empty())
    config::warn("  0 records loaded from " + index +
                 ", please check if it matches the fasta file, or switch on the flag -U/--update-faidx");
  else
    config::info("  " + std::to_string(src.map.size()) + " records loaded from " + index);
  return src;
}

void write_indexed_record(OutputWriter& out, const IndexedFasta& src, const std::string& name) {
  const auto it = src.map.find(name);
  if (it == src.map.end())
    throw base::Error("sequence (" + base::utf8::decode_lossy(name) + ") not found in file: " + src.fasta);
  std::string bytes = fetch_record(src.file.get(), it->second, src.fasta);
  // Lines end in a line feed alone, as the in-memory roads write them: a carriage return of a
  // CRLF file kept before each line feed was read as a last letter by what reads the output.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != '\r' || (i + 1 < bytes.size() && bytes[i + 1] != '\n')) bytes[kept++] = bytes[i];
  bytes.erase(kept);
  out.put('>');
  out.write(name);
  out.put('\n');
  out.write(bytes);
  if (!bytes.empty() && bytes.back() != '\n') out.put('\n');
}

}  // namespace orvan::molbench::two_pass
