// The sequencing toolkit's metrics files: tab-separated tables after metrics-class marker lines,
// named by the INPUT= file of the first command-line comment or else by the file name. Duplicate
// marking tables give the duplication rate, a library size estimate and read counts by duplication
// state; alignment summaries keep their whole-sample rows; other tables go to the raw data as read.

#include <algorithm>
#include <cmath>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_g.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Each reader has parse_picard_tsv cut a file into tables, gives all tables of that file the same
// sample name, and turns rows into records of column name to cell. The records go into three
// stores shared by the readers: dups_data, align_data and general_data. The general reader runs
// first and the two specific ones after it, so for the same sample their values land on top of
// what it stored. run() then saves and presents each store that holds something.
const ModuleLog kPicardLog("picard");

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A cell as stored: a float (null when not finite) when it reads as one, else its text.
Json picard_cell(const std::string& cell) {
  // Numbers become floats here because picard_number accepts only numeric members; a cell left as
  // text counts as absent in the calculations.
  if (const auto value = strict_float(cell)) return float_json(*value);
  return cell;
}

// The column names with the first row's cells; `keep_first` keeps a repeated name's first cell.
Json picard_record(const PicardTable& table, const std::vector<std::string>& row, bool keep_first) {
  Json record = Json::object();
  // parse_picard_tsv keeps only rows as wide as the header, so the smaller size is just a bound
  // for other callers.
  for (std::size_t i = 0; i < std::min(table.header.size(), row.size()); ++i) {
    // Without keep_first, a column name that occurs twice ends up with its last cell.
    if (keep_first && record.contains(table.header[i])) continue;
    record[table.header[i]] = picard_cell(row[i]);
  }
  return record;
}

// The file name without its ".txt" and then ".metrics" endings, cleaned.
std::string picard_default_name(const BaseReportfoldModule& base, const Json& f) {
  std::string fn = text_member(f, "fn");
  auto strip = [&fn](std::string_view end) {
    while (fn.size() >= end.size() && std::string_view(fn).substr(fn.size() - end.size()) == end)
      fn.resize(fn.size() - end.size());
  };
  // The order matters: "s1.metrics.txt" loses ".txt" first, which exposes ".metrics" and leaves
  // "s1". Each ending is removed as often as it repeats, so "s1.txt.txt" also becomes "s1".
  strip(".txt");
  strip(".metrics");
  return base.clean_s_name(fn, f);
}

// The first "# " line's INPUT= stem, cleaned, or the default.
std::string picard_sample_name(const BaseReportfoldModule& base, const Json& f, std::string_view text,
                               const std::string& fallback) {
  // Only the first line starting with "# " is examined. If it has no usable INPUT=, the loop stops
  // and the fallback is used, even when a later comment line has one. Lines starting with "##" do
  // not match.
  for (std::string_view line : text_lines(text)) {
    if (line.size() < 2 || !starts_with(line, "# ")) continue;
    if (const auto name = extract_sample_from_cmdline(line)) return base.clean_s_name(*name, f);
    break;
  }
  return fallback;
}

