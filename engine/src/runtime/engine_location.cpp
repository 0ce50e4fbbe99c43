/*
 * Translates paths for the engine and labels where it runs. to_linux_path normalises the Windows
 * spelling of a path, tries to rewrite it as text through share_path, and starts a child in the
 * distribution only when that fails.
 */
#include "runtime/engine_location.hpp"

#include <algorithm>
#include <string_view>

#include "orvan/base/utf8.hpp"
#include "runtime/engine_command.hpp"
#include "text/text_fields.hpp"

namespace orvan::engine {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  // Only ASCII letters are folded; other bytes must match exactly.
  for (size_t i = 0; i < prefix.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// "\\host\distribution\rest" becomes "/rest" with forward slashes.
std::optional<std::string> share_path(const std::string& text, std::string_view host, const std::string& distribution) {
  std::string prefix = "\\\\";
  // The closing backslash makes the distribution match as a whole name: "Dist" does not accept a
  // path in "Dist-2". For "Dist", \\wsl$\Dist\home\a.txt becomes /home/a.txt.
  prefix.append(host).append("\\").append(distribution).append("\\");
  if (!starts_with_ignoring_case(text, prefix)) return std::nullopt;
  std::string rest = text.substr(prefix.size());
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return "/" + rest;
}

}  // namespace

std::filesystem::path to_linux_path(const EngineLocation& location, const std::filesystem::path& path) {
  if (location.is_native()) return path;
  std::string text = base::utf8::decode_lossy(path.string());
  if (text.rfind("\\\\?\\UNC\\", 0) == 0) {
    text = "\\\\" + text.substr(8);
  } else if (text.rfind("\\\\?\\", 0) == 0) {
    text = text.substr(4);
  }
  for (std::string_view host : {"wsl.localhost", "wsl$"}) {
    if (auto direct = share_path(text, host, location.distribution)) return *direct;
  }
  // "--" ends the options, so a path starting with a dash is still taken as a path.
  std::string answer = command_stdout(
      launcher_command({"--distribution", location.distribution, "--exec", "wslpath", "-u", "--", text}));
  return trim_ascii(answer);
}

std::string execution_mode_label(const EngineLocation& location) {
  if (location.is_native()) return "Exécution native";
  return "Exécution via Linux installé \u00b7 WSL " + location.distribution;
}

}  // namespace orvan::engine
