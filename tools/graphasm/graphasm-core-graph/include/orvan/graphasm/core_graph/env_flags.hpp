// Diagnostic switches of the graph store.
#pragma once

#include <string>
#include <string_view>

namespace orvan::graphasm::core_graph {

// On when the variable is set to anything but "0" or "false" (an empty value counts as on).
bool drapeau(const char* nom);
// On whenever the variable is set to valid text, whatever the value (even "0" or empty).
bool present(const char* nom);
// GASM_VERBOSE, read once per process.
bool verbose();
// GASM_TRACE_EDGE_REMOVER, read once per process: on whenever set, whatever the value.
bool trace_edge_remover();
// One diagnostic line on the error stream; a failed write ends the process.
void ligne_diagnostic(std::string_view ligne);

}  // namespace orvan::graphasm::core_graph
