// FASTA reading: malformed content is never an error; unknown characters are dropped.
#include "orvan/protscan/fasta.hpp"

#include <array>
#include <memory>
#include <span>

#include "orvan/base/fastx.hpp"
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

// The protscan file as a stream for the base reader.
class FileStream final : public base::InputStream {
 public:
  explicit FileStream(InputFile file) : file_(std::move(file)) {}
  std::size_t read(char* buffer, std::size_t n) override {
    return file_.read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer), n));
  }
  std::uint64_t raw_bytes_read() const override { return file_.position(); }

 private:
  InputFile file_;
};

}  // namespace

std::int8_t protein_code(std::uint8_t c) { return kProtein[c]; }
std::int8_t nucleotide_code(std::uint8_t c) { return kNucleotide[c]; }

struct detail::FastaReader::Lines {
  base::FastxReader reader;
  base::SeqRecord record;
};

detail::FastaReader::FastaReader(InputFile file, std::int8_t (*code)(std::uint8_t))
    : lines_(std::make_unique<Lines>(Lines{
          base::FastxReader(std::make_unique<FileStream>(std::move(file)), {}, 1 << 20, {.skip_before_header = true}),
          {}})),
      code_(code) {}
detail::FastaReader::FastaReader(FastaReader&&) noexcept = default;
detail::FastaReader& detail::FastaReader::operator=(FastaReader&&) noexcept = default;
detail::FastaReader::~FastaReader() = default;

std::optional<FastaRecord> detail::FastaReader::read_record() {
  base::SeqRecord& r = lines_->record;
  if (!lines_->reader.next(r)) return std::nullopt;
  FastaRecord record;
  record.title = std::string(base::utf8::trim(base::utf8::decode_lossy(r.name)));
  record.sequence.reserve(r.seq.size());
  for (const char c : r.seq) {
    const std::int8_t code =
        code_(static_cast<std::uint8_t>(c));  // blanks and carriage returns are absent from the tables
    if (code >= 0) record.sequence.push_back(code);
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
