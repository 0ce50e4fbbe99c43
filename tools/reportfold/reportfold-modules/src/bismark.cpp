// The bisulfite aligner's outputs: alignment, deduplication and methylation-extraction reports
// (values found by fixed expressions over the whole text), M-bias tables (methylation and coverage
// per read position and cytosine context) and nucleotide coverage tables.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_d.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Three kinds of report go through expression tables into bismark_data, which holds one map of
// samples per kind. read_bam2nuc adds a further map there, while read_mbias fills mbias_data. run
// first collects all the kinds, then filters bismark_data through ignore_samples, counts what is
// left and writes tables and general statistics columns. Within a kind, a later file replaces an
// earlier one of the same sample name, whereas M-bias rows merge.
const ModuleLog kBismarkLog("bismark");

// Each expression has exactly one capturing group, because parse_bismark_report stores group 1;
// optional wording uses non-capturing groups so that the numbering does not shift. The strand
// expressions are not anchored: in a line starting GA/CT/CT: the strand_ot expression can begin at
// the inner CT/CT:, and only the strand text required after the count keeps it from matching.
constexpr std::array<KeyedPattern, 21> kAlignment{{
    {"total_reads", R"(Sequence(?:s| pairs) analysed in total:\s+(\d+))"},
    {"aligned_reads",
     R"(Number of(?: paired-end)? alignments with a unique best hit(?: from the different alignments)?:\s+(\d+))"},
    {"no_alignments", R"(Sequence(?:s| pairs) with no alignments under any condition:\s+(\d+))"},
    {"ambig_reads", R"(Sequence(?:s| pairs) did not map uniquely:\s+(\d+))"},
    {"discarded_reads",
     R"(Sequence(?:s| pairs) which were discarded because genomic sequence could not be extracted:\s+(\d+))"},
    {"total_c", R"(Total number of C's analysed:\s+(\d+))"},
    {"meth_cpg", R"(Total methylated C's in CpG context:\s+(\d+))"},
    {"meth_chg", R"(Total methylated C's in CHG context:\s+(\d+))"},
    {"meth_chh", R"(Total methylated C's in CHH context:\s+(\d+))"},
    {"unmeth_cpg", R"(Total unmethylated C's in CpG context:\s+(\d+))"},
    {"unmeth_chg", R"(Total unmethylated C's in CHG context:\s+(\d+))"},
    {"unmeth_chh", R"(Total unmethylated C's in CHH context:\s+(\d+))"},
    {"percent_cpg_meth", R"(C methylated in CpG context:\s+([\d\.]+)%)"},
    {"percent_chg_meth", R"(C methylated in CHG context:\s+([\d\.]+)%)"},
    {"percent_chh_meth", R"(C methylated in CHH context:\s+([\d\.]+)%)"},
    {"strand_ot", R"(CT(?:\/GA)?\/CT:\s+(\d+)\s+\(\(converted\) top strand\))"},
    {"strand_ctot", R"(GA(?:\/CT)?\/CT:\s+(\d+)\s+\(complementary to \(converted\) top strand\))"},
    {"strand_ctob", R"(GA(?:\/CT)?\/GA:\s+(\d+)\s+\(complementary to \(converted\) bottom strand\))"},
    {"strand_ob", R"(CT(?:\/GA)?\/GA:\s+(\d+)\s+\(\(converted\) bottom strand\))"},
    {"strand_directional",
     R"(Option '--(directional)' specified \(default mode\): alignments to complementary strands \(CTOT, CTOB\) were ignored \(i.e. not performed\))"},
    {"version", R"(Bismark report for: .+ \(version: v([\d\.]+)\))"},
}};

// A count and its percentage share a line, so two expressions read it: from "removed: 250 (12.5%)"
// dup_reads takes 250 and dup_reads_percent takes 12.5. Without the bracketed part the count is
// still found.
constexpr std::array<KeyedPattern, 5> kDedup{{
    {"aligned_reads", R"(Total number of alignments analysed in .+:\s+(\d+))"},
    {"dup_reads", R"(Total number duplicated alignments removed:\s+(\d+))"},
    {"dup_reads_percent", R"(Total number duplicated alignments removed:\s+\d+\s+\(([\d\.]+)%\))"},
    {"dedup_reads", R"(Total count of deduplicated leftover sequences:\s+(\d+))"},
    {"dedup_reads_percent", R"(Total count of deduplicated leftover sequences:\s+\d+\s+\(([\d\.]+)% of total\))"},
}};

