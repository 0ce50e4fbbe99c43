// Kept apart so that programs validating against given figures need not link the probe.
#include "inputs/request_validation.hpp"
#include "resources/resource_plan.hpp"

namespace orvan::engine {

std::vector<std::vector<ValidatedFile>> validate_request(const Request& request) {
  return validate_request(request, probe_system_resources());
}

}  // namespace orvan::engine
