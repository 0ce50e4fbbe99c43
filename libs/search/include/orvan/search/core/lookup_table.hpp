// The lookup table of one search, one of the four kinds; the scanners dispatch on it.
#pragma once

#include <variant>

#include "orvan/search/core/lookup_aa.hpp"
#include "orvan/search/core/lookup_mb.hpp"
#include "orvan/search/core/lookup_na.hpp"

namespace orvan::search {

using LookupTable = std::variant<NaLookup, SmallNaLookup, MbLookup, AaLookup>;

}  // namespace orvan::search
