// Line readers for prediction (record by record) and for training (all records joined).
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/genecall/sequence.hpp"

namespace orvan::genecall {
namespace {

constexpr std::int64_t kRoom = static_cast<std::int64_t>(kPackedBytes) * 4;

[[noreturn]] void too_long() {
  std::fflush(stdout);
  std::fputs("Error: sequence too long\n", stderr);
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

// Packs base letters of one line; shared by both readers.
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
  void line(const LineReader& in, std::string_view text) {
    for (const char ch : text) {
      if (not_nucleotide(static_cast<unsigned char>(ch))) {
        throw base::Error(in.where() + " : le caractère '" + std::string(1, ch) +
                          "' n'est pas une base nucléique (séquence protéique ?)");
      }
    }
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

}  // namespace

Sequence2Bit Sequence2Bit::with_room(std::uint64_t n) {
  Sequence2Bit s;
  s.seq.assign((n + 3) / 4, 0);
  s.unk.assign((n + 7) / 8, 0);
  return s;
}

std::optional<std::string_view> LineReader::next() {
  if (pos_ >= text_.size()) return std::nullopt;
  const std::size_t nl = text_.find('\n', pos_);
  const std::size_t end = nl == std::string_view::npos ? text_.size() : nl + 1;
  const std::string_view line = text_.substr(pos_, end - pos_);
  pos_ = end;
  ++line_no_;
  if (!base::utf8::is_valid(line)) {
    throw base::Error(name_ + ", ligne " + std::to_string(line_no_) + " : texte UTF-8 invalide");
  }
  return line;
}

std::optional<SeqRecord> next_seq_multi(LineReader& in, std::uint8_t* seq, std::uint8_t* unk, std::int32_t& counter,
                                        bool do_mask, std::vector<Mask>& masks, const std::string& carried,
                                        std::optional<bool> start_in_record) {
  Packer p{seq, unk, do_mask, masks};
  SeqRecord rec;
  rec.next_header = "GeneCall_Seq_" + std::to_string(static_cast<std::int64_t>(counter) + 2);
  // After the first record the previous call has already read this record's header line.
  // A record that ended at "//" (flat files) leaves the next call outside any record, so the
  // lines before the next sequence block are not read as bases.
  bool reading = start_in_record.value_or(counter >= 1);
  if (counter >= 1 || reading) rec.header = carried;
  bool warned = false;
  while (auto line = in.next()) {
    const std::string_view l = *line;
    if (!warned && l.back() != '\n') {
      warn_long_line();
      warned = true;
    }
    if (l[0] == '>') {
      if (!reading) {
        rec.header = trim_header(l);
        reading = true;
        continue;
      }
      rec.next_header = trim_header(l);
      rec.next_in_record = true;
      break;
    }
    if ((l.size() >= 2 && starts(l, "SQ")) || (l.size() >= 6 && starts(l, "ORIGIN"))) {
      reading = true;
      continue;
    }
    if (starts(l, "//")) {
      if (reading) break;
      continue;
    }
    if (!reading) continue;
    p.line(in, l);
  }
  if (p.len == 0) {
    if (!rec.next_in_record && in.at_end()) return std::nullopt;
    return rec;  // a record without bases
  }
  ++counter;
  rec.length = static_cast<std::uint32_t>(p.len);
  rec.gc = static_cast<double>(p.gc) / static_cast<double>(p.len);
  return rec;
}

TrainingRead read_seq_training(LineReader& in, std::uint8_t* seq, std::uint8_t* unk, bool do_mask,
                               std::vector<Mask>& masks) {
  Packer p{seq, unk, do_mask, masks};
  bool reading = false;
  bool warned = false;
  int record_starts = 0;
  auto record_start = [&] {
    if (record_starts > 0) p.linker();
    ++record_starts;
    reading = true;
  };
  while (auto line = in.next()) {
    const std::string_view l = *line;
    if (!reading && !warned && l.back() != '\n') {
      warn_long_line();
      warned = true;
    }
    if (l[0] == '>' || (l.size() > 2 && starts(l, "SQ")) || (l.size() > 6 && starts(l, "ORIGIN"))) {
      record_start();
      continue;
    }
    if (starts(l, "//")) {
      reading = false;
      continue;
    }
    if (!reading) continue;
    p.line(in, l);
  }
  if (record_starts >= 2) p.linker();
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
