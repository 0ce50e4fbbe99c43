/*
 * Assigns raw fragments to one of their candidate templates and writes them out in batches grouped
 * by template. FragmentReader decodes the raw stream, run chooses with best_template or
 * pick_random_template, and write_batch stores the entries that VozarevoReader hands back template
 * by template. Version 2 reads the raw stream three times, the first two passes serving to adjust
 * the unique totals that weight the last one.
 */
#include "orvan/refhits/vozarevo.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "../utils/raw_read.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/refhits/align.hpp"
#include "orvan/refhits/significance.hpp"

namespace orvan::refhits::vozarevo {
namespace {

using orvan::base::Error;

// Reads up to n bytes, repeating short and interrupted reads; returns the count read.
using raw_read::le32;
using raw_read::read_exact;
using raw_read::read_some;

std::vector<std::int32_t> read_i32_list(std::FILE* f, std::size_t n) {
  std::vector<std::uint8_t> raw(4 * n);
  read_exact(f, raw.data(), raw.size());
  std::vector<std::int32_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = le32(raw.data() + 4 * i);
  return v;
}

void put32(std::FILE* f, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                             static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
  if (std::fwrite(b, 1, 4, f) != 4) throw Error(std::string("write error: ") + std::strerror(errno));
}

void put_bytes(std::FILE* f, const std::uint8_t* p, std::size_t n) {
  if (n && std::fwrite(p, 1, n, f) != n) throw Error(std::string("write error: ") + std::strerror(errno));
}

void rewind_file(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_SET) != 0) throw Error(std::string("rewind: ") + std::strerror(errno));
}

// One batch record: buf holds the len sequence codes followed directly by the header_len header
// bytes. A mate is an entry of its own.
struct AssignmentEntry {
  std::vector<std::uint8_t> buf;
  std::int32_t len, count, score, start, end, header_len, flag;
};

// Templates go out in ascending order, which VozarevoReader::next_fragment needs to stop at the
// first higher number; within a template the last entry added comes first. A record is eight
// 32-bit values, then the codes and the header.
void write_batch(std::vector<std::vector<AssignmentEntry>>& lists, std::FILE* out) {
  for (std::size_t t = 0; t < lists.size(); ++t) {
    auto& list = lists[t];
    for (auto e = list.rbegin(); e != list.rend(); ++e) {
      put32(out, static_cast<std::int32_t>(t));
      for (std::int32_t v : {e->len, e->count, e->score, e->start, e->end, e->header_len, e->flag}) put32(out, v);
      put_bytes(out, e->buf.data(), e->buf.size());
    }
    std::vector<AssignmentEntry>().swap(list);
  }
  put32(out, -1);
  if (std::fflush(out) != 0) throw Error(std::string("write error: ") + std::strerror(errno));
}

}  // namespace

// Returns false at the end of the stream or at a zero length. When has_mate is false the mate
// fields keep what an earlier record left there, so has_mate must be checked first.
bool FragmentReader::next(RawFragment& r) {
  std::uint8_t head[20];
  const std::size_t got = read_some(f_, head, 20);
  if (got == 0) return false;
  if (got < 4) throw Error("truncated raw fragment header");
  r.len = le32(head);
  // Tested before the 20-byte check because the end marker may be just these 4 bytes.
  if (r.len == 0) return false;
  if (got < 20) throw Error("truncated raw fragment header");
  r.count = le32(head + 4);
  r.score = le32(head + 8);
  r.header_len = le32(head + 12);
  r.flag = le32(head + 16);
  if (r.len < 0 || r.header_len < 0) throw Error("invalid raw fragment dimensions");
  r.buf.resize(static_cast<std::size_t>(r.len) + r.header_len);
  read_exact(f_, r.buf.data(), r.buf.size());
  const std::size_t n = r.n();
  r.start = read_i32_list(f_, n);
  r.end = read_i32_list(f_, n);
  r.templates = read_i32_list(f_, n);
  // Keeps the first candidate of the latest record that had one; a record without candidates
  // leaves it alone, and best_template can then fall back on it.
  if (n != 0) memo = Memo{true, r.templates[0], r.start[0], r.end[0]};
  // The sign of the score only tells that a mate follows, hence the abs wherever run uses it.
  r.has_mate = r.score < 0;
  if (r.has_mate) {
    std::uint8_t m[12];
    read_exact(f_, m, 12);
    r.mate_len = le32(m);
    r.mate_header_len = le32(m + 4);
    r.mate_flag = le32(m + 8);
    if (r.mate_len < 0 || r.mate_header_len < 0) throw Error("invalid mate dimensions");
    r.mate_buf.resize(static_cast<std::size_t>(r.mate_len) + r.mate_header_len);
    read_exact(f_, r.mate_buf.data(), r.mate_buf.size());
  }
  return true;
}

