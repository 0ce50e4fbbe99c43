// The runs of an output folder, newest first; a run left "running" by an engine that is gone
// is saved once as "interrupted".
#pragma once

#include <filesystem>
#include <vector>

namespace orvan::engine {

struct Run;

inline constexpr const char* kInterruptedMessage =
    "Moteur interrompu sans clôture ; reprise automatique non implémentée";

// Throws base::Error with the system's or reader's text; no partial list.
std::vector<Run> list_history(const std::filesystem::path& output_folder);

}  // namespace orvan::engine
