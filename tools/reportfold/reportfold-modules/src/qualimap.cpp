// The alignment QC tool's result texts: BamQC genome results (sectioned label = value lines) and
// RNA-seq QC results (plain label = value lines) into one record per sample each, the version
// stamp of its HTML reports, and their tables, columns and sections.

#include <cstdlib>
#include <filesystem>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/modules/values.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Turns the tool's result texts into one numeric record per sample and publishes the BamQC and
// RNA-seq results separately. qualimap_key_values first cuts a text into labels and text values;
// qualimap_numerals then picks the labels named in the LabelPairs tables and converts them.
// read_bamqc and read_rnaseq store the records in bamqc_genome_results and rnaseq_genome_results,
// which the output methods read later. run() fixes the order: read, filter by the ignore lists,
// check that something is left, then write. A result is named after its bam file entry, a version
// after its report's folder.
const ModuleLog kQualimapLog("qualimap");
// The no-break space as its two UTF-8 bytes.
constexpr std::string_view kNbsp = "\xc2\xa0";

// The file name as a quoted literal, for messages.
std::string quoted(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

// The left side must match the label in the file exactly, case and brackets included; the right
// side is the record key that the columns below refer to. "number of mapped reads inside" is the
// exception: qualimap_key_values makes up that label to tell two equal ones apart.
const LabelPairs kBamqcInts = {
    {"number of reads", "total_reads"},
    {"number of mapped reads", "mapped_reads"},
    {"number of mapped reads inside", "regions_mapped_reads"},
    {"number of mapped bases", "mapped_bases"},
    {"number of mapped paired reads (both in pair)", "mapped_paired_reads"},
    {"number of sequenced bases", "sequenced_bases"},
    {"regions size", "regions_size"},
    {"number of N's", "ns"},
    {"number of duplicated reads (flagged)", "duplicated_reads_flagged"},
};
const LabelPairs kBamqcFloats = {
    {"mean insert size", "mean_insert_size"},
    {"median insert size", "median_insert_size"},
    {"mean mapping quality", "mean_mapping_quality"},
    {"mean coverageData", "mean_coverage"},
};
// Listed apart from the floats, but qualimap_numerals converts both lists in the same way. No
// scaling happens there; read_bamqc scales the error rate itself.
const LabelPairs kBamqcPercentages = {
    {"general error rate", "general_error_rate"},
    {"GC percentage", "gc_percentage"},
    {"duplication rate", "duplication_rate"},
};
// The first two labels share the key reads_aligned, so the "Aligned" column is filled whether the
// file counts pairs or reads.
const LabelPairs kRnaseqInts = {
    {"read pairs aligned", "reads_aligned"},
    {"reads aligned", "reads_aligned"},
    {"total alignments", "total_alignments"},
    {"non-unique alignments", "non_unique_alignments"},
    {"aligned to genes", "reads_aligned_genes"},
    {"ambiguous alignments", "ambiguous_alignments"},
    {"not aligned", "not_aligned"},
    {"exonic", "reads_aligned_exonic"},
    {"intronic", "reads_aligned_intronic"},
    {"intergenic", "reads_aligned_intergenic"},
    {"overlapping exon", "reads_aligned_overlapping_exon"},
};
const LabelPairs kRnaseqPercentages = {
    {"5' bias", "5_bias"},
    {"3' bias", "3_bias"},
    {"5'-3' bias", "5_3_bias"},
    {"SSP estimation (fwd/rev)", "ssp_estimation"},
};

// An optional "-", then digits with at most one ".", at least one digit.
std::optional<double> plain_decimal(const std::string& text) {
  // A sign counts only in front: the scan starts behind it, so "1-4" is refused at the second
  // character.
  std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
  bool digit = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digit = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // Stops "", "-" and ".", which pass the loop without a digit.
  if (!digit) return std::nullopt;
  // The scan has admitted only plain decimals, so strtod never sees an exponent, a hexadecimal
  // number or a word such as "inf".
  return std::strtod(text.c_str(), nullptr);
}

// Builds a column's settings as a JSON object; a key given twice keeps its last value.
Json header(std::initializer_list<std::pair<const char*, Json>> entries) {
  Json h = Json::object();
  for (const auto& [key, value] : entries) h[key] = value;
  return h;
}

// Each row gives the three leading arguments of Section in order, then the description. All four
// are plain strings, so the compiler does not notice two that are swapped.
void add_plain_sections(BaseReportfoldModule& base, std::initializer_list<std::array<const char*, 4>> sections) {
  for (const auto& s : sections) {
    Section section(s[0], s[1], s[2], "qualimap");
    section.description = s[3];
    base.add_section(std::move(section));
  }
}

}  // namespace

