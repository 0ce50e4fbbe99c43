// The merge command: partial tabular outputs joined into one.
#include "orvan/protscan/merge.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "orvan/base/fastx.hpp"
#include "run/output_sink.hpp"
#include "run/text_input.hpp"

namespace orvan::protscan {

std::tuple<std::string_view, double, std::string_view> parse_sort_key(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  double evalue = std::numeric_limits<double>::infinity();
  if (fields.size() >= 11) {
    double v = 0;
    const auto f = fields[10];
    const auto r = std::from_chars(f.data(), f.data() + f.size(), v);
    // A NaN sorts with the missing values, so the order stays consistent.
    if (r.ec == std::errc() && r.ptr == f.data() + f.size() && !std::isnan(v)) evalue = v;
  }
  return {fields[0], evalue, fields.size() > 1 ? fields[1] : std::string_view()};
}

MergeCounts run_merge_command(const MergeArgs& args) {
  if (args.inputs.empty()) throw IoError(IoError::Kind::Format, "--inputs requires at least 1 file");
  MergeCounts counts;
  std::vector<std::string> lines;
  for (const std::string& input : args.inputs) {
    const std::string text = read_utf8_text(input);
    ++counts.inputs;
    std::size_t number = 0;
    for_each_line(text, [&](std::string_view line) {
      ++number;
      // A NUL is in no table of text (a file of zeros would pass as lines of hits); other control
      // bytes are, as in an identifier cut from a title whose parts a U+0001 separates.
      if (line.find('\0') != std::string_view::npos)
        throw IoError(IoError::Kind::Format, input + ": line " + std::to_string(number) + ": " +
                                                 base::binary_byte_text(0) + " (not a table of text)");
      if (!line.empty()) lines.emplace_back(line);
    });
  }
  counts.lines_read = lines.size();
  if (args.dedup) {
    std::unordered_set<std::string> seen;
    std::erase_if(lines, [&](const std::string& l) { return !seen.insert(l).second; });
  }
  if (args.sort_by_query)
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return parse_sort_key(a) < parse_sort_key(b); });
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  refuse_output_over_inputs(args.out, args.inputs);
  OutputSink sink(args.out);
  sink.write(out);
  sink.commit();
  counts.lines_written = lines.size();
  return counts;
}

}  // namespace orvan::protscan
