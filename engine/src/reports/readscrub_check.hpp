// Compares the read trimmer's HTML figures with its JSON report of the same run.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::engine {

// Zero or one French warning. Throws base::Error when the report index cannot be built,
// the JSON report's path cannot be resolved or an HTML figure is not a number.
std::vector<std::string> check_readscrub_figures(const std::filesystem::path& sample_folder, std::string_view html);

}  // namespace orvan::engine
