// Start-up registration of the group's modules, in one place so that their order is fixed. It runs
// at an earlier start-up priority than the other modules' registrations, so the group comes first
// whatever order the objects are linked in.

#include "reportfold/modules/group_a.hpp"

namespace orvan::reportfold::modules {
namespace {

struct GroupARegistration {
  GroupARegistration() {
    register_module("checkatlas", create_checkatlas);
    register_module("bases2fastq", create_bases2fastq);
    register_module("gatk", create_gatk);
    register_module("odgi", create_odgi);
    register_module("fastqe", create_fastqe);
    register_module("gtdbtk", create_gtdbtk);
    register_module("isoseq", create_isoseq);
    register_module("seqwho", create_seqwho);
    register_module("nanostat", create_nanostat);
    register_module("porechop", create_porechop);
    register_module("nextclade", create_nextclade);
    register_module("supernova", create_supernova);
  }
};

__attribute__((init_priority(1000))) const GroupARegistration kGroupARegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
