/*
 * Splits a hit's subject id into its parts and computes the subject coverage that both the filter
 * and the output table use.
 */
#include "orvan/contigscreen/hit.hpp"

#include <vector>

namespace orvan::contigscreen {

IdParts ContigscreenHit::split_id(std::string_view db) const {
  std::vector<std::string_view> parts;
  std::string_view rest = sseqid;
  for (;;) {
    std::size_t at = rest.find(kIdSeparator);
    if (at == std::string_view::npos) {
      parts.push_back(rest);
      break;
    }
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kIdSeparator.size());
  }
  IdParts out;
  // Without a separator the whole id is the gene and db names the database; parts past the fourth
  // are dropped.
  if (parts.size() < 2) {
    out.database = std::string(db);
    out.gene = sseqid;
    return out;
  }
  out.database = std::string(parts[0]);
  out.gene = std::string(parts[1]);
  if (parts.size() > 2) out.accession = std::string(parts[2]);
  if (parts.size() > 3) out.resistance = std::string(parts[3]);
  return out;
}

double ContigscreenHit::coverage() const {
  if (slen == 0) return 0.0;
  // Unsigned subtraction would wrap if gaps exceeded length. 300 columns with 6 gaps over slen 400
  // give 73.5.
  std::uint64_t covered = gaps > length ? 0 : length - gaps;
  return static_cast<double>(covered) * 100.0 / static_cast<double>(slen);
}

}  // namespace orvan::contigscreen
