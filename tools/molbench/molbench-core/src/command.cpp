#include "command.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <orvan/base/error.hpp>
#include <orvan/base/output_set.hpp>
#include <regex>

#include "commands/split_parts.hpp"
#include "config.hpp"

namespace orvan::molbench {

namespace {
struct DeclaredFiles {
  std::vector<std::filesystem::path> inputs;
  std::vector<std::filesystem::path> outputs;
};
DeclaredFiles& declared() {
  static DeclaredFiles files;
  return files;
}
}  // namespace

void declare_inputs(const std::vector<std::string>& paths) {
  auto& d = declared();
  // A file is declared once (the command line and its reader both name it): every later output
  // is checked against each input, so a repeat would only add checks.
  std::vector<std::filesystem::path> added;
  for (const std::string& p : paths) {
    const std::filesystem::path path(p);
    if (std::find(d.inputs.begin(), d.inputs.end(), path) == d.inputs.end() &&
        std::find(added.begin(), added.end(), path) == added.end())
      added.push_back(path);
  }
  base::refuse_outputs_over_inputs(added, d.outputs);
  d.inputs.insert(d.inputs.end(), added.begin(), added.end());
}

void reset_declared_files() { declared() = {}; }

std::string last_path_component(const std::string& path) {
  std::string_view p(path);
  for (;;) {
    if (p.size() > 1 && p.back() == '/') {
      p.remove_suffix(1);
    } else if (p.size() > 2 && p.ends_with("/.")) {
      p.remove_suffix(2);
    } else {
      break;
    }
  }
  const std::size_t slash = p.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return path;
  return std::string(last);
}

std::optional<double> read_decimal_float(const std::string& text) {
  static const std::regex decimal("[+-]?(([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?|inf|infinity|nan)",
                                  std::regex::icase);
  if (!std::regex_match(text, decimal)) return std::nullopt;
  return std::strtod(text.c_str(), nullptr);
}

std::vector<std::string> option_inputs(const std::vector<Opt>& options) {
  std::vector<std::string> paths;
  const auto add = [&](const std::string& p) {
    if (!p.empty()) paths.push_back(p);
  };
  for (const Opt& o : options) {
    if (!o.names_input) continue;
    if (const auto* t = std::get_if<std::string*>(&o.target)) add(**t);
    if (const auto* t = std::get_if<std::optional<std::string>*>(&o.target); t && **t) add(***t);
    if (const auto* t = std::get_if<std::vector<std::string>*>(&o.target))
      for (const auto& p : **t) add(p);
  }
  return paths;
}

std::optional<std::string> output_path(const std::optional<std::string>& own) {
  return own ? own : config::get().out_file;
}

bool output_is_file(const std::optional<std::string>& own) {
  const auto p = output_path(own);
  return p && *p != "-";
}

void declare_output(const std::string& path) {
  auto& d = declared();
  // "-", the standard output, is checked only against the other outputs (/dev/stdout is that stream).
  if (path != "-") base::refuse_outputs_over_inputs(d.inputs, {path});
  // A second output on the first (rmdup -D f -o f) would replace it at the end.
  std::vector<std::filesystem::path> outputs = d.outputs;
  outputs.emplace_back(path);
  base::refuse_repeated_outputs(outputs);
  d.outputs.emplace_back(path);
}

std::unique_ptr<OutputWriter> open_writer(const std::optional<std::string>& own) {
  const auto path = output_path(own);
  // No path is the standard output.
  declare_output(path.value_or("-"));
  return std::make_unique<OutputWriter>(path, config::get().compress_level);
}

void refuse_output_over_inputs(const std::string& path) { base::refuse_outputs_over_inputs(declared().inputs, {path}); }

void refuse_inputs_in_folder(const std::string& folder) { base::refuse_inputs_in_folders(declared().inputs, {folder}); }

void refuse_emptying_folder(const std::string& folder, const std::vector<std::string>& inputs) {
  std::vector<std::filesystem::path> all(inputs.begin(), inputs.end());
  all.insert(all.end(), declared().inputs.begin(), declared().inputs.end());
  base::refuse_emptying_folders_of_inputs(all, {folder});
}

namespace {

// An entry of a forced output folder as the run found it, by its identity: an output that took its
// name since is another file there, and stays.
struct HeldEntry {
  std::filesystem::path path;
  dev_t dev = 0;
  ino_t ino = 0;
};
struct RunFolders {
  bool active = false;
  std::vector<HeldEntry> held;              // removed once the outputs are in place
  std::vector<std::filesystem::path> made;  // folders the run made, outermost first
};
RunFolders& run_folders() {
  static RunFolders folders;
  return folders;
}

std::vector<HeldEntry> entries_of(const std::string& folder) {
  std::vector<HeldEntry> entries;
  DIR* d = ::opendir(folder.c_str());
  if (!d) throw base::Error(split::path_error("open", folder, errno));
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    HeldEntry h;
    h.path = std::filesystem::path(folder) / name;
    struct stat st {};
    if (::lstat(h.path.c_str(), &st) != 0) continue;  // gone meanwhile
    h.dev = st.st_dev;
    h.ino = st.st_ino;
    entries.push_back(std::move(h));
    errno = 0;
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) throw base::Error(split::path_error("read", folder, err));
  return entries;
}

void remove_entries(const std::vector<HeldEntry>& entries) {
  for (const HeldEntry& e : entries) {
    struct stat st {};
    if (::lstat(e.path.c_str(), &st) != 0 || st.st_dev != e.dev || st.st_ino != e.ino) continue;
    std::error_code ec;
    std::filesystem::remove_all(e.path, ec);
    if (ec) throw base::Error(split::path_error("remove", e.path.string(), ec.value()));
  }
}

}  // namespace

