// The RNA-seq quality scripts' outputs, ten kinds: the column tables (transcript integrity
// summaries, gene body coverage, inner distances, read GC content, read duplication) and the text
// reports and scripts read by pattern (BAM statistics, junction annotation, junction saturation,
// strandedness, read distribution); one record per sample and kind, the last file winning.

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/modules/group_g.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kRseqcLog("rseqc");

// The expressions are constants that compile.
core::Regex rseqc_regex(const char* expression) { return *core::Regex::compile(expression); }

// Lines after the header.
template <class Each>
void rseqc_rows(std::string_view text, const Each& each) {
  const auto lines = text_lines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) each(lines[i]);
}

std::string integer_key(double x) {
  if (std::isnan(x)) return "0";
  if (x >= 9223372036854775808.0) return std::to_string(std::numeric_limits<std::int64_t>::max());
  if (x < -9223372036854775808.0) return std::to_string(std::numeric_limits<std::int64_t>::min());
  return std::to_string(static_cast<std::int64_t>(x));
}

// Rounded half to even, all digits, "-0" kept; "inf", "-inf" and "NaN" for the others.
std::string no_decimals_key(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  std::array<char, 400> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.0f", x);
  return buffer.data();
}

std::string key_text(std::string_view text, bool slash_too) {
  std::string out = unicode_lower(trim_unicode(text));
  for (char& c : out)
    if (c == ' ' || (slash_too && c == '/')) c = '_';
  return out;
}

void parse_tin(const std::string& line, Json& record) {
  const auto fields = split_at(line, '\t');
  if (const auto v = strict_float(fields[1])) record["TIN"] = float_json(*v);
  if (const auto v = strict_float(fields[2])) record["TIN_stdev"] = float_json(*v);
}

void parse_gene_body(std::string_view text, Json& record) {
  rseqc_rows(text, [&](std::string_view line) {
    const auto fields = split_at(line, '\t');
    if (fields.size() < 2) return;
    if (const auto v = strict_float(fields[1])) record["pct_" + std::string(fields[0])] = float_json(*v);
  });
}

void parse_inner_distance(std::string_view text, Json& record) {
  rseqc_rows(text, [&](std::string_view line) {
    // Any Unicode white space parts the fields (a no-break space too).
    const auto fields = split_white_space(line);
    if (fields.size() < 3) return;
    const double a = strict_float(fields[0]).value_or(0), b = strict_float(fields[1]).value_or(0),
                 c = strict_float(fields[2]).value_or(0);
    record[integer_key((a + b) * 0.5)] = float_json(c);
  });
}

void parse_binned(std::string_view text, Json& record, bool duplication) {
  rseqc_rows(text, [&](std::string_view line) {
    const auto fields = split_at(line, '\t');
    if (fields.size() < 2) return;
    const auto x = strict_float(fields[0]), y = strict_float(fields[1]);
    if (!x || !y) return;
    if (duplication && (std::isnan(*x) || *x > 500)) return;
    record[no_decimals_key(*x)] = float_json(*y);
  });
}

void parse_bam_stat(std::string_view text, Json& record) {
  static const std::array<std::pair<const char*, core::Regex>, 5> patterns{{
      {"proper_pairs", rseqc_regex(R"(Proper-paired reads map to different chrom:\s+(\d+))")},
      {"total_records", rseqc_regex(R"(Total records:\s+(\d+))")},
      {"mapped_reads", rseqc_regex(R"(Mapped reads:\s+(\d+))")},
      {"unique_reads", rseqc_regex(R"(Uniquely mapped reads:\s+(\d+))")},
      {"duplication_rate", rseqc_regex(R"(Duplication rate:\s+([\d.]+))")},
  }};
  for (const auto& [key, pattern] : patterns)
    if (const auto groups = pattern.captures(text)) record[key] = float_json(strict_float((*groups)[1]).value_or(0));
  if (!record.empty() && record.contains("total_records")) {
    const double unique = record.contains("unique_reads") && record["unique_reads"].is_number()
                              ? record["unique_reads"].get<double>()
                              : 0.0;
    const double total = record["total_records"].is_number() ? record["total_records"].get<double>() : NAN;
    record["unique_percent"] = float_json(unique / total * 100.0);
  }
}

// The script writes "Known Splicing Junctions:", "Partial Novel Splicing Events:" and so on: the
// words are matched in any letter case, "partial novel" with a blank or an underscore, so that its
// real reports give their counts; the key is the lower-case form (partial_novel_events).
void parse_junction_annotation(std::string_view text, Json& record) {
  static const core::Regex pattern =
      rseqc_regex(R"((?i)(known|partial[ _]novel|novel)\s+(splicing)\s+(junctions|events):\s+(\d+))");
  const auto key_word = [](std::string w) {
    for (char& c : w) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return w;
  };
  for (const auto& g : pattern.captures_all(text))
    if (const auto v = strict_float(g[4])) record[key_word(g[1]) + "_" + key_word(g[3])] = float_json(*v);
}

