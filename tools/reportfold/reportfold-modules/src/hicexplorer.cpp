// The Hi-C suite's matrix-building QC logs, in both wordings: every labelled value per sample
// (the "Pairs considered" wording turned into the "Sequenced reads" one), five General Statistics
// columns, the raw data and four text sections.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"
#include "reportfold/types/section.hpp"

namespace orvan::reportfold::modules {
namespace {

// Parses labelled QC logs into one record per sample, brings two sets of labels to one, and
// reports the result. run() parses each file with hicexplorer_parse, stores the records in data,
// converts them with hicexplorer_convert, and only then filters, saves and summarises them. The
// order matters because general_stats looks up the converted labels. The records are keyed by
// label text, so the spellings in the parser, the rename table and the statistics must agree.
const ModuleLog kHicexplorerLog("hicexplorer");

// Brings variants of a label to one key. Text after the known openings is cut, so "same fragment
// (800 bp)" gives "Same fragment". Other labels only get a capital first letter, so "one mate
// unmapped" meets "One mate unmapped".
std::string hicexplorer_label(std::string_view label) {
  constexpr std::string_view kIntraShort = "Intra short range (< 20kb)";
  if (label.starts_with(kIntraShort)) return std::string(kIntraShort);
  const std::string lower = unicode_lower(label);
  if (lower.starts_with("same fragment")) return "Same fragment";
  if (lower.starts_with("short range")) return "Short range";
  std::string out(label);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// Gives nothing both for a missing key and for a text value, so callers choose their own fallback
// for either case.
std::optional<double> hicexplorer_number(const Json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
}

// Tries key a before key b and accepts a value of any kind, unlike hicexplorer_number. The pointer
// leads into the record, so it holds only while the record is unchanged.
const Json* hicexplorer_first_of(const Json& record, const char* a, const char* b) {
  if (auto it = record.find(a); it != record.end()) return &*it;
  if (auto it = record.find(b); it != record.end()) return &*it;
  return nullptr;
}

struct HicexplorerSection {
  const char* name;
  const char* anchor;
  const char* description;
};

// One text section is added per entry, in this order, whichever labels a log contained.
const HicexplorerSection kHicexplorerSections[] = {
    {"Mapping statistics", "hicexplorer_categorization_of_considered_reads",
     "This shows how the sequenced read pairs were mapped and those filtered due to mapping problems."},
    {"Read filtering", "hicexplorer_pairs_categorized",
     "This figure contains the number of reads that were finally used to build the Hi-C matrix along with the "
     "reads that where filtered out."},
    {"Contact distance", "hicexplorer_contact_distance",
     "This figure contains information about the distance and location of the valid pairs used."},
    {"Read orientation", "hicexplorer_read_orientation",
     "This figure contains information about the orientation of the read pairs."},
};

}  // namespace

// Reads one log into a record. A tab-separated line with the fields "Pairs used", "800" and
// "(80.0)" gives "Pairs used" as 800 and "Pairs used_pct" as 80. Comment lines and lines without a
// value are skipped, and a repeated label takes the later value.
Json hicexplorer_parse(std::string_view text) {
  Json record = Json::object();
  for (std::string_view line : text_lines(text)) {
    if (line.empty() || line.front() == '#') continue;
    const auto fields = split_at(line, '\t');
    if (fields.size() < 2) continue;
    std::vector<Json> values;
    // Stops after two values that are not empty; empty fields are passed over and do not count
    // towards the two.
    for (std::size_t i = 1; i < fields.size() && values.size() < 2; ++i) {
      std::string cleaned;
      for (char c : trim_unicode(fields[i]))
        if (c != '(' && c != ')' && c != ',') cleaned += c;
      if (cleaned.empty()) continue;
      const auto number = strict_float(cleaned);
      values.push_back(number ? float_json(*number) : Json(cleaned));
    }
    if (values.empty()) continue;
    const std::string label = hicexplorer_label(fields[0]);
    record[label] = values[0];
    if (values.size() > 1) record[label + "_pct"] = values[1];
  }
  return record;
}

// Moves a value to another key, replacing what is there; a missing source key changes nothing. The
// value is taken out before the erase, which destroys the entry it sits in.
void HicexplorerModule::rename_key(Json& record, const std::string& from, const std::string& to) {
  const auto it = record.find(from);
  if (it == record.end()) return;
  Json value = std::move(*it);
  record.erase(from);
  record[to] = std::move(value);
}

// Acts only on records with "Pairs considered". After the renaming that label is gone, so a second
// call would change nothing.
void hicexplorer_convert(Json& record) {
  if (!record.contains("Pairs considered")) return;
  constexpr const char* kKept = "Pairs mappable, unique and high quality";
  // A log that states this number itself keeps it; otherwise it is worked out from the losses.
  if (!record.contains(kKept)) {
    record[kKept] = record["Pairs considered"];
    // With 1000 pairs considered, 100 unmapped, 50 not unique and 150 of low quality, the result
    // is 700. A loss that is missing or not a number takes nothing away. This must come before the
    // renaming, which removes two of the labels read here.
    for (const char* key : {"One mate unmapped", "One mate not unique", "One mate low quality"}) {
      const auto part = hicexplorer_number(record, key);
      const auto kept = hicexplorer_number(record, kKept);
      if (part && kept) record[kKept] = float_json(*kept - *part);
    }
  }
  static const std::pair<const char*, const char*> kRenames[] = {
      {"Pairs considered", "Sequenced reads"},
      {"Pairs used", "Hi-c contacts"},
      {"One mate low quality", "Low mapping quality"},
      {"Short range", "Intra short range (< 20kb)"},
      {"Long range", "Intra long range (>= 20kb)"},
      {"Inward pairs", "Read pair type: inward pairs"},
      {"Outward pairs", "Read pair type: outward pairs"},
      {"Left pairs", "Read pair type: left pairs"},
      {"Right pairs", "Read pair type: right pairs"},
  };
  // Only these exact labels move; an entry such as "Pairs used_pct" keeps its name.
  for (const auto& [from, to] : kRenames) HicexplorerModule::rename_key(record, from, to);
}

HicexplorerModule::HicexplorerModule()
    : GroupBModule(BaseReportfoldModule("hicexplorer", "HiCExplorer", "hicexplorer",
                                        "https://hicexplorer.readthedocs.io",
                                        "Hi-C analysis from processing to visualization.")
                       .with_doi({"10.1093/nar/gky504", "10.1093/nar/gkaa220"})) {}

std::optional<std::string> HicexplorerModule::run() {
  for (const Json& f : base.find_log_files("hicexplorer")) {
    const std::string fn = basename(text_entry(f, "fn"));  // the search gives the path
    if (fn == "QC_table.txt") continue;                    // the suite's own summary of several logs
    const std::string folder = base.clean_s_name(text_entry(f, "root"), f);
    Json record = hicexplorer_parse(text_entry(f, "f"));
    if (record.empty()) continue;  // no labelled value: the file gives nothing, quietly
    // The stem loses each trailing ".txt", so "a.txt.txt" becomes "a", while other endings stay.
    std::string stem = fn;
    while (stem.ends_with(".txt")) stem.resize(stem.size() - 4);
    const auto file = record.find("File");
    // The "File" line of the log names the matrix it belongs to. Without it, or when its value was
    // read as a number, the file name takes its place.
    const std::string last = file != record.end() && file->is_string() ? file->get<std::string>() : fn;
    // Folder, stem and last part together keep logs of the same file name apart. Folder "run1",
    // file "QC.txt" and "File" value "a.h5" give "run1_QC_a.h5" before cleaning.
    const std::string s_name = base.clean_s_name(folder + "_" + stem + "_" + last, f);
    base.add_data_source(f);
    if (data.count(s_name)) kHicexplorerLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.note_record(data, s_name, f);
    data[s_name] = std::move(record);
  }
  // Must precede the saving and general_stats, so both see the same labels whichever wording a log
  // used.
  for (auto& [sample, record] : data) hicexplorer_convert(record);
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kHicexplorerLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " hicexplorer reports");
  report::save_raw_data(base.key, "main", "reportfold_hicexplorer", report::ModuleRawData::from(data));
  general_stats();
  for (const auto& s : kHicexplorerSections) {
    types::Section section(s.name, s.anchor, std::string("hicexplorer_") + s.anchor + "_plot", "hicexplorer");
    section.description = s.description;
    base.add_section(std::move(section));
  }
  return std::nullopt;
}

// Builds one row per sample from the converted records. The percentages are worked out here from
// the counts and do not use the "_pct" values of the log.
void HicexplorerModule::general_stats() const {
  SampleValues rows;
  for (const auto& [sample, record] : data) {
    auto& row = rows[sample];
    // A missing total falls back to 1 so that the divisions below have a divisor; missing contacts
    // or unmapped pairs count as 0.
    const double sequenced = hicexplorer_number(record, "Sequenced reads").value_or(1.0);
    const double contacts = hicexplorer_number(record, "Hi-c contacts").value_or(0.0);
    const double unmapped = hicexplorer_number(record, "One mate unmapped").value_or(0.0);
    row["Sequenced reads"] = float_json(sequenced);
    // With 1000 sequenced, 250 contacts and 100 unmapped, the row shows 25 percent used here and
    // 90 percent mapped below.
    row["Hi-c contacts"] = float_json(100.0 * contacts / sequenced);
    row["Mapped"] = float_json(100.0 * (1.0 - unmapped / sequenced));
    // The two keys differ only in the capital S, as labels keep their inner capitals when parsed.
    // With neither present the cell is left out.
    if (const Json* min = hicexplorer_first_of(record, "Min rest. site distance", "Min rest. Site distance"))
      row["Min rest. site distance"] = *min;
    // Where the log has no maximum site distance, its maximum library insert size fills the same
    // column.
    if (const Json* max = hicexplorer_first_of(record, "Max rest. site distance", "Max library insert size"))
      row["Max rest. site distance"] = *max;
  }
  base.general_stats_addcols(
      rows, {{"Sequenced reads",
              Json{{"title", "Pairs"}, {"description", "Total number of read pairs"}, {"shared_key", "read_count"}}},
             {"Hi-c contacts", Json{{"title", "% Used pairs"}, {"max", 100}, {"min", 0}, {"suffix", "%"}}},
             {"Mapped", Json{{"title", "% Mapped"}, {"max", 100}, {"min", 0}, {"scale", "RdYlGn"}, {"suffix", "%"}}},
             {"Min rest. site distance", Json{{"title", "Min RE dist"},
                                              {"description", "Minimum restriction site distance (bp)"},
                                              {"format", "{:.0f}"},
                                              {"suffix", " bp"}}},
             {"Max rest. site distance", Json{{"title", "Max RE dist"},
                                              {"description", "Max restriction site distance (bp)"},
                                              {"format", "{:.0f}"},
                                              {"suffix", " bp"}}}});
}

std::unique_ptr<ReportfoldModule> create_hicexplorer() { return std::make_unique<HicexplorerModule>(); }

}  // namespace orvan::reportfold::modules