// Gives nothing both for a column that is absent and for one whose cell was kept as text, so
// callers need a single test.
std::optional<double> picard_number(const Json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// The library size from pairs examined and duplicates by bisection, or nothing when the
// estimate's conditions fail.
std::optional<double> library_size(double rpe, double rpd, double optical) {
  // n is the pairs left after optical duplicates and c the distinct pairs. The size sought is the
  // x where c/x = 1 - exp(-n/x), the zero of f. With 100 pairs, 20 duplicates and no optical ones,
  // n = 100 and c = 80, and the result is about 215.
  const double n = rpe - optical, c = rpe - rpd;
  auto f = [&](double x) { return c / x - 1.0 + std::exp(-n / x); };
  // With c not below n there are no duplicates beyond the optical ones, so nothing bounds the size
  // and no estimate is given.
  if (!(c < n && n > 0 && n - c > 0) || f(c) < 0) return std::nullopt;
  // Both bounds are multiples of c, not sizes: the search starts between 1 * c and 100 * c, and
  // the result is scaled back by c at the end.
  double m = 1.0, big = 100.0;
  // A bound the function is not above; the multiplication ends at infinity at the latest.
  while (f(big * c) > 0 && std::isfinite(big)) big *= 10.0;
  // Forty halvings shrink a starting width of 99 to about 1e-10, so the loop needs no tolerance
  // test.
  for (int i = 0; i < 40; ++i) {
    // f is positive below the zero and negative above it, so a positive value moves the lower
    // bound up and any other value moves the upper bound down.
    const double r = (m + big) * 0.5, u = f(r * c);
    if (u == 0) break;
    if (u > 0) {
      m = r;
    } else {
      big = r;
    }
  }
  return c * (m + big) * 0.5;
}

// Adds the derived columns to a record in place. Apart from the duplication rate, a column is
// written only when its inputs are numbers, so a table lacking a count lacks what depends on it,
// and a library size read from the file stays when no estimate can be made.
void derive_duplication(Json& record) {
  const auto rpe = picard_number(record, "READ_PAIRS_EXAMINED"), ure = picard_number(record, "UNPAIRED_READS_EXAMINED"),
             rpd = picard_number(record, "READ_PAIR_DUPLICATES"),
             urd = picard_number(record, "UNPAIRED_READ_DUPLICATES"),
             opt = picard_number(record, "READ_PAIR_OPTICAL_DUPLICATES");
  // A pair is two reads, hence the doubling; missing counts stand as zero. With 1000 pairs, 100 of
  // them duplicates, and 50 unpaired reads, 10 of them duplicates, the rate is (10 + 200) / (50 +
  // 2000), about 0.102. It replaces the value read from the file, and a zero denominator gives 0.
  const double denominator = ure.value_or(0) + 2 * rpe.value_or(0);
  record["PERCENT_DUPLICATION"] = denominator == 0 ? 0.0 : (urd.value_or(0) + 2 * rpd.value_or(0)) / denominator;
  if (rpe && rpd)
    if (const auto size = library_size(*rpe, *rpd, opt.value_or(0)))
      record["ESTIMATED_LIBRARY_SIZE"] = float_json(*size);
  if (rpd) record["READS_IN_DUPLICATE_PAIRS"] = float_json(2 * *rpd);
  if (rpd && rpe) record["READS_IN_UNIQUE_PAIRS"] = float_json(2 * (*rpe - *rpd));
  if (ure && urd) record["READS_IN_UNIQUE_UNPAIRED"] = float_json(*ure - *urd);
  if (opt) {
    record["READS_IN_DUPLICATE_PAIRS_OPTICAL"] = float_json(2 * *opt);
    // Reads back the member written from rpd a few lines above, so that assignment has to come
    // first.
    if (const auto pairs = picard_number(record, "READS_IN_DUPLICATE_PAIRS"))
      record["READS_IN_DUPLICATE_PAIRS_NONOPTICAL"] = float_json(*pairs - 2 * *opt);
  }
  if (urd) record["READS_IN_DUPLICATE_UNPAIRED"] = float_json(*urd);
  if (const auto unmapped = picard_number(record, "UNMAPPED_READS")) record["READS_UNMAPPED"] = float_json(*unmapped);
}

Json picard_header(std::initializer_list<std::pair<const char*, Json>> entries) {
  Json out = Json::object();
  for (const auto& [k, v] : entries) out[k] = v;
  return out;
}

}  // namespace

// Works as a two-state scan. A marker line opens a table, the next line is its header, and rows
// follow while they have as many fields as the header. The first line of another width closes the
// table, and everything up to the next marker is passed over. Tables without rows are dropped,
// which is why callers may take rows.front() unchecked.
std::vector<PicardTable> parse_picard_tsv(std::string_view text) {
  std::vector<PicardTable> out;
  bool inside = false;
  PicardTable current;
  auto flush = [&] {
    if (inside && !current.rows.empty()) out.push_back(std::move(current));
    // The reset is needed after the move and also when the table was dropped, because an empty
    // header is what tells the loop to read the next line as a header.
    current = PicardTable{};
  };
  for (std::string_view line : text_lines(text)) {
    if (starts_with(line, "## METRICS CLASS") || starts_with(line, "##METRICS")) {
      flush();
      inside = true;
      continue;
    }
    if (!inside) continue;
    const auto fields = split_at(line, '\t');
    if (current.header.empty()) {
      current.header.assign(fields.begin(), fields.end());
    } else if (fields.size() == current.header.size()) {
      current.rows.emplace_back(fields.begin(), fields.end());
    } else {
      flush();
      inside = false;
    }
  }
  // Stores a table that runs to the end of the text, with no closing line after it.
  flush();
  return out;
}

