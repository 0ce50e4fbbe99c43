// Start-up registration of the group's modules, in one place so that their order is fixed.

#include "reportfold/modules/group_f.hpp"

namespace orvan::reportfold::modules {
namespace {

struct GroupFRegistration {
  GroupFRegistration() {
    register_module("methurator", create_methurator);
    register_module("adapterremoval", create_adapterremoval);
    register_module("malt", create_malt);
    register_module("hops", create_hops);
  }
};

const GroupFRegistration kGroupFRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
