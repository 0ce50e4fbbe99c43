/*
 * Turns a request for an absent function into an exception naming it.
 */
#include "runner/pending_services.hpp"


#include "orvan/base/error.hpp"

namespace orvan::engine {

void missing_capability(const std::string& what) {
  throw base::Error("Fonction non disponible dans ce moteur : " + what);
}

}  // namespace orvan::engine
