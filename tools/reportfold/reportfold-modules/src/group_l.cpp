// Start-up registration of the group's modules, in one place so that their order is fixed.

#include "reportfold/modules/group_l.hpp"

namespace orvan::reportfold::modules {
namespace {

struct GroupLRegistration {
  GroupLRegistration() {
    register_module("mtnucratio", create_mtnucratio);
    register_module("spaceranger", create_spaceranger);
    register_module("sincei", create_sincei);
    register_module("bowtie2", create_bowtie2);
  }
};

const GroupLRegistration kGroupLRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
