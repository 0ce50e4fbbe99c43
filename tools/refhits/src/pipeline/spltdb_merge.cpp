// Part streams of a split database, read while their producers may still write them, and
// their merge into raw fragments with the template score sums.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <thread>

#include "orvan/refhits/spltdb.hpp"

namespace orvan::refhits::spltdb {

namespace {

// Both the size of each part's read buffer and the limit from which read_exact bypasses that
// buffer.
constexpr std::size_t kStreamBuffer = 1048576;
constexpr std::size_t kFragmentFlush = 1048576;

// Shared exit for records whose counts or numbers cannot be right; it throws before such a value
// is used as a size or an index.
[[noreturn]] void inconsistent() { throw base::Error("enregistrement spltdb incohérent"); }

// Writes the low byte first whatever the host's byte order: 258 becomes 2, 1, 0, 0. The cast to
// unsigned keeps the shifts well defined for negative values.
void put32(std::vector<std::uint8_t>& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  out.push_back(static_cast<std::uint8_t>(u));
  out.push_back(static_cast<std::uint8_t>(u >> 8));
  out.push_back(static_cast<std::uint8_t>(u >> 16));
  out.push_back(static_cast<std::uint8_t>(u >> 24));
}

void put_bytes(std::vector<std::uint8_t>& out, const std::uint8_t* p, std::size_t n) {
  if (n) out.insert(out.end(), p, p + n);
}

// Absolute value without signed overflow: the subtraction is done in unsigned arithmetic, so even
// the smallest int32 gives 2147483648.
std::uint32_t magnitude(std::int32_t v) {
  return v < 0 ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(v)) : static_cast<std::uint32_t>(v);
}

// The vector only grows, so after a long read it still holds old codes past a shorter one. Callers
// must take the length from seqlen, not from codes.size().
void unpack_to_vec(const CompDna& packed, std::vector<std::uint8_t>& codes) {
  if (codes.size() < std::size_t{packed.seqlen} + 1) codes.resize(std::size_t{packed.seqlen} + 1, 0);
  packed.unpack(codes.data());
}

}  // namespace

// ---- reading a growing file ----

WaitingReader::WaitingReader(std::FILE* file, std::chrono::milliseconds timeout, Probe producer_running)
    : file_(file), timeout_(timeout), running_(std::move(producer_running)) {}

// Returns as soon as some bytes arrive, so the count may be below length; callers loop for the
// rest. The deadline starts afresh on each call and so limits one wait for data, not the whole
// stream.
std::size_t WaitingReader::read(std::uint8_t* buffer, std::size_t length) {
  if (length == 0) return 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, length, file_);
    if (got > 0) return got;
    if (std::ferror(file_)) {
      // Saved first, as the later calls may change errno. The three codes tested below count as
      // passing conditions and lead to another attempt.
      const int code = errno;
      std::clearerr(file_);
      if (code != EINTR && code != EPIPE && code != EAGAIN) throw base::Error(std::strerror(code));
    } else {
      std::clearerr(file_);  // forget the end of file: the producer may write more
    }
    if (producer_done_) throw EndOfData("unexpected end of data");
    // A producer that has ended gets one more read: it may have written just before ending.
    if (running_ && !running_()) {
      producer_done_ = true;
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      throw base::Error("flux spltDB incomplet (attente de données expirée)");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Retries only while the file does not exist yet; any other open error is thrown at once. The
// caller owns the returned handle.
std::FILE* open_part_stream(const std::string& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) return f;
    if (errno != ENOENT) throw base::Error(path + ": " + std::strerror(errno));
    if (std::chrono::steady_clock::now() >= deadline)
      throw base::Error("flux spltdb " + path + " absent (attente expirée)");
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// ---- one part stream ----

SpltdbStream::SpltdbStream(std::FILE* file, std::chrono::milliseconds timeout, WaitingReader::Probe producer_running)
    : file_(file), reader_(file, timeout, std::move(producer_running)), buffer_(kStreamBuffer, 0) {}

SpltdbStream::~SpltdbStream() {
  if (file_) std::fclose(file_);
}

// The file handle passes to the new object together with the unread bytes and the header already
// read ahead, so a stream can move in mid-read without losing its place.
SpltdbStream::SpltdbStream(SpltdbStream&& o) noexcept
    : file_(o.file_),
      reader_(std::move(o.reader_)),
      buffer_(std::move(o.buffer_)),
      pos_(o.pos_),
      filled_(o.filled_),
      pending_number_(o.pending_number_),
      pending_(o.pending_),
      ended_(o.ended_) {
  // Leaves the moved-from destructor nothing to close; otherwise the handle would be closed twice.
  o.file_ = nullptr;
}

// Fills all n bytes or throws. Data running out midway surfaces as EndOfData from the reader, with
// dst then partly written.
void SpltdbStream::read_exact(void* dst, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(dst);
  while (n > 0) {
    if (pos_ == filled_) {
      // Reached only with the buffer used up, so reading straight into the destination keeps the
      // byte order of the stream and saves a copy.
      if (n >= buffer_.size()) {
        const std::size_t got = reader_.read(p, n);
        p += got;
        n -= got;
        continue;
      }
      filled_ = reader_.read(buffer_.data(), buffer_.size());
      pos_ = 0;
    }
    const std::size_t take = std::min(n, filled_ - pos_);
    std::memcpy(p, buffer_.data() + pos_, take);
    pos_ += take;
    p += take;
    n -= take;
  }
}

std::int32_t SpltdbStream::read_i32() {
  std::uint8_t b[4];
  read_exact(b, 4);
  return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                   std::uint32_t(b[3]) << 24);
}

