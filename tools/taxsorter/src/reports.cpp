/*
 * Turns direct per-node hit counts into two tab-separated text reports. compute_clade_counts first
 * adds each count to its node and that node's ancestors; both report functions then walk the tree
 * depth first from node 1, appending lines to one string. A node whose clade count is zero is
 * skipped with its whole subtree unless zeros is set. Siblings are compared by falling clade
 * count, so the heaviest branch comes first.
 */
#include "orvan/taxsorter/reports.hpp"

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <vector>

#include "child_sort.hpp"

namespace orvan::taxsorter {
namespace {

// Standard code letter and mpa prefix of a rank text, or 0 for an unranked node.
char rank_letter(std::string_view rank) {
  static const std::pair<std::string_view, char> table[] = {
      {"superkingdom", 'D'}, {"domain", 'D'}, {"kingdom", 'K'}, {"phylum", 'P'},  {"class", 'C'},
      {"order", 'O'},        {"family", 'F'}, {"genus", 'G'},   {"species", 'S'},
  };
  for (const auto& [text, letter] : table)
    if (rank == text) return letter;
  return 0;
}

// Child ids form one contiguous range: first_child 5 with child_count 3 gives 5, 6 and 7.
std::vector<std::uint64_t> children(const Taxonomy& t, std::uint64_t node) {
  std::vector<std::uint64_t> out;
  const std::uint64_t first = t.first_child(node), count = t.child_count(node);
  if (first > UINT64_MAX - count) return out;  // a range that would wrap is empty
  for (std::uint64_t c = first; c < first + count; ++c) out.push_back(c);
  return out;
}

struct Standard {
  const Taxonomy& t;
  const TaxonCounts& direct;
  const TaxonCounts clade;
  std::uint64_t total;
  bool zeros;
  std::string out;

  // Keeps a missing entry apart from a stored zero. An empty optional compares below any value, so
  // when zeros are shown, children without an entry sort after those recorded with 0.
  std::optional<std::uint64_t> clade_of(std::uint64_t n) const {
    const auto it = clade.find(n);
    return it == clade.end() ? std::nullopt : std::optional(it->second);
  }

  void line(std::uint64_t clade_count, std::uint64_t direct_count, std::string_view code, std::uint64_t id,
            std::size_t depth, std::string_view name) {
    const double pct = total == 0 ? 0.0 : static_cast<double>(clade_count) * 100.0 / static_cast<double>(total);
    // The empty string padded to 2 * depth makes the indent: depth 3 puts six spaces before the
    // name.
    fmt::format_to(std::back_inserter(out), "{:6.2f}\t{}\t{}\t{}\t{}\t{:{}}{}\n", pct, clade_count, direct_count, code,
                   id, "", 2 * depth, name);
  }

  void dfs(std::uint64_t node, std::size_t depth, char parent_letter, std::uint32_t parent_level) {
    const std::uint64_t c = clade_of(node).value_or(0);
    // The bounds test has to come before any lookup in t by this id.
    if ((c == 0 && !zeros) || node >= t.node_count()) return;
    const auto d = direct.find(node);
    char letter = rank_letter(t.rank(node));
    std::uint32_t level = 0;
    // An unranked node borrows its parent's letter and goes one level deeper: under a genus G come
    // G1, then G2. A ranked node starts again at level 0. The blank parent letter marks the start
    // node, which becomes R when unranked.
    if (letter == 0) {
      if (parent_letter == ' ') {
        letter = 'R';
      } else {
        letter = parent_letter;
        level = parent_level + 1;
      }
    }
    const std::string code = level == 0 ? std::string(1, letter) : fmt::format("{}{}", letter, level);
    line(c, d == direct.end() ? 0 : d->second, code, t.external_id(node), depth, t.name(node));
    auto kids = children(t, node);
    child_sort::sort(kids, [this](std::uint64_t x, std::uint64_t y) { return clade_of(x) > clade_of(y); });
    for (auto k : kids) dfs(k, depth + 1, letter, level);
  }
};

struct Mpa {
  const Taxonomy& t;
  const TaxonCounts clade;
  bool zeros;
  std::string out;
  std::vector<std::string> stack;

  std::uint64_t clade_of(std::uint64_t n) const {
    const auto it = clade.find(n);
    return it == clade.end() ? 0 : it->second;
  }

  void dfs(std::uint64_t node) {
    const std::uint64_t c = clade_of(node);
    if ((c == 0 && !zeros) || node >= t.node_count()) return;
    const char letter = rank_letter(t.rank(node));
    // Unranked nodes add no path part and no line, but their children are still visited and hang
    // from the nearest ranked ancestor.
    if (letter != 0) {
      stack.push_back(fmt::format("{}__{}", static_cast<char>(letter - 'A' + 'a'), t.name(node)));
      fmt::format_to(std::back_inserter(out), "{}\t{}\n", fmt::join(stack, "|"), c);
    }
    auto kids = children(t, node);
    child_sort::sort(kids, [this](std::uint64_t x, std::uint64_t y) { return clade_of(x) > clade_of(y); });
    for (auto k : kids) dfs(k);
    // Must mirror the push above, or later siblings would carry this node's name in their paths.
    if (letter != 0) stack.pop_back();
  }
};

}  // namespace

// Climbs from each counted node towards the root. With 4 under 2 under 1, direct counts 4:3 and
// 2:1 give clades 4:3, 2:4 and 1:4. Node 0 never gets an entry.
TaxonCounts compute_clade_counts(const Taxonomy& t, const TaxonCounts& direct) {
  TaxonCounts clade;
  for (const auto& [node, count] : direct) {
    std::uint64_t e = node;
    while (e != 0) {
      clade[e] += count;
      // An id past the taxonomy keeps its own count but has no parent to look up. A node that is
      // its own parent ends the climb as well.
      if (e >= t.node_count()) break;
      const std::uint64_t p = t.parent(e);
      if (p == e) break;
      e = p;
    }
  }
  return clade;
}

std::string report_taxsorter_style(const Taxonomy& t, const TaxonCounts& direct, std::uint64_t total,
                                   std::uint64_t unclassified, bool zeros) {
  Standard s{t, direct, compute_clade_counts(t, direct), total, zeros, {}};
  if (unclassified != 0 || zeros) s.line(unclassified, unclassified, "U", 0, 0, "unclassified");
  s.dfs(1, 0, ' ', 0);
  return std::move(s.out);
}

std::string report_mpa_style(const Taxonomy& t, const TaxonCounts& direct, bool zeros) {
  Mpa m{t, compute_clade_counts(t, direct), zeros, {}, {}};
  m.dfs(1);
  return std::move(m.out);
}

}  // namespace orvan::taxsorter
