// The ancient-DNA clipper and merger's logs: seven statistics found anywhere in the text, one
// sample per log named by its "SampleID:" entry or else by its folder.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"

namespace orvan::reportfold::modules {
namespace {

// Turns each matched log into one record of numbers and publishes the records as a saved table and
// a general-statistics column. run() works in one pass: it reads the labelled values from a log's
// text, settles the sample name, then files the record in sample_data, where a later log of the
// same name replaces an earlier one. After the pass ignored samples are dropped, and an empty
// result ends the module before anything is saved. last_component supplies the fallback name.
const ModuleLog kClipandmergeLog("clipandmerge");

// The folder's last plain component: none for the root, ".", or a path ending in "..".
std::string last_component(std::string_view root) {
  std::string_view last;
  // The last part kept wins, so a trailing slash or dot changes nothing: "runs/s1/./" gives "s1".
  for (const std::string_view part : split_at(root, '/'))
    if (!part.empty() && part != ".") last = part;
  return last == ".." ? std::string() : std::string(last);
}

}  // namespace

ClipandmergeModule::ClipandmergeModule()
    : GroupFModule(BaseReportfoldModule(
          "clipandmerge", "ClipAndMerge", "clipandmerge", "https://github.com/apeltzer/ClipAndMerge",
          "Adapter clipping and read merging for ancient DNA data.", std::nullopt, "10.1186/s13059-016-0918-z")) {}

std::optional<std::string> ClipandmergeModule::run() {
  static constexpr std::array<std::tuple<const char*, const char*, Labelled>, 7> kStats = {{
      {"usable_reads", "Number of usable reads in the output file(s):", Labelled::Digits},
      {"merged_reads", "Number of usable merged reads:", Labelled::Digits},
      {"percentage", "Percentage of usable merged reads:", Labelled::Decimal},
      {"usable_not_merged_forward", "Number of usable not merged forward reads:", Labelled::Digits},
      {"usable_not_merged_reverse", "Number of usable not merged reverse reads:", Labelled::Digits},
      {"usable_forward_no_pairing_reverse",
       "Number of usable forward reads with no pairing reverse read:", Labelled::Digits},
      {"usable_reverse_no_pairing_forward",
       "Number of usable reverse reads with no pairing forward read:", Labelled::Digits},
  }};
  for (const Json& f : base.find_log_files("clipandmerge")) {
    const std::string text = text_entry(f, "f");
    Json record = Json::object();
    // A label that is absent, or whose value does not read as a number, leaves its key out instead
    // of setting it to zero.
    for (const auto& [key, label, kind] : kStats)
      if (const auto value = labelled_value(text, label, kind))
        if (const auto number = strict_float(*value)) record[key] = *number;
    // Leaving here keeps a text without statistics from claiming a name, a version or a data
    // source.
    if (record.empty()) continue;
    std::string s_name = base.clean_s_name(last_component(text_entry(f, "root")), f);
    if (const auto id = labelled_value(text, "SampleID:", Labelled::Word)) s_name = base.clean_s_name(*id, f);
    if (sample_data.count(s_name))
      kClipandmergeLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    if (const auto version = version_after(text, "ClipAndMerge (v", ')')) base.add_software_version(*version, s_name);
    base.add_data_source(f);
    // note_record must see sample_data before the assignment below, while an earlier record of
    // this name is still in place.
    base.note_record(sample_data, s_name, f);
    sample_data[s_name] = std::move(record);
  }
  // Filtering comes before the emptiness test, so a run whose samples are all ignored also ends as
  // one without samples.
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kClipandmergeLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " clipandmerge reports");
  save_sample_table(base, sample_data, "clipandmerge");
  base.general_stats_addcols(sample_values(sample_data),
                             {{"percentage", Json{{"title", "% Merged"},
                                                  {"description", "Percentage of reads merged"},
                                                  {"min", 0},
                                                  {"max", 100},
                                                  {"suffix", "%"},
                                                  {"scale", "Greens"},
                                                  {"format", "{:,.2f}"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_clipandmerge() { return std::make_unique<ClipandmergeModule>(); }

}  // namespace orvan::reportfold::modules
