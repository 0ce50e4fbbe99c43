/*
 * Turns a taxonomy table and a genome list into the files of a classification database. The
 * taxonomy is parsed first: it renumbers taxa to dense internal ids, which the genome list is
 * resolved against and the build works with, going back to external ids only for its tallies.
 * Minimizers of all genomes meet in one map, where one found under several taxa ends at their
 * lowest common ancestor. The files are staged, and switched in as the last step.
 */
#include "orvan/taxsorter/genome_db.hpp"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "minimizer_taxa.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/taxsorter/database_set.hpp"
#include "orvan/taxsorter/hash_table.hpp"
#include "orvan/taxsorter/minimizer_scanner.hpp"

namespace orvan::taxsorter::dbwriter {
namespace {

// Keeps empty fields, so callers can check the exact count: a trailing tab adds an empty last
// field, and an empty line gives one empty field. The views point into the caller's text.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto tab = line.find('\t');
    out.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return out;
    line.remove_prefix(tab + 1);
  }
}

// Calls `take(line_number, line)` for every line that is neither blank nor a comment.
template <typename Take>
void for_each_line(std::string_view text, Take take) {
  std::size_t number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The blank test comes first because front() needs at least one character. A # starts a
    // comment only in the first column. Skipped lines are already counted, so numbers in messages
    // match the file.
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
    take(number, line);
  }
}

std::uint64_t taxon_id(std::string_view field, std::size_t line, const char* what) {
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  // from_chars skips no blank and takes no sign here; the end check refuses "12x", and an empty
  // field or a value past 64 bits sets ec. 0 is refused too: as a parent it marks the placeholder
  // above the root.
  if (ec != std::errc() || end != field.data() + field.size() || v == 0)
    throw base::Error("line " + std::to_string(line) + ": " + what + " \"" + std::string(field) +
                      "\" is not a taxon id (a whole number above 0)");
  return v;
}

// Takes internal ids. The deeper taxon is raised to the other's depth, then both climb in step
// until they meet, at the latest at the root. With 2 and 3 under 1, and 4 under 2, the pair 4 and
// 3 becomes 2 and 3, then 1 and 1.
std::uint64_t lowest_common_ancestor(std::uint64_t a, std::uint64_t b, const TaxonomyTable& t) {
  while (t.depth[a] > t.depth[b]) a = t.nodes[a].parent;
  while (t.depth[b] > t.depth[a]) b = t.nodes[b].parent;
  while (a != b) {
    a = t.nodes[a].parent;
    b = t.nodes[b].parent;
  }
  return a;
}

}  // namespace

TaxonomyTable parse_taxonomy_table(std::string_view text) {
  struct Row {
    std::uint64_t parent;
    std::string rank, name;
    std::size_t line;
  };
  // Ordered by external id, so the numbering below does not depend on the order of lines in the
  // table.
  std::map<std::uint64_t, Row> rows;
  for_each_line(text, [&](std::size_t line, std::string_view body) {
    const auto fields = split_tabs(body);
    if (fields.size() != 4 || fields[2].empty() || fields[3].empty())
      throw base::Error("taxonomy line " + std::to_string(line) +
                        ": expected taxon id, parent id, rank and name separated by tabs");
    const std::uint64_t id = taxon_id(fields[0], line, "taxon id");
    const std::uint64_t parent = taxon_id(fields[1], line, "parent id");
    if (!rows.emplace(id, Row{parent, std::string(fields[2]), std::string(fields[3]), line}).second)
      throw base::Error("taxonomy line " + std::to_string(line) + ": taxon " + std::to_string(id) + " is listed twice");
  });
  std::optional<std::uint64_t> root;
  std::map<std::uint64_t, std::vector<std::uint64_t>> children;  // ids in ascending order
  // Parents are looked up only after all rows are read, so a child may be listed before its
  // parent.
  for (const auto& [id, row] : rows) {
    if (row.parent == id) {
      if (root)
        throw base::Error("taxonomy: taxa " + std::to_string(*root) + " and " + std::to_string(id) +
                          " are both their own parent (one root only)");
      root = id;
      continue;
    }
    if (!rows.contains(row.parent))
      throw base::Error("taxonomy line " + std::to_string(row.line) + ": parent " + std::to_string(row.parent) +
                        " of taxon " + std::to_string(id) + " is not listed");
    children[row.parent].push_back(id);
  }
  if (!root) throw base::Error("taxonomy: no root (a taxon that is its own parent)");
  TaxonomyTable t;
  // Node 0 is a placeholder of depth 0 above the root. With it the root gets index 1 and depth 1,
  // and internal ids index nodes and depth directly.
  t.nodes.push_back({0, 0, "", ""});
  t.depth.push_back(0);
  std::deque<std::uint64_t> queue{*root};
  t.internal[*root] = 1;
  // Breadth first: a parent is numbered before its children, and each node's children in one run.
  while (!queue.empty()) {
    const std::uint64_t id = queue.front();
    queue.pop_front();
    const Row& row = rows.at(id);
    const std::uint64_t parent = id == *root ? 0 : t.internal.at(row.parent);
    t.nodes.push_back({parent, id, row.name, row.rank});
    t.depth.push_back(t.depth[parent] + 1);
    if (auto c = children.find(id); c != children.end())
      for (std::uint64_t child : c->second) {
        // The right side is evaluated first, so size() does not count this child yet: after the
        // root, the first child gets 2, the next 3. The queue yields them in that same order,
        // which keeps each id equal to its index in nodes.
        t.internal[child] = t.internal.size() + 1;
        queue.push_back(child);
      }
  }
  // Listed parents are certain by now, so a taxon without a number hangs on a cycle, such as 5
  // under 6 and 6 under 5, which the walk from the root cannot enter.
  if (t.nodes.size() != rows.size() + 1) {
    for (const auto& [id, row] : rows)
      if (!t.internal.contains(id))
        throw base::Error("taxonomy line " + std::to_string(row.line) + ": taxon " + std::to_string(id) +
                          " does not lead to the root");
  }
  return t;
}

