// The report context: the gene family hierarchy with its thresholds and the organism's
// mutations, susceptible entries and suppressed accessions, read from the database folder.
#include <cmath>
#include <cstdlib>

#include "file_text.hpp"
#include "orvan/base/utf8.hpp"
#include "report.hpp"

namespace orvan::markerhunt::report {
namespace {

namespace fs = std::filesystem;
namespace utf8 = base::utf8;

// A line with fewer columns than expected reads as empty text here instead of indexing past the
// end, so a caller that needs the column has to check for it itself.
std::string field_or_empty(const std::vector<std::string_view>& f, std::size_t i) {
  return i < f.size() ? std::string(f[i]) : std::string();
}

// Empty, non-numeric and out-of-range text all become 0, below both values that min_reportable can
// take. The range test precedes the cast because 257 would otherwise wrap to 1.
std::uint8_t parse_reportable(std::string_view t) {
  auto v = parse_unsigned(utf8::trim(t));
  return v && *v <= 255 ? static_cast<std::uint8_t>(*v) : 0;
}

std::optional<double> parse_decimal(std::string_view t) {
  if (t.empty()) return std::nullopt;
  std::string s(t);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // The whole text has to be consumed: "90" gives 90, while "90%" stops at the sign and gives
  // nullopt.
  if (end != s.c_str() + s.size()) return std::nullopt;
  // strtod also takes hexadecimal forms; the tables never hold them.
  if (s.find_first_of("xX") != std::string::npos && !std::isinf(v) && !std::isnan(v)) return std::nullopt;
  return v;
}

}  // namespace

// Every failure, invalid UTF-8 included, leaves as a ReportError that starts with the file name.
// The optional tables in load_report_context rely on that type to be skipped.
std::string read_database_file(const fs::path& folder, const std::string& name) {
  std::string error;
  auto read = read_whole_file(folder / name, error);
  if (!read) throw ReportError(name + " : " + error);
  std::string text = std::move(*read);
  if (!utf8::is_valid(text)) throw ReportError(name + " : stream did not contain valid UTF-8");
  return text;
}

// Consumes the field and its delimiter from the buffer, so successive calls walk along a line.
// Without a delimiter the rest is returned and the buffer is left empty: "a\tb" gives "a", "b",
// then "" on each further call.
std::string split_first_field(std::string& buffer, char delimiter) {
  const std::size_t at = buffer.find(delimiter);
  if (at == std::string::npos) return std::exchange(buffer, std::string());
  std::string head = buffer.substr(0, at);
  buffer.erase(0, at + 1);
  return head;
}

// Cuts at the last delimiter and keeps what stands before it: with '|', "a|b|c" returns "c" and
// leaves "a|b". Without a delimiter the whole buffer is taken.
std::string split_last_field(std::string& buffer, char delimiter) {
  const std::size_t at = buffer.rfind(delimiter);
  if (at == std::string::npos) return std::exchange(buffer, std::string());
  std::string tail = buffer.substr(at + 1);
  buffer.erase(at);
  return tail;
}

// Turns a percentage into a fraction, 90 into 0.9. An empty field is an error, so a family line
// that ends before its percentages stops the load.
double parse_percent_field(std::string& buffer) {
  const std::string field = split_first_field(buffer, '\t');
  auto v = parse_decimal(utf8::trim(field));
  if (!v) throw ReportError("fam.tsv : nombre illisible " + field);
  return *v / 100;
}

std::string replace_byte(std::string_view text, char from, char to) {
  std::string out(text);
  for (char& c : out) {
    if (c == from) c = to;
  }
  return out;
}

// Settings are checked before any file is read. Families are always loaded; the organism's tables
// are read only when an organism is set.
ReportContext load_report_context(const fs::path& folder, const ReportSettings& settings) {
  const double d = settings.ident_min == -1 ? 0.9 : settings.ident_min;
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(d >= 0 && d <= 1)) throw ReportError("-ident_min must be -1 or between 0 and 1");
  // -1 for the coverage minimum is refused like any other negative value: no meaning is
  // attached to it anywhere downstream.
  if (!(settings.coverage_min >= 0 && settings.coverage_min <= 1)) {
    throw ReportError("-coverage_min must be -1 or between 0 and 1");
  }
  // Keeps the partial coverage from exceeding the complete coverage, which is fixed at 0.9 below.
  if (settings.coverage_min > 0.9) {
    throw ReportError("-coverage_min must be less than 0.9 - threshod for complete matches");
  }
  ReportContext ctx;
  ctx.complete_ident = d;
  ctx.complete_coverage = 0.9;
  ctx.partial_ident = d;
  ctx.partial_coverage = settings.coverage_min;
  ctx.min_reportable = settings.plus ? 1 : 2;

