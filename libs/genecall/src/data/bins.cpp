// The fifty built-in metagenomic models: tagged blocks made from the compact tables, then
// decoded as any stored block would be.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "data/bin_tables.hpp"
#include "orvan/base/error.hpp"
#include "orvan/genecall/training_info.hpp"

namespace orvan::genecall {

// Assembles each built-in model as a TrainingInfo, encodes it to a tagged block and decodes that
// block again for the loader. The loader takes the indices in rising order, so model i lands at
// place i. A block that fails the tag test or the decoding aborts the process, so callers never
// get a partial list.
std::vector<std::uint8_t> builtin_block(std::size_t i) {
  // at() throws on an index past the table, before the plain arrays below are indexed with it.
  const auto& head = data::kBinHeads.at(i);
  TrainingInfo t;
  t.gc = head.gc;
  t.trans_table = head.trans_table;
  t.uses_sd = head.uses_sd;
  t.start_weight = 4.35;
  t.frame_bias = head.frame_bias;
  t.start_type_weights = head.start_type_weights;
  std::copy(std::begin(data::kBinRbs[i]), std::end(data::kBinRbs[i]), t.rbs_weights.begin());
  // Four bases per position: k = 6 lands in position 1, base 2.
  for (std::size_t k = 0; k < 128; ++k) t.ups_comp[k / 4][k % 4] = data::kBinUpstream[i][k];
  // Motifs that training did not find weigh the floor value.
  std::fill(t.motif_weights.begin(), t.motif_weights.end(), -4.0);
  for (std::size_t k = 0; k < data::kBinMotifCount; ++k) {
    const auto& m = data::kBinMotifs[k];
    // The cell is the flat index that motif() computes: 4097 is length class 0, spacer class 1,
    // motif 1.
    if (static_cast<std::size_t>(m.bin) == i) t.motif_weights.at(static_cast<std::size_t>(m.cell)) = m.weight;
  }
  t.no_motif_weight = head.no_motif_weight;
  for (std::size_t k = 0; k < 4096; ++k) t.dicodon_scores[k] = data::kBinDicodon[i][k];
  return encode_tagged(t);
}

std::vector<MetagenomicBin> load_metagenomic_bins() {
  std::vector<MetagenomicBin> bins;
  bins.reserve(kBinCount);
  for (std::size_t i = 0; i < kBinCount; ++i) {
    const auto block = builtin_block(i);
    // The size test comes first so the four byte reads stay inside the block.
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
