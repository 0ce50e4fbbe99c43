// The read filter's logs: the count of reads each filter removed ("<n> reads removed by -<filter>"),
// per sample named by the file's folder as it stands.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kPrinseqLog("prinseqplusplus");

// Marker sought in a line, and the record key it fills; the first marker found decides.
constexpr std::pair<std::string_view, const char*> kPrinseqFilters[] = {
    {"-min_len", "min_len"},
    {"-max_len", "max_len"},
    {"-min_cg", "min_gc"},
    {"-max_cg", "max_gc"},
    {"-min_qual_score", "min_qual_score"},
    {"-min_qual_mean", "min_qual_mean"},
    {"-ns_max_n", "ns_max_n"},
    {"-noiupac", "noiupac"},
    {"-derep", "derep"},
    {"-lc_entropy", "lc_entropy"},
    {"-lc_dust", "lc_dust"},
};

// The line's first word when it is an integer.
std::optional<std::int64_t> prinseq_leading_int(std::string_view line) {
  const std::size_t end = line.find_first_not_of("+-0123456789");
  if (end != std::string_view::npos && trim_unicode(line.substr(end)).data() == line.data() + end)
    return std::nullopt;  // the word goes on past the digits
  return strict_int(line.substr(0, end));
}

void prinseq_line(std::string_view raw, Json& record, const std::string&) {
  const std::string_view line = trim_unicode(raw);
  for (const auto& [marker, key] : kPrinseqFilters) {
    if (line.find(marker) == std::string_view::npos) continue;
    if (auto n = prinseq_leading_int(line)) record[key] = *n;
    return;
  }
}

}  // namespace

PrinseqPlusplusModule::PrinseqPlusplusModule()
    : GroupCModule(BaseReportfoldModule("prinseqplusplus", "PRINSEQ++", "prinseqplusplus",
                                        "https://github.com/Adrian-Cantu/PRINSEQ-plus-plus",
                                        "C++ implementation of the prinseq-lite.pl program. Filters, reformats, and "
                                        "trims genomic and metagenomic reads.",
                                        std::nullopt, "10.7287/peerj.preprints.27553v1")) {}

std::optional<std::string> PrinseqPlusplusModule::run() {
  FolderRecords how;
  how.log = &kPrinseqLog;
  how.duplicate_level = LogLevel::Warn;
  how.clean_names = false;  // the folder's text as it stands
  read_folder_records(base, "prinseqplusplus", samples, prinseq_line, how);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kPrinseqLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " PRINSEQ++ reports");
  save_sample_table(base, samples, "prinseqplusplus");
  SampleValues totals;
  for (const auto& [sample, record] : samples) {
    double total = 0;
    for (const auto& v : record) total += v.get<double>();
    totals[sample]["prinseqplusplus_total"] = finite_or_zero(total);
  }
  base.general_stats_addcols(totals, {{"prinseqplusplus_total", Json{{"title", "Filtered Reads"},
                                                                     {"description", "Sum of filtered reads"},
                                                                     {"scale", "Oranges"},
                                                                     {"shared_key", "read_count"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_prinseqplusplus() { return std::make_unique<PrinseqPlusplusModule>(); }

}  // namespace orvan::reportfold::modules