void SpltdbStream::open() { read_header(); }

// Keeps the stream one header ahead of its body, which lets the merge compare record numbers and
// scores before consuming anything. Number -1 closes the stream and is followed by a single count,
// kept in base_count; any other number is followed by seven values.
std::int32_t SpltdbStream::read_header() {
  try {
    const std::int32_t number = read_i32();
    if (number == -1) {
      pending_ = PendingHeader{};
      pending_.base_count = read_i32();
      pending_number_ = -1;
      ended_ = true;
      return -1;
    }
    std::int32_t f[7];
    for (auto& v : f) v = read_i32();
    pending_ = PendingHeader{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
    pending_number_ = number;
  } catch (const EndOfData&) {
    // Data that runs out within a header ends the stream just as a closing header does, but with
    // the pending values reset. Inside a record's body the same exception reaches the caller
    // instead.
    pending_ = PendingHeader{};
    pending_number_ = -1;
    ended_ = true;
  }
  return pending_number_;
}

// Consumes the pending record: out[0] receives the template count and out[1] onward the template
// numbers, so out_room must cover count + 1. Returns the number of the next record, or -1 at the
// end.
std::int32_t SpltdbStream::get_ankers(std::int32_t* out, std::size_t out_room, CompDna& packer, Qseqs& header,
                                      std::int32_t& flag) {
  if (ended_) throw EndOfData("get_ankers sur un flux spltdb terminé");
  // A copy, because read_header at the end overwrites pending_.
  const PendingHeader h = pending_;
  if (h.base_count < 0 || h.word_count < 0 || h.n_count < 0 || h.template_count < 0 || h.header_len < 0) inconsistent();
  const auto bases = static_cast<std::uint32_t>(h.base_count);
  if (bases >= packer.capacity) {
    // Twice the need, rounded up to a multiple of 64, so slightly longer reads do not reallocate
    // each time. For 1000 bases: 2063 / 64 = 32, times 64 gives 2048, hence 64 words of 32 bases
    // and 2049 list entries.
    const std::uint64_t cap = (2 * std::uint64_t{bases} + 63) / 64 * 64;
    if (cap > std::numeric_limits<std::uint32_t>::max()) inconsistent();
    packer.words.assign(cap / 32, 0);
    packer.n_list.assign(cap + 1, 0);
    packer.capacity = static_cast<std::uint32_t>(cap);
  }
  const auto hl = static_cast<std::uint32_t>(h.header_len);
  if (header.size < hl) {
    header.bytes.assign(std::size_t{hl} + 1, 0);
    header.size = hl;
  }
  // The record must fit the buffers, and an N position outside the read would be written
  // past the unpacked codes.
  if (static_cast<std::uint64_t>(h.word_count) > packer.words.size() ||
      static_cast<std::uint64_t>(h.word_count) > (std::uint64_t{bases} + 31) / 32 ||
      static_cast<std::uint64_t>(h.n_count) >= packer.n_list.size() || h.n_count > h.base_count ||
      static_cast<std::uint64_t>(h.template_count) + 1 > out_room || header.bytes.size() < std::size_t{hl} + 1)
    inconsistent();
  packer.seqlen = bases;
  packer.complen = static_cast<std::uint32_t>(h.word_count);
  // Entry 0 holds the number of N positions; the positions themselves follow from entry 1.
  packer.n_list[0] = static_cast<std::uint32_t>(h.n_count);
  out[0] = h.template_count;
  header.length = hl;
  flag = h.flag;
  if (h.word_count) read_exact(packer.words.data(), 8 * std::size_t(h.word_count));
  if (h.n_count) {
    read_exact(packer.n_list.data() + 1, 4 * std::size_t(h.n_count));
    for (std::int32_t i = 1; i <= h.n_count; ++i)
      if (packer.n_list[static_cast<std::size_t>(i)] >= bases) inconsistent();
  }
  if (h.template_count) read_exact(out + 1, 4 * std::size_t(h.template_count));
  if (hl) read_exact(header.bytes.data(), hl);
  // The buffer has at least hl + 1 bytes, so the terminating zero fits even after the longest
  // header.
  header.bytes[hl] = 0;
  // Comes last because the next header starts right after this body. It may wait for the producer.
  return read_header();
}

// ---- raw fragments and fragment lines ----

void save_raw_fragment(const std::uint8_t* codes, std::int32_t base_count, const std::uint8_t* header,
                       std::int32_t header_len, std::int32_t flag, const MateView* mate, std::int32_t signed_count,
                       std::int32_t score, const std::int32_t* starts, const std::int32_t* ends,
                       std::int32_t* templates, std::vector<std::int64_t>& all_hit,
                       std::vector<std::int64_t>& unique_hit, std::vector<std::uint8_t>& out) {
  put32(out, base_count);
  put32(out, signed_count);
  // A negative score marks a record that has a mate block at its end.
  put32(out, mate ? -score : score);
  put32(out, header_len);
  put32(out, flag);
  put_bytes(out, codes, static_cast<std::size_t>(base_count));
  put_bytes(out, header, static_cast<std::size_t>(header_len));
  const std::size_t n = magnitude(signed_count);
  // The cast gives the three pointers one type, which the braced list needs. The lists are written
  // one after the other, n values each.
  for (const std::int32_t* list : {starts, ends, static_cast<const std::int32_t*>(templates)})
    for (std::size_t i = 0; i < n; ++i) put32(out, list[i]);
  if (mate) {
    put32(out, mate->base_count);
    put32(out, mate->header_len);
    put32(out, mate->flag);
    put_bytes(out, mate->codes, static_cast<std::size_t>(mate->base_count));
    put_bytes(out, mate->header, static_cast<std::size_t>(mate->header_len));
  }
  // The hit sums take the score's size and ignore its sign.
  const auto added = static_cast<std::int64_t>(magnitude(score));
  if (n == 1) {
    // Changes the caller's list after the signed number was written out. A lone template -7 with
    // score 41 is stored as -7, then becomes 7 and adds 41 to unique_hit[7] and all_hit[7]; a
    // fragment line written afterwards shows 7.
    if (templates[0] < 0) templates[0] = -templates[0];
    unique_hit[static_cast<std::size_t>(templates[0])] += added;
  }
  for (std::size_t i = 0; i < n; ++i) all_hit[magnitude(templates[i])] += added;
}

void write_frag_line(std::string& out, const std::uint8_t* codes, std::int32_t base_count, std::int32_t count,
                     std::int32_t score, const std::int32_t* starts, const std::int32_t* ends,
                     const std::int32_t* templates, const std::uint8_t* header, std::int32_t header_len) {
  if (base_count <= 0) return;
  static constexpr char kLetters[] = "ACGTN-";
  // Codes above 5 have no letter in the table and print as N.
  for (std::int32_t i = 0; i < base_count; ++i) out += codes[i] < 6 ? kLetters[codes[i]] : 'N';
  out += '\t' + std::to_string(count) + '\t' + std::to_string(score);
  for (const std::int32_t* list : {starts, ends, templates}) {
    out += '\t';
    for (std::int32_t i = 0; i < count; ++i) {
      if (i) out += ',';
      out += std::to_string(list[i]);
    }
  }
  out += '\t';
  // The name as the mapping run's fragment lines give it: the header up to its first zero byte.
  std::size_t len = 0;
  while (len < static_cast<std::size_t>(header_len) && header[len] != 0) ++len;
  out.append(reinterpret_cast<const char*>(header), len);
  out += '\n';
}

// ---- the merge ----

namespace {

// Merges by query number: each round takes the lowest pending number, keeps the parts with the
// best score for it, joins their templates under global numbers, writes one fragment and then
// clears leftover records of that number.
class Merger {
 public:
  Merger(std::vector<SpltdbStream>& streams, const MergeSettings& s, MergeOutputs& o)
      : streams_(streams), s_(s), o_(o) {
    const std::size_t T = s.lengths->size();
    // Index 0 stays unused, index 1 takes a record's count and up to 2T template numbers follow.
    // With T = 3 that is 8 entries.
    merge_.assign(2 * T + 2, 0);
    len_list_.assign(2 * T, 0);
    // Stays all zero, so every template is written with start 0 and its full length as end.
    starts_.assign(2 * T, 0);
    selection_.reserve(streams.size());
    read_ = CompDna::with_capacity(1024);
    mate_ = CompDna::with_capacity(1024);
    discard_ = CompDna::with_capacity(1024);
    codes_.assign(1024, 0);
    mate_codes_.assign(1024, 0);
    counter_ = s.verbose;
  }

  MergeSummary run() {
    for (;;) {
      select();
      if (selection_.empty()) break;
      gather();
      // A query shorter than a k-mer is not scored, but its leftover records are still drained
      // below.
      if (s_.kmer_size <= read_.seqlen && count_ > 0) score();
      if (count_ != 0) drain();
    }
    flush_fragments(true);
    if (s_.verbose && o_.progress) {
      // The counter runs one ahead of the queries scored since the last progress line, hence the
      // minus one.
      total_ += static_cast<std::uint64_t>(counter_ - 1);
      *o_.progress << "# Scored " << total_ << " query sequences.\n";
    }
    MergeSummary summary;
    summary.closing_count = streams_.front().closing_count();
    summary.scored = scored_;
    return summary;
  }

 private:
  // Consumes a record that lost (and its mate 2 record when it is mate 1 of a pair).
  void discard(std::size_t part) {
    // Must be read before get_ankers replaces the pending header. A template count of 0 announces
    // that the mate's record comes next.
    const bool has_mate = streams_[part].pending().template_count == 0;
    std::int32_t flag = 0;
    streams_[part].get_ankers(merge_.data() + 1, merge_.size() - 1, discard_, discard_header_, flag);
    if (has_mate) streams_[part].get_ankers(merge_.data() + 1, merge_.size() - 1, discard_, discard_header_, flag);
  }

  // Example: pending numbers 5, 5, 7 with scores 40, -40, 90 select the first two parts, since
  // only the size of a score is compared; the third waits for its turn. An empty selection means
  // that all streams have ended.
  void select() {
    selection_.clear();
    std::uint32_t current = std::numeric_limits<std::uint32_t>::max();
    best_magnitude_ = std::numeric_limits<std::uint32_t>::max();
    best_score_ = 0;
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      SpltdbStream& st = streams_[i];
      if (st.ended()) continue;
      const auto number = static_cast<std::uint32_t>(st.pending_number());
      const std::int32_t score = st.pending().score;
      const std::uint32_t mag = magnitude(score);
      if (number < current) {
        // Parts chosen so far have a higher number and stay unread for a later round.
        selection_.assign(1, i);
        current = number;
        best_score_ = score;
        best_magnitude_ = mag;
      } else if (number == current) {
        if (mag > best_magnitude_) {
          // The parts replaced here keep their record pending for now; drain may consume it after
          // scoring.
          selection_.assign(1, i);
          best_score_ = score;
          best_magnitude_ = mag;
        } else if (mag == best_magnitude_) {
          selection_.push_back(i);
          // Once one tied score is negative, the result stays negative; score uses this sign for
          // the template count.
          if (best_score_ >= 0) best_score_ = score;
        } else {
          discard(i);
        }
      }
    }
    current_ = current;
  }

  void gather() {
    count_ = 0;
    pair_ = false;
    for (const std::size_t part : selection_) {
      SpltdbStream& st = streams_[part];
      // The next part's count lands just behind the numbers gathered so far. The room passed on
      // shrinks with it, so the total cannot exceed 2T.
      std::int32_t* slot = merge_.data() + 1 + count_;
      const std::size_t room = merge_.size() - 1 - static_cast<std::size_t>(count_);
      st.get_ankers(slot, room, read_, read_header_, flag_);
      pair_ = false;
      if (slot[0] == 0) {
        st.get_ankers(slot, room, mate_, mate_header_, mate_flag_);
        pair_ = true;
      }
      const std::int32_t added = slot[0];
      const std::uint32_t offset = s_.part_offsets[part];
      // Each part's block starts with an entry 0 that is no template. With offsets 0, 5, 9 part 1
      // has 9 - 5 - 1 = 3 templates, and its numbers 1 to 3 become 6 to 8.
      const std::uint32_t in_part = s_.part_offsets[part + 1] - offset - 1;
      for (std::int32_t i = 0; i < added; ++i) {
        const std::int32_t t = slot[i + 1];
        const std::uint32_t m = magnitude(t);
        if (m == 0 || m > in_part) inconsistent();
        // The sign (the strand) stays with the number.
        const auto global = static_cast<std::int32_t>(m + offset);
        // Shifts the list one place down over the count. Each value is read from one place ahead,
        // so no unread entry is overwritten.
        slot[i] = t < 0 ? -global : global;
      }
      count_ += added;
    }
  }

  void score() {
    unpack_to_vec(read_, codes_);
    const std::int32_t* templates = merge_.data() + 1;
    for (std::int32_t i = 0; i < count_; ++i)
      len_list_[static_cast<std::size_t>(i)] = (*s_.lengths)[magnitude(templates[i])];
    std::int32_t signed_count = count_;
    // The count goes negative only when a best score was negative while the last template is
    // positive.
    if (best_score_ < 0 && templates[count_ - 1] > 0) signed_count = -count_;
    MateView view;
    const MateView* mate = nullptr;
    if (pair_) {
      // Unpacked even for a mate too short for the raw record, because the fragment line of the
      // pair prints it.
      unpack_to_vec(mate_, mate_codes_);
      if (mate_.seqlen >= s_.kmer_size) {
        view = MateView{mate_codes_.data(), static_cast<std::int32_t>(mate_.seqlen), mate_header_.bytes.data(),
                        static_cast<std::int32_t>(mate_header_.length), mate_flag_};
        mate = &view;
      }
    }
    // A pair scores one more than the parts' value: 40 becomes 41. This holds also when the short
    // mate is left out.
    const auto record_score = static_cast<std::int32_t>(best_magnitude_ + (pair_ ? 1u : 0u));
    save_raw_fragment(codes_.data(), static_cast<std::int32_t>(read_.seqlen), read_header_.bytes.data(),
                      static_cast<std::int32_t>(read_header_.length), flag_, mate, signed_count, record_score,
                      starts_.data(), len_list_.data(), merge_.data() + 1, o_.all_hit, o_.unique_hit, fragments_);
    flush_fragments(false);
    if (o_.frag_lines) {
      write_frag_line(*o_.frag_lines, codes_.data(), static_cast<std::int32_t>(read_.seqlen), count_,
                      static_cast<std::int32_t>(best_magnitude_), starts_.data(), len_list_.data(), templates,
                      read_header_.bytes.data(), static_cast<std::int32_t>(read_header_.length));
      if (pair_)
        write_frag_line(*o_.frag_lines, mate_codes_.data(), static_cast<std::int32_t>(mate_.seqlen), count_, 1,
                        starts_.data(), len_list_.data(), templates, mate_header_.bytes.data(),
                        static_cast<std::int32_t>(mate_header_.length));
    }
    ++scored_;
    if (s_.verbose && o_.progress && ++counter_ == 1025) {
      total_ += 1024;
      *o_.progress << "# Scored " << total_ << " query sequences.\n";
      counter_ = 1;
    }
  }

  // Depends on flag_ and pair_ from the last record gathered. merge_ serves as scratch here, so
  // this must follow score.
  void drain() {
    const auto number = static_cast<std::int32_t>(current_);
    const bool single = !pair_;
    // With bits 0x1 and 0x40 set and 0x80 clear, at most one record per stream is dropped, and one
    // with 0x80 and no templates is left in place. With 0x1 alone of the three, nothing is
    // dropped.
    const bool lone_mate1 = single && (flag_ & 0x1) && !(flag_ & 0x80) && (flag_ & 0x40);
    const bool unpaired_pair_read = single && (flag_ & 0x1) && !(flag_ & 0x80) && !(flag_ & 0x40);
    if (unpaired_pair_read) return;
    for (std::size_t i = streams_.size(); i-- > 0;) {
      SpltdbStream& st = streams_[i];
      if (lone_mate1) {
        if (!st.ended() && st.pending_number() == number &&
            !((st.pending().flag & 0x80) && st.pending().template_count == 0)) {
          std::int32_t flag = 0;
          st.get_ankers(merge_.data() + 1, merge_.size() - 1, discard_, discard_header_, flag);
        }
      } else {
        while (!st.ended() && st.pending_number() == number) {
          std::int32_t flag = 0;
          st.get_ankers(merge_.data() + 1, merge_.size() - 1, discard_, discard_header_, flag);
        }
      }
    }
  }

  // Output gathers in memory and is written when it reaches kFragmentFlush bytes, or whatever its
  // size when all is set.
  void flush_fragments(bool all) {
    if (fragments_.empty() || (!all && fragments_.size() < kFragmentFlush)) return;
    if (std::fwrite(fragments_.data(), 1, fragments_.size(), o_.fragment_file) != fragments_.size())
      throw base::Error(std::string("fragment file: ") + std::strerror(errno));
    fragments_.clear();
  }

  // These three are references: the caller's objects must outlive the merger, and the hit sums are
  // updated in them directly.
  std::vector<SpltdbStream>& streams_;
  const MergeSettings& s_;
  MergeOutputs& o_;
  std::vector<std::int32_t> merge_;
  std::vector<std::int32_t> len_list_, starts_;
  std::vector<std::size_t> selection_;
  CompDna read_, mate_, discard_;
  Qseqs read_header_, mate_header_, discard_header_;
  std::vector<std::uint8_t> codes_, mate_codes_, fragments_;
  std::int32_t flag_ = 0, mate_flag_ = 0, count_ = 0, best_score_ = 0;
  std::uint32_t best_magnitude_ = 0, current_ = 0;
  bool pair_ = false;
  std::int64_t counter_ = 0;
  std::uint64_t total_ = 0, scored_ = 0;
};

}  // namespace

// The caller must have called open() on each stream, since selection starts from the pending
// headers. One offset more than there are streams is needed, because the end of part i is read
// from entry i + 1.
MergeSummary merge_part_streams(std::vector<SpltdbStream>& streams, const MergeSettings& settings,
                                MergeOutputs& outputs) {
  if (streams.empty() || !settings.lengths || settings.part_offsets.size() != streams.size() + 1)
    throw base::Error("merge of part streams: parts and offsets disagree");
  Merger merger(streams, settings, outputs);
  return merger.run();
}

}  // namespace orvan::refhits::spltdb
