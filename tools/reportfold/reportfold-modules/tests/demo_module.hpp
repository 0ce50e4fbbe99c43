#pragma once

// A small parser module written against the module API, for the tests: it reads "key value"
// lines (reads, bases, version, and "at <x> <y>" points) from the files found under "demo/log"
// and adds sources, versions, General Statistics columns, a bar graph, a line graph, a table
// section and raw data.

#include <memory>
#include <mutex>
#include <sstream>

#include "reportfold/config/json.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/modules/registry.hpp"
#include "reportfold/report/plots.hpp"

namespace orvan::reportfold::modules::test_support {

class DemoModule : public ReportfoldModule {
 public:
  std::string_view name() const override { return "demo"; }
  BaseReportfoldModule into_base() && override { return std::move(base_); }

  std::optional<std::string> run() override {
    Json counts = Json::object();
    linegraph_1_19_points points;
    for (const Json& f : base_.find_log_files("demo/log")) {
      const std::string text = f["f"].get<std::string>();
      if (text.empty()) continue;  // unreadable or gone
      const std::string s_name = f["s_name"].get<std::string>();
      std::istringstream in(text);
      std::string key, value;
      Json row = Json::object();
      while (in >> key >> value) {
        if (key == "version") {
          base_.add_software_version(value, s_name);
        } else if (key == "at") {
          double y = 0;
          in >> y;
          points.emplace_back(s_name, report::linegraph_1_19::Points{{Json(std::stod(value)), y}});
        } else {
          row[key] = std::stoll(value);
        }
      }
      base_.add_data_source(f);
      counts[s_name] = std::move(row);
    }
    counts = base_.ignore_samples(std::move(counts));
    if (counts.empty()) return "ModuleNoSamplesFound";
    SampleValues stats;
    for (auto it = counts.begin(); it != counts.end(); ++it)
      for (auto c = it->begin(); c != it->end(); ++c) stats[it.key()][c.key()] = *c;
    base_.general_stats_addcols(stats, {{"reads", Json{{"title", "Reads"}, {"format", "{:,d}"}}},
                                        {"bases", Json{{"title", "Bases"}, {"scale", "Blues"}}}});
    Section bars("Counts", "demo_counts", "demo_counts", base_.key);
    bars.description = "Reads and bases per sample.";
    bars.plot = report::save_plot(report::bargraph_1_19::plot(
        counts, {{"reads", "Reads"}, {"bases", "Bases"}}, Json{{"id", "demo_counts_plot"}, {"title", "Demo: counts"}}));
    base_.add_section(std::move(bars));
    Section line("Curve", "demo_curve", "demo_curve", base_.key);
    line.helptext = "One line per sample.";
    // A second data set of the points doubled, behind the plot's data set buttons.
    linegraph_1_19_points doubled = points;
    for (auto& [sample, pts] : doubled)
      for (auto& pt : pts) pt.second *= 2;
    line.plot = report::save_plot(report::linegraph_1_19::plot(
        {points, doubled},
        Json{{"id", "demo_curve_plot"}, {"logswitch", true}, {"data_labels", Json::array({"Points", "Doubled"})}}));
    base_.add_section(std::move(line));
    base_.add_table_section("Table", "demo_table", "All *values*.", stats);
    base_.write_data_file(counts, "reportfold_demo");
    return std::nullopt;
  }

 private:
  using linegraph_1_19_points = report::linegraph_1_19::Dataset;
  BaseReportfoldModule base_ =
      BaseReportfoldModule("demo", "Demo", "demo", "https://example.org/demo", "counts reads").with_doi({"10.1/demo"});
};

// Registers the module once per process and points the search pattern "demo/log" at *.demo.
inline void use_demo_module() {
  static std::once_flag once;
  std::call_once(once, [] { register_module("demo", [] { return std::make_unique<DemoModule>(); }); });
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.avail_modules.push_back("demo");
  }
  std::unique_lock lock(config::SP().lock);
  config::SP().value["demo/log"] = Json::parse(R"({"fn": "*.demo"})");
}

}  // namespace orvan::reportfold::modules::test_support
