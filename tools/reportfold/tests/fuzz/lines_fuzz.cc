// Fuzz target for the file search's line reader: arbitrary bytes as a file, read with a small
// line limit and in full. Every outcome keeps the reader's promises: lines end with "\n" (the
// last may not, when the file ends), hold no carriage return, and a whole read of valid text
// gives back the text with its line ends made "\n".
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_support.hpp"
#include "orvan/base/utf8.hpp"
#include "reportfold/core/search.hpp"

namespace core = orvan::reportfold::core;
using orvan::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static orvan::fuzz::ScratchFolder dir("reportfold-lines-fuzz-");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto path = dir.path() / "log.txt";
  orvan::fuzz::write_file(path, bytes);
  const std::uint64_t all = UINT64_MAX;
  const core::ReadLines whole = core::read_lines(path, all, all);
  const core::ReadLines few = core::read_lines(path, 3, 0);
  require(few.lines.size() <= 4);
  for (std::size_t i = 0; i < whole.lines.size(); ++i) {
    const std::string& line = whole.lines[i];
    require(line.find('\r') == std::string::npos);
    const std::size_t feed = line.find('\n');
    require(feed == std::string::npos ? i + 1 == whole.lines.size() : feed + 1 == line.size());
    if (i < few.lines.size()) require(few.lines[i] == line);
  }
  require(whole.ok == orvan::base::utf8::is_valid(bytes));
  if (whole.ok) {
    std::string expected;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r') {
        expected += '\n';
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      } else {
        expected += bytes[i];
      }
    }
    std::string joined;
    for (const auto& line : whole.lines) joined += line;
    require(whole.whole && joined == expected);
  }
  return 0;
}
