/*
 * Turns the classifier's report, and for contigs its per-sequence output, into one species call
 * with the figures that support it. parse_taxonomy_output rebuilds the tree as rows linked by
 * parent index; the counts are then reduced to what belongs directly to each row, from clade
 * counts for reads or from sequence lengths for contigs. build_species_call climbs from those rows
 * to species, genus and family and derives names and shares. The last functions word a warning and
 * write the call as JSON.
 */
#include "taxonomy/taxonomy_call.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <orvan/base/json.hpp>
#include <unordered_map>
#include <utility>

#include "orvan/base/error.hpp"
#include "reports/unicode_text.hpp"
#include "runner/file_text.hpp"
#include "taxonomy/species_aliases.hpp"
#include "text/text_fields.hpp"

namespace orvan::engine {
namespace {

constexpr const char* kBadReportLine = "Ligne Taxsorter invalide";
constexpr const char* kBadCladeCount = "Effectif Taxsorter invalide";
constexpr const char* kBadOutputLine = "Ligne de sortie Taxsorter invalide";
constexpr const char* kBadLength = "Longueur Taxsorter invalide";
constexpr const char* kAbsentTaxon = "Taxon Taxsorter absent du rapport : ";

// The human limit applies to everything, unclassified included. The two share minimums are applied
// only when at least kResolvedMinimum of the classified amount reaches that rank.
constexpr double kHumanWarning = 0.3;
constexpr double kResolvedMinimum = 0.05;
constexpr double kFamilyShareMinimum = 0.8;
constexpr double kGenusShareMinimum = 0.5;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Compares with max - b so that the test itself cannot overflow; a sum that is too large stays
  // at the maximum instead of wrapping to a small number.
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The nearest row of `rank` at or above `row`.
std::optional<std::size_t> ancestor_of_rank(const std::vector<ReportRow>& rows, std::size_t row,
                                            std::string_view rank) {
  std::optional<std::size_t> at = row;
  // Ranks are compared whole, so a row ranked "S1" is passed over and the climb goes on to its "S"
  // ancestor. The loop ends because a parent's index is smaller than its child's.
  while (at) {
    if (rows[*at].rank == rank) return at;
    at = rows[*at].parent;
  }
  return std::nullopt;
}

std::uint64_t sum_counts(const CountMap& counts) {
  std::uint64_t total = 0;
  for (const auto& [row, count] : counts) total = saturating_add(total, count);
  return total;
}

double ratio(std::uint64_t a, std::uint64_t b) {
  // An empty total gives 0 rather than NaN, which would fail every threshold comparison.
  return b == 0 ? 0.0 : static_cast<double>(a) / static_cast<double>(b);
}

std::string percent_text(double fraction) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f", fraction * 100.0);
  return buffer;
}

nlohmann::json number_or_null(double value) {
  // JSON has no notation for NaN or infinity.
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

nlohmann::json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

std::vector<ReportRow> parse_taxonomy_output(std::string_view report_text) {
  std::vector<ReportRow> rows;
  // Holds the open branch, depths strictly increasing. Names indented by 0, 2, 4 and 2 spaces have
  // depths 0, 1, 2 and 1: the fourth row pops the entries of depth 2 and 1 and becomes a child of
  // the first.
  std::vector<std::pair<std::size_t, std::size_t>> stack;  // (depth, row index)
  for (std::string_view line : text_lines(report_text)) {
    if (trim_unicode(line).empty()) continue;
    auto fields = split_tabs(line, 6);
    if (fields.size() < 6) throw base::Error(kBadReportLine);
    auto clade = parse_decimal(trim_unicode(fields[1]));
    if (!clade) throw base::Error(kBadCladeCount);
    std::size_t depth = leading_unicode_space(fields[5]) / 2;
    ReportRow row;
    row.rank = std::string(trim_unicode(fields[3]));
    row.taxon_id = std::string(trim_unicode(fields[4]));
    row.name = std::string(trim_unicode(fields[5]));
    row.clade_count = *clade;
    while (!stack.empty() && stack.back().first >= depth) stack.pop_back();
    // Read before the row is moved into `rows`. The unclassified row stays outside the tree: it
    // gets no parent and, not being stacked, becomes nobody's parent.
    bool unclassified = row.rank == "U";
    if (!unclassified && !stack.empty()) row.parent = stack.back().second;
    rows.push_back(std::move(row));
    if (!unclassified) stack.emplace_back(depth, rows.size() - 1);
  }
  return rows;
}

namespace {

// Adds one line's k-mer list ("562:13 0:100 A:5 |:| 562:4") to the tallies: "0" is no taxon,
// "A" an ambiguous k-mer (left out), "|:|" the mates' separator. False for a token that is not
// "taxon:count".
bool tally_kmers(std::string_view list, SequenceCounts& out) {
  // For the list above, `kmers` grows by 13 + 100 + 4 = 117 and `classified_kmers` by 17. A false
  // result may leave part of a line already added.
  while (!list.empty()) {
    const std::size_t space = list.find(' ');
    const std::string_view token = list.substr(0, space);
    list.remove_prefix(space == std::string_view::npos ? list.size() : space + 1);
    // The separator must be caught here: it contains a colon and would otherwise be refused as a
    // malformed count.
    if (token.empty() || token == "|:|") continue;
    const std::size_t colon = token.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto count = parse_decimal(token.substr(colon + 1));
    if (!count) return false;
    const std::string_view taxon = token.substr(0, colon);
    if (taxon == "A") continue;
    out.kmers = saturating_add(out.kmers, *count);
    if (taxon != "0") out.classified_kmers = saturating_add(out.classified_kmers, *count);
  }
  return true;
}

}  // namespace

SequenceCounts count_sequence_output(const std::vector<ReportRow>& rows, std::string_view output_text) {
  // The keys are views into the rows' own taxon ids, so `rows` must stay unchanged while the index
  // is in use.
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].rank != "U") index[rows[i].taxon_id] = i;  // a later row with the same id wins
  }
  SequenceCounts result;
  std::size_t pos = 0;
  while (pos < output_text.size()) {
    std::size_t nl = output_text.find('\n', pos);
    std::string_view line = nl == std::string_view::npos ? output_text.substr(pos) : output_text.substr(pos, nl - pos);
    pos = nl == std::string_view::npos ? output_text.size() : nl + 1;
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;

    std::string_view f[4];
    std::optional<std::string_view> kmer_list;
    std::size_t at = 0, n = 0;
    // Cuts the first four fields without allocating. A line that runs out of tabs early leaves n
    // below 4 and is refused.
    for (; n < 4; ++n) {
      std::size_t tab = line.find('\t', at);
      if (n == 3 || tab == std::string_view::npos) {
        // The fourth field ends at the next tab; the fifth lists the k-mers.
        f[n] = tab == std::string_view::npos ? line.substr(at) : line.substr(at, tab - at);
        if (n == 3 && tab != std::string_view::npos) {
          std::string_view rest = line.substr(tab + 1);
          kmer_list = rest.substr(0, rest.find('\t'));
        }
        ++n;
        break;
      }
      f[n] = line.substr(at, tab - at);
      at = tab + 1;
    }
    if (n < 4) throw base::Error(kBadOutputLine);

    std::uint64_t length = 0;
    // Paired sequences give two lengths: "150|148" adds up to 298. Unlike the tallies, an overflow
    // here is an error, not a cap.
    std::string_view lengths = f[3];
    while (true) {
      std::size_t bar = lengths.find('|');
      auto part = parse_decimal(trim_unicode(lengths.substr(0, bar)));
      if (!part) throw base::Error(kBadLength);
      if (length > std::numeric_limits<std::uint64_t>::max() - *part) throw base::Error(kBadLength);
      length += *part;
      if (bar == std::string_view::npos) break;
      lengths.remove_prefix(bar + 1);
    }

    std::string_view taxon = f[2];
    // The taxon may be a bare id or a name with its id: "Escherichia coli (taxid 562)" is cut to
    // "562)" and then to "562". The last marker is taken, in case the name contains one.
    std::size_t marker = taxon.rfind("(taxid ");
    if (marker != std::string_view::npos) {
      taxon = taxon.substr(marker + 7);
      while (!taxon.empty() && taxon.back() == ')') taxon.remove_suffix(1);
    }
    taxon = trim_unicode(taxon);
    // Done before unclassified lines are skipped, since their k-mers belong in the denominator.
    // One line without a readable list turns the flag off for good.
    if (result.kmers_listed) result.kmers_listed = kmer_list && tally_kmers(*kmer_list, result);

    if (f[0] == "U" || taxon == "0") {
      result.unclassified = saturating_add(result.unclassified, length);
      continue;
    }
    auto found = index.find(taxon);
    // A taxon missing from the report has no place in the tree, which means the two inputs do not
    // belong together.
    if (found == index.end()) throw base::Error(kAbsentTaxon + std::string(taxon));
    auto& slot = result.counts[found->second];
    slot = saturating_add(slot, length);
  }
  return result;
}

