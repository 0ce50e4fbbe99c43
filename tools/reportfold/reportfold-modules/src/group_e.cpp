// Start-up registration of the group's modules, in one place so that their order is fixed, and
// the few helpers that only the group's modules share.

#include "reportfold/modules/group_e.hpp"

#include "reportfold/config/json.hpp"

namespace orvan::reportfold::modules {

std::string plot_spec(std::string_view plot_type, std::string_view data_key, Json data, Json config) {
  Json spec = Json::object();
  spec["plot_type"] = std::string(plot_type);
  spec[std::string(data_key)] = std::move(data);
  spec["config"] = std::move(config);
  try {
    return spec.dump();
  } catch (const Json::exception&) {
    return {};  // text that is not UTF-8 cannot be written as JSON
  }
}

namespace {

struct GroupERegistration {
  GroupERegistration() {
    register_module("umicollapse", create_umicollapse);
    register_module("ganon", create_ganon);
    register_module("seqfu", create_seqfu);
    register_module("preseq", create_preseq);
    register_module("salmon", create_salmon);
    register_module("cutadapt", create_cutadapt);
    register_module("kallisto", create_kallisto);
    register_module("minionqc", create_minionqc);
    register_module("qualimap", create_qualimap);
    register_module("snpsplit", create_snpsplit);
  }
};

const GroupERegistration kGroupERegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
