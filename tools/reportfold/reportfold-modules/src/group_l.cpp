// Start-up registration of the group's modules, in one place so that their order is fixed.

#include "reportfold/modules/group_l.hpp"

namespace orvan::reportfold::modules {
namespace {

struct GroupLRegistration {
  GroupLRegistration() {
    register_module("mtnucratio", create_mtnucratio);
    register_module("spaceranger", create_spaceranger);
    register_module("trim_galore", create_trim_galore);
    register_module("verifybamid", create_verifybamid);
    register_module("busco", create_busco);
    register_module("deacon", create_deacon);
    register_module("mirtop", create_mirtop);
    register_module("sincei", create_sincei);
    register_module("bowtie2", create_bowtie2);
    register_module("megahit", create_megahit);
    register_module("methylqa", create_methylqa);
    register_module("sambamba", create_sambamba);
    register_module("mapdamage", create_mapdamage);
  }
};

const GroupLRegistration kGroupLRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
