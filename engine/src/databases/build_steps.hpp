// One build step of a database of the recipe: a built-in file operation, or one of the
// set-up's build programs run in the database's folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace orvan::engine {

struct Step;

struct BuildSettings {
  // Where a program step's standard output and error go; the null device when empty.
  std::filesystem::path log_folder;
};

// "orvan:copy_file" <from> <to>, "orvan:write_hex" <to> <hex>, "orvan:write_file" <to>
// <text>, every path relative to the database folder; any other tool must be one of
// `programs` ("Outil embarqué absent : <name>" otherwise) and runs with the step's
// arguments in workdir (or the database folder). Throws base::Error.
void run_build_step(const Step& step, const std::filesystem::path& database_folder,
                    const std::map<std::string, std::filesystem::path>& programs, const BuildSettings& settings = {});

}  // namespace orvan::engine
