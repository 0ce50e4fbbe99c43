#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/core/pipeline.hpp"
#include "reportfold/core/search.hpp"
#include "reportfold/modules/registry.hpp"
#include "reportfold/report/state.hpp"
#include "reportfold/report/writer.hpp"

namespace orvan::reportfold::core {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "reportfold_core::file_search";

std::string text(const fs::path& p) { return p.string(); }

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

std::string first_key(const Json& entry) {
  return entry.is_object() && !entry.empty() ? entry.begin().key() : std::string();
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

std::vector<std::string> without_trailing_slash(const std::vector<std::string>& patterns) {
  std::vector<std::string> out;
  for (std::string p : patterns) {
    while (!p.empty() && p.back() == '/') p.pop_back();
    out.push_back(std::move(p));
  }
  return out;
}

bool any_match(const std::string& name, const std::vector<std::string>& patterns) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const auto& p) { return fnmatch(name, p); });
}

std::vector<Json> module_list_to_search() {
  std::shared_lock lock(config::CONFIG().lock);
  const config::Config& c = config::CONFIG().value;
  const std::vector<std::string> ids = modules::registered_modules();
  std::vector<Json> run;
  std::set<std::string> seen;
  for (const Json& entry : c.top_modules) {
    if (!entry.is_object()) continue;
    for (auto it = entry.begin(); it != entry.end(); ++it) {
      if (contains(ids, it.key()) || it.key() == "software_versions") {
        run.push_back(entry);
        seen.insert(it.key());
      }
    }
  }
  std::vector<std::string> order;
  for (const Json& e : c.module_order)
    if (!first_key(e).empty()) order.push_back(first_key(e));
  std::vector<std::string> rest;
  for (const auto& id : ids)
    if (!contains(order, id) && !seen.count(id)) rest.push_back(id);
  std::sort(rest.begin(), rest.end());
  for (const auto& id : rest) {
    Json e = Json::object();
    e[id] = Json::object();
    run.push_back(std::move(e));
    seen.insert(id);
  }
  for (const Json& e : c.module_order) {
    std::string k = first_key(e);
    if (!k.empty() && contains(ids, k) && !seen.count(k)) {
      run.push_back(e);
      seen.insert(k);
    }
  }
  if (!seen.count("software_versions")) {
    Json e = Json::object();
    e["software_versions"] = Json::object();
    run.push_back(std::move(e));
  }
  return run;
}

std::vector<Json> include_or_exclude_modules(std::vector<Json> run) {
  std::shared_lock lock(config::CONFIG().lock);
  const config::Config& c = config::CONFIG().value;
  std::vector<std::string> names;
  for (const Json& e : run)
    if (!first_key(e).empty()) names.push_back(first_key(e));
  if (!c.run_modules.empty()) {
    // Every registered module can run, whether or not the configuration lists it as available.
    std::vector<std::string> available = c.avail_modules;
    for (const auto& id : modules::registered_modules())
      if (!contains(available, id)) available.push_back(id);
    std::vector<std::string> unknown;
    for (const auto& m : c.run_modules)
      if (!contains(available, m)) unknown.push_back(m);
    if (!unknown.empty()) log(LogLevel::Error, kTarget, "Unknown modules: " + join(unknown));
    std::vector<std::string> kept;
    for (const auto& n : names)
      if (contains(c.run_modules, n) && contains(available, n)) kept.push_back(n);
    names = std::move(kept);
  }
  if (!c.exclude_modules.empty())
    std::erase_if(names, [&](const std::string& n) { return contains(c.exclude_modules, n); });
  std::vector<Json> out;
  for (Json& e : run)
    if (!first_key(e).empty() && contains(names, first_key(e))) out.push_back(std::move(e));
  log(LogLevel::Debug, kTarget, "Analysing modules: " + join(names));
  return out;
}

using Group = std::vector<std::pair<std::string, std::vector<Json>>>;
using PreparedGroup = std::vector<std::pair<std::string, std::vector<PreparedPattern>>>;

std::array<Group, 7> pattern_groups(const std::vector<Json>& run) {
  std::set<std::string> names;
  for (const Json& e : run) names.insert(lower(first_key(e)));
  std::array<Group, 7> groups;
  std::shared_lock lock(config::SP().lock);
  const Json& sp = config::SP().value;
  for (auto it = sp.begin(); it != sp.end(); ++it) {
    const std::string& key = it.key();
    if (!names.count(lower(key.substr(0, key.find('/'))))) continue;
    std::vector<Json> patterns;
    if (it->is_array()) {
      for (const Json& p : *it) patterns.push_back(p);
    } else {
      patterns.push_back(*it);
    }
    int g = speed_group(patterns);
    groups[static_cast<std::size_t>(g)].emplace_back(key, std::move(patterns));
  }
  return groups;
}

