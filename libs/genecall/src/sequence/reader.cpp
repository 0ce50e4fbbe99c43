// Record readers for prediction (record by record) and for training (all records joined), over
// the shared FASTA reader with this program's rule for each line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/genecall/sequence.hpp"

namespace orvan::genecall {
namespace {

constexpr std::int64_t kRoom = static_cast<std::int64_t>(kPackedBytes) * 4;

[[noreturn]] void too_long() {
  std::fflush(stdout);
  std::fputs("Error: sequence too long\n", stderr);
  base::remove_pending_outputs();  // the outputs opened before the input was read go too
  std::exit(56);
}

void warn_long_line() { std::cerr << "\n\nWarning: saw non-sequence line longer than " << 10000 << " chars...\n\n\n"; }

std::string trim_header(std::string_view line) {
  std::size_t b = 0;
  while (b < line.size() && line[b] == '>') ++b;
  std::size_t e = line.size();
  while (e > b && (line[e - 1] == '\r' || line[e - 1] == '\n')) --e;
  return std::string(line.substr(b, e - b));
}

bool starts(std::string_view line, std::string_view word) { return line.substr(0, word.size()) == word; }

// Letters of the 'A'..'z' range that no nucleotide code uses (IUPAC codes and X are nucleotide
// codes): a line holding one is protein or text, never bases to predict genes on.
bool not_nucleotide(unsigned char c) {
  switch (c | 0x20) {
    case 'e':
    case 'f':
    case 'i':
    case 'j':
    case 'l':
    case 'o':
    case 'p':
    case 'q':
    case 'z':
      return c >= 'A';
    default:
      return (c > 'Z' && c < 'a');
  }
}

// Packs the base letters of a record's sequence; shared by both readers. Letters were checked,
// and the length against the room, as each line was read.
struct Packer {
  std::uint8_t* seq;
  std::uint8_t* unk;
  bool do_mask;
  std::vector<Mask>& masks;
  std::int64_t len = 0;
  std::int64_t gc = 0;
  std::int64_t run_begin = -1;

  void put(int value) {
    if (len >= kRoom) too_long();
    seq[len >> 2] |= static_cast<std::uint8_t>(value << ((len & 3) * 2));
    ++len;
  }
  void pack(std::string_view text) {
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 'A' || c > 'z') continue;
      if (do_mask) {
        if (c == 'N' || c == 'n') {
          if (run_begin < 0) run_begin = len;
        } else if (run_begin >= 0) {
          if (len - run_begin > 49) {
            masks.push_back(Mask{static_cast<std::int32_t>(run_begin), static_cast<std::int32_t>(len - 1)});
          }
          run_begin = -1;
        }
      }
      switch (c) {
        case 'A':
        case 'a':
          put(0);
          break;
        case 'C':
        case 'c':
          put(2);
          ++gc;
          break;
        case 'G':
        case 'g':
          put(1);
          ++gc;
          break;
        case 'T':
        case 't':
          put(3);
          break;
        default:
          if (len >= kRoom) too_long();
          unk[len >> 3] |= static_cast<std::uint8_t>(1u << (len & 7));
          put(2);
      }
    }
    if (len > kMaxSeqLen) too_long();
  }
  void linker() {
    for (const int v : {3, 3, 0, 0, 3, 3, 0, 0, 3, 3, 0, 0}) put(v);
    if (len > kMaxSeqLen) too_long();
  }
};

constexpr std::int64_t kLinkerLength = 12;

}  // namespace

