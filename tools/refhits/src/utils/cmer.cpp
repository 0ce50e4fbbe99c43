/*
 * Turns the packed code of a sliding window into a lookup key in one of four ways, chosen by the
 * low two bits of `flag`: 0 the code itself, 1 the code with runs of equal bases collapsed, 2 its
 * smallest m-base piece, 3 the smallest piece of the collapsed code. start sets up the state for a
 * first window and next updates it one base at a time in either direction, while key handles a
 * single code. The collapsed code is carried in `kmer`, its number of runs in `len`, and the steps
 * until the current minimizer leaves the window in `pos`.
 */
#include "orvan/refhits/cmer.hpp"

#include <array>

namespace orvan::refhits {

namespace {

// One position per slot for each thread, so threads do not see each other's values.
thread_local std::array<std::int32_t, 16> saved_positions{};

// From 32 bases on the whole word is kept, because a shift by 64 would be undefined.
inline std::uint64_t low_bits(std::uint64_t v, std::uint32_t bases) {
  return bases >= 32 ? v : v & ((std::uint64_t{1} << (2 * bases)) - 1);
}

// Base i counted from the low end; 0 past the word.
inline std::uint64_t base_at(std::uint64_t v, std::uint32_t i) { return i >= 32 ? 0 : (v >> (2 * i)) & 3; }

inline std::uint64_t cut16(std::uint64_t v, std::uint32_t window) { return window == 16 ? v & 0xFFFFFFFFull : v; }

// Runs of equal bases reduced to one, under a second copy of the first base; `runs` counts them.
std::uint64_t compress(std::uint64_t code, std::uint32_t shift, std::uint32_t& runs) {
  // The code sits at the low end with `shift` unused bits above it. Multiplying by 5 writes the
  // first base twice: bases 1 1 2 3 give 5, 5, 22, then 91, which reads 1 1 2 3 with runs 3. The
  // extra copy is not counted in `runs`.
  const std::uint32_t b = (64 - shift) / 2;
  std::uint64_t c = (code >> (62 - shift)) & 3;
  std::uint64_t out = c * 5;
  runs = 1;
  for (std::uint32_t i = 1; i < b; ++i) {
    std::uint64_t base = (code >> (2 * (b - 1 - i))) & 3;
    if (base != (out & 3)) {
      out = out * 4 + base;
      ++runs;
    }
  }
  return out;
}

// Smallest m-base candidate of a code of L bases; ties go to the rightmost (rightward) or the
// leftmost (leftward).
std::uint64_t scan(std::uint64_t code, std::int64_t L, std::uint32_t m, std::uint64_t mask, bool leftward,
                   std::int32_t& pos) {
  // There are n + 1 candidates, numbered by their offset from the low end.
  const std::int64_t n = L - m;
  if (n < 0 || (leftward && n == 0)) {
    pos = 1;
    return code & mask;
  }
  std::uint64_t best;
  if (!leftward) {
    // New bases enter at the low end, so a candidate at offset `at` climbs one place per step and
    // is gone after n - at + 1. With n 5 and offset 2 that is 4 steps.
    best = code & mask;
    std::int64_t at = 0;
    for (std::int64_t s = 1; s <= n; ++s) {
      std::uint64_t c = (code >> (2 * s)) & mask;
      if (c < best) best = c, at = s;
    }
    pos = static_cast<std::int32_t>(n - at + 1);
  } else {
    // Going leftward, new bases enter at the top and candidates sink, so offset `at` lasts at + 1
    // steps.
    best = (code >> (2 * n)) & mask;
    std::int64_t at = n;
    for (std::int64_t s = n - 1; s >= 0; --s) {
      std::uint64_t c = (code >> (2 * s)) & mask;
      if (c < best) best = c, at = s;
    }
    pos = static_cast<std::int32_t>(at + 1);
  }
  return best;
}

// The sliding minimizer rule over a code of n + m bases whose newest candidate is `newest`.
std::uint64_t slide(std::int32_t& pos, bool leftward, std::uint64_t prev, std::uint64_t code, std::int64_t n,
                    std::uint64_t mask) {
  const std::uint64_t newest = leftward ? (code >> (2 * n)) & mask : code & mask;
  // A tie goes to the newest candidate, which stays in the window longest: n + 1 steps.
  if (newest <= prev) {
    pos = static_cast<std::int32_t>(n + 1);
    return newest;
  }
  // Must count down on each step that keeps the old minimizer; next raises pos beforehand when no
  // candidate has left.
  if (--pos != 0) return prev;
  // The minimizer left the window: scan it again from the newest candidate.
  std::uint64_t best = newest;
  pos = static_cast<std::int32_t>(n + 1);
  if (!leftward) {
    // Here `<=` gives ties to the older candidate, unlike scan. The returned value is the same
    // either way, but pos, and so the next rescan, differs.
    for (std::int64_t s = 1; s <= n; ++s) {
      std::uint64_t c = (code >> (2 * s)) & mask;
      if (c <= best) best = c, pos = static_cast<std::int32_t>(n - s + 1);
    }
  } else {
    for (std::int64_t s = n - 1; s >= 0; --s) {
      std::uint64_t c = (code >> (2 * s)) & mask;
      if (c < best) best = c, pos = static_cast<std::int32_t>(s + 1);
    }
  }
  return best;
}

}  // namespace

// Only the low four bits of the slot count, so 17 shares with 1. pos resumes from what was last
// stored for that slot on this thread.
Cmer Cmer::create(std::uint8_t slot, std::uint32_t window) {
  Cmer c;
  c.slot = static_cast<std::uint8_t>(slot & 15);
  c.pos = saved_positions[c.slot];
  c.len = window;
  return c;
}

// Saves pos for the next create with this slot on the same thread.
void Cmer::release() const { store_slot(pos, slot); }

void Cmer::store_slot(std::int32_t value, std::uint8_t slot) { saved_positions[slot & 15] = value; }

// Works on one code without a previous window, but reads state: mode 1 tests pos and mode 2 takes
// len as the number of bases. Modes 1 and 3 overwrite len with the run count.
std::uint64_t Cmer::key(std::uint32_t flag, bool leftward, std::uint64_t code, std::uint32_t shift, std::uint32_t m,
                        std::uint64_t mask) {
  switch (flag & 3) {
    case 0:
      return code;
    case 1: {
      std::uint64_t c = compress(code, shift, len);
      // In mode 1 start stores the window size in pos, which is what this test reads.
      return pos == 16 ? c & 0xFFFFFFFFull : c;
    }
    case 2:
      return scan(code, len, m, mask, leftward, pos);
    default: {
      std::uint64_t c = compress(code, shift, len);
      // low_bits strips the extra first base before the scan, which runs rightward whatever
      // `leftward` says.
      return scan(low_bits(c, len), len, m, mask, false, pos);
    }
  }
}

std::uint64_t Cmer::start(std::uint32_t flag, bool leftward, std::uint64_t code, std::uint32_t shift,
                          std::uint32_t window, std::uint32_t m, std::uint64_t mask) {
  pos = 1;
  switch (flag & 3) {
    case 0:
      return code;
    case 1:
      kmer = compress(code, shift, len);
      pos = static_cast<std::int32_t>(window);
      return kmer;
    case 2:
      // Nothing is scanned yet. With the returned 0 as `prev` and pos at 1, the first next either
      // meets a newest candidate of 0 or counts pos down to 0 and scans the whole window.
      kmer = 0;
      len = window;
      return 0;
    default:
      kmer = compress(code, shift, len);
      return scan(low_bits(kmer, len), len, m, mask, leftward, pos);
  }
}

// `code` is the window after the step and `prev` the key before it. Between calls in modes 1 and
// 3, kmer holds len runs with a second copy of its first base above them.
std::uint64_t Cmer::next(std::uint32_t flag, bool leftward, std::uint64_t prev, std::uint64_t code,
                         std::uint32_t window, std::uint32_t m, std::uint64_t mask) {
  flag &= 3;
  if (flag == 0) return code;
  if (flag == 2) return slide(pos, leftward, prev, code, std::int64_t(window) - m, mask);
  std::uint64_t c = kmer;
  const std::uint64_t first = (code >> (2 * window - 2)) & 3;
  if (!leftward) {
    // A base equal to the last run only lengthens it, so nothing is added.
    if ((code & 3) != (c & 3)) {
      c = c * 4 + (code & 3);
      ++len;
    }
    // The copy above the runs tells whether the first run is still there. If so, no candidate left
    // at that end, and raising pos cancels the countdown in slide.
    if (first == base_at(c, len)) {
      if (flag == 3) ++pos;
    } else {
      // The first run has gone: its base and the copy are cut, and the new first base is written
      // as the copy above the remaining runs.
      c = low_bits(c, len - 1) | (first << (2 * (len - 1)));
      --len;
    }
    return finish(flag, false, prev, c, window, m, mask);
  }
  // Leftward, the oldest base leaves at the low end. An unchanged low base means its run is still
  // present, so pos is raised to cancel the countdown.
  if ((code & 3) == (c & 3)) {
    if (flag == 3) ++pos;
  } else {
    c >>= 2;
    --len;
  }
  if (first != base_at(c, len)) {
    // A new run begins at the top: the old copy is cut and the new base is written twice, once as
    // the run and once as the copy.
    c = low_bits(c, len) | ((first * 5) << (2 * len));
    ++len;
  }
  return finish(flag, true, prev, c, window, m, mask);
}

std::uint64_t Cmer::finish(std::uint32_t flag, bool leftward, std::uint64_t prev, std::uint64_t c, std::uint32_t window,
                           std::uint32_t m, std::uint64_t mask) {
  kmer = c;
  if (flag == 1) return cut16(c, window);
  const std::int64_t n = std::int64_t(len) - m;
  // With m runs or fewer there is at most one candidate, so there is nothing to slide over.
  if (n <= 0) {
    pos = 1;
    return c & mask;
  }
  return slide(pos, leftward, prev, low_bits(c, len), n, mask);
}

}  // namespace orvan::refhits