// Clade counts include all descendants, so each row's count is subtracted from its parent's: a
// genus of 100 with species of 60 and 30 keeps 10 for itself. Without this, build_species_call
// would count the same reads once per level.
std::optional<SpeciesCall> taxonomy_call_from_reads(const std::vector<ReportRow>& rows) {
  CountMap direct;
  std::uint64_t unclassified = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ReportRow& row = rows[i];
    if (row.rank == "U") {
      unclassified = saturating_add(unclassified, row.clade_count);
      continue;
    }
    auto& own = direct[i];
    own = saturating_add(own, row.clade_count);
    if (row.parent) {
      // The parent came earlier in the report, so its own count is already in place. The
      // subtraction stops at 0 when the children exceed it.
      auto& up = direct[*row.parent];
      up = up > row.clade_count ? up - row.clade_count : 0;
    }
  }
  std::erase_if(direct, [](const auto& entry) { return entry.second == 0; });
  return build_species_call(rows, direct, unclassified, "reads");
}

std::optional<SpeciesCall> taxonomy_call_from_contigs(const std::vector<ReportRow>& rows,
                                                      std::string_view output_text) {
  SequenceCounts counted = count_sequence_output(rows, output_text);
  std::optional<double> kmer_share;
  // The k-mer share is used only when every counted line listed its k-mers; otherwise it stays
  // empty and the classified fraction serves as evidence.
  if (counted.kmers_listed && counted.kmers > 0) kmer_share = ratio(counted.classified_kmers, counted.kmers);
  return build_species_call(rows, counted.counts, counted.unclassified, "contig_bases", kmer_share);
}

