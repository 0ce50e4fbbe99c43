// The metagenomic classifier's per-rank summary tables: per sample and rank the reads of each
// taxon, the unclassified reads and those that cannot be placed at the rank; the share assigned
// at one rank and the unclassified share in the General Statistics.

#include <cmath>
#include <limits>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/tool_text.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kKaijuLog("kaiju");

// Serves both as the prefix that marks such a line and as the key its count is stored under. The
// same words are written out as a literal in sum_sample_counts and general_stats, so a change here
// has to be made there too.
constexpr std::string_view kCannot = "cannot be assigned";

constexpr const char* kKaijuHelp =
    "To make this plot, the percentage of each sample assigned to a given taxa is summed across all samples.\n"
    "The counts for these top five taxa are then plotted for each of the taxa ranks found in logs.\n"
    "The unclassified count is always shown across all taxa ranks.\n"
    "The 'Cannot be assigned' count correspond to reads classified but not at this taxa rank.\n"
    "\n"
    "The category _\"Other\"_ shows the difference between the above total assingned read count and the sum of the "
    "read counts\n"
    "in the top 5 taxa shown. This should cover all taxa _not_ in the top 5.";

// A count record's number as a float truncated toward zero, saturating; 0 when missing or not a number.
std::int64_t kaiju_count(const Json& record, const char* key) {
  if (!record.is_object()) return 0;
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return 0;
  const double x = it->get<double>();
  // NaN fails both range comparisons below and would reach the cast, where converting it is
  // undefined behaviour.
  if (std::isnan(x)) return 0;
  // The bound is 2 to the power 63, one more than the largest std::int64_t, hence >= here. The
  // lower bound, the negative of the same number, does fit, hence < on the next line.
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (x < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

// Hands back a reference to a shared null value when the key is missing, so callers need no check:
// kaiju_count turns that null into 0. Otherwise the reference points into record and lives no
// longer than it does.
const Json& kaiju_member(const Json& record, const char* key) {
  static const Json kNull;
  auto it = record.find(key);
  return it == record.end() ? kNull : *it;
}

// The last word at Unicode white space.
std::string kaiju_last_word(std::string_view text) {
  const auto words = unicode_words(text);
  return words.empty() ? std::string() : std::string(words.back());
}

}  // namespace

KaijuModule::KaijuModule()
    : GroupCModule(BaseReportfoldModule("kaiju", "Kaiju", "kaiju", "https://bioinformatics-centre.github.io/kaiju/",
                                        "Taxonomic classification for metagenomics.", std::nullopt,
                                        "10.1038/ncomms11257")) {}

// Gathers the whole table in file_samples first and files it under a rank only at the end, because
// the rank is learned from a line within the table. One table may hold several samples.
void KaijuModule::parse_file(const Json& f) {
  const std::string text = text_entry(f, "f");
  // The samples in the order in which they first appear, which is the order they are noted and
  // stored in below.
  std::vector<std::string> order;
  SampleData file_samples;
  std::optional<std::string> rank;
  for (std::string_view line : text_lines(text)) {
    if (line.starts_with("file\t")) continue;
    const auto fields = split_at(line, '\t');
    // Fields 0, 1, 2 and 4 are used: sample, percentage, reads and taxon name. Shorter lines are
    // passed over.
    if (fields.size() < 5) continue;
    const std::string s_name = base.clean_s_name(std::string(trim_unicode(fields[0])), f);
    const double percent = strict_float(trim_unicode(fields[1])).value_or(0.0);
    const std::int64_t reads = strict_int(trim_unicode(fields[2])).value_or(0);
    const std::string taxon(trim_unicode(fields[4]));
    // try_emplace leaves an existing record alone, so later lines of a sample add to what its
    // first line started. The "assigned" object is there from the start, even if no taxon follows.
    auto [it, created] = file_samples.try_emplace(s_name, Json{{"assigned", Json::object()}});
    if (created) order.push_back(s_name);
    Json count = Json{{"count", reads}, {"percent", float_json(percent)}};
    if (taxon == "unclassified") {
      it->second["unclassified"] = std::move(count);
    } else if (std::string_view(taxon).starts_with(kCannot)) {
      it->second[std::string(kCannot)] = std::move(count);
      // The rank is the last word of the taxon text: "cannot be assigned to a genus" gives
      // "genus". If the table has several such lines, the last one decides.
      rank = kaiju_last_word(taxon);
    } else {
      it->second["assigned"][taxon] = std::move(count);
    }
  }
  // Without a "cannot be assigned" line the rank is unknown, and the table contributes nothing.
  if (!rank || order.empty()) return;
  SampleData& at_rank = rank_data[*rank];
  for (const std::string& s_name : order) {
    if (at_rank.count(s_name) && kKaijuLog.on(LogLevel::Debug))
      kKaijuLog(LogLevel::Debug, "Duplicate sample found in logs! Overwriting: " + s_name);
    base.note_record(at_rank, s_name, f);
    // Replaces the sample's whole record at this rank; records of the same sample at other ranks
    // are not touched.
    at_rank[s_name] = std::move(file_samples[s_name]);
  }
  base.add_data_source(f);
}

// Parses all tables, filters each rank, and then builds the report parts. sum_sample_counts has to
// run before general_stats, which works from the totals it fills in.
std::optional<std::string> KaijuModule::run() {
  for (const Json& f : base.find_log_files("kaiju")) parse_file(f);
  for (auto it = rank_data.begin(); it != rank_data.end();) {
    it->second = base.ignore_samples(std::move(it->second));
    // erase returns the iterator after the removed entry, so the loop has no increment of its own.
    // Dropping empty ranks here means that each rank left has at least one sample, which the
    // emptiness test below depends on.
    it = it->second.empty() ? rank_data.erase(it) : std::next(it);
  }
  if (rank_data.empty()) return "ModuleNoSamplesFound";
  std::size_t n = 0;
  // The same sample can appear at several ranks, so the largest rank gives the number reported,
  // not the sum over ranks.
  for (const auto& [rank, data] : rank_data) n = std::max(n, data.size());
  kKaijuLog(LogLevel::Info, "Found " + std::to_string(n) + " kaiju reports");
  sum_sample_counts();
  general_stats();
  top_five_barplot();
  return std::nullopt;
}

void KaijuModule::sum_sample_counts() {
  for (const auto& [rank, data] : rank_data) {
    for (const auto& [s_name, record] : data) {
      // One rank is enough for a total, since a rank's table divides the sample's reads into
      // assigned, unplaced and unclassified. Adding further ranks would count the same reads
      // again.
      if (sample_total_reads.count(s_name)) continue;
      std::int64_t total = 0;
      const Json& assigned = kaiju_member(record, "assigned");
      // Taxa with 700 and 100 reads, 50 that cannot be placed and 150 unclassified give a total of
      // 1000.
      if (assigned.is_object())
        for (const Json& taxon : assigned) total = add_count(total, kaiju_count(taxon, "count"));
      total = add_count(total, kaiju_count(kaiju_member(record, "cannot be assigned"), "count"));
      const Json& unclassified = kaiju_member(record, "unclassified");
      total = add_count(total, kaiju_count(unclassified, "count"));
      sample_total_reads[s_name] = total;
      // An entry is made only when the table gave an unclassified count; general_stats reads a
      // missing entry as 0.
      if (unclassified.is_object() && unclassified.contains("count") && unclassified["count"].is_number())
        sample_unclassified_reads[s_name] = kaiju_count(unclassified, "count");
    }
  }
}

// Reports one rank only: phylum if there is one, otherwise the first rank in alphabetical order,
// so genus is taken from genus and species.
void KaijuModule::general_stats() const {
  std::vector<std::string> ranks;
  for (const auto& [rank, data] : rank_data) ranks.push_back(rank);
  std::sort(ranks.begin(), ranks.end());
  std::string title;
  if (std::find(ranks.begin(), ranks.end(), "phylum") != ranks.end()) {
    title = "Phylum";
  } else {
    // front() needs a non-empty list, which holds because run returns before this call when no
    // rank is left.
    title = unicode_upper(ranks.front());
  }
  // The title is for display, while the rank is looked up in lower case.
  const std::string lower = unicode_lower(title);
  const auto at_rank = rank_data.find(lower);
  SampleValues rows;
  for (const auto& [s_name, total] : sample_total_reads) {
    // A sample without reads gets no row, which also keeps the divisions below from dividing by
    // zero.
    if (total == 0) continue;
    const auto u_it = sample_unclassified_reads.find(s_name);
    const std::int64_t u = u_it == sample_unclassified_reads.end() ? 0 : u_it->second;
    auto& row = rows[s_name];
    // Starting values for a sample that has a total from another rank but no record at the chosen
    // one. Its unclassified share is still shown.
    row["assigned"] = 0;
    row["% Assigned"] = 0.0;
    row["% Unclassified"] = static_cast<double>(u) * 100.0 / static_cast<double>(total);
    if (at_rank == rank_data.end()) continue;
    const auto record = at_rank->second.find(s_name);
    if (record == at_rank->second.end()) continue;
    const std::int64_t c = kaiju_count(kaiju_member(record->second, "cannot be assigned"), "count");
    // Assigned is what remains of the total: 1000 reads with 50 unplaced and 150 unclassified
    // leave 800, shown as 80% assigned next to 15% unclassified.
    const std::int64_t assigned = sub_count(sub_count(total, c), u);
    row["assigned"] = assigned;
    if (total > 0) row["% Assigned"] = static_cast<double>(assigned) * 100.0 / static_cast<double>(total);
  }
  base.general_stats_addcols(rows,
                             {{"% Assigned", Json{{"title", "% Reads assigned"},
                                                  {"description", "Percentage of reads assigned at " + title + " rank"},
                                                  {"min", 0},
                                                  {"max", 100},
                                                  {"suffix", "%"},
                                                  {"scale", "RdYlGn"}}},
                              {"assigned", Json{{"title", "Reads assigned"},
                                                {"description", "Number of reads assigned at " + title + " rank"},
                                                {"scale", "Blues"}}},
                              {"% Unclassified", Json{{"title", "% Unclassified"},
                                                      {"description", "Percentage of reads that were unclassified"},
                                                      {"suffix", "%"},
                                                      {"max", 100},
                                                      {"scale", "OrRd"}}}});
}

void KaijuModule::top_five_barplot() {
  bool any = false;
  // Only these six ranks are saved as tables, one file name per rank. Tables at other ranks still
  // count for the totals and General Statistics, but if none of the six is present the section is
  // left out.
  for (const char* rank : {"species", "genus", "family", "order", "class", "phylum"}) {
    const auto it = rank_data.find(rank);
    if (it == rank_data.end()) continue;
    any = true;
    save_sample_table(base, it->second, std::string("reportfold_kaiju_") + rank);
  }
  if (!any) {
    kKaijuLog(LogLevel::Debug, "No data for Kaiju top five barplot. Skipping.");
    return;
  }
  Section section("Top taxa", "kaiju-topfive", "kaiju-topfive-plot", "kaiju");
  section.description = "The number of reads falling into the top 5 taxa across different ranks.";
  section.helptext = kKaijuHelp;
  base.add_section(std::move(section));
}

std::unique_ptr<ReportfoldModule> create_kaiju() { return std::make_unique<KaijuModule>(); }

}  // namespace orvan::reportfold::modules