// Compares candidates by alignment total and by total per base, length_corrected deciding which
// comes first. Totals of 900 over length 1000 and 1000 over length 2000 give the first candidate
// when corrected (0.9 against 0.5), the second otherwise. Template numbers are signed by strand,
// so the tables are indexed by their absolute value.
Pick best_template(const RawFragment& r, const Memo& memo, const std::vector<std::int64_t>& align_totals,
                   const std::vector<std::int64_t>& unique_totals, const std::vector<std::uint32_t>& lengths,
                   bool length_corrected, bool full_unique, bool zero_start) {
  const std::size_t n = r.n();
  if (n == 1) return {r.templates[0], r.start[0], r.end[0]};
  if (n == 0) {
    if (zero_start || !memo.set) return {};
    return {memo.t, memo.start, memo.end};
  }
  // With zero_start, t stays 0 when every candidate's totals are 0, and run then drops the
  // fragment.
  Pick best{zero_start ? 0 : -1, 0, 0};
  std::int32_t best_score = 0;
  double best_ratio = 0;
  std::int64_t best_unique = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t t = r.templates[i];
    const std::size_t u = static_cast<std::size_t>(std::abs(t));
    const auto a = static_cast<std::uint64_t>(align_totals[u]);
    const double ratio = static_cast<double>(a) / lengths[u];
    const auto uniq = static_cast<std::uint64_t>(unique_totals[u]);
    const auto bs = static_cast<std::uint64_t>(static_cast<std::int64_t>(best_score));
    int cmp;  // 1 wins, -1 loses, 0 tie rule
    auto by_score = [&] { return a > bs ? 1 : a < bs ? -1 : 0; };
    if (length_corrected) {
      cmp = ratio > best_ratio ? 1 : ratio < best_ratio ? -1 : by_score();
    } else {
      cmp = by_score();
      if (cmp == 0) cmp = ratio > best_ratio ? 1 : ratio < best_ratio ? -1 : 0;
    }
    if (cmp == 0) {
      const auto bu = static_cast<std::uint64_t>(best_unique);
      // Last ties go to the higher unique total, then to the lower template number.
      cmp = uniq > bu ? 1 : (uniq == bu && std::abs(t) < std::abs(best.t)) ? 1 : -1;
    }
    if (cmp > 0) {
      best = {t, r.start[i], r.end[i]};
      best_score = static_cast<std::int32_t>(a);
      best_ratio = ratio;
      best_unique = full_unique ? static_cast<std::int64_t>(uniq) : static_cast<std::int32_t>(uniq);
    }
  }
  return best;
}

// Draws a candidate with a chance proportional to its unique total. The seed comes from the read's
// own codes, so the same read and totals give the same choice on every run. When nothing is
// returned, run falls back to best_template.
std::optional<Pick> pick_random_template(const RawFragment& r, const std::vector<std::int64_t>& unique_totals) {
  const std::size_t n = r.n();
  std::uint32_t w = 0;
  for (std::size_t i = n; i-- > 0;) w += static_cast<std::uint32_t>(unique_totals[std::abs(r.templates[i])]);
  const auto W = static_cast<std::int32_t>(w);
  if (W == 0 || r.len < 16) return std::nullopt;
  const std::uint8_t* c = r.buf.data();
  const std::int32_t L = r.len;
  std::uint32_t s = c[0];
  // Mixes in the first seven and last seven codes; the 16-code minimum keeps the two ends apart
  // and the indexes in range.
  for (int i = 0; i < 7; ++i) s = (s << 4) | (std::uint32_t(c[i]) << 2) | c[L - 1 - i];
  auto si = static_cast<std::int32_t>(s);
  // One step of the Park-Miller generator in Schrage's form, which gets 16807 * si modulo
  // 2147483647 without overflowing 32 bits.
  si = 16807 * (si % 127773) - 2836 * (si / 127773);
  if (si <= 0) si += 2147483647;
  const double x = W * (si / 2147483647.0);
  std::int64_t xi;
  if (std::isnan(x))
    xi = 0;
  else if (x > 9.223372036854775e18)
    xi = std::numeric_limits<std::int64_t>::max();
  else
    xi = static_cast<std::int64_t>(x);
  const std::uint64_t threshold = static_cast<std::uint32_t>(xi);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += static_cast<std::uint64_t>(unique_totals[std::abs(r.templates[i])]);
    // Totals 3 and 1 give W = 4: a draw of 0.5 sets the threshold to 2, which the first sum, 3,
    // exceeds; a draw of 0.8 sets it to 3, so the second candidate is taken.
    if (sum > threshold) return Pick{r.templates[i], r.start[i], r.end[i]};
  }
  return std::nullopt;
}

