// Finding the engine at the desktop's automatic set-up: a native bundle beside the
// program, else an engine installed in a distribution of the Linux subsystem, else a bare
// read trimmer beside the program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/configuration.hpp"
#include "runtime/engine_location.hpp"

namespace orvan::engine {

struct DetectedEngine {
  EngineLocation location;
  Configuration configuration;
};

// The engine program below a root found by the probe.
inline constexpr const char* kEngineRelativePath = "build/bin/orvan-engine";
// The read trimmer that a bare installation places beside the program.
inline constexpr const char* kBareTrimmer = "readscrub";

// Throws base::Error: the bundle check's text, the text of the Linux road's engine call or
// of reading its answer, a system text for the bare trimmer, or "Aucun moteur ORVAN local
// utilisable détecté. ..." when no road answers.
DetectedEngine detect_engine(const std::filesystem::path& folder);

// The distribution names of the launcher's listing (UTF-16 little-endian when it holds a
// zero byte, UTF-8 otherwise), in listing order.
std::vector<std::string> parse_distribution_list(std::string_view bytes);

// The Python 3 program that prints the first root holding the engine, or an empty line.
const std::string& engine_probe_program();

}  // namespace orvan::engine
