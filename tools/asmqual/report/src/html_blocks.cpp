/*
 * Produces the JSON texts embedded in the HTML report and prepares the points of its plots. Each
 * json_ function assembles a Json tree from labels and numbers and passes it through written, the
 * one place where escaping happens, so a new block must end there too. nx_coords and frc_coords
 * return curves in the shapes that json_coord_lengths and json_coord_frc take.
 * corr_lists_of_lengths shortens long lists by summing neighbours, and its multiplier goes on to
 * corr_reference_lengths so that the reference is grouped alike. The functions share no mutable
 * state.
 */
#include "orvan/asmqual/report/html_blocks.hpp"

#include <algorithm>
#include <cstdio>

namespace orvan::asmqual::report {

namespace {

// The blocks sit in the page's text, where labels and names from the input must stay text: "<", ">" and "&"
// (which only strings can hold) are written as escapes, so none can open a tag, close the element or form an
// entity, and "{{" too, so none can carry a slot of the page's template that a later block would fill. The
// writer's text is ASCII, and "{{" never occurs outside a string.
std::string written(const Json& j) {
  std::string raw;
  j.write(raw);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '{' && i + 1 < raw.size() && raw[i + 1] == '{') {
      // Both braces are consumed together, hence the extra step of i. For three braces in a row
      // the first two are escaped and the third is written plainly, which leaves no raw pair.
      // Single braces, including those of JSON objects, pass unchanged.
      out += "\\u007b\\u007b";
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

Json labels_json(const std::vector<std::string>& labels) {
  Json::Arr a;
  a.reserve(labels.size());
  for (const auto& l : labels) a.push_back(Json::str(l));
  return Json::arr(std::move(a));
}

// Takes signed and unsigned lists alike. Values are cast to a signed 64-bit integer, so an
// unsigned one must stay below 2^63 to keep its sign.
template <class T>
Json ints_json(const std::vector<T>& v) {
  Json::Arr a;
  a.reserve(v.size());
  for (auto x : v) a.push_back(Json::integer(static_cast<std::int64_t>(x)));
  return Json::arr(std::move(a));
}

Json floats_json(const std::vector<double>& v) {
  Json::Arr a;
  a.reserve(v.size());
  for (auto x : v) a.push_back(Json::real(x));
  return Json::arr(std::move(a));
}

const char* quality_text(Quality q) {
  switch (q) {
    case Quality::MoreIsBetter:
      return "More is better";
    case Quality::LessIsBetter:
      return "Less is better";
    // Leaves the switch for the shared return, which also gives a value outside the enumerators a
    // text.
    case Quality::Equal:
      break;
  }
  return "Equal";
}

}  // namespace

// Tries the alternatives in turn and calls itself for the elements of a list, so nested lists
// become nested arrays. A value holding none of the four types becomes null.
Json value_json(const FieldValue& value) {
  if (auto* s = std::get_if<std::string>(&value)) return Json::str(*s);
  if (auto* i = std::get_if<std::int64_t>(&value)) return Json::integer(*i);
  if (auto* d = std::get_if<double>(&value)) return Json::real(*d);
  if (auto* l = std::get_if<FieldList>(&value)) {
    Json::Arr a;
    for (const auto& e : *l) a.push_back(value_json(e));
    return Json::arr(std::move(a));
  }
  return Json::null();
}

// Each group becomes a two-element array, title then rows, not an object, so the reader depends on
// positions. A missing value is written as null instead of being dropped, which keeps the later
// values of the row at their own index.
Json table_json(const GroupedTable& groups) {
  Json::Arr out;
  out.reserve(groups.size());
  for (const auto& [title, rows] : groups) {
    Json::Arr rs;
    rs.reserve(rows.size());
    for (const auto& r : rows) {
      Json::Arr values;
      for (const auto& v : r.values) values.push_back(v ? value_json(*v) : Json::null());
      rs.push_back(Json::obj({{"metricName", Json::str(r.name)},
                              {"quality", Json::str(quality_text(r.quality))},
                              {"values", Json::arr(std::move(values))},
                              {"isMain", Json::boolean(r.is_main)}}));
    }
    out.push_back(Json::arr({Json::str(title), Json::arr(std::move(rs))}));
  }
  return Json::arr(std::move(out));
}

std::string json_reference_lengths(const std::vector<std::uint64_t>& lengths) {
  return written(Json::obj({{"reflen", ints_json(lengths)}}));
}

std::string json_contigs_lengths(const std::vector<std::string>& labels,
                                 const std::vector<std::vector<std::uint64_t>>& lists) {
  Json::Arr ls;
  for (const auto& l : lists) ls.push_back(ints_json(l));
  return written(Json::obj({{"filenames", labels_json(labels)}, {"lists_of_lengths", Json::arr(std::move(ls))}}));
}

std::string json_tick_x(std::uint64_t multiplier) {
  return written(Json::obj({{"tickX", Json::integer(static_cast<std::int64_t>(multiplier))}}));
}

std::string json_gc_info(const std::vector<std::string>& labels,
                         const std::vector<std::pair<std::vector<double>, std::vector<std::int64_t>>>& gc,
                         const std::vector<std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>>& contigs_gc,
                         std::optional<std::int64_t> reference_index) {
  Json::Arr g, c;
  for (const auto& [x, y] : gc) g.push_back(Json::arr({floats_json(x), ints_json(y)}));
  for (const auto& [x, y] : contigs_gc) c.push_back(Json::arr({ints_json(x), ints_json(y)}));
  // An absent reference index becomes null, since 0 is a usable index and could not mark absence.
  return written(Json::obj({{"filenames", labels_json(labels)},
                            {"reference_index", reference_index ? Json::integer(*reference_index) : Json::null()},
                            {"list_of_GC_distributions", Json::arr(std::move(g))},
                            {"list_of_GC_contigs_distributions", Json::arr(std::move(c))},
                            {"lists_of_gc_info", Json::null()}}));
}

std::string json_coord_lengths(const std::vector<std::string>& labels, const std::vector<std::vector<double>>& xs,
                               const std::vector<std::vector<std::uint64_t>>& ys, bool last_point_float) {
  Json::Arr jx, jy;
  for (const auto& x : xs) jx.push_back(floats_json(x));
  for (const auto& y : ys) {
    Json j = ints_json(y);
    // Taking the array out of the variant works because ints_json always builds an array. The
    // reference points into j, so the change below has to come before j is moved.
    auto& a = std::get<Json::Arr>(j.v);
    // Replaces only the last y of a curve with a real number; the others stay integers. The empty
    // test protects both back() calls.
    if (last_point_float && !a.empty()) a.back() = Json::real(static_cast<double>(y.back()));
    jy.push_back(std::move(j));
  }
  return written(Json::obj({{"coord_x", Json::arr(std::move(jx))},
                            {"coord_y", Json::arr(std::move(jy))},
                            {"filenames", labels_json(labels)}}));
}

std::string json_assembly_lengths(const std::vector<std::string>& labels, const std::vector<std::uint64_t>& lengths) {
  return written(Json::obj({{"filenames", labels_json(labels)}, {"assemblies_lengths", ints_json(lengths)}}));
}

std::string json_coord_frc(const std::vector<std::string>& labels, const std::vector<std::vector<std::int64_t>>& xs,
                           const std::vector<std::vector<double>>& ys) {
  Json::Arr jx, jy;
  for (const auto& x : xs) jx.push_back(ints_json(x));
  for (const auto& y : ys) jy.push_back(floats_json(y));
  return written(Json::obj({{"coord_x", Json::arr(std::move(jx))},
                            {"coord_y", Json::arr(std::move(jy))},
                            {"filenames", labels_json(labels)}}));
}

std::string json_contigview_links(const std::vector<std::string>& links, const std::vector<std::string>& names) {
  return written(Json::obj({{"links", labels_json(links)}, {"links_names", labels_json(names)}}));
}

std::string json_colors(const std::vector<std::uint64_t>& color_numbers) {
  static const char* const kColors[13] = {"#FF0000", "#0000FF", "#008000", "#A22DCC", "#FFA500", "#800000", "#00CCCC",
                                          "#B2DF8A", "#333300", "#CCCC00", "#000080", "#008080", "#00FF00"};
  Json::Arr a;
  // Colours repeat after 13: number 13 gives the first again and 14 the second. The divisor must
  // equal the array's size.
  for (auto n : color_numbers) a.push_back(Json::str(kColors[n % 13]));
  return written(Json::arr(std::move(a)));
}

std::string json_broken_scaffolds(const std::vector<std::string>& labels) { return written(labels_json(labels)); }

std::string json_total_report(const TotalReport& t) { return json_total_report(t, html_date_now()); }

// Taking the date as an argument makes the text depend on the inputs alone; the shorter overload
// passes the current time. The order written is simply 0, 1, 2 and so on, one index per assembly
// name.
std::string json_total_report(const TotalReport& t, const std::string& date) {
  Json::Arr order, subs;
  for (std::size_t i = 0; i < t.assemblies_names.size(); ++i)
    order.push_back(Json::integer(static_cast<std::int64_t>(i)));
  for (const auto& s : t.subreports) subs.push_back(table_json(s));
  return written(Json::obj({{"date", Json::str(date)},
                            {"assembliesNames", labels_json(t.assemblies_names)},
                            {"referenceName", Json::str(t.reference_name)},
                            {"order", Json::arr(std::move(order))},
                            {"report", table_json(t.report)},
                            {"subreferences", labels_json(t.subreferences)},
                            {"subreports", Json::arr(std::move(subs))},
                            {"minContig", Json::integer(static_cast<std::int64_t>(t.min_contig))}}));
}

// Gives, for example, "05 March 2024, Tuesday, 14:03:09" from day 5, month 2, year 124 and weekday
// 2. The weekday is read from the structure, not computed from the date. Month and weekday are
// wrapped into range before indexing, so -1 selects the last name.
std::string html_date(const std::tm& t) {
  static const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
  static const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02d %s %04d, %s, %02d:%02d:%02d", t.tm_mday, kMonths[(t.tm_mon % 12 + 12) % 12],
                t.tm_year + 1900, kDays[(t.tm_wday % 7 + 7) % 7], t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string html_date_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills the caller's structure instead of a shared static one, so concurrent calls do not
  // overwrite each other's result.
  localtime_r(&now, &local);
  return html_date(local);
}

// Turns lengths into a falling step curve of length against cumulative percent of total, which
// must not be zero. Lengths 50, 30, 20 with total 100 and threshold 10 give steps at height 50 up
// to x = 50 and height 30 up to x = 80; the drop from 30 to 20 is not above 10 and adds nothing.
// The percentage passes 100 if the lengths sum to more than total. Empty input gives no points,
// even with final_point set.
std::pair<std::vector<double>, std::vector<std::uint64_t>> nx_coords(std::vector<std::uint64_t> lengths,
                                                                     std::uint64_t total, std::int64_t threshold,
                                                                     bool final_point) {
  std::vector<double> x;
  std::vector<std::uint64_t> y;
  if (lengths.empty()) return {x, y};
  std::sort(lengths.begin(), lengths.end(), std::greater<>());
  x.push_back(0.0);
  y.push_back(lengths.front());
  std::uint64_t s = 0;
  for (auto l : lengths) {
    s += l;
    // Measured from the last height drawn, not the previous length, so small drops accumulate
    // until they exceed the threshold. Skipped lengths still count in s.
    const std::uint64_t d = y.back() >= l ? y.back() - l : 0;
    // A drop above the threshold (compared as signed values), or the first length, adds a step.
    if (static_cast<std::int64_t>(d) > threshold || x.size() == 1) {
      // The tiny shift keeps x strictly rising while the drop looks vertical.
      x.push_back(x.back() + 1e-10);
      y.push_back(l);
      x.push_back(static_cast<double>(s) * 100.0 / static_cast<double>(total));
      y.push_back(l);
    }
  }
  if (final_point) {
    x.push_back(x.back() + 1e-10);
    y.push_back(0);
  }
  return {x, y};
}

// For each error budget j, finds the percent of total covered by pieces whose counts fit within j.
// Pieces with count 0 are in every budget. With lengths 100, 60, 40, counts 0, 1, 2 and total 200,
// budgets 0 to 3 give 50, 80, 80 and 100 percent. If the two lists differ in size, the surplus is
// ignored.
std::pair<std::vector<std::int64_t>, std::vector<double>> frc_coords(const std::vector<std::uint64_t>& lengths,
                                                                     const std::vector<std::uint64_t>& counts,
                                                                     std::uint64_t total, std::int64_t points) {
  std::vector<std::int64_t> x;
  std::vector<double> y;
  std::uint64_t base = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (std::size_t i = 0; i < std::min(lengths.size(), counts.size()); ++i) {
    if (counts[i] == 0) {
      base += lengths[i];
    } else {
      pairs.emplace_back(lengths[i], counts[i]);
    }
  }
  // Puts the most length per count first; ties keep input order, so the result is repeatable.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return static_cast<double>(a.first) / static_cast<double>(a.second) >
           static_cast<double>(b.first) / static_cast<double>(b.second);
  });
  for (std::int64_t j = 0; j < points; ++j) {
    std::uint64_t e = base, q = 0;
    for (const auto& [len, cnt] : pairs) {
      const std::uint64_t r = q + cnt;
      // A piece that does not fit is passed over, not a stopping point, as a later one with a
      // smaller count may still fit. This is a greedy choice, not a search for the best
      // combination.
      if (r <= static_cast<std::uint64_t>(j)) {
        e += len;
        if (r == static_cast<std::uint64_t>(j)) break;
        q = r;
      }
    }
    const double v = static_cast<double>(e) * 100.0 / static_cast<double>(total);
    x.push_back(j);
    y.push_back(v);
    x.push_back(j + 1);
    y.push_back(v);
  }
  return {x, y};
}

