// Helpers of the extension index tests: a scratch folder and a comparable print of a built
// table and index.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvan/graphasm/bin/index_extension.hpp"
#include "orvan/graphasm/core_types/rtseq.hpp"

namespace {
struct Dossier {
  std::filesystem::path d;
  explicit Dossier(const char* nom)
      : d(std::filesystem::temp_directory_path() / (std::string(nom) + std::to_string(::getpid()))) {
    std::filesystem::create_directories(d);
  }
  ~Dossier() { std::filesystem::remove_all(d); }
};

// The table's keys with counts and the index's keys with masks, for comparisons.
struct Empreinte {
  std::vector<std::pair<std::string, std::uint32_t>> table;
  std::vector<std::pair<std::string, std::uint8_t>> index;
  friend bool operator==(const Empreinte&, const Empreinte&) = default;
};
inline Empreinte empreinte(const orvan::graphasm::bin::IndexConstruit& r, std::size_t K) {
  Empreinte e;
  std::size_t i = 0;
  std::vector<std::uint32_t> comptes;
  if (r.table.comptes_disponibles()) {
    r.table.pour_chaque_bloc(
        [&](auto, auto, std::span<const std::uint32_t> c) { comptes.insert(comptes.end(), c.begin(), c.end()); });
  }
  r.table.pour_chaque_cle([&](const orvan::graphasm::core_types::CleKmer& c) {
    e.table.emplace_back(c.rtseq(K + 1).texte(), comptes.empty() ? 0 : comptes[i]);
    ++i;
  });
  r.index.keys([&](const orvan::graphasm::core_types::RtSeq& k) {
    e.index.emplace_back(k.texte(), r.index.get_mask_and_conjugated(k)->first.m);
  });
  std::sort(e.index.begin(), e.index.end());
  return e;
}
}  // namespace