// The system's reason when the file cannot be read whole.
std::optional<std::string> read_whole(const std::string& path, std::string& body) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::string(std::strerror(errno));
  std::array<char, 65536> buf{};
  std::size_t got = 0;
  while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0) body.append(buf.data(), got);
  int err = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (err != 0) return std::string(std::strerror(err));
  // The list is text: a list that is not UTF-8 is refused whole rather than half read.
  std::size_t i = 0;
  while (i < body.size()) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    std::size_t n = c < 0x80                   ? 0
                    : (c >= 0xC2 && c <= 0xDF) ? 1
                    : (c >= 0xE0 && c <= 0xEF) ? 2
                    : (c >= 0xF0 && c <= 0xF4) ? 3
                                               : 9;
    if (n == 9 || (n > 0 && i + n >= body.size())) return std::string("stream did not contain valid UTF-8");
    for (std::size_t k = 1; k <= n; ++k) {
      unsigned char t = static_cast<unsigned char>(body[i + k]);
      unsigned char lo = 0x80, hi = 0xBF;
      if (k == 1 && c == 0xE0) lo = 0xA0;
      if (k == 1 && c == 0xED) hi = 0x9F;
      if (k == 1 && c == 0xF0) lo = 0x90;
      if (k == 1 && c == 0xF4) hi = 0x8F;
      if (t < lo || t > hi) return std::string("stream did not contain valid UTF-8");
    }
    i += n + 1;
  }
  return std::nullopt;
}

const std::array<std::string_view, 9> kSourceTree{"LICENSE",     "CHANGELOG.md", "Dockerfile",
                                                  "MANIFEST.in", ".gitmodules",  "README.md",
                                                  "CSP.txt",     "setup.py",     ".gitignore"};

}  // namespace

namespace {

bool skipped_as_pseudo(const fs::path& path) {
  const auto kind = pseudo_file_system(path);
  if (kind) {
    log(LogLevel::Debug, kTarget,
        "Skipping " + base::utf8::decode_lossy(text(path)) + ": on a kernel file system (" + std::string(*kind) + ")");
  }
  return kind.has_value();
}

// Each folder once by device and inode: links to "." or to a parent would make the walk endless.
void walk_once(const fs::path& folder, const config::Config& config, std::vector<Candidate>& out,
               std::set<std::pair<dev_t, ino_t>>& seen) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !seen.emplace(st.st_dev, st.st_ino).second) return;
  if (skipped_as_pseudo(folder)) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<std::string> dirs, files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = text(it->path().filename());
    std::error_code sec;
    if (fs::is_directory(it->path(), sec)) {
      dirs.push_back(std::move(name));
    } else {
      files.push_back(std::move(name));
    }
  }
  const auto ignore_dirs = without_trailing_slash(config.fn_ignore_dirs);
  const auto ignore_paths = without_trailing_slash(config.fn_ignore_paths);
  const std::string here = text(folder);
  // The folder where a report is made before it takes its name is never searched, nor what a stopped
  // run left there.
  std::erase_if(dirs,
                [&](const std::string& d) { return any_match(d, ignore_dirs) || report::is_staging_folder_name(d); });
  std::erase_if(dirs, [&](const std::string& d) { return any_match(text(folder / d), ignore_paths); });
  if (any_match(text(folder.filename()), ignore_dirs) || report::is_staging_folder_name(text(folder.filename())) ||
      any_match(here, ignore_paths))
    return;
  if (std::all_of(kSourceTree.begin(), kSourceTree.end(),
                  [&](std::string_view m) { return contains(files, std::string(m)); })) {
    log(LogLevel::Error, kTarget, "Error: Reportfold is running in source code directory! " + here);
    return;
  }
  for (auto& f : files) out.push_back({std::move(f), here});
  for (const auto& d : dirs) {
    fs::path p = folder / d;
    std::error_code lec;
    if (config.ignore_symlinks && fs::is_symlink(p, lec)) continue;
    walk_once(p, config, out, seen);
  }
}

// The prepared patterns point into `groups`, which must outlive them.
std::array<PreparedGroup, 7> prepare_groups(const std::array<Group, 7>& groups) {
  std::array<PreparedGroup, 7> prepared;
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (const auto& [key, patterns] : groups[g]) {
      prepared[g].emplace_back(key, std::vector<PreparedPattern>{});
      for (const Json& p : patterns) prepared[g].back().second.push_back(prepare_pattern(p));
    }
  return prepared;
}

