// The ancient-DNA damage tool's tables: substitution frequencies by position from each read end,
// and read lengths per strand.

#include <cctype>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_l.hpp"

namespace orvan::reportfold::modules {
namespace {

// Gathers four tables per sample: substitution frequencies for the two read ends, and read lengths
// for the two strands. parse_file picks the table from the file's name and takes the sample's name
// from its folder, so the files of one folder meet under one name. run reads all files, filters
// the four maps, and stops if all are empty. Otherwise the first two positions of each read end go
// to the general statistics through add_misinc_stats, and each plot's text section is added only
// if its data exist.
bool mapdamage_ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

MapdamageModule::MapdamageModule()
    : GroupLModule(BaseReportfoldModule("mapdamage", "mapDamage", "mapdamage", "https://ginolhac.github.io/mapDamage/",
                                        "Tracks and quantifies damage patterns in ancient DNA sequences.", std::nullopt,
                                        "https://doi.org/10.1093/bioinformatics/btt193")) {}

// Collects the second column in file order. Comment lines, the "pos" header and values that are no
// number are skipped, and the position column itself is not kept.
std::optional<std::vector<double>> MapdamageModule::parse_misincorporation(std::string_view text) {
  std::vector<double> values;
  for (std::string_view line : text_lines(text)) {
    if (line.substr(0, 1) == "#") continue;
    const auto fields = split_at(line, '\t');
    if (fields.size() < 2 || fields[0] == "pos") continue;
    if (const auto v = strict_float(fields[1])) values.push_back(*v);
  }
  // No value at all is reported as nullopt, so parse_file stores no empty record for the sample.
  if (values.empty()) return std::nullopt;
  return values;
}

void MapdamageModule::parse_file(const Json& f) {
  std::string root = text_entry(f, "root");
  while (root.rfind("*results_", 0) == 0) root.erase(0, 9);
  const std::string s_name = base.clean_s_name(root, f);
  base.add_data_source(f);
  const std::string name = basename(text_entry(f, "fn"));
  const std::string text = text_entry(f, "f");
  // The read end comes from the prefix and the kind of table from the suffix: "3pGtoA_freq.txt" is
  // taken as the 3' table. Both parts must match.
  const bool three = name.rfind("3p", 0) == 0 && mapdamage_ends_with(name, "_freq.txt");
  const bool five = name.rfind("5p", 0) == 0 && mapdamage_ends_with(name, "_freq.txt");
  if (three || five) {
    const auto values = parse_misincorporation(text);
    if (!values) return;
    Json by_position = Json::object();
    // Keys are the indexes of the values from 0, as text: the values 0.25 and 0.1 become "0": 0.25
    // and "1": 0.1. add_misinc_stats relies on "0" being the first base.
    for (std::size_t i = 0; i < values->size(); ++i) by_position[std::to_string(i)] = float_json((*values)[i]);
    SampleData& store = three ? threepGtoAfreq_data : fivepCtoTfreq_data;
    store[s_name] = std::move(by_position);
    return;
  }
  // Other files that the search finds end here and store nothing.
  if (name != "lgdistribution.txt") return;
  Json forward = Json::object(), reverse = Json::object();
  for (std::string_view line : text_lines(text)) {
    // "Std" begins the row of column names.
    if (line.substr(0, 1) == "#" || line.rfind("Std", 0) == 0) continue;
    const auto fields = split_at(line, '\t');
    // The fields are strand, length and count, so a row of "+", 45 and 120 sets forward["45"] to
    // 120. A strand other than "+" is counted as reverse, and a count that does not read is 0.
    if (fields.size() < 3) continue;
    (fields[0] == "+" ? forward : reverse)[std::string(fields[1])] = strict_int(fields[2]).value_or(0);
  }
  // One strand with data is enough. Both records are then stored, one of them perhaps empty, so
  // that the two maps hold the same sample names.
  if (forward.empty() && reverse.empty()) return;
  base.note_record(lgdist_fw_data, s_name, f);
  lgdist_fw_data[s_name] = std::move(forward);
  lgdist_rv_data[s_name] = std::move(reverse);
}

// Adds two columns for one read end, the substitution percentages at its first and second base.
// The column keys contain the end, so the calls for 3 Prime and 5 Prime do not overwrite each
// other.
void MapdamageModule::add_misinc_stats(const std::string& end, const std::string& substitution,
                                       const SampleData& data) {
  const std::string k1 = "mapdamage-" + end + "1", k2 = "mapdamage-" + end + "2";
  SampleValues rows;
  for (const auto& [s_name, by_position] : data) {
    auto& row = rows[s_name];
    // Turns a frequency into a percentage, 0.25 into 25; a stored value that is not a number gives
    // 0. by_position is const here, so operator[] must not be used on a missing key, which is why
    // both calls below test contains first.
    auto percent = [&](const char* at) {
      const Json& v = by_position[at];
      return v.is_number() ? v.get<double>() * 100 : 0.0;
    };
    // A sample with a single position gets the first column only.
    if (by_position.contains("0")) row[k1] = percent("0");
    if (by_position.contains("1")) row[k2] = percent("1");
  }
  std::map<std::string, Json> headers;
  headers[k1] = {{"rid", "misinc-stats-1st-" + end + "-" + substitution},
                 {"title", end + " " + substitution + " 1st base"},
                 {"description", end + " 1st base substitution frequency for " + substitution},
                 {"max", 100},
                 {"min", 0},
                 {"suffix", "%"},
                 {"scale", "YlGnBu"}};
  headers[k2] = {{"rid", "misinc-stats-2nd-" + end + "-" + substitution},
                 {"title", end + " " + substitution + " 2nd base"},
                 {"description", end + " 2nd base substitution frequency for " + substitution},
                 {"max", 100},
                 {"min", 0},
                 {"suffix", "%"},
                 {"scale", "BuGn"},
                 {"hidden", true}};
  base.general_stats_addcols(rows, std::move(headers));
}

void MapdamageModule::add_section_lendist(const std::string& strand, const std::string& anchor, const std::string& id) {
  // An exact comparison: a strand other than "Forward" is described as reverse.
  const std::string described = strand == "Forward" ? "forward strand (+)" : "reverse strand (\u2212)";
  std::string lower = strand;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Section section(strand + " read length distribution", anchor, id, "mapdamage");
  section.description = "Read length distribution for " + described + " reads.";
  section.helptext = "This plot shows the read length distribution of the " + lower +
                     " reads in the investigated sample. Reads below lengths of 30bp are typically filtered, so the "
                     "plot doesn't show these in many cases. A shifted distribution of read lengths towards smaller "
                     "read lengths (e.g around 30-50bp) is also an indicator of ancient DNA.";
  base.add_section(std::move(section));
}

std::optional<std::string> MapdamageModule::run() {
  for (const Json& f : base.find_log_files("mapdamage")) parse_file(f);
  threepGtoAfreq_data = base.ignore_samples(std::move(threepGtoAfreq_data));
  fivepCtoTfreq_data = base.ignore_samples(std::move(fivepCtoTfreq_data));
  lgdist_fw_data = base.ignore_samples(std::move(lgdist_fw_data));
  lgdist_rv_data = base.ignore_samples(std::move(lgdist_rv_data));
  // One table with samples is enough for the module to report.
  if (threepGtoAfreq_data.empty() && fivepCtoTfreq_data.empty() && lgdist_fw_data.empty() && lgdist_rv_data.empty())
    return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found mapDamage reports: 3pG>A=" + std::to_string(threepGtoAfreq_data.size()) +
                                          ", 5pC>T=" + std::to_string(fivepCtoTfreq_data.size()) +
                                          ", fw=" + std::to_string(lgdist_fw_data.size()) +
                                          ", rv=" + std::to_string(lgdist_rv_data.size()));
  base.add_software_version("");
  add_misinc_stats("3 Prime", "G>A", threepGtoAfreq_data);
  add_misinc_stats("5 Prime", "C>T", fivepCtoTfreq_data);
  // Builds one of the two misincorporation sections, which differ only in their texts and ids; it
  // is called only for a read end that has data.
  auto misinc = [this](const char* name, const char* anchor, const char* id, const char* description,
                       const char* help) {
    Section section(name, anchor, id, "mapdamage");
    section.description = description;
    section.helptext = help;
    base.add_section(std::move(section));
  };
  if (!threepGtoAfreq_data.empty())
    misinc("3P misincorporation plot", "mapdamage_threep", "mapdamage-threeprime_misinc_plot",
           "3' misincorporation plot for G>A substitutions",
           "This plot shows the frequency of G>A substitutions at the 3' read ends. Typically, one would observe "
           "high substitution percentages for ancient DNA, whereas modern DNA does not show these in higher extents.");
  if (!fivepCtoTfreq_data.empty())
    misinc("5P misincorporation plot", "mapdamage_fivep", "mapdamage-fiveprime_misinc_plot",
           "5' misincorporation plot for C>T substitutions",
           "This plot shows the frequency of C>T substitutions at the 5' read ends. Typically, one would observe "
           "high substitution percentages for ancient DNA, whereas modern DNA does not show these in higher extents.");
  // The two length sections are added together or not at all.
  if (!lgdist_fw_data.empty() && !lgdist_rv_data.empty()) {
    add_section_lendist("Forward", "mapdamage_lendist_fw", "mapdamage-length-distribution-Forward");
    add_section_lendist("Reverse", "mapdamage_lendist_rv", "mapdamage-length-distribution-Reverse");
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_mapdamage() { return std::make_unique<MapdamageModule>(); }

}  // namespace orvan::reportfold::modules
