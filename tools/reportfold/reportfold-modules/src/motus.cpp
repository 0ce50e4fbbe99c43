// The marker-gene profiler's run logs: read, insert and mapping counts and the numbers of
// profiled units found, one sample per log named after its folder.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {
namespace {

// The counts written as whole fields, in the order the lines are tested.
constexpr std::array<const char*, 8> kMotusCounts{"Total number of reads",
                                                  "Total number of inserts",
                                                  "Unique mappers",
                                                  "Multiple mappers",
                                                  "Ignored multiple mapper without unique hit",
                                                  "Number of ref-mOTUs",
                                                  "Number of meta-mOTUs",
                                                  "Number of ext-mOTUs"};
// Kept out of kMotusCounts because its line carries a count and a percentage, which need
// splitting. The text is also the record key that motus_discarded and general_stats look up.
constexpr const char* kMotusFiltered = "Number of reads after filtering";

// Between the first and the second colon (or the end), trimmed.
std::string_view motus_field(std::string_view line) {
  // Expects a line with a colon, which motus_line has checked by matching a key with its colon.
  // The search starts at the beginning of the line, not after the key. "Unique mappers: 120" gives
  // "120".
  const std::size_t first = line.find(':');
  std::string_view rest = line.substr(first + 1);
  return trim_unicode(rest.substr(0, rest.find(':')));
}

// "(80.00%)" as 80.0: opening brackets, then closing ones, then per-cent signs taken off.
Json motus_percent(std::string_view piece) {
  while (piece.starts_with('(')) piece.remove_prefix(1);
  while (piece.ends_with(')')) piece.remove_suffix(1);
  while (piece.ends_with('%')) piece.remove_suffix(1);
  // Text that is still not a number after the stripping counts as 0.0.
  return float_json(strict_float(piece).value_or(0.0));
}

// Stores at most one count per line, or the count and percentage of the filtering line; other
// lines leave the record alone. A key met again in the same log overwrites its earlier value.
void motus_line(std::string_view raw, Json& record) {
  const std::string_view line = trim_unicode(raw);
  for (const char* key : kMotusCounts) {
    // The key may stand anywhere in the line, so text in front of it does no harm. The colon is
    // part of the match, which keeps out lines that only mention the phrase.
    if (line.find(std::string(key) + ":") == line.npos) continue;
    record[key] = strict_int(motus_field(line)).value_or(0);
    return;
  }
  if (line.find(std::string(kMotusFiltered) + ":") == line.npos) return;
  // "400 (80.00%)" splits into "400" for the count and "(80.00%)" for motus_percent.
  const auto pieces = split_at(motus_field(line), ' ');
  record[kMotusFiltered] = strict_int(pieces[0]).value_or(0);
  record["Percent reads after filtering"] = motus_percent(pieces.size() > 1 ? pieces[1] : "(0%)");
}

// The reads the filter dropped, as a 64-bit difference that wraps.
void motus_discarded(Json& record) {
  // The subtraction is done unsigned because signed overflow is undefined in C++. A missing count
  // enters as 0. With 500 reads and 400 kept the result is 100; with 400 and 500 the cast back
  // gives -100.
  const auto total = static_cast<std::uint64_t>(json_int(record, "Total number of reads").value_or(0));
  const auto kept = static_cast<std::uint64_t>(json_int(record, kMotusFiltered).value_or(0));
  record["Discarded reads"] = static_cast<std::int64_t>(total - kept);
}

}  // namespace

MotusModule::MotusModule()
    : GroupIModule(BaseReportfoldModule(
          "motus", "Motus", "motus", "https://motu-tool.org/",
          "Microbial profiling through marker gene (MG)-based operational taxonomic units (mOTUs).", std::nullopt,
          "10.1038/s41467-019-08844-4")) {}

// The header keys repeat the record keys set by motus_line letter for letter, since they tie a
// column to its values. Discarded reads and the filtering percentage get no column here and appear
// only in the saved table.
void MotusModule::general_stats() const {
  const auto [prefix, desc, multiplier] = read_count_settings();
  std::map<std::string, Json> headers;
  auto reads = [&](const char* key, const std::string& title, const std::string& description, const char* scale,
                   bool hidden) {
    // The record keeps raw counts; the multiplier goes along in the header, and title and
    // description name the matching unit. The common shared_key puts all six read and insert
    // columns in one group.
    Json h = {{"title", title + " (" + prefix + ")"},
              {"description", description + " (" + desc + ")"},
              {"scale", scale},
              {"shared_key", "read_count"},
              {"modify", multiplier}};
    if (hidden) h["hidden"] = true;
    headers[key] = std::move(h);
  };
  reads("Total number of reads", "Total Input Reads", "Total number of input reads to mOTUs", "Greens", false);
  reads(kMotusFiltered, "Total Mapped Reads", "Total number of reads after mapping", "Greens", false);
  reads("Total number of inserts", "Total Mapped Inserts", "Total number of inserts mapped to a MGC", "Purples", false);
  reads("Unique mappers", "Unique Mapped Inserts", "Total number of inserts mapped to a single MGC", "Greens", true);
  reads("Multiple mappers", "Multi-mapped Inserts", "Total number of inserts mapped to multiple MGCs", "Purples", true);
  reads("Ignored multiple mapper without unique hit", "Ignored Multi-mapped Inserts",
        "Total number of ignored multi-MGC mapped reads", "Greens", true);
  // Unit counts carry no multiplier and are formatted without decimals. Their own shared_key keeps
  // them apart from the read counts, which are on another scale.
  auto units = [&](const char* key, const char* title, const char* description, const char* scale) {
    headers[key] = {{"title", title},
                    {"description", description},
                    {"scale", scale},
                    {"shared_key", "mOTUs"},
                    {"format", "{:,.0f}"}};
  };
  units("Number of ref-mOTUs", "Total ref-mOTUs", "Total known species mOTUs found", "Purples");
  units("Number of meta-mOTUs", "Total meta-mOTUs", "Total number of unknown metagenome-derived mOTUs found", "Greens");
  units("Number of ext-mOTUs", "Total ext-mOTUs", "Total number of unknown MAG-derived mOTUs found", "Purples");
  base.general_stats_addcols(sample_values(samples), std::move(headers));
}

// read_folder_records fills samples through the line callback; everything after it works on the
// filtered set, so ignored samples reach neither the log count, the table nor the columns.
std::optional<std::string> MotusModule::run() {
  const ModuleLog log(base.key);
  FolderRecords how;
  // Only a pointer to the logger is stored. Both objects live in this function, so the logger
  // outlasts the call that uses it.
  how.log = &log;
  // The difference needs two counts that come from separate lines, so it is given as the finishing
  // step and not worked out in motus_line.
  how.finish = motus_discarded;
  read_folder_records(
      base, "motus", samples, [](std::string_view line, Json& record, const std::string&) { motus_line(line, record); },
      how);
  samples = base.ignore_samples(std::move(samples));
  // The returned text tells the caller that nothing was found; an empty optional at the end means
  // success.
  if (samples.empty()) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(samples.size()) + " motus reports");
  save_sample_table(base, samples, "motus");
  general_stats();
  base.add_section(Section("mOTUs: Read filtering information", "motus-filtering", "motus-filtering-reads", "motus"));
  base.add_section(Section("Motus: Insert mapping information", "motus-mapping", "motus-mapping-inserts", "motus"));
  base.add_section(
      Section("Motus: mOTU identification information", "motus-identification", "motus-identification-types", "motus"));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_motus() { return std::make_unique<MotusModule>(); }

}  // namespace orvan::reportfold::modules
