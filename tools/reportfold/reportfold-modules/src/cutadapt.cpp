// The adapter trimmer's reports: the plain-text report it prints (several may follow one another
// in a file) and its JSON report, read into one record per sample and the trimmed-length counts;
// then the trimmed share, the reads removed for no counted reason, and the module's outputs.

#include <algorithm>
#include <array>
#include <vector>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_d.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/modules/values.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads trimming reports into one record per sample and into length counts nested by adapter end,
// plot name and length, then derives values and builds the page's sections. run() sends each file
// to parse_json or parse_log by the ending of its name. Both store records through store_record,
// which also clears what an earlier record of that name put in the plots, and both reach the
// length counts through series(). For one report store_record must therefore come before series(),
// or its own counts would be wiped. derive_values runs before the sections because the
// filtered-reads plot uses a value it adds.
const ModuleLog kCutadaptLog("cutadapt");

// Pairs the key a number gets in the record with the expression that finds it in a single line of
// the log.
struct CountRow {
  const char* key;
  const char* expression;
};

// Rows of the newer and of the older report layout; group 1 is the number.
constexpr std::array<CountRow, 16> kRows17{{
    {"bp_processed", R"(Total basepairs processed:\s*([\d,]+) bp)"},
    {"bp_written", R"(Total written \(filtered\):\s*([\d,]+) bp)"},
    {"quality_trimmed", R"(Quality-trimmed:\s*([\d,]+) bp)"},
    {"r_processed", R"(Total reads processed:\s*([\d,]+))"},
    {"pairs_processed", R"(Total read pairs processed:\s*([\d,]+))"},
    {"r_with_adapters", R"(Reads with adapters:\s*([\d,]+))"},
    {"r1_with_adapters", R"(Read 1 with adapter:\s*([\d,]+))"},
    {"r2_with_adapters", R"(Read 2 with adapter:\s*([\d,]+))"},
    {"r_too_short", R"(Reads that were too short:\s*([\d,]+))"},
    {"pairs_too_short", R"(Pairs that were too short:\s*([\d,]+))"},
    {"r_too_long", R"(Reads that were too long:\s*([\d,]+))"},
    {"pairs_too_long", R"(Pairs that were too long:\s*([\d,]+))"},
    {"r_too_many_N", R"(Reads with too many N:\s*([\d,]+))"},
    {"pairs_too_many_N", R"(Pairs with too many N:\s*([\d,]+))"},
    {"r_written", R"(Reads written \(passing filters\):\s*([\d,]+))"},
    {"pairs_written", R"(Pairs written \(passing filters\):\s*([\d,]+))"},
}};
// This layout gives trimmed bases where the newer one gives written bases, which is why
// derive_values has two formulas for the trimmed share.
constexpr std::array<CountRow, 7> kRows16{{
    {"r_processed", R"(Processed reads:\s*([\d,]+))"},
    {"bp_processed", R"(Processed bases:\s*([\d,]+) bp)"},
    {"r_trimmed", R"(Trimmed reads:\s*([\d,]+))"},
    {"quality_trimmed", R"(Quality-trimmed:\s*([\d,]+) bp)"},
    {"bp_trimmed", R"(Trimmed bases:\s*([\d,]+) bp)"},
    {"too_short", R"(Too short reads:\s*([\d,]+))"},
    {"too_long", R"(Too long reads:\s*([\d,]+))"},
}};

// A CountRow with its expression already compiled, so that parse_log can try the rows on each line
// without compiling them again.
struct CompiledRow {
  const char* key;
  core::Regex re;
};

template <std::size_t N>
std::vector<CompiledRow> compile_rows(const std::array<CountRow, N>& rows) {
  std::vector<CompiledRow> out;
  // The result of compile is dereferenced unchecked, so each row added to the tables must hold an
  // expression that compiles.
  for (const CountRow& row : rows) out.push_back({row.key, *core::Regex::compile(row.expression)});
  return out;
}

