// The choice of the K values: the built-in list for the estimated read length, or the user's
// list, without the values that are not shorter than the reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan::graphasm::driver::kmers {

// (ascending K list, messages to log in order).
std::pair<std::vector<std::uint32_t>, std::vector<std::string>> generer_k(
    std::uint64_t longueur, const std::optional<std::vector<std::uint32_t>>& liste_utilisateur);

}  // namespace orvan::graphasm::driver::kmers
