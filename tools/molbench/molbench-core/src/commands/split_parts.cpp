/*
 * Handles the output side of the split commands: names, the output folder, record text and the
 * bytes of a part. prepare_out_dir comes before the parts, since it creates a missing folder. A
 * PartWriter turns each record into text and passes it to emit, and finish must follow the last
 * record for the part to appear. Text for a ".gz" name waits in memory until its size decides
 * between a stored block and the compressor.
 */
#include "split_parts.hpp"

#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <orvan/base/error.hpp>
#include <orvan/base/stream.hpp>

#include "../command.hpp"
#include "../config.hpp"
#include "slash_path.hpp"
#include "two_pass_index.hpp"

namespace orvan::molbench::split {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kStoredGzipMax = 77;

// Whether two path texts name the same place by their components alone (nothing resolved): the
// root, then the names between slashes, doubled slashes and "." elements passed over.
bool same_components(std::string_view a, std::string_view b) {
  // ".." is kept as a name, so "/a//b/./" equals "/a/b" but "/a/x/../b" does not.
  auto parts = [](std::string_view p) {
    std::vector<std::string> out;
    for (auto& piece : split_on(p, '/'))
      if (!piece.empty() && piece != ".") out.push_back(std::move(piece));
    return out;
  };
  return a.starts_with('/') == b.starts_with('/') && parts(a) == parts(b);
}

std::string lower(std::string_view s) {
  std::string l(s);
  for (char& c : l)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return l;
}

bool invalid_path_char(char c) {
  return c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' || c == '?' || c == '*';
}

void put_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
}  // namespace

std::string path_error(const std::string& op, const std::string& path, int err) {
  return op + " " + path + ": " + two_pass::os_reason(err);
}

NameParts trim_extension2(std::string_view name) {
  const std::string l = lower(name);
  NameParts p;
  if (l.ends_with(".gz"))
    p.compression = ".gz";
  else if (l.ends_with(".xz"))
    p.compression = ".xz";
  else if (l.size() >= 4 && l.ends_with(".zst"))
    p.compression = ".zst";
  const std::string_view r = name.substr(0, name.size() - p.compression.size());
  const std::size_t dot = r.rfind('.');
  const std::size_t slash = r.rfind('/');
  const std::size_t base_start = slash == std::string_view::npos ? 0 : slash + 1;
  // The dot must lie past the first character of the last path element. In "run.d/reads" the dot
  // is at 3 and the name starts at 6, so there is no extension; ".fa" stays whole as the stem.
  if (dot != std::string_view::npos && dot > base_start) {
    p.ext = std::string(r.substr(dot));
    p.stem = std::string(r.substr(0, dot));
  } else {
    p.stem = std::string(r);
  }
  return p;
}

