// The template-length file <db>.length.b: a u32 count, then the indexing k-mer size and the
// template lengths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace orvan::refhits {

// `count` u32 values read exactly; an empty count reads nothing.
std::vector<std::uint32_t> read_u32_array(std::FILE* f, std::uint64_t count);

// Reads prefix + ".length.b": value 0 (the indexing k-mer size) and the lengths of templates
// 1 .. count-1. Throws on an open failure, a short file or a count of 0.
std::pair<std::uint32_t, std::vector<std::uint32_t>> read_length_file(const std::string& prefix);

}  // namespace orvan::refhits
