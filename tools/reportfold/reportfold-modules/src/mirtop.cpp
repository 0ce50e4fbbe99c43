// The isomiR annotator's JSON statistics: every sample's metrics as they are, with its total read
// count and isomiR share derived.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_l.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {

// Reads JSON files that may each hold several samples, copies every sample's metrics into
// mirtop_data and adds two derived values to each record. run() parses all files first, then
// filters the samples, saves them and builds four table columns on the same keys the records use.
// Software versions are registered during parsing, while the file that states them is at hand.
// When a sample name comes up again, the later record replaces the earlier one.
MirtopModule::MirtopModule()
    : GroupLModule(BaseReportfoldModule(
          "mirtop", "mirtop", "mirtop", "https://github.com/miRTop/mirtop",
          "Annotates miRNAs and isomiRs and compute general statistics in mirGFF3 format.",
          "This tool is dedicated to the creation and management of miRNA alignment output using the standardized\n"
          "            GFF3 format (see [miRTop/mirGFF3](https://github.com/miRTop/mirGFF3/)).\n"
          "            A unified miRNA alignment format allows to easily compare the output of different alignment "
          "tools.\n"
          "\n"
          "            Currently, mirtop can convert into mirGFF3 the outputs of commonly used pipelines, such as "
          "seqbuster,\n"
          "            isomiR-SEA, sRNAbench, Prost! as well as BAM files.",
          "10.5281/zenodo.45385")) {}

// Expects a "metrics" object whose keys are sample names, and optionally a version text under
// "meta".
void MirtopModule::parse_stats(const Json& f) {
  const ModuleLog log(base.key);
  Json doc;
  // A file that is not valid JSON is logged and left out; it does not end the run.
  try {
    doc = parse_log_json(text_entry(f, "f"));
  } catch (const Json::exception& e) {
    log(LogLevel::Debug, std::string("Could not parse mirtop JSON: ") + e.what());
    return;
  }
  std::optional<std::string> version;
  if (const Json* meta = object_member(doc, "meta"))
    if (const Json* v = string_member(*meta, "version")) {
      const std::string& text = v->get_ref<const std::string&>();
      // Strips leading "v" characters, so "v0.4.23" becomes "0.4.23". If nothing else is left,
      // find_first_not_of returns npos, and the min turns that into the text's length, giving an
      // empty string where substr would otherwise throw.
      version = text.substr(std::min(text.find_first_not_of('v'), text.size()));
    }
  const Json* metrics = object_member(doc, "metrics");
  // Without metrics the file adds nothing, and its version is not registered either.
  if (!metrics) return;
  for (auto entry = metrics->begin(); entry != metrics->end(); ++entry) {
    const std::string s_name = base.clean_s_name(entry.key(), f);
    // The level is checked first so that the message is built only when it will be logged.
    if (mirtop_data.count(s_name) && log.on(LogLevel::Debug))
      log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    // A copy is taken because derived values are added to it. An entry that is not an object
    // becomes an empty record, so its sample is still listed, with a read count and share of 0.
    Json record = entry->is_object() ? *entry : Json::object();
    // A metric that is absent or not a number counts as 0 in the derivation; the value in the
    // record itself is left as it was.
    auto number = [&](const char* key) {
      const auto it = record.find(key);
      return it == record.end() ? 0.0 : number_strict(*it).value_or(0.0);
    };
    const double iso = number("isomiR_sum");
    // With 300 reference reads and 100 isomiR reads, read_count is 400 and isomiR_perc is 25. When
    // both are 0, the test below gives a share of 0 instead of dividing by zero. Entries of these
    // two names in the file itself are overwritten.
    const double read_count = number("ref_miRNA_sum") + iso;
    record["read_count"] = float_json(read_count);
    record["isomiR_perc"] = float_json(read_count > 0 ? iso / read_count * 100 : 0.0);
    if (version) base.add_software_version(*version, s_name);
    // Comes before the assignment, while mirtop_data still holds any earlier record under this
    // name.
    base.note_record(mirtop_data, s_name, f);
    mirtop_data[s_name] = std::move(record);
  }
}

std::optional<std::string> MirtopModule::run() {
  for (const Json& f : base.find_log_files("mirtop")) parse_stats(f);
  // Filtered before the emptiness test, so a run with only ignored samples reports that none were
  // found.
  mirtop_data = base.ignore_samples(std::move(mirtop_data));
  if (mirtop_data.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(mirtop_data.size()) + " mirtop reports");
  save_sample_table(base, mirtop_data, "reportfold_mirtop");
  const auto [prefix, desc, multiplier] = read_count_settings();
  // The three read-count columns are built alike, so they share one title prefix, one unit text
  // and one multiplier. The stored records keep the unscaled counts.
  auto reads = [&](const std::string& title, const std::string& description, const char* scale) {
    return Json{{"title", prefix + title},
                {"description", description + " (" + desc + ")"},
                {"modify", float_json(multiplier)},
                {"shared_key", "read_count"},
                {"scale", scale}};
  };
  std::map<std::string, Json> headers;
  headers["ref_miRNA_sum"] = reads(" Ref miRNA reads", "Read counts summed over all reference miRNAs", "PuBu");
  // Built apart from the read counts because a percentage must not be scaled by the read-count
  // multiplier; its bounds match the 0 to 100 range derived in parse_stats.
  headers["isomiR_perc"] = {{"title", "IsomiR %"},
                            {"description", "% of total read counts corresponding to isomiRs"},
                            {"min", 0},
                            {"max", 100},
                            {"suffix", "%"},
                            {"scale", "YlOrRd"}};
  headers["isomiR_sum"] = reads(" IsomiR reads", "Read counts summed over all isomiRs", "Oranges");
  headers["read_count"] = reads(" Reads", "Total read counts - both isomiRs and reference miRNA", "BuGn");
  base.general_stats_addcols(sample_values(mirtop_data), std::move(headers));
  // Named and anchored as plots, these sections carry no content of their own.
  for (const auto& [name, anchor] : {std::pair<const char*, const char*>{"IsomiR read counts", "mirtop_read_count"},
                                     {"IsomiR unique read counts", "mirtop_unique_read_count"},
                                     {"Mean isomiR read counts", "mirtop_mean_read_count"}})
    base.add_section(Section(name, anchor, std::string(anchor) + "_plot", "mirtop"));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_mirtop() { return std::make_unique<MirtopModule>(); }

}  // namespace orvan::reportfold::modules