void parse_junction_saturation(std::string_view text, Json& record) {
  static const core::Regex pattern = rseqc_regex(R"((?m)^([xyzw])\s*=\s*c\(([\d,\s]+)\))");
  for (const auto& g : pattern.captures_all(text)) {
    const auto items = split_at(g[2], ',');
    for (std::size_t i = 0; i < items.size(); ++i)
      if (const auto v = strict_float(trim_unicode(items[i]))) record[g[1] + "_" + std::to_string(i)] = float_json(*v);
  }
}

// A label and its fraction are read within one line, the label's quotes left out of the key: the
// report's first line (no colon) ran into the next line's label, which put a line end into the
// key and so broke the raw-data file's header, and the two labels that name read layouts in
// quotes ("1++,1--,2+-,2-+") were never read, which left out the strandedness fractions.
void parse_infer_experiment(std::string_view text, Json& record) {
  static const core::Regex pattern = rseqc_regex(R"(([^\n:]+):[ \t]+([\d.]+))");
  for (const auto& g : pattern.captures_all(text)) {
    std::string label;
    for (const char c : g[1])
      if (c != '"' && c != '\'') label += c;
    if (const auto v = strict_float(g[2]); v && !trim_unicode(label).empty())
      record[key_text(label, false)] = float_json(*v);
  }
}

// One row of the table per line: a name and its numbers never run over a line end, so the table's
// header does not join the first row's name (which then took its tag count as its bases and the
// next row's first digit as its tags per kilobase), and the name keeps its apostrophe, so that the
// 5' and 3' UTR rows do not fall on one key.
void parse_read_distribution(std::string_view text, Json& record) {
  static const core::Regex pattern = rseqc_regex(R"(([\w \t/']+)[ \t]+([\d.]+)[ \t]+([\d.]+)[ \t]+([\d.]+))");
  for (const auto& g : pattern.captures_all(text)) {
    const std::string name = key_text(g[1], true);
    if (const auto v = strict_float(g[2])) record[name + "_bases"] = float_json(*v);
    if (const auto v = strict_float(g[4])) record[name + "_tags_kb"] = float_json(*v);
  }
}

Json rseqc_header(std::initializer_list<std::pair<const char*, Json>> entries) {
  Json out = Json::object();
  for (const auto& [k, v] : entries) out[k] = v;
  return out;
}

}  // namespace

RseqcModule::RseqcModule()
    : GroupGModule(BaseReportfoldModule("rseqc", "RSeQC", "rseqc", "https://rseqc.sourceforge.net/",
                                        "Evaluates high throughput RNA-seq data.", std::nullopt,
                                        "10.1093/bioinformatics/bts356")) {}

void RseqcModule::read_kind(const char* sp_key, SampleData& table, RseqcKind kind) {
  for (const Json& f : base.find_log_files(sp_key)) {
    const std::string text = text_member(f, "f");
    std::string s_name = base.clean_s_name(text_member(f, "s_name"), f);
    Json record = Json::object();
    switch (kind) {
      case RseqcKind::kTin: {
        const auto lines = text_lines(text);
        if (lines.size() < 2 || split_at(lines[1], '\t').size() < 3) continue;
        const std::string line(lines[1]);
        s_name = base.clean_s_name(std::string(split_at(line, '\t')[0]), f);
        parse_tin(line, record);
        break;
      }
      case RseqcKind::kBamStat:
        parse_bam_stat(text, record);
        break;
      case RseqcKind::kGeneBody:
        parse_gene_body(text, record);
        break;
      case RseqcKind::kInnerDistance:
        parse_inner_distance(text, record);
        break;
      case RseqcKind::kReadGc:
        parse_binned(text, record, false);
        break;
      case RseqcKind::kReadDups:
        parse_binned(text, record, true);
        break;
      case RseqcKind::kJunctionAnnotation:
        parse_junction_annotation(text, record);
        break;
      case RseqcKind::kJunctionSaturation:
        parse_junction_saturation(text, record);
        break;
      case RseqcKind::kInferExperiment:
        parse_infer_experiment(text, record);
        break;
      case RseqcKind::kReadDistribution:
        parse_read_distribution(text, record);
        break;
    }
    if (record.empty()) continue;
    base.add_data_source(f);
    table[s_name] = std::move(record);
  }
}

void RseqcModule::add_table(const SampleData& table, const char* name, const char* id, const char* description) {
  if (table.empty()) return;
  Section section(name, "rseqc", id, "rseqc");
  section.description = description;
  Json data = Json::object();
  for (const auto& [s_name, record] : table) data[s_name] = record;
  section.plot = plot_spec("table", "data", std::move(data),
                           Json{{"id", std::string(id) + "-table"}, {"title", std::string("RSeQC: ") + name}});
  base.add_section(std::move(section));
}

