// The motif and peak suite's outputs: the header of its peak files (three General Statistics
// columns and the raw data), and the QC files of its tag directories (GC content, restriction-site
// and tag length distributions, tag information, paired-tag distances), named after their folder,
// which give the tag-information columns and one text section per kind found.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"
#include "reportfold/types/section.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads two families of files into per-sample maps and reports them. Peak-file headers go through
// findpeaks_pass into findpeaks_data; tag-directory files go through the table of passes, where
// each pass names its search key, target map and parsing rule. run() does the reading and
// filtering first, then writes the raw data, the General Statistics columns and the sections,
// which only look at the finished maps. A new kind of tag-directory file needs a pass, and a
// section entry if it is to be shown.
const ModuleLog kHomerLog("homer");

// A number as stored: null when not finite.
std::optional<Json> homer_number(std::string_view text) {
  const auto number = strict_float(text);
  return number ? std::optional<Json>(float_json(*number)) : std::nullopt;
}

// Text that is not a number is kept as a string, so "12.5" is stored as a number and "hg38" as
// text.
Json homer_value(std::string_view text) {
  auto number = homer_number(text);
  return number ? std::move(*number) : Json(std::string(text));
}

// The first four rules are variants of homer_table; Chromosomes and Statistics have parsers of
// their own.
enum class HomerRule { TwoColumn, Restriction, Length, Frequency, Chromosomes, Statistics };

// The tables after their header line: key from field 1, value from field 3, 2 + 3 or 2.
std::optional<Json> homer_table(HomerRule rule, std::string_view text) {
  const auto lines = text_lines(text);
  // A header with no row below it gives no table.
  if (lines.size() < 2) return std::nullopt;
  // The column count follows from the fields read below: two rules look at the third field, the
  // other two stop at the second.
  const std::size_t needed = rule == HomerRule::TwoColumn || rule == HomerRule::Restriction ? 3 : 2;
  Json record = Json::object();
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const auto fields = split_at(lines[n], '\t');
    // Short rows are skipped one by one, whereas a bad number in a long enough row gives up the
    // whole table.
    if (fields.size() < needed) continue;
    std::string_view first = trim_unicode(fields[0]);
    // The prefix is 10 characters long with its final space, so "More than 5000" becomes the key
    // 5000 instead of failing the number test.
    if (rule == HomerRule::Frequency && first.starts_with("More than ")) first.remove_prefix(10);
    const auto key = strict_float(first);
    if (!key) return std::nullopt;
    std::optional<double> value;
    if (rule == HomerRule::TwoColumn) {
      value = strict_float(trim_unicode(fields[2]));
    } else {
      value = strict_float(trim_unicode(fields[1]));
      if (value && rule == HomerRule::Restriction) {
        const auto third = strict_float(trim_unicode(fields[2]));
        // Fields 2 and 3 are added: a row of 100, 4 and 6 stores 10 under "100". If the third is
        // not a number the value is emptied, and the test below rejects the table.
        value = third ? std::optional<double>(*value + *third) : std::nullopt;
      }
    }
    if (!value) return std::nullopt;
    // The key is written again from its number, so "1" and "1.0" fall on the same entry and the
    // later row wins.
    record[shortest_decimal(*key)] = float_json(*value);
  }
  return record;
}

// Maps a chromosome name to the third column of its row. It reads the lines without "=", and
// homer_statistics reads those with one, so the two split the same file between them.
std::optional<Json> homer_chromosomes(std::string_view text) {
  // Matched anywhere in the name and with case, so "chr1_random" is left out because it contains
  // "random".
  static constexpr std::string_view kSkipped[] = {"hap", "random", "chrUn", "cmd", "EBV", "GL", "NT_"};
  Json record = Json::object();
  for (std::string_view line : text_lines(text)) {
    if (line.find('=') != std::string_view::npos) continue;
    const auto fields = split_at(line, '\t');
    if (fields.size() != 3) continue;
    const std::string_view name = trim_unicode(fields[0]);
    bool skipped = false;
    for (std::string_view part : kSkipped) skipped = skipped || name.find(part) != std::string_view::npos;
    // Skipped names go before the numbers are read, so a bad number in such a row does no harm to
    // the record.
    if (skipped) continue;
    const auto count = strict_float(trim_unicode(fields[1]));
    const auto tags = strict_float(trim_unicode(fields[2]));
    // The second column is not stored but must still be a number; otherwise the whole file gives
    // no record.
    if (!count || !tags) return std::nullopt;
    record[std::string(name)] = float_json(*tags);
  }
  return record;
}

