// Over-represented sequences, the shared record of distinct reads, and the contaminant lookup.
#include <algorithm>
#include <cmath>

#include "orvan/base/utf8.hpp"
#include "orvan/readlens/charts.hpp"
#include "orvan/readlens/java_fmt.hpp"
#include "orvan/readlens/more_modules.hpp"

namespace orvan::readlens {
namespace {

// Counts reads by their first 50 bytes and turns the counts into two reports: the texts that make
// up too large a share of the input, and how much of the input is duplicated. process_sequence
// fills a record guarded by its own lock; get_overrepresented and calculate_levels take the same
// lock and derive their results afresh on each call. Once the record holds 100000 distinct texts
// it freezes: known texts are still counted, new ones are not added. count_at_limit keeps the read
// number where growth stopped, which calculate_levels needs to estimate what was missed.
constexpr std::size_t kTextLimit = 50;
constexpr std::uint64_t kUniqueLimit = 100000;

// Built-in contaminant entries, in list order.
constexpr const char* kContaminants =
    "# Known adapter and primer sequences: a name, one or more tabs, the sequence.\n"
    "Illumina Single End Adapter 1\t\t\t\t\tGATCGGAAGAGCTCGTATGCCGTCTTCTGCTTG\n"
    "Illumina Multiplexing Adapter 1\t\t\t\tGATCGGAAGAGCACACGTCT\n"
    "Illumina Small RNA Adapter 2\t\t\t\tTGGAATTCTCGGGTGCCAAGG\n"
    "TruSeq Universal Adapter\t\t\t\t\tAATGATACGGCGACCACCGAGATCTACACTCTTTCCCTACACGACGCTCTTCCGATCT\n"
    "TruSeq Adapter, Index 1\t\t\t\t\tGATCGGAAGAGCACACGTCTGAACTCCAGTCACATCACGATCTCGTATGCCGTCTTCTGCTTG\n"
    "RNA PCR Primer, Index 1\t\t\t\t\tCAAGCAGAAGACGGCATACGAGATCGTGATGTGACTGGAGTTCCTTGGCACCCGAGAATTCCA\n"
    "ABI Solid3 EF1 alpha Sense Primer\t\t\tCATGTGTGTTGAGAGCTTC\n"
    "Clontech SMART CDS Primer II A\t\t\t\tAAGCAGTGGTATCAACGCAGAGTACT\n";

bool ends_with(std::string_view s, std::string_view x) {
  return s.size() >= x.size() && s.substr(s.size() - x.size()) == x;
}
bool starts_with(std::string_view s, std::string_view x) { return s.substr(0, x.size()) == x; }

}  // namespace

// Gives the slot a hash takes in a table that starts at 16 slots and doubles while it is more than
// three quarters full, the rule of Java's HashMap. 12 entries still fit 16 slots, 13 need 32.
std::uint32_t bucket_index(std::uint32_t h, std::size_t entries) {
  std::size_t c = 16;
  while (c * 3 / 4 < entries) c *= 2;
  // The high half is folded in because the mask keeps only low bits; the mask works because c is a
  // power of two. With h = 0x00010003 and 16 slots, 3 ^ 1 gives slot 2.
  return static_cast<std::uint32_t>((h ^ (h >> 16)) & (c - 1));
}

// Splits at the first tab only, so any further tabs of a run are left for trim to remove. A line
// without a tab, or with an empty name or sequence, gives nullopt and load skips it.
std::optional<Contaminant> ContaminantFinder::parse_list(std::string_view line) {
  const auto tab = line.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  Contaminant c{std::string(base::utf8::trim(line.substr(0, tab))),
                std::string(base::utf8::trim(line.substr(tab + 1)))};
  if (c.name.empty() || c.sequence.empty()) return std::nullopt;
  // find_hit raises the query to upper case in the same way, so matching ignores case.
  for (char& ch : c.sequence)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  return c;
}

ContaminantFinder ContaminantFinder::load(const std::optional<std::string>& text) {
  ContaminantFinder f;
  // Both branches yield a temporary string that the reference keeps alive until the return. The
  // line views below point into it, and parse_list copies what it keeps.
  const std::string& t = text ? *text : std::string(kContaminants);
  std::size_t start = 0;
  while (start < t.size()) {
    std::size_t nl = t.find('\n', start);
    std::string_view line(t.data() + start, (nl == std::string::npos ? t.size() : nl) - start);
    // A last line without a newline ends the loop by moving start to the end of the text.
    start = nl == std::string::npos ? t.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto trimmed = base::utf8::trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (auto c = parse_list(line)) f.contaminants_.push_back(std::move(*c));
  }
  return f;
}

// Returns the entry with the longest overlap. Containment in either direction scores the shorter
// length; otherwise the end of one text must match the start of the other over at least 20
// letters.
std::optional<ContaminantHit> ContaminantFinder::find_hit(std::string_view q) const {
  std::string query(q);
  for (char& ch : query)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  std::optional<ContaminantHit> best;
  for (const auto& c : contaminants_) {
    const std::string_view e = c.sequence;
    const std::size_t m = std::min(query.size(), e.size());
    std::size_t overlap = 0;
    bool hit = false;
    if (query.find(e) != std::string::npos || e.find(query) != std::string_view::npos) {
      overlap = m;
      hit = true;
    } else {
      // When the shorter text has 20 letters or fewer, the loop tries only its full length, which
      // the containment test has already ruled out. Such pairs can hit by containment alone.
      const std::size_t s = std::min<std::size_t>(m, 20);
      // Every length is tried because a match at one length says nothing about the others; as n
      // rises, the last match stored is the longest.
      for (std::size_t n = s; n <= m; ++n) {
        if (ends_with(query, e.substr(0, n))) overlap = n;
        if (starts_with(query, e.substr(e.size() - n))) overlap = n;
      }
      hit = overlap >= s && overlap > 0;
    }
    // The strict comparison keeps the earlier entry on a tie. GATCGGAAGAGCACACGTCTGAACTCCAGTCAC
    // contains the second built-in entry (20 letters) but lies inside the fifth, so the fifth wins
    // with 33.
    if (hit && (!best || overlap > best->length)) best = ContaminantHit{c.name, c.sequence, 100.0, overlap};
  }
  return best;
}

OverRepresentedSeqs::OverRepresentedSeqs(const ModuleLimits& limits)
    : data_(std::make_shared<OverrepData>()),
      warn_(limits.get_or("overrepresented", "warn", 0.1)),
      error_(limits.get_or("overrepresented", "error", 1.0)),
      ignored_(limits.is_ignored("overrepresented")) {}

void OverRepresentedSeqs::process_sequence(const Sequence& seq) {
  std::lock_guard guard(data_->lock);
  auto& d = *data_;
  ++d.sequence_count;
  std::string_view text = seq.sequence;
  // Reads that differ only after this prefix count as the same text.
  if (text.size() > kTextLimit) text = text.substr(0, kTextLimit);
  if (auto* entry = d.seqs.find(text)) {
    ++entry->count;
    // Moves with every read until the freeze and then stays. If the 100000th distinct text arrives
    // as read 250000, the value remains 250000 while sequence_count goes on rising.
    if (!d.frozen) d.count_at_limit = d.sequence_count;
    return;
  }
  if (d.frozen) return;
  // The second value is the zero-based order of first appearance, which later breaks ties in the
  // sort.
  d.seqs.insert(text, OverrepData::Entry{1, static_cast<std::uint32_t>(d.unique_count)});
  ++d.unique_count;
  d.count_at_limit = d.sequence_count;
  if (d.unique_count >= kUniqueLimit) d.frozen = true;
}

// Empties the record in place instead of replacing it, so every holder of the shared pointer sees
// the reset.
void OverRepresentedSeqs::reset() {
  std::lock_guard guard(data_->lock);
  data_->seqs.clear();
  data_->sequence_count = data_->unique_count = data_->count_at_limit = 0;
  data_->frozen = false;
}

std::vector<OverrepResult> OverRepresentedSeqs::get_overrepresented() const {
  std::lock_guard guard(data_->lock);
  const auto& d = *data_;
  std::vector<OverrepResult> out;
  if (d.sequence_count == 0) return out;
  std::optional<ContaminantFinder> finder;
  for (const auto& [text, entry] : d.seqs) {
    const double pct = static_cast<double>(entry.count) / static_cast<double>(d.sequence_count) * 100.0;
    // A share equal to the limit is left out. With a limit of 0.1, 20 of 10000 reads (0.2%) are
    // listed and 5 (0.05%) are not.
    if (!(pct > warn_)) continue;
    // The contaminant list is parsed only once a first text passes the limit, then reused for the
    // rest.
    if (!finder) finder = ContaminantFinder::load();
    std::string source = "No Hit";
    if (auto hit = finder->find_hit(text)) {
      // Converting a double outside the integer's range is undefined, hence the clamp before the
      // cast.
      const double id = std::clamp(hit->identity, 0.0, 4294967295.0);
      source = hit->name + " (" + std::to_string(static_cast<std::uint64_t>(id)) + "% over " +
               std::to_string(hit->length) + "bp)";
    }
    out.push_back({text, std::move(source), pct, entry.count, entry.order});
  }
  // The slot depends on the size of the whole record, not on the few rows that passed the limit.
  const std::size_t n = d.seqs.size();
  // Highest count first, then table slot, then first appearance. Since order differs for each
  // entry, the result does not depend on how the record is iterated.
  std::sort(out.begin(), out.end(), [n](const OverrepResult& a, const OverrepResult& b) {
    if (a.count != b.count) return a.count > b.count;
    const auto ba = bucket_index(static_cast<std::uint32_t>(string_hash(a.text)), n);
    const auto bb = bucket_index(static_cast<std::uint32_t>(string_hash(b.text)), n);
    if (ba != bb) return ba < bb;
    return a.order < b.order;
  });
  return out;
}

bool OverRepresentedSeqs::raises_error() const {
  auto list = get_overrepresented();
  // The first row has the highest share because of the sort. Rows at or below warn_ are already
  // gone, so an error limit under the warn limit acts like the warn limit.
  return !list.empty() && list.front().percentage > error_;
}

void OverRepresentedSeqs::make_report(HtmlReportArchive& report) const {
  const auto list = get_overrepresented();
  if (list.empty()) return;
  report.data += "#Sequence\tCount\tPercentage\tPossible Source\n";
  for (const auto& r : list)
    report.data += r.text + "\t" + std::to_string(r.count) + "\t" + java_f64(r.percentage) + "\t" + r.source + "\n";
}

DuplicationLevel::DuplicationLevel(const ModuleLimits& limits, std::shared_ptr<OverrepData> data)
    : data_(std::move(data)),
      warn_(limits.get_or("duplication", "warn", 70.0)),
      error_(limits.get_or("duplication", "error", 50.0)),
      ignored_(limits.is_ignored("duplication")) {}

namespace {
// Upper bounds are inclusive: 1 goes to slot 0, 9 to slot 8, 10 and 50 to slot 9, 51 to slot 10,
// 10001 to slot 15. Zero is caught first because v - 1 would wrap.
std::size_t slot_of(std::uint32_t v) {
  if (v <= 9) return v == 0 ? 0 : v - 1;
  if (v <= 50) return 9;
  if (v <= 100) return 10;
  if (v <= 500) return 11;
  if (v <= 1000) return 12;
  if (v <= 5000) return 13;
  if (v <= 10000) return 14;
  return 15;
}
constexpr const char* kSlotLabels[16] = {"1", "2",   "3",   "4",    "5",    "6",   "7",   "8",
                                         "9", ">10", ">50", ">100", ">500", ">1k", ">5k", ">10k+"};
}  // namespace

DuplicationLevels DuplicationLevel::calculate_levels() const {
  std::lock_guard guard(data_->lock);
  const auto& d = *data_;
  DuplicationLevels out{};
  if (d.seqs.empty()) {
    out.percentages.fill(std::nan(""));
    out.total_deduplicated = 100.0;
    return out;
  }
  // Maps a count to the number of distinct texts that have it: counts 1, 1 and 3 give {1: 2, 3:
  // 1}.
  std::map<std::uint32_t, std::uint32_t> collated;
  for (const auto& [text, e] : d.seqs) ++collated[e.count];
  const std::uint64_t T = d.sequence_count, L = d.count_at_limit;
  struct Pair {
    std::uint32_t v;
    double b;
  };
  std::vector<Pair> pairs;
  for (const auto& [v, w] : collated) {
    double B = w;
    const std::uint64_t rest = w > T ? 0 : T - w;
    // The observed number stands when the record never froze before the last read, or when fewer
    // than L reads remain after taking w from the total.
    if (!(L == 0 || L == T || rest < L)) {
      // Once p is below this limit, w / (1 - p) exceeds w by less than 0.01, so the long loop can
      // stop early.
      const double limit = 1.0 - w / (w + 0.01);
      double p = 1.0;
      for (std::uint64_t j = 0; j < L; ++j) {
        const double D = static_cast<double>(T - j);
        // p becomes the chance that a text with v copies has none among the first L reads. With T
        // = 10, L = 5 and v = 1 it is 0.5, so 3 observed texts become an estimated 6.
        p *= (D - v) / D;
        if (limit > p) {
          p = 0.0;
          break;
        }
      }
      if (1.0 - p > 0.0) B = w / (1.0 - p);
    }
    pairs.push_back({v, B});
  }
  std::size_t c = 16;
  while (c * 3 / 4 < pairs.size()) c *= 2;
  // Floating-point sums depend on the order of addition, so the pairs are put in the slot order of
  // bucket_index's table rule, with the count as its own hash.
  std::sort(pairs.begin(), pairs.end(), [c](const Pair& a, const Pair& b) {
    const auto ka = (a.v ^ (a.v >> 16)) & (c - 1), kb = (b.v ^ (b.v >> 16)) & (c - 1);
    return ka != kb ? ka < kb : a.v < b.v;
  });
  std::array<double, 16> slots{};
  double distinct = 0.0, reads = 0.0;
  for (const auto& p : pairs) {
    // Slots add up reads, not texts. Pairs (1, 2.0) and (3, 1.0) give 2 and 3 reads, so 40% and
    // 60%, and 3 distinct of 5 reads leave 60% after deduplication.
    slots[slot_of(p.v)] = p.v * p.b + slots[slot_of(p.v)];
    distinct += p.b;
    reads += p.v * p.b;
  }
  for (std::size_t i = 0; i < 16; ++i) out.percentages[i] = slots[i] / reads * 100.0;
  out.total_deduplicated = reads > 0 ? distinct / reads * 100.0 : 100.0;
  return out;
}

void DuplicationLevel::make_report(HtmlReportArchive& report) const {
  const auto levels = calculate_levels();
  report.data += "#Total Deduplicated Percentage\t" + java_f64(levels.total_deduplicated) + "\n";
  report.data += "#Duplication Level\tPercentage of total\n";
  for (std::size_t i = 0; i < 16; ++i)
    report.data += std::string(kSlotLabels[i]) + "\t" + java_f64(levels.percentages[i]) + "\n";
  std::vector<std::string> labels(std::begin(kSlotLabels), std::end(kSlotLabels));
  std::vector<double> values;
  // The text report keeps the NaN of an empty record, while the chart gets zeros.
  for (double v : levels.percentages) values.push_back(std::isnan(v) ? 0.0 : v);
  report.html += charts::duplication_line(labels, values);
}

}  // namespace orvan::readlens
