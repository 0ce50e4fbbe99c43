/*
 * Tidies a finished edit script in place so that it has fewer and shorter gaps. reduce_gaps first
 * lets long substitution runs take over equal letters next to them, through shift_before and
 * shift_after, and then tries to turn opposite gaps around a short run into substitutions. Both
 * passes leave zero counts behind, and rebuild_edit_script removes these and merges what has
 * become adjacent. Each rewrite keeps the number of letters used on both sequences.
 */
#include "orvan/search/align/gap_reduction.hpp"

#include <algorithm>
#include <cstdlib>

namespace orvan::search {
namespace {

using Op = GapEditOp;

struct Window {
  std::span<const std::uint8_t> seq;
  // Positions outside the sequence read as 255, so a probe past either end is harmless.
  int at(std::int64_t i) const {
    return (i >= 0 && i < static_cast<std::int64_t>(seq.size())) ? seq[static_cast<std::size_t>(i)] : 255;
  }
  std::int64_t len() const { return static_cast<std::int64_t>(seq.size()); }
};

// Takes the letters of entry k off what is still to be walked on each sequence.
void take_letters(const GapEditScript& s, std::size_t k, std::int64_t& qd, std::int64_t& sd) {
  const std::int32_t c = s.counts[k];
  if (s.ops[k] == Op::Substitution) {
    qd -= c;
    sd -= c;
  } else if (s.ops[k] == Op::Insertion) {
    qd -= c;
  } else if (s.ops[k] == Op::Deletion) {
    sd -= c;
  }
}

// Walks the entries before `i` (backwards) over bf letters of each sequence and moves the
// run's start back by bf; false when the walk passes the first entry.
bool shift_before(GapEditScript& s, std::size_t i, std::int32_t bf) {
  std::int64_t qd = bf, sd = bf;
  std::size_t k = i;
  bool stopped = false;
  while (k > 0) {
    --k;
    take_letters(s, k, qd, sd);
    if (qd <= 0 && sd <= 0) {
      stopped = true;
      break;
    }
  }
  if (!stopped) return false;
  // The entry where the walk stopped becomes the leftover substitutions, and the one just before
  // the run a single net gap, so both sequences use as many letters as before. S10 D2 S20 with bf
  // 3 stops at qd -7 and sd -9, which gives S7 D2 S23.
  s.ops[k] = Op::Substitution;
  s.counts[k] = static_cast<std::int32_t>(-std::max(qd, sd));
  for (std::size_t j = k + 1; j + 2 <= i; ++j) s.counts[j] = 0;
  s.counts[i] += bf;
  s.ops[i - 1] = qd - sd > 0 ? Op::Deletion : Op::Insertion;
  s.counts[i - 1] = static_cast<std::int32_t>(std::llabs(qd - sd));
  return true;
}

// The same forwards over af letters after entry `i`.
void shift_after(GapEditScript& s, std::size_t i, std::int32_t af) {
  // Entries change only once the walk has covered af letters of both sequences; if the script ends
  // first, it stays as it was.
  std::int64_t qd = af, sd = af;
  for (std::size_t k = i + 1; k < s.size(); ++k) {
    take_letters(s, k, qd, sd);
    if (qd <= 0 && sd <= 0) {
      s.ops[k] = Op::Substitution;
      s.counts[k] = static_cast<std::int32_t>(-std::max(qd, sd));
      for (std::size_t j = i + 2; j < k; ++j) s.counts[j] = 0;
      s.counts[i] += af;
      s.ops[i + 1] = qd - sd > 0 ? Op::Deletion : Op::Insertion;
      s.counts[i + 1] = static_cast<std::int32_t>(std::llabs(qd - sd));
      return;
    }
  }
}

}  // namespace

// Compacts in place: j is the last entry kept and never runs ahead of i, so no unread entry is
// overwritten. A script with only zero counts ends up empty.
void rebuild_edit_script(GapEditScript& s) {
  std::ptrdiff_t j = -1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::int32_t ci = s.counts[i];
    const Op oi = s.ops[i];
    if (ci == 0) continue;
    if (j >= 0 && oi == s.ops[static_cast<std::size_t>(j)]) {
      s.counts[static_cast<std::size_t>(j)] += ci;
    } else if (j == -1 || oi == Op::Substitution || s.ops[static_cast<std::size_t>(j)] == Op::Substitution) {
      ++j;
      s.ops[static_cast<std::size_t>(j)] = oi;
      s.counts[static_cast<std::size_t>(j)] = ci;
    } else {
      const auto uj = static_cast<std::size_t>(j);
      // Opposite gaps side by side: the shorter length becomes substitutions and the rest keeps
      // the direction of the longer gap, so S10 I2 D5 gives S12 D3. Two gaps are never kept next
      // to each other, so with j > 0 the entry before is a substitution run that can take the
      // count. With j == 0 there is none, and entry 0 is turned into one.
      const std::int32_t d = s.counts[uj] - ci;
      if (d > 0) {
        if (j > 0) {
          s.counts[uj - 1] += ci;
          s.counts[uj] = d;
        } else {
          const Op gap = s.ops[0];
          s.ops[0] = Op::Substitution;
          s.counts[0] = ci;
          s.ops[1] = gap;
          s.counts[1] = d;
          j = 1;
        }
      } else if (d < 0) {
        if (j > 0) {
          s.counts[uj - 1] += s.counts[uj];
        } else {
          s.ops[0] = Op::Substitution;
          j = 1;
        }
        s.ops[static_cast<std::size_t>(j)] = oi;
        s.counts[static_cast<std::size_t>(j)] = -d;
      } else {
        if (j > 0) {
          s.counts[uj - 1] += s.counts[uj];
          --j;
        } else {
          s.ops[0] = Op::Substitution;
        }
      }
    }
  }
  s.ops.resize(static_cast<std::size_t>(j + 1));
  s.counts.resize(static_cast<std::size_t>(j + 1));
}

