// Fuzz target for the zipped read-quality reports: arbitrary bytes as a zip. The reader gives the
// data text (valid UTF-8, within the inflation bound) or a reason, and never more than the bound,
// however much an entry claims or inflates to.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "orvan/base/utf8.hpp"
#include "reportfold/modules/readlens.hpp"

namespace modules = orvan::reportfold::modules;
using orvan::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static orvan::fuzz::ScratchFolder dir("reportfold-zip-fuzz-");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto path = dir.path() / "sample_readlens.zip";
  orvan::fuzz::write_file(path, bytes);
  constexpr std::uint64_t kLimit = 1 << 20;
  const auto body = modules::readlens_data_from_zip(path.string(), kLimit);
  if (body.index() == 0) {
    require(std::get<0>(body).size() <= kLimit);
    require(orvan::base::utf8::is_valid(std::get<0>(body)));
  } else {
    require(!std::get<1>(body).empty());
  }
  return 0;
}