  const std::string fam = read_database_file(folder, "fam.tsv");
  // Parent identifiers wait here, at the same index as their family, because a child's line may
  // come before its parent's.
  std::vector<std::string> parents;
  for (std::string_view raw : text_lines(fam)) {
    std::string line(utf8::trim(raw));
    if (line.empty() || line[0] == '#') continue;
    const std::string id = split_first_field(line, '\t');
    const std::string parent = split_first_field(line, '\t');
    FamilyNode node;
    node.gene_symbol = split_first_field(line, '\t');
    if (node.gene_symbol == "-") node.gene_symbol.clear();
    // Columns 4 to 6 are not used, but must be consumed so that the next call reads column 7.
    for (int i = 0; i < 3; ++i) split_first_field(line, '\t');
    const double c7 = parse_percent_field(line);
    // The value is dropped, yet the column still has to hold a readable number.
    parse_percent_field(line);
    parse_percent_field(line);
    const double c10 = parse_percent_field(line);
    parse_percent_field(line);
    parse_percent_field(line);
    node.reportable = parse_reportable(split_first_field(line, '\t'));
    node.type = split_first_field(line, '\t');
    node.subtype = split_first_field(line, '\t');
    node.class_ = split_first_field(line, '\t');
    node.subclass = split_first_field(line, '\t');
    // Whatever follows column 17 is the name, so a tab inside it would be kept.
    node.family_name = line == "NULL" ? std::string() : line;
    if (settings.ident_min == -1) {
      node.complete_ident = c7;
      node.partial_ident = c10;
    } else {
      node.complete_ident = node.partial_ident = settings.ident_min;
    }
    // A zero in column 7 overrides column 10 as well: with 0 and 80 and no identity given, both
    // thresholds become 0.9, not 0 and 0.8.
    if (c7 == 0) node.complete_ident = node.partial_ident = d;
    node.complete_coverage = 0.9;
    node.partial_coverage = settings.coverage_min;
    if (ctx.family_index.count(id)) throw ReportError("Family " + id + " is duplicated");
    // The size before push_back is the index the new node will get, so these two statements must
    // keep their order.
    ctx.family_index.emplace(id, ctx.families.size());
    ctx.families.push_back(std::move(node));
    parents.push_back(parent);
  }
  // With all families indexed, parents can be resolved whatever the line order. An empty parent
  // leaves the node a root; an unknown one stops the load.
  for (std::size_t i = 0; i < parents.size(); ++i) {
    if (parents[i].empty()) continue;
    auto found = ctx.family_index.find(parents[i]);
    if (found == ctx.family_index.end()) throw ReportError("parentFamId " + parents[i] + " absent de fam.tsv");
    ctx.families[i].parent = found->second;
  }

  if (!settings.organism) return ctx;
  // Both sides are compared with blanks, so a name matches whether it was written with '_' or ' '.
  const std::string organism = replace_byte(*settings.organism, '_', ' ');
  if (organism.empty()) return ctx;

  const std::string mut = read_database_file(folder, "AMRProt-mutation.tsv");
  for (std::string_view line : text_lines(mut)) {
    if (!line.empty() && line[0] == '#') continue;
    auto f = utf8::split_whitespace(line);
    if (f.empty()) continue;
    if (replace_byte(f[0], '_', ' ') != organism) {
      // An accession with lines for this organism and for another one ends up both here and in the
      // mutations map.
      ctx.other_taxgroup_accessions.insert(field_or_empty(f, 1));
      continue;
    }
    // Only the chosen organism's lines need a readable position; a missing one is an error, unlike
    // the cutoff of the susceptible table.
    auto position = f.size() > 2 ? parse_unsigned(f[2]) : std::nullopt;
    if (!position) throw ReportError("AMRProt-mutation.tsv : " + std::string(line));
    ctx.mutations[field_or_empty(f, 1)].push_back(parse_mutation(*position, field_or_empty(f, 3), field_or_empty(f, 4),
                                                                 field_or_empty(f, 5), field_or_empty(f, 6),
                                                                 field_or_empty(f, 7)));
  }
  // Sorting comes first because the duplicate test compares neighbours only.
  for (auto& [accession, list] : ctx.mutations) {
    sort_point_mutations(list);
    for (std::size_t i = 1; i < list.size(); ++i) {
      if (list[i].symbol == list[i - 1].symbol) throw ReportError("Duplicate mutations for " + accession);
    }
  }

  // The ReportError caught below comes from reading the file, before the first line is handled, so
  // no partly filled table results.
  try {
    const std::string sus = read_database_file(folder, "AMRProt-susceptible.tsv");
    for (std::string_view line : text_lines(sus)) {
      if (!line.empty() && line[0] == '#') continue;
      auto f = utf8::split_whitespace(line);
      if (f.empty()) continue;
      if (replace_byte(f[0], '_', ' ') != organism) {
        // The accession is the third column in this table, but the second in the mutation table.
        ctx.other_taxgroup_accessions.insert(field_or_empty(f, 2));
        continue;
      }
      SusceptibleEntry e;
      e.symbol = field_or_empty(f, 1);
      auto cutoff = f.size() > 3 ? parse_decimal(f[3]) : std::nullopt;
      // A percentage becomes a fraction, 95 giving 0.95; a missing or unreadable cutoff becomes 0.
      e.cutoff = cutoff ? *cutoff / 100 : 0;
      e.class_ = field_or_empty(f, 4);
      e.subclass = field_or_empty(f, 5);
      e.name = replace_byte(field_or_empty(f, 6), '_', ' ');
      // A later line for the same accession replaces the earlier one.
      ctx.susceptible[field_or_empty(f, 2)] = std::move(e);
    }
  } catch (const ReportError&) {
    // The susceptible table is optional.
  }

  try {
    const std::string sup = read_database_file(folder, "AMRProt-suppress.tsv");
    // The first column is compared as it stands in this table, so the organism goes back to its
    // underscore form.
    const std::string file_form = replace_byte(organism, ' ', '_');
    for (std::string_view line : text_lines(sup)) {
      if (!line.empty() && line[0] == '#') continue;
      auto f = utf8::split_whitespace(line);
      if (f.size() >= 2 && f[0] == file_form) ctx.suppressed_accessions.insert(std::string(f[1]));
    }
  } catch (const ReportError&) {
    // The suppression table is optional here.
  }
  return ctx;
}

}  // namespace orvan::markerhunt::report
