#pragma once

// What the module groups' tests share: files handed to a module as the file search would, the
// program run on a folder with a user configuration, and the data folder's tables read back.
// The functions here take text as views: a call with literals then builds no string, nor its clean-up,
// at each of the thousands of call sites, a good part of these programs' compile time otherwise.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../../reportfold-config/tests/support.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/modules/registry.hpp"
#include "reportfold/modules/tool_text.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules::module_test {

namespace fs = std::filesystem;
using config::testing::LogRecorder;
using config::testing::TempFolder;

// The whole file, or "" when it cannot be read. Copied by the stream library's buffer loop: test
// code compiles at -O0, where a character iterator costs some 400 instructions a byte on the
// reports' pages of several megabytes.
inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

// A tab-separated data-folder table: row name -> column -> cell.
inline std::map<std::string, std::map<std::string, std::string>> read_table(const fs::path& p) {
  std::map<std::string, std::map<std::string, std::string>> out;
  std::istringstream in(slurp(p));
  std::string line;
  auto split = [](const std::string& l) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t tab; (tab = l.find('\t', start)) != std::string::npos; start = tab + 1)
      f.push_back(l.substr(start, tab - start));
    f.push_back(l.substr(start));
    return f;
  };
  std::vector<std::string> header;
  if (std::getline(in, line)) header = split(line);
  while (std::getline(in, line)) {
    auto f = split(line);
    for (std::size_t i = 1; i < f.size() && i < header.size(); ++i) out[f[0]][header[i]] = f[i];
  }
  return out;
}

// One cell of a table read back and the text it should hold.
struct Cell {
  const char* row;
  const char* column;
  const char* text;
};

// Checks each cell as `EXPECT_EQ(table[row][column], text)` would, a failure naming the cell and the
// caller's line: one loop over a list compiles in a fraction of the time of a check expanded per cell,
// and the whole-program runs check a thousand. As with the index operator, a missing cell is added.
inline void expect_cells(std::map<std::string, std::map<std::string, std::string>>& table,
                         std::initializer_list<Cell> cells,
                         const std::source_location at = std::source_location::current()) {
  const ::testing::ScopedTrace trace(at.file_name(), static_cast<int>(at.line()), "");
  for (const Cell& c : cells) EXPECT_EQ(table[c.row][c.column], c.text) << c.row << " / " << c.column;
}

// Of a run's warnings, those that announce a sample's record replaced by (or standing against)
// another file's, and the others.
inline bool is_replacement(const std::string& warning) {
  return warning.find(": sample \"") != std::string::npos &&
         (warning.find(" is replaced by ") != std::string::npos || warning.find(" is left out: ") != std::string::npos);
}
inline std::vector<std::string> replacements(const std::vector<std::string>& warnings) {
  std::vector<std::string> out;
  std::copy_if(warnings.begin(), warnings.end(), std::back_inserter(out), is_replacement);
  return out;
}
inline std::vector<std::string> other_warnings(const std::vector<std::string>& warnings) {
  std::vector<std::string> out;
  std::copy_if(warnings.begin(), warnings.end(), std::back_inserter(out),
               [](const std::string& w) { return !is_replacement(w); });
  return out;
}

struct Ran {
  int code;
  std::string err;
};

// The program in `cwd` (where its user configuration file is read).
inline Ran run_reportfold(const std::vector<std::string>& args, const fs::path& cwd) {
  std::string command =
      "cd '" + cwd.string() + "' && '" + (fs::path(ORVAN_BINARY_DIR) / "bin" / "reportfold").string() + "'";
  for (const auto& a : args) command += " '" + a + "'";
  command += " 2>stderr.txt >/dev/null";
  const int status = std::system(command.c_str());
  Ran r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(cwd / "stderr.txt")};
  fs::remove(cwd / "stderr.txt");
  return r;
}

