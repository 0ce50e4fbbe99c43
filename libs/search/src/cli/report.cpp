/*
 * Derives the summary values of a report from its stored HSP and hit records, and turns aligned
 * rows into valid UTF-8 text. The hit summaries scan the HSPs afresh at each call and skip NaN
 * scores, so a hit with nothing usable returns the starting extreme.
 */
#include "orvan/search/cli/report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "cli/utf8.hpp"
#include "orvan/search/cli/stage_counters.hpp"

namespace orvan::search::cli {

std::string_view program_label(std::uint8_t program) {
  static constexpr std::string_view kLabels[] = {"LSEARCHN", "LSEARCHP", "LSEARCHX", "TLSEARCHN", "TLSEARCHX"};
  return kLabels[program > 4 ? 4 : program];
}

// The sum is taken in 64 bits so that it cannot overflow, and a negative result becomes 0: 100
// columns with 90 identities and 4 gaps give 6.
std::int32_t HspEntry::mismatch() const {
  const std::int64_t m = static_cast<std::int64_t>(align_len) - identity - gaps;
  return m < 1 ? 0 : static_cast<std::int32_t>(m);
}

double HitEntry::best_evalue() const {
  double best = std::numeric_limits<double>::max();
  for (const auto& h : hsps)
    if (!std::isnan(h.evalue) && h.evalue < best) best = h.evalue;
  return best;
}

double HitEntry::best_bitscore() const {
  double best = -std::numeric_limits<double>::infinity();
  for (const auto& h : hsps)
    if (!std::isnan(h.bit_score) && h.bit_score > best) best = h.bit_score;
  return best;
}

std::string LsearchResults::version_string() const {
  std::string out(program_label(program));
  out += ' ';
  out += version;
  return out;
}

std::string utf8_lossy(std::string_view bytes) { return utf8::lossy(bytes); }

namespace {

// Text that is all ASCII is valid UTF-8 as it stands: it is kept, not copied byte by byte.
std::string lossy_owned(std::string text) {
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
  if (ascii) return text;
  return utf8::lossy(text);
}

}  // namespace

AlignedRows trunc(std::string qseq, std::string hseq, std::string midline) {
  return {lossy_owned(std::move(qseq)), lossy_owned(std::move(hseq)), lossy_owned(std::move(midline))};
}

namespace stage_counters {
bool enabled() {
  // Read once, at the first call; a later change of the environment has no effect.
  static const bool on = std::getenv("SEQENG_STAGE_PROF") != nullptr;
  return on;
}
}  // namespace stage_counters

}  // namespace orvan::search::cli
