// Turns the build-time k-mer map into the read-only <db>.comp.b file.
#pragma once

#include <string>

#include "orvan/refhits/generic.hpp"
#include "orvan/refhits/refhits_map.hpp"

namespace orvan::refhits {

// Writes prefix + ".comp.b" from `map`, which is consumed (also on failure). Throws on error.
// `wide_at` as for loading (only tests lower it).
void compress_db(GenericHashMap&& map, const std::string& prefix, std::uint64_t wide_at = kWideAt);
// The same into the file `path` itself (an index build writes it under a temporary name).
void compress_db_to_file(GenericHashMap&& map, const std::string& path, std::uint64_t wide_at = kWideAt);

}  // namespace orvan::refhits