// The pattern keys that take one file, in the search's order: none for a file the search passes
// over (no regular file, an ignored name, over the size limit, an image). `name_skips`: a file a
// module's name pattern asks for that is over the size limit is named in a warning.
std::vector<std::string> keys_taking(const std::array<PreparedGroup, 7>& prepared, const fs::path& path,
                                     const std::string& name, const config::Config& c, std::uint64_t line_limit,
                                     bool name_skips) {
  std::vector<std::string> keys;
  std::error_code ec;
  // A pipe, a device or a socket is no log and would hold the reader; nor is a file of a
  // kernel file system (a link to /proc/kmsg).
  if (!fs::is_regular_file(path, ec) || skipped_as_pseudo(path)) return keys;
  if (any_match(name, c.fn_ignore_files)) return keys;
  const std::int64_t size_limit = c.log_filesize_limit;
  std::optional<std::uint64_t> size;
  auto bytes = fs::file_size(path, ec);
  if (!ec) {
    if (static_cast<std::int64_t>(bytes) > size_limit) {
      if (!name_skips) return keys;
      // A file a module's name pattern asks for is named in a warning; the many large files
      // no module reads (reads, alignments) only in a debug record.
      const bool wanted = std::any_of(prepared.begin(), prepared.end(), [&](const PreparedGroup& group) {
        return std::any_of(group.begin(), group.end(), [&](const auto& entry) {
          return std::any_of(entry.second.begin(), entry.second.end(), [&](const PreparedPattern& p) {
            return (p.fn != nullptr && fnmatch(name, *p.fn)) || (p.fn_re != nullptr && re_match(*p.fn_re, name));
          });
        });
      });
      log(wanted ? LogLevel::Warn : LogLevel::Debug, kTarget,
          "Skipping " + base::utf8::decode_lossy(text(path)) + ": " + std::to_string(bytes) +
              " bytes, over the log size limit (log_filesize_limit " + std::to_string(size_limit) + ")");
      return keys;
    }
    size = bytes;
  }
  if (c.ignore_images && !re_match(".+_rfz\\.(png|jpg|jpeg)", name)) {
    GuessedType t = guess_type(name);
    if (t.image || t.encoded) return keys;
  }
  SearchedFile file{size, path, name, std::nullopt, false};
  for (const PreparedGroup& group : prepared) {
    for (const auto& [key, patterns] : group) {
      for (const PreparedPattern& pattern : patterns) {
        if (!search_file(pattern, file, line_limit)) continue;
        if (!pattern.excludes || !exclude_file(*pattern.pattern, file)) keys.push_back(key);
        // A shared pattern lets the next keys try the file; any other ends its search.
        if (!pattern.shared) return keys;
        break;
      }
    }
  }
  return keys;
}

}  // namespace

// The kernel's pseudo file systems hold no tool's logs, and what they show as regular files is
// no plain text: /proc/kmsg holds its reader until the kernel writes, some never end, and
// /proc/self/root leads back to "/". A folder link or a file link onto them is not followed.
// (devtmpfs shows as tmpfs, but its entries are devices, which the search skips as not regular.)
std::optional<std::string_view> pseudo_file_system(const fs::path& path) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return std::nullopt;
  struct Known {
    unsigned long magic;
    std::string_view name;
  };
  static constexpr Known kPseudo[] = {
      {PROC_SUPER_MAGIC, "proc"},       {SYSFS_MAGIC, "sysfs"},           {DEBUGFS_MAGIC, "debugfs"},
      {TRACEFS_MAGIC, "tracefs"},       {SECURITYFS_MAGIC, "securityfs"}, {CGROUP_SUPER_MAGIC, "cgroup"},
      {CGROUP2_SUPER_MAGIC, "cgroup2"}, {PSTOREFS_MAGIC, "pstore"},       {BPF_FS_MAGIC, "bpf"},
      {DEVPTS_SUPER_MAGIC, "devpts"},   {EFIVARFS_MAGIC, "efivarfs"},     {SELINUX_MAGIC, "selinuxfs"},
      {SMACK_MAGIC, "smackfs"},         {BINFMTFS_MAGIC, "binfmt_misc"},  {NSFS_MAGIC, "nsfs"},
  };
  for (const Known& k : kPseudo) {
    if (static_cast<unsigned long>(info.f_type) == k.magic) return k.name;
  }
  return std::nullopt;
}

void walk(const fs::path& folder, const config::Config& config, std::vector<Candidate>& out) {
  std::set<std::pair<dev_t, ino_t>> seen;
  walk_once(folder, config, out, seen);
}