// Takes the last path component of INPUT= and cuts its final extension:
// "INPUT=[/data/run1/s1.sorted.bam]" gives "s1.sorted". The value ends at white space or a closing
// bracket, so a path containing a space is cut there. Nothing is returned when no name remains,
// and the caller then uses its fallback.
std::optional<std::string> extract_sample_from_cmdline(std::string_view line) {
  // Compiled on the first call and shared by later ones.
  static const core::Regex input = *core::Regex::compile(R"((?i)INPUT=(?:\[?)([^\s\]]+)(?:\]?))");
  const auto groups = input.captures(line);
  if (!groups || groups->size() < 2) return std::nullopt;
  std::string_view path = (*groups)[1];
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const std::size_t cut = path.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  // A dot in first place is no extension, so ".bam" stays whole instead of becoming empty.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

PicardModule::PicardModule()
    : GroupGModule(BaseReportfoldModule("picard", "Picard", "picard", "https://broadinstitute.github.io/picard/",
                                        "Tools for manipulating high-throughput sequencing data.")) {}

// Takes the first row of each table and picks the store by the columns found, testing for the
// duplication rate first. Nothing is derived here; the columns are stored as read.
void PicardModule::read_general(const Json& f) {
  const std::string text = text_member(f, "f");
  const auto tables = parse_picard_tsv(text);
  if (tables.empty()) return;
  const std::string fallback = picard_default_name(base, f);
  for (const PicardTable& table : tables) {
    const std::string s_name = picard_sample_name(base, f, text, fallback);
    Json record = picard_record(table, table.rows.front(), false);
    // A record stored here replaces an earlier one of its name whole and without a word; the
    // file is kept as the one that stands, for the steps that tell their replacements.
    SampleData& store = record.contains("PERCENT_DUPLICATION")    ? dups_data
                        : record.contains("PCT_PF_READS_ALIGNED") ? align_data
                                                                  : general_data;
    base.note_record(&store, false, s_name, f);
    store[s_name] = std::move(record);
    base.add_data_source(f);
  }
}

// Unlike the general reader, this one keeps the first of repeated columns, rejects tables without
// usable counts and adds the derived columns before storing.
void PicardModule::read_markdups(const Json& f) {
  const std::string text = text_member(f, "f");
  const auto tables = parse_picard_tsv(text);
  if (tables.empty()) return;
  const std::string fallback = picard_default_name(base, f);
  for (const PicardTable& table : tables) {
    const std::string s_name = picard_sample_name(base, f, text, fallback);
    Json record = picard_record(table, table.rows.front(), true);
    const std::string missing = "Skipping MarkDuplicates sample '" + s_name + "' as missing essential fields";
    if (record.empty()) {
      kPicardLog(LogLevel::Debug, missing);
      continue;
    }
    // -1 stands for a missing or non-numeric count, which keeps it apart from a real zero in the
    // two tests below.
    const double rpe = picard_number(record, "READ_PAIRS_EXAMINED").value_or(-1.0);
    const auto ure = picard_number(record, "UNPAIRED_READS_EXAMINED");
    // Both counts must be present and zero. A sample with no pairs but some unpaired reads goes on
    // and gets its rate from those reads alone.
    if (ure && rpe == 0 && *ure == 0) {
      kPicardLog(LogLevel::Debug, "Skipping MarkDuplicates sample '" + s_name + "' as log contained no reads");
      continue;
    }
    if (rpe < 0) {
      kPicardLog(LogLevel::Debug, missing);
      continue;
    }
    derive_duplication(record);
    if (dups_data.count(s_name)) kPicardLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    base.note_record(dups_data, s_name, f);
    dups_data[s_name] = std::move(record);
  }
}

// Works through all rows of a table, since the first one may describe only one read of the pair;
// rows such as FIRST_OF_PAIR are passed over.
void PicardModule::read_alignment(const Json& f) {
  const std::string text = text_member(f, "f");
  const auto tables = parse_picard_tsv(text);
  if (tables.empty()) return;
  const std::string fallback = picard_default_name(base, f);
  for (const PicardTable& table : tables) {
    const std::string s_name = picard_sample_name(base, f, text, fallback);
    for (const auto& row : table.rows) {
      if (row.empty() || (row[0] != "PAIR" && row[0] != "UNPAIRED")) continue;
      Json record = picard_record(table, row, false);
      // A later row of the sample merges into its record without a word.
      if (auto it = align_data.find(s_name); it != align_data.end()) {
        // The earlier record may come from the general reader, which stores a table's first row
        // whatever its category. Columns of this row overwrite it, and columns found only in the
        // earlier record stay.
        for (auto& [k, v] : record.items()) it->second[k] = std::move(v);
      } else {
        base.add_data_source(f);
        align_data[s_name] = std::move(record);
      }
    }
  }
}

void PicardModule::add_dups_content() {
  save_sample_table(base, dups_data, "reportfold_picard_dups");
  base.general_stats_addcols(
      sample_values(dups_data),
      {{"PERCENT_DUPLICATION", picard_header({{"title", "Duplication"},
                                              {"description", "Mark Duplicates - Percent Duplication"},
                                              {"max", 100},
                                              {"min", 0},
                                              {"suffix", "%"},
                                              {"scale", "OrRd"}})}});
  Section section("Mark Duplicates", "picard-markduplicates", "picard_deduplication", "picard");
  section.description =
      "Number of reads, categorised by duplication state. **Pair counts are doubled** - see help text for details.";
  // These formulas restate derive_duplication, so a change to one needs the same change in the
  // other.
  section.helptext =
      "The table in the Picard metrics file contains some columns referring\n"
      "read pairs and some referring to single reads.\n"
      "\n"
      "To make the numbers in this plot sum correctly, values referring to pairs are \n"
      "doubled\n"
      "according to the scheme below:\n"
      "\n"
      "* `READS_IN_DUPLICATE_PAIRS = 2 * READ_PAIR_DUPLICATES`\n"
      "* `READS_IN_UNIQUE_PAIRS = 2 * (READ_PAIRS_EXAMINED - READ_PAIR_DUPLICATES)`\n"
      "* `READS_IN_UNIQUE_UNPAIRED = UNPAIRED_READS_EXAMINED - \n"
      "UNPAIRED_READ_DUPLICATES`\n"
      "* `READS_IN_DUPLICATE_PAIRS_OPTICAL = 2 * READ_PAIR_OPTICAL_DUPLICATES`\n"
      "* `READS_IN_DUPLICATE_PAIRS_NONOPTICAL = READS_IN_DUPLICATE_PAIRS - \n"
      "READS_IN_DUPLICATE_PAIRS_OPTICAL`\n"
      "* `READS_IN_DUPLICATE_UNPAIRED = UNPAIRED_READ_DUPLICATES`\n"
      "* `READS_UNMAPPED = UNMAPPED_READS`";
  base.add_section(std::move(section));
}

void PicardModule::add_align_content() {
  save_sample_table(base, align_data, "reportfold_picard_align");
  base.general_stats_addcols(sample_values(align_data),
                             {{"PCT_PF_READS_ALIGNED", picard_header({{"title", "% Aligned"},
                                                                      {"description", "Percent of aligned reads"},
                                                                      {"max", 100},
                                                                      {"min", 0},
                                                                      {"suffix", "%"},
                                                                      {"scale", "RdYlGn"}})}});
  Section section("Alignment Summary", "picard-alignmentsummary", "picard_alignment_summary", "picard");
  section.description = "Alignment summary from Picard.";
  base.add_section(std::move(section));
}

std::optional<std::string> PicardModule::run() {
  // This pass must stay first: it assigns whole records, so running it later would replace derived
  // duplication columns and merged alignment rows with plain first rows.
  for (const Json& f : base.find_log_files("picard")) read_general(f);
  for (const Json& f : base.find_log_files("picard/markdups")) read_markdups(f);
  for (const Json& f : base.find_log_files("picard/alignment_metrics")) read_alignment(f);
  general_data = base.ignore_samples(std::move(general_data));
  if (general_data.empty() && dups_data.empty() && align_data.empty()) return "ModuleNoSamplesFound";
  // The number adds up store entries, so a sample present in two stores counts twice.
  kPicardLog(LogLevel::Info,
             "Found " + std::to_string(general_data.size() + dups_data.size() + align_data.size()) + " picard reports");
  if (!general_data.empty()) save_sample_table(base, general_data, "reportfold_picard");
  if (!dups_data.empty()) add_dups_content();
  if (!align_data.empty()) add_align_content();
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_picard() { return std::make_unique<PicardModule>(); }

}  // namespace orvan::reportfold::modules
