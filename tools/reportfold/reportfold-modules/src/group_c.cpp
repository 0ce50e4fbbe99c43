// Start-up registration of the group's modules, in one place so that their order is fixed, and
// the few helpers that only the group's modules share.

#include "reportfold/modules/group_c.hpp"

#include <cmath>
#include <limits>

#include "reportfold/config/json.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {

// Gives the group's modules overflow-proof counting, word splitting and sample naming, together
// with the common path from files to report. On that path read_folder_records fills a sample table
// from the files of one search key, and add_sample_table later logs, saves and shows such a table.
// Neither of them filters samples or tests for an empty table, so a module does both between the
// two calls. The registration object at the end adds the group's modules in a fixed order at
// start-up.
std::int64_t add_count(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  // A sum overflows only when both parts have the same sign, so the sign of b tells the direction:
  // the largest value plus 1 stays the largest value.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t int_or_zero(const Json& value, const char* key) { return json_int(value, key).value_or(0); }

std::string_view strip_ends(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// The words are views into the line, so the line must outlive them. Runs of white space count as
// one break, and white space at either end gives no empty word.
std::vector<std::string_view> unicode_words(std::string_view line) {
  std::vector<std::string_view> out;
  // The bytes of white space that start at i, whole characters (a space beyond ASCII is two or
  // three bytes, none of which may start a word); 0 when a word goes on there.
  auto space_at = [&](std::size_t i) -> std::size_t {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    // Settles plain ASCII text without the costlier trim. The control characters 0x1c to 0x1f
    // count as white space here, beside tab to carriage return.
    if (c < 0x80 && c != ' ' && !(c >= 0x09 && c <= 0x0d) && !(c >= 0x1c && c <= 0x1f)) return 0;
    // Three bytes are enough for the widest space character. With two blanks and then "b", the
    // trim leaves "b" and the answer is 2.
    const std::string_view head = line.substr(i, 3);
    const std::string_view rest = trim_unicode(head);
    // An empty rest need not point at the end of head, so the size is given instead of a pointer
    // difference.
    return rest.empty() ? head.size() : static_cast<std::size_t>(rest.data() - head.data());
  };
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size())
      if (const std::size_t n = space_at(i)) {
        i += n;
      } else {
        break;
      }
    const std::size_t start = i;
    while (i < line.size() && space_at(i) == 0) ++i;
    // After trailing white space the start is already the end of the line, and no word is added.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// JSON has no form for NaN or infinity, so these become 0.
Json finite_or_zero(double value) { return std::isfinite(value) ? Json(value) : Json(0); }

void save_sample_table(const BaseReportfoldModule& base, const SampleData& data, const std::string& fn) {
  report::save_raw_data(base.key, "main", fn, report::ModuleRawData::from(data));
}

std::int64_t sub_count(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  // Taking away a negative number can only overflow upwards, so the signs are the reverse of
  // add_count: the smallest value minus 1 stays the smallest.
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::string found_or_cleaned_name(const BaseReportfoldModule& base, const Json& f) {
  // A name that is present is used as it stands, even an empty one; the file name is cleaned only
  // when there is no name string.
  if (f.is_object() && f.contains("s_name") && f["s_name"].is_string()) return f["s_name"].get<std::string>();
  return base.clean_s_name(text_entry(f, "fn"), f);
}

void read_folder_records(BaseReportfoldModule& base, const std::string& sp_key, SampleData& samples,
                         const LineReader& read, const FolderRecords& how) {
  const std::vector<Json> files = base.find_log_files(sp_key);
  std::vector<std::string> names;
  for (const Json& f : files) {
    // names[i] belongs to files[i]. When both options are set, clean_names wins over
    // folder_name_only.
    const std::string root = text_entry(f, "root");
    names.push_back(how.clean_names        ? base.clean_s_name(root, f)
                    : how.folder_name_only ? base.folder_prefixed(basename(root), f)
                                           : root);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Json& f = files[i];
    const std::string text = text_entry(f, "f");
    const std::string& s_name = names[i];
    Json record = Json::object();
    for (std::string_view line : text_lines(text)) read(line, record, s_name);
    // Runs before the emptiness test, so a record it fills is kept and one it empties is dropped.
    if (how.finish) how.finish(record);
    // A file skipped here neither replaces an earlier record of the same name nor counts as a data
    // source.
    if (record.empty() && !how.keep_empty) continue;
    if (samples.count(s_name) && how.log && how.log->on(how.duplicate_level))
      (*how.log)(how.duplicate_level, how.duplicate_message + s_name);
    // Has to precede the assignment, which destroys the earlier record.
    if (how.announce) base.note_record(samples, s_name, f);
    samples[s_name] = std::move(record);
    base.add_data_source(f);
  }
}

void add_sample_table(BaseReportfoldModule& base, const SampleData& samples, const std::string& what,
                      const std::string& raw_fn, std::map<std::string, Json> headers, const std::string& section,
                      const std::string& anchor, const std::string& source) {
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(samples.size()) + " " + what + " reports");
  save_sample_table(base, samples, raw_fn);
  const SampleValues values = sample_values(samples);
  base.general_stats_addcols(values, std::move(headers));
  base.add_table_section(section, anchor, "Parsed statistics from " + (source.empty() ? what : source) + ".", values);
}

namespace {

struct GroupCRegistration {
  GroupCRegistration() {
    register_module("haplocheck", create_haplocheck);
    register_module("sexdeterrmine", create_sexdeterrmine);
    register_module("prinseqplusplus", create_prinseqplusplus);
    register_module("qc3C", create_qc3c);
    register_module("rsem", create_rsem);
    register_module("htseq", create_htseq);
    register_module("humid", create_humid);
    register_module("riker", create_riker);
    register_module("bamdst", create_bamdst);
    register_module("dragen", create_dragen);
    register_module("pycoqc", create_pycoqc);
    register_module("snippy", create_snippy);
    register_module("telseq", create_telseq);
    register_module("theta2", create_theta2);
    register_module("glimpse", create_glimpse);
    register_module("sequali", create_sequali);
    register_module("bustools", create_bustools);
    register_module("jellyfish", create_jellyfish);
    register_module("bbmap", create_bbmap);
    register_module("kaiju", create_kaiju);
    register_module("hicpro", create_hicpro);
    register_module("bcl2fastq", create_bcl2fastq);
  }
};

// Constructing this object is what makes the registrations; nothing else refers to it.
const GroupCRegistration kGroupCRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
