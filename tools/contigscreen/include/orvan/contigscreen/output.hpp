// The result table: a fixed header line and one tab-separated line per retained hit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/contigscreen/hit.hpp"
#include "orvan/contigscreen/sink.hpp"

namespace orvan::contigscreen::output {

// The header line, without its line feed.
inline constexpr std::string_view kHeader =
    "#FILE\tSEQUENCE\tSTART\tEND\tSTRAND\tGENE\tCOVERAGE\tCOVERAGE_MAP\tGAPS\t%COVERAGE\t%IDENTITY\t"
    "DATABASE\tACCESSION\tPRODUCT\tRESISTANCE";

// The picture of the covered part of the subject: 15 marks, or 14 with a "/" after the
// eighth when the hit has gap openings; dots only when `slen` is 0.
std::string coverage_map(std::uint64_t low, std::uint64_t high, std::uint64_t slen, std::uint64_t gapopen);
// Column 14 from the subject title; never empty ("n/a").
std::string product(std::string_view stitle);
// One table line, line feed included.
std::string format_row(std::string_view file_label, std::string_view db, const ContigscreenHit& hit);

// Writes the header (unless `noheader`) and one line per hit, one write each. The sink's
// error ends the writing unchanged; the caller flushes.
void write_tsv(Sink& sink, std::string_view file_label, std::string_view db, const std::vector<ContigscreenHit>& hits,
               bool noheader);

}  // namespace orvan::contigscreen::output