std::variant<std::vector<Json>, std::string> file_search() {
  std::vector<Json> run = include_or_exclude_modules(module_list_to_search());
  const std::array<Group, 7> groups = pattern_groups(run);
  const std::array<PreparedGroup, 7> prepared = prepare_groups(groups);

  std::shared_lock lock(config::CONFIG().lock);
  const config::Config& c = config::CONFIG().value;
  std::vector<std::string> paths;
  if (!c.file_list) {
    paths = c.analysis_dir;
  } else {
    std::string list = c.analysis_dir.empty() ? std::string() : c.analysis_dir.front();
    std::string body;
    if (auto failure = read_whole(list, body)) return "Failed to read file list " + list + ": " + *failure;
    std::size_t start = 0;
    while (start <= body.size()) {
      std::size_t end = body.find('\n', start);
      std::string line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? body.size() + 1 : end + 1;
      auto b = line.find_first_not_of(" \t\r\n\v\f");
      auto e = line.find_last_not_of(" \t\r\n\v\f");
      line = b == std::string::npos ? std::string() : line.substr(b, e - b + 1);
      std::error_code sec;
      if (line.empty() || !fs::exists(fs::symlink_status(line, sec)) || !fs::exists(line, sec)) continue;
      fs::path abs = fs::absolute(line, sec);
      paths.push_back(sec ? line : text(abs));
    }
    if (paths.empty()) return "No files or directories were added from " + list + " using --file-list option.";
  }

  std::vector<Candidate> candidates;
  for (std::string p : paths) {
    // "qc/" is searched as "qc": the folder's own name then takes part in the ignore rules and in
    // the sample names that modules take from folders.
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::error_code ec;
    if (fs::is_symlink(p, ec) && c.ignore_symlinks) continue;
    if (fs::is_regular_file(p, ec)) {
      fs::path path(p);
      candidates.push_back({text(path.filename()), text(path.parent_path())});
    } else if (fs::is_directory(p, ec)) {
      walk(p, c, candidates);
    }
  }
  if (candidates.empty()) return std::string("No files found to analyse");

  const std::uint64_t line_limit =
      c.filesearch_lines_limit < 1 ? 0 : static_cast<std::uint64_t>(c.filesearch_lines_limit);
  std::int32_t matched = 0;
  // A file reached twice (a folder given twice, or beside a folder that holds it; a link to a
  // file already met) is one file: a second registration would make its module count it twice.
  // It is the name a module takes that counts: a link of another name that none takes (the copy
  // of a replaced report that its writer keeps until the new one is in place) never hides the
  // file. By file: whether a name of it was taken.
  std::map<std::pair<dev_t, ino_t>, bool> files_seen;
  std::size_t total = 0;
  for (const Candidate& cand : candidates) {
    const fs::path path = fs::path(cand.folder) / cand.name;
    struct stat st {};
    bool* taken = nullptr;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      const auto [at, first] = files_seen.emplace(std::pair{st.st_dev, st.st_ino}, false);
      if (!first && at->second) continue;
      if (first) ++total;
      taken = &at->second;
    } else {
      ++total;
    }
    const std::vector<std::string> keys = keys_taking(prepared, path, cand.name, c, line_limit, true);
    if (taken && !keys.empty()) *taken = true;
    for (const std::string& key : keys) {
      std::string fn = text(path);
      log(LogLevel::Debug, kTarget, key + ": " + fn);
      std::unique_lock rlock(report::REPORT().lock);
      report::REPORT().value.register_file_match(key, {fn, text(path.parent_path()), key});
      ++matched;
    }
  }
  log(LogLevel::Info, kTarget, "Matched " + std::to_string(matched) + " of " + std::to_string(total) + " files");
  return run;
}

std::optional<FoundLog> first_log_under(const fs::path& folder,
                                        const std::function<bool(const fs::path&)>& passed_over) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return std::nullopt;
  // What emptying the folder would remove: its own files and those of its sub-folders, not what
  // a link there leads to.
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (it->is_regular_file(sec) && !it->is_symlink(sec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  // Every module's patterns, whichever this run reads: a log of any is the user's.
  const std::array<Group, 7> groups = pattern_groups(module_list_to_search());
  const std::array<PreparedGroup, 7> prepared = prepare_groups(groups);
  std::shared_lock lock(config::CONFIG().lock);
  const config::Config& c = config::CONFIG().value;
  const std::uint64_t line_limit =
      c.filesearch_lines_limit < 1 ? 0 : static_cast<std::uint64_t>(c.filesearch_lines_limit);
  for (const fs::path& path : files) {
    if (passed_over(path)) continue;
    auto keys = keys_taking(prepared, path, text(path.filename()), c, line_limit, false);
    if (!keys.empty()) return FoundLog{path, std::move(keys.front())};
  }
  return std::nullopt;
}

}  // namespace orvan::reportfold::core