// All expressions parse_log needs, built together by the member initialisers. Those below the two
// row tables find the version in a header line and the adapter end, a single digit, in the lines
// that describe an adapter.
struct Expressions {
  std::vector<CompiledRow> rows17 = compile_rows(kRows17);
  std::vector<CompiledRow> rows16 = compile_rows(kRows16);
  core::Regex header17 = *core::Regex::compile(R"(This is cutadapt ([\d\.]+))");
  core::Regex header16 = *core::Regex::compile(R"(cutadapt version ([\d\.]+))");
  core::Regex end_type = *core::Regex::compile(R"(Type: regular (\d)')");
  // Takes the digit before the quote: "5' end" gives "5".
  core::Regex end_overview = *core::Regex::compile(R"((\d)' end)");
  // An adapter of either end names its two tables "(5')" and "(3' or within)".
  core::Regex end_overview_short = *core::Regex::compile(R"(\((\d)')");
};

const Expressions& expressions() {
  // Built on the first call and shared by later ones; the language makes the initialisation of a
  // local static safe across threads.
  static const Expressions kExpressions;
  return kExpressions;
}

// Options whose value is an output file name, not a read file.
bool takes_output_file(std::string_view word) {
  // These match an option that stands as a word of its own, with the file name in the next word. A
  // joined form such as "--output=x.fastq" is one word starting with a dash, which parse_log skips
  // for that reason.
  static constexpr std::array<std::string_view, 13> kOptions{"-o",
                                                             "-p",
                                                             "-r",
                                                             "--json",
                                                             "--output",
                                                             "--rest-file",
                                                             "--info-file",
                                                             "--paired-output",
                                                             "--wildcard-file",
                                                             "--too-long-output",
                                                             "--too-short-output",
                                                             "--untrimmed-output",
                                                             "--untrimmed-paired-output"};
  return std::find(kOptions.begin(), kOptions.end(), word) != kOptions.end();
}

bool ends_with(std::string_view text, std::string_view suffix) {
  // The size test has to come first: the subtraction is unsigned and would wrap round for a suffix
  // longer than the text.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool is_read_file(std::string_view word) {
  // Judged by the ending alone and sensitive to case: "s1.fastq.gz" passes through ".gz".
  return ends_with(word, ".fastq") || ends_with(word, ".fq") || ends_with(word, ".gz") || ends_with(word, ".dat");
}

// A count with its thousands separators dropped, or nothing when it does not read.
std::optional<std::int64_t> count_without_commas(std::string text) {
  // remove shifts the kept characters forward and erase cuts off the rest, so "1,234,567" becomes
  // "1234567" before it is read.
  text.erase(std::remove(text.begin(), text.end(), ','), text.end());
  return strict_int(text);
}

// A row of the table of removed sequences: its length and its count, both whole numbers.
std::optional<std::pair<std::int64_t, std::int64_t>> trimmed_length_row(std::string_view line) {
  const std::vector<std::string_view> cells = split_words(line);
  // Cells after the second are ignored. A blank line fails here and a line of words fails the
  // number test below; either way the empty result tells parse_log that the table is over.
  if (cells.size() < 2) return std::nullopt;
  const auto len = strict_int(cells[0]);
  const auto count = strict_int(cells[1]);
  if (!len || !count) return std::nullopt;
  return std::pair{*len, *count};
}

