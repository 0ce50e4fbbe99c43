// Writing and reading the binary alignment archive.
#include "orvan/protscan/psa.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "run/text_input.hpp"

namespace orvan::protscan {
namespace {

// Turns search results into a little-endian binary archive and parses such an archive back into
// memory. Writing starts with init_psa, which puts out provisional headers. Each query is then
// built in a byte buffer: the query part first, its alignments after it, and finish_query_record
// last to fill in the size. Getting those buffers into the file is left to the caller. finish_psa
// closes the alignments, adds the subject tables and rewrites the second header with the final
// sizes. read_psa walks the same layout through bounds-checked cursors, so a change in field order
// has to be made on both sides.
template <class T>
void append_le(std::vector<std::uint8_t>& buf, T value) {
  std::uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // the build targets little-endian machines only
  buf.insert(buf.end(), bytes, bytes + sizeof(T));
}

// Class 0 means one byte, 1 means two and 2 means four: 255 gives 0, 256 gives 1, 65536 gives 2. A
// negative value also gives 0, which fits the zero that write_hsp_record stores in its place.
std::uint8_t size_class(std::int32_t v) { return v < 256 ? 0 : v < 65536 ? 1 : 2; }

// Transcript letters are stored one above their column code so that the zero byte only ever ends
// a transcript and a reader can find that end.
std::uint8_t transcript_code(std::uint8_t letter) {
  switch (letter) {
    case 'X':
      return 2;
    case 'I':
      return 3;
    case 'D':
      return 4;
    // 'M' lands here, and so does any letter not listed above, which therefore reads back as 'M'.
    default:
      return 1;
  }
}

// Indexed by the stored code, so the order must mirror transcript_code. Slot 0 only keeps the
// letters in step, since a zero ends the transcript before it is looked up.
constexpr char kTranscriptLetters[] = {'\0', 'M', 'X', 'I', 'D'};

}  // namespace

void DaaHeader1::write(OutputFile& out) const {
  std::vector<std::uint8_t> buf;
  append_le(buf, magic_number);
  append_le(buf, version);
  out.write_all(buf);
}

DaaHeader2 DaaHeader2::with_alignment_params(std::uint64_t db_sequence_count, std::uint64_t db_letter_count,
                                             std::int32_t gap_open, std::int32_t gap_extend, std::int32_t reward,
                                             std::int32_t penalty, double k, double lambda, double evalue,
                                             std::string_view matrix, std::int32_t mode) {
  DaaHeader2 h;
  h.db_sequence_count = db_sequence_count;
  h.db_letter_count = db_letter_count;
  h.gap_open = gap_open;
  h.gap_extend = gap_extend;
  h.reward = reward;
  h.penalty = penalty;
  h.k = k;
  h.lambda = lambda;
  h.evalue = evalue;
  h.mode = mode;
  // At most 15 characters are copied, so a longer name is cut and the last byte of the 16-byte
  // field keeps its default.
  std::memcpy(h.score_matrix.data(), matrix.data(), std::min<std::size_t>(matrix.size(), 15));
  h.block_types[0] = 1;
  h.block_types[1] = 2;
  h.block_types[2] = 3;
  return h;
}

// The order here is the file layout, and read_psa reads the fields in the same sequence. Counters
// take 48 bytes, settings 32, doubles 32 and the matrix name 16, so the block sizes start 128
// bytes into this header.
void DaaHeader2::write(OutputFile& out) const {
  std::vector<std::uint8_t> buf;
  buf.reserve(2432);
  for (const std::uint64_t v :
       {build_number, db_sequence_count, db_sequences_used, db_letter_count, flags, query_record_count})
    append_le(buf, v);
  for (const std::int32_t v : {mode, gap_open, gap_extend, reward, penalty, reserved_1, reserved_2, reserved_3})
    append_le(buf, v);
  for (const double v : {k, lambda, evalue, reserved_4}) append_le(buf, v);
  buf.insert(buf.end(), score_matrix.begin(), score_matrix.end());
  for (const std::uint64_t v : block_sizes) append_le(buf, v);
  buf.insert(buf.end(), block_types.begin(), block_types.end());
  out.write_all(buf);
}

namespace psa {

// Both headers go out with default values to hold their place. The second is overwritten by
// finish_psa once the counts and block sizes are known.
void init_psa(OutputFile& out) {
  DaaHeader1{}.write(out);
  DaaHeader2{}.write(out);
}

// Packs five bits per residue, lowest bits first. Codes 1 and 9 combine to 1 + 9 * 32 = 289,
// stored as the bytes 0x21 and 0x01; unpack reverses this.
std::vector<std::uint8_t> pack_aa_sequence(std::span<const std::int8_t> residues) {
  std::vector<std::uint8_t> out;
  out.reserve((residues.size() * 5 + 7) / 8);
  unsigned bits = 0, filled = 0;
  for (const std::int8_t r : residues) {
    // The mask keeps a negative or larger code from spilling into its neighbours. At most 7 bits
    // are pending here, so adding 5 never completes more than one byte.
    bits |= (static_cast<unsigned>(r) & 0x1f) << filled;
    filled += 5;
    if (filled >= 8) {
      out.push_back(static_cast<std::uint8_t>(bits & 0xff));
      bits >>= 8;
      filled -= 8;
    }
  }
  if (filled > 0) out.push_back(static_cast<std::uint8_t>(bits & 0xff));
  return out;
}

// Appends the query part of a record and returns the offset of its size field, which holds 0 until
// finish_query_record gets that offset back. Alignments for this query must be appended in
// between. An offset stays valid when the vector grows, where a pointer would not.
std::size_t write_query_record(std::vector<std::uint8_t>& buf, std::string_view title,
                               std::span<const std::int8_t> residues, std::uint8_t flag) {
  const std::size_t start = buf.size();
  append_le<std::uint32_t>(buf, 0);
  append_le(buf, static_cast<std::uint32_t>(residues.size()));
  const std::string name = first_word(std::string(title));
  buf.insert(buf.end(), name.begin(), name.end());
  buf.push_back(0);
  buf.push_back(flag);
  const auto packed = pack_aa_sequence(residues);
  buf.insert(buf.end(), packed.begin(), packed.end());
  return start;
}

// The class must be the one recorded in the segment flag, because the reader takes the width from
// there. A value too large for its class loses its high bits.
void write_packed_u32(std::vector<std::uint8_t>& buf, std::uint32_t value, std::uint8_t size_class) {
  if (size_class == 0)
    buf.push_back(static_cast<std::uint8_t>(value));
  else if (size_class == 1)
    append_le(buf, static_cast<std::uint16_t>(value));
  else
    append_le(buf, value);
}

// Two bits each hold the size class of the score, query start and subject start, from the low end
// up. Score 300, query start 5 and subject start 70000 give 1 | 0 << 2 | 2 << 4 = 0x21. Classes
// stop at 2, so no field runs into the next.
std::uint8_t get_segment_flag(const Hsp& hsp, std::int32_t frame, bool high_bit) {
  return static_cast<std::uint8_t>(size_class(hsp.score) | size_class(hsp.query_range.begin) << 2 |
                                   size_class(hsp.subject_range.begin) << 4 | (frame > 2 ? 0x40 : 0) |
                                   (high_bit ? 0x80 : 0));
}

void write_hsp_record(std::vector<std::uint8_t>& buf, const Hsp& hsp, std::uint32_t subject, std::int32_t frame) {
  append_le(buf, subject);
  buf.push_back(get_segment_flag(hsp, frame, false));
  // Same order as the classes in the flag. Range ends are not stored, only the starts and the
  // transcript that leads on from them.
  for (const std::int32_t v : {hsp.score, hsp.query_range.begin, hsp.subject_range.begin})
    write_packed_u32(buf, v < 0 ? 0 : static_cast<std::uint32_t>(v), size_class(v));
  for (const std::uint8_t letter : hsp.transcript) buf.push_back(transcript_code(letter));
  buf.push_back(0);
}

std::size_t finish_query_record(std::vector<std::uint8_t>& buf, std::size_t start) {
  // The first test must come before the subtraction, which would wrap around for a start beyond
  // the buffer.
  if (start > buf.size() || buf.size() - start < 4)
    throw base::Error("query record start " + std::to_string(start) + " lies past the buffer");
  // The stored size leaves out its own four bytes: with start 100 and a buffer of 150 bytes it is
  // 46, and 104 is returned.
  const auto size = static_cast<std::uint32_t>(buf.size() - start - 4);
  std::memcpy(buf.data() + start, &size, 4);
  return start + 4;
}

void finish_psa(OutputFile& out, DaaHeader2& header, std::span<const std::string> subject_names,
                std::span<const std::int32_t> subject_lengths, std::uint64_t query_records) {
  // A zero where the next record size would stand marks the end of the alignments. It counts
  // towards the first block, so an archive without queries has a block of 4 bytes, the least
  // read_psa accepts.
  out.write_i32(0);
  header.block_sizes[0] = out.position() - kPsaAlignmentsOffset;
  header.db_sequences_used = subject_names.size();
  header.query_record_count = query_records;
  std::uint64_t names_size = 0;
  for (const std::string& name : subject_names) {
    out.write_c_str(name);
    names_size += name.size() + 1;
  }
  header.block_sizes[1] = names_size;
  for (const std::int32_t len : subject_lengths) out.write_i32(len);
  header.block_sizes[2] = 4 * subject_lengths.size();
  // Skips the 16 bytes of the first header, which stay as init_psa wrote them. The output position
  // ends up inside the file afterwards, so this has to be the last write.
  out.seek(16);
  header.write(out);
}

}  // namespace psa

namespace {

// Reads forward through one range of a byte vector that it refers to but does not own, so the
// vector must outlive it. The range must lie inside the vector, since later checks compare against
// its end only.
class Cursor {
 public:
  Cursor(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end)
      : bytes_(bytes), pos_(begin), end_(end) {}
  bool done() const { return pos_ >= end_; }
  std::size_t pos() const { return pos_; }
  template <class T>
  T read() {
    need(sizeof(T));
    T v;
    std::memcpy(&v, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::uint32_t read_packed(unsigned cls) {
    if (cls == 0) return read<std::uint8_t>();
    if (cls == 1) return read<std::uint16_t>();
    if (cls == 2) return read<std::uint32_t>();
    // Two bits can also hold 3, a class size_class never produces.
    throw IoError(IoError::Kind::Format, "archive: bad size class");
  }
  std::string read_c_str() {
    const auto* begin = bytes_.data() + pos_;
    const auto* stop = std::find(begin, bytes_.data() + end_, std::uint8_t{0});
    if (stop == bytes_.data() + end_) throw IoError(IoError::Kind::Format, "archive: unterminated text");
    std::string s(begin, stop);
    pos_ += s.size() + 1;
    return s;
  }
  std::span<const std::uint8_t> take(std::size_t n) {
    need(n);
    const std::span<const std::uint8_t> s(bytes_.data() + pos_, n);
    pos_ += n;
    return s;
  }

 private:
  void need(std::size_t n) const {
    // Comparing with what is left, instead of adding n to the position, keeps a huge n from
    // overflowing past the check.
    if (end_ - pos_ < n) throw IoError(IoError::Kind::Format, "archive: truncated record");
  }
  const std::vector<std::uint8_t>& bytes_;
  std::size_t pos_, end_;
};

std::vector<std::int8_t> unpack(std::span<const std::uint8_t> packed, std::size_t length) {
  std::vector<std::int8_t> out(length);
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t bit = i * 5;
    unsigned v = packed[bit / 8];
    // A residue may straddle two bytes, so the next one is joined on top where it exists. The last
    // residue can end in the final byte, with nothing after it to read.
    if (bit / 8 + 1 < packed.size()) v |= static_cast<unsigned>(packed[bit / 8 + 1]) << 8;
    out[i] = static_cast<std::int8_t>((v >> (bit % 8)) & 0x1f);
  }
  return out;
}

}  // namespace

PsaArchive read_psa(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError(IoError::Kind::FileOpen, path + ": " + std::strerror(errno));
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() < kPsaAlignmentsOffset) throw IoError(IoError::Kind::Format, "archive: shorter than its headers");
  Cursor head(bytes, 0, kPsaAlignmentsOffset);
  if (head.read<std::uint64_t>() != kPsaMagic) throw IoError(IoError::Kind::Format, "archive: wrong magic number");
  if (head.read<std::uint64_t>() != 1) throw IoError(IoError::Kind::Format, "archive: unknown version");
  PsaArchive a;
  DaaHeader2& h = a.header;
  for (std::uint64_t* f : {&h.build_number, &h.db_sequence_count, &h.db_sequences_used, &h.db_letter_count, &h.flags,
                           &h.query_record_count})
    *f = head.read<std::uint64_t>();
  for (std::int32_t* f :
       {&h.mode, &h.gap_open, &h.gap_extend, &h.reward, &h.penalty, &h.reserved_1, &h.reserved_2, &h.reserved_3})
    *f = head.read<std::int32_t>();
  for (double* f : {&h.k, &h.lambda, &h.evalue, &h.reserved_4}) *f = head.read<double>();
  const auto matrix = head.take(16);
  std::copy(matrix.begin(), matrix.end(), h.score_matrix.begin());
  for (auto& s : h.block_sizes) s = head.read<std::uint64_t>();
  const auto types = head.take(256);
  std::copy(types.begin(), types.end(), h.block_types.begin());