// The count and percentage keys are the same as in kAlignment, although unmethylated counts are
// worded here as C to T conversions. The results do not clash because run files them under
// different kinds.
constexpr std::array<KeyedPattern, 11> kMethExtract{{
    {"total_c", R"(Total number of C's analysed:\s+(\d+))"},
    {"meth_cpg", R"(Total methylated C's in CpG context:\s+(\d+))"},
    {"meth_chg", R"(Total methylated C's in CHG context:\s+(\d+))"},
    {"meth_chh", R"(Total methylated C's in CHH context:\s+(\d+))"},
    {"unmeth_cpg", R"(Total C to T conversions in CpG context:\s+(\d+))"},
    {"unmeth_chg", R"(Total C to T conversions in CHG context:\s+(\d+))"},
    {"unmeth_chh", R"(Total C to T conversions in CHH context:\s+(\d+))"},
    {"percent_cpg_meth", R"(C methylated in CpG context:\s+([\d\.]+)%)"},
    {"percent_chg_meth", R"(C methylated in CHG context:\s+([\d\.]+)%)"},
    {"percent_chh_meth", R"(C methylated in CHH context:\s+([\d\.]+)%)"},
    {"version", R"(Bismark Extractor Version: v([\d\.]+))"},
}};

using PatternTable = std::vector<std::pair<const char*, std::optional<core::Regex>>>;

// The optional from Regex::compile is stored as it is: an expression that does not compile keeps
// its key with an empty slot, which parse_bismark_report passes over.
template <std::size_t N>
PatternTable compile_table(const std::array<KeyedPattern, N>& patterns) {
  PatternTable out;
  for (const KeyedPattern& p : patterns) out.emplace_back(p.key, core::Regex::compile(p.expression));
  return out;
}

// Each key's first match anywhere in the text: a number when the captured text reads as one, else
// the text; nothing when no expression matched.
std::optional<Json> parse_bismark_report(const std::string& text, const PatternTable& table) {
  Json out = Json::object();
  for (const auto& [key, re] : table) {
    if (!re) continue;
    const auto groups = re->captures(text);
    // Group 0 is the whole match, so at least two groups are needed before group 1 may be read.
    if (!groups || groups->size() < 2) continue;
    const std::string& value = (*groups)[1];
    // Counts take the same route as percentages. The word directional and a version with two dots,
    // such as 0.1.2, do not read as numbers and stay text.
    if (const auto number = strict_float(value)) {
      out[key] = *number;
    } else {
      out[key] = value;
    }
  }
  // Returning nothing lets run skip the file before it is noted as a source or stored as an empty
  // sample.
  if (out.empty()) return std::nullopt;
  return out;
}

// A missing key and a value kept as text both give 0, so arithmetic works on reports that lack
// some lines.
double number_or_zero(const Json& values, const char* key) {
  auto it = values.find(key);
  return it != values.end() && it->is_number() ? it->get<double>() : 0.0;
}

// The range is fixed at 0 to 100, so values shown in these columns must be percentages and not
// fractions.
Json column(const char* title, const char* description, const char* scale) {
  Json h = Json::object();
  h["title"] = title;
  h["description"] = description;
  h["max"] = 100;
  h["min"] = 0;
  h["suffix"] = "%";
  h["scale"] = scale;
  return h;
}

}  // namespace

BismarkModule::BismarkModule()
    : GroupDModule(BaseReportfoldModule(
          "bismark", "Bismark", "bismark", "https://www.bioinformatics.babraham.ac.uk/projects/bismark/",
          "Maps bisulfite converted sequence reads and determine cytosine methylation states.", std::nullopt,
          "10.1093/bioinformatics/btr167")) {}

