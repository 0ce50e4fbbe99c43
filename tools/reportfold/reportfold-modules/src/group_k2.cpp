// Start-up registration of the group's modules, in one place so that their order is fixed, and the
// readers the group's modules share.

#include "reportfold/modules/group_k2.hpp"

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"

namespace orvan::reportfold::modules {

// Reads pattern matches and loosely aligned text columns for the group's modules, and registers
// those modules at static initialisation. matched_floats names each value through the caller's key
// function and leaves the key out when the number cannot be read. split_wide_columns returns views
// into the line it is given, so that text must outlive the result.
void matched_floats(std::string_view text, const core::Regex& pattern,
                    const std::function<std::string(const std::string&)>& key, Json& record) {
  for (const auto& groups : pattern.captures_all(text)) {
    if (groups.size() < 3) continue;
    if (const auto value = strict_float(groups[2])) record[key(groups[1])] = float_json(*value);
  }
}

std::vector<std::string_view> split_wide_columns(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '\t') {
      out.push_back(line.substr(start, i - start));
      start = ++i;
      continue;
    }
    if (line[i] == ' ') {
      std::size_t end = i;
      while (end < line.size() && line[end] == ' ') ++end;
      // Three or more spaces part two columns, while one or two belong to the cell: "Total reads
      // 42" gives "Total reads" and "42".
      if (end - i >= 3) {
        out.push_back(line.substr(start, i - start));
        start = end;
      }
      // Jumps past the whole run either way, so a short run is not measured again from its second
      // space.
      i = end;
      continue;
    }
    ++i;
  }
  // The rest of the line is added even when empty, so the result has at least one column and a
  // trailing tab yields a last empty one.
  out.push_back(line.substr(start));
  return out;
}

namespace {

// The constructor's side effect is the purpose of this type; the order of the calls is the
// registration order.
struct GroupK2Registration {
  GroupK2Registration() {
    register_module("percolator", create_percolator);
    register_module("phantompeakqualtools", create_phantompeakqualtools);
    register_module("vg", create_vg);
    register_module("bakta", create_bakta);
    register_module("checkm", create_checkm);
    register_module("truvari", create_truvari);
    register_module("mirtrace", create_mirtrace);
    register_module("ribotish", create_ribotish);
    register_module("sargasso", create_sargasso);
    register_module("ribowaltz", create_ribowaltz);
    register_module("seqyclean", create_seqyclean);
  }
};

const GroupK2Registration kGroupK2Registration;

}  // namespace
}  // namespace orvan::reportfold::modules
