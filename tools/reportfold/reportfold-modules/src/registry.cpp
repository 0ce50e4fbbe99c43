/*
 * Keeps the process-wide list of module ids and constructors; register_module appends to it and
 * registered_modules copies the ids out in registration order, both under the registry's lock.
 */
#include "reportfold/modules/registry.hpp"

namespace orvan::reportfold::modules {

Registry& MODULE_REGISTRY() {
  // Built on the first call, so a registration made during static initialisation finds it ready.
  static Registry registry;
  return registry;
}

void register_module(std::string id, ModuleConstructor constructor) {
  std::lock_guard lock(MODULE_REGISTRY().lock);
  MODULE_REGISTRY().entries.emplace_back(std::move(id), std::move(constructor));
}

std::vector<std::string> registered_modules() {
  std::lock_guard lock(MODULE_REGISTRY().lock);
  std::vector<std::string> ids;
  for (const auto& e : MODULE_REGISTRY().entries) ids.push_back(e.first);
  return ids;
}

}  // namespace orvan::reportfold::modules
