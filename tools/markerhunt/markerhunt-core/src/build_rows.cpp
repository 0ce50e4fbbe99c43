// The contig road's report: translated hits, then the organism's nucleotide point mutations,
// both lists in report order.
#include <unordered_map>

#include "file_text.hpp"
#include "orvan/base/utf8.hpp"
#include "report.hpp"

namespace orvan::markerhunt::report {
namespace {

namespace fs = std::filesystem;
namespace utf8 = base::utf8;

using NucleotideMutationTable = std::unordered_map<std::string, std::vector<PointMutation>>;

// Maps the first column, a whole reference title, to its mutations. The second column must be an
// unsigned number; the five after it may be missing and then reach parse_mutation as empty
// strings. A line with a key alone, or with a bad position, stops the run with the file's name and
// the line.
NucleotideMutationTable read_nucleotide_mutation_table(const fs::path& path) {
  const std::string shown = utf8::decode_lossy(path.string());
  std::string error;
  auto read = read_whole_file(path, error);
  if (!read) throw ReportError(shown + " : " + error);
  // The lines and fields below are views into this string, so it has to outlive the loop; the
  // table itself holds copies.
  const std::string text = std::move(*read);
  if (!utf8::is_valid(text)) throw ReportError(shown + " : stream did not contain valid UTF-8");
  NucleotideMutationTable table;
  for (std::string_view line : text_lines(text)) {
    // Only a '#' in the very first byte makes a comment. After leading spaces it would be read as
    // a key.
    if (!line.empty() && line[0] == '#') continue;
    auto f = utf8::split_whitespace(line);
    if (f.empty()) continue;
    if (f.size() == 1) throw ReportError(shown + " : " + std::string(line));
    auto position = parse_unsigned(f[1]);
    if (!position) throw ReportError(shown + " : " + std::string(line));
    auto field = [&](std::size_t i) { return i < f.size() ? std::string(f[i]) : std::string(); };
    table[std::string(f[0])].push_back(parse_mutation(*position, field(2), field(3), field(4), field(5), field(6)));
  }
  // Sorting waits until the file is read, since the lines of one title need not stand together.
  for (auto& [key, list] : table) sort_point_mutations(list);
  return table;
}

// A site_length of 0 marks a known site that shows the reference's own state, so it is no change
// to report.
bool reportable(const FoundMutation& f) { return f.site_length != 0 && !f.definitions.empty() && !f.suppressed; }

// Matches over all alignment columns, gap columns included. The alignment must not be empty, as
// its size is the divisor.
double identity(const AlignedHit& h) {
  return static_cast<double>(h.identities) / static_cast<double>(h.query_seq.size());
}

// The values are positional, so their order is the order of the report's columns. The half-open
// start gains 1 for print while the end stays: query_start 99 and query_end 400 print as 100 and
// 400, with a length of 301.
ReportRow nucleotide_row(const KeptNucleotideHit& k, const std::string& symbol, const std::string& name,
                         const std::string& class_, const std::string& subclass) {
  const AlignedHit& h = k.hit;
  const auto columns = h.query_seq.size();
  return {"NA",
          h.contig,
          std::to_string(h.query_start + 1),
          std::to_string(h.query_end),
          h.plus_strand ? "+" : "-",
          symbol,
          name,
          "core",
          "AMR",
          "POINT",
          class_.empty() ? "NA" : class_,
          subclass.empty() ? "NA" : subclass,
          "POINTN",
          std::to_string(h.query_end - h.query_start),
          std::to_string(h.reference_length),
          percent_text(100.0 * static_cast<double>(h.reference_end - h.reference_start) /
                       static_cast<double>(h.reference_length)),
          percent_text(100.0 * static_cast<double>(h.identities) / static_cast<double>(columns)),
          std::to_string(columns),
          k.reference_accession,
          k.reference_name,
          "NA",
          "NA"};
}

// rows receives the defined changes that were not suppressed. all_rows, filled only on request,
// also takes unknown changes, wild-type sites and suppressed mutations, since its loop does not
// look at the flag.
void nucleotide_mutation_rows(const std::vector<KeptNucleotideHit>& kept, const std::string& organism_display,
                              bool all_mutations, std::vector<ReportRow>& rows, std::vector<ReportRow>& all_rows) {
  for (const KeptNucleotideHit& k : kept) {
    for (const FoundMutation& f : k.hit.mutations) {
      // A mutation without definitions passes this test but adds nothing, because the loop below
      // runs over its definitions.
      if (f.site_length == 0 || f.suppressed) continue;
      for (const PointMutation& d : f.definitions)
        rows.push_back(nucleotide_row(k, d.reported_symbol, d.name, d.class_, d.subclass));
    }
    if (!all_mutations) continue;
    for (const FoundMutation& f : k.hit.mutations) {
      if (f.definitions.empty()) {
        all_rows.push_back(nucleotide_row(k, k.title_symbol + "_" + unknown_mutation_label(f),
                                          organism_display + " " + k.reference_name + " [UNKNOWN]", "", ""));
        continue;
      }
      for (const PointMutation& d : f.definitions) {
        if (f.site_length != 0) {
          all_rows.push_back(nucleotide_row(k, d.reported_symbol, d.name, d.class_, d.subclass));
        } else {
          // A wild-type label repeats the reference state on both sides of the position, which is
          // stored from 0 and printed from 1: reference A at symbol_position 99 ends in "A100A".
          all_rows.push_back(
              nucleotide_row(k, d.gene + "_" + d.reference + std::to_string(d.symbol_position + 1) + d.reference,
                             organism_display + " " + k.reference_name + " [WILDTYPE]", d.class_, d.subclass));
        }
      }
    }
  }
}

}  // namespace

// When hits to different references cover the same contig position on one strand, the weaker call
// is flagged. A reportable mutation beats one that is not, then the lower mismatch_fraction wins,
// then the higher identity; a full tie flags neither. Mutations are flagged and not erased, so the
// indices stay valid and the full list can still show them. Flags set early count in later
// comparisons, because reportable() reads them.
void settle_shared_nucleotide_sites(std::vector<KeptNucleotideHit>& kept) {
  for (std::size_t xi = 0; xi < kept.size(); ++xi) {
    for (std::size_t xf = 0; xf < kept[xi].hit.mutations.size(); ++xf) {
      for (std::size_t yi = 0; yi < kept.size(); ++yi) {
        if (yi == xi) continue;
        AlignedHit& y_hit = kept[yi].hit;
        const AlignedHit& x_hit = kept[xi].hit;
        if (y_hit.contig != x_hit.contig || y_hit.plus_strand != x_hit.plus_strand || y_hit.mutations.empty()) {
          continue;
        }
        for (FoundMutation& y : y_hit.mutations) {
          // x belongs to another hit than y, so setting y.suppressed cannot change x during this
          // loop.
          const FoundMutation& x = x_hit.mutations[xf];
          const bool xr = reportable(x), yr = reportable(y);
          bool better;
          if (xr != yr)
            better = xr;
          else if (x.mismatch_fraction != y.mismatch_fraction)
            better = x.mismatch_fraction < y.mismatch_fraction;
          else
            better = identity(x_hit) > identity(y_hit);
          if (better && x.contig_position == y.contig_position) y.suppressed = true;
        }
      }
    }
  }
}

// Translated hits are always reported; the nucleotide part runs only when both its lines and an
// organism are given. Its rows are appended to the same two lists, which is why both are sorted at
// the end.
std::pair<std::vector<ReportRow>, std::vector<ReportRow>> build_rows(
    const fs::path& folder, const ReportSettings& settings, const std::vector<std::string>& translated,
    const std::optional<std::vector<std::string>>& nucleotide, bool all_mutations) {
  const ReportContext ctx = load_report_context(folder, settings);
  auto [rows, all_rows] = report_translated_hits(translated, ctx, all_mutations);
  if (nucleotide && settings.organism) {
    // The organism may be written with spaces or underscores: "Escherichia coli" and
    // "Escherichia_coli" both lead to the file AMR_DNA-Escherichia_coli.tsv and are both shown
    // with a space.
    const std::string file_form = replace_byte(*settings.organism, ' ', '_');
    const std::string display = replace_byte(*settings.organism, '_', ' ');
    const NucleotideMutationTable table = read_nucleotide_mutation_table(folder / ("AMR_DNA-" + file_form + ".tsv"));
    std::vector<KeptNucleotideHit> kept;
    for (const std::string& line : *nucleotide) {
      if (utf8::trim(line).empty()) continue;
      AlignedHit hit = parse_aligned_hit(line, false);
      // The title is read as accession@name@symbol:location. The splitting uses up its argument,
      // so it works on a copy; hit.reference_title must stay whole as the key of the table.
      std::string rest = hit.reference_title;
      std::string accession = split_first_field(rest, '@');
      std::string name = split_first_field(rest, '@');
      std::string symbol = split_first_field(rest, ':');
      std::string location = rest;
      if (!table.empty()) {
        if (auto found = table.find(hit.reference_title); found != table.end()) {
          call_point_mutations(hit, found->second, 200);
        }
      }
      // The alignment needs as many columns as the reference has bases, but no more than 401: a
      // reference of 120 needs 120, one of 1500 needs 401. Shorter hits are dropped along with the
      // mutations just called on them.
      if (hit.query_seq.size() < std::min<std::uint64_t>(hit.reference_length, 401)) continue;
      kept.push_back({std::move(hit), accession + ":" + location, replace_byte(name, '_', ' '), symbol});
    }
    // Needs the complete list of kept hits, and must come before the rows are made, as they read
    // the suppressed flags.
    settle_shared_nucleotide_sites(kept);
    nucleotide_mutation_rows(kept, display, all_mutations, rows, all_rows);
  }
  sort_rows(rows);
  sort_rows(all_rows);
  return {std::move(rows), std::move(all_rows)};
}

}  // namespace orvan::markerhunt::report
