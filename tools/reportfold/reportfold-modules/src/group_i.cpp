// Start-up registration of the group's modules, in one place so that their order is fixed, and
// the helpers the group's modules share.

#include "reportfold/modules/group_i.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"

namespace orvan::reportfold::modules {

// Holds the number, line and pattern helpers for the group's modules, and registers those modules
// during static initialisation. The helpers keep no state apart from fixed_regex, whose
// mutex-guarded cache is shared by the whole process. saturating_trunc maps NaN to 0 and clamps
// out-of-range doubles, because casting those to an integer is undefined.
std::int64_t saturating_trunc(double value) {
  if (std::isnan(value)) return 0;
  // As a double this literal rounds up to 2^63, so the test must be >= to keep 2^63 itself away
  // from the cast.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// True means the prefix matched, not that a number was stored: after the prefix "Reads:", "12" is
// stored, while "n/a" leaves the record alone and still returns true.
bool take_prefixed_int(std::string_view line, std::string_view prefix, const char* key, Json& record) {
  if (!line.starts_with(prefix)) return false;
  if (const auto value = strict_int(trim_unicode(line.substr(prefix.size())))) record[key] = *value;
  return true;
}

// The returned reference outlives the lock because map nodes do not move on later inserts and no
// entry is erased.
const core::Regex& fixed_regex(std::string_view expression) {
  static std::mutex lock;
  static std::map<std::string, core::Regex, std::less<>> cache;
  std::lock_guard guard(lock);
  auto it = cache.find(expression);
  // The compile result is dereferenced directly, so the expression must be one that compiles.
  if (it == cache.end()) it = cache.emplace(std::string(expression), *core::Regex::compile(expression)).first;
  return it->second;
}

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
    register_module("motus", create_motus);
    register_module("sourmash", create_sourmash);
    register_module("biobloomtools", create_biobloomtools);
    register_module("xenome", create_xenome);
    register_module("disambiguate", create_disambiguate);
    register_module("flexbar", create_flexbar);
    register_module("leehom", create_leehom);
    register_module("protscan", create_protscan);
    register_module("clusterflow", create_clusterflow);
  }
};

const GroupIRegistration kGroupIRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