// Keeps a missing or non-numeric value apart from a real zero, so that each caller can decide
// between skipping it and using a default.
std::optional<double> numeric(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

CutadaptModule::CutadaptModule()
    : GroupEModule(BaseReportfoldModule(
          "cutadapt", "Cutadapt", "cutadapt", "https://cutadapt.readthedocs.io/",
          "Finds and removes adapter sequences, primers, poly-A tails, and other types of unwanted sequences.",
          std::nullopt, "10.14806/ej.17.1.200")) {}

// Walks the text line by line and carries state from one to the next: sample, version, layout,
// adapter end, title and the open length table. A header line clears the sample name, and the
// command line after it sets the next one, which is how several reports in one text reach separate
// records.
void CutadaptModule::parse_log(const Json& f) {
  const Expressions& ex = expressions();
  const std::string text = text_entry(f, "f");
  std::optional<std::string> s_name;
  std::optional<std::string> version;
  // The newer layout is assumed until a header line names the older one.
  bool set17 = true;
  std::string end = "default";
  std::optional<std::string> title;
  // The lengths of the table of removed sequences being read, while its rows go on.
  std::unordered_map<std::int64_t, std::int64_t>* lengths = nullptr;
  constexpr std::string_view kCommandLine = "Command line parameters: ";
  for (std::string_view line : text_lines(text)) {
    if (lengths) {
      if (const auto row = trimmed_length_row(line)) {
        // A length not seen before starts at zero, so the row "20 1500" adds 1500 to whatever the
        // series already holds for length 20.
        std::int64_t& held = (*lengths)[row->first];
        held = add_count(held, row->second);
        // A table row is used up here and is not tried against the headings and count rows below.
        continue;
      }
      // The pointer is dropped before this line is looked at further, because store_record below
      // may erase the map it points to.
      lengths = nullptr;
    }
    if (line.find("This is cutadapt") != std::string_view::npos ||
        line.find("cutadapt version") != std::string_view::npos) {
      // A new report starts here. Without these resets its first lines would be counted for the
      // sample of the report before it, with that report's version and adapter end.
      s_name.reset();
      version.reset();
      end = "default";
      // The version's group also decides the row table: a match here selects rows17, a match of
      // header16 selects rows16.
      if (auto m = ex.header17.captures(line)) {
        version = (*m)[1];
        set17 = true;
      }
      if (auto m = ex.header16.captures(line)) {
        version = (*m)[1];
        set17 = false;
      }
    }
    if (line.substr(0, kCommandLine.size()) == kCommandLine) {
      const std::vector<std::string_view> words = split_words(line.substr(kCommandLine.size()));
      std::string kept;
      for (std::size_t i = 0; i < words.size(); ++i) {
        // Keeps the input read files. In "-a ACGT -o out.fastq in_1.fastq in_2.fastq" the options
        // go by their dash, "ACGT" by its ending and "out.fastq" because it follows "-o", which
        // leaves "in_1.fastq in_2.fastq" as the text for the name.
        if (words[i].front() == '-' || (i > 0 && takes_output_file(words[i - 1])) || !is_read_file(words[i])) continue;
        if (!kept.empty()) kept += ' ';
        kept += words[i];
      }
      // When the command line shows no read file, the name that came with the file is used. If
      // that is missing too, the sample stays unset and the lines up to the next command line add
      // no counts.
      if (!kept.empty()) {
        s_name = base.clean_s_name(kept, f);
      } else if (const Json* found = string_member(f, "s_name")) {
        s_name = found->get<std::string>();
      } else {
        s_name.reset();
      }
      if (s_name) {
        if (sample_data.count(*s_name))
          kCutadaptLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + *s_name);
        // The record is stored at the command line, before any count is read, so the counts that
        // follow fill a fresh record and do not mix with those of an earlier report.
        Json record = Json::object();
        if (version) record["cutadapt_version"] = *version;
        store_record(*s_name, std::move(record), f);
      }
    }
    // Header and command lines have been handled by now; what remains needs a sample to belong to.
    if (!s_name) continue;
    if (version) base.add_software_version(*version, *s_name);
    base.add_data_source(f);
    // Looked up again for each line, since the name can change within the text.
    Json& record = sample_data[*s_name];
    // For example, "Total reads processed: 1,234,567" stores 1234567 under "r_processed". A number
    // that does not read leaves the key as it was.
    for (const CompiledRow& row : set17 ? ex.rows17 : ex.rows16) {
      if (auto m = row.re.captures(line))
        if (auto n = count_without_commas((*m)[1])) record[row.key] = *n;
    }
    // The line "=== Adapter 1 ===" gives the title "Adapter 1": the outer trim removes spaces
    // beside the equals signs. The title later becomes part of the plot name, which keeps the
    // adapters of one sample in separate series.
    if (line.find("===") != std::string_view::npos) title = std::string(trim(strip_both(trim(line), '=')));
    if (auto m = ex.end_type.captures(line)) end = (*m)[1];
    if (line.find("Overview of removed sequences") != std::string_view::npos) {
      if (auto m = ex.end_overview.captures(line)) {
        end = (*m)[1];
      } else if (auto short_form = ex.end_overview_short.captures(line)) {
        end = (*short_form)[1];
      }
      // The bare index creates the entry for this end even if no rows follow, so that "5" or "3"
      // can have a section without a plot. run() removes such an entry for "default".
      trimmed_length_counts[end];
    }
    // The table's rows follow its heading up to the blank line that ends it: a length, the reads
    // trimmed by that many bases, then the expected count, the errors allowed and their counts. A
    // later report of the sample replaced its record and with it the earlier report's tables; a
    // second table of one end in this report adds to the first.
    if (line.find("length") != std::string_view::npos && line.find("count") != std::string_view::npos &&
        line.find("expect") != std::string_view::npos)
      lengths = &series(*s_name, end, title ? *s_name + " - " + *title : *s_name);
  }
}

