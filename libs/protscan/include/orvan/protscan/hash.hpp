// The 128-bit content hash of the protein database file, with a 128-bit seed so that hashes chain.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orvan::protscan::murmur3_protscan {

using Hash128 = std::array<std::uint64_t, 2>;

// The 128-bit x64 MurmurHash3 whose two state words start at the two seed words.
Hash128 murmur3_x64_128_protscan(std::span<const std::uint8_t> data, Hash128 seed);

// Hashes each string in turn, seeding each with the previous result; (0, 0) for none.
Hash128 murmur3_cumulative(const std::vector<std::span<const std::uint8_t>>& strings);

}  // namespace orvan::protscan::murmur3_protscan
