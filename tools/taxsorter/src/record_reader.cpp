#include "orvan/taxsorter/record_reader.hpp"

#include <cstring>

#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/taxsorter/intake.hpp"
#include "orvan/taxsorter/pipeline_types.hpp"

namespace orvan::taxsorter {

Reader::Reader(std::unique_ptr<ByteSource> source, std::size_t buffer_bytes)
    : buffer_(new char[buffer_bytes]),
      capacity_(buffer_bytes),
      source_(std::move(source)),
      stream_(std::make_unique<base::SourceStream<ByteSource>>(*source_)) {}

Reader::~Reader() = default;

std::string_view Reader::fill() {
  if (pos_ >= end_) {
    if (!started_) {
      started_ = true;
      old_mac_ = base::tell_line_ends(stream_) == base::LineEnds::old_mac;
    }
    pos_ = end_ = 0;
    end_ = stream_->read(buffer_.get(), capacity_);
  }
  return {buffer_.get() + pos_, end_ - pos_};
}

std::optional<unsigned char> Reader::byte() {
  const auto b = fill();
  if (b.empty()) return std::nullopt;
  ++pos_;
  return static_cast<unsigned char>(b[0]);
}

void Reader::drain() {
  done_ = true;
  for (;;) {
    const auto b = fill();
    if (b.empty()) return;
    consume(b.size());
  }
}

namespace {

constexpr std::size_t kStage = 4096;

bool is_space(unsigned char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

// Stages sequence bytes for the record's sequence writer, 4096 at a time, and counts them.
class Stager {
 public:
  Stager(Rec* rec, std::uint64_t& count) : rec_(rec), count_(count) {}
  void put(const char* p, std::size_t n) {
    if (count_ + n < count_) throw PipelineError::io("sequence length overflow");
    count_ += n;
    if (rec_ == nullptr) return;
    while (n > 0) {
      const std::size_t take = std::min(n, kStage - staged_);
      std::memcpy(stage_ + staged_, p, take);
      staged_ += take;
      p += take;
      n -= take;
      if (staged_ == kStage) flush();
    }
  }
  void flush() {
    if (rec_ != nullptr && staged_ > 0) rec_->write_sequence({stage_, staged_});
    staged_ = 0;
  }

 private:
  Rec* rec_;
  std::uint64_t& count_;
  char stage_[kStage];
  std::size_t staged_ = 0;
};

// After a CR that ended a line of an old Mac file (consumed): an LF right after it belongs to the
// same line end.
void after_cr(Reader& r) {
  ++r.lines;
  const auto b = r.fill();
  if (!b.empty() && b[0] == '\n') r.consume(1);
}

base::LineEnds line_ends(const Reader& r) { return r.old_mac() ? base::LineEnds::old_mac : base::LineEnds::lf; }

// In an LF file, the lone CRs of a line are counted as its parts pass: one before what begins a
// record line, or in a header line (`header`: one that begins a record or one of its lines) more
// than a header holds, joins old Mac lines, and the line is refused as every reader of sequences
// refuses it. `cr_before`: the byte before `part` was a CR of the line (lone unless the LF comes
// next); `ended`: an LF follows `part` (a CR just before it belongs to that end; one ending a part
// that no LF follows is the next part's `cr_before`).
void check_joined(Reader& r, std::string_view part, bool cr_before, bool ended, bool header) {
  if (r.old_mac()) return;
  const auto lone = [&](std::size_t at) {
    if (base::begins_record_line(part[at]) || (header && ++r.lone_crs > base::kLoneCrsInLine)) [[unlikely]]
      throw base::JoinedLineEnds(r.name, r.lines + 1);
  };
  if (cr_before && !part.empty()) lone(0);
  const std::size_t inner = !part.empty() && part.back() == '\r' ? part.size() - 1 : part.size();
  for (std::size_t cr = part.find('\r'); cr < inner; cr = part.find('\r', cr + 1)) lone(cr + 1);
  if (ended) r.lone_crs = 0;
}

// Reads the rest of a line into `out`: up to its end (consumed, not part of the line) or the end of
// the input. A line split across refills reads the same. In an old Mac file the end is an LF, a CR
// LF or a lone CR; in any other a final CR is dropped and a CR elsewhere is a byte of the line: a
// CR is held back until the next byte shows whether it ends the line.
void rest_of_line(Reader& r, Stager& out, bool held_cr) {
  for (;;) {
    const auto b = r.fill();
    if (b.empty()) return;  // a held CR at the end is the line's end
    if (held_cr) {
      if (b[0] == '\n') {
        r.consume(1);
        ++r.lines;
        r.lone_crs = 0;
        return;
      }
      out.put("\r", 1);
    }
    const char* const end = base::find_line_end(b.data(), b.size(), line_ends(r));
    std::size_t line = end != nullptr ? static_cast<std::size_t>(end - b.data()) : b.size();
    check_joined(r, b.substr(0, line), held_cr, end != nullptr, false);
    held_cr = false;
    // An LF file: the CR just before the LF is not the line's, nor one that ends the buffer yet.
    const bool cr_before = !r.old_mac() && line > 0 && b[line - 1] == '\r';
    out.put(b.data(), cr_before ? line - 1 : line);
    if (end == nullptr) {
      r.consume(line);
      if (cr_before) held_cr = true;
      continue;
    }
    r.consume(line + 1);
    if (*end == '\r')
      after_cr(r);
    else
      ++r.lines;
    return;
  }
}

// Skips to and including the end of the line (the rest of a header or the '+' line); false when
// the input ends first. `cr_before`: the byte before was a CR of the line.
bool skip_line(Reader& r, bool cr_before = false) {
  for (;;) {
    const auto b = r.fill();
    if (b.empty()) return false;
    const char* const end = base::find_line_end(b.data(), b.size(), line_ends(r));
    const std::size_t line = end != nullptr ? static_cast<std::size_t>(end - b.data()) : b.size();
    check_joined(r, b.substr(0, line), cr_before, end != nullptr, true);
    if (end != nullptr) {
      r.consume(line + 1);
      if (*end == '\r')
        after_cr(r);
      else
        ++r.lines;
      return true;
    }
    cr_before = line > 0 && b[line - 1] == '\r';
    r.consume(b.size());
  }
}

enum class Mate { complete, end_of_input, failed };

Mate parse(Reader& r, Rec& rec, int mate_index, const char*& why) {
  // Record start: skip to a marker anywhere in the text.
  char marker = r.pending;
  if (marker == 0) {
    for (;;) {
      const auto b = r.fill();
      if (b.empty()) return Mate::end_of_input;
      std::size_t i = 0;
      while (i < b.size() && b[i] != '>' && b[i] != '@') ++i;
      if (i < b.size()) {
        marker = b[i];
        r.consume(i + 1);
        break;
      }
      r.consume(b.size());
    }
  }
  r.pending = 0;
  // A record that has no '+' line is FASTA; one that begins with '@' is a FASTQ record, and
  // without its '+' line it was cut short (a file that ends in "@id\nACG").
  const auto fasta_end = [&] {
    if (marker != '@') return Mate::complete;
    why = "truncated record (no '+' line after its sequence)";
    return Mate::failed;
  };
  // Header: the name runs to the first whitespace byte; the rest of the line is skipped.
  if (r.fill().empty()) return marker == '@' ? fasta_end() : Mate::end_of_input;
  for (;;) {
    const auto b = r.fill();
    if (b.empty()) break;
    std::size_t i = 0;
    while (i < b.size() && !is_space(static_cast<unsigned char>(b[i]))) ++i;
    if (mate_index == 0 && i > 0) rec.write_name({b.data(), i});
    if (i == b.size()) {
      r.consume(i);
      continue;
    }
    const char stop = b[i];
    r.consume(i + 1);
    if (stop == '\r' && r.old_mac())
      after_cr(r);
    else if (stop == '\n')
      ++r.lines;
    else
      skip_line(r, stop == '\r');
    break;
  }
  // Body: sequence lines until "+", the next marker or the end.
  std::uint64_t length = 0;
  Stager seq(&rec, length);
  for (;;) {
    const auto c = r.byte();
    if (!c) {
      seq.flush();
      return fasta_end();
    }
    if (*c == '\n') {
      ++r.lines;
      continue;
    }
    if (*c == '\r' && r.old_mac()) {
      after_cr(r);
      continue;
    }
    if (*c == '>' || *c == '@') {
      seq.flush();
      r.pending = static_cast<char>(*c);
      return fasta_end();
    }
    if (*c == '+') break;
    if (*c == '\r') {
      rest_of_line(r, seq, true);
    } else {
      const char first = static_cast<char>(*c);
      seq.put(&first, 1);
      rest_of_line(r, seq, false);
    }
  }
  seq.flush();
  // Quality: counted, never kept; lines may begin with any byte.
  if (!skip_line(r)) {
    why = "truncated record (the input ends in its '+' line)";
    return Mate::failed;
  }
  std::uint64_t q = 0;
  Stager counter(nullptr, q);
  do {
    if (r.fill().empty()) break;
    const auto c = r.byte();
    if (*c == '\n') {
      ++r.lines;
      continue;
    }
    if (*c == '\r' && r.old_mac()) {
      after_cr(r);
      continue;
    }
    if (*c == '\r') {
      rest_of_line(r, counter, true);
    } else {
      counter.put("", 1);
      rest_of_line(r, counter, false);
    }
  } while (q < length);
  if (q == length) return Mate::complete;
  why = q < length ? "truncated record (quality shorter than the sequence)" : "quality longer than the sequence";
  return Mate::failed;
}

}  // namespace

bool read_mate(Reader& reader, Rec& rec, int mate_index) {
  rec.begin_mate(mate_index);
  if (reader.done()) return false;
  Mate m;
  const char* why = "";
  try {
    m = parse(reader, rec, mate_index, why);
  } catch (...) {
    reader.set_done();
    throw;
  }
  if (m == Mate::end_of_input) {
    reader.set_done();
    return false;
  }
  if (m == Mate::failed) {
    // Classifying the reads before a damaged one and dropping the rest would report a damaged
    // input as a complete one.
    reader.set_done();
    throw PipelineError::io(reader.name + ": record " + std::to_string(reader.records + 1) + ": " + why);
  }
  rec.finish_mate();
  ++reader.records;
  return true;
}

bool another_record_follows(Reader& reader) {
  if (reader.pending != 0) return true;
  for (;;) {
    const auto b = reader.fill();
    if (b.empty()) return false;
    const std::size_t i = b.find_first_of(">@");
    if (i != std::string_view::npos) {
      reader.consume(i);
      return true;
    }
    reader.consume(b.size());
  }
}

}  // namespace orvan::taxsorter
