/*
 * Writes messages to standard error and ends the process on a fatal one. Process-wide settings
 * decide whether ordinary and debug text is shown and which folder a fatal error deletes; warnings
 * and errors ignore the quiet flag.
 */
#include "orvan/seqtyper/logger.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "orvan/base/output_set.hpp"

namespace orvan::seqtyper::logger {
namespace {
bool g_quiet = false;
bool g_debug = false;
std::string g_cleanup;

void line(std::string_view prefix, std::string_view text) {
  std::string s;
  s.reserve(prefix.size() + text.size() + 1);
  s.append(prefix).append(text).push_back('\n');
  std::fwrite(s.data(), 1, s.size(), stderr);
}
}  // namespace

void set_quiet(bool on) { g_quiet = on; }
void set_debug(bool on) { g_debug = on; }
void set_cleanup_folder(const std::string& path) { g_cleanup = path; }
bool is_quiet() { return g_quiet; }
bool is_debug() { return g_debug; }

void msg(std::string_view text) {
  if (!g_quiet) line("", text);
}

// Does not return. _Exit runs no destructors or atexit handlers, so the streams, the cleanup
// folder and the staged outputs are dealt with by hand first.
void err(std::string_view text) {
  line("ERRPR: ", text);
  std::fflush(stdout);
  std::fflush(stderr);
  if (!g_cleanup.empty()) {
    // With an error_code a failed removal does not throw, so the exit below is still reached.
    std::error_code ec;
    std::filesystem::remove_all(g_cleanup, ec);
  }
  base::remove_pending_outputs();  // no half-written output is left beside its target
  std::_Exit(1);
}

void wrn(std::string_view text) { line("WARNING: ", text); }

void dbg(std::string_view text) {
  if (!g_debug) return;
  line("", "========== DEBUG START ==========");
  line("", text);
  line("", "========== DEBUG END ==========");
}

}  // namespace orvan::seqtyper::logger
