// Coverage-guided fuzzing of the profile library readers. The first byte picks what the other
// bytes stand for: a text library (every model read in turn) or a pressed models file. Any
// bytes must give models or a read error, never crash; every model read must write out again
// in both forms.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "orvan/profile/pressed.hpp"
#include "orvan/profile/text_io.hpp"

namespace pf = orvan::profile;

namespace {

void write_both(const pf::Hmm& hmm) {
  (void)pf::write_ascii_hmm(hmm);
  std::string pressed;
  pf::write_pressed_model(pressed, hmm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    std::istringstream in{std::string(bytes)};
    for (int n = 0; n < 64; ++n) {
      auto model = pf::read_ascii_hmm(in);
      if (!model) break;
      write_both(model.value());
    }
  } else {
    auto models = pf::parse_pressed_models(bytes);
    if (models) {
      for (const auto& hmm : models.value()) write_both(hmm);
    }
  }
  return 0;
}
