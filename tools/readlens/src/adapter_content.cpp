// Adapter content: cumulative share of reads in which each adapter has started by each position.
#include <algorithm>

#include "orvan/base/nucleotide.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/readlens/charts.hpp"
#include "orvan/readlens/java_fmt.hpp"
#include "orvan/readlens/more_modules.hpp"

namespace orvan::readlens {
namespace {

// Counts, for each adapter, the reads in which it has started at or before each position, and
// reports the counts as percentages of all reads. The constructor packs the adapters into two-bit
// codes, which find_coded compares with a sliding window over the read. process_sequence stretches
// the counters to the longest read so far, then raises every position from an adapter's first
// start onwards. The counters stay raw until enrichments averages them over position groups; the
// verdicts and the report both build on those rows.
constexpr std::pair<const char*, const char*> kAdapters[] = {
    {"Illumina Universal Adapter", "AGATCGGAAGAG"},
    {"Illumina Small RNA 3' Adapter", "TGGAATTCTCGG"},
    {"Illumina Small RNA 5' Adapter", "GATCGTCGGACT"},
    {"Nextera Transposase Sequence", "CTGTCTCTTATA"},
    {"PolyA", "AAAAAAAAAAAA"},
    {"PolyG", "GGGGGGGGGGGG"},
};

// Lower case, U and every other byte map to 4, so the coded search matches the same exact
// upper-case letters as the plain string search it stands in for.
constexpr base::nucleotide::CodeTable kAdapterBase =
    base::nucleotide::two_bit_table({.lower_case = false, .u_as_t = false, .other = 4});

}  // namespace

AdapterContent::AdapterContent(const ModuleLimits& limits, bool nogroup, bool expgroup)
    : warn_(limits.get_or("adapter", "warn", 5.0)),
      error_(limits.get_or("adapter", "error", 10.0)),
      ignored_(limits.is_ignored("adapter")),
      nogroup_(nogroup),
      expgroup_(expgroup) {
  for (const auto& [name, seq] : kAdapters) {
    adapters_.push_back({name, seq, {}});
    longest_adapter_ = std::max(longest_adapter_, adapters_.back().sequence.size());
  }
  // One pass of two-bit codes finds every adapter when all are ACGT words of one length.
  coded_ = longest_adapter_ > 0 && longest_adapter_ <= 16;
  for (const auto& a : adapters_) {
    std::uint32_t code = 0;
    // One adapter of another length, or with a letter outside ACGT, switches the coded search off
    // for all of them, and process_sequence falls back to a string search for each.
    coded_ = coded_ && a.sequence.size() == longest_adapter_;
    for (char c : a.sequence) {
      const std::uint8_t v = kAdapterBase[static_cast<unsigned char>(c)];
      coded_ = coded_ && v < 4;
      code = (code << 2) | (v & 3u);
    }
    codes_.push_back(code);
    // Marks the low bits of each code as possible. Masking with size - 1 works only while the size
    // of maybe_ is a power of two. Different words can share a slot, so a hit still needs the full
    // comparison.
    maybe_[code & (maybe_.size() - 1)] = true;
  }
  first_.resize(adapters_.size());
}

// The first start of each adapter in `bases` below `limit` (npos when none), as a search would find.
void AdapterContent::find_coded(std::string_view bases, std::size_t limit) {
  // first_ is reused from read to read; a start left over from the previous read would be counted
  // again.
  std::fill(first_.begin(), first_.end(), std::string_view::npos);
  const std::size_t k = longest_adapter_;
  // Shifted in 64 bits because 16 bases need a shift by 32, which a 32-bit value does not allow.
  // Twelve bases give the mask 0xFFFFFF.
  const std::uint32_t mask = static_cast<std::uint32_t>((std::uint64_t{1} << (2 * k)) - 1);
  // The last start allowed is limit - 1, and its word ends at limit + k - 2. With limit 89 and k
  // 12 the scan stops before position 100.
  const std::size_t end = std::min(bases.size(), limit + k - 1);
  std::size_t pending = adapters_.size();
  // `run`: the A/C/G/T bases ending at j, so that a word of the last k bases is whole when run >= k
  // (a select, not a branch: other bytes come anywhere).
  std::size_t run = 0;
  std::uint32_t code = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bases.data());
  if (pending == 0) return;
  for (std::size_t j = 0; j < end; ++j) {
    const std::uint8_t v = kAdapterBase[b[j]];
    code = ((code << 2) | (v & 3u)) & mask;
    // A byte that is no base enters the code as 0, just like a real base, so only the restarted
    // run keeps words across it from matching.
    run = v > 3 ? 0 : run + 1;
    if (!maybe_[code & (maybe_.size() - 1)] || run < k) continue;
    for (std::size_t a = 0; a < codes_.size(); ++a)
      if (codes_[a] == code && first_[a] == std::string_view::npos) {
        // For k 12, a word ending at j 11 starts at 0. The npos test above keeps the earliest
        // start and lets pending fall only once per adapter.
        first_[a] = j + 1 - k;
        --pending;
      }
    // Only a found word ends the search early, so the loop's own test stays a single compare.
    if (pending == 0) return;
  }
}

