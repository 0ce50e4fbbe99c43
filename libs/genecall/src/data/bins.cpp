// The fifty built-in metagenomic models: tagged blocks made from the compact tables, then
// decoded as any stored block would be.
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "data/bin_tables.hpp"
#include "orvan/base/error.hpp"
#include "orvan/genecall/training_info.hpp"

namespace orvan::genecall {

std::vector<std::uint8_t> builtin_block(std::size_t i) {
  const auto& head = data::kBinHeads.at(i);
  TrainingInfo t;
  t.gc = head.gc;
  t.trans_table = head.trans_table;
  t.uses_sd = head.uses_sd;
  t.start_weight = 4.35;
  t.frame_bias = {1.0, 1.0, 1.0};
  t.start_type_weights = head.start_type_weights;
  t.rbs_weights = data::kRbsPrior;
  // No upstream motif is known for these models: every motif weighs the floor value, so the
  // motif search reports "no motif" and the Shine-Dalgarno prior decides the start.
  std::fill(t.motif_weights.begin(), t.motif_weights.end(), -4.0);
  t.no_motif_weight = 0.0;
  for (std::size_t k = 0; k < 4096; ++k) t.dicodon_scores[k] = data::kBinDicodon[i][k];
  return encode_tagged(t);
}

std::vector<MetagenomicBin> load_metagenomic_bins() {
  std::vector<MetagenomicBin> bins;
  bins.reserve(kBinCount);
  for (std::size_t i = 0; i < kBinCount; ++i) {
    const auto block = builtin_block(i);
    if (block.size() < 4 || block[0] != 'G' || block[1] != 'N' || block[2] != 'C' || block[3] != 'L') {
      std::fprintf(stderr, "GNCL attendu pour bin %zu\n", i);
      std::abort();
    }
    try {
      bins.push_back(MetagenomicBin{read_trn_from_bytes(block), i});
    } catch (const base::Error& e) {
      std::fprintf(stderr, "Erreur lecture bin %zu: %s\n", i, e.what());
      std::abort();
    }
  }
  return bins;
}

}  // namespace orvan::genecall