// Collects the "name=value" lines with their names' case kept, because taginfo_general_stats looks
// the columns up by those exact names. It cannot fail: with no such line the result is an empty
// object, which run() passes over.
Json homer_statistics(std::string_view text) {
  Json record = Json::object();
  for (std::string_view line : text_lines(text)) {
    // Splitting at the first "=" leaves any later one inside the value.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string name(trim_unicode(line.substr(0, eq)));
    const std::string_view value = trim_unicode(line.substr(eq + 1));
    if (name != "genome") {
      record[name] = homer_value(value);
      continue;
    }
    // The genome line carries three values: "genome=hg38", then 1000 and 2000 after tabs, gives
    // genome "hg38", UniqPositions 1000 and TotalPositions 2000. With fewer than three fields
    // nothing is stored.
    const auto fields = split_at(value, '\t');
    if (fields.size() < 3) continue;
    record["genome"] = std::string(trim_unicode(fields[0]));
    // Here a value that is not a number is left out, not kept as text, so these two entries are
    // never strings.
    if (auto unique = homer_number(trim_unicode(fields[1]))) record["UniqPositions"] = std::move(*unique);
    if (auto total = homer_number(trim_unicode(fields[2]))) record["TotalPositions"] = std::move(*total);
  }
  return record;
}

// One step of the loop in run(). The map is a pointer to a member, so one constant table can serve
// any module object.
struct HomerPass {
  const char* sp_key;
  SampleData HomerModule::*map;
  const char* suffix;  // after the sample name in the stored key
  HomerRule rule;
  const char* duplicate;  // the message's start, or none
};

// In the run's order; the tag information file is read twice, chromosomes first.
const HomerPass kHomerPasses[] = {
    {"homer/GCcontent", &HomerModule::gc_content_data, "", HomerRule::TwoColumn,
     "Duplicate GCcontent sample log found! Overwriting: "},
    {"homer/genomeGCcontent", &HomerModule::gc_content_data, "_genome", HomerRule::TwoColumn,
     "Duplicate genome GCcontent sample log found! Overwriting: "},
    {"homer/RestrictionDistribution", &HomerModule::restriction_dist_data, "", HomerRule::Restriction,
     "Duplicate Restriction Distribution sample found! Overwriting: "},
    {"homer/LengthDistribution", &HomerModule::length_dist_data, "", HomerRule::Length,
     "Duplicate Length Distribution sample found! Overwriting: "},
    {"homer/tagInfo", &HomerModule::chrom_coverage_data, "", HomerRule::Chromosomes,
     "Duplicate tag info sample found! Overwriting: "},
    {"homer/tagInfo", &HomerModule::taginfo_data, "", HomerRule::Statistics, nullptr},
    {"homer/FreqDistribution", &HomerModule::freq_dist_data, "", HomerRule::Frequency,
     "Duplicate Freq Distribution sample found! Overwriting: "},
};

// Goes between the help lines, not before the first, so the text has a line break and a fixed
// indent at each join.
constexpr const char* kHomerHelpIndent = "\n                ";

// Ties a map to the section shown when that map has data. An empty help list leaves the help text
// empty.
struct HomerSection {
  SampleData HomerModule::*map;
  const char* name;
  const char* anchor;
  const char* id;
  const char* description;
  std::vector<const char*> help;  // lines
};