// Copies the module's fixture folder under `fixtures` to `to`.
inline void stage_from(const fs::path& fixtures, std::string_view module, const fs::path& to) {
  fs::create_directories(to);
  fs::copy(fixtures / module, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config::load_defaults();
    std::unique_lock lock(report::REPORT().lock);
    report::REPORT().value.reset();
  }
  void TearDown() override { SetUp(); }
  // The file as the search would have found it under `key`.
  fs::path found(std::string_view key, std::string_view name, std::string_view text) {
    const fs::path p = here.write(name, text);
    std::unique_lock lock(report::REPORT().lock);
    report::REPORT().value.register_file_match(std::string(key),
                                               {p.string(), p.parent_path().string(), std::string(key)});
    return p;
  }
  static report::Report& rep() { return report::REPORT().value; }
  // Samples whose names hold one of these are left out, as the user's configuration would ask.
  static void ignore(std::vector<std::string> names) {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = std::move(names);
  }
  // The number of data sources the module recorded.
  static std::size_t sources(std::string_view name) {
    const std::string module(name);
    const Json& all = rep().data_sources;
    return all.contains(module) ? all.at(module).at("all_sections").size() : 0;
  }
  static std::vector<std::string> section_ids() {
    std::vector<std::string> out;
    for (const auto& s : rep().sections) out.push_back(s.id);
    return out;
  }
  // The module's raw-data table as saved.
  static Json raw(std::string_view module, std::string_view fn) {
    return rep().saved_raw_data.at(std::string(module)).at("main").at(std::string(fn)).at(0);
  }
  // The text without this case's folder, for checks that a name is absent from an output holding
  // absolute paths: the folder's name is random (and below the temporary folder, which can be any),
  // so a short name such as "b3" would otherwise be found in it now and then.
  std::string local(std::string text) const {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(here.path, ec);
    for (const std::string& folder : {here.path.string(), ec ? std::string() : real.string()})
      for (std::size_t at; !folder.empty() && (at = text.find(folder)) != std::string::npos;)
        text.erase(at, folder.size());
    return text;
  }
  TempFolder here;
};

// A whole-program run on one module's fixtures: copied under data/, with the user's search patterns
// (when the module needs them) in the working folder, and the run's outputs read back.
class RunsTest : public ModuleTest {
 protected:
  explicit RunsTest(fs::path fixtures) : fixtures_(std::move(fixtures)) {}
  void stage(std::string_view module, std::string_view patterns = "") {
    fs::create_directories(here.path / "data");
    fs::copy(fixtures_ / module, here.path / "data", fs::copy_options::recursive);
    if (!patterns.empty()) here.write("reportfold_config.yaml", "sp:\n" + std::string(patterns));
  }
  Ran run() { return run_reportfold({"data", "--outdir", "out"}, here.path); }
  fs::path data() const { return here.path / "out/reportfold_data"; }
  std::map<std::string, std::map<std::string, std::string>> stats() const {
    return read_table(data() / "reportfold_general_stats.txt");
  }
  std::string sources() const { return slurp(data() / "reportfold_sources.txt"); }
  std::string page() const { return slurp(here.path / "out/reportfold_report.html"); }
  std::string whole(std::string_view path) const { return slurp(here.path / "data" / path); }

 private:
  fs::path fixtures_;
};