// Returns the number of batches appended. The tallies and, in version 2, unique_totals are changed
// in place.
std::size_t run(std::FILE* raw, std::size_t N, const Settings& cfg, std::vector<std::int64_t>& align_totals,
                std::vector<std::int64_t>& unique_totals, const std::vector<std::uint32_t>& lengths, Tallies& tallies,
                std::vector<File>& batches, const std::function<File()>& new_temp) {
  if (cfg.version == 0) return 0;
  const long origin = std::ftell(raw);
  auto rewind_raw = [&] {
    if (std::fseek(raw, origin < 0 ? 0 : origin, SEEK_SET) != 0)
      throw Error(std::string("rewind: ") + std::strerror(errno));
  };
  RawFragment rec;
  if (cfg.version == 2) {
    FragmentReader first(raw);
    while (first.next(rec)) {
      const Pick p =
          best_template(rec, first.memo, align_totals, unique_totals, lengths, cfg.length_corrected, true, false);
      tallies.assigned[std::abs(p.t)] += static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(rec.score)));
    }
    rewind_raw();
    std::uint64_t S = 0, lambda = 0;
    for (std::size_t i = 1; i < N; ++i) S += tallies.assigned[i], lambda += lengths[i];
    for (std::size_t i = N < 2 ? 0 : N - 1; i >= 1; --i) {
      const auto g32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(tallies.assigned[i]));
      if (g32 == 0) continue;
      const double g = g32, len = lengths[i];
      const double rest = static_cast<double>(lambda) - len;
      // The expected score is the other templates' total scaled by length. S = 300, g = 200, len =
      // 1000 and lambda = 3000 give e = 100 * 1000 / 2000 = 50 and q = 150 / 250 * 150 = 90.
      const double e = (static_cast<double>(S) - g) * (rest == 0 ? 1.0 : len / rest);
      const double q = (g - e) / (e + g) * (g - e);
      const bool significant = cfg.p_value >= chi_square_tail(q);
      // q is squared, so it is also large for a score far below the expected one; g > e rules that
      // case out.
      const bool stays = cfg.both_thresholds ? significant && g > e && g >= len * cfg.min_relative_score
                                             : (significant && g > e) || g >= len * cfg.min_relative_score;
      if (!stays) tallies.assigned[i] = 0;
    }
    FragmentReader second(raw);
    while (second.next(rec)) {
      const std::size_t n = rec.n();
      if (n < 2) continue;
      std::int32_t only = 0, nonzero = 0;
      for (std::size_t i = n; i-- > 0;)
        if (tallies.assigned[std::abs(rec.templates[i])] != 0) ++nonzero, only = std::abs(rec.templates[i]);
      // A fragment with several candidates counts as unique once a single one survives the filter,
      // which raises that template's weight in the last pass.
      if (nonzero == 1) unique_totals[only] += std::abs(static_cast<std::int64_t>(rec.score));
    }
    rewind_raw();
    // The first-pass totals must go before the last pass adds the final ones.
    std::fill(tallies.assigned.begin(), tallies.assigned.begin() + N, 0);
  }

  std::vector<std::vector<AssignmentEntry>> lists(N);
  const std::uint64_t batch_size = cfg.batch_size < 2 ? 1 : cfg.batch_size;
  std::uint64_t held = 0;
  std::size_t written = 0;
  auto flush_batch = [&] {
    File f = new_temp ? new_temp() : File(base::create_scratch_stream(base::temp_folder()));
    if (!f) throw Error(std::string("temporary file: ") + std::strerror(errno));
    write_batch(lists, f.get());
    batches.push_back(std::move(f));
    ++written;
  };
  FragmentReader reader(raw);
  while (reader.next(rec)) {
    Pick p;
    std::optional<Pick> picked;
    if (cfg.version == 2 && rec.n() >= 2) picked = pick_random_template(rec, unique_totals);
    if (picked)
      p = *picked;
    else if (cfg.version == 2)
      p = best_template(rec, reader.memo, align_totals, unique_totals, lengths, cfg.length_corrected, true, true);
    else
      p = best_template(rec, reader.memo, align_totals, unique_totals, lengths, cfg.length_corrected, false, false);
    if (p.t == 0) continue;
    // The read is turned to its template's strand and flag 0x10 records this, since the number
    // itself becomes positive to serve as an index.
    if (p.t < 0) {
      align::reverse_complement_codes(rec.buf.data(), rec.len);
      rec.flag |= 0x10;
      p.t = -p.t;
      const std::int32_t H = rec.header_len;
      std::uint8_t* h = rec.buf.data() + rec.len;
      // A zero byte before the last eight is taken to announce two positions in the read, which
      // turn with it: at length 150, 10 and 100 become 50 and 140.
      if (H >= 10 && h[H - 9] == 0) {
        const std::int32_t a = le32(h + H - 8), b = le32(h + H - 4);
        for (int k = 0; k < 2; ++k) {
          const auto u = static_cast<std::uint32_t>(k == 0 ? rec.len - b : rec.len - a);
          for (int j = 0; j < 4; ++j) h[H - 8 + 4 * k + j] = static_cast<std::uint8_t>(u >> (8 * j));
        }
      }
    }
    const std::int32_t score = std::abs(rec.score);
    tallies.assigned[p.t] += static_cast<std::uint64_t>(score);
    ++tallies.fragments[p.t];
    tallies.reads[p.t] += rec.has_mate ? 2 : 1;
    const std::int32_t entry_score = rec.count < 0 ? 0 : score;
    const auto count = static_cast<std::int32_t>(rec.n());
    lists[p.t].push_back({std::move(rec.buf), rec.len, count, entry_score, p.start, p.end, rec.header_len, rec.flag});
    if (rec.has_mate)
      lists[p.t].push_back({std::move(rec.mate_buf), rec.mate_len, count, entry_score, p.start, p.end,
                            rec.mate_header_len, rec.mate_flag});
    rec.buf.clear();
    rec.mate_buf.clear();
    held += rec.has_mate ? 2 : 1;
    if (held >= batch_size) {
      flush_batch();
      held = 0;
    }
  }
  // Runs even with nothing held, so there is at least one batch, if only with its closing -1.
  flush_batch();
  return written;
}

