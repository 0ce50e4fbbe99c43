// Coverage-guided fuzzing of the search report reader: any bytes must be read or refused with a
// base::Error, and a report read must hold only HSPs a search writes (every number parsed; bit
// score and e-value finite and not negative; frames -3 to 3; no more identities, positives or
// gaps than columns, so no identity above 100 %; three texts of one character a column;
// positions on the query and the subject), the same records the lenient text reader gives.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "orvan/base/error.hpp"
#include "orvan/cardmatch/fields.hpp"
#include "orvan/cardmatch/lsearch_xml.hpp"

namespace {

using orvan::cardmatch::char_count;
using orvan::cardmatch::LsearchHsp;
using orvan::cardmatch::LsearchRecord;
using orvan::fuzz::require;

bool on(std::int64_t from, std::int64_t to, std::uint64_t length) {
  return std::min(from, to) >= 1 && static_cast<std::uint64_t>(std::max(from, to)) <= length;
}

void check_hsp(const LsearchHsp& h, std::uint64_t query_len, std::uint64_t hit_len) {
  require(h.unreadable.empty());
  require(std::isfinite(h.bit_score) && h.bit_score >= 0.0 && std::isfinite(h.evalue) && h.evalue >= 0.0);
  require(h.query_frame >= -3 && h.query_frame <= 3 && h.hit_frame >= -3 && h.hit_frame <= 3);
  require(h.identity <= h.align_len && h.positive <= h.align_len && h.gaps <= h.align_len);
  const std::size_t columns = char_count(h.qseq);
  require(columns == h.align_len && char_count(h.hseq) == columns && char_count(h.midline) == columns);
  // The models' percent identity: identities over the aligned query's characters.
  require(columns == 0 || static_cast<double>(h.identity) * 100.0 / static_cast<double>(columns) <= 100.0);
  require(on(h.query_from, h.query_to, query_len) && on(h.hit_from, h.hit_to, hit_len));
  require(h.query_from <= h.query_to || h.query_frame < 0);
  require(h.hit_from <= h.hit_to || h.hit_frame < 0);
}

bool same_hsp(const LsearchHsp& a, const LsearchHsp& b) {
  return a.identity == b.identity && a.align_len == b.align_len && a.query_from == b.query_from &&
         a.query_to == b.query_to && a.hit_from == b.hit_from && a.hit_to == b.hit_to && a.qseq == b.qseq &&
         a.hseq == b.hseq && a.midline == b.midline;
}

bool same_records(const std::vector<LsearchRecord>& a, const std::vector<LsearchRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t r = 0; r < a.size(); ++r) {
    if (a[r].query_def != b[r].query_def || a[r].query_len != b[r].query_len) return false;
    if (a[r].alignments.size() != b[r].alignments.size()) return false;
    for (std::size_t k = 0; k < a[r].alignments.size(); ++k) {
      const auto& x = a[r].alignments[k];
      const auto& y = b[r].alignments[k];
      if (x.hit_id != y.hit_id || x.hit_def != y.hit_def || x.hit_len != y.hit_len || x.hsps.size() != y.hsps.size())
        return false;
      for (std::size_t h = 0; h < x.hsps.size(); ++h)
        if (!same_hsp(x.hsps[h], y.hsps[h])) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static orvan::fuzz::ScratchFolder folder("cardmatch-report-fuzz-");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto path = folder.path() / "report.xml";
  orvan::fuzz::write_file(path, text);
  // The text reader never fails.
  const std::vector<LsearchRecord> lenient = orvan::cardmatch::parse_lsearch_xml_string(text);
  try {
    const std::vector<LsearchRecord> records = orvan::cardmatch::parse_lsearch_xml(path);
    for (const LsearchRecord& r : records) {
      require(r.unreadable.empty());
      for (const auto& a : r.alignments) {
        require(a.unreadable.empty());
        for (const LsearchHsp& h : a.hsps) check_hsp(h, r.query_len, a.hit_len);
      }
    }
    require(same_records(records, lenient));
  } catch (const orvan::base::Error&) {
  }
  return 0;
}
