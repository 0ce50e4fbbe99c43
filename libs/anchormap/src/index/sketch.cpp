#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "orvan/anchormap/index.hpp"

namespace orvan::anchormap {

namespace {

constexpr std::array<uint8_t, 256> make_table() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = 4;
  t['A'] = t['a'] = 0;
  t['C'] = t['c'] = 1;
  t['G'] = t['g'] = 2;
  t['T'] = t['t'] = 3;
  return t;
}

constexpr uint64_t EMPTY = ~uint64_t{0};

// Run lengths of the last k compressed bases; k never exceeds 28, so 32 slots suffice.
struct RunQueue {
  std::array<uint32_t, 32> v{};
  int head = 0;
  int count = 0;
  void push(uint32_t n) {
    v[(head + count) & 31] = n;
    ++count;
  }
  uint32_t pop() {
    const uint32_t n = v[head];
    head = (head + 1) & 31;
    --count;
    return n;
  }
  void clear() { head = count = 0; }
};

}  // namespace

const std::array<uint8_t, 256> SEQ_NT4_TABLE = make_table();

uint64_t hash64(uint64_t key, uint64_t mask) {
  key = (~key + (key << 21)) & mask;
  key = key ^ key >> 24;
  key = ((key + (key << 3)) + (key << 8)) & mask;  // key * 265
  key = key ^ key >> 14;
  key = ((key + (key << 2)) + (key << 4)) & mask;  // key * 21
  key = key ^ key >> 28;
  key = (key + (key << 31)) & mask;
  return key;
}

void am_sketch(std::string_view seq, int w, int k, uint32_t rid, bool is_hpc, std::vector<Am128>& out) {
  const size_t len = seq.size();
  if (!(len > 0 && w > 0 && w < 256 && k > 0 && k <= 28)) {
    std::fputs("assertion failed: len > 0 && w > 0 && w < 256 && k > 0 && k <= 28\n", stderr);
    std::abort();
  }
  const uint64_t mask = (uint64_t{1} << (2 * k)) - 1;
  const int shift1 = 2 * (k - 1);
  uint64_t kmer[2] = {0, 0};
  int l = 0;
  int span = 0;
  Am128 buf[256];
  for (int j = 0; j < w; ++j) buf[j] = {EMPTY, EMPTY};
  int buf_pos = 0;
  int min_pos = 0;
  Am128 min{EMPTY, EMPTY};
  RunQueue runs;
  const auto is_empty = [](const Am128& a) { return a.x == EMPTY && a.y == EMPTY; };

  for (size_t i = 0; i < len; ++i) {
    const uint8_t c = SEQ_NT4_TABLE[static_cast<uint8_t>(seq[i])];
    Am128 info{EMPTY, EMPTY};
    if (c < 4) {
      if (is_hpc) {
        uint32_t n = 1;
        if (i + 1 < len && SEQ_NT4_TABLE[static_cast<uint8_t>(seq[i + 1])] == c) {
          size_t j = i + 1;
          while (j < len && SEQ_NT4_TABLE[static_cast<uint8_t>(seq[j])] == c) ++j;
          n = static_cast<uint32_t>(j - i);
          i = j - 1;
        }
        runs.push(n);
        span += static_cast<int>(n);
        if (runs.count > k) span -= static_cast<int>(runs.pop());
      } else {
        span = std::min(l + 1, k);
      }
      kmer[0] = ((kmer[0] << 2) | c) & mask;
      kmer[1] = (kmer[1] >> 2) | (uint64_t{3U ^ c} << shift1);
      if (kmer[0] == kmer[1]) continue;  // palindromic k-mer: strand undefined, window unchanged
      const int z = kmer[0] < kmer[1] ? 0 : 1;
      ++l;
      if (l >= k && span < 256) {
        info.x = hash64(kmer[z], mask) << 8 | static_cast<uint64_t>(span);
        info.y = uint64_t{rid} << 32 | static_cast<uint64_t>(i) << 1 | static_cast<uint64_t>(z);
      }
    } else {
      l = 0;
      span = 0;
      runs.clear();
    }
    buf[buf_pos] = info;
    if (l == w + k - 1 && !is_empty(min)) {
      // First full window: equal minimizers seen before the minimum are written too.
      for (int j = buf_pos + 1; j < w; ++j)
        if (min.x == buf[j].x && buf[j].y != min.y) out.push_back(buf[j]);
      for (int j = 0; j < buf_pos; ++j)
        if (min.x == buf[j].x && buf[j].y != min.y) out.push_back(buf[j]);
    }
    if (info.x <= min.x) {
      if (l >= w + k && !is_empty(min)) out.push_back(min);
      min = info;
      min_pos = buf_pos;
    } else if (buf_pos == min_pos) {
      if (l >= w + k - 1 && !is_empty(min)) out.push_back(min);
      min = {EMPTY, EMPTY};
      for (int j = buf_pos + 1; j < w; ++j)
        if (min.x >= buf[j].x) min = buf[j], min_pos = j;
      for (int j = 0; j <= buf_pos; ++j)
        if (min.x >= buf[j].x) min = buf[j], min_pos = j;
      if (l >= w + k - 1 && !is_empty(min)) {
        for (int j = buf_pos + 1; j < w; ++j)
          if (min.x == buf[j].x && min.y != buf[j].y) out.push_back(buf[j]);
        for (int j = 0; j <= buf_pos; ++j)
          if (min.x == buf[j].x && min.y != buf[j].y) out.push_back(buf[j]);
      }
    }
    if (++buf_pos == w) buf_pos = 0;
  }
  if (!is_empty(min)) out.push_back(min);
}

}  // namespace orvan::anchormap
