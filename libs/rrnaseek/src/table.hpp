// The search's per-hit table read into hit records, and the records written as GFF3.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvan/rrnaseek/rrnafind.hpp"

namespace orvan::rrnafind {

// Kept hits in table order. Throws base::Error "bad nprofeng output: {}" at the first bad line.
std::vector<RrnaHit> read_table(std::string_view table);
// Sorts a copy (sequence name byte-wise, then start; stable) and writes the GFF3 text.
std::string write_gff(const std::vector<RrnaHit>& hits);

}  // namespace orvan::rrnafind