// A heading line selects the series, and the rows below it go to that series until the next
// heading. Each position yields two keys, one for methylation and one for coverage.
void BismarkModule::read_mbias(const Json& f) {
  const std::string s_name = base.clean_s_name(text_member(f, "s_name"), f);
  const std::string text = text_member(f, "f");
  std::optional<std::string> series;
  for (std::string_view line : text_lines(text)) {
    if (line.find("context") != std::string_view::npos) {
      // Cleared first, so that a heading with an unknown context switches storage off instead of
      // letting its rows run on into the previous series.
      series.reset();
      for (const char* context : {"CpG", "CHG", "CHH"}) {
        if (line.find(context) == std::string_view::npos) continue;
        // Read 2 is chosen only when (R2) is present and (R1) is not; a heading with neither
        // counts as read 1. "CHG context (R2)" gives CHG_R2 and "CpG context" gives CpG_R1.
        const char* read =
            line.find("(R1)") == std::string_view::npos && line.find("(R2)") != std::string_view::npos ? "_R2" : "_R1";
        series = std::string(context) + read;
        break;
      }
    }
    if (!series) continue;
    const auto fields = split_words(line);
    // Heading lines come through here too; they are dropped by this check or by the number checks
    // below, as are column titles.
    if (fields.size() < 5) continue;
    const auto position = strict_int(fields[0]);
    const auto meth = strict_float(fields[3]);
    const auto cov = strict_int(fields[4]);
    // A row is stored whole or not at all. The row 7 30 70 30.0 100 gives meth_7 = 30 and cov_7 =
    // 100; the second and third fields are not used.
    if (!position || !meth || !cov) continue;
    // Files of one sample merge position by position: nothing is told.
    Json& values = mbias_data[*series][s_name];
    // The first access creates a null value, which must become an object before keys are set. A
    // position seen again takes the newer numbers.
    if (!values.is_object()) values = Json::object();
    values["meth_" + std::to_string(*position)] = float_json(*meth);
    values["cov_" + std::to_string(*position)] = *cov;
  }
  base.add_data_source(f);
}

// The first line supplies the column names, lowercased and with underscores for spaces; each later
// line becomes one key per cell. Cells are stored as text.
void BismarkModule::read_bam2nuc(const Json& f) {
  const std::string s_name = base.clean_s_name(text_member(f, "s_name"), f);
  const std::string text = text_member(f, "f");
  std::vector<std::string> headers;
  Json values = Json::object();
  for (std::string_view line : text_lines(text)) {
    const auto fields = split_at(line, '\t');
    if (headers.empty()) {
      for (std::string_view cell : fields) {
        std::string name = unicode_lower(cell);
        for (char& c : name)
          if (c == ' ') c = '_';
        headers.push_back(std::move(name));
      }
      continue;
    }
    if (fields.size() < 2) continue;
    const std::string label(fields[0]);
    // Starts at 1 because cell 0 is the row label, and stops at the shorter of header and row so
    // that ragged lines stay in bounds. With headers name, count, share, the row AC 12 0.5 gives
    // AC_count = 12 and AC_share = 0.5.
    for (std::size_t i = 1; i < headers.size() && i < fields.size(); ++i)
      values[label + "_" + headers[i]] = std::string(fields[i]);
  }
  base.add_data_source(f);
  base.note_record(bismark_data["bam2nuc"], s_name, f);
  bismark_data["bam2nuc"][s_name] = std::move(values);
}

