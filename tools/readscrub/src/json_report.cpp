/*
 * Writes the run's figures as a JSON document by appending text directly, with no JSON library in
 * between. Json_report_text summarises the statistics, then emits the summary, the filtering
 * result, the sections that depend on options and one block of statistics per read and stage,
 * ending with the command line. Commas are placed by hand: every section before "command" ends
 * with one and "command" does not, which lets optional sections drop out without breaking the
 * syntax. A new section therefore belongs before "command" and must end with a comma.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/quoted.hpp"
#include "orvan/readscrub/cli.hpp"
#include "orvan/readscrub/report.hpp"

namespace orvan::readscrub {

namespace {

// JSON string content, escaped by the shared writer: quotes, backslashes and control bytes
// escaped, valid UTF-8 kept as it is, and a byte sequence that is not UTF-8 (an input name of a
// file system that does not enforce it) written as U+FFFD, so that the report stays JSON.
constexpr base::EscapeStyle kReportStringStyle{.non_ascii = base::EscapeStyle::NonAscii::Repaired, .quotes = false};

// Returns the content without surrounding quotes, so the caller writes those.
std::string escape(std::string_view s) { return base::escaped_text(s, kReportStringStyle); }

// Both an empty sequence and the setting "auto" name no actual adapter, so both are reported as
// "unspecified".
std::string adapter_text(const std::string& seq) { return seq.empty() || seq == "auto" ? "unspecified" : escape(seq); }

// Returns an object of sequences and counts in which those below one percent of the total are
// pooled as "others". With counts 985, 9 and 6 the total is 1000, so the first is listed and
// "others" is 15. A total of zero gives "{}" and avoids the division.
std::string adapter_counts(const std::map<std::string, std::int64_t>& counts) {
  std::int64_t total = 0;
  for (const auto& [k, v] : counts) total += v;
  std::string out = "{";
  if (total != 0) {
    std::vector<const std::pair<const std::string, std::int64_t>*> order;
    // Stores addresses of the map's own elements, so `e` has to be a reference; a copy would leave
    // the pointers dangling after each step.
    for (const auto& e : counts) order.push_back(&e);
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) {
      // Shorter sequences come first, and those of equal length go in alphabetical order.
      return a->first.size() != b->first.size() ? a->first.size() < b->first.size() : a->first < b->first;
    });
    std::int64_t written = 0;
    bool first = true;
    for (auto* e : order) {
      // A sequence at exactly one percent is meant to be listed, as the test is strictly less
      // than.
      if (static_cast<double>(e->second) / static_cast<double>(total) < 0.01) continue;
      if (!first) out += ", ";
      first = false;
      out += "\"" + escape(e->first) + "\":" + std::to_string(e->second);
      written += e->second;
    }
    if (total - written >= 1) {
      if (!first) out += ", ";
      out += "\"others\":" + std::to_string(total - written);
    }
  }
  return out + "}";
}

// Writes one stage's totals, with read 2 added in when `r2` is given. `last` drops the comma after
// the closing brace, as JSON allows none there.
void write_aggregate(std::string& s, const char* key, Stats& r1, Stats* r2, bool last) {
  const std::int64_t reads = r1.reads() + (r2 ? r2->reads() : 0);
  const std::int64_t bases = r1.bases() + (r2 ? r2->bases() : 0);
  const std::int64_t q20 = r1.q20_total() + (r2 ? r2->q20_total() : 0);
  const std::int64_t q30 = r1.q30_total() + (r2 ? r2->q30_total() : 0);
  const std::int64_t gc = r1.gc_bases() + (r2 ? r2->gc_bases() : 0);
  auto rate = [bases](std::int64_t n) {
    // Rates are fractions of the bases, not percentages; with no bases the text is "0".
    return bases < 1 ? std::string("0") : g6(static_cast<double>(n) / static_cast<double>(bases));
  };
  s += fmt::format("\t\t\"{}\": {{\n", key);
  s += fmt::format("\t\t\t\"total_reads\":{},\n", reads);
  s += fmt::format("\t\t\t\"total_bases\":{},\n", bases);
  s += fmt::format("\t\t\t\"q20_bases\":{},\n", q20);
  s += fmt::format("\t\t\t\"q30_bases\":{},\n", q30);
  s += fmt::format("\t\t\t\"q20_rate\":{},\n", rate(q20));
  s += fmt::format("\t\t\t\"q30_rate\":{},\n", rate(q30));
  s += fmt::format("\t\t\t\"read1_mean_length\":{},\n", r1.mean_length());
  if (r2) s += fmt::format("\t\t\t\"read2_mean_length\":{},\n", r2->mean_length());
  s += fmt::format("\t\t\t\"gc_content\":{}\n", rate(gc));
  s += last ? "\t\t}\n" : "\t\t},\n";
}

// Writes the curves in the order of `names`, whatever order `curves` has. Every array gets exactly
// `cycles` entries: a missing curve is all zeros and a short one is filled up with zeros. The
// closing brace always carries a comma, so another member must follow.
void write_curves(std::string& s, const char* key, const Curves& curves, const std::vector<const char*>& names,
                  std::size_t cycles) {
  s += fmt::format("\t\t\"{}\": {{\n", key);
  for (std::size_t n = 0; n < names.size(); ++n) {
    const std::vector<double>* values = nullptr;
    for (const auto& [name, v] : curves)
      if (name == names[n]) values = &v;
    s += fmt::format("\t\t\t\"{}\":[", names[n]);
    for (std::size_t i = 0; i < cycles; ++i) {
      if (i) s += ',';
      s += values && i < values->size() ? g6((*values)[i]) : "0";
    }
    s += n + 1 < names.size() ? "],\n" : "]\n";
  }
  s += "\t\t},\n";
}

void write_read_stats(std::string& s, const char* key, Stats& st) {
  // Json_report_text has already summarised the same object, so summarize must bear being called
  // again without changing the figures.
  st.summarize();
  s += fmt::format("\t\"{}\": {{\n", key);
  s += fmt::format("\t\t\"total_reads\": {},\n", st.reads());
  s += fmt::format("\t\t\"total_bases\": {},\n", st.bases());
  s += fmt::format("\t\t\"q20_bases\": {},\n", st.q20_total());
  s += fmt::format("\t\t\"q30_bases\": {},\n", st.q30_total());
  s += fmt::format("\t\t\"total_cycles\": {},\n", st.cycles());
  write_curves(s, "quality_curves", st.quality_curves(), {"A", "T", "C", "G", "mean"}, st.cycles());
  write_curves(s, "content_curves", st.content_curves(), {"A", "T", "C", "G", "N", "GC"}, st.cycles());
  s += "\t\t\"kmer_count\": {\n";
  static constexpr char kLetters[4] = {'A', 'T', 'C', 'G'};
  // The 1024 entries are all five-letter words over four letters, 4^5. Two bits of k select each
  // letter, highest pair first: k = 27 is 00 00 01 10 11 and gives "AATCG". The letter order A, T,
  // C, G must match the one used to fill the counts.
  for (std::size_t k = 0; k < 1024; ++k) {
    char mer[6] = {kLetters[(k >> 8) & 3], kLetters[(k >> 6) & 3], kLetters[(k >> 4) & 3],
                   kLetters[(k >> 2) & 3], kLetters[k & 3],        0};
    s += fmt::format("\t\t\t\"{}\":{}", mer, st.kmer()[k]);
    // The last entry takes no comma; the others break the line after every sixteenth.
    if (k == 1023) {
      s += "\n";
    } else if (k % 16 == 15) {
      s += ",\n";
    } else {
      s += ",";
    }
  }
  s += "\t\t},\n";
  s += "\t\t\"overrepresented_sequences\": {\n\t\t}\n";
  s += "\t},\n";
}

// Joins the arguments with single spaces and adds no shell quoting, so an argument that contains a
// space cannot be told from two. Escaping is done once, on the joined text.
std::string command_text(const std::vector<std::string>& args) {
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) joined += ' ';
    joined += args[i];
  }
  return escape(joined);
}

}  // namespace

std::string g6(double v) {
  // The C library prints a NaN with its sign bit as "-nan"; the report has one NaN text.
  if (std::isnan(v)) return "nan";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Options, filter and both read 1 statistics must be set. Read 2 is reported only when both its
// before and after statistics are present.
std::string json_report_text(const ReportInput& in) {
  const Options& o = *in.options;
  const bool paired = in.read2_before && in.read2_after;
  const FilterResult& f = *in.filter;
  // Must come first, as the cycle counts and totals in the summary are read before
  // write_read_stats runs.
  for (Stats* s : {in.read1_before, in.read1_after, in.read2_before, in.read2_after})
    if (s) s->summarize();
  std::string s;
  s.reserve(256u << 10);
  s += "{\n";
  s += "\t\"summary\": {\n";
  s += fmt::format("\t\t\"readscrub_version\": \"{}\",\n", kReportVersion);
  if (paired) {
    s += fmt::format("\t\t\"sequencing\": \"paired end ({} cycles + {} cycles)\",\n", in.read1_before->cycles(),
                     in.read2_before->cycles());
  } else {
    s += fmt::format("\t\t\"sequencing\": \"single end ({} cycles)\",\n", in.read1_before->cycles());
  }
  write_aggregate(s, "before_filtering", *in.read1_before, paired ? in.read2_before : nullptr, false);
  write_aggregate(s, "after_filtering", *in.read1_after, paired ? in.read2_after : nullptr, true);
  s += "\t},\n";

  s += "\t\"filtering_result\": {\n";
  s += fmt::format("\t\t\"passed_filter_reads\": {},\n", f.filter_read_stats[PASSED]);
  // These fields depend on the option and not on the count, so a run with correction on reports
  // zeros too.
  if (o.correction) {
    s += fmt::format("\t\t\"corrected_reads\": {},\n", f.corrected_reads);
    s += fmt::format("\t\t\"corrected_bases\": {},\n", f.corrected_bases());
  }
  s += fmt::format("\t\t\"low_quality_reads\": {},\n", f.filter_read_stats[LOW_QUALITY]);
  s += fmt::format("\t\t\"too_many_N_reads\": {},\n", f.filter_read_stats[TOO_MANY_N]);
  if (o.low_complexity.enabled)
    s += fmt::format("\t\t\"low_complexity_reads\": {},\n", f.filter_read_stats[LOW_COMPLEXITY]);
  s += fmt::format("\t\t\"too_short_reads\": {},\n", f.filter_read_stats[TOO_SHORT]);
  s += fmt::format("\t\t\"too_long_reads\": {}\n", f.filter_read_stats[TOO_LONG]);
  s += "\t},\n";

  if (o.duplication.enabled) {
    s += "\t\"duplication\": {\n";
    // With duplication on but no rate given, "0" keeps the field present.
    s += fmt::format("\t\t\"rate\": {}\n", in.duplication_rate ? g6(*in.duplication_rate) : std::string("0"));
    s += "\t},\n";
  }

  if (paired) {
    // Stands in for absent insert sizes, so the code below sees an empty histogram; being static,
    // it can be bound by reference without a copy.
    static const std::vector<std::int64_t> kNone;
    const auto& h = in.insert_sizes ? *in.insert_sizes : kNone;
    const std::size_t L = static_cast<std::size_t>(std::max(o.insert_size_max, 0));
    // The histogram takes buckets 0 to L - 1 and bucket L holds the unknown count. With a maximum
    // of 512, h[0] to h[511] are listed and h[512] is "unknown"; a shorter vector lists what it
    // has and reports 0 as unknown.
    const std::size_t n = std::min(L, h.size());
    // The comparison that follows is strict, so among equal counts the smallest size is the peak.
    std::size_t peak = 0;
    for (std::size_t i = 1; i < n; ++i)
      if (h[i] > h[peak]) peak = i;
    s += "\t\"insert_size\": {\n";
    s += fmt::format("\t\t\"peak\": {},\n", n == 0 ? 0 : peak);
    s += fmt::format("\t\t\"unknown\": {},\n", h.size() > L ? h[L] : 0);
    s += "\t\t\"histogram\": [";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) s += ',';
      s += std::to_string(h[i]);
    }
    s += "]\n\t},\n";
  }

  // Taken from the input options, unlike `paired`, which depends on the statistics handed in.
  const bool paired_input = !o.in2.empty() || o.interleaved_in;
  // Single-end input gets this section only if an adapter or an adapter list was given; paired
  // input gets it whenever trimming is on.
  if (o.adapter.enabled && (paired_input || o.adapter.has_adapter1 || !o.adapter.adapter_list.empty())) {
    s += "\t\"adapter_cutting\": {\n";
    s += fmt::format("\t\t\"adapter_trimmed_reads\": {},\n", f.adapter_trimmed_reads);
    s += fmt::format("\t\t\"adapter_trimmed_bases\": {},\n", f.adapter_trimmed_bases);
    s += fmt::format("\t\t\"read1_adapter_sequence\": \"{}\",\n", adapter_text(o.adapter.adapter_sequence));
    if (paired_input)
      s += fmt::format("\t\t\"read2_adapter_sequence\": \"{}\",\n", adapter_text(o.adapter.adapter_sequence_r2));
    // The comma depends on the same condition as the read 2 counts that follow, so the two must
    // change together.
    s += "\t\t\"read1_adapter_counts\": " + adapter_counts(f.read1_adapter_counts) + (paired_input ? ",\n" : "\n");
    if (paired_input) s += "\t\t\"read2_adapter_counts\": " + adapter_counts(f.read2_adapter_counts) + "\n";
    s += "\t},\n";
  }

  if (o.poly_x.enabled) {
    // The four slots are taken in the order A, T, C, G, and the total is summed from them here.
    auto base_counts = [&s](const char* name, const std::array<std::uint64_t, 4>& c, bool last) {
      s += fmt::format("\t\t\t\"total_{}\": {},\n", name, c[0] + c[1] + c[2] + c[3]);
      s += fmt::format("\t\t\t\"{}\":{{\"A\": {}, \"T\": {}, \"C\": {}, \"G\": {}}}{}\n", name, c[0], c[1], c[2], c[3],
                       last ? "" : ",");
    };
    s += "\t\"polyx_trimming\": \t{\n";
    base_counts("polyx_trimmed_reads", f.polyx_trimmed_reads, false);
    base_counts("polyx_trimmed_bases", f.polyx_trimmed_bases, true);
    s += "\t},\n";
  }

  write_read_stats(s, "read1_before_filtering", *in.read1_before);
  if (paired) write_read_stats(s, "read2_before_filtering", *in.read2_before);
  write_read_stats(s, "read1_after_filtering", *in.read1_after);
  if (paired) write_read_stats(s, "read2_after_filtering", *in.read2_after);
  s += "\t\"command\": \"" + command_text(in.command) + " \"\n";
  s += "}";
  return s;
}

// The whole text is built before it is handed over. A null `outputs` selects the direct atomic
// write.
void write_json_report(const ReportInput& in, base::OutputSet* outputs) {
  if (outputs) {
    outputs->write(in.options->json, json_report_text(in));
  } else {
    base::write_file_atomic(in.options->json, json_report_text(in));
  }
}

}  // namespace orvan::readscrub
