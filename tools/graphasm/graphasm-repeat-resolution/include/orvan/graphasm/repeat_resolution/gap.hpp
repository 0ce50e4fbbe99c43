// The junction record of a path: how an edge joins the edge before it (distance, trims, an
// optional filling sequence, and whether the junction is settled).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::graphasm::repeat_resolution {

// Trim counts of a junction: on the side of the preceding edge and of the following one.
struct Trash {
  std::uint32_t previous = 0;
  std::uint32_t current = 0;
  friend bool operator==(const Trash&, const Trash&) = default;
};

struct Gap {
  std::optional<std::string> seq;  // absent (nothing known) differs from present and empty
  std::int32_t gap = 0;            // added with its sign when path lengths are summed
  Trash trash;
  bool is_final = true;

  // The bare gap: no sequence, distance 0, no trims, settled.
  Gap() = default;
  explicit Gap(std::int32_t distance) : gap(distance) {}
  static Gap with_is_final(std::int32_t distance, bool final) {
    Gap g(distance);
    g.is_final = final;
    return g;
  }

  // Bare in everything but the sequence, which may hold anything.
  bool is_bare() const { return gap == 0 && trash.previous == 0 && trash.current == 0 && is_final; }
  // The same junction seen from the other strand: trims exchanged, sequence reverse-complemented.
  Gap conjugate() const;
  // k - gap, and k - gap - both trims, in wrapping 32-bit arithmetic.
  std::int32_t overlap(std::uint32_t k) const;
  std::int32_t overlap_after_trim(std::uint32_t k) const;
  // "[gap, previous, current], final: 1"; the sequence is not written.
  std::string texte() const;

  // The sequence takes no part in the comparison.
  friend bool operator==(const Gap& a, const Gap& b) {
    return a.gap == b.gap && a.trash == b.trash && a.is_final == b.is_final;
  }
};

// Letters in reverse order, each complemented (A/T, C/G, N kept, case kept); any other letter
// ends the process with "Invalid nucleotide: " and the letter.
std::string reverse_complement(std::string_view s);

}  // namespace orvan::graphasm::repeat_resolution
