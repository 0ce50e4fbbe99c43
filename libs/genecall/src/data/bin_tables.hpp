// Compact tables of the built-in metagenomic models, from which their tagged blocks are made.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace orvan::genecall::data {

struct BinHead {
  double gc;
  int trans_table;
  int uses_sd;
  std::array<double, 3> start_type_weights;
  std::array<double, 3> frame_bias;
  double no_motif_weight;
};

struct BinDescription {
  std::string_view organism;
  std::string_view domain;
  double gc_percent;
};

// One upstream motif weight of a model: its cell of motif_weights and the weight.
struct BinMotif {
  int bin;
  int cell;
  double weight;
};

extern const std::array<BinHead, 50> kBinHeads;
extern const std::array<BinDescription, 50> kBinDescriptions;
extern const double kBinRbs[50][28];
extern const double kBinUpstream[50][128];  // ups_comp, 32 positions by 4 bases
extern const float kBinDicodon[50][4096];
// Every motif weight of every model that is not the floor -4.
extern const BinMotif kBinMotifs[];
extern const std::size_t kBinMotifCount;

}  // namespace orvan::genecall::data
