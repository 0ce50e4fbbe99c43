#pragma once

// The shared state every parser module embeds, with the helpers a module calls while it runs:
// finding its files, naming samples, data sources and software versions, General Statistics
// columns, sections and raw data. Sections, columns, sources and raw data go to REPORT at once;
// the module runner takes the rest (intro, comment, DOIs, versions) after run.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reportfold/config/value.hpp"
#include "reportfold/types/section.hpp"

namespace orvan::reportfold::report {
struct ModuleRawData;
}  // namespace orvan::reportfold::report

namespace orvan::reportfold::modules {

using config::Json;
using report::ModuleRawData;
using types::Section;

// sample -> column key -> value; samples and columns in byte order of their names.
using SampleValues = std::map<std::string, std::map<std::string, Json>>;

struct BaseReportfoldModule {
  BaseReportfoldModule() = default;
  // Absent info and extra are empty; href and doi become one-entry lists when given.
  BaseReportfoldModule(std::string key, std::string name, std::string anchor, std::optional<std::string> href = {},
                       std::optional<std::string> info = {}, std::optional<std::string> extra = {},
                       std::optional<std::string> doi = {});
  // The DOIs given, in order, empty ones left out.
  BaseReportfoldModule with_doi(std::vector<std::string> dois) &&;

  std::string key;
  std::string name;
  std::string anchor;
  std::string info;
  std::string comment;
  std::string extra;
  std::vector<std::string> href;
  std::vector<std::string> doi;
  std::vector<Section> sections;
  // Program name -> (sample or none, version), in save order per program.
  std::map<std::string, std::vector<std::pair<std::optional<std::string>, std::string>>> versions;
  // Whether the module's sample names pass through clean_s_name, where the folder prefix reaches
  // them; a module that names samples by what its files hold, as written, clears it, and its
  // replacements are told without pointing to that setting.
  bool names_take_folder_prefix = true;

  // The text shown above the module's sections.
  std::string intro() const;

  // The files the search matched for the key, each {"fn", "root", "sp_key", "f" (the whole text,
  // empty when unreadable or not UTF-8), "s_name"}, in match order.
  std::vector<Json> find_log_files(const std::string& sp_key) const;
  void add_data_source(const Json& f) const;
  void add_data_source_named(const Json& f, const std::string& s_name) const;
  // A version already recorded keeps its first sample.
  void add_software_version(const std::string& version, std::optional<std::string> sample = std::nullopt);

  // Sample names by the configured cleaning rules, folder prefix and replacements; f is the
  // found-file object (its "root", "fn" and "sp_key" are read).
  std::string clean_s_name(const std::string& s_name, const Json& f) const;
  // The same without the folder prefix: the name a module tells apart from its other files' names
  // before the prefix joins it.
  std::string clean_s_name_unprefixed(const std::string& s_name, const Json& f) const;
  // A name that no cleaning reaches (a folder's name as it stands) behind the folder prefix of
  // the file's folder, when prepend_dirs is set, as clean_s_name writes it: every module's names
  // of one folder take one prefix.
  std::string folder_prefixed(const std::string& s_name, const Json& f) const;
  // Sample names for files that a module names after their folders (`names`, one per file, in
  // the same order), so that no two files of the set share a name: files of one folder take
  // their own file names ("s_name"); names still shared across the set keep themselves and take
  // the folders above them as a prefix, as the folder prefix writes it ("runs | A": the folders
  // as prefix_folders gives them, joined by prepend_dirs_sep), one folder more until each stands
  // once, and at last their paths. `levels` tells, per file, which folder its name came from (0:
  // the file's own name; missing entries: 1, its folder).
  std::vector<std::string> folder_names_apart(const std::vector<Json>& files, std::vector<std::string> names,
                                              std::vector<std::size_t> levels = {}) const;
  // To be called as a file's record is stored under s_name in `store` (a map keyed by sample name,
  // or a JSON object): when the store holds that sample already, the replacement is announced on
  // the terminal, naming the file the earlier record came from and this one, and, when they lie
  // in different folders, the folder-prefix setting that tells such samples apart. A module
  // stores its records through this where a replaced record is data dropped; where its files
  // merge into one record, where the record reaches no output, or where the tool's logs give one
  // record per name by design (the two reports of a paired run in one folder), it does not.
  // `replaces` false (the overload below) keeps the file as the one that stands, untold.
  template <class Store>
  void note_record(const Store& store, const std::string& s_name, const Json& f) const {
    note_record(static_cast<const void*>(&store), holds_sample(store, s_name), s_name, f);
  }
  // The same for a store of another kind: `replaces` tells whether it holds the sample already.
  void note_record(const void* store, bool replaces, const std::string& s_name, const Json& f) const;
  // For a store whose first record of a sample stands: announces that the file's record of a
  // sample the store holds already is left out, naming both files.
  void note_left_out(const void* store, const std::string& s_name, const Json& f) const;
  // As note_record, for a store whose records several files fill in together (a sample's reports
  // of different kinds): the file replaces what an earlier one gave only where it brings a value
  // (a key of `incoming`) that the sample's record holds already. One file's values replacing a
  // sample's are announced once.
  template <class Store>
  void note_merge(const Store& store, const std::string& s_name, const Json& incoming, const Json& f) const {
    const Json* held = nullptr;
    if constexpr (std::is_same_v<Store, Json>) {
      if (store.is_object())
        if (const auto it = store.find(s_name); it != store.end()) held = &*it;
    } else {
      if (const auto it = store.find(s_name); it != store.end()) held = &it->second;
    }
    note_merge(static_cast<const void*>(&store), held, s_name, incoming, f);
  }
  void note_merge(const void* store, const Json* held, const std::string& s_name, const Json& incoming,
                  const Json& f) const;
  // One name for several (a read pair gives its common name).
  std::string clean_s_names(const std::vector<std::string>& s_names, const Json& f) const;
  // Whether a sample name contains one of sample_names_ignore.
  bool is_ignored_sample(const std::string& s_name) const;
  // Without the samples whose name contains one of sample_names_ignore.
  template <class Map>
  Map ignore_samples(Map data) const {
    const std::vector<std::string> patterns = ignore_patterns();
    for (auto it = data.begin(); it != data.end();) {
      if (contains_any(it->first, patterns)) {
        it = data.erase(it);
      } else {
        ++it;
      }
    }
    return data;
  }
  Json ignore_samples(Json data) const;  // an object keyed by sample

