// Writing and reading the protein database file.
#include "orvan/protscan/psdb.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "orvan/base/utf8.hpp"

namespace orvan::protscan {
namespace {

constexpr std::uint8_t kSentinel = 0xFF;
// Reserve ahead at most this many records: the count in a damaged header is not trusted.
constexpr std::uint64_t kMaxReserve = 1 << 16;

std::span<const std::uint8_t> bytes_of(const Letters& l) {
  return {reinterpret_cast<const std::uint8_t*>(l.data()), l.size()};
}
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

bool ReferenceHeader::is_valid_psdb(const ReferenceHeader& h) {
  return h.magic == kPsdbMagic && h.build >= 74 && h.db_version >= 2 && h.db_version <= 4;
}

void ReferenceHeader::write(OutputFile& out) const {
  out.write_i64(static_cast<std::int64_t>(magic));
  out.write_i32(static_cast<std::int32_t>(build));
  out.write_i32(static_cast<std::int32_t>(db_version));
  out.write_i64(static_cast<std::int64_t>(sequence_count));
  out.write_i64(static_cast<std::int64_t>(letter_count));
  out.write_i64(static_cast<std::int64_t>(seq_info_offset));
}

ReferenceHeader ReferenceHeader::read(InputFile& in) {
  ReferenceHeader h;
  h.magic = in.read_u64();
  h.build = in.read_u32();
  h.db_version = in.read_u32();
  h.sequence_count = in.read_u64();
  h.letter_count = in.read_u64();
  h.seq_info_offset = in.read_u64();
  return h;
}

void ReferenceHeader2::write(OutputFile& out) const {
  out.write_i64(static_cast<std::int64_t>(body_size));
  out.write_i64(static_cast<std::int64_t>(content_hash[0]));
  out.write_i64(static_cast<std::int64_t>(content_hash[1]));
  for (int i = 0; i < 4; ++i) out.write_i64(0);
}

ReferenceHeader2 ReferenceHeader2::read(InputFile& in) {
  ReferenceHeader2 h;
  h.body_size = in.read_u64();
  h.content_hash[0] = in.read_u64();
  h.content_hash[1] = in.read_u64();
  for (auto& r : h.reserved) r = in.read_u64();
  return h;
}

void SeqInfo::write(OutputFile& out) const {
  out.write_i64(static_cast<std::int64_t>(entry_offset));
  out.write_i32(static_cast<std::int32_t>(length));
  out.write_i32(0);
}

SeqInfo SeqInfo::read(InputFile& in) {
  SeqInfo s;
  s.entry_offset = in.read_u64();
  s.length = in.read_u32();
  in.read_u32();
  return s;
}

void Block::push(Letters letters, std::string title) {
  total_letters += letters.size();
  sequences.push_back(std::move(letters));
  titles.push_back(std::move(title));
}

std::vector<std::pair<const Letters*, const std::string*>> Block::iter() const {
  std::vector<std::pair<const Letters*, const std::string*>> out;
  const std::size_t n = std::min(sequences.size(), titles.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(&sequences[i], &titles[i]);
  return out;
}

namespace {

void check_records(const std::vector<SequenceRecord>& records) {
  // A title with a 0x00 byte would end early on reading, and a 2^32-letter sequence does not fit
  // its index record: both would corrupt the file, so they are refused up front.
  for (const auto& [letters, title] : records) {
    if (title.find('\0') != std::string::npos) {
      throw IoError(IoError::Kind::Format, "title contains a 0x00 byte: " + title.substr(0, title.find('\0')));
    }
    if (letters.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw IoError(IoError::Kind::Format, "sequence longer than 4294967295 letters: " + title);
    }
    if (std::find(letters.begin(), letters.end(), static_cast<std::int8_t>(kSentinel)) != letters.end()) {
      throw IoError(IoError::Kind::Format, "letter code 0xFF in sequence: " + title);
    }
  }
}

}  // namespace

ReferenceHeader make_db(const std::string& path, const std::vector<SequenceRecord>& records, std::uint32_t build) {
  check_records(records);
  return make_db(OutputFile::create(path, Compressor::None), records, build);
}

ReferenceHeader make_db(OutputFile out, const std::vector<SequenceRecord>& records, std::uint32_t build) {
  check_records(records);
  ReferenceHeader header;
  header.build = build;
  ReferenceHeader2 header2;
  header.write(out);
  header2.write(out);

  std::vector<SeqInfo> index;
  index.reserve(records.size() + 1);
  murmur3_protscan::Hash128 hash{0, 0};
  std::uint64_t letters_total = 0;
  const std::uint8_t sentinel = kSentinel;
  for (const auto& [letters, title] : records) {
    index.push_back({out.position(), static_cast<std::uint32_t>(letters.size())});
    out.write_all(std::span(&sentinel, 1));
    out.write_all(bytes_of(letters));
    out.write_all(std::span(&sentinel, 1));
    out.write_c_str(title);
    hash = murmur3_protscan::murmur3_x64_128_protscan(bytes_of(letters), hash);
    hash = murmur3_protscan::murmur3_x64_128_protscan(bytes_of(title), hash);
    letters_total += letters.size();
  }
  const std::uint64_t info_offset = out.position();
  index.push_back({info_offset, 0});
  for (const auto& s : index) s.write(out);

  header.sequence_count = records.size();
  header.letter_count = letters_total;
  header.seq_info_offset = info_offset;
  header2.content_hash = hash;
  out.seek(0);
  header.write(out);
  header2.write(out);
  out.close();
  return header;
}

namespace {

std::pair<ReferenceHeader, std::vector<SequenceRecord>> read_all_from(const std::string& path) {
  InputFile in = InputFile::open(path, 0);
  const ReferenceHeader header = ReferenceHeader::read(in);
  if (!ReferenceHeader::is_valid_psdb(header)) {
    throw IoError(IoError::Kind::Format, fmt::format("Invalid .psdb magic/version: magic={:#x} build={} db_version={}",
                                                     header.magic, header.build, header.db_version));
  }
  const ReferenceHeader2 header2 = ReferenceHeader2::read(in);
  std::vector<SequenceRecord> records;
  records.reserve(static_cast<std::size_t>(std::min(header.sequence_count, kMaxReserve)));
  std::vector<SeqInfo> seen;
  seen.reserve(records.capacity() + 1);
  std::vector<std::uint8_t> buffer;
  murmur3_protscan::Hash128 hash{0, 0};
  std::uint64_t letters_total = 0;
  // A cut or damaged file must never come back as shorter or altered proteins: entries must be
  // complete, and the letter count, content hash and index must all agree with what was read.
  for (std::uint64_t i = 0; i < header.sequence_count; ++i) {
    const std::uint64_t offset = in.position();
    std::uint8_t mark;
    in.read_exact(std::span(&mark, 1));
    if (mark != kSentinel) {
      throw IoError(IoError::Kind::Format, fmt::format("Expected sentinel 0xFF, got {:#x}", mark));
    }
    buffer.clear();
    if (!in.read_to(buffer, kSentinel)) throw IoError(IoError::Kind::EndOfStream);
    Letters letters(buffer.size());
    std::copy(buffer.begin(), buffer.end(), reinterpret_cast<std::uint8_t*>(letters.data()));
    hash = murmur3_protscan::murmur3_x64_128_protscan(buffer, hash);
    buffer.clear();
    if (!in.read_to(buffer, 0)) throw IoError(IoError::Kind::EndOfStream);
    std::string title(buffer.begin(), buffer.end());
    if (!base::utf8::is_valid(title)) {
      throw IoError(IoError::Kind::Format, "invalid utf-8: invalid byte sequence");
    }
    hash = murmur3_protscan::murmur3_x64_128_protscan(buffer, hash);
    letters_total += letters.size();
    seen.push_back({offset, static_cast<std::uint32_t>(letters.size())});
    records.emplace_back(std::move(letters), std::move(title));
  }
  // The second header's size field and its reserved fields carry nothing: a writer may fill them.
  if (letters_total != header.letter_count || hash != header2.content_hash) {
    throw IoError(IoError::Kind::Format, "content does not match the header (damaged file)");
  }
  if (in.position() != header.seq_info_offset) {
    throw IoError(IoError::Kind::Format, "index offset does not match the entries (damaged file)");
  }
  seen.push_back({header.seq_info_offset, 0});
  for (const auto& want : seen) {
    const std::uint64_t entry_offset = in.read_u64();
    const std::uint32_t length = in.read_u32();
    const std::uint32_t padding = in.read_u32();
    if (entry_offset != want.entry_offset || length != want.length || padding != 0) {
      throw IoError(IoError::Kind::Format, "index does not match the entries (damaged file)");
    }
  }
  // What follows the index is no part of the database (a copy padded to a block, say): not read.
  return {header, std::move(records)};
}

}  // namespace

std::pair<ReferenceHeader, std::vector<SequenceRecord>> read_all_sequences(const std::string& path) {
  try {
    return read_all_from(path);
  } catch (const IoError& e) {
    // A database is one of several files of a run (a cut one says only that its stream ended):
    // the refusal names it. One that cannot be opened is named already.
    if (e.kind() == IoError::Kind::FileOpen) throw;
    throw IoError(IoError::Kind::Format,
                  path + ": " + (e.kind() == IoError::Kind::Format ? e.payload() : std::string(e.what())));
  }
}

}  // namespace orvan::protscan
