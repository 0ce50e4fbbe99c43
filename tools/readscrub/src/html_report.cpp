/*
 * Builds one HTML page with summary tables and line charts from the before and after statistics
 * and the filter counters. Html_report_text summarises the statistics first, then appends the head
 * with the charting script, the tables, the optional adapter section and the chart sections to a
 * single string. Each chart is an empty div followed by a small script that draws into it, so the
 * charting script has to come earlier in the page. Write_html_report hands the finished text to
 * the output set, or to an atomic file write when there is none.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "chart_script.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/html.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/readscrub/cli.hpp"
#include "orvan/readscrub/report.hpp"

namespace orvan::readscrub {

using base::html_escape;

namespace {

// Percentage with two decimals and no sign; a total of zero gives "0.00" instead of a division by
// zero. For example, 1 of 8 gives "12.50".
std::string pct(std::int64_t n, std::int64_t total) {
  return fmt::format("{:.2f}", total > 0 ? static_cast<double>(n) / static_cast<double>(total) * 100.0 : 0.0);
}

// Appends a script that draws one line per curve into the element `id`. `id`, `title` and the
// curve names go into single-quoted script strings as they are, so they must hold no quote or
// backslash.
void write_plotly(std::string& s, const Curves& curves, const std::string& id, const std::string& title, bool quality) {
  static const char* kCycle[6] = {"#e74c3c", "#2ecc71", "#3498db", "#f39c12", "#9b59b6", "#1abc9c"};
  s += "<script>\n";
  s += "Plotly.newPlot('" + id + "', [\n";
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const auto& [name, values] = curves[i];
    std::string x = "[", y;
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (k) {
        x += ", ";
        y += ",";
      }
      // Positions are shown from 1, while the values are indexed from 0.
      x += std::to_string(k + 1);
      // Quality values are plotted as they are; base content comes as a fraction and is plotted as
      // a percentage, 0.25 as 25.0000.
      y += quality ? fmt::format("{:.2f}", values[k]) : fmt::format("{:.4f}", values[k] * 100.0);
    }
    x += "]";
    std::string colour, extra;
    if (quality) {
      // Quality curves take colours by their place in the list, repeating after six; content
      // curves take them by name, so a base keeps its colour whatever the order.
      colour = kCycle[i % 6];
      if (name == "mean") extra = ", width: 2, dash: 'dash'";
    } else {
      colour = name == "A"    ? "#e74c3c"
               : name == "T"  ? "#2ecc71"
               : name == "C"  ? "#3498db"
               : name == "G"  ? "#f39c12"
               : name == "N"  ? "#95a5a6"
               : name == "GC" ? "#9b59b6"
                              : "#333";
    }
    s += "  { x: " + x + ", y: [" + y + "], name: '" + name + "', type: 'scatter', mode: 'lines', line: { color: '" +
         colour + "'" + extra + " } },\n";
  }
  if (quality) {
    s += "], { title: '" + title +
         "', xaxis: { title: 'Position' }, yaxis: { title: 'Quality Score', range: [0, 42] }, margin: { t: 40, b: 40 } "
         "});\n";
  } else {
    s += "], { title: '" + title +
         "', xaxis: { title: 'Position' }, yaxis: { title: 'Percentage (%)' }, margin: { t: 40, b: 40 } });\n";
  }
  s += "</script>\n";
}

// Writes a before chart and an after chart for one read and one kind of curve. The id joins read,
// kind and stage, as in "Read1_quality_before", so it stays unique on the page as long as no pair
// of read and kind is written twice.
void write_section(std::string& s, Stats& before, Stats& after, const std::string& read, bool quality) {
  const char* kind = quality ? "quality" : "content";
  s += "<div class='section'>\n";
  s += "<h2>" + read + (quality ? " quality" : " base content") + "</h2>\n";
  for (int k = 0; k < 2; ++k) {
    Stats& st = k == 0 ? before : after;
    std::string id = read + "_" + kind + (k == 0 ? "_before" : "_after");
    // The div must precede its script: the script runs as soon as the browser reaches it and looks
    // the element up by id.
    s += "<div id='" + id + "' class='chart'></div>\n";
    write_plotly(s, quality ? st.quality_curves() : st.content_curves(), id,
                 read + " " + kind + (k == 0 ? " (before filtering)" : " (after filtering)"), quality);
  }
  s += "</div>\n";
}

}  // namespace

// Groups digits in threes: -1234567 becomes "-1,234,567".
std::string format_number(std::int64_t v) {
  // Negating in unsigned arithmetic gives the right magnitude for the smallest 64-bit value too,
  // where a signed negation would overflow.
  const unsigned long long mag = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  const std::string digits = std::to_string(mag);
  std::string out;
  int count = 0;
  for (std::size_t i = digits.size(); i-- > 0;) {
    out.insert(out.begin(), digits[i]);
    // The test on i prevents a comma before the first digit, so 123456 gives "123,456".
    if (++count % 3 == 0 && i > 0) out.insert(out.begin(), ',');
  }
  return v < 0 ? "-" + out : out;
}

// Options, filter and both read 1 statistics must be set, as they are dereferenced unchecked. Read
// 2 counts as present only when both its before and after statistics are.
std::string html_report_text(const ReportInput& in) {
  const Options& o = *in.options;
  const FilterResult& f = *in.filter;
  const bool paired = in.read2_before && in.read2_after;
  // Runs before any figure or curve is read, since the totals and charts below draw on the
  // summarised statistics.
  for (Stats* st : {in.read1_before, in.read1_after, in.read2_before, in.read2_after})
    if (st) st->summarize();
  Stats& b = *in.read1_before;
  Stats& a = *in.read1_after;
  // Escaped once here, as the title is used both in the head and in the page heading.
  const std::string title = html_escape(o.report_title);
  std::string s;
  s.reserve(64u << 10);
  s += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
  s += "<title>" + title + "</title>\n";
  // The charting script goes inline, so the charts draw without a network (the script holds no
  // "</script", which would end the element early; it is checked all the same).
  const std::string_view script = chart_script();
  s.reserve(s.capacity() + script.size() + chart_script_licence().size());
  // The licence text sits in a block comment, so it must not contain the sequence that closes one.
  s += "<script>\n/*\n";
  s += chart_script_licence();
  s += "\n*/\n";
  if (script.find("</script") == std::string_view::npos) {
    s += script;
  } else {
    for (std::size_t at = 0; at < script.size();) {
      const std::size_t end = std::min(script.find("</script", at), script.size());
      s += script.substr(at, end - at);
      // Inside a script string "<\/script" means the same as "</script", but the HTML parser does
      // not take it for the end of the element.
      if (end < script.size()) s += "<\\/script";
      // Skips the 8 characters of "</script" just replaced; when no more are found, `end` is the
      // script's size and the loop stops.
      at = end + (end < script.size() ? 8 : 0);
    }
  }
  s += "\n</script>\n";
  s += "<style>\n";
  s += "body { font-family: Arial, sans-serif; margin: 20px; background: #fafafa; }\n";
  s += "h1 { color: #333; border-bottom: 2px solid #0077b6; padding-bottom: 10px; }\n";
  s += "h2 { color: #0077b6; margin-top: 30px; }\n";
  s += ".summary-table { border-collapse: collapse; margin: 15px 0; }\n";
  s += ".summary-table td, .summary-table th { border: 1px solid #ddd; padding: 8px 12px; text-align: right; }\n";
  s += ".summary-table th { background: #0077b6; color: white; text-align: center; }\n";
  s += ".summary-table tr:nth-child(even) { background: #f2f2f2; }\n";
  s += ".summary-table td:first-child { text-align: left; font-weight: bold; }\n";
  s += ".chart { width: 100%; max-width: 900px; height: 400px; margin: 15px 0; }\n";
  s += ".section { background: white; padding: 20px; margin: 15px 0; border-radius: 5px; box-shadow: 0 1px 3px "
       "rgba(0,0,0,0.1); }\n";
  s += ".footer { color: #999; font-size: 12px; margin-top: 30px; text-align: center; }\n";
  s += "</style>\n</head>\n<body>\n";
  s += "<h1>" + title + "</h1>\n";

  // The figures of both reads of a pair, before and after, as the JSON summary gives them: a
  // doubled read 1 count and the passed-filter count told neither the reads nor the bases kept.
  struct Totals {
    std::int64_t reads, bases, q20, q30, gc;
  };
  // Adds read 2 to read 1 when given; null leaves the figures of a single-end run.
  auto totals = [](Stats& r1, Stats* r2) {
    Totals t{r1.reads(), r1.bases(), r1.q20_total(), r1.q30_total(), r1.gc_bases()};
    if (r2) {
      t.reads += r2->reads();
      t.bases += r2->bases();
      t.q20 += r2->q20_total();
      t.q30 += r2->q30_total();
      t.gc += r2->gc_bases();
    }
    return t;
  };
  const Totals tb = totals(b, paired ? in.read2_before : nullptr);
  const Totals ta = totals(a, paired ? in.read2_after : nullptr);
  // Cells are written as they come, so text from outside has to be escaped before it is passed in.
  auto row = [&s](const std::string& label, const std::string& before, const std::string& after) {
    s += "<tr><td>" + label + "</td><td>" + before + "</td><td>" + after + "</td></tr>\n";
  };
  s += "<div class='section'>\n<h2>General</h2>\n<table class='summary-table'>\n";
  s += "<tr><th></th><th>Before filtering</th><th>After filtering</th></tr>\n";
  row("total reads", format_number(tb.reads), format_number(ta.reads));
  row("total bases", format_number(tb.bases), format_number(ta.bases));
  // Each percentage uses the bases of its own stage, so the after column is relative to the bases
  // kept, not to the input.
  row("Q20 bases", format_number(tb.q20) + " (" + pct(tb.q20, tb.bases) + "%)",
      format_number(ta.q20) + " (" + pct(ta.q20, ta.bases) + "%)");
  row("Q30 bases", format_number(tb.q30) + " (" + pct(tb.q30, tb.bases) + "%)",
      format_number(ta.q30) + " (" + pct(ta.q30, ta.bases) + "%)");
  row("GC content", pct(tb.gc, tb.bases) + "%", pct(ta.gc, ta.bases) + "%");
  s += "</table>\n";
  // The rate is a fraction: 0.125 is shown as 12.5000%. Without a rate the line is left out.
  if (in.duplication_rate) s += fmt::format("<p>Duplication rate: <b>{:.4f}%</b></p>\n", *in.duplication_rate * 100.0);
  s += "<h2>Filtering result</h2>\n<table class='summary-table'>\n";
  auto row2 = [&s](const char* label, std::uint64_t n) {
    s += std::string("<tr><td>") + label + "</td><td>" + format_number(static_cast<std::int64_t>(n)) + "</td></tr>\n";
  };
  row2("passed filter", f.filter_read_stats[PASSED]);
  row2("low quality", f.filter_read_stats[LOW_QUALITY]);
  row2("too many N", f.filter_read_stats[TOO_MANY_N]);
  row2("too short", f.filter_read_stats[TOO_SHORT]);
  // Too long and low complexity get a row only when reads failed for them; the four rows above
  // appear even at zero.
  if (f.filter_read_stats[TOO_LONG] > 0) row2("too long", f.filter_read_stats[TOO_LONG]);
  if (f.filter_read_stats[LOW_COMPLEXITY] > 0) row2("low complexity", f.filter_read_stats[LOW_COMPLEXITY]);
  s += "</table>\n</div>\n";

  // Needs trimming switched on and at least one trimmed read, so a run that found no adapter has
  // no such section.
  if (o.adapter.enabled && f.adapter_trimmed_reads > 0) {
    s += "<div class='section'>\n<h2>Adapter cutting</h2>\n";
    s += "<p>Reads with adapter trimmed: <b>" + format_number(static_cast<std::int64_t>(f.adapter_trimmed_reads)) +
         "</b></p>\n";
    s += "<p>Bases trimmed due to adapters: <b>" + format_number(static_cast<std::int64_t>(f.adapter_trimmed_bases)) +
         "</b></p>\n";
    if (o.adapter.has_adapter1) {
      // The sequence comes from the options as free text, hence the escaping.
      s += "<p>Adapter sequence (read1): <code>" + html_escape(o.adapter.adapter_sequence) + "</code></p>\n";
    }
    if (o.adapter.has_adapter2) {
      s += "<p>Adapter sequence (read2): <code>" + html_escape(o.adapter.adapter_sequence_r2) + "</code></p>\n";
    }
    s += "</div>\n";
  }
  write_section(s, b, a, "Read1", true);
  write_section(s, b, a, "Read1", false);
  // Without read 2 its statistics may be null, so this test also guards the dereferences.
  if (paired) {
    write_section(s, *in.read2_before, *in.read2_after, "Read2", true);
    write_section(s, *in.read2_before, *in.read2_after, "Read2", false);
  }
  s += "<div class='footer'>\n";
  // Appended in place: GCC 12 at -O2 reports a false out-of-bounds copy for the same text
  // joined with operator+ when <string> comes from a precompiled header.
  s += "<p>Generated by readscrub v";
  s += kVersion;
  s += "</p>\n";
  s += "</div>\n</body>\n</html>\n";
  return s;
}

// The page is complete in memory before anything is handed over for writing. A null `outputs`
// selects the direct atomic write.
void write_html_report(const ReportInput& in, base::OutputSet* outputs) {
  if (outputs) {
    outputs->write(in.options->html, html_report_text(in));
  } else {
    base::write_file_atomic(in.options->html, html_report_text(in));
  }
}

}  // namespace orvan::readscrub
