#include "orvan/graphasm/core_types/abandon.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "orvan/base/output_set.hpp"

namespace orvan::graphasm::core_types {

void abandon(std::string_view message) {
  std::string ligne(message);
  ligne += '\n';
  std::fwrite(ligne.data(), 1, ligne.size(), stderr);
  std::fflush(stderr);
  // An abort runs no clean-up: what the run staged goes first, as on any failure.
  base::remove_pending_outputs();
  std::abort();
}

void abandon(std::string_view message, std::string_view erreur) {
  std::string m(message);
  m += ": ";
  m += erreur;
  abandon(m);
}

}  // namespace orvan::graphasm::core_types