// Handles a report whose whole text is one JSON document for one sample: first the name, then the
// record, then the length counts. Members that are absent or of another type are passed over.
void CutadaptModule::parse_json(const Json& f) {
  Json doc;
  try {
    doc = parse_log_json(text_entry(f, "f"));
  } catch (const Json::exception& e) {
    // A text that does not parse costs only its own report: the method returns before touching any
    // state, and run() goes on to the next file.
    kCutadaptLog(LogLevel::Debug, std::string("Could not parse cutadapt JSON: ") + e.what());
    return;
  }
  if (!doc.is_object()) return;
  const Json* version_member = string_member(doc, "cutadapt_version");
  const std::string version = version_member ? version_member->get<std::string>() : "unknown";
  std::string stem = text_entry(f, "fn");
  // The file name without its ending, "s1" for "s1.json", is the fallback when the report lists no
  // input path.
  if (ends_with(stem, ".json")) stem.resize(stem.size() - 5);
  std::string paths;
  if (const Json* input = object_member(doc, "input")) {
    for (const auto& [key, value] : input->items()) {
      // Takes the string members whose key starts with "path" and joins them with spaces, as
      // parse_log joins read files. A null second path, as in a single-end report, is skipped by
      // the type test.
      if (key.rfind("path", 0) != 0 || !value.is_string() || value.get<std::string>().empty()) continue;
      if (!paths.empty()) paths += ' ';
      paths += value.get<std::string>();
    }
  }
  const std::string s_name = base.clean_s_name(paths.empty() ? stem : paths, f);
  if (sample_data.count(s_name)) kCutadaptLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.add_software_version(version, s_name);
  base.add_data_source(f);

  Json record = Json::object();
  record["cutadapt_version"] = version;
  // Each row is a path into the document followed by the record key. The third name is null where
  // the number lies directly under the first member.
  static constexpr std::array<std::array<const char*, 4>, 10> kMembers{{
      {"basepair_counts", "input", nullptr, "bp_processed"},
      {"basepair_counts", "output", nullptr, "bp_written"},
      {"basepair_counts", "quality_trimmed", nullptr, "quality_trimmed"},
      {"read_counts", "input", nullptr, "r_processed"},
      {"read_counts", "read1_with_adapter", nullptr, "r1_with_adapters"},
      {"read_counts", "read2_with_adapter", nullptr, "r2_with_adapters"},
      {"read_counts", "filtered", "too_short", "r_too_short"},
      {"read_counts", "filtered", "too_long", "r_too_long"},
      {"read_counts", "filtered", "too_many_n", "r_too_many_N"},
      {"read_counts", "output", nullptr, "r_written"},
  }};
  for (const auto& m : kMembers) {
    const Json* parent = object_member(doc, m[0]);
    if (!parent) continue;
    // With a third name the search goes one object deeper: "too_short" is read from "filtered"
    // inside "read_counts" and stored as "r_too_short".
    if (m[2]) parent = object_member(*parent, m[1]);
    if (!parent) continue;
    if (auto n = json_int(*parent, m[2] ? m[2] : m[1])) record[m[3]] = *n;
  }
  // Has to come before the loops below, because it removes the sample's existing series from the
  // plots.
  store_record(s_name, std::move(record), f);

  // Both reads go into one series per end, named by the sample alone: 100 reads of length 20 in
  // read1 and 40 in read2 give 140 under that end.
  for (const auto& [end_key, label] : {std::pair{"five_prime_end", "5"}, std::pair{"three_prime_end", "3"}}) {
    for (const char* read : {"read1", "read2"}) {
      const Json* adapters = array_member(doc, std::string("adapters_") + read);
      if (!adapters) continue;
      for (const Json& adapter : *adapters) {
        const Json* end = object_member(adapter, end_key);
        const Json* rows = end ? array_member(*end, "trimmed_lengths") : nullptr;
        if (!rows) continue;
        for (const Json& row : *rows) {
          const auto len = json_int(row, "len");
          if (!len) continue;
          std::int64_t count = 0;
          if (const Json* counts = array_member(row, "counts"); counts && !counts->empty()) {
            const Json& first = counts->front();
            // An unsigned number above INT64_MAX would not fit the signed count, so it is left at
            // zero, as is a value that is not an integer.
            if (first.is_number_integer() &&
                (first.is_number_unsigned() ? first.get<std::uint64_t>() <= INT64_MAX : true))
              count = first.get<std::int64_t>();
          }
          std::int64_t& held = series(s_name, label, s_name)[*len];
          held = add_count(held, count);
        }
      }
    }
  }
}