void AdapterContent::reset() {
  total_ = 0;
  // Has to go back to 0 together with the positions, since process_sequence resizes them only for
  // a read longer than this.
  longest_read_ = 0;
  for (auto& a : adapters_) a.positions.clear();
}

void AdapterContent::process_sequence(const Sequence& seq) {
  // Reads too short to hold an adapter count too, so they are part of the denominator of the
  // percentages.
  ++total_;
  const std::size_t len = seq.sequence.size();
  if (len > longest_read_ && len > longest_adapter_) {
    longest_read_ = len;
    // A longer read adds positions that earlier reads did not have. They start from the last
    // count, because an adapter that had started by then has also started by each later position.
    // Going from 50 to 60 bases with 12-base adapters grows 39 positions to 49, the ten new ones
    // copying the 39th.
    const std::size_t want = len - longest_adapter_ + 1;
    for (auto& a : adapters_)
      if (a.positions.size() < want) a.positions.resize(want, a.positions.empty() ? 0 : a.positions.back());
  }
  if (longest_read_ <= longest_adapter_) return;
  // Taken from the longest read, not this one, so a hit in a short read also counts at positions
  // past that read's end.
  const std::size_t P = longest_read_ - longest_adapter_ + 1;
  if (coded_) find_coded(seq.sequence, P);
  for (std::size_t n = 0; n < adapters_.size(); ++n) {
    auto& a = adapters_[n];
    const std::size_t p = coded_ ? first_[n] : seq.sequence.find(a.sequence);
    // With adapters of unequal length a shorter one could start at P or beyond, where there is no
    // counter.
    if (p == std::string::npos || p >= P) continue;
    for (std::size_t i = p; i < P; ++i) ++a.positions[i];
  }
}

// Gives one row per position group, with the values in the order of adapters_. A value is the mean
// of the cumulative percentages in the group: positions at 3% and 5% give 4%. No rows come back
// when there are no reads or none is longer than the adapters.
std::vector<std::pair<std::string, std::vector<double>>> AdapterContent::enrichments() const {
  std::vector<std::pair<std::string, std::vector<double>>> rows;
  if (longest_read_ <= longest_adapter_ || total_ == 0) return rows;
  const std::size_t P = longest_read_ - longest_adapter_ + 1;
  for (const auto& g : make_base_groups(P, nogroup_, expgroup_)) {
    std::vector<double> values;
    for (const auto& a : adapters_) {
      double sum = 0.0;
      for (std::size_t i = g.lower; i <= g.upper; ++i)
        sum += static_cast<double>(a.positions[i]) * 100.0 / static_cast<double>(total_);
      values.push_back(sum / static_cast<double>(g.upper - g.lower + 1));
    }
    rows.emplace_back(g.label(), std::move(values));
  }
  return rows;
}

bool AdapterContent::any_above(double limit) const {
  for (const auto& [label, values] : enrichments())
    for (double v : values)
      if (v > limit) return true;
  return false;
}

bool AdapterContent::raises_error() const { return total_ != 0 && any_above(error_); }

bool AdapterContent::raises_warning() const {
  // Reads too short to be searched raise a warning by themselves, without any percentage being
  // looked at.
  if (longest_read_ < longest_adapter_) return true;
  return total_ != 0 && any_above(warn_);
}

void AdapterContent::make_report(HtmlReportArchive& report) const {
  if (longest_adapter_ > longest_read_) {
    report.html += "<p>Can't analyse adapters as read length is too short (" + std::to_string(longest_adapter_) +
                   " vs " + std::to_string(longest_read_) + ")</p>\n";
    return;
  }
  report.data += "#Position";
  for (const auto& a : adapters_) report.data += "\t" + a.name;
  report.data += "\n";
  const auto rows = enrichments();
  for (const auto& [label, values] : rows) {
    report.data += label;
    for (double v : values) report.data += "\t" + java_f64(v);
    report.data += "\n";
  }
  std::vector<std::string> names;
  for (const auto& a : adapters_) names.push_back(a.name);
  // The chart pairs names with row values by index, so both have to follow the order of adapters_.
  report.html += charts::adapter_content_line(names, rows);
}

}  // namespace orvan::readlens