// The sections appear in this order. The tag statistics have no entry here, as they are shown only
// as General Statistics columns.
const HomerSection kHomerSections[] = {
    {&HomerModule::gc_content_data,
     "Per Sequence GC Content",
     "homer-tag-directory-gc-content-section",
     "homer-tag-directory-gc-content",
     "This plot shows the distribution of GC content.",
     {}},
    {&HomerModule::restriction_dist_data,
     "Restriction Site Tag Dist",
     "homer-petag-restriction-dist-section",
     "homer-petag-restriction-dist",
     "This plot shows the distribution of tags around restriction enzyme cut sites.",
     {"Hi-C data often involves the digestion of DNA using a restriction enzyme.",
      "A good quality control for the experiment is the centering of reads around the",
      "restriction enzyme cut site."}},
    {&HomerModule::length_dist_data,
     "Tag Length Distribution",
     "homer-tag-length-dist-section",
     "homer-tag-length-dist",
     "This plot shows the distribution of tag length.",
     {"This is a good quality control for tag length inputed into Homer."}},
    {&HomerModule::chrom_coverage_data,
     "Chromosomal Coverage",
     "homer-tag-info-dist-section",
     "homer-tag-info-dist",
     "This plot shows the distribution of tags along chromosomes.",
     {"This is a good quality control for tag distribution and",
      "could be a good indication of large duplications or deletions."}},
    {&HomerModule::freq_dist_data,
     "Frequency Distribution",
     "homer-freq-distribution-section",
     "homer-freq-distribution",
     "This plot shows the distribution of distance between PE tags.",
     {"It is expected that the frequency of PE tags decays with",
      "increasing distance between the PE tags. This plot gives an idea",
      "of the proportion of short-range versus long-range interactions."}},
};

// Builds a column's settings one key at a time, so the result is an object whatever the value
// types; a repeated key keeps its last value.
Json homer_head(std::initializer_list<std::pair<const char*, Json>> attributes) {
  Json h = Json::object();
  for (const auto& [k, v] : attributes) h[k] = v;
  return h;
}

}  // namespace

// Gives callers outside this file access to the parsers by name. A name not listed here is read as
// a two-column table, not refused.
std::optional<Json> homer_parse_tag_file(std::string_view rule, std::string_view text) {
  if (rule == "restriction") return homer_table(HomerRule::Restriction, text);
  if (rule == "length") return homer_table(HomerRule::Length, text);
  if (rule == "frequency") return homer_table(HomerRule::Frequency, text);
  if (rule == "chromosomes") return homer_chromosomes(text);
  if (rule == "statistics") return homer_statistics(text);
  return homer_table(HomerRule::TwoColumn, text);
}

HomerModule::HomerModule()
    : GroupBModule(BaseReportfoldModule("homer", "HOMER", "homer", "http://homer.ucsd.edu/homer/",
                                        "Motif discovery and next-gen sequencing analysis.", std::nullopt,
                                        "10.1016/j.molcel.2010.05.004")) {}

std::string HomerModule::sname_from_root(const Json& f) const {
  // Only the last part of the path is cleaned, so files in "/data/run1/tagsA" start from "tagsA"
  // and all the files of one folder get the same starting name.
  return base.clean_s_name(last_path_component(text_entry(f, "root")), f);
}

std::optional<Json> HomerModule::parse_two_col(const Json& f) {
  return homer_table(HomerRule::TwoColumn, text_entry(f, "f"));
}

