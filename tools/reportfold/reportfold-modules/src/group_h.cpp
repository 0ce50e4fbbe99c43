// Start-up registration of the group's modules, in one place so that their order is fixed, and
// the group's shared reading rule.

#include "reportfold/modules/group_h.hpp"

#include "reportfold/config/json.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {

double number_or_zero(const Json& object, const char* key) {
  if (!object.is_object()) return 0.0;
  auto it = object.find(key);
  return it == object.end() ? 0.0 : number_strict(*it).value_or(0.0);
}

namespace {

struct GroupHRegistration {
  GroupHRegistration() {
    register_module("hifi_trimmer", create_hifi_trimmer);
    register_module("hisat2", create_hisat2);
    register_module("pbmarkdup", create_pbmarkdup);
    register_module("damageprofiler", create_damageprofiler);
    register_module("nonpareil", create_nonpareil);
    register_module("mosaicatcher", create_mosaicatcher);
    register_module("pangolin", create_pangolin);
    register_module("pychopper", create_pychopper);
    register_module("librarian", create_librarian);
    register_module("vep", create_vep);
  }
};

const GroupHRegistration kGroupHRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
