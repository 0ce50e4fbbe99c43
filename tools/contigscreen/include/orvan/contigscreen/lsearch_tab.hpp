// Reader of the 15-column tabular report that the screening run asks the search for.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "orvan/contigscreen/hit.hpp"

namespace orvan::contigscreen::lsearch_tab {

// Reads the whole report (UTF-8) and parses it. Throws base::Error with the context
// "lecture <path>" when the file cannot be read or is not UTF-8.
std::vector<ContigscreenHit> parse(const std::filesystem::path& report);

// Parses report text: comment and blank lines are skipped, a line of fewer than 15
// tab-separated fields fails the whole parse ("ligne N : 15 colonnes attendues (15),
// trouvé M"). Unreadable numbers read as 0 (integers), 1.0 (evalue) or 0.0 (pident).
std::vector<ContigscreenHit> parse_str(std::string_view text);

}  // namespace orvan::contigscreen::lsearch_tab
