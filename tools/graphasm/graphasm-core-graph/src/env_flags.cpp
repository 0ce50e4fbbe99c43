/*
 * Reads on/off switches from environment variables and writes diagnostic lines to stderr. A value
 * that is not valid UTF-8 counts as unset.
 */
#include "orvan/graphasm/core_graph/env_flags.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "orvan/base/utf8.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::core_graph {

// An empty value turns the switch on, and so does "00": only "0" and "false" turn it off.
bool drapeau(const char* nom) {
  const char* v = std::getenv(nom);
  if (v == nullptr || !base::utf8::is_valid(v)) return false;
  const std::string_view s(v);
  return s != "0" && s != "false";
}

bool present(const char* nom) {
  const char* v = std::getenv(nom);
  return v != nullptr && base::utf8::is_valid(v);
}

// Read once, at the first call: later changes to the environment have no effect.
bool verbose() {
  static const bool v = drapeau("GASM_VERBOSE");
  return v;
}

bool trace_edge_remover() {
  static const bool v = present("GASM_TRACE_EDGE_REMOVER");
  return v;
}

void ligne_diagnostic(std::string_view ligne) {
  std::string l(ligne);
  l += '\n';
  if (std::fwrite(l.data(), 1, l.size(), stderr) != l.size() || std::fflush(stderr) != 0)
    core_types::abandon(fmt::format("failed printing to stderr: {}", std::strerror(errno)));
}

}  // namespace orvan::graphasm::core_graph