// Reads the "#" lines at the top of a peak file. "# Approximate IP efficiency = 12.5%" becomes
// "approximate_ip_efficiency" with the number 12.5, the key that findpeaks_general_stats asks for.
// The result is empty when no header line has an "=".
Json HomerModule::parse_findpeaks(std::string_view text, std::optional<std::string>* tag_directory) {
  Json record = Json::object();
  for (std::string_view raw : text_lines(text)) {
    std::string_view line = trim_unicode(raw);
    if (line.empty() || line.front() != '#') break;  // the header ends at its first other line
    line.remove_prefix(1);
    const std::size_t eq = line.find('=');
    // A "#" line without "=" is skipped but does not end the header.
    if (eq == std::string_view::npos) continue;
    std::string key(trim_unicode(line.substr(0, eq)));
    for (char& c : key)
      if (c == ' ') c = '_';
    // The percent sign has to go before homer_value sees the text, or the value would be stored as
    // a string and not as a number.
    std::string_view value = trim_unicode(line.substr(eq + 1));
    while (value.ends_with('%')) value.remove_suffix(1);
    key = unicode_lower(key);
    // Taken as text before the conversion below, which would turn a directory called "123" into a
    // number. Callers may pass null if they do not want it.
    if (key == "tag_directory" && tag_directory) *tag_directory = std::string(value);
    record[key] = homer_value(value);
  }
  return record;
}

void HomerModule::findpeaks_pass() {
  for (const Json& f : base.find_log_files("homer/findpeaks")) {
    // The file's own name holds only until the header gives a tag directory.
    std::string s_name = text_entry(f, "s_name");
    const std::string text = text_entry(f, "f");
    std::optional<std::string> tag_directory;
    Json record = parse_findpeaks(text, &tag_directory);
    if (record.empty()) continue;  // no header entry: passed over quietly
    // The last tag directory line names the sample after the directory; its entry stays as read.
    if (tag_directory) s_name = base.clean_s_name(last_path_component(*tag_directory), f);
    if (findpeaks_data.count(s_name))
      kHomerLog(LogLevel::Debug, "Duplicate findpeaks sample found! Overwriting: " + s_name);
    base.add_data_source(f);
    base.note_record(findpeaks_data, s_name, f);
    findpeaks_data[s_name] = std::move(record);
  }
}

void HomerModule::write_data() const {
  // run() calls this before it knows whether anything was found, so the empty case is handled
  // here.
  if (findpeaks_data.empty()) return;
  report::save_raw_data(base.key, "main", "reportfold_homer_findpeaks", report::ModuleRawData::from(findpeaks_data));
}

void HomerModule::findpeaks_general_stats() const {
  if (findpeaks_data.empty()) return;
  kHomerLog(LogLevel::Info, "Found " + std::to_string(findpeaks_data.size()) + " findPeaks reports");
  base.general_stats_addcols(
      sample_values(findpeaks_data),
      {{"approximate_ip_efficiency", homer_head({{"title", "% Efficiency"},
                                                 {"description", "Approximate IP efficiency"},
                                                 {"min", 0},
                                                 {"max", 100},
                                                 {"suffix", "%"},
                                                 {"scale", "RdYlGn"}})},
       {"total_peaks", homer_head({{"title", "Total Peaks"}, {"min", 0}, {"format", "{:,.0f}"}, {"scale", "GnBu"}})},
       {"expected_tags_per_peak", homer_head({{"title", "Tags/Peak"},
                                              {"description", "Expected tags per peak"},
                                              {"min", 0},
                                              {"format", "{:,.0f}"},
                                              {"scale", "PuRd"}})}});
}

// Needs both tag information maps. The chromosome map is tested first, so tag statistics without
// any chromosome record give no columns.
void HomerModule::taginfo_general_stats() const {
  if (chrom_coverage_data.empty()) return;
  kHomerLog(LogLevel::Info, "Found " + std::to_string(chrom_coverage_data.size()) + " tagDir reports (tagInfo)");
  if (taginfo_data.empty()) return;
  auto column = [](const char* title, const char* description, const char* format) {
    return homer_head({{"title", title}, {"description", description}, {"format", format}});
  };
  base.general_stats_addcols(
      sample_values(taginfo_data),
      {{"UniqPositions", column("Uniq Pos", "Number of Unique Di-Tags Passed Through HOMER", "{:,.0f}")},
       {"TotalPositions", column("Total Pos", "Number of Total Di-Tags Passed Through HOMER", "{:,.0f}")},
       {"fragmentLengthEstimate", column("Fragment Length", "Estimate of Fragment Length", "{:,.0f}")},
       {"peakSizeEstimate", column("Peak Size", "Estimate of Peak Size", "{:,.0f}")},
       {"tagsPerBP", column("tagsPerBP", "Average tags per basepair", "{:,.3f}")},
       {"TagsPerPosition", column("Avg Tags/Pos", "Average Tags Per Position", "{:,.2f}")},
       {"averageTagLength", column("TagLength", "Average Tag Length", "{:,.0f}")},
       {"averageFragmentGCcontent", homer_head({{"title", "GC content"},
                                                {"description", "Average Fragment GC content"},
                                                {"max", 1},
                                                {"min", 0},
                                                {"format", "{:,.2f}"}})}});
}