// The General Statistics headers of a run's data file ("report_general_stats_headers") whose
// namespace is the module's, checked against the columns the module gives, written as a JSON object
// of column key to its attributes in their order: the same columns, each given attribute with its
// value and JSON kind (1 is not 1.0) in the given order. What the page fills in for the others is
// checked too: a description is the title (or the key), "hidden" is false, the colour scale the
// default one, and no format, suffix or shared key appears that the module did not give (nor a
// multiplier, unless it gives a shared key).
inline void expect_headers(const Json& data_file, std::string_view module, std::string_view columns,
                           const std::source_location at = std::source_location::current()) {
  const ::testing::ScopedTrace trace(at.file_name(), static_cast<int>(at.line()), std::string(module));
  const Json expected = Json::parse(columns);
  Json saved = Json::object();
  for (const Json& block : data_file.at("report_general_stats_headers"))
    for (auto it = block.begin(); it != block.end(); ++it)
      if (it->value("namespace", std::string()) == module) saved[it.key()] = *it;
  std::vector<std::string> want, got;
  for (auto it = expected.begin(); it != expected.end(); ++it) want.push_back(it.key());
  for (auto it = saved.begin(); it != saved.end(); ++it) got.push_back(it.key());
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got, want);
  for (auto column = expected.begin(); column != expected.end(); ++column) {
    const Json& header = saved.at(column.key());
    std::vector<std::string> order;
    for (auto a = header.begin(); a != header.end(); ++a) order.push_back(a.key());
    std::ptrdiff_t last = -1;
    for (auto a = column->begin(); a != column->end(); ++a) {
      ASSERT_TRUE(header.contains(a.key())) << column.key() << " lacks " << a.key();
      EXPECT_EQ(header.at(a.key()).dump(), a->dump()) << column.key() << " / " << a.key();
      const std::ptrdiff_t place = std::find(order.begin(), order.end(), a.key()) - order.begin();
      EXPECT_GT(place, last) << column.key() << ": " << a.key() << " out of order in " << header.dump();
      last = place;
    }
    const std::string title = column->value("title", column.key());
    if (!column->contains("description")) {
      EXPECT_EQ(header.value("description", std::string()), title) << column.key();
    }
    if (!column->contains("hidden")) {
      EXPECT_EQ(header.value("hidden", true), false) << column.key();
    }
    if (!column->contains("scale")) {
      EXPECT_EQ(header.value("scale", std::string()), "GnBu") << column.key();
    }
    for (const char* key : {"format", "suffix", "shared_key"}) {
      if (!column->contains(key)) {
        EXPECT_FALSE(header.contains(key)) << column.key() << " / " << key;
      }
    }
    if (!column->contains("shared_key") && !column->contains("modify")) {
      EXPECT_FALSE(header.contains("modify")) << column.key();
    }
  }
}

// A section that carries its heading and description only.
struct TextSection {
  const char* anchor;
  const char* name;
  const char* description;  // as the page writes it; "" for none
};

// The page shows the sections in this order, each under its heading and anchor with its description
// (or none), an empty plot container and no help.
inline void expect_text_sections(std::string_view page, std::initializer_list<TextSection> sections,
                                 const std::source_location at = std::source_location::current()) {
  const ::testing::ScopedTrace trace(at.file_name(), static_cast<int>(at.line()), "");
  std::size_t last = 0;
  for (const TextSection& s : sections) {
    const std::string heading = std::string("<h3 id=\"") + s.anchor + "\">" + s.name + "</h3>";
    const std::size_t start = page.find(heading);
    ASSERT_NE(start, std::string_view::npos) << heading;
    EXPECT_GE(start, last) << heading << " out of order";
    last = start;
    const std::size_t end = page.find("</div>", page.find("<div class=\"rfz-section-plot\">", start)) + 6;
    const std::string_view body = page.substr(start + heading.size(), end - start - heading.size());
    const std::string described = std::string("<div class=\"rfz-description\">") + s.description + "</div>";
    if (*s.description) {
      EXPECT_NE(body.find(described), std::string_view::npos) << heading << body;
    } else {
      EXPECT_EQ(body.find("rfz-description"), std::string_view::npos) << heading << body;
    }
    EXPECT_NE(body.find("<div class=\"rfz-section-plot\"></div>"), std::string_view::npos) << heading << body;
    EXPECT_EQ(body.find("Help"), std::string_view::npos) << heading << body;
  }
}

inline bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
// Whether a message of this level was logged exactly so.
inline bool logged(const LogRecorder& logs, LogLevel level, std::string_view text) {
  const auto all = logs.at(level);
  return std::find(all.begin(), all.end(), text) != all.end();
}
// Whether the messages hold this one exactly.
inline bool has(const std::vector<std::string>& messages, std::string_view m) {
  return std::find(messages.begin(), messages.end(), m) != messages.end();
}

}  // namespace orvan::reportfold::modules::module_test