std::optional<DominantEntry> dominant_entry(const CountMap& counts, const std::vector<ReportRow>& rows) {
  std::optional<DominantEntry> best;
  for (const auto& [row, count] : counts) {
    // Equal counts go to the alphabetically first name, so the map's iteration order does not
    // decide between differently named taxa.
    if (!best || count > best->count || (count == best->count && rows[row].name < rows[best->row].name)) {
      best = DominantEntry{row, count};
    }
  }
  return best;
}

std::optional<SpeciesCall> build_species_call(const std::vector<ReportRow>& rows, const CountMap& direct,
                                              std::uint64_t unclassified, const std::string& basis,
                                              std::optional<double> classified_kmer_fraction) {
  // `direct` must hold each read or base once. Take genus A with 10 of its own and species of 70
  // and 20, genus B with one species of 25, and 75 unclassified: the classified total is 125, A's
  // share 100 / 125 = 0.8, the top species' share 70 / 90 = 0.78 and the classified fraction 125 /
  // 200 = 0.625.
  std::uint64_t classified = sum_counts(direct);
  if (classified == 0) return std::nullopt;

  CountMap species, genera, families;
  std::uint64_t human = 0;
  for (const auto& [row, count] : direct) {
    if (auto s = ancestor_of_rank(rows, row, "S")) {
      species[*s] = saturating_add(species[*s], count);
      // Tallied before species outside the dominant genus are dropped, so human material shows
      // even when another genus leads.
      if (rows[*s].taxon_id == kHumanTaxonId) human = saturating_add(human, count);
    }
    if (auto g = ancestor_of_rank(rows, row, "G")) genera[*g] = saturating_add(genera[*g], count);
    if (auto f = ancestor_of_rank(rows, row, "F")) families[*f] = saturating_add(families[*f], count);
  }
  std::uint64_t genus_total = sum_counts(genera);
  std::uint64_t family_total = sum_counts(families);
  std::uint64_t grand_total = saturating_add(unclassified, classified);

  auto family = dominant_entry(families, rows);
  auto genus = dominant_entry(genera, rows);
  bool genus_found = genus && genus->count > 0;
  if (genus_found) {
    // Only species of the dominant genus compete for the name; one without a genus above it
    // compares unequal and goes too. The species total is taken afterwards, so the share is
    // relative to that genus alone.
    std::erase_if(species, [&](const auto& entry) { return ancestor_of_rank(rows, entry.first, "G") != genus->row; });
  }
  std::uint64_t species_total = sum_counts(species);
  auto top_species = dominant_entry(species, rows);

  SpeciesCall call;
  call.basis = basis;
  // When no species of the genus is dominant enough, the call falls back to "<genus> sp."; without
  // a genus either, the name stays empty.
  if (top_species && species_total > 0 && ratio(top_species->count, species_total) >= kSpeciesRetention) {
    call.name = rows[top_species->row].name;
    auto words = split_unicode_words(call.name);
    if (!words.empty()) call.genus = std::string(words[0]);
    // "Escherichia coli K-12" gives the species "coli", whereas "Escherichia sp. X" leaves it
    // unset.
    if (words.size() > 1 && words[1] != "sp.") call.species = std::string(words[1]);
    call.share = ratio(top_species->count, species_total);
  } else if (genus_found) {
    call.name = rows[genus->row].name + " sp.";
    call.genus = rows[genus->row].name;
    call.share = ratio(genus->count, genus_total);
  }
  if (genus_found) {
    call.dominant_genus = rows[genus->row].name;
    call.dominant_genus_share = ratio(genus->count, genus_total);
  }
  call.genus_resolved_fraction = ratio(genus_total, classified);
  if (family && family->count > 0) {
    call.dominant_family = rows[family->row].name;
    call.dominant_family_share = ratio(family->count, family_total);
  }
  call.family_resolved_fraction = ratio(family_total, classified);
  call.classified_fraction = ratio(classified, grand_total);
  call.classified_kmer_fraction = classified_kmer_fraction;
  call.human_fraction = ratio(human, grand_total);
  if (identification_evidence(call) < kMinimumClassifiedFraction) {
    // Too little of the sample is known to the database to name it after its best hits.
    call.name.clear();
    call.genus.clear();
    call.species.reset();
    call.share = 0;
  }
  return call;
}

