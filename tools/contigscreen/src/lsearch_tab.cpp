/*
 * Turns the search's tab-separated report into hits for the filter. parse loads the whole file,
 * throws if it cannot be read or is not UTF-8, and hands the text to parse_str, which builds one
 * hit per data line. A line with too few columns stops the reading with an error, while an
 * unreadable number only falls back to a default.
 */
#include "orvan/contigscreen/lsearch_tab.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/contigscreen/sink.hpp"
#include "text.hpp"

namespace orvan::contigscreen::lsearch_tab {

namespace {

constexpr std::size_t kFields = 15;

// An optional "+" then one or more digits, nothing else, no overflow; anything else is 0.
std::uint64_t parse_u64(std::string_view s) {
  // from_chars accepts no leading plus, so it is removed first; a minus sign is refused for an
  // unsigned type, so "-3" gives 0.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The end pointer must reach the end of the text: "12x" parses as 12 but stops early, and so
  // gives 0.
  if (ec != std::errc() || ptr != s.data() + s.size()) return 0;
  return value;
}

// A decimal floating-point text (optional sign, fraction, exponent, inf, nan).
std::optional<double> parse_f64(std::string_view s) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    // from_chars would accept the minus left over from "+-5", so that form is turned away here.
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Checked before the range error, so that trailing characters are refused even after a number
  // too large or too small for a double.
  if (ptr != s.data() + s.size()) return std::nullopt;
  // from_chars leaves value untouched when out of range, hence the second reading: "1e999" becomes
  // infinity. strtod needs a terminated string, which a view does not promise, so the text is
  // copied.
  if (ec == std::errc::result_out_of_range) {
    // Out-of-range texts still read, as infinity or zero, like any decimal reader.
    return std::strtod(std::string(s).c_str(), nullptr);
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<ContigscreenHit> parse(const std::filesystem::path& report) {
  std::ifstream in(report, std::ios::binary);
  std::string content;
  int err = 0;
  if (!in) {
    err = errno;
  } else {
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) err = errno ? errno : EIO;
  }
  std::string context = "lecture " + base::utf8::decode_lossy(report.string());
  if (err != 0) throw base::Error(system_error_text(err)).context(std::move(context));
  if (!base::utf8::is_valid(content)) throw base::Error(std::string(text::kInvalidUtf8)).context(std::move(context));
  return parse_str(content);
}

// The fields are views into content and are copied into each hit, so the hits do not depend on
// content after the return.
std::vector<ContigscreenHit> parse_str(std::string_view content) {
  std::vector<ContigscreenHit> hits;
  std::size_t line_no = 0;
  std::size_t pos = 0;
  std::vector<std::string_view> fields;
  while (pos < content.size()) {
    std::size_t nl = content.find('\n', pos);
    std::string_view line = nl == std::string_view::npos ? content.substr(pos) : content.substr(pos, nl - pos);
    pos = nl == std::string_view::npos ? content.size() : nl + 1;
    // Counted before blank and '#' lines are skipped, so the number in an error matches the line
    // in the file.
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = base::utf8::trim_end(line);
    if (line.empty() || line.front() == '#') continue;

    fields.clear();
    std::size_t from = 0;
    for (;;) {
      std::size_t tab = line.find('\t', from);
      if (tab == std::string_view::npos) {
        fields.push_back(line.substr(from));
        break;
      }
      fields.push_back(line.substr(from, tab - from));
      from = tab + 1;
    }
    // More than 15 fields is accepted, since tabs inside the title split it into further fields.
    if (fields.size() < kFields) {
      throw base::Error("ligne " + std::to_string(line_no) + " : 15 colonnes attendues (15), trouvé " +
                        std::to_string(fields.size()));
    }
    ContigscreenHit hit;
    hit.qseqid = std::string(fields[0]);
    hit.qstart = parse_u64(fields[1]);
    hit.qend = parse_u64(fields[2]);
    hit.qlen = parse_u64(fields[3]);
    hit.sseqid = std::string(fields[4]);
    hit.sstart = parse_u64(fields[5]);
    hit.send = parse_u64(fields[6]);
    hit.slen = parse_u64(fields[7]);
    hit.sstrand = std::string(fields[8]);
    hit.evalue = parse_f64(fields[9]).value_or(1.0);
    hit.length = parse_u64(fields[10]);
    // An unreadable identity becomes 0, so the filter drops the row under any positive minid.
    hit.pident = parse_f64(fields[11]).value_or(0.0);
    hit.gaps = parse_u64(fields[12]);
    hit.gapopen = parse_u64(fields[13]);
    // The title runs to the end of the line, its own tabs kept.
    const char* title_start = fields[14].data();
    // fields[14] points into line, so this range spans from the title's first character to the end
    // of the trimmed line.
    hit.stitle = std::string(title_start, line.data() + line.size());
    hits.push_back(std::move(hit));
  }
  return hits;
}

}  // namespace orvan::contigscreen::lsearch_tab
