// The read assembler's run logs: its version, memory, elapsed time and contig statistics line,
// one sample per log.

#include <map>
#include <set>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/modules/group_l.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// The part after the marker's first occurrence, up to its second or the end of the line.
std::string_view megahit_after(std::string_view line, std::string_view marker) {
  const std::size_t at = line.find(marker);
  std::string_view rest = line.substr(at + marker.size());
  return rest.substr(0, rest.find(marker));
}

}  // namespace

std::vector<std::string> MegahitModule::sample_names(const std::vector<Json>& files) const {
  // A log named after its sample keeps its file's name; the assembler's default "log" is named by
  // its run folder. Names then stand once across all logs (a rerun's "A.log" beside the run
  // folder "A/megahit_out/log" included).
  std::vector<std::string> names(files.size());
  std::vector<std::size_t> levels(files.size(), 0);
  std::vector<std::vector<std::string>> folders(files.size());
  // Run folders are matched by their own names: the folder prefix, which differs between folders,
  // joins the name that tells them apart afterwards.
  std::map<std::string, std::vector<std::size_t>> by_run_folder;
  for (std::size_t i = 0; i < files.size(); ++i) {
    names[i] = text_entry(files[i], "s_name");
    folders[i] = prefix_folders(text_entry(files[i], "root"));
    if (basename(text_entry(files[i], "fn")) == "log" && !folders[i].empty()) {
      names[i] = base.clean_s_name(folders[i].back(), files[i]);
      levels[i] = 1;
      by_run_folder[base.clean_s_name_unprefixed(folders[i].back(), files[i])].push_back(i);
    }
  }
  // Run folders of one name in several samples' folders ("A/megahit_out", "B/megahit_out") name
  // no sample: the nearest folder above at which they part does (A, B).
  for (const auto& [run_folder, logs] : by_run_folder) {
    if (logs.size() < 2) continue;
    for (std::size_t d = 2;; ++d) {
      std::set<std::string> seen;
      bool reached = true;
      for (std::size_t i : logs) {
        if (d > folders[i].size()) reached = false;
        if (reached) seen.insert(folders[i][folders[i].size() - d]);
      }
      if (!reached) break;
      if (seen.size() < 2) continue;
      for (std::size_t i : logs) {
        names[i] = base.clean_s_name(folders[i][folders[i].size() - d], files[i]);
        levels[i] = d;
      }
      break;
    }
  }
  return base.folder_names_apart(files, std::move(names), std::move(levels));
}

MegahitModule::MegahitModule()
    : GroupLModule(BaseReportfoldModule("megahit", "MEGAHIT", "megahit", "https://github.com/voutcn/megahit",
                                        "NGS read assembler", std::nullopt, "10.1093/bioinformatics/btv033")) {}

void MegahitModule::parse_log(const Json& f, const std::string& s_name) {
  static const core::Regex stats =
      *core::Regex::compile(R"((\d+) contigs, total (\d+) bp, min (\d+) bp, max (\d+) bp, avg (\d+) bp, N50 (\d+) bp)");
  static constexpr const char* kStatKeys[] = {"megahit_contigs",    "megahit_bases",      "megahit_min_contig",
                                              "megahit_max_contig", "megahit_avg_contig", "megahit_n50"};
  Json record = Json::object();
  const std::string text = text_entry(f, "f");
  for (std::string_view line : text_lines(text)) {
    if (line.find(" - MEGAHIT v") != std::string_view::npos) {
      base.add_software_version(std::string(trim_unicode(megahit_after(line, " - MEGAHIT v"))), s_name);
    } else if (line.find(" - Memory used: ") != std::string_view::npos) {
      const double bytes = strict_float(trim_unicode(megahit_after(line, " - Memory used: "))).value_or(0.0);
      record["megahit_mem"] = float_json(bytes / 1024 / 1024);
      // One source record per memory line, under the name the sample's row has.
      base.add_data_source_named(f, s_name);
    } else if (line.find(" - ALL DONE. Time elapsed: ") != std::string_view::npos) {
      std::string time(trim_unicode(megahit_after(line, " - ALL DONE. Time elapsed: ")));
      for (std::size_t at; (at = time.find(" seconds")) != std::string::npos;) time.erase(at, 8);
      record["megahit_time"] = time;
    } else if (line.find(" contigs, total ") != std::string_view::npos) {
      if (const auto g = stats.captures(line))
        for (std::size_t i = 0; i < 6; ++i) record[kStatKeys[i]] = strict_int((*g)[i + 1]).value_or(0);
    }
  }
  if (record.empty()) return;
  const ModuleLog log(base.key);
  if (samples.count(s_name) && log.on(LogLevel::Debug))
    log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.note_record(samples, s_name, f);
  samples[s_name] = std::move(record);
}

std::optional<std::string> MegahitModule::run() {
  const std::vector<Json> files = base.find_log_files("megahit");
  const std::vector<std::string> names = sample_names(files);
  for (std::size_t i = 0; i < files.size(); ++i) parse_log(files[i], names[i]);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(samples.size()) + " megahit reports");
  save_sample_table(base, samples, "reportfold_megahit");
  std::map<std::string, Json> headers;
  headers["megahit_contigs"] = {{"title", "# Contigs"},
                                {"description", "Number of contigs"},
                                {"min", 0},
                                {"scale", "Purples"},
                                {"format", "{:,d}"}};
  headers["megahit_avg_contig"] = {{"title", "Avg contig length"},
                                   {"description", "Average contig length"},
                                   {"min", 0},
                                   {"scale", "YlGn"},
                                   {"suffix", " bp"},
                                   {"format", "{:,d}"}};
  headers["megahit_n50"] = {{"title", "N50"},  {"description", "N50 contig length"},
                            {"min", 0},        {"scale", "YlGnBu"},
                            {"suffix", " bp"}, {"format", "{:,d}"}};
  base.general_stats_addcols(sample_values(samples), std::move(headers));
  Section section("Run statistics", "megahit", "megahit-stats-table", "megahit");
  section.description = "Metrics and run statistics from MEGAHIT run logs.";
  // The records as a table: the section's id and text speak of one.
  Json rows = Json::object();
  for (const auto& [name, r] : samples) rows[name] = r;
  section.plot = plot_spec("table", "data", std::move(rows),
                           Json{{"id", "megahit-stats-table"}, {"title", "MEGAHIT: Run statistics"}});
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_megahit() { return std::make_unique<MegahitModule>(); }

}  // namespace orvan::reportfold::modules
