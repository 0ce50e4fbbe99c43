// Alignment, consensus and fragment texts of the per-template results.
#include "orvan/refhits/assembly_texts.hpp"

#include <algorithm>

namespace orvan::refhits {

void append_alignment_block(std::string& out, const std::string& name, const assembly::TemplateAssembly& a) {
  out += "# " + name + "\n";
  const std::size_t n = static_cast<std::size_t>(a.row_len);
  for (std::size_t at = 0; at < n; at += 60) {
    const std::size_t len = std::min<std::size_t>(60, n - at);
    out += "template: \t";
    out.append(a.template_row.data() + at, len);
    out += "\n          \t";
    out.append(a.match_row.data() + at, len);
    out += "\nquery:    \t";
    out.append(a.consensus_row.data() + at, len);
    out += "\n\n";
  }
}

void append_consensus_record(std::string& out, const std::string& name, assembly::TemplateAssembly& a,
                             std::int32_t ref_fsa) {
  auto& row = a.consensus_row;
  std::size_t n = static_cast<std::size_t>(a.row_len);
  if (ref_fsa == 0) {
    const auto end = std::remove(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(n), '-');
    n = static_cast<std::size_t>(end - row.begin());
    if (n < row.size()) row[n] = '\0';
  } else if (ref_fsa == 1) {
    std::replace(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(n), '-', 'n');
  }
  out += ">" + name + "\n";
  for (std::size_t at = 0; at < n; at += 60) {
    out.append(row.data() + at, std::min<std::size_t>(60, n - at));
    out += '\n';
  }
}

void append_fragment_line(std::string& out, const std::uint8_t* codes, std::size_t count, std::int32_t first_tag,
                          std::int32_t score, std::int32_t start, std::int32_t end, const std::string& template_name,
                          std::string_view header) {
  static constexpr char kLetters[] = "ACGTN-";
  for (std::size_t i = 0; i < count; ++i) out += codes[i] < 6 ? kLetters[codes[i]] : 'N';
  out += '\t' + std::to_string(first_tag) + '\t' + std::to_string(score) + '\t' + std::to_string(start) + '\t' +
         std::to_string(end) + '\t' + template_name + '\t';
  out.append(header.data(), std::min(header.size(), header.find('\0')));
  out += '\n';
}

}  // namespace orvan::refhits