// Both parsers replace a sample's record through this method, so that record and plots change
// together. note_record comes first, while the earlier record can still be seen.
void CutadaptModule::store_record(const std::string& s_name, Json record, const Json& f) {
  base.note_record(sample_data, s_name, f);
  sample_data[s_name] = std::move(record);
  // The record that gives way leaves every plot as it leaves the table.
  if (const auto given = series_of_.find(s_name); given != series_of_.end()) {
    // The plot name is kept beside the end label because it may carry an adapter title, as in "s1
    // - Adapter 1", and cannot be worked out from the sample name.
    for (const auto& [label, plot_name] : given->second) {
      const auto entry = trimmed_length_counts.find(label);
      if (entry == trimmed_length_counts.end()) continue;
      entry->second.erase(plot_name);
      // An end left without plots loses its entry, or it would still get an empty section.
      if (entry->second.empty()) trimmed_length_counts.erase(entry);
    }
    series_of_.erase(given);
  }
}

std::unordered_map<std::int64_t, std::int64_t>& CutadaptModule::series(const std::string& s_name,
                                                                       const std::string& label,
                                                                       const std::string& plot_name) {
  // The series is registered under its sample before it is handed out, since store_record can
  // remove only what series_of_ lists. Counts added by another route would outlive their record.
  series_of_[s_name].emplace(label, plot_name);
  return trimmed_length_counts[label][plot_name];
}

void CutadaptModule::derive_values() {
  for (auto& [s_name, record] : sample_data) {
    // The test for more than zero guards the divisions below; a sample without processed bases
    // gets no percentage.
    if (const auto processed = numeric(record, "bp_processed"); processed && *processed > 0) {
      if (const auto written = numeric(record, "bp_written")) {
        // With 1000 bases processed and 900 written this gives 10. Written bases are preferred
        // when the record has them.
        record["percent_trimmed"] = (*processed - *written) / *processed * 100.0;
      } else if (const auto trimmed = numeric(record, "bp_trimmed")) {
        // The older layout's way: 80 bases trimmed for adapters and 20 for quality out of 1000
        // also give 10. A missing quality count adds nothing.
        record["percent_trimmed"] = (*trimmed + numeric(record, "quality_trimmed").value_or(0.0)) / *processed * 100.0;
      }
    }
    if (const auto processed = numeric(record, "r_processed")) {
      double left = *processed;
      for (const char* key : {"r_too_short", "r_too_long", "r_too_many_N", "r_written"})
        left -= numeric(record, key).value_or(0.0);
      // 1000 reads less 50 too short, 10 too long, 5 with too many N and 900 written leave 35
      // unexplained. A remainder of zero or below sets no key, so the plot shows no such category.
      if (left > 0) record["r_filtered_unexplained"] = left;
    }
  }
}

void CutadaptModule::add_filtered_reads_section() {
  static constexpr std::array<std::array<const char*, 2>, 6> kCategories{{
      {"Processed", "r_processed"},
      {"Written", "r_written"},
      {"Too short", "r_too_short"},
      {"Too long", "r_too_long"},
      {"Too many N", "r_too_many_N"},
      {"Unexplained", "r_filtered_unexplained"},
  }};
  Json samples = Json::object();
  for (const auto& [s_name, record] : sample_data) {
    Json bars = Json::object();
    // A category appears only if the record holds a number for it, and a sample with none is left
    // out of the plot.
    for (const auto& [category, key] : kCategories)
      if (const auto value = numeric(record, key)) bars[category] = *value;
    if (!bars.empty()) samples[s_name] = std::move(bars);
  }
  Section section("Filtered Reads", "cutadapt_filtered_reads", "cutadapt_filtered_reads", "cutadapt");
  section.description = "This plot shows the number of reads (SE) / pairs (PE) removed by Cutadapt.";
  if (!samples.empty()) {
    Json config = Json::object();
    config["id"] = "cutadapt_filtered_reads_plot";
    config["title"] = "Cutadapt Filtered Reads";
    section.plot = plot_spec("bar", "samples", std::move(samples), std::move(config));
  }
  // The section is added even when no sample has bars; it then has its description and no plot.
  base.add_section(std::move(section));
}

