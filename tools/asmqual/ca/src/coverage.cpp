/*
 * Reads alignment records back from text and turns alignments into figures for mismatches, indels
 * and covered reference bases. analyze_coverage takes the alignments grouped by reference, sums
 * the operations of their cs tags, and marks covered positions in one byte array per reference.
 * Positions of N are cleared only after the marking for that reference is done, and the marks that
 * remain are counted at the end.
 */
#include "orvan/asmqual/ca/coverage.hpp"

#include <algorithm>
#include <charconv>

namespace orvan::asmqual::ca {

std::unordered_map<std::string, std::vector<Mapping>> parse_coords(std::string_view text) {
  std::unordered_map<std::string, std::vector<Mapping>> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    // The carriage return has to go first, or the marker would not be found at the end of the
    // line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    constexpr std::string_view kMarker = " ambiguous";
    if (line.size() >= kMarker.size() && line.ends_with(kMarker)) line.remove_suffix(kMarker.size());
    auto r = mapping_from_line(line);
    // Lines that do not parse, such as headers or blank lines, are dropped without an error.
    if (auto* m = std::get_if<Mapping>(&r)) out[m->contig].push_back(std::move(*m));
  }
  return out;
}

CoverageFigures analyze_coverage(const std::map<std::string, std::vector<Mapping>>& ref_aligns,
                                 const std::unordered_map<std::string, std::int64_t>& ref_lengths,
                                 const std::unordered_map<std::string, std::vector<std::uint64_t>>& ref_n_positions) {
  CoverageFigures f;
  std::unordered_map<std::string, std::vector<std::uint8_t>> cover;
  // One extra slot lets 1-based positions index directly: length 5 gives slots 0 to 5, and slot 0
  // is never counted.
  for (const auto& [name, length] : ref_lengths)
    cover[name].assign(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)) + 1, 0);
  for (const auto& [ref, aligns] : ref_aligns) {
    auto it = cover.find(ref);
    for (const Mapping& a : aligns) {
      for (const std::string& op : parse_cs_tag(a.cs_tag ? *a.cs_tag : std::string())) {
        std::int64_t value = 0;
        if (op[0] == ':') {
          auto [ptr, ec] = std::from_chars(op.data() + 1, op.data() + op.size(), value);
          if (ec != std::errc()) value = 0;
        } else {
          value = static_cast<std::int64_t>(op.size() - 1);
        }
        if (op[0] == '-') {
          f.indel_lengths.push_back(value);
          f.deleted_bases += value;
        } else if (op[0] == '+') {
          f.indel_lengths.push_back(value);
          f.inserted_bases += value;
        } else if (op[0] == '*') {
          // A substitution with an N on either side, such as "*an", is not a mismatch.
          if (op.find_first_of("nN", 1) == std::string::npos) ++f.mismatches;
        }
      }
      // A reference without a known length still adds to the figures above, but has no array to
      // mark.
      if (it == cover.end()) continue;
      auto& arr = it->second;
      const auto size = static_cast<std::int64_t>(arr.size());
      const std::int64_t s = a.s1, e = a.e1, m = std::min(e, size - 1);
      if (s < e) {
        for (std::int64_t p = std::max<std::int64_t>(s, 0); p <= m && s < size; ++p)
          arr[static_cast<std::size_t>(p)] = 1;
      } else {
        // Over the origin of a circular sequence.
        for (std::int64_t p = std::max<std::int64_t>(s, 0); p < size; ++p) arr[static_cast<std::size_t>(p)] = 1;
        // With 10 bases, s1 = 9 and e1 = 2 mark 9 and 10 above, then 1 and 2 here.
        for (std::int64_t p = 1; p <= m; ++p) arr[static_cast<std::size_t>(p)] = 1;
      }
    }
    if (it == cover.end()) continue;
    if (auto n = ref_n_positions.find(ref); n != ref_n_positions.end()) {
      for (std::uint64_t p : n->second) {
        if (p < it->second.size()) it->second[p] = 0;
      }
    }
  }
  for (const auto& [name, arr] : cover) {
    for (std::size_t p = 1; p < arr.size(); ++p) f.covered_bases += arr[p];
  }
  return f;
}

}  // namespace orvan::asmqual::ca