  // One General Statistics block: samples and columns in byte order, headers by column key.
  void general_stats_addcols(const SampleValues& data) const;
  void general_stats_addcols(const SampleValues& data, std::map<std::string, Json> headers) const;
  // The same with the caller's order: data sample -> column -> value and headers column -> options
  // as JSON objects.
  void general_stats_addcols_ordered(const Json& data) const;
  void general_stats_addcols_ordered(const Json& data, Json headers) const;

  // Texts from Markdown to HTML, then into the module's list and the report.
  void add_section(Section section);
  // A section with a table plot of the values (drawn when the page is rendered).
  void add_table_section(const std::string& name, const std::string& id, const std::string& description,
                         const SampleValues& data);
  // The module's raw-data table under section "main": samples in byte order, or the object's order.
  void write_data_file(const std::map<std::string, Json>& data, const std::string& fn) const;
  void write_data_file(const Json& data, const std::string& fn) const;

 private:
  template <class Store>
  static bool holds_sample(const Store& store, const std::string& s_name) {
    if constexpr (std::is_same_v<Store, Json>) {
      return store.is_object() && store.contains(s_name);
    } else {
      return store.find(s_name) != store.end();
    }
  }
  // Per store and sample (and value, for records that several files fill in): the file ("fn",
  // "root") that gave it.
  mutable std::map<std::pair<const void*, std::string>, std::pair<std::string, std::string>> record_files_;
  mutable std::set<std::tuple<const void*, std::string, std::string>> merges_announced_;  // store, sample, file
  // `kept`: the earlier record stands and the later one is left out.
  void announce_replaced(const std::string& s_name, const std::pair<std::string, std::string>& earlier,
                         const std::pair<std::string, std::string>& from, bool kept = false) const;

  std::string clean_name(const std::string& s_name, const Json& f, bool prefixed) const;
  void general_stats_common(Json rows, Json headers) const;
  static std::vector<std::string> ignore_patterns();
  static bool contains_any(const std::string& name, const std::vector<std::string>& patterns);
};

// The common name of a read-1 and a read-2 name, or nothing.
std::optional<std::string> clean_fastq_pair(const std::string& a, const std::string& b);
// The part after the last "/".
std::string basename(const std::string& path);
// The folders of a file's folder as the folder prefix of sample names takes them: the leading run
// of "." and "/" dropped, the rest cut at every "/", each piece trimmed, empty pieces left out.
std::vector<std::string> prefix_folders(const std::string& root);

// How deep a log's JSON may nest: real reports nest a few levels, and the parsed value is copied
// and destroyed by recursion, which a file nested a hundred thousand deep would overflow.
inline constexpr std::size_t kMaxLogJsonDepth = 512;
// JSON text of a log parsed as Json::parse does (a JSON exception, or a discarded value when
// exceptions are not allowed), also when it nests deeper than kMaxLogJsonDepth.
Json parse_log_json(std::string_view text, bool allow_exceptions = true);

}  // namespace orvan::reportfold::modules
