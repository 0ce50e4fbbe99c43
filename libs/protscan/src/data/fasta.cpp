// FASTA reading: malformed content is never an error; unknown characters are dropped.
#include "orvan/protscan/fasta.hpp"

#include <array>

#include "orvan/base/utf8.hpp"

namespace orvan::protscan {
namespace {

using Table = std::array<std::int8_t, 256>;

Table make_table(std::string_view letters, std::string_view codes) {
  Table t;
  t.fill(-1);
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const auto up = static_cast<unsigned char>(letters[i]);
    t[up] = static_cast<std::int8_t>(codes[i]);
    if (up >= 'A' && up <= 'Z') t[up - 'A' + 'a'] = static_cast<std::int8_t>(codes[i]);
  }
  return t;
}

const Table kProtein = [] {
  std::string codes;
  for (int i = 0; i < 26; ++i) codes.push_back(static_cast<char>(i));
  Table t = make_table("ARNDCQEGHILKMFPSTWYVBJZX*_", codes);
  for (const char c : std::string_view("OU-")) {
    t[static_cast<unsigned char>(c)] = 23;
    if (c != '-') t[static_cast<unsigned char>(c - 'A' + 'a')] = 23;
  }
  return t;
}();

const Table kNucleotide = make_table("ACGTUBDHKMNRSVWY", std::string_view("\0\1\2\3\3\4\4\4\4\4\4\4\4\4\4\4", 16));

std::string title_of(const std::vector<std::uint8_t>& line) {
  const std::string_view rest(reinterpret_cast<const char*>(line.data()) + 1, line.size() - 1);
  return std::string(base::utf8::trim(base::utf8::decode_lossy(rest)));
}

}  // namespace

std::int8_t protein_code(std::uint8_t c) { return kProtein[c]; }
std::int8_t nucleotide_code(std::uint8_t c) { return kNucleotide[c]; }

std::optional<FastaRecord> detail::FastaReader::read_record() {
  FastaRecord record;
  if (pending_title_) {
    record.title = std::move(*pending_title_);
    pending_title_.reset();
  } else {
    for (;;) {
      line_.clear();
      const bool more = file_.read_to(line_, '\n');
      if (!line_.empty() && line_[0] == '>') {
        record.title = title_of(line_);
        break;
      }
      if (!more) return std::nullopt;
    }
  }
  for (;;) {
    line_.clear();
    const bool more = file_.read_to(line_, '\n');
    if (!line_.empty() && line_[0] == '>') {
      pending_title_ = title_of(line_);
      break;
    }
    for (const std::uint8_t c : line_) {
      const std::int8_t code = code_(c);  // blanks and carriage returns are absent from the tables
      if (code >= 0) record.sequence.push_back(code);
    }
    if (!more) break;
  }
  return record;
}

std::vector<FastaRecord> FastaFile::read_all() {
  std::vector<FastaRecord> out;
  while (auto r = read_record()) out.push_back(std::move(*r));
  return out;
}

Block FastaSequenceFile::load_block(std::uint64_t max_letters) {
  Block block;
  if (max_letters == 0) return block;
  while (block.total_letters < max_letters) {
    auto record = file_.read_record();
    if (!record) break;
    ++records_read_;
    letters_read_ += record->sequence.size();
    block.push(std::move(record->sequence), std::move(record->title));
  }
  return block;
}

}  // namespace orvan::protscan
