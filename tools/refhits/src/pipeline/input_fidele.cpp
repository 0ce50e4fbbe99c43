#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "orvan/base/error.hpp"
#include "orvan/refhits/trim.hpp"

namespace orvan::refhits {

namespace {

// A run from one end inward: bases at or above the threshold, then the poor ones after them.
struct Segment {
  std::uint32_t count = 0;
  std::uint32_t ns = 0;
  double sum = 0;
};

}  // namespace

Trimmed trim_read(Read& read, bool has_quality, int phred_offset, const TrimOptions& o) {
  const std::uint32_t len = read.len;
  if (static_cast<std::int64_t>(len) > o.max_len) return {};
  auto& seq = read.seq;
  if (!has_quality) {
    std::uint32_t end = len;
    while (end > 0 && seq[end - 1] == 4) --end;
    std::uint32_t start = 0;
    while (start < end && seq[start] == 4) ++start;
    if (start == end) return {};
    auto kept = static_cast<std::uint32_t>(
        std::count_if(seq.begin() + start, seq.begin() + end, [](std::uint8_t c) { return c != 4; }));
    return {start, kept, end};
  }
  const auto& q = read.qual;
  const int T = phred_offset + std::max({o.min_q, o.hard_mask_q, o.end_q});
  std::uint32_t start = 0;
  while (start < len && q[start] < T) ++start;
  std::uint32_t end = len;
  while (end > start && q[end - 1] < T) --end;
  if (o.hard_mask_q == 0 && o.end_q == 0 && !o.qc_report) return {start, end - start, end};

  double S = 0;
  std::uint32_t n_count = 0;
  auto error_of = [&](std::uint32_t i) { return std::pow(10.0, (q[i] - phred_offset) * -0.1); };
  for (std::uint32_t i = start; i < end; ++i) {
    if (q[i] < phred_offset)
      throw base::Error("qualité " + std::to_string(q[i]) + " sous le phred scale " + std::to_string(phred_offset) +
                        " : le natif lit prob[] hors table ici (oracle lié : SIGSEGV sous -qc) ; refus explicite");
  }
  for (std::uint32_t i = start; i < end; ++i) {
    S += error_of(i);
    if (q[i] < o.hard_mask_q || seq[i] == 4) {
      seq[i] = 4;
      ++n_count;
    }
  }
  std::uint32_t m = end - start;
  const double g = std::pow(10.0, o.end_q * -0.1);
  auto kept = [&] { return static_cast<std::int64_t>(m) - n_count; };
  if (kept() < o.min_len || !(S > m * g)) return {start, static_cast<std::uint32_t>(kept()), end};

  // Segment from the 3' end (at end, inward) or the 5' end (at start, inward) over m bases.
  auto segment = [&](bool three_prime) {
    Segment s;
    auto at = [&](std::uint32_t i) { return three_prime ? end - 1 - i : start + i; };
    std::uint32_t i = 0;
    for (; i < m && q[at(i)] >= T; ++i) {
      s.sum += error_of(at(i));
      s.ns += seq[at(i)] == 4;
    }
    for (; i < m && q[at(i)] < T; ++i) {
      s.sum += error_of(at(i));
      s.ns += seq[at(i)] == 4;
    }
    s.count = i;
    return s;
  };
  Segment three = segment(true), five;
  for (;;) {
    // With nothing left there is no error to trim: what remains of the sum is rounding.
    if (m == 0 || !(S > m * g)) break;
    // The segment at the other end was taken over the longer stretch before this removal: where it
    // reaches past what is left it would be removed over bases already gone (past the other end of
    // the read), so it is taken again over what is left. Within it, it is the same segment.
    if (double(five.count) * three.sum > double(three.count) * five.sum) {
      end -= three.count;
      m -= three.count;
      S -= three.sum;
      n_count -= three.ns;
      three = segment(true);
      if (five.count > m) five = segment(false);
    } else {
      start += five.count;
      m -= five.count;
      S -= five.sum;
      n_count -= five.ns;
      five = segment(false);
      if (three.count > m) three = segment(true);
    }
    if (kept() < o.min_len) break;
  }
  return {start, static_cast<std::uint32_t>(std::max<std::int64_t>(kept(), 0)), end};
}

void write_fastq_record(std::FILE* out, Read& read, std::uint32_t start, std::uint32_t end, bool has_quality) {
  static constexpr char kLetters[] = "ACGTN-";
  for (std::uint32_t i = start; i < end; ++i) {
    if (read.seq[i] > 5) throw base::Error("code de base interne invalide");
    read.seq[i] = static_cast<std::uint8_t>(kLetters[read.seq[i]]);
  }
  auto put = [&](const void* p, std::size_t n) {
    if (n && std::fwrite(p, 1, n, out) != n) throw base::Error(std::string("write failed: ") + std::strerror(errno));
  };
  put(read.header.data(), read.header.size());
  put("\n", 1);
  put(read.seq.data() + start, end - start);
  if (has_quality) {
    put("\n+\n", 3);
    put(read.qual.data() + start, end - start);
  }
  put("\n", 1);
}

}  // namespace orvan::refhits
