/*
 * Formats filtered hits as the tab-separated result table. write_tsv emits the optional header,
 * then one format_row line per hit, which draws on coverage_map for the picture of the covered
 * part and on product for the description. Nothing here flushes the sink; the caller does so after
 * the last row.
 */
#include "orvan/contigscreen/output.hpp"

#include <cmath>

#include "orvan/base/numfmt.hpp"
#include "orvan/base/utf8.hpp"
#include "text.hpp"

namespace orvan::contigscreen::output {

namespace {

// A double truncated toward zero into an unsigned count; negative and NaN give 0.
std::uint64_t to_index(double v) {
  if (!(v > 0.0)) return 0;
  // The bound is 2^64; converting a double that large to a 64-bit integer is undefined, so it is
  // capped first.
  if (v >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

}  // namespace

// The map is 15 characters wide either way: with gap openings, 14 cells plus a '/' after the
// eighth. For slen 300 without gaps a cell spans 20 bases, so 1 to 150 fills cells 0 to 7.
std::string coverage_map(std::uint64_t low, std::uint64_t high, std::uint64_t slen, std::uint64_t gapopen) {
  const std::uint64_t width = gapopen == 0 ? 15 : 14;
  if (slen == 0) return std::string(width, '.');
  const double scale = static_cast<double>(slen) / static_cast<double>(width);
  const std::uint64_t s = to_index(static_cast<double>(low) / scale);
  const std::uint64_t e = to_index(static_cast<double>(high) / scale);
  std::string map;
  map.reserve(15);
  // A high equal to slen maps to index width, one past the last cell; the loop bound keeps it from
  // adding a character.
  for (std::uint64_t i = 0; i < width; ++i) {
    map.push_back(s <= i && i <= e ? '=' : '.');
    if (gapopen != 0 && i == 7) map.push_back('/');
  }
  return map;
}

std::string product(std::string_view stitle) {
  std::string cleaned;
  cleaned.reserve(stitle.size());
  for (char c : stitle) {
    // A tab left in the title would shift the columns that follow.
    if (c != '\t' && c != ',') cleaned.push_back(c);
  }
  std::string result;
  // A title holding "~~~" is taken to start with the subject id, so only the text after its first
  // space is kept; with no space the result is "n/a".
  if (cleaned.find("~~~") != std::string::npos) {
    std::size_t width = 0;
    std::size_t at = text::find_space(cleaned, &width);
    if (at != std::string::npos)
      result = std::string(base::utf8::trim_start(std::string_view(cleaned).substr(at + width)));
  } else {
    result = std::move(cleaned);
  }
  if (result.empty()) result = "n/a";
  return result;
}

std::string format_row(std::string_view file_label, std::string_view db, const ContigscreenHit& hit) {
  const bool minus = hit.sstrand == "minus";
  // On the minus strand the subject start is the larger coordinate, so the ends are swapped:
  // sstart 300 and send 1 print as 1-300.
  const std::uint64_t low = minus ? hit.send : hit.sstart;
  const std::uint64_t high = minus ? hit.sstart : hit.send;
  const IdParts id = hit.split_id(db);

  std::string line;
  line.reserve(256);
  auto col = [&](std::string_view v) {
    line.append(v);
    line.push_back('\t');
  };
  auto num = [](std::uint64_t v) { return std::to_string(v); };
  col(file_label);
  col(hit.qseqid);
  col(num(hit.qstart));
  col(num(hit.qend));
  col(minus ? "-" : "+");
  col(id.gene);
  col(num(low) + "-" + num(high) + "/" + num(hit.slen));
  col(coverage_map(low, high, hit.slen, hit.gapopen));
  col(num(hit.gapopen) + "/" + num(hit.gaps));
  col(base::format_fixed(hit.coverage(), 2));
  col(base::format_fixed(hit.pident, 2));
  col(id.database);
  col(id.accession);
  col(product(hit.stitle));
  // The last column bypasses col, which would leave a trailing tab.
  line.append(id.resistance);
  line.push_back('\n');
  return line;
}

void write_tsv(Sink& sink, std::string_view file_label, std::string_view db, const std::vector<ContigscreenHit>& hits,
               bool noheader) {
  if (!noheader) {
    std::string header(kHeader);
    header.push_back('\n');
    sink.write(header);
  }
  for (const ContigscreenHit& hit : hits) sink.write(format_row(file_label, db, hit));
}

}  // namespace orvan::contigscreen::output