// Returns the values as text, keyed by label alone, so a label that occurs again replaces the
// earlier value. In Sectioned mode lines ahead of the first section marker are skipped; in Plain
// mode any line with an equals sign counts.
std::unordered_map<std::string, std::string> qualimap_key_values(std::string_view text, KeyValueMode mode) {
  static const core::Regex kNumber = *core::Regex::compile(R"(\s+[\d,\.\xa0]+\s+)");
  std::unordered_map<std::string, std::string> labels;
  std::optional<std::string> section;
  for (std::string_view line : text_lines(text)) {
    if (mode == KeyValueMode::Sectioned) {
      if (line.size() >= 7 && line.substr(0, 7) == ">>>>>>>") {
        // The name starts after the seven marker characters and one separator: ">>>>>>> Globals
        // inside" gives "Globals inside". A marker with nothing behind it opens a section with an
        // empty name, which still lets the following lines through.
        section = std::string(line.size() > 8 ? line.substr(8) : std::string_view());
        continue;
      }
      if (!section) continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string label(trim_unicode(line.substr(0, eq)));
    const std::string_view raw = line.substr(eq + 1);
    // Only the first number that stands between white space is kept. From " 1,234 / 56.2%" that
    // leaves "1,234"; without this step qualimap_numerals would run the digits of both numbers
    // together into 1234562. Without such a number, as in a path or a number that ends the line,
    // the whole right side is the value.
    const std::optional<std::string> number = kNumber.first_match(raw);
    std::string value(trim_unicode(number ? std::string_view(*number) : raw));
    // No-break spaces may group the digits of a number, so they are erased rather than replaced by
    // a blank.
    for (std::size_t at; (at = value.find(kNbsp)) != std::string::npos;) value.erase(at, kNbsp.size());
    // The same label stands for the whole genome in one section and for the target regions in this
    // one. Without the new label the regional count would share the other's entry, and the share
    // on target could not be computed.
    if (mode == KeyValueMode::Sectioned && section == "Globals inside" && label == "number of mapped reads")
      label = "number of mapped reads inside";
    labels[std::move(label)] = std::move(value);
  }
  return labels;
}

// Labels that are missing or do not convert leave their key out of the record instead of setting
// it to 0. Callers therefore have to test for a key before using it.
SampleData::mapped_type qualimap_numerals(const std::unordered_map<std::string, std::string>& labels,
                                          const LabelPairs& ints, const LabelPairs& floats,
                                          const LabelPairs& percentages) {
  Json out = Json::object();
  for (const auto& [label, key] : ints) {
    const auto it = labels.find(label);
    if (it == labels.end()) continue;
    // Everything but digits is dropped, so grouping does not matter: "45,678,901" becomes
    // 45678901.
    std::string digits;
    for (char c : it->second)
      if (c >= '0' && c <= '9') digits += c;
    if (auto n = strict_int(digits)) out[key] = *n;
  }
  for (const LabelPairs* pairs : {&floats, &percentages}) {
    for (const auto& [label, key] : *pairs) {
      const auto it = labels.find(label);
      if (it == labels.end()) continue;
      std::string kept;
      for (char c : it->second) {
        // The comma counts as a decimal sign here, unlike in the integer loop above: "12,5%" is
        // kept as "12.5". Units and percent signs fall away.
        if (c == ',') c = '.';
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') kept += c;
      }
      // The filter lets signs and points through wherever they stand, so plain_decimal has the
      // last word: "1.2.3" is refused and its key left out.
      if (auto x = plain_decimal(kept)) out[key] = *x;
    }
  }
  return out;
}

// Takes the digits and points after the "QualiMap v." stamp: "QualiMap v.2.2.1" gives "2.2.1".
// Nothing is returned for a page without the stamp.
std::optional<std::string> qualimap_version(const Json& f) {
  static const core::Regex kVersion = *core::Regex::compile(R"(QualiMap v\.([\d\.]+))");
  auto m = kVersion.captures(text_entry(f, "f"));
  if (!m) return std::nullopt;
  return (*m)[1];
}

QualimapModule::QualimapModule()
    : GroupEModule(BaseReportfoldModule("qualimap", "QualiMap", "qualimap", "http://qualimap.conesalab.org/",
                                        "Quality control of alignment data and its derivatives like feature counts.")
                       .with_doi({"10.1093/bioinformatics/btv566", "10.1093/bioinformatics/bts503"})) {}

// Names the sample after the folder above the one that holds the file: for the root
// "/runs/s1/report" the parent is "/runs/s1" and the name "s1".
std::string QualimapModule::get_s_name(const Json& f) const {
  const std::string root = text_entry(f, "root");
  const std::filesystem::path parent = std::filesystem::path(root).parent_path();
  const std::filesystem::path last = parent.filename();
  // Some roots have no usable folder above them: "report" has an empty parent, "/report" has "/",
  // and "../report" has "..". In these cases the whole root is passed on as the name.
  const bool normal = !last.empty() && last != "." && last != ".." && parent.has_relative_path();
  return base.clean_s_name(normal ? last.string() : root, f);
}

// Stores one record per genome results file; a file without a "bam file" entry is logged and
// skipped, since it has no sample name. A later file for the same name replaces the whole record,
// not single fields.
void QualimapModule::read_bamqc() {
  for (const Json& f : base.find_log_files("qualimap/bamqc/genome_results")) {
    const auto labels = qualimap_key_values(text_entry(f, "f"), KeyValueMode::Sectioned);
    const auto bam = labels.find("bam file");
    if (bam == labels.end()) {
      kQualimapLog(LogLevel::Debug,
                   "Couldn't find an input filename in genome_results file " + quoted(text_entry(f, "fn")));
      continue;
    }
    const std::string s_name = base.clean_s_name(bam->second, f);
    if (bamqc_genome_results.count(s_name))
      kQualimapLog(LogLevel::Debug, "Duplicate genome results sample name found! Overwriting: " + s_name);
    Json record = qualimap_numerals(labels, kBamqcInts, kBamqcFloats, kBamqcPercentages);
    // The file gives a fraction, while the column shows a percentage from 0 to 100: 0.02 becomes
    // 2.
    if (record.contains("general_error_rate"))
      record["general_error_rate"] = record["general_error_rate"].get<double>() * 100.0;
    // Both counts must be there and the total above 0, which also rules out a division by zero.
    // 900 mapped of 1000 reads give 90.
    if (record.contains("mapped_reads") && record.contains("total_reads") && record["total_reads"].get<double>() > 0)
      record["percentage_aligned"] = record["mapped_reads"].get<double>() / record["total_reads"].get<double>() * 100.0;
    // The base is the mapped reads, not all reads: 450 reads inside the regions of 900 mapped give
    // 50, whatever the total.
    if (record.contains("regions_mapped_reads") && record.contains("mapped_reads") &&
        record["mapped_reads"].get<double>() > 0)
      record["percentage_aligned_on_target"] =
          record["regions_mapped_reads"].get<double>() / record["mapped_reads"].get<double>() * 100.0;
    base.add_data_source(f);
    base.note_record(bamqc_genome_results, s_name, f);
    bamqc_genome_results[s_name] = std::move(record);
  }
}

// Follows the same path as read_bamqc, but in Plain mode, so section markers play no part and
// labels are taken from the whole file.
void QualimapModule::read_rnaseq() {
  for (const Json& f : base.find_log_files("qualimap/rnaseq/rnaseq_results")) {
    const auto labels = qualimap_key_values(text_entry(f, "f"), KeyValueMode::Plain);
    const auto bam = labels.find("bam file");
    if (bam == labels.end()) {
      kQualimapLog(LogLevel::Debug,
                   "Couldn't find an input filename in rnaseq results file " + quoted(text_entry(f, "fn")));
      continue;
    }
    const std::string s_name = base.clean_s_name(bam->second, f);
    if (rnaseq_genome_results.count(s_name))
      kQualimapLog(LogLevel::Debug, "Duplicate rnaseq results sample name found! Overwriting: " + s_name);
    // The empty list stands for the floats; the bias values come in through the last list.
    Json record = qualimap_numerals(labels, kRnaseqInts, {}, kRnaseqPercentages);
    // A file without a usable number is passed over before anything is stored, so an earlier
    // record of that name stays.
    if (record.empty()) continue;
    base.add_data_source(f);
    base.note_record(rnaseq_genome_results, s_name, f);
    rnaseq_genome_results[s_name] = std::move(record);
  }
}

// The HTML pages are searched for the version only, so the sample name comes from the folder
// through get_s_name and not from a bam file entry.
void QualimapModule::read_versions(const std::string& sp_key) {
  for (const Json& f : base.find_log_files(sp_key))
    if (auto version = qualimap_version(f)) base.add_software_version(*version, get_s_name(f));
}

// The map keys must be keys of the records. The two percentage_aligned columns depend on the
// shares that read_bamqc computes; the others come straight from the BamQC label tables.
void QualimapModule::bamqc_general_stats() const {
  std::map<std::string, Json> headers;
  headers["duplication_rate"] =
      header({{"title", "Dup rate"}, {"description", "Duplication rate"}, {"suffix", "%"}, {"scale", "RdYlGn"}});
  headers["general_error_rate"] = header({{"title", "Error rate"},
                                          {"description", "Alignment error rate"},
                                          {"max", 100},
                                          {"min", 0},
                                          {"suffix", "%"},
                                          {"scale", "OrRd"},
                                          {"format", "{0:.2f}"},
                                          {"hidden", true}});
  headers["mapped_reads"] = header({{"title", "Aligned"},
                                    {"description", "Number of mapped reads"},
                                    {"scale", "RdYlGn"},
                                    {"shared_key", "read_count"},
                                    {"hidden", true}});
  headers["mean_coverage"] =
      header({{"title", "Mean cov"}, {"description", "Mean coverage"}, {"min", 0}, {"suffix", "X"}, {"scale", "BuPu"}});
  headers["median_insert_size"] = header({{"title", "Ins. size"},
                                          {"description", "Median insert size"},
                                          {"min", 0},
                                          {"scale", "PuOr"},
                                          {"format", "{:,.0f}"}});
  headers["percentage_aligned"] = header({{"title", "% Aligned"},
                                          {"description", "% mapped reads"},
                                          {"max", 100},
                                          {"min", 0},
                                          {"suffix", "%"},
                                          {"scale", "YlGn"}});
  headers["percentage_aligned_on_target"] = header({{"title", "% On target"},
                                                    {"description", "% mapped reads on target region"},
                                                    {"max", 100},
                                                    {"min", 0},
                                                    {"suffix", "%"},
                                                    {"scale", "YlGn"}});
  // Carries the same shared_key as the mapped reads and as the aligned reads of the RNA-seq
  // columns, so a change to that name has to be made in all of them.
  headers["total_reads"] = header({{"title", "Total reads"},
                                   {"description", "Number of reads"},
                                   {"scale", "Blues"},
                                   {"shared_key", "read_count"},
                                   {"hidden", true}});
  base.general_stats_addcols(sample_values(bamqc_genome_results), std::move(headers));
}

// run() calls this only with at least one record left after filtering, so there is no check for an
// empty result here.
void QualimapModule::bamqc_outputs() {
  report::save_raw_data("qualimap", "main", "reportfold_qualimap_bamqc_genome_results",
                        report::ModuleRawData::from(bamqc_genome_results));
  bamqc_general_stats();
  add_plain_sections(
      base, {{"Coverage histogram", "qualimap-coverage-histogram", "qualimap_coverage_histogram",
              "Distribution of the number of locations in the reference genome with a given depth of coverage."},
             {"Cumulative genome coverage", "qualimap-cumulative-genome-fraction-coverage", "qualimap_genome_fraction",
              "Percentage of the reference genome with at least the given depth of coverage."},
             {"Insert size histogram", "qualimap-insert-size-histogram", "qualimap_insert_size",
              "Distribution of estimated insert sizes of mapped reads."},
             {"GC content distribution", "qualimap-gc-distribution", "qualimap_gc_content",
              "GC content distribution of mapped reads."}});
}

void QualimapModule::rnaseq_outputs() {
  report::save_raw_data("qualimap", "main", "qualimap_rnaseq_genome_results",
                        report::ModuleRawData::from(rnaseq_genome_results));
  std::map<std::string, Json> headers;
  headers["5_3_bias"] = header({{"title", "5'-3' bias"}, {"format", "{:,.2f}"}});
  headers["reads_aligned"] = header({{"title", "Aligned"},
                                     {"description", "Reads Aligned"},
                                     {"min", 0},
                                     {"scale", "RdBu"},
                                     {"shared_key", "read_count"}});
  // Each row holds a record key, the column title and its description; the loop below gives the
  // three columns identical settings otherwise.
  const std::array<std::array<const char*, 3>, 3> regions{{
      {"reads_aligned_exonic", "Exonic", "Reads aligned to exonic regions"},
      {"reads_aligned_intronic", "Intronic", "Reads aligned to intronic regions"},
      {"reads_aligned_intergenic", "Intergenic", "Reads aligned to intergenic regions"},
  }};
  for (const auto& [key, title, description] : regions)
    headers[key] = header({{"title", title},
                           {"description", description},
                           {"min", 0},
                           {"scale", "PuBu"},
                           {"shared_key", "read_count"},
                           {"hidden", true}});
  base.general_stats_addcols(sample_values(rnaseq_genome_results), std::move(headers));
  add_plain_sections(base,
                     {{"Genomic origin of reads", "qualimap-reads-genomic-origin", "qualimap_genomic_origin",
                       "Classification of mapped reads as originating in exonic, intronic or intergenic "
                       "regions. These can be displayed as either the number or percentage of mapped reads."},
                      {"Gene Coverage Profile", "qualimap-genome-fraction-coverage", "qualimap_gene_coverage_profile",
                       "Mean distribution of coverage depth across the length of all mapped transcripts."}});
}

// The two kinds of result are independent: either one alone is enough for a report, and the module
// gives up only when both are empty.
std::optional<std::string> QualimapModule::run() {
  read_bamqc();
  read_versions("qualimap/bamqc/html");
  // Must come before the emptiness check and the outputs, which would otherwise count and show
  // ignored samples.
  bamqc_genome_results = base.ignore_samples(std::move(bamqc_genome_results));
  read_rnaseq();
  read_versions("qualimap/rnaseq/html");
  rnaseq_genome_results = base.ignore_samples(std::move(rnaseq_genome_results));
  if (bamqc_genome_results.empty() && rnaseq_genome_results.empty()) return "ModuleNoSamplesFound";
  // The sum counts reports, not samples: a sample with both a BamQC and an RNA-seq result adds 2.
  kQualimapLog(LogLevel::Info, "Found " + std::to_string(bamqc_genome_results.size() + rnaseq_genome_results.size()) +
                                   " qualimap reports");
  if (!bamqc_genome_results.empty()) bamqc_outputs();
  if (!rnaseq_genome_results.empty()) rnaseq_outputs();
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_qualimap() { return std::make_unique<QualimapModule>(); }

}  // namespace orvan::reportfold::modules
