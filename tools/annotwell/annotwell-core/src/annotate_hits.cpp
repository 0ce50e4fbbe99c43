// A cascade stage's result table (similarity search or profile scan) read into hits.
#include <algorithm>
#include <unordered_set>

#include "orvan/annotwell/steps.hpp"
#include "text.hpp"

namespace orvan::annotwell::annotate {

namespace {
bool decimal_number(std::string_view text, std::uint64_t& value) {
  auto v = parse_u64(text);
  if (!v) return false;
  value = *v;
  return true;
}

}  // namespace

std::vector<SearchHit> read_hits(std::string_view table, SearchKind kind) {
  std::vector<SearchHit> hits;
  std::unordered_set<std::uint64_t> seen;
  for (std::string_view line : text::lines(table)) {
    if (line.empty() || line[0] == '#') continue;
    SearchHit hit;
    if (kind == SearchKind::Lsearch) {
      std::vector<std::string_view> fields;
      std::size_t pos = 0;
      // Splits at the first six tabs only; the rest of the line is the title, whole, even if it
      // contains tabs.
      while (fields.size() < 6) {
        auto tab = line.find('\t', pos);
        if (tab == std::string_view::npos) break;
        fields.push_back(line.substr(pos, tab - pos));
        pos = tab + 1;
      }
      if (fields.size() < 6) continue;
      fields.push_back(line.substr(pos));
      if (!decimal_number(fields[0], hit.query)) continue;
      hit.subject = std::string(fields[1]);
      std::string_view title = fields[6];
      // Drops a subject id repeated at the head of the title: subject "P1" with title "P1 Sugar
      // kinase" leaves "Sugar kinase". A title that is only the id stays as it is.
      std::string lead = hit.subject + " ";
      if (title.size() > lead.size() && title.starts_with(lead)) title.remove_prefix(lead.size());
      hit.description = std::string(title);
    } else {
      auto fields = text::split_ascii_ws(line);
      // Eighteen fixed columns come before the description, whose words are joined again with
      // single spaces.
      if (fields.size() < 19) continue;
      if (!decimal_number(fields[2], hit.query)) continue;
      hit.subject = std::string(fields[0]);
      for (std::size_t i = 18; i < fields.size(); ++i) {
        if (i > 18) hit.description += ' ';
        hit.description += fields[i];
      }
    }
    // The first row for a query wins, so the table's own order decides which hit names the
    // protein.
    if (!seen.insert(hit.query).second) continue;
    hits.push_back(std::move(hit));
  }
  // Puts the hits in the order of the query file, whatever order the table had.
  std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.query < b.query; });
  return hits;
}

}  // namespace orvan::annotwell::annotate
