#pragma once

// The module contract and the registry that the modules fill before the entry runs.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reportfold/modules/base_module.hpp"

namespace orvan::reportfold::modules {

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
