/*
 * Carries out one build step inside a database folder. Built-in tools are matched by name first
 * and handled with file operations, and any other name is looked up among the supplied programs
 * and run as a child process. Step paths pass through one check before they are joined to the
 * folder, and a malformed step ends in the same error that names its tool. The call blocks until
 * the step is done, so a caller can run steps in sequence and rely on the files of the earlier
 * ones.
 */
#include "databases/build_steps.hpp"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "databases/recipe_checks.hpp"
#include "orvan/base/error.hpp"
#include "platform/folders.hpp"
#include "platform/process.hpp"
#include "platform/whole_file.hpp"
#include "records/recipe.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void invalid_step(const Step& step) { throw base::Error("Étape de construction invalide : " + step.tool); }

// A path inside the database folder; refuses anything that could leave it.
fs::path inside(const Step& step, const fs::path& folder, const std::string& relative) {
  // The check is on the text alone and comes before the join, because joining an absolute path
  // with operator/ would discard the folder.
  if (!is_plain_relative_path(relative)) invalid_step(step);
  return folder / relative;
}

// Written as a new file, whole or not at all, as every file a step makes.
void write_bytes(const fs::path& path, const std::string& bytes) {
  platform::create_folders(path.parent_path());
  platform::replace_file(path, bytes);
}

// Two digits make one byte, high half first: "4a0F" gives 0x4A and 0x0F. Upper and lower case mix
// freely, an empty text gives an empty file, and an odd length is refused up front so that hex[i +
// 1] stays in range.
std::string decode_hex(const Step& step, const std::string& hex) {
  if (hex.size() % 2) invalid_step(step);
  auto nibble = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Needs no return value after it, since invalid_step is [[noreturn]].
    invalid_step(step);
  };
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) out.push_back(static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  return out;
}

}  // namespace

void run_build_step(const Step& step, const fs::path& database_folder, const std::map<std::string, fs::path>& programs,
                    const BuildSettings& settings) {
  if (step.tool == "orvan:copy_file") {
    if (step.args.size() != 2) invalid_step(step);
    fs::path from = inside(step, database_folder, step.args[0]);
    fs::path to = inside(step, database_folder, step.args[1]);
    platform::create_folders(to.parent_path());
    platform::copy_file_whole(from, to);
    return;
  }
  if (step.tool == "orvan:write_hex" || step.tool == "orvan:write_file") {
    if (step.args.size() != 2) invalid_step(step);
    fs::path to = inside(step, database_folder, step.args[0]);
    write_bytes(to, step.tool == "orvan:write_hex" ? decode_hex(step, step.args[1]) : step.args[1]);
    return;
  }
  // Built-in names have returned by now, so an entry of `programs` under one of those names would
  // not be reached.
  auto program = programs.find(step.tool);
  if (program == programs.end()) throw base::Error("Outil embarqué absent : " + step.tool);
  platform::SpawnOptions options;
  options.program = program->second.string();
  options.arguments = step.args;
  if (step.workdir) {
    options.working_folder = inside(step, database_folder, step.workdir->string());
  } else {
    options.working_folder = database_folder;
  }
  if (settings.log_folder.empty()) {
    options.stdout_path = "/dev/null";
    options.stderr_path = "/dev/null";
  } else {
    options.stdout_path = settings.log_folder / (step.tool + ".stdout.log");
    options.stderr_path = settings.log_folder / (step.tool + ".stderr.log");
  }
  platform::ChildProcess child = platform::ChildProcess::spawn(options);
  while (true) {
    // An empty result means the child is still running; an exit code of 0 is tested through the
    // dereferenced value, not through the optional.
    if (auto code = child.try_wait()) {
      if (*code != 0) throw base::Error(fmt::format("{} : code de retour {}", step.tool, *code));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace orvan::engine
