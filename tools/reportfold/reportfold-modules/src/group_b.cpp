// Start-up registration of the group's modules, in one place so that their order is fixed.

#include "reportfold/modules/group_b.hpp"

namespace orvan::reportfold::modules {
namespace {

struct GroupBRegistration {
  GroupBRegistration() {
    register_module("purple", create_purple);
    register_module("gopeaks", create_gopeaks);
    register_module("filtlong", create_filtlong);
    register_module("conpair", create_conpair);
    register_module("hostile", create_hostile);
    register_module("freyja", create_freyja);
    register_module("xenium", create_xenium);
    register_module("cellranger", create_cellranger);
    register_module("tophat", create_tophat);
    register_module("longranger", create_longranger);
    register_module("ataqv", create_ataqv);
    register_module("rna_seqc", create_rna_seqc);
    register_module("goleft_indexcov", create_goleft_indexcov);
    register_module("hicexplorer", create_hicexplorer);
    register_module("ngsbits", create_ngsbits);
    register_module("homer", create_homer);
    // Last of the group: group C's modules follow it directly.
    register_module("ngsderive", create_ngsderive);
  }
};

const GroupBRegistration kGroupBRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
