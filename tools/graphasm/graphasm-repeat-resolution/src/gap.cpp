/*
 * Implements the gap between neighbouring edges of a path: its view from the other strand, the
 * overlap it implies and its text form.
 */
#include "orvan/graphasm/repeat_resolution/gap.hpp"

#include <fmt/format.h>

#include "orvan/graphasm/core_types/nucl.hpp"

namespace orvan::graphasm::repeat_resolution {

std::string reverse_complement(std::string_view s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = core_types::nucl_complement(c);
  return r;
}

Gap Gap::conjugate() const {
  Gap r = *this;
  // Reading from the other strand swaps the two trimmed sides.
  r.trash = Trash{trash.current, trash.previous};
  if (seq) r.seq = reverse_complement(*seq);
  return r;
}

std::int32_t Gap::overlap(std::uint32_t k) const {
  // A gap of 10 with k 55 means an overlap of 45; a gap of 60 gives -5, a real distance.
  return static_cast<std::int32_t>(k - static_cast<std::uint32_t>(gap));
}

std::int32_t Gap::overlap_after_trim(std::uint32_t k) const {
  return static_cast<std::int32_t>(k - static_cast<std::uint32_t>(gap) - trash.previous - trash.current);
}

std::string Gap::texte() const {
  return fmt::format("[{}, {}, {}], final: {}", gap, trash.previous, trash.current, is_final ? 1 : 0);
}

}  // namespace orvan::graphasm::repeat_resolution