std::string base(std::string_view text) {
  const std::size_t slash = text.rfind('/');
  return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

std::string remove_invalid_path_chars(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (!invalid_path_char(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    while (i < text.size() && invalid_path_char(text[i])) ++i;
    // A single character and a run give the same two underscores, so "a:b" and "a<>b" both become
    // "a__b".
    out += "__";
  }
  return out;
}

std::string go_join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return slash_path::go_clean(dir + "/" + name);
}

std::string path_join(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

std::string part_number(std::uint64_t k) {
  std::string s = std::to_string(k);
  // 7 becomes "007" and 1234 stays "1234", so names sort by number only up to 999.
  if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
  return s;
}

void write_record(std::string& buf, const FastxRecord& r) {
  if (!r.qual) {
    const std::uint64_t w = config::get().line_width;
    buf += '>';
    buf += r.name;
    buf += '\n';
    // With width 0 the loop below would never advance, and with an empty sequence it would write
    // no line at all, so both are handled here.
    if (w == 0 || r.seq.empty()) {
      buf += r.seq;
      buf += '\n';
      return;
    }
    for (std::size_t i = 0; i < r.seq.size(); i += w) {
      buf.append(r.seq, i, w);
      buf += '\n';
    }
    return;
  }
  buf += '@';
  buf += r.name;
  buf += '\n';
  buf += r.seq;
  buf += "\n+\n";
  buf += *r.qual;
  buf += '\n';
}

// The length field of a stored block has two bytes, so `data` may hold at most 65535 bytes; emit
// keeps it to 77. Empty blocks follow the data, then the CRC and length of the uncompressed text.
std::string stored_gzip_member(std::string_view data) {
  std::string out("\x1f\x8b\x08\x00\x00\x09\x6e\x88\x00\xff", 10);
  out.push_back('\0');
  put_le(out, data.size(), 2);
  // The complement of the length, which a reader checks against it: for 77 the four bytes are 4d
  // 00 b2 ff.
  put_le(out, ~data.size() & 0xffff, 2);
  out.append(data);
  for (int i = 0; i < 2; ++i) out.append("\x00\x00\x00\xff\xff", 5);
  out.append("\x03\x00", 2);
  const uLong crc =
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  put_le(out, crc, 4);
  put_le(out, data.size(), 4);
  return out;
}

PartWriter::PartWriter(std::string path) : path_(std::move(path)) {
  refuse_output_over_inputs(path_);
  gzip_ = lower(fs::path(path_).filename().string()).ends_with(".gz");
  // For a ".gz" name, in capitals or not, out_ stays null until emit or finish knows which form
  // the part takes.
  if (!gzip_) out_ = std::make_unique<OutputWriter>(std::optional<std::string>(path_), config::get().compress_level);
}

PartWriter::~PartWriter() = default;

void PartWriter::emit(std::string_view text) {
  if (out_) {
    out_->write(text);
    return;
  }
  pending_.append(text);
  // Past the stored-block limit the part goes through the compressor, streamed from here on.
  if (pending_.size() > kStoredGzipMax) {
    out_ = std::make_unique<OutputWriter>(std::optional<std::string>(path_), config::get().compress_level);
    // The text held so far goes first, which keeps the order; later calls write straight to out_.
    out_->write(pending_);
    pending_.clear();
    pending_.shrink_to_fit();
  }
}

void PartWriter::write(const FastxRecord& r) {
  scratch_.clear();
  write_record(scratch_, r);
  emit(scratch_);
}

void PartWriter::finish() {
  if (out_) {
    out_->finish();
    return;
  }
  // Reached only for a ".gz" name whose text never passed the limit. A part without records also
  // comes here and becomes a member with an empty stored block.
  base::OutputOptions o;
  auto raw = base::open_output(path_, o);
  raw->write(stored_gzip_member(pending_));
  raw->finish();
}

void write_seqs(const std::vector<const FastxRecord*>& records, const std::string& path, bool dry_run) {
  if (dry_run) return;
  PartWriter w(path);
  for (const FastxRecord* r : records) w.write(*r);
  w.finish();
}

void prepare_out_dir(const std::string& dir, bool force, std::set<std::string>& prepared) {
  if (dir == "." || dir == "./") return;
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (!ec && same_components(dir, cwd.string())) return;
  // The folder is noted before any work on it, so a later input naming it the same way returns
  // here and --force cannot empty out the earlier parts.
  if (!prepared.insert(dir).second) return;
  if (fs::is_directory(dir, ec)) {
    bool non_empty = false;
    fs::directory_iterator it(dir, ec);
    if (!ec) non_empty = it != fs::directory_iterator();
    if (!non_empty) return;
    if (!force) {
      config::warn("outdir not empty: " + dir + ", you can use --force to overwrite");
      return;
    }
    // Only a folder that is emptied can lose an input: without --force the parts go in beside
    // what the folder holds, each part checked against the inputs as it is opened.
    refuse_emptying_folder(dir);
    refuse_inputs_in_folder(dir);
    // What it holds goes once the parts are in place: a run that fails leaves it as it was.
    empty_output_folder(dir);
    return;
  }
  make_output_folder(dir, ec);
  if (ec) throw base::Error(path_error("mkdir", dir, ec.value()));
}

std::vector<FastxRecord> read_fastx_records(LineReader& in) {
  std::vector<FastxRecord> records;
  read_all_records(in, records, true);
  return records;
}

}  // namespace orvan::molbench::split
