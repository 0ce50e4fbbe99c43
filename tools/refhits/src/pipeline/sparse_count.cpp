#include "orvan/refhits/sparse_count.hpp"

#include <algorithm>
#include <cstdio>

#include "../index/windows.hpp"
#include "orvan/refhits/compdna.hpp"

namespace orvan::refhits {

void count_read_kmers(const HashMapRefhits& map, const std::vector<std::uint8_t>& codes, std::uint32_t start,
                      std::uint32_t end, KmerCounts& counts, std::uint64_t& positions) {
  if (end <= start) return;
  const bool lookups = !map.hashed || (map.key_index.present() && map.value_index.present());
  // Gaps break the stretch like N.
  thread_local std::vector<std::uint8_t> stretch;
  stretch.assign(codes.begin() + start, codes.begin() + end);
  for (auto& c : stretch)
    if (c > 3) c = 4;
  thread_local CompDna dna;
  const auto len = static_cast<std::uint32_t>(stretch.size());
  dna.reserve(len, len);
  dna.compress(stretch.data(), len);
  auto count = [&](std::uint64_t key) {
    ++positions;
    if (lookups && map.find(key)) ++counts[key];
    return true;
  };
  const KmerForm form = KmerForm::of(map);
  const bool prefixed = map.prefix_len > 0;
  for_each_window(dna, map.prefix_len, map.prefix, form, count, prefixed);
  dna.reverse_complement();
  for_each_window(dna, map.prefix_len, map.prefix, form, count, prefixed);
}

int detect_phred(const unsigned char* buf, std::size_t bytes, bool old_mac) {
  bool marked = false;
  std::size_t longest = 0, at = 0;
  // A line ends at an LF, and in an old Mac file at a CR that no LF follows.
  const auto lone_cr = [&](std::size_t i) {
    return old_mac && buf[i] == '\r' && (i + 1 == bytes || buf[i + 1] != '\n');
  };
  // The CRs that end a quality line (before its LF, or before the end of the buffered bytes) are
  // the line end's, as the record reader takes them: never quality bytes, nor counted in the line's
  // length, so a CR LF file is scaled as its LF twin. A CR that another byte follows is a quality byte.
  const auto line_end_crs = [&](std::size_t i) {
    std::size_t j = i;
    while (j < bytes && buf[j] == '\r') ++j;
    return j == bytes || buf[j] == '\n' ? j - i : 0;
  };
  while (at < bytes) {
    // Skip to the third line break after the record start; the quality line follows.
    int breaks = 0;
    for (; at < bytes && breaks < 3; ++at)
      if (buf[at] == '\n' || lone_cr(at)) ++breaks;
    if (breaks < 3) break;
    std::size_t qualities = 0;
    for (; at < bytes && buf[at] != '\n' && !lone_cr(at); ++at) {
      unsigned char c = buf[at];
      if (c == '\r') {
        if (const std::size_t crs = line_end_crs(at)) {
          at += crs - 1;
          continue;
        }
      }
      ++qualities;
      if (c < 33) return 0;
      if (c >= 54 && c <= 58) return 33;
      if (c >= 95) marked = true;
    }
    // The line break counts in the line's length.
    if (at < bytes) ++at, ++qualities;
    longest = std::max(longest, qualities);
  }
  if (longest >= 302) return 33;
  return marked ? 64 : 33;
}

std::string report_convert_time(bool verbose, double seconds) {
  if (!verbose) return "#\n# Query converted\n#\n";
  char buf[128];
  std::snprintf(buf, sizeof buf, "#\n# Total time used for converting query: %.2f s.\n#\n", seconds);
  return buf;
}

std::string report_kmer_time(bool verbose, double seconds) {
  if (!verbose) return "# k-mers in query identified\n#\n";
  char buf[128];
  std::snprintf(buf, sizeof buf, "#\n# Total time used to identify k-mers in query: %.2f s.\n#\n", seconds);
  return buf;
}

void drop_entries_of_template(std::vector<ScoringEntry>& entries, std::uint32_t t, std::vector<std::uint32_t>& counters,
                              std::vector<std::uint64_t>& scores) {
  std::erase_if(entries, [&](const ScoringEntry& e) {
    if (std::find(e.templates.begin(), e.templates.end(), t) == e.templates.end()) return false;
    for (std::uint32_t u : e.templates) {
      --counters[u];
      scores[u] -= e.weight;
    }
    return true;
  });
}

}  // namespace orvan::refhits