std::optional<std::string> RseqcModule::run() {
  read_kind("rseqc/bam_stat", bam_stat_data, RseqcKind::kBamStat);
  read_kind("rseqc/tin", tin_data, RseqcKind::kTin);
  read_kind("rseqc/gene_body_coverage", gene_body_coverage_data, RseqcKind::kGeneBody);
  read_kind("rseqc/inner_distance", inner_distance_data, RseqcKind::kInnerDistance);
  read_kind("rseqc/read_gc", read_gc_data, RseqcKind::kReadGc);
  // The built-in patterns find the tool's position-based duplication table under a key of its own;
  // a user's pattern under the module's key is read after it, so it wins for a sample of both.
  read_kind("rseqc/read_duplication_pos", read_dups_data, RseqcKind::kReadDups);
  read_kind("rseqc/read_duplication", read_dups_data, RseqcKind::kReadDups);
  read_kind("rseqc/junction_annotation", junction_annotation_data, RseqcKind::kJunctionAnnotation);
  read_kind("rseqc/junction_saturation", junction_saturation_data, RseqcKind::kJunctionSaturation);
  read_kind("rseqc/infer_experiment", infer_experiment_data, RseqcKind::kInferExperiment);
  read_kind("rseqc/read_distribution", read_distribution_data, RseqcKind::kReadDistribution);
  const std::array<std::pair<const SampleData*, const char*>, 10> raw{{
      {&bam_stat_data, "rseqc_bam_stat"},
      {&tin_data, "rseqc_tin"},
      {&gene_body_coverage_data, "rseqc_gene_body"},
      {&inner_distance_data, "rseqc_inner_distance"},
      {&read_gc_data, "rseqc_read_gc"},
      {&read_dups_data, "rseqc_read_dups"},
      {&junction_annotation_data, "rseqc_junction_annotation"},
      {&junction_saturation_data, "rseqc_junction_saturation"},
      {&infer_experiment_data, "rseqc_infer_experiment"},
      {&read_distribution_data, "rseqc_read_distribution"},
  }};
  std::size_t n = 0;
  for (const auto& [table, fn] : raw) n += table->size();
  if (n == 0) return "ModuleNoSamplesFound";
  kRseqcLog(LogLevel::Info, "Found " + std::to_string(n) + " rseqc reports");
  for (const auto& [table, fn] : raw)
    if (!table->empty()) save_sample_table(base, *table, fn);
  if (!bam_stat_data.empty())
    base.general_stats_addcols(sample_values(bam_stat_data),
                               {{"proper_pairs", rseqc_header({{"title", "Proper Pairs"},
                                                               {"description", "Proper-paired reads"},
                                                               {"scale", "Greens"},
                                                               {"format", "{:,.0f}"}})}});
  if (!tin_data.empty())
    base.general_stats_addcols(
        sample_values(tin_data),
        {{"TIN", rseqc_header({{"title", "TIN"},
                               {"description", "Transcript Integrity Number (median)"},
                               {"scale", "Greens"},
                               {"format", "{:,.1f}"}})},
         {"TIN_stdev", rseqc_header({{"title", "TIN stdev"},
                                     {"description", "Transcript Integrity Number standard deviation"},
                                     {"scale", "RdYlGn-rev"},
                                     {"format", "{:,.1f}"},
                                     {"hidden", true}})}});
  add_table(bam_stat_data, "Bam Stat", "rseqc-bam-stat", "BAM statistics from RSeQC bam_stat.py.");
  add_table(read_distribution_data, "Read Distribution", "rseqc-read-distribution",
            "RSeQC read_distribution.py results.");
  add_table(infer_experiment_data, "Infer Experiment", "rseqc-infer-experiment", "RSeQC infer_experiment.py results.");
  add_table(junction_annotation_data, "Junction Annotation", "rseqc-junction-annotation",
            "RSeQC junction_annotation.py results.");
  add_table(inner_distance_data, "Inner Distance", "rseqc-inner-distance", "RSeQC inner_distance.py results.");
  add_table(read_gc_data, "Read GC Content", "rseqc-read-gc", "RSeQC read_gc.py results.");
  add_table(read_dups_data, "Read Duplication", "rseqc-read-duplication", "RSeQC read_duplication.py results.");
  add_table(gene_body_coverage_data, "Gene Body Coverage", "rseqc-gene-body", "RSeQC gene_body_coverage.py results.");
  add_table(tin_data, "TIN", "rseqc-tin", "RSeQC TIN (Transcript Integrity Number) results.");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_rseqc() { return std::make_unique<RseqcModule>(); }

}  // namespace orvan::reportfold::modules