void reduce_gaps(GapEditScript& s, std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject) {
  if (s.size() == 0) return;
  const Window qw{query}, sw{subject};

  // Pass 1: long substitution runs absorb matching letters beside them.
  std::int64_t q = 0, p = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::int32_t c = s.counts[i];
    if (c == 0) continue;
    if (s.ops[i] == Op::Insertion) {
      q += c;
    } else if (s.ops[i] == Op::Deletion) {
      p += c;
    } else if (c <= 11) {
      q += c;
      p += c;
    } else {
      // Starts at 1, so before - 1 is the number of equal letters directly in front of the run.
      std::int32_t before = 1;
      if (i > 0) {
        for (std::int64_t qq = q - 1, pp = p - 1; qq >= 0 && pp >= 0 && qw.at(qq) == sw.at(pp); --qq, --pp) ++before;
      }
      q += c;
      p += c;
      std::int32_t after = 0;
      // The scan stops short of the last letter of either sequence.
      if (i + 1 != s.size() && q + 1 < qw.len()) {
        while (p + 1 < sw.len()) {
          const bool eq = qw.at(q) == sw.at(p);
          ++q;
          ++p;
          if (!eq) break;
          ++after;
          if (!(q + 1 < qw.len())) break;
        }
      }
      if (before > 1 || after > 0) {
        bool ok = true;
        // If the script cannot be shifted in front of the run, the letters behind it are left
        // alone too.
        if (before - 1 > 0) ok = shift_before(s, i, before - 1);
        if (ok && after > 0) shift_after(s, i, after);
      }
      q -= 1;
      p -= 1;
    }
  }
  rebuild_edit_script(s);

  // Pass 2: opposite gaps around a short substitution run.
  q = 0;
  p = 0;
  for (std::size_t k = 0; k < s.size(); ++k) {
    const Op op = s.ops[k];
    if (op == Op::Substitution) {
      q += s.counts[k];
      p += s.counts[k];
      continue;
    }
    // After the rebuild gaps are never adjacent, so entry k - 1 is a substitution run and k - 2
    // the opposite gap. Its count can already be zero, when the previous step used it up.
    if (k > 1 && s.ops[k - 2] != op && s.counts[k - 2] >= 1) {
      const std::int64_t t = static_cast<std::int64_t>(s.counts[k - 2]) + s.counts[k - 1] + s.counts[k];
      // Three entries of one letter each become two substitutions, without comparing letters. The
      // count of k is now zero, so its letter is added to the position here.
      if (t == 3) {
        s.counts[k - 2] = 0;
        s.counts[k - 1] = 2;
        s.counts[k] = 0;
        if (op == Op::Insertion) {
          q += 1;
        } else {
          p += 1;
        }
      } else if (t > 3 && t < 12) {
        // Tries a run that is m longer and swallows m letters of both gaps. D2 S3 I2 has m 2 and
        // would become S5, starting two subject letters earlier.
        const std::int32_t m = std::min(s.counts[k - 2], s.counts[k]);
        const std::int32_t len = s.counts[k - 1];
        q -= len;
        p -= len;
        const std::int64_t q0 = op == Op::Insertion ? q : q - m;
        const std::int64_t p0 = op == Op::Insertion ? p - m : p;
        std::int32_t e_old = 0, e_new = 0;
        for (std::int32_t x = 0; x < len; ++x) e_old += qw.at(q + x) == sw.at(p + x);
        for (std::int32_t x = 0; x < len + m; ++x) e_new += qw.at(q0 + x) == sw.at(p0 + x);
        // The new run may lose up to m equal letters: with 3 matches before and m 2, one match is
        // enough.
        if (e_new >= e_old - m) {
          s.counts[k - 2] -= m;
          s.counts[k - 1] += m;
          s.counts[k] -= m;
          q = q0 + len + m;
          p = p0 + len + m;
        } else {
          q += len;
          p += len;
        }
      }
    }
    if (op == Op::Insertion) {
      q += s.counts[k];
    } else {
      p += s.counts[k];
    }
  }
  rebuild_edit_script(s);
}

}  // namespace orvan::search
