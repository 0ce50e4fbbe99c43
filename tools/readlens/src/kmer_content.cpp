// K-mer content with a binomial test per position group, and its hash-ordered visiting.
#include "orvan/readlens/kmer_content.hpp"

#include <algorithm>
#include <cmath>

#include "orvan/base/nucleotide.hpp"
#include "orvan/readlens/base_groups.hpp"
#include "orvan/readlens/java_fmt.hpp"

namespace orvan::readlens {

// Samples one read in fifty, counts its windows of k letters by start position, and later finds
// the k-mers that crowd into some group of positions. Counting fills kmers_, positions_ and
// totals_, where the id of a k-mer is its index in kmers_. calculate_enrichment turns these into a
// ranked list, computed afresh for the verdict and for the report. The hash table supplies a
// visiting order that settles ties in the ranking, so its growth at three quarters full and its
// chain order affect the output.
std::size_t JavaHashtable::threshold_for(std::size_t capacity) {
  const double t = std::floor(static_cast<double>(capacity) * 0.75);
  return static_cast<std::size_t>(std::min(t, 2147483640.0));
}

// The threshold is computed from buckets_, which therefore has to be initialised first. A capacity
// of 0 becomes one bucket, because insert takes a remainder by the bucket count.
JavaHashtable::JavaHashtable(std::size_t capacity)
    : buckets_(capacity == 0 ? 1 : capacity), threshold_(threshold_for(buckets_.size())) {}

// Returns the index of the key in insertion order; a key already present gives back its old index
// and never triggers growth. With 4 buckets the threshold is 3, so the fourth distinct key first
// grows the table to 9 buckets.
std::size_t JavaHashtable::insert(std::string_view key) {
  const std::int32_t h = string_hash(key);
  const auto positive = static_cast<std::uint32_t>(h) & 0x7FFFFFFFu;
  std::size_t b = positive % buckets_.size();
  for (std::size_t idx : buckets_[b])
    if (hashes_[idx] == h && keys_[idx] == key) return idx;
  if (keys_.size() >= threshold_) {
    const std::size_t c2 = buckets_.size() * 2 + 1;
    std::vector<std::vector<std::size_t>> grown(c2);
    // Walking the old buckets from last to first and putting entries at the front reverses those
    // that stay together. This order shows up in the iteration, so a plain append would change
    // results.
    for (std::size_t ob = buckets_.size(); ob-- > 0;)
      for (std::size_t idx : buckets_[ob]) {
        auto& nb = grown[(static_cast<std::uint32_t>(hashes_[idx]) & 0x7FFFFFFFu) % c2];
        nb.insert(nb.begin(), idx);
      }
    buckets_ = std::move(grown);
    threshold_ = threshold_for(c2);
    // The bucket count has changed, so the bucket found earlier no longer applies.
    b = positive % c2;
  }
  const std::size_t idx = keys_.size();
  keys_.emplace_back(key);
  hashes_.push_back(h);
  buckets_[b].insert(buckets_[b].begin(), idx);
  return idx;
}

// Goes from the last bucket to the first, and within a chain from front to back.
std::vector<std::size_t> JavaHashtable::indices_in_iteration_order() const {
  std::vector<std::size_t> out;
  out.reserve(keys_.size());
  for (std::size_t b = buckets_.size(); b-- > 0;)
    for (std::size_t idx : buckets_[b]) out.push_back(idx);
  return out;
}

std::vector<std::string_view> JavaHashtable::keys_in_iteration_order() const {
  std::vector<std::string_view> out;
  out.reserve(keys_.size());
  for (std::size_t idx : indices_in_iteration_order()) out.push_back(keys_[idx]);
  return out;
}

namespace {

// Base classes of the k-mer scan: 0-3 the two-bit code, kN an N, kOther any other byte
// (letters arrive upper-cased).
constexpr std::uint8_t kN = 4, kOther = 5;
constexpr base::nucleotide::CodeTable kBaseClass = [] {
  auto t = base::nucleotide::two_bit_table({.lower_case = false, .u_as_t = false, .other = kOther});
  // The table maps N to kOther like any non-base, so it must be overridden afterwards.
  t['N'] = kN;
  return t;
}();

}  // namespace

KmerContent::KmerContent(const ModuleLimits& limits, unsigned k)
    : k_(k),
      warn_(limits.get_or("kmer", "warn", 2.0)),
      error_(limits.get_or("kmer", "error", 5.0)),
      ignored_(limits.is_ignored("kmer")) {}

void KmerContent::reset() {
  id_of_code_.clear();
  other_ids_.clear();
  other_texts_.clear();
  kmers_.clear();
  positions_.clear();
  totals_.clear();
  seen_ = 0;
  longest_ = 0;
}

// Gives the new k-mer its own slice of positions_, one counter per window of the current read. The
// slice is kept as an offset because positions_ may move when it grows. The first sighting is
// already counted here, so the caller must not also call count.
std::uint32_t KmerContent::add(std::size_t windows, std::size_t window) {
  const auto id = static_cast<std::uint32_t>(kmers_.size());
  Kmer km;
  km.count = 1;
  km.offset = positions_.size();
  km.length = static_cast<std::uint32_t>(windows);
  positions_.resize(positions_.size() + windows, 0);
  positions_[km.offset + window] = 1;
  kmers_.push_back(km);
  return id;
}

void KmerContent::count(std::uint32_t id, std::size_t window) {
  Kmer& km = kmers_[id];
  ++km.count;
  // The slice keeps the length set by the first read holding the k-mer; windows beyond it raise
  // only the overall count.
  if (window < km.length) ++positions_[km.offset + window];
}

void KmerContent::process_sequence(const Sequence& seq) {
  if (ignored_) return;  // never reported: not worth counting
  ++seen_;
  if (seen_ % 50 != 0) return;
  const std::size_t L = std::min<std::size_t>(seq.sequence.size(), 500);
  if (L < k_) return;
  longest_ = std::max(longest_, L);
  const std::size_t n = L - k_ + 1;
  if (totals_.size() < n) totals_.resize(n, 0);
  // One slot for each of the 4^k codes, holding id + 1 so that 0 can mean not seen yet.
  if (id_of_code_.empty()) id_of_code_.assign(std::size_t{1} << (2 * k_), 0);
  // Shifting in 64 bits keeps k = 16 defined, the most a 32-bit code can hold. For k = 7 the mask
  // is 16383.
  const std::uint32_t mask = static_cast<std::uint32_t>((std::uint64_t{1} << (2 * k_)) - 1);
  const char* bases = seq.sequence.data();
  std::uint32_t code = 0;
  // One past the last N and the last other letter seen: a window starting before it holds one.
  std::size_t after_n = 0, after_other = 0;
  for (std::size_t j = 0; j < L; ++j) {
    const std::uint8_t c = kBaseClass[static_cast<unsigned char>(bases[j])];
    // N and other letters also push two meaningless bits, but windows containing them never reach
    // the lookup by code.
    code = ((code << 2) | (c & 3u)) & mask;
    if (c == kN)
      after_n = j + 1;
    else if (c == kOther)
      after_other = j + 1;
    if (j + 1 < k_) continue;
    const std::size_t i = j + 1 - k_;
    // Counted before the N check, so windows with an N still add to the totals used for expected
    // counts.
    ++totals_[i];
    // An N at index 10 sets after_n to 11, which drops the windows starting at 10 or before that
    // include it. This comes before the other-letter check, so a window with both is dropped.
    if (i < after_n) continue;
    if (i < after_other) {
      const std::string_view view(bases + i, k_);
      auto it = other_ids_.find(std::string(view));
      if (it != other_ids_.end()) {
        count(it->second, i);
      } else {
        const std::uint32_t id = add(n, i);
        kmers_[id].other = static_cast<std::int32_t>(other_texts_.size());
        other_texts_.emplace_back(view);
        other_ids_.emplace(std::string(view), id);
      }
      continue;
    }
    // The reference survives the call to add, which does not touch id_of_code_.
    std::uint32_t& slot = id_of_code_[code];
    if (slot != 0) {
      count(slot - 1, i);
    } else {
      const std::uint32_t id = add(n, i);
      kmers_[id].code = code;
      slot = id + 1;
    }
  }
}

std::string KmerContent::text_of(const Kmer& km) const {
  if (km.other >= 0) return other_texts_[static_cast<std::size_t>(km.other)];
  std::string text(k_, 'A');
  // The last base sits in the lowest two bits: with k = 3, code 7 reads back as ACT.
  for (unsigned p = 0; p < k_; ++p) text[k_ - 1 - p] = "ACGT"[(km.code >> (2 * p)) & 3u];
  return text;
}

std::vector<EnrichedKmer> KmerContent::calculate_enrichment() const {
  std::vector<EnrichedKmer> out;
  if (kmers_.empty() || longest_ < k_) return out;
  const auto groups = make_base_groups(longest_ - k_ + 1, false, false);
  std::uint64_t total = 0;
  for (auto t : totals_) total += t;
  if (totals_.empty() || total == 0) return out;
  const double four_k = std::pow(4.0, static_cast<double>(k_));
  JavaHashtable table(static_cast<std::size_t>(four_k));
  std::vector<std::string> texts;
  texts.reserve(kmers_.size());
  // Ids and table indices agree only because the k-mers have distinct texts and go in by id; the
  // loop below relies on this to index kmers_ and texts.
  for (const Kmer& km : kmers_) table.insert(texts.emplace_back(text_of(km)));
  std::vector<std::uint64_t> group_n(groups.size(), 0);
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (std::size_t i = groups[g].lower; i <= groups[g].upper && i < totals_.size(); ++i) group_n[g] += totals_[i];
  for (std::size_t id : table.indices_in_iteration_order()) {
    const Kmer& km = kmers_[id];
    const std::uint64_t* positions = positions_.data() + km.offset;
    // Share of all windows taken by this k-mer. At 0.002, a group with 1000 windows expects 2
    // hits, and 20 observed give a ratio of 10.
    const double Y = static_cast<double>(km.count) / static_cast<double>(total);
    double lowest = 1.0, max = 0.0;
    std::string max_pos;
    bool significant = false;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const std::uint64_t n = group_n[g];
      if (n == 0) continue;
      std::uint64_t o_count = 0;
      for (std::size_t i = groups[g].lower; i <= groups[g].upper && i < km.length; ++i) o_count += positions[i];
      const double o = static_cast<double>(o_count);
      const double x = static_cast<double>(n) * Y;
      const double r = x > 0 ? o / x : 1.0;
      if (o > x) {
        const double v = (1 - Y) * x;
        double p;
        if (v <= 0) {
          p = 0.0;
        } else {
          // Normal approximation of the binomial tail, with 0.5 taken off as continuity correction
          // and the square root of 2 divided out to suit erf.
          const double z = ((o - 0.5) - x) / std::sqrt(v) / 1.4142135623730951;
          const double t = 1 / (1 + 0.3275911 * std::fabs(z));
          const double q =
              ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t;
          const double E = 1 - q * std::exp(-z * z);
          // The polynomial is fitted for non-negative arguments; erf is odd, so the sign is put
          // back here.
          const double erf = z >= 0 ? E : -E;
          p = 0.5 * (1 - erf);
        }
        // Corrects for testing 4^k possible k-mers: with k = 7, a p of 1e-6 becomes about 0.016
        // and fails the 0.01 limit.
        const double corrected = std::min(p * four_k, 1.0);
        if (corrected < 0.01 && r > 5.0) {
          significant = true;
          lowest = std::min(lowest, corrected);
        }
      }
      // Taken over all groups with windows, significant or not, so the reported position need not
      // be the one with the lowest p-value. On equal ratios the earlier group stays.
      if (r > max) {
        max = r;
        max_pos = groups[g].label();
      }
    }
    if (significant) out.push_back({texts[id], std::move(max_pos), km.count, lowest, max});
  }
  // Stability keeps equal ratios in hash order, which also decides who survives the cut to 20.
  std::stable_sort(out.begin(), out.end(),
                   [](const EnrichedKmer& a, const EnrichedKmer& b) { return a.max_ratio > b.max_ratio; });
  if (out.size() > 20) out.resize(20);
  return out;
}

bool KmerContent::above(double threshold) const {
  const auto list = calculate_enrichment();
  if (list.empty()) return false;
  // The floor keeps the logarithm finite when p is 0. The front entry is the one with the largest
  // ratio; its p of 0.001 gives 3, above a threshold of 2 but not 5.
  return -std::log10(std::max(list.front().p_value, 2.2250738585072014E-308)) > threshold;
}

void KmerContent::make_report(HtmlReportArchive& report) const {
  report.data += "#Sequence\tCount\tPValue\tObs/Exp Max\tMax Obs/Exp Position\n";
  for (const auto& e : calculate_enrichment())
    report.data += e.sequence + "\t" + std::to_string(e.count * 5) + "\t" + java_f32(static_cast<float>(e.p_value)) +
                   "\t" + java_f32(static_cast<float>(e.max_ratio)) + "\t" + e.max_position + "\n";
}

}  // namespace orvan::readlens
