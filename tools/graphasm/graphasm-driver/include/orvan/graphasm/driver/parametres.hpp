// The run settings, filled once by the entry point after every check has passed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvan/graphasm/driver/options.hpp"

namespace orvan::graphasm::driver {

struct Parametres {
  CovCutoff cov_cutoff;  // Off when the option was absent
  std::string sortie;    // absolute output folder
  std::string dossier_tmp;
  std::optional<std::vector<std::uint32_t>> kmers;
  std::int64_t threads = 16;
  std::int64_t memoire = 0;
  bool isolate = false;
};

// The variable that sizes graphasm-bin's worker pool, and the prefix of the pool's variables.
inline constexpr const char* VARIABLE_FILS_POOL = "GRAPHASM_NUM_THREADS";
inline constexpr const char* PREFIXE_POOL = "GRAPHASM_NUM_";

}  // namespace orvan::graphasm::driver
