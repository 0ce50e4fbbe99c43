// Start-up registration of the group's modules, in one place so that their order is fixed, and
// the few helpers that only the group's modules share.

#include "reportfold/modules/group_d.hpp"

#include "reportfold/config/json.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {

std::string found_sample_name(const Json& f) {
  const Json* s_name = string_member(f, "s_name");
  return s_name ? s_name->get<std::string>() : std::string("unknown");
}

std::string_view strip_both(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

namespace {

struct GroupDRegistration {
  GroupDRegistration() {
    register_module("anglerfish", create_anglerfish);
    register_module("samblaster", create_samblaster);
    register_module("dragen_readlens", create_dragen_readlens);
    register_module("featurecounts", create_featurecounts);
    register_module("jcvi", create_jcvi);
    register_module("macs2", create_macs2);
    register_module("qorts", create_qorts);
    register_module("sickle", create_sickle);
    register_module("snpeff", create_snpeff);
    register_module("stacks", create_stacks);
    register_module("bismark", create_bismark);
    register_module("hicstuff", create_hicstuff);
    register_module("samtools", create_samtools);
    register_module("deeptools", create_deeptools);
  }
};

const GroupDRegistration kGroupDRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