  const std::uint64_t body = bytes.size() - kPsaAlignmentsOffset;
  // The tests run in this order so that no subtraction wraps: each size is known to fit before it
  // is taken off the rest. The three blocks must fill the body exactly, as 60, 20 and 20 fill 100
  // bytes.
  if (h.block_sizes[0] < 4 || h.block_sizes[0] > body || h.block_sizes[1] > body - h.block_sizes[0] ||
      h.block_sizes[2] != body - h.block_sizes[0] - h.block_sizes[1] || h.block_sizes[2] % 4 != 0)
    throw IoError(IoError::Kind::Format, "archive: block sizes do not match the file (unfinished archive?)");
  const std::size_t align_end = kPsaAlignmentsOffset + h.block_sizes[0];
  // Stops four bytes early so that the end mark is not taken for a record size; it is checked
  // after the loop.
  Cursor c(bytes, kPsaAlignmentsOffset, align_end - 4);
  while (!c.done()) {
    const std::uint32_t size = c.read<std::uint32_t>();
    if (size > align_end - 4 - c.pos()) throw IoError(IoError::Kind::Format, "archive: query record overruns");
    // The record gets a cursor of its own, so damaged contents raise an error instead of reading
    // into the next record.
    Cursor r(bytes, c.pos(), c.pos() + size);
    c.take(size);
    PsaQuery q;
    const std::uint32_t length = r.read<std::uint32_t>();
    q.name = r.read_c_str();
    q.flag = r.read<std::uint8_t>();
    // take runs before unpack allocates anything, so a length the record cannot hold is refused
    // first.
    q.residues = unpack(r.take((std::size_t{length} * 5 + 7) / 8), length);
    // No count of alignments is stored; they simply run to the end of the record.
    while (!r.done()) {
      PsaAlignment al;
      al.subject = r.read<std::uint32_t>();
      al.flag = r.read<std::uint8_t>();
      al.score = r.read_packed(al.flag & 3);
      al.query_begin = r.read_packed((al.flag >> 2) & 3);
      al.subject_begin = r.read_packed((al.flag >> 4) & 3);
      for (std::uint8_t code; (code = r.read<std::uint8_t>()) != 0;) {
        if (code >= sizeof kTranscriptLetters) throw IoError(IoError::Kind::Format, "archive: bad transcript code");
        al.transcript.push_back(kTranscriptLetters[code]);
      }
      q.alignments.push_back(std::move(al));
    }
    a.queries.push_back(std::move(q));
  }
  if (Cursor(bytes, align_end - 4, align_end).read<std::int32_t>() != 0)
    throw IoError(IoError::Kind::Format, "archive: missing end of the alignments");
  if (a.queries.size() != h.query_record_count)
    throw IoError(IoError::Kind::Format, "archive: query count differs from its header");
  Cursor names(bytes, align_end, align_end + h.block_sizes[1]);
  while (!names.done()) a.subject_names.push_back(names.read_c_str());
  Cursor lengths(bytes, align_end + h.block_sizes[1], bytes.size());
  while (!lengths.done()) a.subject_lengths.push_back(lengths.read<std::int32_t>());
  return a;
}

}  // namespace orvan::protscan