void CutadaptModule::add_trimmed_length_sections() {
  // The order of this list is the order of the sections on the page, whatever order the container
  // holds its labels in.
  for (const std::string label : {"default", "5", "3"}) {
    const auto entry = trimmed_length_counts.find(label);
    if (entry == trimmed_length_counts.end()) continue;
    // The label "5" gives the title ending " (5' end)" and the anchor ending "_5", while "default"
    // adds nothing to either.
    const bool plain = label == "default";
    const std::string title_suffix = plain ? "" : " (" + label + "' end)";
    const std::string anchor_suffix = plain ? "" : "_" + label;
    Json samples = Json::object();
    std::vector<std::int64_t> first_use;  // the lengths in the order the page meets them
    for (const auto& [plot_name, lengths] : entry->second) {
      if (lengths.empty()) continue;
      // The lengths come from an unordered map, so they are copied out and sorted to give each
      // sample's bars a rising and repeatable order.
      std::vector<std::pair<std::int64_t, std::int64_t>> sorted(lengths.begin(), lengths.end());
      std::sort(sorted.begin(), sorted.end());
      Json bars = Json::object();
      for (const auto& [len, count] : sorted) {
        bars[std::to_string(len) + " bp"] = count;
        // Kept in order of first appearance without repeats, because the test after the loop
        // depends on that order.
        if (std::find(first_use.begin(), first_use.end(), len) == first_use.end()) first_use.push_back(len);
      }
      samples[plot_name] = std::move(bars);
    }
    // The page orders a plot's bars as it first meets them: when a later sample (read 2 of a
    // pair, another report) has lengths the first lacks, the lengths are named in their order.
    Json categories = Json::object();
    // If one sample has lengths 3 and 5 and the next has 4, first_use is 3, 5, 4, so the
    // categories are named as 3, 4 and 5 bp. When the order already rises, categories stays empty
    // and is left out of the config.
    if (!std::is_sorted(first_use.begin(), first_use.end())) {
      std::sort(first_use.begin(), first_use.end());
      for (const std::int64_t len : first_use)
        categories[std::to_string(len) + " bp"] = {{"name", std::to_string(len) + " bp"}};
    }
    Section section("Trimmed Sequence Lengths" + title_suffix, "cutadapt_trimmed_sequences" + anchor_suffix,
                    "cutadapt_trimmed_sequences_plot_" + label, "cutadapt");
    section.description =
        "This plot shows the number of reads with certain lengths of adapter trimmed" + title_suffix + ".";
    if (!samples.empty()) {
      Json config = Json::object();
      config["id"] = "cutadapt_trimmed_sequences_" + label;
      config["title"] = "Trimmed Sequence Lengths" + title_suffix;
      if (!categories.empty()) config["categories"] = std::move(categories);
      section.plot = plot_spec("bar", "samples", std::move(samples), std::move(config));
    }
    base.add_section(std::move(section));
  }
}

std::optional<std::string> CutadaptModule::run() {
  for (const Json& f : base.find_log_files("cutadapt")) {
    if (ends_with(text_entry(f, "fn"), ".json"))
      parse_json(f);
    else
      parse_log(f);
  }
  // Waits until all files are read, since a later report may still replace a record.
  derive_values();
  // An overview line read before any end was known can leave "default" without series, which would
  // otherwise produce a section with no plot.
  if (const auto plain = trimmed_length_counts.find("default");
      plain != trimmed_length_counts.end() && plain->second.empty())
    trimmed_length_counts.erase(plain);
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kCutadaptLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " cutadapt reports");
  report::save_raw_data("cutadapt", "main", "reportfold_cutadapt", report::ModuleRawData::from(sample_data));
  Json header = Json::object();
  header["title"] = "Trimmed bases";
  header["description"] = "% total base pairs trimmed";
  header["max"] = 100;
  header["min"] = 0;
  header["suffix"] = "%";
  header["scale"] = "RdYlBu-rev";
  // percent_trimmed exists only for samples where derive_values had the base counts to work it
  // out.
  base.general_stats_addcols(sample_values(sample_data), {{"percent_trimmed", header}});
  add_filtered_reads_section();
  add_trimmed_length_sections();
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_cutadapt() { return std::make_unique<CutadaptModule>(); }

}  // namespace orvan::reportfold::modules
