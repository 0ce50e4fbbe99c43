#include "orvan/anchormap/index.hpp"

#include <algorithm>

#include "../util.hpp"

namespace orvan::anchormap {

using detail::fail;

AmIdx AmIdx::from_seqs(int w, int k, bool is_hpc, const std::vector<std::string>& names,
                       const std::vector<std::string>& seqs) {
  if (names.size() != seqs.size()) fail("names.len() == seqs.len()");
  AmIdx idx;
  idx.w = w;
  idx.k = k;
  idx.is_hpc = is_hpc;
  size_t total = 0;
  for (const auto& s : seqs) total += s.size();
  idx.codes.reserve(total);
  idx.seqs.reserve(seqs.size());
  std::vector<Am128> mins;
  for (size_t i = 0; i < seqs.size(); ++i) {
    const std::string& s = seqs[i];
    const uint64_t offset = idx.codes.size();
    for (const char ch : s) idx.codes.push_back(SEQ_NT4_TABLE[static_cast<uint8_t>(ch)]);
    idx.seqs.push_back({names[i], offset, static_cast<uint32_t>(s.size())});
    if (!s.empty()) am_sketch(s, w, k, static_cast<uint32_t>(i), is_hpc, mins);
  }
  for (const Am128& m : mins) idx.minimizers[m.x >> 8].push_back(m.y);
  for (auto& [hash, ys] : idx.minimizers) {
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  }
  return idx;
}

std::span<const uint64_t> AmIdx::get(uint64_t hash) const {
  const auto it = minimizers.find(hash);
  if (it == minimizers.end()) return {};
  return it->second;
}

std::span<const uint8_t> AmIdx::getseq(uint32_t rid, uint32_t start, uint32_t end) const {
  if (rid >= seqs.size()) fail("rid < seqs.len()");
  const IdxSeq& s = seqs[rid];
  const uint32_t st = std::min(start, s.length);
  const uint32_t en = std::min(end, s.length);
  if (st > en) fail("start <= end");
  return std::span<const uint8_t>(codes.data() + s.offset + st, en - st);
}

}  // namespace orvan::anchormap
