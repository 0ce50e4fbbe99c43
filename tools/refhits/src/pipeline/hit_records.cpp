/*
 * Decodes query records from a memory buffer and encodes hit records onto an output stream. Both
 * use 32-bit little-endian integers, with counts in a fixed head that sizes the arrays after it.
 * Reading advances pos one record at a time until the buffer is used up, and refills the caller's
 * CompDna and Qseqs. Every hit record passes through write_hit_record; the other writers only
 * negate the score, prepend a query number or filter the templates first. N lists and template
 * lists share one layout: element 0 is the count and the entries follow it.
 */
#include "orvan/refhits/hit_records.hpp"

#include <bit>
#include <climits>
#include <cstring>

#include "orvan/base/error.hpp"
#include "orvan/refhits/files.hpp"

namespace orvan::refhits {

namespace {

// Built byte by byte, so p needs no alignment, but four bytes must be readable there.
std::int32_t le_i32(const std::uint8_t* p) {
  std::uint32_t v =
      std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  return static_cast<std::int32_t>(v);
}

void put_i32(base::OutputStream& out, std::int32_t v) {
  std::uint32_t u = static_cast<std::uint32_t>(v);
  const char b[4] = {char(u & 0xff), char((u >> 8) & 0xff), char((u >> 16) & 0xff), char(u >> 24)};
  out.write(b, 4);
}

// Copies whole blocks; the machine is little-endian like the stream.
static_assert(std::endian::native == std::endian::little);

[[noreturn]] void internal(const char* what) { throw base::Error(what); }

}  // namespace

// Returns the header length with the sign it had in the record, or nullopt with seqlen 0 once the
// buffer is exhausted. Buffers are grown when needed and otherwise reused, so a record's content
// lasts until the next call.
std::optional<std::int32_t> MemPipe::read_query(CompDna& seq, Qseqs& header) {
  std::size_t left = size - pos;
  if (left == 0) {
    seq.seqlen = 0;
    return std::nullopt;
  }
  if (left < 16) throw base::Error("tube tronqué dans l'en-tête d'un enregistrement");
  const std::uint8_t* p = data + pos;
  std::int32_t len = le_i32(p), nwords = le_i32(p + 4), ncount = le_i32(p + 8), h = le_i32(p + 12);
  // INT32_MIN is refused because negating it below, to get the header length, would overflow.
  if (len < 0 || nwords < 0 || ncount < 0 || h == INT32_MIN) internal("enregistrement de requête malformé");
  seq.seqlen = std::uint32_t(len);
  seq.complen = std::uint32_t(nwords);
  if (seq.seqlen >= seq.capacity) {
    // Grows to about twice the need, in multiples of 64: 100 bases give (200 + 63) / 64 * 64 =
    // 256, hence 8 words and 257 N slots.
    std::uint64_t cap = (2 * std::uint64_t(seq.seqlen) + 63) / 64 * 64;
    seq.capacity = static_cast<std::uint32_t>(cap);
    seq.words.assign(cap / 32, 0);
    seq.n_list.assign(cap + 1, 0);
  }
  // The buffers were sized from the sequence length alone, so the record's own counts must fit
  // them before anything is copied; the extra one is slot 0, which holds the count.
  if (seq.complen > seq.words.size() || std::size_t(ncount) + 1 > seq.n_list.size())
    internal("enregistrement de requête malformé");
  seq.n_list[0] = std::uint32_t(ncount);
  std::uint32_t hlen = static_cast<std::uint32_t>(h < 0 ? -h : h);
  if (hlen >= header.size) {
    header.bytes.assign(2 * std::size_t{hlen} + 1, 0);
    header.size = 2 * hlen;
  }
  header.length = hlen;

  std::size_t body = 8 * std::size_t(seq.complen) + 4 * std::size_t(ncount) + hlen;
  // The subtraction cannot wrap, since at least 16 bytes were required above. Moving pos to the
  // end makes a later call report the end instead of decoding the same broken record again.
  if (left - 16 < body) {
    pos = size;
    throw base::Error(kShortRead);
  }
  p += 16;
  std::memcpy(seq.words.data(), p, 8 * std::size_t(seq.complen));
  p += 8 * std::size_t(seq.complen);
  if (ncount > 0) std::memcpy(seq.n_list.data() + 1, p, 4 * std::size_t(ncount));
  p += 4 * std::size_t(ncount);
  if (hlen) std::memcpy(header.bytes.data(), p, hlen);
  pos += 16 + body;
  return h;
}

// A template count of zero or less is still written in the head, but no template entries follow
// it.
void write_hit_record(base::OutputStream& out, TemplateList templates, const CompDna& read, std::int32_t score,
                      const Qseqs& header, std::int32_t flag) {
  if (!templates || read.n_list.empty()) internal("liste de patrons ou liste de N absente");
  std::int32_t m = templates[0];
  std::uint32_t c = read.n_list[0];
  std::int32_t head[7] = {std::int32_t(read.seqlen),
                          std::int32_t(read.complen),
                          std::int32_t(c),
                          score,
                          m,
                          std::int32_t(header.length),
                          flag};
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  out.write(reinterpret_cast<const char*>(read.words.data()), 8 * std::size_t(read.complen));
  if (c) out.write(reinterpret_cast<const char*>(read.n_list.data() + 1), 4 * std::size_t(c));
  if (m > 0) out.write(reinterpret_cast<const char*>(templates + 1), 4 * std::size_t(m));
  if (header.length) out.write(reinterpret_cast<const char*>(header.bytes.data()), header.length);
}

void write_hit_record_signed(base::OutputStream& out, bool negate, TemplateList templates, const CompDna& read,
                             std::int32_t score, const Qseqs& header, std::int32_t flag) {
  // Only positive scores change sign: 37 becomes -37, while 0 and -5 stay as they are.
  write_hit_record(out, templates, read, negate && score > 0 ? -score : score, header, flag);
}

void SplitDbSink::write(TemplateList templates, const CompDna& read, std::int32_t score, const Qseqs& header,
                        std::int32_t flag) {
  put_i32(out, query_count);
  write_hit_record_signed(out, negate, templates, read, score, header, flag);
}

// Closes the stream with the negated query count, so 250 queries end it with -250.
void write_hit_stream_end(base::OutputStream& out, std::int32_t queries) { put_i32(out, -queries); }

void write_split_stream_end(base::OutputStream& out, std::int32_t queries) {
  // This -1 stands where SplitDbSink::write puts a record's query number; ten queries end the
  // stream with -1, 9.
  put_i32(out, -1);
  put_i32(out, queries - 1);
}

// Returns true when the filter left no template and nothing was written, false once the record is
// out.
bool SparseSink::write_single(TemplateList templates, const CompDna& read, std::int32_t score, const Qseqs& header,
                              std::int32_t flag) {
  if (!filter_on) {
    write_hit_record_signed(out, negate, templates, read, score, header, flag);
    return false;
  }
  if (!filter) internal("filtre de patrons absent");
  std::vector<std::int32_t> kept = filter(templates, filter_value);
  if (kept.empty() || kept[0] == 0) return true;
  write_hit_record_signed(out, negate, kept.data(), read, score, header, flag);
  return false;
}

bool SparseSink::write_pair(TemplateList templates, const CompDna& first, std::int32_t first_score,
                            const Qseqs& first_header, const CompDna& mate, std::int32_t mate_score,
                            const Qseqs& mate_header, std::int32_t first_flag, std::int32_t mate_flag) {
  // Declared outside the block because templates may point into it until the second record is
  // written.
  std::vector<std::int32_t> kept;
  if (filter_on) {
    if (!filter) internal("filtre de patrons absent");
    kept = filter(templates, filter_value);
    if (kept.empty() || kept[0] == 0) return true;
    templates = kept.data();
  }
  // The first read carries an empty template list, so the pair's templates appear once, in the
  // mate's record.
  const std::int32_t none[1] = {0};
  write_hit_record_signed(out, negate, none, first, first_score, first_header, first_flag);
  write_hit_record_signed(out, negate, templates, mate, mate_score, mate_header, mate_flag);
  return false;
}

}  // namespace orvan::refhits
