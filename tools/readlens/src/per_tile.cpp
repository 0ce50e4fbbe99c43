// Per-tile quality: how far each flow-cell tile's mean quality strays from the average.
#include <algorithm>
#include <cmath>

#include "orvan/readlens/charts.hpp"
#include "orvan/readlens/java_fmt.hpp"
#include "orvan/readlens/more_modules.hpp"

namespace orvan::readlens {
namespace {

// Collects quality counts per tile and read position, then reports how far each tile's mean lies
// from the average of all tiles. process_sequence takes the tile number from the colon-separated
// read id; deviation_table does the arithmetic for both max_deviation and make_report, rebuilding
// the table on each call. An id that yields no tile number, or more distinct tiles than this
// limit, sets ignored_, after which further reads are only counted.
constexpr std::size_t kMaxTiles = 2501;

// Accepts digits with at most one leading plus sign: "+1101" gives 1101, while "+", an empty field
// and "11a1" give nullopt.
std::optional<std::uint32_t> parse_tile(std::string_view f) {
  if (!f.empty() && f.front() == '+') f.remove_prefix(1);
  if (f.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    // Checked after every digit, so v stays far below the 64-bit limit however long the field is.
    if (v > 4294967295ULL) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

}  // namespace

PerTileQualityScores::PerTileQualityScores(const ModuleLimits& limits, bool nogroup, bool expgroup)
    : warn_(limits.get_or("tile", "warn", 5.0)),
      error_(limits.get_or("tile", "error", 10.0)),
      ignored_(limits.is_ignored("tile")),
      nogroup_(nogroup),
      expgroup_(expgroup) {}

void PerTileQualityScores::reset() {
  tiles_.clear();
  field_index_.reset();
  stopped_ = false;
  seen_ = 0;
  longest_ = 0;
}

void PerTileQualityScores::process_sequence(const Sequence& seq) {
  ++seen_;
  if (ignored_) return;
  // The first 10000 reads are all used, then every tenth: 10010, 10020 and so on.
  if (seen_ > 10000 && seen_ % 10 != 0) return;
  if (seq.quality.empty()) return;
  longest_ = std::max<std::uint64_t>(longest_, seq.quality.size());
  if (stopped_) return;
  std::vector<std::string_view> fields;
  std::string_view id = seq.id;
  // An id with n colons gives n + 1 fields; empty ones are kept so that positions stay right.
  for (std::size_t start = 0;;) {
    std::size_t colon = id.find(':', start);
    fields.push_back(id.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  // The chosen position is reused for later reads and picked again only if an id is too short for
  // it. "A:1:B:2:1101:5:7" has seven fields and uses index 4, "A:2:1101:5:7" has five and uses
  // index 2; both give 1101.
  if (!(field_index_ && *field_index_ < fields.size())) {
    if (fields.size() > 6) {
      field_index_ = 4;
    } else if (fields.size() >= 5) {
      field_index_ = 2;
    } else {
      stopped_ = ignored_ = true;
      return;
    }
  }
  auto tile = parse_tile(fields[*field_index_]);
  if (!tile) {
    stopped_ = ignored_ = true;
    return;
  }
  auto it = tiles_.find(*tile);
  if (it == tiles_.end()) {
    // A tile already known never reaches this test; the 2502nd distinct one discards everything
    // gathered.
    if (tiles_.size() >= kMaxTiles) {
      ignored_ = true;
      tiles_.clear();
      return;
    }
    it = tiles_.emplace(*tile, std::vector<QualityCount>{}).first;
  }
  auto& list = it->second;
  if (list.size() < seq.quality.size()) list.resize(seq.quality.size());
  for (std::size_t i = 0; i < seq.quality.size(); ++i) list[i].add(static_cast<unsigned char>(seq.quality[i]));
}

// The lowest quality byte of all tiles decides the encoding: 35 means offset 33, 66 means offset
// 64. The value 256 lies above any byte and marks that nothing was seen.
std::uint8_t PerTileQualityScores::detect_offset() const {
  int lowest = 256;
  for (const auto& [tile, list] : tiles_)
    for (const auto& q : list)
      if (auto m = q.min_char()) lowest = std::min<int>(lowest, *m);
  return lowest != 256 && lowest >= 64 ? 64 : 33;
}

std::vector<PerTileQualityScores::Row> PerTileQualityScores::deviation_table() const {
  std::vector<Row> rows;
  if (tiles_.empty() || longest_ == 0) return rows;
  const auto groups = make_base_groups(longest_, nogroup_, expgroup_);
  const std::uint8_t offset = detect_offset();
  std::vector<std::uint32_t> ids;
  for (const auto& [tile, list] : tiles_) ids.push_back(tile);
  // Sets the order of the rows and of the additions into average.
  std::sort(ids.begin(), ids.end());
  std::vector<std::vector<double>> means(ids.size(), std::vector<double>(groups.size()));
  std::vector<double> average(groups.size(), 0.0);
  for (std::size_t t = 0; t < ids.size(); ++t) {
    const auto& list = tiles_.at(ids[t]);
    for (std::size_t g = 0; g < groups.size(); ++g) {
      double sum = 0.0;
      int n = 0;
      // A tile whose reads are shorter than longest_ has a shorter list, hence the second bound.
      for (std::size_t i = groups[g].lower; i <= groups[g].upper && i < list.size(); ++i)
        if (list[i].total > 0) {
          sum += list[i].mean(offset);
          ++n;
        }
      means[t][g] = n == 0 ? 0.0 : sum / n;
      average[g] += means[t][g];
    }
  }
  // Each tile weighs the same however many reads it has. Means of 30, 34 and 38 average 34 and
  // give deviations of -4, 0 and 4.
  for (double& a : average) a /= static_cast<double>(ids.size());
  for (std::size_t t = 0; t < ids.size(); ++t) {
    Row row{ids[t], {}};
    for (std::size_t g = 0; g < groups.size(); ++g)
      row.deviations.emplace_back(groups[g].label(), means[t][g] - average[g]);
    rows.push_back(std::move(row));
  }
  return rows;
}

double PerTileQualityScores::max_deviation() const {
  double m = 0.0;
  for (const auto& row : deviation_table())
    for (const auto& [label, d] : row.deviations)
      if (std::fabs(d) > m) m = std::fabs(d);
  return m;
}

void PerTileQualityScores::make_report(HtmlReportArchive& report) const {
  report.data += "#Tile\tBase\tMean\n";
  std::vector<charts::TileRow> rows;
  for (auto& row : deviation_table()) {
    // The text is written first because the next step moves the deviations out of the row.
    for (const auto& [label, d] : row.deviations)
      report.data += std::to_string(row.tile) + "\t" + label + "\t" + java_f64(d) + "\n";
    rows.push_back({row.tile, std::move(row.deviations)});
  }
  report.html += charts::tile_quality_heatmap(rows);
}

}  // namespace orvan::readlens
