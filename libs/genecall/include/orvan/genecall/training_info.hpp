// The gene model (coding, start and upstream weights), its two stored byte layouts and the
// fifty built-in metagenomic models.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace orvan::genecall {

inline constexpr std::size_t kTagged = 558388;    // tagged block: "GNCL" then the fields
inline constexpr std::size_t kUntagged = 558392;  // training file: fields with two zero gaps
inline constexpr std::size_t kMotifCells = 4 * 4 * 4096;

struct TrainingInfo {
  double gc = 0.0;
  std::int32_t trans_table = 11;
  double start_weight = 4.35;
  std::array<double, 3> frame_bias{};
  std::array<double, 3> start_type_weights{};
  std::int32_t uses_sd = 1;
  std::array<double, 28> rbs_weights{};
  std::array<std::array<double, 4>, 32> ups_comp{};
  // [motif length - 3][spacer class][motif index], last index fastest; held apart because
  // of its size (512 KiB). Copying the record copies it.
  std::vector<double> motif_weights = std::vector<double>(kMotifCells, 0.0);
  double no_motif_weight = 0.0;
  std::array<double, 4096> dicodon_scores{};

  double motif(int len_class, int spacer_class, int index) const {
    return motif_weights[(static_cast<std::size_t>(len_class) * 4 + spacer_class) * 4096 + index];
  }
  double& motif(int len_class, int spacer_class, int index) {
    return motif_weights[(static_cast<std::size_t>(len_class) * 4 + spacer_class) * 4096 + index];
  }
  bool operator==(const TrainingInfo&) const = default;
};

struct MetagenomicBin {
  TrainingInfo info;
  std::size_t index = 0;
};

// Reads a training file: a tagged block when the file starts with "GNCL", else the untagged
// layout. Throws base::Error.
TrainingInfo read_trn(const std::filesystem::path& path);
TrainingInfo read_trn_c_format(const std::filesystem::path& path);
// Decodes a tagged block (bytes past one block are ignored).
TrainingInfo read_trn_from_bytes(std::span<const std::uint8_t> bytes);
// Writes the untagged layout, replacing the file through a temporary beside it.
void write_trn(const std::filesystem::path& path, const TrainingInfo& info);

// Byte images of the two layouts.
std::vector<std::uint8_t> encode_tagged(const TrainingInfo& info);
std::vector<std::uint8_t> encode_untagged(const TrainingInfo& info);

// The fifty built-in models, index i at place i.
std::vector<MetagenomicBin> load_metagenomic_bins();
inline constexpr std::size_t kBinCount = 50;
// Tagged block i of the built-in models (i < kBinCount).
std::vector<std::uint8_t> builtin_block(std::size_t i);

}  // namespace orvan::genecall
