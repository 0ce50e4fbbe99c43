// Engine commands sent through the Linux subsystem: one command word per call, a whole
// request travelling in an exchange file beside the request's output folder.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "runtime/engine_location.hpp"
#include "runtime/linux_launcher.hpp"

namespace orvan::engine {

struct Request;

// Runs the command and returns its standard output, which must be UTF-8. Throws
// base::Error: the system's text when it cannot start, "Exécution du moteur impossible : "
// with its standard error when it exits with another code than 0.
std::string command_stdout(const ChildCommand& command);

// Runs `engine <command word> [argument]` inside the location's distribution and parses
// its standard output as one JSON document. Throws base::Error ("Le moteur natif est
// appelé directement", "Moteur : " with the standard error, the parser's text).
nlohmann::json run_engine_command(const EngineLocation& location, const std::string& command_word,
                                  const std::optional<std::string>& argument);

// A copy of the request with `output_parent` and every sample file translated by
// to_linux_path; nothing else changes.
Request request_for_linux(const EngineLocation& location, const Request& request);

// Hands the translated request to the engine through an exchange file
// ".orvan-ipc-<pid>-<nanoseconds>.json" in the request's output folder, removed afterwards.
nlohmann::json call_engine_with_request(const EngineLocation& location, const std::string& command_word,
                                        const Request& request);

// The exchange file's name for a process id and a time in nanoseconds since the epoch.
std::string exchange_file_name(long long pid, long long unix_nanos);

}  // namespace orvan::engine
