#include "ready/child_environment.hpp"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/folders.hpp"
#include "platform/system_error.hpp"
#include "platform/whole_file.hpp"
#include "records/request.hpp"
#include "runner/display_path.hpp"

namespace orvan::engine {
namespace {

// Named: the copy's system text alone does not say which folder it was about.
[[noreturn]] void fail(const std::filesystem::path& path, const std::error_code& ec) {
  throw base::Error(display_path(path) + ": " + platform::system_text(ec.value()));
}

}  // namespace

std::vector<std::filesystem::path> build_tool_path_list(const std::map<std::string, Tool>& tools) {
  std::vector<std::filesystem::path> folders;
  for (const auto& [key, tool] : tools) {
    std::filesystem::path parent = tool.path.parent_path();
    if (parent.empty() || parent == tool.path) continue;
    folders.push_back(std::move(parent));
  }
  return folders;
}

ChildEnvironment child_environment(std::uint64_t threads, const ReadyPipeline& pipeline,
                                   const std::filesystem::path& temporary_folder) {
  std::vector<std::string> entries;
  for (const auto& folder : build_tool_path_list(pipeline.tools)) entries.push_back(folder.string());
  if (const char* inherited = std::getenv("PATH")) {
    std::string_view rest(inherited);
    while (true) {
      size_t colon = rest.find(':');
      entries.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  std::string joined;
  for (size_t i = 0; i < entries.size(); ++i) {
    // A ':' inside an entry would split it in two for the child.
    if (entries[i].find(':') != std::string::npos) throw base::Error("path segment contains separator `:`");
    if (i) joined.push_back(':');
    joined += entries[i];
  }
  return {{"TMPDIR", display_path(temporary_folder)},
          {kPoolThreadsVariable, std::to_string(threads)},
          {"PROFENG_FENETRAGE", "adaptatif"},
          {"PATH", base::utf8::decode_lossy(joined)}};
}

ChildEnvironment stage_home_environment(const std::filesystem::path& home) {
  const ChildEnvironment variables = {{"HOME", display_path(home)},
                                      {"XDG_CONFIG_HOME", display_path(home / ".config")},
                                      {"XDG_DATA_HOME", display_path(home / ".local" / "share")},
                                      {"XDG_STATE_HOME", display_path(home / ".local" / "state")},
                                      {"XDG_CACHE_HOME", display_path(home / ".cache")}};
  for (const auto& [name, folder] : variables) platform::create_folders(folder);
  return variables;
}

void copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination) {
  std::error_code ec;
  std::filesystem::create_directories(destination, ec);
  if (ec) fail(destination, ec);
  std::filesystem::directory_iterator it(source, ec);
  if (ec) fail(source, ec);
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) fail(source, ec);
    const auto& entry = *it;
    std::filesystem::path target = destination / entry.path().filename();
    auto status = entry.symlink_status(ec);
    if (ec) fail(entry.path(), ec);
    if (std::filesystem::is_directory(status)) {
      copy_dir_recursive(entry.path(), target);
    } else {
      // A link is copied as the file it names (the copy is private: nothing in it leads back to
      // the original), and one to a folder is not descended into but refused as a file. Whole or
      // not at all: a copy cut short (a full disk, the file-size limit) would be read as the
      // database.
      platform::copy_file_whole(entry.path(), target);
    }
  }
  if (ec) fail(source, ec);
}

}  // namespace orvan::engine
