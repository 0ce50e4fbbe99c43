// The k-mer windows of a packed template, keyed as the index stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvan/refhits/cmer.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/generic.hpp"

namespace orvan::refhits {

// How an index forms its keys: window length, transform flag and key length.
struct KmerForm {
  std::uint32_t kmersize = 16;
  std::uint32_t flag = 0;
  std::uint32_t mlen = 16;
  std::uint64_t key_mask = 0;
  template <class Map>
  static KmerForm of(const Map& m) {
    return {m.kmersize, m.flag, m.mlen, key_mask_for(m.mlen)};
  }
};

// Packs the codes without their leading and trailing N letters; returns how many led.
inline std::size_t pack_without_end_ns(const std::vector<std::uint8_t>& codes, CompDna& dna) {
  std::size_t b = 0, e = codes.size();
  while (b < e && codes[b] == 4) ++b;
  while (e > b && codes[e - 1] == 4) --e;
  const auto len = static_cast<std::uint32_t>(e - b);
  dna.reserve(len, len);
  dna.compress(codes.data() + b, len);
  return b;
}

// Calls f(key) for every window of prefix_len + k letters without N whose first prefix_len
// letters equal `prefix`, left to right; the key is the transform of its last k letters, slid
// along each N-free stretch exactly as query scans slide it, so that both form the same keys.
// f returns false to stop the scan.
// With `strict`, a stretch of exactly prefix_len + k letters gives no window.
template <class F>
void for_each_window(const CompDna& d, std::uint32_t prefix_len, std::uint64_t prefix, const KmerForm& map, F&& f,
                     bool strict = false) {
  const std::uint32_t k = map.kmersize;
  const std::uint32_t span = prefix_len + k;
  if (d.seqlen < span) return;
  const std::uint64_t kmask = key_mask_for(k);
  const std::uint64_t pmask = key_mask_for(prefix_len);
  const auto* w = d.words.data();
  const std::uint32_t n_count = d.n_list[0];
  std::uint32_t next_n = 1;
  std::uint64_t code = 0, pre = 0;
  std::uint32_t run = 0;
  const std::uint32_t flag = map.flag & 3;
  Cmer cmer;
  cmer.len = k;
  std::uint64_t key = 0;
  for (std::uint32_t j = 0; j < d.seqlen; ++j) {
    if (next_n <= n_count && d.n_list[next_n] == j) {
      ++next_n;
      run = 0;
      code = pre = 0;
      continue;
    }
    code = ((code << 2) | letter_at(w, j)) & kmask;
    if (prefix_len && j >= k) pre = ((pre << 2) | letter_at(w, j - k)) & pmask;
    if (++run == 1 && strict) {
      const std::uint32_t stop = next_n <= n_count ? d.n_list[next_n] : d.seqlen;
      if (stop - j == span) {
        // Skip the whole stretch.
        run = 0;
        code = pre = 0;
        j = stop - 1;
        continue;
      }
    }
    if (flag != 0 && k == 1) {
      key = cmer_key(flag, code, k, map.mlen, map.key_mask);
    } else if (flag != 0) {
      if (run == k - 1) key = cmer.start(flag, false, code, 64 - 2 * (k - 1), k, map.mlen, map.key_mask);
      if (run >= k) key = cmer.next(flag, false, key, code, k, map.mlen, map.key_mask);
    } else {
      key = code;
    }
    if (run < span) continue;
    if (prefix_len && pre != prefix) continue;
    if (!f(key)) return;
  }
}

}  // namespace orvan::refhits
