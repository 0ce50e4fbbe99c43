// Turns the build-time k-mer map into the read-only <db>.comp.b file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/refhits/generic.hpp"
#include "orvan/refhits/refhits_map.hpp"

namespace orvan::refhits {

// Sets entry n of a hashed index's key array (n keys in bucket order, then one more entry): the
// first key that lies in another bucket than the last key, so that a bucket scan stops there.
template <class Bucket>
void close_key_index(std::vector<std::uint64_t>& key_index, std::uint64_t n, Bucket&& bucket) {
  if (n == 0) return;
  const std::uint64_t last = bucket(key_index[n - 1]);
  std::uint64_t f_pos = 0;
  while (f_pos < n && bucket(key_index[f_pos]) == last) ++f_pos;
  if (f_pos == n) throw base::Error("native terminating key requires Linux x86_64");
  key_index[n] = key_index[f_pos];
}

// Writes prefix + ".comp.b" from `map`, which is consumed (also on failure). Throws on error.
// `wide_at` as for loading (only tests lower it).
void compress_db(GenericHashMap&& map, const std::string& prefix, std::uint64_t wide_at = kWideAt);
// The same into the file `path` itself (an index build writes it under a temporary name).
void compress_db_to_file(GenericHashMap&& map, const std::string& path, std::uint64_t wide_at = kWideAt);

}  // namespace orvan::refhits
