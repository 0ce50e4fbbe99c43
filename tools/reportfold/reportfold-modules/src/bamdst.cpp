// The target-coverage tool's reports: every "name<TAB>value" statistic (percentages as
// fractions), the sample named after the BAM files of the "## Files : " line or else the folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kBamdstLog("bamdst");

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would match at every position and
// the loop would not end.
std::string bamdst_replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A statistic's value: a percentage as its fraction, an integer, a float (null when not finite).
std::optional<Json> bamdst_value(std::string_view text) {
  // "95.50%" becomes 0.955. A percentage whose number does not parse is refused here and not tried
  // as a plain number.
  if (text.ends_with('%')) {
    while (!text.empty() && text.back() == '%') text.remove_suffix(1);
    const auto f = strict_float(text);
    if (!f) return std::nullopt;
    return float_json(*f / 100.0);
  }
  // Integers are tried before floats so that a count such as 120 stays an integer in the saved
  // data.
  if (auto i = strict_int(text)) return Json(*i);
  if (auto f = strict_float(text)) return float_json(*f);
  return std::nullopt;
}

}  // namespace

BamdstModule::BamdstModule()
    : GroupCModule(
          BaseReportfoldModule("bamdst", "Bamdst", "bamdst", "https://github.com/shiquan/bamdst",
                               "Lightweight tool to stat the depth coverage of target regions of BAM file(s)")) {}

std::optional<std::string> BamdstModule::run() {
  for (const Json& f : base.find_log_files("bamdst/coverage")) {
    const std::string text = text_entry(f, "f");
    // The folder's name is the fallback, kept unless a files line below yields at least one name.
    std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    Json record = Json::object();
    std::optional<std::string> version;
    for (std::string_view raw : text_lines(text)) {
      const std::string_view line = trim_unicode(raw);
      if (line.starts_with("## Files : ")) {
        // 11 is the length of the prefix just matched. Lines are trimmed beforehand, so a files
        // line without any file has lost its last space, does not match and falls through to the
        // field test, which skips it.
        std::string files(line.substr(11));
        // Each extension becomes one common marker, so the loop below has a single thing to split
        // at: "a.bam b.cram" turns into "a<EXT> b<EXT>" and then into "a", "b" and an empty rest.
        for (std::string_view ext : {".bam", ".cram", ".sam"}) files = bamdst_replace_all(files, ext, "<EXT>");
        std::vector<std::string> names;
        std::string_view rest = files;
        for (;;) {
          const std::size_t at = rest.find("<EXT>");
          // When no marker is left, the position is npos and the piece is the whole rest, so
          // trailing text is handled before the break.
          const std::string_view piece = trim_unicode(rest.substr(0, at));
          // Input from a pipe has no file name to give, so it does not name the sample.
          if (!piece.empty() && piece != "-" && piece != "/dev/stdin")
            names.push_back(base.clean_s_name(std::string(piece), f));
          if (at == std::string_view::npos) break;
          // 5 is the length of the marker.
          rest.remove_prefix(at + 5);
        }
        if (!names.empty()) {
          // Several files make one sample: "a" and "b" become "a-b", in the order listed.
          s_name = names[0];
          for (std::size_t i = 1; i < names.size(); ++i) s_name += "-" + names[i];
        }
        continue;
      }
      if (line.starts_with("## Version : ")) {
        version = std::string(trim_unicode(line.substr(13)));
        continue;
      }
      const auto fields = split_at(line, '\t');
      // Blank lines, other comment lines and lines with more than one tab end here. "[Target]
      // Average depth<TAB>35.2" passes and is stored under its trimmed name.
      if (fields.size() != 2) continue;
      if (auto value = bamdst_value(trim_unicode(fields[1]))) record[std::string(trim_unicode(fields[0]))] = *value;
    }
    // A file without a readable statistic gives no sample, version or data source.
    if (record.empty()) continue;
    // The version waits until the whole file is read, since a files line may still change the
    // sample name it is recorded under.
    if (version) base.add_software_version(*version, s_name);
    base.add_data_source(f);
    // A later file with the same sample name replaces this record whole.
    samples[s_name] = std::move(record);
  }
  // The filter runs before the emptiness test, so samples that are all ignored count as none
  // found.
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kBamdstLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " bamdst reports");
  save_sample_table(base, samples, "bamdst");
  // The coverage column shows the stored fraction, as the raw-data table keeps it.
  base.general_stats_addcols(sample_values(samples),
                             {{"[Target] Average depth", Json{{"title", "Avg depth"},
                                                              {"description", "Average depth, on target"},
                                                              {"min", 0},
                                                              {"suffix", "X"},
                                                              {"scale", "BuPu"}}},
                              {"[Target] Coverage (>0x)", Json{{"title", "Coverage (>0x)"},
                                                               {"description", "Target coverage (>0x)"},
                                                               {"min", 0},
                                                               {"suffix", "%"},
                                                               {"format", "{:.2f}"},
                                                               {"scale", "RdYlGn"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_bamdst() { return std::make_unique<BamdstModule>(); }

}  // namespace orvan::reportfold::modules
