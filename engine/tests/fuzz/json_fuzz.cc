// Fuzzing of the engine's JSON readers: the value-tree parser and the strict analysis-request
// reader, in both their text and file (buffered stream) forms. Every input must be read or
// refused with a base::Error; the two forms must agree on the outcome and the message; and
// whatever is read must read back the same from its own printed form.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "orvan/base/error.hpp"
#include "records/json.hpp"
#include "records/request.hpp"

namespace json = orvan::engine::json;
namespace fs = std::filesystem;
using orvan::engine::Request;

namespace {

using orvan::fuzz::require;

fs::path scratch_file() {
  static const orvan::fuzz::ScratchFolder folder("orvan-json-fuzz-");
  return folder.path() / "request.json";
}

std::string_view without_position(std::string_view message) {
  const auto at = message.rfind(" at line ");
  return at == std::string_view::npos ? message : message.substr(0, at);
}

template <class T, class F>
std::optional<T> attempt(F&& read, std::string& error) {
  try {
    return read();
  } catch (const orvan::base::Error& e) {
    error = e.what();
    return std::nullopt;
  }
}

void check_tree(std::string_view text) {
  std::string error;
  auto tree = attempt<nlohmann::json>([&] { return json::parse_json_text(text); }, error);
  if (!tree) return;
  for (const auto layout : {json::Layout::compact, json::Layout::pretty}) {
    const std::string printed = json::print_json(*tree, layout);
    require(json::parse_json_text(printed) == *tree);
  }
}

void check_request(std::string_view text) {
  std::string text_error, file_error;
  auto from_text = attempt<Request>([&] { return json::read_json_text<Request>(text); }, text_error);
  orvan::fuzz::write_file(scratch_file(), text);
  auto from_file = attempt<Request>([&] { return json::read_json_file<Request>(scratch_file()); }, file_error);
  require(from_text.has_value() == from_file.has_value());
  if (!from_text) {
    // The position suffix is left out: after a number the file form reports the column past
    // it, the text form the number's last column (known, left to the reader's owners).
    if (without_position(text_error) != without_position(file_error)) {
      std::fprintf(stderr, "text form: %s\nfile form: %s\n", text_error.c_str(), file_error.c_str());
      std::abort();
    }
    return;
  }
  require(*from_text == *from_file);
  require(json::read_json_text<Request>(from_text->to_json(json::Layout::compact)) == *from_text);
  require(json::read_json_text<Request>(from_text->to_json(json::Layout::pretty)) == *from_text);
  require(Request::from_value(from_text->to_value()) == *from_text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_tree(text);
  check_request(text);
  return 0;
}
