// The environment every analysis program of a sample receives on top of what it inherits,
// and the folder-tree copy that gives cardmatch its private database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "orvan/base/thread_pool.hpp"

namespace orvan::engine {

struct ReadyPipeline;
struct Tool;

using ChildEnvironment = std::vector<std::pair<std::string, std::string>>;

// The variable from which the analysis programs' work-stealing pool takes its size (the
// programs read it through base::usable_threads).
using base::kPoolThreadsVariable;

// TMPDIR, the pool's thread count, PROFENG_FENETRAGE=adaptatif and PATH (tool folders
// first, in key order, then the engine's own PATH), in this order. Throws base::Error when
// a search-path entry holds the path separator.
ChildEnvironment child_environment(std::uint64_t threads, const ReadyPipeline& pipeline,
                                   const std::filesystem::path& temporary_folder);

// The per-user variables that point programs at a home and its configuration, data, cache and
// state folders, all set to `home` or a folder in it (created here): a stage reads no file of
// the operator's own (~/.reportfold_config.yaml among them), so that its results do not depend
// on who runs it. Throws base::Error when a folder cannot be created.
ChildEnvironment stage_home_environment(const std::filesystem::path& home);

// The parent folder of every tool, in ascending key order, duplicates kept.
std::vector<std::filesystem::path> build_tool_path_list(const std::map<std::string, Tool>& tools);

// Copies the tree below `source` into `destination` (created first): folders are walked,
// files replace files of the same name (each appears whole: copy_file_whole), links are copied
// as links and never descended. Throws base::Error with the system's text (a failed copy names
// its file); what was copied before a failure stays.
void copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace orvan::engine
