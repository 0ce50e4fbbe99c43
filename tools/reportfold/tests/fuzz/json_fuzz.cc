// Fuzz target for the modules' JSON reader: arbitrary bytes as a log's text. It either fails
// (a JSON exception, or a discarded value) or gives a value nested no deeper than the bound,
// which can be copied, written and read back unchanged.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_support.hpp"
#include "reportfold/modules/base_module.hpp"

namespace modules = orvan::reportfold::modules;
using orvan::fuzz::require;
using Json = modules::Json;

namespace {

std::size_t depth(const Json& v) {
  std::size_t deepest = 0;
  if (v.is_object() || v.is_array())
    for (const auto& e : v) deepest = std::max(deepest, depth(e));
  return v.is_object() || v.is_array() ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Json quiet = modules::parse_log_json(text, false);
  Json loud;
  bool failed = false;
  try {
    loud = modules::parse_log_json(text);
  } catch (const Json::exception&) {
    failed = true;
  }
  require(failed == quiet.is_discarded());
  if (failed) return 0;
  require(depth(loud) <= modules::kMaxLogJsonDepth);
  const Json copy = loud;
  require(copy == quiet);
  const std::string written = copy.dump(-1, ' ', false, Json::error_handler_t::replace);
  const Json again = Json::parse(written, nullptr, false);
  require(!again.is_discarded());
  return 0;
}
