// Basic statistics: counts, lengths, GC and the encoding guess of one input.
#include <array>
#include <charconv>

#include "orvan/readlens/byte_sums.hpp"
#include "orvan/readlens/modules.hpp"
#include "page.hpp"

namespace orvan::readlens {

std::string format_length(std::uint64_t count) {
  if (count < 1000) return std::to_string(count) + " bp";
  const char* unit = " kbp";
  double divisor = 1000.0;
  if (count >= 1000000000ULL) {
    unit = " Gbp";
    divisor = 1e9;
  } else if (count >= 1000000ULL) {
    unit = " Mbp";
    divisor = 1e6;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(count) / divisor, std::chars_format::fixed);
  std::string text(buf, r.ptr);
  auto dot = text.find('.');
  if (dot != std::string::npos) {
    if (dot + 1 >= text.size() || text[dot + 1] == '0')
      text.resize(dot);
    else
      text.resize(dot + 2);
  }
  return text + unit;
}

namespace {
// The count slot of a letter: A, C, G, T, N, then one for any other byte.
constexpr std::array<std::uint8_t, 256> kSlot = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(5);
  t['A'] = 0;
  t['C'] = 1;
  t['G'] = 2;
  t['T'] = 3;
  t['N'] = 4;
  return t;
}();
}  // namespace

void BasicStats::process_sequence(const Sequence& seq) {
  if (seq.filtered) {
    ++filtered_;
    return;
  }
  const std::uint64_t len = seq.sequence.size();
  if (total_ == 0) {
    shortest_ = longest_ = len;
  } else {
    shortest_ = std::min(shortest_, len);
    longest_ = std::max(longest_, len);
  }
  ++total_;
  bases_ += len;
  has_type_ = true;
  // Four sets of counters taken in turn, so that a run of one letter does not wait on its own
  // counter (a read is far below 2^32 bases).
  std::uint32_t counts[4][6] = {};
  const auto* b = reinterpret_cast<const unsigned char*>(seq.sequence.data());
  const std::size_t n = seq.sequence.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++counts[0][kSlot[b[i]]];
    ++counts[1][kSlot[b[i + 1]]];
    ++counts[2][kSlot[b[i + 2]]];
    ++counts[3][kSlot[b[i + 3]]];
  }
  for (; i < n; ++i) ++counts[0][kSlot[b[i]]];
  a_ += counts[0][0] + counts[1][0] + counts[2][0] + counts[3][0];
  c_ += counts[0][1] + counts[1][1] + counts[2][1] + counts[3][1];
  g_ += counts[0][2] + counts[1][2] + counts[2][2] + counts[3][2];
  t_ += counts[0][3] + counts[1][3] + counts[2][3] + counts[3][3];
  n_ += counts[0][4] + counts[1][4] + counts[2][4] + counts[3][4];
  lowest_ = std::min(lowest_, byte_sums(seq.quality).lowest);
}

namespace {
const char* encoding(unsigned char lowest) {
  if (lowest < 33) return "Unknown";
  if (lowest <= 63) return "Sanger / Illumina 1.9";
  if (lowest == 65) return "Illumina 1.3";
  if (lowest <= 126) return "Illumina 1.5";
  return "Unknown";
}
}  // namespace

void BasicStats::make_report(HtmlReportArchive& report) const {
  const std::string length =
      shortest_ == longest_ ? std::to_string(shortest_) : std::to_string(shortest_) + "-" + std::to_string(longest_);
  const std::uint64_t acgt = a_ + c_ + g_ + t_;
  const std::uint64_t gc = acgt == 0 ? 0 : (c_ + g_) * 100 / acgt;
  const std::pair<const char*, std::string> rows[] = {
      {"Filename", file_name_},
      {"File type", has_type_ ? "Conventional base calls" : "null"},
      {"Encoding", encoding(lowest_)},
      {"Total Sequences", std::to_string(total_)},
      {"Total Bases", format_length(bases_)},
      {"Sequences flagged as poor quality", std::to_string(filtered_)},
      {"Sequence length", length},
      {"%GC", std::to_string(gc)},
  };
  report.data += "#Measure\tValue\n";
  for (const auto& [label, value] : rows) report.data += std::string(label) + "\t" + value + "\n";
  report.html += "<table>\n";
  for (const auto& [label, value] : rows)
    // The file name is outside input: escaped so that it cannot add markup to the page.
    report.html += std::string("<tr><td>") + label + "</td><td>" + html_escape(value) + "</td></tr>\n";
  report.html += "</table>\n";
}

}  // namespace orvan::readlens
