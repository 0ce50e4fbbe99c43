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

}  // namespace

namespace detail {

// The protscan file as a stream for the base reader, which notes the first byte other than white
// space that it hands out.
class FastaFileStream final : public base::InputStream {
 public:
  explicit FastaFileStream(InputFile file) : file_(std::move(file)) {}
  std::size_t read(char* buffer, std::size_t n) override {
    n = file_.read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer), n));
    for (std::size_t i = 0; i < n && first_ < 0; ++i)
      if (const auto c = static_cast<unsigned char>(buffer[i]); c != ' ' && c != '\t' && c != '\r' && c != '\n')
        first_ = c;
    return n;
  }
  std::uint64_t raw_bytes_read() const override { return file_.position(); }
  // The first byte other than white space, or -1 when none was read yet.
  int first() const { return first_; }
  const std::string& path() const { return file_.path(); }

 private:
  InputFile file_;
  int first_ = -1;
};

}  // namespace detail

std::int8_t protein_code(std::uint8_t c) { return kProtein[c]; }
std::int8_t nucleotide_code(std::uint8_t c) { return kNucleotide[c]; }

struct detail::FastaReader::Lines {
  base::FastxReader reader;
  const FastaFileStream* stream;  // owned by the reader
  base::SeqRecord record;
  bool started = false;
};

detail::FastaReader::FastaReader(InputFile file, std::int8_t (*code)(std::uint8_t)) : code_(code) {
  auto stream = std::make_unique<FastaFileStream>(std::move(file));
  const FastaFileStream* seen = stream.get();
  std::string name = seen->path();
  lines_ = std::make_unique<Lines>(
      Lines{base::FastxReader(std::move(stream), std::move(name), 1 << 20, {.skip_before_header = true}), seen, {}});
}
detail::FastaReader::FastaReader(FastaReader&&) noexcept = default;
detail::FastaReader& detail::FastaReader::operator=(FastaReader&&) noexcept = default;
detail::FastaReader::~FastaReader() = default;

// Lines before the first header are skipped, but an input that is no FASTA at all is not read as
// one that holds no record: a FASTQ (whose quality lines may begin with '>'), binary bytes, or text
// without a header line. An empty input holds no record.
void detail::FastaReader::check_start(bool got) const {
  const int first = lines_->stream->first();
  const std::string& path = lines_->stream->path();
  if (first == '@')
    throw IoError(IoError::Kind::Format, path + ": FASTQ, not FASTA (its first record begins with '@')");
  if (const char c = static_cast<char>(first); first >= 0 && base::binary_byte(std::string_view(&c, 1)) == 0)
    throw IoError(
        IoError::Kind::Format,
        path + ": not FASTA (" + base::binary_byte_text(static_cast<unsigned char>(first)) + " before any '>' header)");
  if (!got && first >= 0) throw IoError(IoError::Kind::Format, path + ": not FASTA (no line begins with '>')");
}

std::optional<FastaRecord> detail::FastaReader::read_record() {
  base::SeqRecord& r = lines_->record;
  bool got;
  try {
    got = lines_->reader.next(r);
  } catch (const base::FastxError& e) {
    throw IoError(IoError::Kind::Format, e.what());
  }
  if (!lines_->started) {
    lines_->started = true;
    check_start(got);
  }
  if (!got) return std::nullopt;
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
