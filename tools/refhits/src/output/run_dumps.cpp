/*
 * Renders a run's binary intermediate data as text and saves the inputs and outputs of the
 * assignment step as dump files. Fragment records pass through a bounds-checked cursor that throws
 * on a truncated or negative field. The two folder dumps write little-endian numbers next to raw
 * copies of the streams, and each file goes through write_dump_file. Reading a stream moves its
 * position, so streams that are still in use are copied with their position restored. The memory
 * report stands apart and gives up quietly when its source cannot be read.
 */
#include "orvan/refhits/run_dumps.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::refhits {
namespace {

struct Cursor {
  std::string_view raw;
  std::size_t at = 0;

  // at never passes raw.size(), because it moves only after this check; that keeps the unsigned
  // subtraction from wrapping.
  void need(std::size_t bytes) const {
    if (raw.size() - at < bytes) throw base::Error("fragment dump: a record runs past the end of the fragment file");
  }
  std::int32_t i32() {
    need(4);
    std::uint32_t v = 0;
    // Builds the value from the highest byte down, so the result does not depend on the machine's
    // byte order: bytes 01 02 00 00 give 513.
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(raw[at + static_cast<std::size_t>(b)]);
    at += 4;
    return static_cast<std::int32_t>(v);
  }
  std::size_t length(std::int32_t n) const {
    // A negative length would become a huge size_t, so it is refused before need sees it.
    if (n < 0) throw base::Error("fragment dump: negative length in a fragment record");
    return static_cast<std::size_t>(n);
  }
  void skip(std::int32_t n) {
    need(length(n));
    at += length(n);
  }
  // The read name: header bytes up to the first zero byte.
  std::string name(std::int32_t n) {
    need(length(n));
    std::string_view h = raw.substr(at, length(n));
    at += length(n);
    // Without a zero byte find returns npos, and min then keeps the whole header.
    return base::utf8::decode_lossy(h.substr(0, std::min(h.find('\0'), h.size())));
  }
};

}  // namespace

std::string render_fragment_dump(std::string_view raw) {
  std::string out;
  Cursor c{raw};
  // Five numbers of four bytes open a record. A tail shorter than 20 bytes ends the loop without
  // an error, while a cut inside a record throws.
  while (raw.size() - c.at >= 20) {
    const std::int32_t bases = c.i32(), count = c.i32(), score = c.i32(), header = c.i32(), flag = c.i32();
    c.skip(bases);
    const std::string name = c.name(header);
    out += "FRAG\t" + name + '\t' + std::to_string(bases) + '\t' + std::to_string(count) + '\t' +
           std::to_string(score) + '\t' + std::to_string(flag);
    // Only the size of count matters here. Widening to 64 bits before negating keeps the lowest
    // 32-bit value from overflowing.
    const std::size_t n =
        count < 0 ? static_cast<std::size_t>(-static_cast<std::int64_t>(count)) : static_cast<std::size_t>(count);
    std::vector<std::int32_t> starts(n), ends(n);
    // The file stores all starts, then all ends, then all template numbers. With starts 10 and 20,
    // ends 110 and 120 and templates 7 and 9, the line gets 7:10-110 and 9:20-120.
    for (auto& v : starts) v = c.i32();
    for (auto& v : ends) v = c.i32();
    for (std::size_t i = 0; i < n; ++i)
      out += '\t' + std::to_string(c.i32()) + ':' + std::to_string(starts[i]) + '-' + std::to_string(ends[i]);
    out += '\n';
    // A negative score announces a mate straight after this record. It must be consumed here, or
    // the next pass would take its bytes for a new record.
    if (score < 0) {
      const std::int32_t mate_bases = c.i32(), mate_header = c.i32(), mate_flag = c.i32();
      c.skip(mate_bases);
      const std::string mate = c.name(mate_header);
      out += "FRAG2\t" + mate + '\t' + std::to_string(mate_bases) + "\t0\t" + std::to_string(mate_flag) + '\t' +
             std::to_string(mate_flag) + '\n';
    }
  }
  return out;
}

std::string render_global_scores(const std::vector<std::int64_t>& global, const std::vector<std::int64_t>& second) {
  std::string out;
  for (std::size_t t = 0; t < global.size(); ++t) {
    // Scores are shown as unsigned, so -1 prints as 18446744073709551615; a template missing from
    // second gets 0.
    const auto second_of = t < second.size() ? static_cast<std::uint64_t>(second[t]) : 0;
    out += std::to_string(t) + '\t' + std::to_string(static_cast<std::uint64_t>(global[t])) + '\t' +
           std::to_string(second_of) + '\n';
  }
  return out;
}

