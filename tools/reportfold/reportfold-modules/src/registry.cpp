#include "reportfold/modules/registry.hpp"

namespace orvan::reportfold::modules {

Registry& MODULE_REGISTRY() {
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

std::string BaseReportfoldModule::intro() const {
  std::string text = info;
  if (!text.empty() && text.back() != '.') text += '.';
  std::string links;
  for (const auto& d : doi) {
    if (d.empty()) continue;
    if (!links.empty()) links += "; ";
    links += " <a class=\"module-doi\" data-doi=\"" + d + "\" data-toggle=\"popover\" href=\"https://doi.org/" + d +
             "\" target=\"_blank\">" + d + "</a>";
  }
  std::string doi_part;
  if (!links.empty()) doi_part = "<em class=\"text-muted small\" style=\"margin-left: 1rem;\">DOI: " + links + ".</em>";
  std::string name_part = href.empty() ? name : "<a href=\"" + href.front() + "\" target=\"_blank\">" + name + "</a>";
  if (text.empty() && extra.empty() && doi_part.empty()) return "";
  return "<p>" + name_part + " " + text + doi_part + "</p>" + extra;
}

}  // namespace orvan::reportfold::modules