std::optional<std::string> BismarkModule::run() {
  struct Kind {
    const char* sp_key;
    const char* kind;
    const char* duplicate;
  };
  // The loop shared by the kinds read through expressions. The caller compiles the table once for
  // all files of a kind; version asks for the tool version to be registered, aligned for the
  // derived percentage.
  const auto read_reports = [&](const Kind& k, const PatternTable& table, bool version, bool aligned) {
    for (const Json& f : base.find_log_files(k.sp_key)) {
      const std::string s_name = base.clean_s_name(text_member(f, "s_name"), f);
      auto parsed = parse_bismark_report(text_member(f, "f"), table);
      if (!parsed) continue;
      Json values = std::move(*parsed);
      if (version) {
        if (auto it = values.find("version"); it != values.end() && it->is_string())
          base.add_software_version(it->get<std::string>(), s_name);
      }
      if (aligned) {
        // Both numbers are read before the loop below moves the values out. 1500 hits in 2000
        // reads give 75; a zero or missing total gives 0 and avoids the division.
        const double total = number_or_zero(values, "total_reads");
        const double hit = number_or_zero(values, "aligned_reads");
        Json with = Json::object();
        with["percent_aligned"] = total > 0 ? hit / total * 100.0 : 0.0;
        for (auto& [key, value] : values.items()) with[key] = std::move(value);
        values = std::move(with);
      }
      // The map for a kind is created here, once a file has parsed, so the lookups further down
      // must allow for an absent kind.
      SampleData& kind = bismark_data[k.kind];
      if (kind.count(s_name)) kBismarkLog(LogLevel::Debug, std::string(k.duplicate) + s_name);
      base.add_data_source(f);
      base.note_record(kind, s_name, f);
      kind[s_name] = std::move(values);
    }
  };
  read_reports({"bismark/align", "alignment", "Duplicate alignment sample log found! Overwriting: "},
               compile_table(kAlignment), true, true);
  read_reports({"bismark/dedup", "dedup", "Duplicate deduplication sample log found! Overwriting: "},
               compile_table(kDedup), false, false);
  read_reports(
      {"bismark/meth_extract", "methextract", "Duplicate methylation extraction sample log found! Overwriting: "},
      compile_table(kMethExtract), true, false);
  for (const Json& f : base.find_log_files("bismark/m_bias")) read_mbias(f);
  for (const Json& f : base.find_log_files("bismark/bam2nuc")) read_bam2nuc(f);

  // Each map is moved through the filter and put back. A kind may end up with no samples and still
  // be present as a key.
  for (const char* kind : {"alignment", "dedup", "methextract", "bam2nuc"})
    if (auto it = bismark_data.find(kind); it != bismark_data.end())
      it->second = base.ignore_samples(std::move(it->second));
  // This counts series such as CpG_R1, at most six, and not samples; the kinds below add one per
  // sample. bam2nuc is not in the sum, so coverage tables alone end in ModuleNoSamplesFound.
  std::size_t total = mbias_data.size();
  for (const char* kind : {"alignment", "dedup", "methextract"})
    if (auto it = bismark_data.find(kind); it != bismark_data.end()) total += it->second.size();
  if (total == 0) return "ModuleNoSamplesFound";
  kBismarkLog(LogLevel::Info, "Found " + std::to_string(total) + " bismark reports");
  // Reached when M-bias tables are the only input: there are no sample maps to write, and the
  // return value is the same as after a full run.
  if (bismark_data.empty()) return std::nullopt;

  for (const auto& [kind, table] : {std::pair{"alignment", "bismark_alignment"}, std::pair{"dedup", "bismark_dedup"}})
    if (auto it = bismark_data.find(kind); it != bismark_data.end() && !it->second.empty())
      save_sample_table(base, it->second, table);
  // The columns are registered in the order extraction, deduplication, alignment; only the keys
  // listed in each call get a column.
  if (auto it = bismark_data.find("methextract"); it != bismark_data.end())
    base.general_stats_addcols(
        sample_values(it->second),
        {{"percent_cpg_meth", column("mCpG", "% Cytosines methylated in CpG context", "Greens")},
         {"percent_chg_meth", column("mCHG", "% Cytosines methylated in CHG context", "Oranges")},
         {"percent_chh_meth", column("mCHH", "% Cytosines methylated in CHH context", "Oranges")}});
  if (auto it = bismark_data.find("dedup"); it != bismark_data.end())
    base.general_stats_addcols(sample_values(it->second),
                               {{"dup_reads_percent", column("Dups", "Percent duplicated alignments", "RdYlGn-rev")}});
  if (auto it = bismark_data.find("alignment"); it != bismark_data.end())
    base.general_stats_addcols(sample_values(it->second),
                               {{"percent_aligned", column("Aligned", "Percent aligned sequences", "YlGn")}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_bismark() { return std::make_unique<BismarkModule>(); }

}  // namespace orvan::reportfold::modules