void HomerModule::add_sections() {
  for (const auto& s : kHomerSections) {
    // The member pointer selects this module's map; a kind with no kept sample gets no section.
    if ((this->*s.map).empty()) continue;
    types::Section section(s.name, s.anchor, s.id, "homer");
    section.description = s.description;
    for (std::size_t i = 0; i < s.help.size(); ++i)
      section.helptext += (i ? kHomerHelpIndent : "") + std::string(s.help[i]);
    base.add_section(std::move(section));
  }
}

// Filtering has to finish before anything is written, since the later steps take the maps as they
// are. The result is a text when no data is left and empty otherwise.
std::optional<std::string> HomerModule::run() {
  findpeaks_pass();
  findpeaks_data = base.ignore_samples(std::move(findpeaks_data));
  // Counted by index because the filter test below compares a pass with the one after it.
  for (std::size_t p = 0; p < std::size(kHomerPasses); ++p) {
    const HomerPass& pass = kHomerPasses[p];
    SampleData& target = this->*pass.map;
    for (const Json& f : base.find_log_files(pass.sp_key)) {
      const std::string text = text_entry(f, "f");
      std::optional<Json> record;
      switch (pass.rule) {
        case HomerRule::Chromosomes:
          record = homer_chromosomes(text);
          break;
        case HomerRule::Statistics:
          record = homer_statistics(text);
          break;
        default:
          record = homer_table(pass.rule, text);
          break;
      }
      if (!record || record->empty()) continue;  // nothing read: passed over quietly
      // The suffix keeps the two GC passes apart in their shared map: a folder named "tagsA" gives
      // "tagsA" and "tagsA_genome".
      const std::string key = sname_from_root(f) + pass.suffix;
      // A pass with no message, like the second reading of the tag information, overwrites
      // silently.
      if (pass.duplicate && target.count(key)) kHomerLog(LogLevel::Debug, pass.duplicate + key);
      base.add_data_source(f);
      // Only the tag statistics reach an output; the other maps decide which sections show, so a
      // record of theirs that gives way loses nothing a reader sees.
      if (pass.rule == HomerRule::Statistics) base.note_record(target, key, f);
      target[key] = std::move(*record);
    }
    // Each map is filtered after its last pass; the tag information's two after the second.
    const bool last_of_map = p + 1 == std::size(kHomerPasses) || kHomerPasses[p + 1].map != pass.map;
    if (pass.rule == HomerRule::Chromosomes) continue;
    if (pass.rule == HomerRule::Statistics) chrom_coverage_data = base.ignore_samples(std::move(chrom_coverage_data));
    if (last_of_map) target = base.ignore_samples(std::move(target));
  }
  base.add_software_version("");
  write_data();
  // The tag statistics are not in this test, in line with taginfo_general_stats, which shows
  // nothing from them without chromosome records.
  if (findpeaks_data.empty() && gc_content_data.empty() && restriction_dist_data.empty() && length_dist_data.empty() &&
      chrom_coverage_data.empty() && freq_dist_data.empty())
    return "ModuleNoSamplesFound";
  findpeaks_general_stats();
  taginfo_general_stats();
  add_sections();
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_homer() { return std::make_unique<HomerModule>(); }

}  // namespace orvan::reportfold::modules
