// Per-tile quality, duplication, over-represented sequences and adapter content modules.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvan/readlens/base_groups.hpp"
#include "orvan/readlens/module.hpp"

namespace orvan::readlens {

// Tallies quality per tile, repeated reads and adapter starts, and derives verdicts and sections
// from them on request. DuplicationLevel ignores the reads it is given: its numbers come wholly
// from the OverrepData record it shares with OverRepresentedSeqs, which hands it out through
// data(). Both must therefore hold the same record, and the second module has to see the reads and
// be reset for the first to be right. TextCounts is the table inside that record, looked up by
// text but iterated in first-seen order.
class PerTileQualityScores final : public QcModule {
 public:
  PerTileQualityScores(const ModuleLimits& limits, bool nogroup, bool expgroup);
  std::string_view name() const override { return "Per tile sequence quality"; }
  std::string_view description() const override { return "Quality per tile"; }
  void process_sequence(const Sequence& seq) override;
  void reset() override;
  bool raises_error() const override { return !tiles_.empty() && max_deviation() > error_; }
  bool raises_warning() const override { return !tiles_.empty() && max_deviation() > warn_; }
  bool ignore_in_report() const override { return tiles_.empty() || ignored_; }
  void make_report(HtmlReportArchive& report) const override;
  double max_deviation() const;

 private:
  struct Row {
    std::uint32_t tile;
    std::vector<std::pair<std::string, double>> deviations;
  };
  std::vector<Row> deviation_table() const;
  // The histograms hold raw bytes, while their percentile and mean need the encoding offset, so it
  // is determined from the tallies and not while reads arrive.
  std::uint8_t detect_offset() const;
  std::optional<std::size_t> field_index_;
  // A full set of position histograms per tile, at 1208 bytes each: 100 tiles of 150-base reads
  // take about 18 MB. The map is unordered, so rows need sorting for a stable report.
  std::unordered_map<std::uint32_t, std::vector<QualityCount>> tiles_;
  std::uint64_t seen_ = 0, longest_ = 0;
  double warn_, error_;
  bool stopped_ = false, ignored_, nogroup_, expgroup_;
};

struct Contaminant {
  std::string name;
  std::string sequence;
};

struct ContaminantHit {
  std::string name;
  std::string sequence;
  double identity = 100.0;
  std::uint64_t length = 0;
};

class ContaminantFinder {
 public:
  static ContaminantFinder load(const std::optional<std::string>& text = std::nullopt);
  static std::optional<Contaminant> parse_list(std::string_view line);
  std::optional<ContaminantHit> find_hit(std::string_view query) const;
  const std::vector<Contaminant>& contaminants() const { return contaminants_; }

 private:
  std::vector<Contaminant> contaminants_;
};

// The distinct read texts with their counts, in the order they were first seen. One flat table of
// slots, each a 32-bit piece of the text's hash and the entry's index, finds a text: a lookup,
// which for most reads of a large input is a miss, reads one or two slots and compares a text only
// when the hash pieces agree.
template <class Entry>
class TextCounts {
 public:
  using Item = std::pair<std::string, Entry>;

  // Returns null when the text is absent. The pointer leads into items_, so a later insert may
  // invalidate it; use it before inserting. The early return also keeps the mask below from being
  // computed from zero slots.
  Entry* find(std::string_view text) {
    if (slots_.empty()) return nullptr;
    const std::size_t h = std::hash<std::string_view>{}(text);
    const std::uint64_t tag = static_cast<std::uint64_t>(h >> 32) << 32;
    // Masking works as a modulo because the slot count is a power of two; with 1024 slots, the
    // step after 1023 is 0. The low hash bits pick the slot and the high 32 form the tag.
    for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const std::uint64_t s = slots_[i];
      // Single entries are never removed, so an empty slot proves the text is absent: it would
      // have been placed here at the latest.
      if (s == 0) return nullptr;
      if ((s & ~kIndexMask) == tag) {
        Item& item = items_[(s & kIndexMask) - 1];
        // Different texts can share a tag, so only this comparison decides; on a mismatch the
        // probe goes on.
        if (item.first == text) return &item.second;
      }
    }
  }
  // `text` must not be present yet.
  void insert(std::string_view text, Entry entry) {
    // Keeps at least half the slots empty, which is what ends every probe. The 512th text still
    // fits 1024 slots; the 513th (1026 > 1024) doubles them first. Growing before the append also
    // keeps the new text from being placed twice.
    if ((items_.size() + 1) * 2 > slots_.size()) grow();
    items_.emplace_back(std::string(text), entry);
    place(std::hash<std::string_view>{}(text), items_.size());
  }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  auto begin() const { return items_.cbegin(); }
  auto end() const { return items_.cend(); }
  // With no slots left, find returns null at once and the next insert starts again at 1024.
  void clear() {
    items_ = {};
    slots_ = {};
  }

 private:
  static constexpr std::uint64_t kIndexMask = 0xFFFFFFFFu;

