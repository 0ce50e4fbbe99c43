// Fuzzing of the search report reader and the result table built from it: any report text is
// read or refused with a base::Error, and every table written from what was read has the
// header's columns on every line, whatever the report's identifiers and titles hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "orvan/base/error.hpp"
#include "orvan/contigscreen/lsearch_tab.hpp"
#include "orvan/contigscreen/output.hpp"
#include "orvan/contigscreen/runner.hpp"
#include "orvan/contigscreen/sink.hpp"

namespace cs = orvan::contigscreen;

namespace {

using orvan::fuzz::require;

std::size_t fields(std::string_view line) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<cs::ContigscreenHit> hits;
  try {
    hits = cs::lsearch_tab::parse_str(text);
  } catch (const orvan::base::Error&) {
    return 0;
  }
  // The thresholds come from the input too, inside the range the command line accepts.
  const double minid = size == 0 ? 80.0 : data[0] % 101;
  const double mincov = size < 2 ? 80.0 : data[1] % 101;
  const std::size_t read = hits.size();
  hits = cs::runner::filtrer_et_trier(std::move(hits), minid, mincov);
  require(hits.size() <= read);
  for (std::size_t i = 1; i < hits.size(); ++i) {
    require(hits[i - 1].qseqid < hits[i].qseqid ||
            (hits[i - 1].qseqid == hits[i].qseqid && hits[i - 1].qstart <= hits[i].qstart));
  }
  cs::StringSink out;
  cs::output::write_tsv(out, "contigs.fa", "genes", hits, false);
  const std::string& table = out.text();
  require(!table.empty() && table.back() == '\n');
  const std::size_t columns = fields(cs::output::kHeader);
  std::size_t lines = 0;
  for (std::size_t pos = 0; pos < table.size();) {
    const std::size_t nl = table.find('\n', pos);
    require(fields(std::string_view(table).substr(pos, nl - pos)) == columns);
    ++lines;
    pos = nl + 1;
  }
  require(lines == hits.size() + 1);
  return 0;
}