// write_batch leaves its stream at the end, so a reset must come before the first read. It is also
// what clears finished_ and allows lower templates to be asked for again. The bound is exclusive.
void VozarevoReader::reset(std::optional<std::int32_t> bound) {
  rewind_file(f_);
  bound_ = bound;
  read_ = 0;
  ahead_.reset();
  finished_ = false;
}

// Call until it returns nothing, for templates in ascending order: fragments of lower templates
// met on the way are discarded. Asked for 3 when 5 comes next, it keeps that fragment in ahead_
// and returns it once 5 is asked for.
std::optional<BatchFragment> VozarevoReader::next_fragment(std::int32_t t) {
  for (;;) {
    if (finished_) return std::nullopt;
    BatchFragment fr;
    if (ahead_) {
      fr = std::move(*ahead_);
      ahead_.reset();
    } else {
      std::uint8_t prefix[4];
      if (read_some(f_, prefix, 4) != 4) {
        finished_ = true;
        return std::nullopt;
      }
      fr.t = le32(prefix);
      if (fr.t == 0 || fr.t == -1) {
        finished_ = true;
        return std::nullopt;
      }
      if (fr.t < -1 || (bound_ && fr.t >= *bound_)) throw Error("template VozArevo hors limites");
      std::uint8_t head[28];
      try {
        read_exact(f_, head, 28);
      } catch (const Error& e) {
        throw Error("fragment header after template prefix " + std::to_string(fr.t) + ": " + e.what());
      }
      const std::int32_t len = le32(head), hl = le32(head + 20);
      fr.count = le32(head + 4);
      fr.score = le32(head + 8);
      fr.start = le32(head + 12);
      fr.end = le32(head + 16);
      fr.flag = le32(head + 24);
      if (len < 0 || hl < 0) throw Error("longueur négative dans le fragment VozArevo");
      fr.codes.resize(len);
      fr.header.resize(hl);
      try {
        read_exact(f_, fr.codes.data(), fr.codes.size());
      } catch (const Error& e) {
        throw Error("fragment sequence template " + std::to_string(fr.t) + " length " + std::to_string(len) + ": " +
                    e.what());
      }
      try {
        read_exact(f_, fr.header.data(), fr.header.size());
      } catch (const Error& e) {
        throw Error("fragment header template " + std::to_string(fr.t) + " length " + std::to_string(hl) + ": " +
                    e.what());
      }
      fr.records_read = ++read_;
    }
    if (fr.t == t) return fr;
    if (fr.t > t) {
      ahead_ = std::move(fr);
      return std::nullopt;
    }
  }
}

}  // namespace orvan::refhits::vozarevo