// Sums runs of m neighbours, keeping each list's total, once the longest list has at least twice
// limit entries; otherwise returns the lists with multiplier 1. Longest 10 and limit 3 give m = 3
// and k = 3: entries 0-2, 3-5 and 6-9. The result can exceed limit, as 11 and 4 give m = 2 and k =
// 5.
std::pair<std::vector<std::vector<std::uint64_t>>, std::uint64_t> corr_lists_of_lengths(
    const std::vector<std::vector<std::uint64_t>>& lists, std::uint64_t limit) {
  std::uint64_t longest = 0;
  for (const auto& l : lists) longest = std::max<std::uint64_t>(longest, l.size());
  if (limit == 0 || longest < 2 * limit) return {lists, 1};
  const std::uint64_t m = longest / limit, k = longest / m;
  std::vector<std::vector<std::uint64_t>> out;
  out.reserve(lists.size());
  for (const auto& l : lists) {
    std::vector<std::uint64_t> sums;
    for (std::uint64_t i = 1; i < k; ++i) {
      // Stops full runs before the list's end, so the remainder of a non-empty list has at least
      // one entry: five lengths with m = 3 give sums over 0-2 and 3-4. An empty list yields a
      // single 0.
      if (m * i >= l.size()) continue;
      std::uint64_t s = 0;
      for (std::uint64_t p = m * (i - 1); p < m * i; ++p) s += l[p];
      sums.push_back(s);
    }
    std::uint64_t rest = 0;
    for (std::uint64_t p = m * sums.size(); p < l.size(); ++p) rest += l[p];
    sums.push_back(rest);
    out.push_back(std::move(sums));
  }
  return {out, m};
}

// Groups the reference with the multiplier, longest size and limit used for the assemblies. Unlike
// there, the output has k entries even for a short reference: five lengths with m = 3 and longest
// 10 give two sums and a trailing 0. A longer reference puts all its surplus in the last entry.
// The multiplier must not exceed longest_list, because k - 1 is unsigned.
std::vector<std::uint64_t> corr_reference_lengths(const std::vector<std::uint64_t>& lengths, std::uint64_t multiplier,
                                                  std::uint64_t longest_list, std::uint64_t limit) {
  if (lengths.size() < 2 || longest_list < 2 * limit || multiplier == 0) return lengths;
  const std::uint64_t m = multiplier, k = longest_list / m, n = lengths.size();
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 1; i < k; ++i) {
    std::uint64_t s = 0;
    for (std::uint64_t p = m * (i - 1); p < std::min(m * i, n); ++p) s += lengths[p];
    out.push_back(s);
  }
  std::uint64_t rest = 0;
  for (std::uint64_t p = m * (k - 1); p < n; ++p) rest += lengths[p];
  out.push_back(rest);
  return out;
}

}  // namespace orvan::asmqual::report