// Keeps the order of the list, and a taxon may recur: tallies are later paired with genomes by
// position.
std::vector<GenomeFile> parse_genome_table(std::string_view text, const TaxonomyTable& taxonomy,
                                           const std::filesystem::path& base) {
  std::vector<GenomeFile> out;
  for_each_line(text, [&](std::size_t line, std::string_view body) {
    const auto fields = split_tabs(body);
    if (fields.size() != 2 || fields[1].empty())
      throw base::Error("genome list line " + std::to_string(line) + ": expected taxon id and path separated by a tab");
    const std::uint64_t id = taxon_id(fields[0], line, "taxon id");
    const auto found = taxonomy.internal.find(id);
    if (found == taxonomy.internal.end())
      throw base::Error("genome list line " + std::to_string(line) + ": taxon " + std::to_string(id) +
                        " is not in the taxonomy");
    const std::filesystem::path path(fields[1]);
    out.push_back({found->second, path.is_absolute() ? path : base / path});
  });
  if (out.empty()) throw base::Error("genome list: no genome");
  return out;
}

Tallies build_genome_database(const std::filesystem::path& directory, const DatabaseOptions& options,
                              const TaxonomyTable& taxonomy, const std::vector<GenomeFile>& genomes,
                              const std::vector<std::filesystem::path>& tables,
                              const std::function<void(const Tallies&)>& before_switch) {
  std::filesystem::create_directories(directory);
  base::OutputSet outputs;
  for (const GenomeFile& g : genomes) outputs.add_input(g.path);
  for (const auto& t : tables) outputs.add_input(t);
  const auto opts_path = directory / "opts.tsd", taxo_path = directory / "taxo.tsd", hash_path = directory / "hash.tsd";
  const auto record_path = directory / kSetRecordName;
  for (const auto& p : {opts_path, taxo_path, hash_path, record_path}) outputs.add_own_output(p);
  // Checked as outputs of the run above; written for the database's switch.
  StagedDatabase staged(directory);

  MinimizerTaxa taxa;
  std::vector<std::pair<std::uint64_t, TaxonTally>> tallies;
  auto scanner = MinimizerScanner::with_params(static_cast<std::int64_t>(options.k),
                                               static_cast<std::int64_t>(options.l), options.spaced_seed_mask,
                                               options.toggle_mask, options.scanner_revcom_version() != 0);
  base::SeqRecord record;
  for (const GenomeFile& g : genomes) {
    TaxonTally tally;
    try {
      // Blanks inside a FASTA line are no bases, as every reader of genomes takes them.
      auto reader = base::FastxReader::open(g.path, {.drop_blanks = true});
      while (reader.next(record)) {
        ++tally.sequences;
        tally.bases += record.seq.size();
        scanner.load_sequence({reinterpret_cast<const std::uint8_t*>(record.seq.data()), record.seq.size()});
        while (auto m = scanner.next_minimizer()) {
          if (scanner.is_ambiguous()) continue;
          // A threshold of 0 turns this filter off; otherwise minimizers that hash below it stay
          // out of the table.
          if (options.minimum_hash_value != 0 && fmix64(*m) < options.minimum_hash_value) continue;
          // The first genome with a minimizer sets its taxon, and a later one of another taxon
          // lifts it to the common ancestor, so the result does not depend on genome order.
          // Siblings 2 and 3 under 1 leave 1.
          auto [taxon, fresh] = taxa.emplace(*m, static_cast<std::uint32_t>(g.taxon));
          if (!fresh && *taxon != g.taxon)
            *taxon = static_cast<std::uint32_t>(lowest_common_ancestor(*taxon, g.taxon, taxonomy));
        }
      }
    } catch (base::Error& e) {
      throw std::move(e).context(g.path.string());
    } catch (const std::exception& e) {
      throw base::Error(e.what()).context(g.path.string());
    }
    if (tally.sequences == 0) throw base::Error(g.path.string() + ": no sequence");
    tallies.emplace_back(taxonomy.nodes[g.taxon].external_id, tally);
  }
  // In order: the same file for the same input.
  const std::vector<std::pair<std::uint64_t, std::uint32_t>> entries = taxa.sorted_entries();
  // The sorted copy is all that is needed from here, so the map is dropped before the files are
  // encoded in memory.
  taxa = {};
  // Leaves the table at most 70% full and with a free cell: 7 entries get 11 cells, 100 get 143,
  // none get 1.
  const std::uint64_t capacity = entries.size() * 10 / 7 + 1;
  const std::vector<std::uint8_t> opts = encode_opts(options), taxo = encode_taxonomy(taxonomy.nodes),
                                  hash = encode_hash(entries, capacity, 16);
  staged.stage("opts.tsd", bytes_text(opts));
  staged.stage("taxo.tsd", bytes_text(taxo));
  staged.stage("hash.tsd", bytes_text(hash));
  // The record of the set last, made from the files it ties together.
  staged.stage(kSetRecordName, set_record_text({{"opts.tsd", opts}, {"taxo.tsd", taxo}, {"hash.tsd", hash}}));
  // Everything is staged but not switched in; an exception from the callback skips switch_in.
  if (before_switch) before_switch(tallies);
  staged.switch_in();
  return tallies;
}

}  // namespace orvan::taxsorter::dbwriter