// This program's rule for each line, given to the shared FASTA reader: '>' lines are FASTA
// headers; an SQ or ORIGIN line begins a flat-file record's sequence block and "//" ends it (and
// ends a FASTA record too); lines outside records are skipped. Every line must be valid UTF-8,
// and a sequence line may hold no letter that no nucleotide code uses. The room is counted as
// lines are read, so that a record too long ends the run at the line where it outgrows it.
struct LineReader::State {
  State(std::string_view text, const std::string& name, bool training)
      : text(text),
        name(name),
        training(training),
        reader(base::view_input(text), name, 1 << 20,
               base::FastxOptions{.line_treatment = &State::treat, .line_context = this}) {
    // Lines as the reader cuts them: an LF (a CR before it that end's), and in an old Mac file
    // also a CR LF or a lone CR.
    base::TextLines lines(text);
    for (std::string_view line; lines.next(line);) ++last_line;
    old_mac = lines.line_ends() == base::LineEnds::old_mac;
    unterminated = !text.empty() && text.back() != '\n' && (!old_mac || text.back() != '\r');
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  std::string where() const { return name + ", ligne " + std::to_string(line_no); }

  // The next record; old Mac lines joined to LF ones refused in this program's words.
  bool next() {
    try {
      return reader.next(record);
    } catch (const base::JoinedLineEnds& e) {
      throw base::Error(e.french());
    }
  }

  // A record begins at this line: with a header line or not, and ending the one being read or not.
  void record_start(bool header, bool in_record, std::string_view line) {
    if (in_record) {
      pending_has_header = header;
      if (header) pending_name = trim_header(line);
    } else {
      current_has_header = header;
    }
    if (!training) {
      counted = 0;
      return;
    }
    if (starts_seen > 0) {
      counted += kLinkerLength;
      if (counted > kMaxSeqLen) too_long();
    }
    ++starts_seen;
  }

  void sequence_line(std::string_view line) {
    for (const char ch : line) {
      const auto c = static_cast<unsigned char>(ch);
      if (not_nucleotide(c)) {
        throw base::Error(where() + " : le caractère '" + std::string(1, ch) +
                          "' n'est pas une base nucléique (séquence protéique ?)");
      }
      if (c >= 'A' && c <= 'z') ++counted;
    }
    if (counted > kMaxSeqLen) too_long();
  }

  static base::LineTreatment treat(void* context, std::string_view line, bool in_record) {
    using T = base::LineTreatment;
    auto& s = *static_cast<State*>(context);
    ++s.line_no;
    if (!base::utf8::is_valid(line)) throw base::Error(s.where() + " : texte UTF-8 invalide");
    const bool open_end = s.unterminated && s.line_no == s.last_line;
    // Training warns only about a last line read outside a record.
    if (open_end && (!s.training || !in_record)) warn_long_line();
    if (!line.empty() && line[0] == '>') {
      s.record_start(true, in_record, line);
      return T::fasta;
    }
    if (s.training) {
      // Training counts the line's own ending: "SQ" or "ORIGIN" alone on an unterminated last
      // line begins nothing.
      const std::size_t raw = line.size() + (open_end ? (!s.old_mac && s.text.back() == '\r' ? 1 : 0) : 1);
      if ((raw > 2 && starts(line, "SQ")) || (raw > 6 && starts(line, "ORIGIN"))) {
        s.record_start(false, in_record, line);
        return T::begin_record;
      }
    } else if (starts(line, "SQ") || starts(line, "ORIGIN")) {
      if (in_record) return T::skip;
      s.record_start(false, false, line);
      return T::begin_record;
    }
    if (starts(line, "//")) return in_record ? T::end_record : T::skip;
    if (!in_record) return T::skip;
    s.sequence_line(line);
    return T::fasta;
  }

  std::string_view text;
  const std::string& name;
  bool training;
  std::uint64_t line_no = 0;
  std::uint64_t last_line = 0;
  bool old_mac = false;       // the text's line ends, as the reader tells them
  bool unterminated = false;  // the last line has no line end
  std::int64_t counted = 0;   // bases of the record (training: of the joined sequence) so far
  int starts_seen = 0;
  bool current_has_header = false;  // the record being read began with a '>' line
  bool pending_has_header = false;  // the same for the record whose first line ended it
  std::string pending_name;
  base::FastxReader reader;
  base::SeqRecord record;
};

LineReader::LineReader(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {}
LineReader::~LineReader() = default;

LineReader::State& LineReader::state(bool training) {
  if (!state_) state_ = std::make_unique<State>(text_, name_, training);
  return *state_;
}

Sequence2Bit Sequence2Bit::with_room(std::uint64_t n) {
  Sequence2Bit s;
  s.seq.assign((n + 3) / 4, 0);
  s.unk.assign((n + 7) / 8, 0);
  return s;
}

std::optional<SeqRecord> next_seq_multi(LineReader& in, std::uint8_t* seq, std::uint8_t* unk, std::int32_t& counter,
                                        bool do_mask, std::vector<Mask>& masks, const std::string& carried) {
  LineReader::State& s = in.state(false);
  if (!s.next()) return std::nullopt;
  SeqRecord rec;
  rec.next_header = "GeneCall_Seq_" + std::to_string(static_cast<std::int64_t>(counter) + 2);
  // A flat-file record has no header line: after the first record it takes the name the previous
  // call gave it.
  if (s.current_has_header) {
    rec.header = trim_header(s.record.name);
  } else if (counter >= 1) {
    rec.header = carried;
  }
  if (s.reader.header_follows()) {
    rec.next_header = s.pending_name;
    rec.next_in_record = true;
    s.current_has_header = s.pending_has_header;
  }
  Packer p{seq, unk, do_mask, masks};
  p.pack(s.record.seq);
  if (p.len == 0) {
    if (!rec.next_in_record && s.line_no == s.last_line) return std::nullopt;
    return rec;  // a record without bases
  }
  ++counter;
  rec.length = static_cast<std::uint32_t>(p.len);
  rec.gc = static_cast<double>(p.gc) / static_cast<double>(p.len);
  return rec;
}

TrainingRead read_seq_training(LineReader& in, std::uint8_t* seq, std::uint8_t* unk, bool do_mask,
                               std::vector<Mask>& masks) {
  LineReader::State& s = in.state(true);
  Packer p{seq, unk, do_mask, masks};
  int records = 0;
  while (s.next()) {
    if (records > 0) p.linker();
    ++records;
    p.pack(s.record.seq);
  }
  if (records >= 2) p.linker();
  TrainingRead r;
  r.length = static_cast<std::uint64_t>(p.len);
  r.gc = p.len == 0 ? 0.0 : static_cast<double>(p.gc) / static_cast<double>(p.len);
  return r;
}

std::string calc_short_header(std::string_view header, std::int32_t number) {
  if (header.empty()) return "GeneCall_Seq_" + std::to_string(number);
  const std::size_t cut = header.find_first_of("\t\r\n ");
  return std::string(header.substr(0, cut));
}

}  // namespace orvan::genecall
