// Per-base sequence content (G, A, T, C) and per-base N content.
#include <array>
#include <cmath>
#include <cstring>

#include "orvan/readlens/charts.hpp"
#include "orvan/readlens/java_fmt.hpp"
#include "orvan/readlens/modules.hpp"

namespace orvan::readlens {
namespace {

// The count slot of a letter: G, A, T, C, then one that is never reported.
constexpr std::array<std::uint8_t, 256> kSlot = [] {
  std::array<std::uint8_t, 256> t{};
  // N, lower-case letters and all other bytes fall into slot 4, which is counted but left out of
  // the sums.
  t.fill(4);
  t['G'] = 0;
  t['A'] = 1;
  t['T'] = 2;
  t['C'] = 3;
  return t;
}();

}  // namespace

PerBaseSequenceContent::PerBaseSequenceContent(const ModuleLimits& limits, bool nogroup, bool expgroup)
    : warn_(limits.get_or("sequence", "warn", 10.0)),
      error_(limits.get_or("sequence", "error", 20.0)),
      ignored_(limits.is_ignored("sequence")),
      nogroup_(nogroup),
      expgroup_(expgroup) {}

void PerBaseSequenceContent::process_sequence(const Sequence& seq) {
  // The table grows to the longest read so far; new positions start with zero counts.
  if (seq.sequence.size() > counts_.size()) counts_.resize(seq.sequence.size());
  // Read as unsigned, so that bytes above 127 index the upper half of the table and not a negative
  // slot.
  const auto* bases = reinterpret_cast<const unsigned char*>(seq.sequence.data());
  for (std::size_t i = 0; i < seq.sequence.size(); ++i) ++counts_[i][kSlot[bases[i]]];
}

// Adds up the raw counts of a group before dividing, so positions reached by more reads weigh
// more. Only G, A, T and C enter the total: 30 G, 30 A, 20 T, 20 C and 10 N give 30% G. A group
// without any of the four letters reports 0 for each.
std::vector<BaseContentGroup> PerBaseSequenceContent::grouped_percentages() const {
  std::vector<BaseContentGroup> out;
  for (const auto& g : make_base_groups(counts_.size(), nogroup_, expgroup_)) {
    std::uint64_t s[4] = {};
    for (std::size_t i = g.lower; i <= g.upper && i < counts_.size(); ++i)
      for (int k = 0; k < 4; ++k) s[k] += counts_[i][k];
    const double total = static_cast<double>(s[0] + s[1] + s[2] + s[3]);
    auto pct = [&](std::uint64_t v) { return total == 0 ? 0.0 : static_cast<double>(v) / total * 100.0; };
    out.push_back({g.label(), pct(s[0]), pct(s[1]), pct(s[2]), pct(s[3])});
  }
  return out;
}

// Compares the two complementary pairs, C with G and T with A, in percentage points. A 30 and T 41
// differ by 11, which exceeds a limit of 10; a difference equal to the limit does not count.
bool PerBaseSequenceContent::exceeds(double limit) const {
  if (counts_.empty()) return false;
  for (const auto& g : grouped_percentages())
    if (std::fabs(g.c - g.g) > limit || std::fabs(g.t - g.a) > limit) return true;
  return false;
}

void PerBaseSequenceContent::make_report(HtmlReportArchive& report) const {
  report.data += "#Base\tG\tA\tT\tC\n";
  std::vector<charts::ContentGroup> groups;
  for (const auto& g : grouped_percentages()) {
    report.data +=
        g.label + "\t" + java_f64(g.g) + "\t" + java_f64(g.a) + "\t" + java_f64(g.t) + "\t" + java_f64(g.c) + "\n";
    // Filled by position: the values must keep the order G, A, T, C.
    groups.push_back({g.label, g.g, g.a, g.t, g.c});
  }
  report.html += charts::base_content_line(groups);
}

NContent::NContent(const ModuleLimits& limits, bool nogroup, bool expgroup)
    : warn_(limits.get_or("n_content", "warn", 5.0)),
      error_(limits.get_or("n_content", "error", 20.0)),
      ignored_(limits.is_ignored("n_content")),
      nogroup_(nogroup),
      expgroup_(expgroup) {}

// Only the Ns are counted where they stand (found by the library's byte search: they are rare); a
// position's other bases are the reads long enough to reach it less its Ns, from the reads' lengths.
void NContent::process_sequence(const Sequence& seq) {
  const std::size_t len = seq.sequence.size();
  // An empty read reaches no position, so it leaves both tables alone.
  if (len == 0) return;
  if (len > n_.size()) {
    n_.resize(len);
    // Indexed by the read length itself, hence one slot more than there are positions.
    lengths_.resize(len + 1);
  }
  ++lengths_[len];
  const char* const s = seq.sequence.data();
  for (const void* p = std::memchr(s, 'N', len); p != nullptr;) {
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(p) - s);
    ++n_[at];
    // Resumes just after the N found and ends when that was the last base. In ANGN the hits are 1
    // and 3, and then 4 is no longer below the length.
    p = at + 1 < len ? std::memchr(s + at + 1, 'N', len - at - 1) : nullptr;
  }
}

std::vector<std::pair<std::string, double>> NContent::grouped_percentages() const {
  std::vector<std::pair<std::string, double>> out;
  // reaching[i]: the reads longer than i.
  std::vector<std::uint64_t> reaching(n_.size(), 0);
  std::uint64_t longer = 0;
  // Runs from the far end, adding the reads that end at each position. Three reads of 50 bases and
  // two of 100 give 2 for positions 50 to 99 and 5 for positions 0 to 49.
  for (std::size_t i = n_.size(); i-- > 0;) {
    longer += lengths_[i + 1];
    reaching[i] = longer;
  }
  for (const auto& g : make_base_groups(n_.size(), nogroup_, expgroup_)) {
    std::uint64_t n = 0, other = 0;
    for (std::size_t i = g.lower; i <= g.upper && i < n_.size(); ++i) {
      n += n_[i];
      // Cannot wrap below zero, because each N counted at i lies in a read that reaches i.
      // Everything that is not an upper-case N counts as other, lower-case n included.
      other += reaching[i] - n_[i];
    }
    const double pct = n + other == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(n + other) * 100.0;
    out.emplace_back(g.label(), pct);
  }
  return out;
}

// The highest group percentage, not that of a single position; 0 when there are no groups.
double NContent::max_percent() const {
  double m = 0.0;
  for (const auto& [label, pct] : grouped_percentages())
    if (pct > m) m = pct;
  return m;
}

void NContent::make_report(HtmlReportArchive& report) const {
  report.data += "#Base\tN-Count\n";
  const auto groups = grouped_percentages();
  for (const auto& [label, pct] : groups) report.data += label + "\t" + java_f64(pct) + "\n";
  report.html += charts::n_content_line(groups);
}

}  // namespace orvan::readlens
