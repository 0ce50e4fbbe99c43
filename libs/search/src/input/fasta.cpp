#include "orvan/search/input/fasta.hpp"

#include <fmt/format.h>

#include <optional>
#include <string_view>

#include "core/large_pages.hpp"
#include "db/utf8.hpp"
#include "input/large_buffer.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::search::input {
namespace {

namespace utf8 = db::utf8;

// A byte as the character it stands for (bytes above 127 as their Latin-1 character).
std::string show_byte(unsigned char b) {
  std::string s;
  if (b < 0x80) {
    s.push_back(static_cast<char>(b));
  } else {
    s.push_back(static_cast<char>(0xC0 | (b >> 6)));
    s.push_back(static_cast<char>(0x80 | (b & 0x3F)));
  }
  return s;
}

std::string position(std::uint64_t line, const std::optional<std::string>& id) {
  if (id) return fmt::format("record '{}' at line {}", *id, line);
  return fmt::format("line {}", line);
}

InputError at(std::string message, std::uint64_t line, const std::optional<std::string>& id) {
  return InputError{fmt::format("{} ({})", message, position(line, id))};
}

InputError unexpected_end(std::uint64_t line, const std::optional<std::string>& id) {
  return InputError{fmt::format("Unexpected end of input ({}).", position(line, id))};
}

Sequence start_record(std::string_view header_bytes) {
  Sequence rec;
  const std::string header = base::utf8::decode_lossy(header_bytes);
  rec.id = std::string(utf8::first_word(header));
  rec.description = std::string(utf8::trim(header));
  return rec;
}

void append(std::vector<std::uint8_t>& seq, std::string_view line) { seq.insert(seq.end(), line.begin(), line.end()); }

// From this size on, a record's room is faulted in before its letters are copied.
constexpr std::size_t kPopulatedRecordBytes = std::size_t{64} << 10;

// The text is read in place by the shared reader; each record's letters get their room once.
// What it refuses (a binary byte in a sequence line) is refused in its own words. Blanks inside a
// sequence line are no letters, as the database builder and every reader of contigs take them:
// kept, each would move every hit after it on the contig by one.
db::Result<std::vector<Sequence>, InputError> parse_fasta(std::string_view text) {
  std::vector<Sequence> records;
  base::FastxReader reader(base::view_input(text), {}, 1 << 20, {.drop_blanks = true});
  base::SeqRecord read;
  try {
    while (reader.next(read)) {
      records.push_back(start_record(read.name));
      std::vector<std::uint8_t>& seq = records.back().seq;
      seq.reserve(read.seq.size());
      search::detail::advise_large_pages(seq.data(), seq.capacity());
      // A contig's letters fill fresh pages: faulted in at once rather than one by one.
      if (seq.capacity() >= kPopulatedRecordBytes) search::detail::populate_pages(seq.data(), seq.capacity());
      append(seq, read.seq);
    }
  } catch (const base::FastxError& e) {
    return InputError{e.chain()};
  } catch (const base::JoinedLineEnds& e) {
    return InputError{e.chain()};
  }
  return records;
}

// The shared reader's account of a malformed record, in this library's words; a byte that is no
// text is its own refusal, which names the byte (there is no end of input to speak of).
InputError fastq_error(const base::FastxError& e) {
  using Kind = base::FastxError::Kind;
  if (e.kind == Kind::binary) return InputError{e.chain()};
  const auto found = [&] {
    return e.found.empty() ? std::string() : show_byte(static_cast<unsigned char>(e.found.front()));
  };
  if (e.kind == Kind::bad_header) return at(fmt::format("Expected '@' but found '{}", found()), e.line, std::nullopt);
  const std::optional<std::string> id = start_record(e.record_name).id;
  switch (e.kind) {
    case Kind::missing_plus:
      return at(fmt::format("Expected '+' separator but found '{}", found()), e.line, id);
    case Kind::length_mismatch:
      return at(fmt::format("Sequence length is {} but quality length is {}", e.sequence_length, e.quality_length),
                e.line, id);
    default:
      return unexpected_end(e.line, id);
  }
}

// Four-line records; blank lines between records are skipped.
db::Result<std::vector<Sequence>, InputError> parse_fastq(std::string_view text) {
  std::vector<Sequence> records;
  base::FastxReader reader(base::view_input(text));
  base::SeqRecord read;
  try {
    while (reader.next(read)) {
      Sequence rec = start_record(read.name);
      append(rec.seq, read.seq);
      records.push_back(std::move(rec));
    }
  } catch (const base::FastxError& e) {
    return fastq_error(e);
  } catch (const base::JoinedLineEnds& e) {
    return InputError{e.chain()};
  }
  return records;
}

}  // namespace

std::string InputError::display() const { return fmt::format("Erreur de parsing FASTA/FASTQ : {}", message); }

std::string read_text(const std::filesystem::path& path) {
  auto in = base::open_input(path);
  // Sized from the file (a plain file is then read in one go, with no copy at each doubling);
  // compressed or piped input grows from there.
  std::error_code ec;
  std::uintmax_t hint = path == "-" ? 0 : std::filesystem::file_size(path, ec);
  if (ec) hint = 0;
  std::string out;
  out.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(hint, std::uintmax_t{1} << 40)) + (1 << 16));
  search::detail::advise_large_pages(out.data(), out.capacity());
  out.resize(out.capacity());
  std::size_t size = 0;
  for (;;) {
    if (size == out.size()) out.resize(out.size() * 2);
    const std::size_t k = in->read(out.data() + size, out.size() - size);
    if (k == 0) break;
    size += k;
  }
  out.resize(size);
  return out;
}

db::Result<std::vector<Sequence>, InputError> read_fasta(const std::filesystem::path& path) {
  search::detail::LargeBuffer text;
  try {
    text = search::detail::read_large_text(path);
  } catch (const std::exception& e) {
    return InputError{fmt::format("I/O error: {}", e.what())};
  }
  return read_fasta_text(text.view());
}

db::Result<std::vector<Sequence>, InputError> read_fasta_text(std::string_view text) {
  if (text.size() < 2) return InputError{"Failed to read the first two bytes. Is the file empty?"};
  const auto first = static_cast<unsigned char>(text[0]);
  if (first == '>') return parse_fasta(text);
  if (first == '@') return parse_fastq(text);
  return InputError{fmt::format("Expected '@' or '>' at the start of the file but found '{}'.", show_byte(first))};
}

}  // namespace orvan::search::input
