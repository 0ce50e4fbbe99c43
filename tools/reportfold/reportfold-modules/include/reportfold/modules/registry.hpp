#pragma once

// The module contract, the shared state every parser module embeds, and the registry that the
// modules fill before the entry runs.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reportfold/types/section.hpp"

namespace orvan::reportfold::modules {

struct BaseReportfoldModule {
  std::string name;
  std::string anchor;
  std::string key;
  std::vector<std::string> href;
  std::string info;
  std::string extra;
  std::string comment;
  std::vector<std::string> doi;
  std::vector<types::Section> sections;
  // Program name -> (sample or none, version), in save order per program.
  std::map<std::string, std::vector<std::pair<std::optional<std::string>, std::string>>> versions;

  // The text shown above the module's sections.
  std::string intro() const;
};

class ReportfoldModule {
 public:
  virtual ~ReportfoldModule() = default;
  virtual std::string_view name() const = 0;
  // An empty text on success; "ModuleNoSamplesFound" when nothing usable was found.
  virtual std::optional<std::string> run() = 0;
  virtual BaseReportfoldModule into_base() && = 0;
};

using ModuleConstructor = std::function<std::unique_ptr<ReportfoldModule>()>;

struct Registry {
  std::mutex lock;
  std::vector<std::pair<std::string, ModuleConstructor>> entries;
};

Registry& MODULE_REGISTRY();
void register_module(std::string id, ModuleConstructor constructor);
std::vector<std::string> registered_modules();

}  // namespace orvan::reportfold::modules