OutputFolders::OutputFolders() {
  RunFolders& f = run_folders();
  outer_ = !f.active;
  if (!outer_) return;
  f = RunFolders{};
  f.active = true;
}

OutputFolders::~OutputFolders() {
  if (!outer_) return;
  RunFolders& f = run_folders();
  // A run that failed (published() was not reached): the folders it made go when nothing is in
  // them, the innermost first; the entries of the forced ones stay.
  for (auto it = f.made.rbegin(); it != f.made.rend(); ++it) ::rmdir(it->c_str());
  f = RunFolders{};
}

void OutputFolders::published() {
  if (!outer_) return;
  RunFolders& f = run_folders();
  std::vector<HeldEntry> held;
  held.swap(f.held);
  f.made.clear();
  remove_entries(held);
}

void make_output_folder(const std::string& folder, std::error_code& ec) {
  // The levels missing now, outermost first: those the run makes.
  std::vector<std::filesystem::path> missing;
  std::filesystem::path start = std::filesystem::path(folder).lexically_normal();
  if (!start.has_filename() && start.has_relative_path()) start = start.parent_path();  // "d/"
  for (std::filesystem::path p = start; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0) break;
    missing.insert(missing.begin(), p);
    if (p == p.parent_path()) break;
  }
  std::filesystem::create_directories(folder, ec);
  if (ec) return;
  RunFolders& f = run_folders();
  if (f.active) f.made.insert(f.made.end(), missing.begin(), missing.end());
}

void empty_output_folder(const std::string& folder) {
  std::vector<HeldEntry> entries = entries_of(folder);
  RunFolders& f = run_folders();
  if (!f.active) {
    remove_entries(entries);
    return;
  }
  f.held.insert(f.held.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
}

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

std::vector<std::string> split_on(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t c = text.find(sep, start);
    out.emplace_back(text.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start));
    if (c == std::string_view::npos) return out;
    start = c + 1;
  }
}

std::vector<std::string> split_commas(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    auto pieces = split_on(v, ',');
    out.insert(out.end(), pieces.begin(), pieces.end());
  }
  return out;
}

}  // namespace orvan::molbench
