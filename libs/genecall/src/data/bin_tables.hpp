// Compact tables of the built-in metagenomic models, from which their tagged blocks are made.
#pragma once

#include <array>
#include <string_view>

namespace orvan::genecall::data {

struct BinHead {
  double gc;
  int trans_table;
  int uses_sd;
  std::array<double, 3> start_type_weights;
};

struct BinDescription {
  std::string_view organism;
  std::string_view domain;
  double gc_percent;
};

extern const std::array<double, 28> kRbsPrior;
extern const std::array<BinHead, 50> kBinHeads;
extern const std::array<BinDescription, 50> kBinDescriptions;
extern const float kBinDicodon[50][4096];

}  // namespace orvan::genecall::data
