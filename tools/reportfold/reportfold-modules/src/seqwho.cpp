// The library-source predictor's JSON output, read line by line: the entries of its "Call" and
// "Quality Dist" blocks, one record per folder.

#include <cmath>

#include "reportfold/modules/group_a.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Picks two blocks out of each report with a pair of flags, merges them into one record and
// publishes the records as raw data, general statistics columns and a table section. The flags are
// local to a file, so an unclosed block cannot run on into the next one. seqwho_entry does the
// parsing for both blocks and differs between them only in how it treats quotes. A file that
// yields no entry leaves neither a sample nor a data source behind.
const ModuleLog kSeqwhoLog("seqwho");

// Removes the whole run of c at either end, not just one character, and gives an empty view when
// the text holds nothing else. The result points into the caller's text and must not outlive it.
std::string_view seqwho_strip(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// "name": value, with the value's quotes removed when `unquote` (the call block) or kept.
void seqwho_entry(Json& map, std::string_view line, bool unquote) {
  // The line must hold a colon, which the caller checks first; otherwise there would be no second
  // piece to read. The value is the text between the first colon and the next one, if there is
  // another.
  const auto pieces = split_at(line, ':');
  const std::string_view name = trim_unicode(seqwho_strip(pieces[0], '"'));
  // The space after the colon is trimmed before the quotes are taken off, or a quoted value would
  // keep its opening quote.
  std::string_view value = trim_unicode(seqwho_strip(trim_unicode(pieces[1]), ','));
  // Quotes decide the type as well as the look: "0.9" in quotes becomes the number 0.9 in the call
  // block, while in the quality block the quotes stay, the text does not parse as a number and it
  // is stored as text.
  if (unquote) value = trim_unicode(seqwho_strip(value, '"'));
  if (name.empty() || value.empty()) return;
  if (auto v = strict_float(value)) {
    // JSON has no notation for infinity or NaN, so such a value is stored as 0.
    map[std::string(name)] = std::isfinite(*v) ? Json(*v) : Json(0);
  } else {
    map[std::string(name)] = std::string(value);
  }
}

}  // namespace

SeqwhoModule::SeqwhoModule()
    : GroupAModule(BaseReportfoldModule("seqwho", "SeqWho", "seqwho", "https://daehwankimlab.github.io/seqwho/",
                                        "Determines FASTQ(A) sequencing file source protocol and the species of "
                                        "origin, to check that the composition of the library is expected.")) {}

std::optional<std::string> SeqwhoModule::run() {
  for (const Json& f : base.find_log_files("seqwho")) {
    // This string has to stay alive through the line loop, since the lines and the pieces cut from
    // them are views; the records copy what they keep.
    const std::string text = text_entry(f, "f");
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    Json call = Json::object(), quality = Json::object();
    bool in_call = false, in_quality = false;
    for (std::string_view raw_line : text_lines(text)) {
      const std::string_view line = trim_unicode(raw_line);
      // The order of these tests matters. A heading such as "Call": { also holds a colon and would
      // be taken for an entry if the colon were tested first. Likewise a line with a closing brace
      // ends both blocks and is not read as an entry.
      if (line.find("Call") != line.npos) {
        in_call = true;
      } else if (line.find("Quality Dist") != line.npos) {
        in_call = false;
        in_quality = true;
      } else if (line.empty()) {
      } else if (line.find('}') != line.npos) {
        in_call = in_quality = false;
      } else if (line.find(':') != line.npos) {
        if (in_call) seqwho_entry(call, line, true);
        if (in_quality) seqwho_entry(quality, line, false);
      }
    }
    // The quality entries are laid over the call entries, so for a name found in both the quality
    // value stands. From here on, call is the whole record.
    for (auto it = quality.begin(); it != quality.end(); ++it) call[it.key()] = *it;
    if (call.empty()) continue;
    base.add_data_source(f);
    // Two files whose cleaned names are equal share one key, and the later record replaces the
    // earlier.
    sample_data[s_name] = std::move(call);
  }
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kSeqwhoLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " SeqWho reports");
  report::save_raw_data(base.key, "main", "reportfold_seqwho", report::ModuleRawData::from(sample_data));
  Json species = Json::object(), library = Json::object(), mle = Json::object(), reads = Json::object();
  species["title"] = "Pred Species";
  species["description"] = "Predicted species";
  species["scale"] = false;
  library["title"] = "Pred Library";
  library["description"] = "Predicted library type";
  library["scale"] = false;
  mle["title"] = "Max Likelihood Est";
  mle["description"] = "Overall maximum likelihood estimate (overall)";
  mle["min"] = 0;
  mle["format"] = "{:,.3f}";
  mle["scale"] = "RdYlGn";
  reads["title"] = "Est Reads";
  reads["description"] = "Estimated read number";
  reads["min"] = 0;
  reads["scale"] = "Blues";
  reads["shared_key"] = "read_count";
  // Built once, after the ignored samples are gone, and shared by the general statistics and the
  // table section so that both show the same rows.
  const SampleValues values = sample_values(sample_data);
  base.general_stats_addcols(
      values,
      {{"predicted_species", species}, {"predicted_library", library}, {"mle", mle}, {"est_read_number", reads}});
  base.add_table_section("SeqWho Statistics", "seqwho-stats", "Parsed statistics from SeqWho.", values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_seqwho() { return std::make_unique<SeqwhoModule>(); }

}  // namespace orvan::reportfold::modules