double identification_evidence(const SpeciesCall& call) {
  // The k-mer share is preferred when known: a long contig counts as classified with all its bases
  // even if few of its k-mers matched.
  return call.classified_kmer_fraction.value_or(call.classified_fraction);
}

std::vector<TaxonShare> summarise_taxonomy(const std::vector<ReportRow>& rows, std::string_view output_text) {
  SequenceCounts counted = count_sequence_output(rows, output_text);
  std::uint64_t grand_total = saturating_add(counted.unclassified, sum_counts(counted.counts));
  // Sequences of length 0 can leave entries with a count of 0. Dividing by 1 gives them 0 %, where
  // 0 / 0 would give NaN and upset the sort.
  if (grand_total == 0) grand_total = 1;
  CountMap species;
  for (const auto& [row, count] : counted.counts) {
    if (auto s = ancestor_of_rank(rows, row, "S")) species[*s] = saturating_add(species[*s], count);
  }
  std::vector<TaxonShare> list;
  list.reserve(species.size());
  for (const auto& [row, count] : species) {
    // The percentage is of all bases, unclassified and above-species ones included, so the list
    // may add up to less than 100.
    list.push_back(
        {rows[row].name, rows[row].taxon_id, static_cast<double>(count) * 100.0 / static_cast<double>(grand_total)});
  }
  std::stable_sort(list.begin(), list.end(), [](const TaxonShare& a, const TaxonShare& b) {
    if (a.percent != b.percent) return a.percent > b.percent;
    return a.name < b.name;
  });
  return list;
}

