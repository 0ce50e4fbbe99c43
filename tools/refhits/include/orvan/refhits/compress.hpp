// Turns the build-time k-mer map into the read-only <db>.comp.b file.
#pragma once

#include <string>

#include "orvan/refhits/generic.hpp"

namespace orvan::refhits {

// Writes prefix + ".comp.b" from `map`, which is consumed (also on failure). Throws on error.
void compress_db(GenericHashMap&& map, const std::string& prefix);

}  // namespace orvan::refhits
