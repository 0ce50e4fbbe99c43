// Start-up registration of the group's modules, in one place so that their order is fixed.

#include "reportfold/modules/group_k.hpp"
#include "reportfold/modules/readscrub.hpp"

#include <algorithm>
#include <charconv>

#include "reportfold/core/regex.hpp"

namespace orvan::reportfold::modules {

core::Regex constant_regex(std::string_view expression) { return *core::Regex::compile(expression); }

std::optional<std::uint64_t> plain_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}
namespace {

struct GroupKRegistration {
  GroupKRegistration() {
    register_module("bclconvert", create_bclconvert);
    register_module("biobambam2", create_biobambam2);
    register_module("multivcfanalyzer", create_multivcfanalyzer);
    register_module("eigenstratdatabasetools", create_eigenstratdatabasetools);
    register_module("ccs", create_ccs);
    register_module("lima", create_lima);
    // The read trimmer's module stands here in the start-up order, between the two PacBio tools'
    // modules and the UMI toolkit's.
    register_module("readscrub", create_readscrub);
    register_module("fgbio", create_fgbio);
    register_module("happy", create_happy);
    register_module("slamdunk", create_slamdunk);
    register_module("varscan2", create_varscan2);
    register_module("metaphlan", create_metaphlan);
    register_module("pairtools", create_pairtools);
  }
};

const GroupKRegistration kGroupKRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
