/*
 * Builds the command line for the Java runtime in the launcher's folder, runs it and waits for its
 * end.
 */
#include "launcher.hpp"

namespace orvan::jarlauncher {

adapters::Command minced_command(const std::filesystem::path& folder, const adapters::ArgList& args) {
  adapters::Command command{adapters::join_name(folder, kRuntime),
                            {"-jar", adapters::join_name(folder, kJar).native()}};
  // Must follow the jar: java would take options placed before it as its own.
  command.args.insert(command.args.end(), args.begin(), args.end());
  return command;
}

adapters::RoadResult run_minced_jar(const adapters::ArgList& args) {
  auto folder = adapters::launcher_dir();
  // Without a folder the error is returned and nothing starts.
  if (auto* error = std::get_if<adapters::RoadError>(&folder)) return *error;
  return adapters::run_and_wait(minced_command(std::get<std::filesystem::path>(folder), args));
}

}  // namespace orvan::jarlauncher
