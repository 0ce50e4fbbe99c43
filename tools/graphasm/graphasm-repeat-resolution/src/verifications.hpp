// The stops of broken path invariants, with the messages the rest of the assembler uses.
#pragma once

#include <fmt/format.h>

#include <string_view>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::repeat_resolution {

[[noreturn]] inline void hors_bornes() { core_types::abandon("Out of bounds access"); }

template <class A, class B>
void verifier_egalite(const A& gauche, const B& droite, std::string_view quoi) {
  if (!(gauche == droite))
    core_types::abandon(
        fmt::format("assertion `left == right` failed: {}\n  left: {}\n right: {}", quoi, gauche, droite));
}

}  // namespace orvan::graphasm::repeat_resolution
