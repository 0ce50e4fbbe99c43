// Counting the canonical w-mers of a read source, chunk by chunk, through the partitioned counter.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "orvan/graphasm/bin/compteur_partitionne.hpp"
#include "orvan/graphasm/core_types/lectures.hpp"

namespace orvan::graphasm::bin {

using core_types::Source;

inline constexpr std::size_t SEQUENCES_PAR_TRANCHE = 50000;

// [start, end) of every chunk of 50,000 consecutive sequences.
std::vector<std::pair<std::size_t, std::size_t>> tranches(const Source& source);

// Options of the extension pass's scan.
struct OptionsBalayage {
  bool extension = false;  // false: count_kmers (palindromes added twice)
  bool fusionne = false;
  std::size_t premier_contig = 0;
};

// One complete parallel scan of every chunk into the counter, stopping early when it asks.
void balayer_tranches(const Source& source, std::size_t w,
                      const std::vector<std::pair<std::size_t, std::size_t>>& liste, const OptionsBalayage& options,
                      CompteurPartitionne& compteur);

struct Histogramme {
  std::vector<std::uint64_t> comptes;  // entry c-1: keys of count c (weighted)
  std::uint64_t distincts = 0;
};

Histogramme count_kmers(const Source& source, std::size_t k);

// A stream of read pairs: pair j is (first + j, m + first + j).
class LirePaires {
 public:
  virtual ~LirePaires() = default;
  virtual core_types::LecteurPaires portion(std::size_t debut, std::size_t fin) const = 0;
};

class FluxDePaires final : public LirePaires {
 public:
  FluxDePaires(const Source& source, const std::size_t& m, const bool& drapeau)
      : source_(&source), m_(&m), drapeau_(&drapeau) {}
  core_types::LecteurPaires portion(std::size_t debut, std::size_t fin) const override;

 private:
  const Source* source_;
  const std::size_t* m_;
  const bool* drapeau_;
};

}  // namespace orvan::graphasm::bin