std::optional<std::string> describe_taxonomy_call(const SpeciesCall& call) {
  auto or_unknown = [](const std::string& name) { return name.empty() ? std::string("indéterminé") : name; };
  // The checks run from the gravest down and the first that applies gives the text: a sample that
  // is 42 % human is reported as such, whatever its families look like.
  if (call.human_fraction > kHumanWarning) {
    return percent_text(call.human_fraction) + " % des lectures sont humaines";
  }
  // A rank that hardly anything reaches is not judged: with 3 % of the classified amount resolved
  // to families, even a dominant share of 0.5 raises no warning here.
  if (call.family_resolved_fraction >= kResolvedMinimum && call.dominant_family_share < kFamilyShareMinimum) {
    return "la famille dominante (" + or_unknown(call.dominant_family) + ") ne représente que " +
           percent_text(call.dominant_family_share) + " % des lectures classées à ce rang";
  }
  if (call.dominant_genus_share < kGenusShareMinimum && call.genus_resolved_fraction >= kResolvedMinimum) {
    return "le genre dominant (" + or_unknown(call.dominant_genus) + ") ne représente que " +
           percent_text(call.dominant_genus_share) + " % des lectures classées à ce rang";
  }
  return std::nullopt;
}

namespace {

nlohmann::json shared_members(const SpeciesCall& call) {
  nlohmann::json out = nlohmann::json::object();
  out["name"] = call.name;
  out["basis"] = call.basis;
  out["share"] = number_or_null(call.share);
  out["dominant_genus"] = call.dominant_genus;
  out["dominant_genus_share"] = number_or_null(call.dominant_genus_share);
  out["genus_resolved_fraction"] = number_or_null(call.genus_resolved_fraction);
  out["dominant_family"] = call.dominant_family;
  out["dominant_family_share"] = number_or_null(call.dominant_family_share);
  out["family_resolved_fraction"] = number_or_null(call.family_resolved_fraction);
  out["classified_fraction"] = number_or_null(call.classified_fraction);
  out["classified_kmer_fraction"] =
      call.classified_kmer_fraction ? number_or_null(*call.classified_kmer_fraction) : nlohmann::json(nullptr);
  out["human_fraction"] = number_or_null(call.human_fraction);
  // Looked up from the final name, so a genus-level "Klebsiella sp." gives null here but
  // "klebsiella" for the other finder.
  out["markerhunt_organism"] = text_or_null(marker_finder_organism(call.name));
  out["mutscan_species"] = text_or_null(mutation_finder_species(call.name));
  return out;
}

}  // namespace

nlohmann::json species_call_document(const SpeciesCall& call) {
  nlohmann::json out = shared_members(call);
  out["genus"] = call.genus;
  out["species"] = text_or_null(call.species);
  return out;
}

nlohmann::json species_call_answer(const SpeciesCall& call) {
  nlohmann::json out = shared_members(call);
  // The answer's fourteen keys: the k-mer share stays in the sample's "taxonomie.json".
  out.erase("classified_kmer_fraction");
  // Null when describe_taxonomy_call finds nothing to report.
  out["mixed"] = text_or_null(describe_taxonomy_call(call));
  return out;
}

nlohmann::json species_call_command(const std::filesystem::path& report_path, const std::filesystem::path& output_path,
                                    std::string_view input_kind) {
  std::vector<ReportRow> rows = parse_taxonomy_output(read_utf8_file(report_path));
  std::optional<SpeciesCall> call;
  // Any kind other than "fasta" is handled as reads, and `output_path` is then not opened.
  if (input_kind == "fasta") {
    call = taxonomy_call_from_contigs(rows, read_utf8_file(output_path));
  } else {
    call = taxonomy_call_from_reads(rows);
  }
  // Nothing classified gives JSON null, unlike a call with too little evidence, which is still
  // returned with an empty name.
  if (!call) return nullptr;
  return species_call_answer(*call);
}

}  // namespace orvan::engine