  // Takes the index plus one, so that an occupied slot is never 0. It compares no texts: a second
  // copy of a text would land behind the first, where find does not reach it.
  void place(std::size_t h, std::size_t index) {
    std::size_t i = h & (slots_.size() - 1);
    while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = (static_cast<std::uint64_t>(h >> 32) << 32) | index;
  }
  void grow() {
    slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    // A slot's position depends on the table size and the slot keeps only the high hash bits, so
    // each text is hashed again. items_ is untouched, which preserves first-seen order.
    for (std::size_t k = 0; k < items_.size(); ++k) place(std::hash<std::string_view>{}(items_[k].first), k + 1);
  }

  std::vector<Item> items_;
  std::vector<std::uint64_t> slots_;  // 0: empty; else hash piece << 32 | (index + 1)
};

// The record of distinct reads shared by the duplication and over-represented modules.
struct OverrepData {
  struct Entry {
    std::uint32_t count = 0;
    std::uint32_t order = 0;
  };
  // The mutex makes the record neither copyable nor movable, hence the shared_ptr in both modules.
  std::mutex lock;
  TextCounts<Entry> seqs;
  std::uint64_t sequence_count = 0, unique_count = 0, count_at_limit = 0;
  bool frozen = false;
};

struct OverrepResult {
  std::string text;
  std::string source;
  double percentage;
  std::uint32_t count, order;
};

class OverRepresentedSeqs final : public QcModule {
 public:
  explicit OverRepresentedSeqs(const ModuleLimits& limits);
  std::string_view name() const override { return "Overrepresented sequences"; }
  std::string_view description() const override { return "Sequences which make up more than 0.1% of the total"; }
  void process_sequence(const Sequence& seq) override;
  void reset() override;
  bool raises_error() const override;
  // Any row at all is a warning, so the cut made inside get_overrepresented decides. The whole
  // list is built on each call.
  bool raises_warning() const override { return !get_overrepresented().empty(); }
  bool ignore_in_report() const override { return ignored_; }
  void make_report(HtmlReportArchive& report) const override;
  std::vector<OverrepResult> get_overrepresented() const;
  std::shared_ptr<OverrepData> data() const { return data_; }

 private:
  // DuplicationLevel keeps its own pointer, so a reset must empty this record in place; a new one
  // would leave the two modules on different data.
  std::shared_ptr<OverrepData> data_;
  double warn_, error_;
  bool ignored_;
};

struct DuplicationLevels {
  std::array<double, 16> percentages;
  double total_deduplicated;
};

class DuplicationLevel final : public QcModule {
 public:
  DuplicationLevel(const ModuleLimits& limits, std::shared_ptr<OverrepData> data);
  std::string_view name() const override { return "Sequence Duplication Levels"; }
  std::string_view description() const override { return "Proportion of duplicated sequences"; }
  // The reads are already recorded through the shared data; counting here as well would tally them
  // twice.
  void process_sequence(const Sequence&) override {}
  void reset() override {}
  // The limit is a floor here: a low distinct share is the bad case. With a limit of 50, a share
  // of 42 fails and exactly 50 does not.
  bool raises_error() const override { return error_ > calculate_levels().total_deduplicated; }
  bool raises_warning() const override { return warn_ > calculate_levels().total_deduplicated; }
  bool ignore_in_report() const override { return ignored_; }
  void make_report(HtmlReportArchive& report) const override;
  DuplicationLevels calculate_levels() const;

 private:
  std::shared_ptr<OverrepData> data_;
  double warn_, error_;
  bool ignored_;
};

class AdapterContent final : public QcModule {
 public:
  AdapterContent(const ModuleLimits& limits, bool nogroup, bool expgroup);
  std::string_view name() const override { return "Adapter Content"; }
  std::string_view description() const override { return "Adapter content in sequences"; }
  void process_sequence(const Sequence& seq) override;
  void reset() override;
  bool raises_error() const override;
  bool raises_warning() const override;
  bool ignore_in_report() const override { return ignored_; }
  void make_report(HtmlReportArchive& report) const override;
  std::vector<std::pair<std::string, std::vector<double>>> enrichments() const;

 private:
  bool any_above(double limit) const;
  void find_coded(std::string_view bases, std::size_t limit);
  struct Adapter {
    std::string name, sequence;
    std::vector<std::uint64_t> positions;
  };
  std::vector<Adapter> adapters_;
  // 32 bits hold at most 16 bases, which bounds the adapter length this form can represent.
  std::vector<std::uint32_t> codes_;  // two bits a base, when `coded_`
  std::vector<std::size_t> first_;    // per adapter, its first start in the current read
  // 4096 entries cover 12 bits, the last six bases. False rules out every adapter at that point;
  // true is only a hint that the full codes must confirm.
  std::array<bool, 4096> maybe_{};    // by the low bits of a code: might some adapter end here
  bool coded_ = false;
  std::uint64_t total_ = 0;
  std::size_t longest_read_ = 0, longest_adapter_ = 0;
  double warn_, error_;
  bool ignored_, nogroup_, expgroup_;
};

// The capacity-C bucket order used to break ties in hash-ordered results.
std::uint32_t bucket_index(std::uint32_t h, std::size_t entries);

}  // namespace orvan::readlens
