// Start-up registration of the group's modules, in one place so that their order is fixed.

#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {
namespace {

struct GroupIRegistration {
  GroupIRegistration() {
    register_module("sortmerna", create_sortmerna);
    register_module("bbduk", create_bbduk);
    register_module("bowtie1", create_bowtie1);
    register_module("mosdepth", create_mosdepth);
    register_module("flash", create_flash);
    register_module("checkqc", create_checkqc);
    register_module("biscuit", create_biscuit);
    register_module("dedup", create_dedup);
    register_module("nanoq", create_nanoq);
  }
};

const GroupIRegistration kGroupIRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