// Returns all bytes from the start whatever the position was, and leaves the stream at the start
// again.
std::string read_whole_stream(std::FILE* f) {
  std::rewind(f);
  std::string out;
  char buf[1 << 16];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
  // rewind clears the error flag, so it has to be read first.
  const bool failed = std::ferror(f) != 0;
  std::rewind(f);
  if (failed) throw base::Error(std::string("fragment stream: ") + std::strerror(errno));
  return out;
}

// Whole under a temporary name, then renamed: a failed write leaves no half dump under the name.
void write_dump_file(const std::string& path, const std::string& text) { base::write_file_atomic(path, text); }

// The time line comes first and does not depend on the status file. A file that cannot be opened
// or read, or is not valid UTF-8, just leaves out the memory lines, so the report does not stop a
// run.
void report_peak_memory(bool on, std::string_view stage, double seconds, std::ostream& err,
                        const std::string& status_path) {
  if (!on) return;
  char time[64];
  std::snprintf(time, sizeof time, "%.6f", seconds);
  err << "# REFHITS_PROFILE\t" << stage << '\t' << time << '\n';
  std::ifstream in(status_path, std::ios::binary);
  if (!in) return;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad() || !base::utf8::is_valid(text)) return;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 6 && (line.rfind("VmRSS:", 0) == 0 || line.rfind("VmHWM:", 0) == 0))
      err << "# REFHITS_MEMORY\t" << stage << '\t' << line << '\n';
  }
}

namespace {

// Lowest byte first and sizeof(T) bytes in all, so the type at the call fixes the layout of the
// file: a 32-bit 513 becomes 01 02 00 00.
template <class T>
void put_le(std::string& out, T v) {
  for (std::size_t b = 0; b < sizeof(T); ++b)
    out += static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * b)) & 0xff);
}

// Puts the stream back where it was, so that its owner can go on reading or writing after the
// dump.
std::string stream_copy(std::FILE* f) {
  if (std::fflush(f) != 0) throw base::Error(std::string("spill file: ") + std::strerror(errno));
  const long at = std::ftell(f);
  std::string bytes = read_whole_stream(f);
  if (at < 0 || std::fseek(f, at, SEEK_SET) != 0) throw base::Error(std::string("spill file: ") + std::strerror(errno));
  return bytes;
}

}  // namespace

std::string shortest_number(double x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// mkdir fails on an existing folder, so an earlier dump is not overwritten. input.meta holds a
// 32-bit count, then 32-bit lengths, then two blocks of 64-bit scores; three templates take 4 + 12
// + 24 + 24 = 64 bytes. Scores missing from a shorter vector are written as 0. The raw stream is
// left at its start.
void dump_vozarevo_inputs(const std::string& folder, std::FILE* raw, const std::vector<std::uint32_t>& lengths,
                          const std::vector<std::int64_t>& global, const std::vector<std::int64_t>& second,
                          const std::string& config_line) {
  if (::mkdir(folder.c_str(), 0777) != 0) throw base::Error(folder + ": " + std::strerror(errno));
  write_dump_file(folder + "/input.raw", read_whole_stream(raw));
  const std::size_t n = lengths.size();
  std::string meta;
  put_le(meta, static_cast<std::uint32_t>(n));
  for (std::size_t t = 0; t < n; ++t) put_le(meta, lengths[t]);
  for (std::size_t t = 0; t < n; ++t) put_le(meta, static_cast<std::uint64_t>(t < global.size() ? global[t] : 0));
  for (std::size_t t = 0; t < n; ++t) put_le(meta, static_cast<std::uint64_t>(t < second.size() ? second[t] : 0));
  write_dump_file(folder + "/input.meta", meta);
  write_dump_file(folder + "/config.txt", config_line);
}

// output.meta carries no count: n templates give 24 * n bytes, in blocks of 8, 8, 4 and 4 bytes
// per template. The number in each spill file's name is its position in spills.
void dump_vozarevo_outputs(const std::string& folder, const std::vector<std::uint64_t>& assigned,
                           const std::vector<std::int64_t>& second, const std::vector<std::int32_t>& fragments,
                           const std::vector<std::int32_t>& reads, const std::vector<std::FILE*>& spills) {
  const std::size_t n = assigned.size();
  std::string meta;
  for (std::size_t t = 0; t < n; ++t) put_le(meta, assigned[t]);
  for (std::size_t t = 0; t < n; ++t) put_le(meta, static_cast<std::uint64_t>(t < second.size() ? second[t] : 0));
  for (std::size_t t = 0; t < n; ++t) put_le(meta, static_cast<std::uint32_t>(t < fragments.size() ? fragments[t] : 0));
  for (std::size_t t = 0; t < n; ++t) put_le(meta, static_cast<std::uint32_t>(t < reads.size() ? reads[t] : 0));
  write_dump_file(folder + "/output.meta", meta);
  for (std::size_t i = 0; i < spills.size(); ++i)
    write_dump_file(folder + "/file_" + std::to_string(i) + ".raw", stream_copy(spills[i]));
}

}  // namespace orvan::refhits
