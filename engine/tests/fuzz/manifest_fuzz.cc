// Fuzzing of the reader of the run records that the history lists ("manifest.NNNNNNN.json").
// A damaged record must be refused with a base::Error (the history then lists the run as
// damaged), never crash the listing; the text and file forms must agree; and whatever is read
// must read back the same from its own printed form.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "orvan/base/error.hpp"
#include "records/json.hpp"
#include "records/run.hpp"

namespace json = orvan::engine::json;
using orvan::engine::Run;
using orvan::fuzz::require;

namespace {

std::optional<Run> attempt(const auto& read) {
  try {
    return read();
  } catch (const orvan::base::Error&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orvan::fuzz::ScratchFolder folder("orvan-manifest-fuzz-");
  const std::filesystem::path file = folder.path() / "manifest.0000001.json";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orvan::fuzz::write_file(file, text);
  const auto from_file = attempt([&] { return orvan::engine::read_run_manifest(file); });
  const auto from_text = attempt([&] { return json::read_json_text<Run>(text); });
  require(from_file.has_value() == from_text.has_value());
  if (!from_file) return 0;
  require(*from_file == *from_text);
  require(json::read_json_text<Run>(from_file->to_json(json::Layout::pretty)) == *from_file);
  require(Run::from_value(from_file->to_value()) == *from_file);
  return 0;
}
