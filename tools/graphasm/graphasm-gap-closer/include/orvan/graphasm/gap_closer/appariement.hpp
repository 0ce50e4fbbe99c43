// The pair index of the gap closer: read pairs mapped onto the tip neighbourhoods, counted in
// parallel over at most 64 chunks of pairs and merged in chunk order.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvan/graphasm/core_types/lectures.hpp"
#include "orvan/graphasm/gap_closer/candidats.hpp"
#include "orvan/graphasm/paired_info/sequence_mapper.hpp"

namespace orvan::graphasm::gap_closer {

// Each edge of a tip's neighbourhood -> that tip.
using CarteTips = std::unordered_map<EdgeId, EdgeId>;

// The pairs of a read source: first mates 0..n-1, second mates n..2n-1, the second mate
// reverse-complemented unless the mates are stored as read.
struct FluxDePaires {
  core_types::Source source;
  std::size_t n = 0;
  bool inverser = true;
  core_types::LecteurPaires portion(std::size_t debut, std::size_t fin) const {
    return source.paires(debut, fin, n, inverser);
  }
};

// S = ceil(T / 64) and C = ceil(T / S); (0, 0) for no pair.
std::pair<std::size_t, std::size_t> decoupage(std::size_t paires);

// One pair: every tip a reached by the first mate with every tip t whose neighbourhood holds the
// conjugate of an edge of the second mate, as (a, conj t).
void traiter_paire(const Coeur& g, const CarteTips& tips, const paired_info::BasicSequenceMapper& mapper,
                   std::string_view premier, std::string_view second, IndexPaireTips& index);
IndexPaireTips remplir_index_paire_parallele(const Coeur& g, const CarteTips& tips,
                                             const paired_info::BasicSequenceMapper& mapper, const FluxDePaires& flux);

}  // namespace orvan::graphasm::gap_closer
