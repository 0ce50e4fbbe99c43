// Start-up registration of the group's modules, in one place so that their order is fixed.

#include "reportfold/modules/group_g.hpp"

namespace orvan::reportfold::modules {
namespace {

struct GroupGRegistration {
  GroupGRegistration() {
    register_module("star", create_star);
    register_module("picard", create_picard);
    register_module("rseqc", create_rseqc);
    register_module("vcftools", create_vcftools);
    register_module("peddy", create_peddy);
    register_module("sylphtax", create_sylphtax);
    register_module("cellranger_arc", create_cellranger_arc);
    register_module("somalier", create_somalier);
  }
};

const GroupGRegistration kGroupGRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
