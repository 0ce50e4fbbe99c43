// The extension index built over random and demo reads on several thread counts and in every
// storage mode, checked against a brute-force count and against each other; release pass only
// (each mode keeps sanitized coverage through the small builds of index_extension_test.cpp and
// the counting tests).
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "fixtures.hpp"
#include "index_extension_fixture.hpp"
#include "orvan/graphasm/bin/index_extension.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace gb = orvan::graphasm::bin;
namespace ct = orvan::graphasm::core_types;

TEST(BuildExtensionIndex, SameTableAndIndexForAnyThreadCountAndMode) {
  std::mt19937_64 g(31);
  auto reads = essais::lectures_aleatoires(g, 250);
  const auto demo = essais::lectures_demo(250);
  reads.insert(reads.end(), demo.begin(), demo.end());
  const ct::Source source(reads);
  const std::size_t K = 32;
  Dossier d("graphasm_bei_fils_");
  std::optional<Empreinte> reference;
  struct Cas {
    int fils;
    bool disque_memoire;
    bool cles_ram;
    bool disque = false;  // a budget below the key count: under a limit, counted through disk buckets
    // The budget in eighths of the key count: half of it gives two equal ranges of partitions,
    // three eighths four ranges shrinking from first to last.
    int huitiemes = 4;
    // A folder where the ranges' notes would go: the ranges then work out every key themselves.
    bool sans_notes = false;
  } cas[] = {{1, false, true},       {4, true, false},          {2, false, false},
             {3, true, false, true}, {2, true, false, true, 3}, {2, true, false, true, 3, true}};
  int n = 0;
  for (const auto& c : cas) {
    if (c.cles_ram) {
      ::setenv("GASM_EXTENSION_KEYS_RAM", "", 1);
    } else {
      ::unsetenv("GASM_EXTENSION_KEYS_RAM");
    }
    tbb::task_arena arene(c.fils);
    essais::demarrer_fils(arene);
    if (c.disque_memoire) essais::limite_avec_marge(48 << 20);
    if (c.disque) ::setenv("GASM_BUDGET_KMERS", std::to_string(reference->table.size() * c.huitiemes / 8).c_str(), 1);
    std::optional<Empreinte> e;
    const auto depot = d.d / ("k1mers_K32_" + std::to_string(n++) + ".depot");
    auto notes = depot;
    notes.replace_extension("plages");
    if (c.sans_notes) std::filesystem::create_directory(notes);
    arene.execute([&] {
      auto r = gb::build_extension_index(source, K, 1, source.len(), depot, true, std::nullopt);
      e = empreinte(r, K);
    });
    // The notes' file does not outlive the pass.
    EXPECT_EQ(std::filesystem::exists(notes), c.sans_notes);
    ct::memoire::fixer_limite(0);
    ::unsetenv("GASM_BUDGET_KMERS");
    if (!reference) {
      reference = e;
      // Every (K+1)-mer of the reads, each with its brute-force count.
      const auto brut = essais::compter_brut(reads, K + 1, true);
      ASSERT_EQ(reference->table.size(), brut.size());
      std::map<std::string, std::uint32_t> obtenu;
      for (const auto& [w, cnt] : reference->table) obtenu[w] = cnt;
      for (const auto& [w, cnt] : brut) ASSERT_EQ(obtenu[w], cnt) << w;
    } else {
      EXPECT_TRUE(*e == *reference) << c.fils << " threads";
    }
  }
  ::unsetenv("GASM_EXTENSION_KEYS_RAM");
}
