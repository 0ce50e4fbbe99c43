// Alignment, consensus and fragment texts of the per-template results.
#include "orvan/refhits/assembly_texts.hpp"

#include <algorithm>

#include "orvan/refhits/compdna.hpp"

namespace orvan::refhits {

// Cuts the three rows at the same columns, so 130 columns print as blocks of 60, 60 and 10. Each
// row must hold at least row_len characters.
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

// Edits consensus_row in place but leaves row_len alone, so an alignment block for the same
// assembly has to be written first. With ref_fsa 0 gaps are removed: "AC--GT" prints as "ACGT",
// and a terminator is set behind it. With 1 gaps become 'n', and with other values they stay.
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

void append_assembly_matrix(std::string& out, const std::string& name, const std::uint64_t* words, std::uint32_t length,
                            const assembly::AssemblyColumns& columns) {
  out += '#';
  out += name;
  out += '\n';
  if (length > 0 && columns.used > 0 && !columns.columns.empty()) {
    std::uint32_t c = 0, position = 0;
    // The guard bounds the walk by the columns in use, should a chain ever loop.
    for (std::uint32_t k = 0; k < columns.used && c < columns.columns.size(); ++k) {
      const auto& col = columns.columns[c];
      // Columns numbered below length stand for template bases and take the next letter; the
      // others are insertions, shown as '-', and do not advance the position.
      out += c < length && position < length ? "ACGTN-"[letter_at(words, position++)] : '-';
      for (const auto count : col.counts) {
        out += '\t';
        out += std::to_string(count);
      }
      out += '\n';
      // The chain starts at column 0, so a next of 0 can serve as its end mark.
      if (col.next == 0) break;
      c = col.next;
    }
  }
  out += '\n';
}

void append_fragment_line(std::string& out, const std::uint8_t* codes, std::size_t count, std::int32_t first_tag,
                          std::int32_t score, std::int32_t start, std::int32_t end, const std::string& template_name,
                          std::string_view header) {
  static constexpr char kLetters[] = "ACGTN-";
  for (std::size_t i = 0; i < count; ++i) out += codes[i] < 6 ? kLetters[codes[i]] : 'N';
  out += '\t' + std::to_string(first_tag) + '\t' + std::to_string(score) + '\t' + std::to_string(start) + '\t' +
         std::to_string(end) + '\t' + template_name + '\t';
  // Stops at the first NUL in the header; without one, find returns npos and the minimum is the
  // whole length.
  out.append(header.data(), std::min(header.size(), header.find('\0')));
  out += '\n';
}

}  // namespace orvan::refhits
