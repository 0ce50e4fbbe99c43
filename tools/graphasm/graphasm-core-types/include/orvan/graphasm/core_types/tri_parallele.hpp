// A parallel sort whose first partitions run on the pool. tbb::parallel_sort partitions the whole
// range on one thread before it splits (then each half on one thread, and so on): 0.01-0.02 s a
// sort of a few million records while the other workers wait.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_types/boucle_parallele.hpp"

namespace orvan::graphasm::core_types {

namespace tri {

// Moves the elements of [a, a + n) less than `pivot` before the others, block by block on the
// pool; returns how many there are. The blocks partition themselves, then the larger ones left of
// the bound swap with the smaller ones right of it, the k-th with the k-th.
template <class T, class C>
std::size_t partitionner(T* a, std::size_t n, const T& pivot, const C& comp) {
  const std::size_t fils = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  const std::size_t nb = std::clamp<std::size_t>(n / (std::size_t{1} << 15), 1, 4 * fils);
  const std::size_t taille = (n + nb - 1) / nb;
  std::vector<std::size_t> petits(nb);
  parallel_for(std::size_t{0}, nb, [&](std::size_t b) {
    T* debut = a + std::min(n, b * taille);
    T* fin = a + std::min(n, (b + 1) * taille);
    petits[b] =
        static_cast<std::size_t>(std::partition(debut, fin, [&](const T& x) { return comp(x, pivot); }) - debut);
  });
  const std::size_t l = std::accumulate(petits.begin(), petits.end(), std::size_t{0});
  // The misplaced ones, as ranges in order: larger ones left of l, smaller ones right of it.
  std::vector<std::pair<std::size_t, std::size_t>> grands, menus;
  for (std::size_t b = 0; b < nb; ++b) {
    const std::size_t debut = std::min(n, b * taille), fin = std::min(n, (b + 1) * taille);
    const std::size_t borne = debut + petits[b];
    if (borne < std::min(fin, l)) grands.emplace_back(borne, std::min(fin, l));
    if (std::max(debut, l) < std::min(borne, fin)) menus.emplace_back(std::max(debut, l), borne);
  }
  // Each range's first misplaced rank.
  const auto rangs = [](const std::vector<std::pair<std::size_t, std::size_t>>& p) {
    std::vector<std::size_t> r(p.size() + 1, 0);
    for (std::size_t i = 0; i < p.size(); ++i) r[i + 1] = r[i] + (p[i].second - p[i].first);
    return r;
  };
  const std::vector<std::size_t> rg = rangs(grands), rm = rangs(menus);
  const std::size_t m = rg.back();  // as many as rm.back()
  constexpr std::size_t GRAIN = std::size_t{1} << 14;
  parallel_for(std::size_t{0}, (m + GRAIN - 1) / GRAIN, [&](std::size_t q) {
    const std::size_t k0 = q * GRAIN, k1 = std::min(m, k0 + GRAIN);
    std::size_t ig = static_cast<std::size_t>(std::upper_bound(rg.begin(), rg.end(), k0) - rg.begin()) - 1;
    std::size_t im = static_cast<std::size_t>(std::upper_bound(rm.begin(), rm.end(), k0) - rm.begin()) - 1;
    std::size_t pg = grands[ig].first + (k0 - rg[ig]), pm = menus[im].first + (k0 - rm[im]);
    for (std::size_t k = k0; k < k1; ++k) {
      while (pg == grands[ig].second) pg = grands[++ig].first;
      while (pm == menus[im].second) pm = menus[++im].first;
      std::swap(a[pg++], a[pm++]);
    }
  });
  return l;
}

}  // namespace tri

// Sorts [debut, fin) by `comp`, for elements that compare equal only when they are alike in
// every way that matters to the caller (the sorted range is then one whatever the sort): the
// first `niveaux` partitions around a sample's median run on the pool, each side then sorted as
// tbb::parallel_sort sorts it, both sides at once.
template <class T, class C>
void trier_en_parallele(T* debut, T* fin, const C& comp, int niveaux = 3) {
  const auto n = static_cast<std::size_t>(fin - debut);
  constexpr std::size_t SEUIL = std::size_t{1} << 18;
  if (niveaux <= 0 || n < SEUIL) {
    tbb::parallel_sort(debut, fin, comp);
    return;
  }
  constexpr std::size_t ECHANTILLON = 63;
  std::array<T, ECHANTILLON> e;
  for (std::size_t i = 0; i < ECHANTILLON; ++i) e[i] = debut[i * (n - 1) / (ECHANTILLON - 1)];
  std::nth_element(e.begin(), e.begin() + ECHANTILLON / 2, e.end(), comp);
  const T pivot = e[ECHANTILLON / 2];
  const std::size_t l = tri::partitionner(debut, n, pivot, comp);
  // Nothing under the median (it is the least): the whole range as tbb sorts it.
  if (l == 0) {
    tbb::parallel_sort(debut, fin, comp);
    return;
  }
  tbb::parallel_invoke([&] { trier_en_parallele(debut, debut + l, comp, niveaux - 1); },
                       [&] { trier_en_parallele(debut + l, fin, comp, niveaux - 1); });
}

}  // namespace orvan::graphasm::core_types
