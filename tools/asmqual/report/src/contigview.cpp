/*
 * Builds the contig browser's HTML pages and writes them to disk by one of two routes.
 * write_contigview_no_ref fills embedded templates from a Json tree and can put scripts and style
 * sheets into the page itself. generate_contigview assembles its pages from literal blocks, one
 * per assembly and reference pair found in the alignment tables, and then writes two copies of a
 * menu. In both, contig data travels as JavaScript text, so names pass through script_string on
 * their way into a script and through an HTML escape on their way into markup. Menus come after
 * the viewer pages, and the first error ends the work, leaving in place what was already written.
 */
#include "orvan/asmqual/report/contigview.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "orvan/asmqual/fasta.hpp"
#include "orvan/asmqual/whole_file.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/html.hpp"
#include "orvan/base/output_set.hpp"
#include "page_assets.hpp"

namespace orvan::asmqual::report {

namespace {

// A char, so an expression that joins it needs a std::string on one side: Q plus a string literal
// would be pointer arithmetic, and Q + Q an integer sum.
constexpr char Q = '"';

// The search resumes after the inserted text, so a `to` that contains `from` is not expanded
// again. `from` must not be empty: an empty text is found at every position and the loop would not
// end.
std::string replace_text(std::string s, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
  return s;
}

std::error_code write_page(const std::filesystem::path& path, const std::string& text) {
  return replace_whole_file(path, text);
}

// The browser's static files below `folder`, the viewers' ones in its folder `viewers`; on a
// failure, the file or folder it concerns.
std::error_code write_assets_below(const std::filesystem::path& folder, const std::vector<BrowserAsset>& assets,
                                   std::string_view viewers, std::filesystem::path& failed, bool& creating) {
  namespace fs = std::filesystem;
  // Stops at the first failure; files written before it stay. `failed` and `creating` are set just
  // on failure, and `creating` tells a folder that could not be made from a file that could not be
  // written.
  std::error_code ec;
  for (const auto& asset : assets) {
    fs::path rel(asset.path);
    // Drops the 8 characters of "viewers/" and puts the caller's folder in their place: with
    // `viewers` as "contigview_viewers", "viewers/a.js" goes to "contigview_viewers/a.js". Other
    // paths keep their place below `folder`.
    if (asset.path.starts_with("viewers/")) rel = fs::path(std::string(viewers)) / std::string(asset.path.substr(8));
    const fs::path target = folder / rel;
    // An asset may lie several folders deep, so its parent chain is made before the write; folders
    // that exist already are no error.
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      failed = target.parent_path();
      creating = true;
      return ec;
    }
    if (auto e = replace_whole_file(target, asset.bytes)) {
      failed = target;
      creating = false;
      return e;
    }
  }
  return {};
}

// The browser's scripts and style sheets, in table order, as the pages refer to them.
std::vector<std::string> asset_refs(std::string_view suffix) {
  // Removes the 7 characters of "static/", since the pages name their files without it:
  // "static/common.css" is returned as "common.css". embed_css_and_scripts puts the prefix back to
  // fetch the text.
  std::vector<std::string> out;
  for (const auto& a : contigview_assets()) {
    std::string_view n = a.name;
    if (n.starts_with("static/") && n.ends_with(suffix)) out.emplace_back(n.substr(7));
  }
  return out;
}

}  // namespace

// The variant holds either an I/O error or a template error; the second already carries its own
// prefix.
std::string ContigViewError::display() const {
  if (const auto* e = std::get_if<std::error_code>(&error)) return "I/O : " + e->message();
  return std::get<TemplateError>(error).display();
}

std::string script_string(std::string_view text) {
  std::string quoted;
  escape_to_ascii(text, quoted);
  // Without its quotes; "<" never reaches the page as such, so "</script>" cannot end the element.
  return replace_text(quoted.substr(1, quoted.size() - 2), "<", "\\u003c");
}

// Groups digits by three with spaces: in 1234567 the digits left at indexes 1 and 4 number 6 and
// 3, giving "1 234 567".
std::string format_long_numbers(std::int64_t value) {
  std::string digits = std::to_string(value);
  std::string sign;
  // The sign is set aside so that it does not count as a digit; otherwise -123 would come out as
  // "- 123".
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return sign + out;
}

// Returns declarations and assignments apart; the declarations must come first in the page,
// because the assignments index the objects they create. Lengths and counts are written as
// numbers, but N50 is a quoted text, "None" when absent.
std::pair<std::string, std::string> get_assemblies_data(const NoRefContigViewInput& in) {
  const std::string label = Q + script_string(in.label) + Q;
  std::string decl =
      "var assemblies_links = {};\nvar assemblies_len = {};\nvar assemblies_contigs = {};\n"
      "var assemblies_misassemblies = {};\nvar assemblies_n50 = {};\n";
  std::string assign = "assemblies_len[" + label + "] = " + std::to_string(in.total_length) + ";\n";
  assign += "assemblies_contigs[" + label + "] = " + std::to_string(in.num_contigs) + ";\n";
  assign +=
      "assemblies_n50[" + label + "] = " + Q + (in.n50_length ? std::to_string(*in.n50_length) : "None") + Q + ";\n";
  return {decl, assign};
}

// Writes the contigs, longest first, as a JavaScript array of at most 1000 entries plus one entry
// summing up the rest. The flag returned is true when contigs were summed up this way, and lets
// the page show its warning.
std::pair<std::string, bool> get_contigs_data(const NoRefContigViewInput& in,
                                              const std::vector<std::pair<std::string, std::uint64_t>>& contigs,
                                              std::string_view nx_name, std::string_view ngx_name,
                                              std::uint64_t min_contig) {
  const std::string label = Q + script_string(in.label) + Q;
  std::vector<std::string> lines = {"var contig_data = {};", "var chromosome;"};
  const std::string tail_links = "var links_to_chromosomes;\nlinks_to_chromosomes = {};";
  auto joined = [&] {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
  };
  // Handled apart because the code below reads sorted[shown - 1], which needs at least one contig.
  if (contigs.empty()) {
    lines.push_back("contig_data[" + label + "] = [ ];\n");
    return {joined() + "var contigLines = [];\n\nvar contigs_total_len = 0;\nvar minContigSize = " +
                std::to_string(min_contig) + ";" + tail_links,
            false};
  }
  auto sorted = contigs;
  // The stable sort keeps contigs of equal length in input order, so the same input gives the same
  // page.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  const std::size_t shown = std::min<std::size_t>(sorted.size(), 1000);
  // The length of the last contig shown, quoted later in the label of the hidden ones.
  const std::uint64_t threshold = sorted[shown - 1].second;
  std::vector<std::string> marks_left = {"N50", std::string(nx_name), "NG50", std::string(ngx_name)};
  lines.push_back("contig_data[" + label + "] = [ ");
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& [name, len] = sorted[i];
    // A mark goes to the last contig of a run of equal lengths. With lengths 500, 300, 300, 100
    // and an N50 of 300, the second contig is passed over because its successor is no shorter, and
    // the third gets the mark.
    const bool candidate = i + 1 == sorted.size() || sorted[i + 1].second < len;
    std::string marks;
    for (const auto& m : marks_left) {
      // Stays empty for a name that is neither "N50" nor nx_name, and such a name yields no mark.
      std::optional<std::int64_t> v;
      if (m == "N50") {
        v = in.n50_length;
      } else if (m == nx_name) {
        v = in.nx_length;
      }
      // The sign is tested before the cast: a negative value turned unsigned would become a huge
      // length.
      if (candidate && v && *v >= 0 && static_cast<std::uint64_t>(*v) == len) marks += (marks.empty() ? "" : ", ") + m;
    }
    if (!marks.empty()) {
      // Each mark is given once: a name found inside the given marks leaves the list.
      std::erase_if(marks_left, [&](const std::string& m) { return marks.find(m) != std::string::npos; });
    }
    const std::string marks_text = marks.empty() ? "" : std::string(", marks: ") + Q + marks + Q;
    // Each entry ends with a comma, which the code after the loop relies on when it closes the
    // array.
    lines.push_back("{name:" + (Q + script_string(name) + Q) + ",size:" + std::to_string(len) + marks_text +
                    ",contig_type: " + Q + Q + ",structure:[]},");
    total += len;
  }
  const bool limited = sorted.size() > 1000;
  // One entry stands for the hidden contigs. With 1003 contigs, the last three of 400, 300 and
  // 200, it is labelled "3 hidden contigs" with a total length of 900 bp and has size 900.
  if (limited) {
    std::uint64_t hidden_len = 0;
    for (std::size_t i = 1000; i < sorted.size(); ++i) hidden_len += sorted[i].second;
    lines.push_back("{name:" +
                    (Q + std::to_string(sorted.size() - 1000) + " hidden contigs shorter than " +
                     std::to_string(threshold) +
                     " bp (total length: " + format_long_numbers(static_cast<std::int64_t>(hidden_len)) + " bp)" + Q) +
                    ", size:" + std::to_string(hidden_len) + ", contig_type:" + Q + "short_contigs" + Q + "},");
    // The hidden length is added back so that contigs_total_len covers the whole assembly and not
    // just the entries shown.
    total += hidden_len;
  }
  // The last line is a contig or the hidden entry, and both end in "},"; dropping that comma
  // before "];" closes the array without a trailing one.
  lines.back().pop_back();
  lines.back() += "];\n\n";
  return {joined() + "var contigLines = [];\n\nvar contigs_total_len = " + std::to_string(total) +
              ";\nvar minContigSize = " + std::to_string(min_contig) + ";" + tail_links,
          limited};
}

// Returns an embedded text with its line ends as "\n". The names asked for come from the code or
// from the asset table itself, so an unknown one is a programming fault and stops the program.
std::string contigview_asset_text(std::string_view name) {
  for (const auto& a : contigview_assets()) {
    if (name != a.name) continue;
    std::string text(a.data, a.size);
    if (text.find('\r') == std::string::npos) return text;
    // "\r\n" must be replaced first: turning lone "\r" into "\n" before it would make two line
    // ends out of one.
    return replace_text(replace_text(std::move(text), "\r\n", "\n"), "\r", "\n");
  }
  std::fprintf(stderr, "asset ContigView embarqué inconnu : %.*s\n", static_cast<int>(name.size()), name.data());
  std::abort();
}

// Swaps each tag that refers to an embedded script or style sheet for an element holding its text.
// With `embed` false the page is returned unchanged and its references must be met by files on
// disk.
std::string embed_css_and_scripts(std::string_view page_in, bool embed) {
  std::string page(page_in);
  if (!embed) return page;
  struct Pass {
    const char* pattern;
    const char* open;
    const char* close;
    std::vector<std::string> names;
  };
  // The patterns must match the page's tags character for character, spacing and attribute order
  // included. A tag written otherwise is not found and stays an outside reference, with no error.
  const Pass passes[] = {
      {"<script type=\"text/javascript\" src=\"%s\"></script>", "<script type=\"text/javascript\" name=\"%s\">",
       "    </script>", asset_refs(".js")},
      {"<link rel=\"stylesheet\" type=\"text/css\" href=\"%s\" />",
       "<style type=\"text/css\" rel=\"stylesheet\" name=\"%s\">", "    </style>", asset_refs(".css")},
  };
  for (const auto& pass : passes) {
    for (const auto& name : pass.names) {
      const std::string tag = replace_text(pass.pattern, "%s", name);
      if (page.find(tag) == std::string::npos) continue;
      const std::string text = contigview_asset_text("static/" + name);
      // The first line and each one after a line end get eight spaces. These also land inside
      // script text that spans lines, such as block comments or template literals.
      std::string indented = "        ";
      for (char c : text) {
        indented += c;
        if (c == '\n') indented += "        ";
      }
      const std::string replacement = replace_text(pass.open, "%s", name) + "\n" + indented + "\n" + pass.close;
      page = replace_text(std::move(page), tag, replacement);
    }
  }
  return page;
}

// Copies a tree, going down into subfolders and replacing files that exist. A failure ends the
// copy at once, with the files already copied left in `to`.
std::error_code copy_assets_recursive(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A missing source, one that is not a folder and one that cannot be examined all give the same
  // "no such file or directory".
  if (!fs::is_directory(from, ec)) return std::make_error_code(std::errc::no_such_file_or_directory);
  fs::create_directories(to, ec);
  if (ec) return ec;
  fs::directory_iterator it(from, ec);
  if (ec) return ec;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return ec;
    const fs::path target = to / it->path().filename();
    // Kept apart from `ec`, which carries the state of the iteration. An entry whose kind cannot
    // be determined counts as a file and fails, if at all, when it is opened.
    std::error_code kind;
    if (it->is_directory(kind)) {
      if (auto e = copy_assets_recursive(it->path(), target)) return e;
    } else {
      // Written as the pages are, whole under a temporary name.
      std::ifstream in(it->path(), std::ios::binary);
      // The stream library does not promise to set errno, so EIO stands in when it is zero; an
      // error code of 0 would read as success.
      if (!in) return {errno ? errno : EIO, std::generic_category()};
      std::ostringstream bytes;
      // Inserting a stream buffer that yields no characters sets the output stream's fail bit, so
      // an empty file skips the insertion and is written with no bytes.
      if (in.peek() != std::ifstream::traits_type::eof()) bytes << in.rdbuf();
      if (in.bad()) return std::make_error_code(std::errc::io_error);
      if (auto e = replace_whole_file(target, std::move(bytes).str())) return e;
    }
  }
  // A failed increment makes the iterator equal to the end, so the loop ends before its own check
  // can see the error; returning `ec` here reports it.
  return ec;
}

// Keeps the name and length of each record, in file order, and not its sequence. The length is
// read and the name moved out in the same braces, which are evaluated from left to right.
std::vector<Contig> parse_contigs_fpath(const std::filesystem::path& path) {
  std::vector<Contig> out;
  FastaIter records(open_fasta(path));
  while (auto r = records.next()) out.push_back(Contig{r->seq.size(), std::move(r->name), {}, {}});
  return out;
}

// Assets are embedded after the template is expanded, so braces in scripts and style sheets are
// not taken for template tags. Compile and expand errors are returned as they are.
std::variant<std::string, TemplateError> render_contigview_html(std::string_view templ, const Json& context,
                                                                bool embed) {
  auto compiled = Template::compile(templ);
  if (auto* e = std::get_if<TemplateError>(&compiled)) return *e;
  auto text = std::get<Template>(compiled).expand(context);
  if (auto* e = std::get_if<TemplateError>(&text)) return *e;
  return embed_css_and_scripts(std::get<std::string>(text), embed);
}

// Returns the menu's path first and the viewer's second. The viewer is written before the menu, so
// a failure on the viewer leaves no new menu pointing at it.
std::variant<std::pair<std::filesystem::path, std::filesystem::path>, ContigViewError> write_contigview_no_ref(
    const std::filesystem::path& output_dir, const NoRefContigViewInput& in, bool embed) {
  auto [data, limited] = size_viewer_script(in);
  const std::string script = "<script type=\"text/javascript\">" + data + "</script>";
  const auto viewers = output_dir / "contigview_viewers";
  std::error_code ec;
  std::filesystem::create_directories(viewers, ec);
  if (ec) return ContigViewError{ec};
  // Pages that do not carry their scripts and style sheets find them where they look: the menu's
  // beside it, the viewer's in its folder.
  if (!embed) {
    std::filesystem::path failed;
    bool creating = false;
    if (auto e = write_assets_below(output_dir, contigview_static_assets(), "contigview_viewers", failed, creating)) {
      return ContigViewError{e};
    }
  }
  std::vector<std::pair<std::string_view, Json>> ctx = {{"title", Json::str("Contig size viewer")},
                                                        {"size_viewer", Json::boolean(true)}};
  // The key is added just when contigs were left out, as the template shows a section when its
  // value is present. The text must agree with the limit of 1000 in get_contigs_data.
  if (limited) ctx.emplace_back("num_contigs_warning", Json::str("1000"));
  // The value is a whole script element. The names in it went through script_string, so a label
  // containing "</script>" cannot end the element early.
  ctx.emplace_back("data", Json::str(script));
  auto viewer =
      render_contigview_html(contigview_asset_text("viewers_template.html"), Json::obj(std::move(ctx)), embed);
  if (auto* e = std::get_if<TemplateError>(&viewer)) return ContigViewError{*e};
  const auto viewer_path = viewers / "contig_size_viewer.html";
  if (auto e = write_page(viewer_path, std::get<std::string>(viewer))) return ContigViewError{e};
  auto menu =
      render_contigview_html(contigview_asset_text("contigview_menu_templ.html"),
                             // The template puts its values into the page as they are.
                             Json::obj({{"assemblies", Json::arr({Json::str(base::html_escape(in.label))})},
                                        {"contig_size_html", Json::str("contigview_viewers/contig_size_viewer.html")}}),
                             embed);
  if (auto* e = std::get_if<TemplateError>(&menu)) return ContigViewError{*e};
  const auto menu_path = output_dir / "contigview.html";
  if (auto e = write_page(menu_path, std::get<std::string>(menu))) return ContigViewError{e};
  return std::make_pair(menu_path, viewer_path);
}

// The same grouping with commas: 1234567 gives "1,234,567". The sign is unaffected.
std::string format_long_number(std::int64_t value) {
  std::string grouped = format_long_numbers(value);
  std::replace(grouped.begin(), grouped.end(), ' ', ',');
  return grouped;
}

// Keeps ASCII letters, digits, ".", "-" and "_", and turns other characters into "_". A slash is
// replaced too, so the result adds no folder level to a path.
std::string file_safe_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes of the form 10xxxxxx continue a UTF-8 character whose first byte already gave its "_":
    // "é1", the bytes C3 A9 31, becomes "_1".
    if ((u & 0xC0) == 0x80) continue;  // one "_" per character, not per byte
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    out += keep ? c : '_';
  }
  return out;
}

namespace {

// Reads a whole signed integer; an empty field, a stray character or a value beyond 64 bits gives
// 0. So "12" gives 12, and "12.5" and "+-5" give 0.
std::int64_t coordinate(std::string_view f) {
  std::string_view d = f;
  if (!d.empty() && (d.front() == '+' || d.front() == '-')) d.remove_prefix(1);
  if (d.empty()) return 0;
  for (char c : d) {
    if (c < '0' || c > '9') return 0;
  }
  std::int64_t v = 0;
  // from_chars takes a leading "-" but not a "+", so the plus is cut off first. `f` is not empty
  // here, as `d` held at least one digit.
  const std::string_view t = f.front() == '+' ? f.substr(1) : f;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && p == t.data() + t.size() ? v : 0;
}

}  // namespace

// Parses tab-separated alignment rows. Blank lines, the line starting with "S1", tab, "E1", and
// lines with fewer than 7 fields are skipped without an error; a last line with no line end is
// still read.
std::vector<AlignRow> read_align_rows(std::string_view text) {
  std::vector<AlignRow> rows;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.starts_with("S1\tE1")) continue;
    std::vector<std::string_view> f;
    std::size_t at = 0;
    // Splits on every tab and keeps empty fields, so a blank cell does not shift the columns after
    // it.
    while (true) {
      const std::size_t tab = line.find('\t', at);
      f.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
      if (tab == std::string_view::npos) break;
      at = tab + 1;
    }
    if (f.size() < 7) continue;
    // The first four fields are the coordinates, the next two the texts. A coordinate that does
    // not parse becomes 0 and the row is kept.
    rows.push_back(AlignRow{std::string(f[4]), std::string(f[5]), coordinate(f[0]), coordinate(f[1]), coordinate(f[2]),
                            coordinate(f[3])});
  }
  return rows;
}

// Writes the variables of an alignment page: the reference's length and, under reference and
// label, one entry per row. `reference` and `label` come in raw and are escaped here.
std::string alignment_data_script(std::string_view label, std::string_view reference, std::int64_t length,
                                  const std::vector<AlignRow>& rows) {
  const std::string ref = Q + script_string(reference) + Q, lab = Q + script_string(label) + Q;
  std::string s = "var oneHtml = true;\nvar chromosomes_len = {};\n";
  s += "chromosomes_len[" + ref + "] = " + std::to_string(length) + ";\n";
  s += "var contig_data = {};\ncontig_data[" + ref + "] = {};\n";
  s += "contig_data[" + ref + "][" + lab + "] = [\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    // Each pair is put in ascending order, because a row may list its end before its start: s2 =
    // 900 and e2 = 100 give start:100,end:900. The direction of the alignment is not recorded in
    // the entry.
    s += "{name:" + (Q + script_string(r.contig) + Q) + ",corr_start:" + std::to_string(std::min(r.s1, r.e1)) +
         ",corr_end:" + std::to_string(std::max(r.s1, r.e1)) + ",start:" + std::to_string(std::min(r.s2, r.e2)) +
         ",end:" + std::to_string(std::max(r.s2, r.e2)) + ",misassemblies:" + Q + Q + ",mis_ends:" + Q + Q + "}" +
         (i + 1 < rows.size() ? "," : "") + "\n";
  }
  s += "];\nvar ref_labels = {};\nref_labels[" + ref + "] = " + ref + ";\nvar links_to_chromosomes;\n";
  return s;
}

}  // namespace orvan::asmqual::report

namespace orvan::asmqual::report {

// Escapes double quotes but not single ones, so the markup below must put attribute values in
// double quotes.
std::string html_escape(std::string_view text) { return base::html_escape(text, base::HtmlQuotes::DoubleOnly); }

namespace {

// The blocks down to kAfterTitle balance their tags just when joined in viewer_html's order: this
// one ends inside an open table cell, which kMiddleBlock closes.
constexpr std::string_view kViewerHead = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Contig browser</title>
<script type="text/javascript">window.pageErrors = [];</script>
<link rel="stylesheet" type="text/css" href="bootstrap/bootstrap.css" />
<link rel="stylesheet" type="text/css" href="common.css" />
<link rel="stylesheet" type="text/css" href="contigview.css" />
<link rel="stylesheet" type="text/css" href="jquery.css" />
</head>
<body>
<div class="page">
<p><a href="../contigview.html">Main menu</a></p>
<table class="controls"><tr>
<td class="moves"><button id="move_left" title="Move left">&larr;</button><button id="move_right" title="Move right">&rarr;</button>
<button id="zoom_in" title="Zoom in">+</button><button id="zoom_out" title="Zoom out">&minus;</button>
<input type="text" id="input_coords_start" size="10"> &ndash; <input type="text" id="input_coords_end" size="10"></td>
<td>
)";
constexpr std::string_view kThresholdBlock =
    R"(<span class="threshold">Fade contigs shorter than <input type="text" id="input_contig_threshold" size="8"> bp</span>)";
// Leaves its div and span open; viewer_html closes both after the checkboxes.
constexpr std::string_view kSelectorOpen = R"(<span class="misassemblies">
                    <div id="misassemblies_selector_panel">Show misassemblies:)";
// Ends with an open <b> that viewer_html closes after the title; the surrounding div is closed at
// the start of kAfterTitle.
constexpr std::string_view kMiddleBlock = R"(
</td>
<td><span id="search_label">Search contig: </span><input type="text" id="live_search" size="20"></td>
</tr></table>
<div class="reftitle"><b>)";
constexpr std::string_view kAfterTitle = R"(</div>
<div class="hidden_buttons" style="display:none">
<button id="annotation_button">Annotation</button><button id="coverage_button">Coverage</button>
<button id="physical_coverage_button">Physical coverage</button><button id="gc_button">GC</button>
<span id="coverage_zoom"><button id="zoom_in_coverage">+</button><button id="zoom_out_coverage">&minus;</button></span>
</div>
<div id="view-summary"></div>
<div id="view-chart"></div>
<div id="contig-info"></div>
</div>
<script type="text/javascript">window.onbeforeunload = function () { window.scrollTo(0, 0); };</script>
)";
// menu_html puts a path prefix after every href=" in this block, so a link added here must be
// relative to the browser's folder. The table and its thead stay open for the labels.
constexpr std::string_view kMenuHead = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Contig browser</title>
<link rel="stylesheet" type="text/css" href="contigview.css" />
<link rel="stylesheet" type="text/css" href="common.css" />
<link rel="stylesheet" type="text/css" href="bootstrap/bootstrap.css" />
</head>
<body>
    <div class="page">
        <div class="menu">
            <h2>Contig browser</h2>
            <p class="subtitle">The contigs of each assembly, and where they lie on the reference when one was given</p>
            <table class="summary_table">
                <thead>
                    <b>Assemblies:</b> )";

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

}  // namespace

// Builds one viewer page: with `size_viewer` the controls hold the length threshold and `selector`
// is ignored, otherwise they hold one checkbox per choice. Title, reference and choices are
// escaped here, but `data_script` goes in as it is and must already be valid script text.
std::string viewer_html(std::string_view title, std::string_view data_script,
                        const std::vector<MisassemblyChoice>& selector, bool size_viewer,
                        const std::optional<std::string>& reference, const std::optional<std::uint64_t>& load_limit) {
  std::string p(kViewerHead);
  if (size_viewer) {
    p += kThresholdBlock;
  } else {
    p += kSelectorOpen;
    for (const auto& m : selector) {
      p += "<label><input type=\"checkbox\" id=\"" + html_escape(m.ms_type) +
           "\" name=\"misassemblies_select\" checked=\"checked\"/>" + html_escape(m.ms_name) +
           (m.count > 0 ? " (" + std::to_string(m.count) + ")" : std::string()) + "</label>";
    }
    p += spaces(20) + "</div>\n" + spaces(16) + "</span>";
  }
  p += kMiddleBlock;
  p += html_escape(title) + "</b>";
  if (load_limit) {
    p += ". For better performance, only largest " + std::to_string(*load_limit) +
         " contigs of each assembly were loaded";
  }
  if (reference) p += ". Contigs aligned to " + html_escape(*reference);
  p += kAfterTitle;
  // The data comes before the script files, which run in page order, so its variables exist by the
  // time those run.
  if (!data_script.empty()) {
    p += "<script type=\"text/javascript\">\n";
    p += data_script;
    p += "\n</script>\n";
  }
  // The order matters: jQuery must be loaded before jQuery UI and Bootstrap, which extend it, and
  // the libraries stand ahead of the browser's own scripts. The paths are relative to the page's
  // folder.
  for (const char* name :
       {"d3.js", "jquery-1.8.2.min.js", "jquery-ui.js", "bootstrap/bootstrap.min.js", "scripts/contigview_interface.js",
        "scripts/contigview_utils.js", "scripts/display_contigview.js", "scripts/build_contigview.js"}) {
    p += std::string("    <script type=\"text/javascript\" src=\"") + name + "\"></script>\n";
  }
  p += "</body>\n</html>";
  return p;
}

// `to_browser` is the path from the menu to the browser's files and `to_report` the one to
// report.html. With "contigview/", common.css is linked as "contigview/common.css"; with an empty
// prefix it stays "common.css".
std::string menu_html(const std::vector<std::string>& labels, std::string_view contig_size_link,
                      const std::optional<RefEntry>& single, const std::optional<std::vector<RefEntry>>& list,
                      std::string_view to_browser, std::string_view to_report) {
  const std::string browser(to_browser);
  std::string p = replace_text(std::string(kMenuHead), "href=\"", "href=\"" + browser);
  for (std::size_t i = 0; i < labels.size(); ++i) p += (i ? ", " : "") + html_escape(labels[i]);
  // An empty contig_size_link gives an empty href rather than the bare prefix, which would lead to
  // a folder.
  p += "\n" + spaces(16) + "</thead>\n" + spaces(16) + "<tbody>\n" + spaces(20) + "<tr><td><a href=\"" +
       html_escape(contig_size_link.empty() ? std::string() : browser + std::string(contig_size_link)) +
       "\">Contig size viewer</a></td></tr>\n" + spaces(20) + "<tr><td><a href=\"" + html_escape(to_report) +
       "report.html\">ASMQUAL report</a></td></tr>\n" + spaces(16) + "</tbody>\n" + spaces(12) + "</table>\n" +
       spaces(12) + "<br>";
  if (single) {
    const RefEntry& r = *single;
    p += "\n" + spaces(12) + "<div class=\"contig_alignment_viewer_panel\">\n" + spaces(12) + "<a href=\"" +
         html_escape(browser + r.link) + "\">Contig alignment viewer</a>\n" + spaces(14) +
         "<div class=\"reference_details\">\n" + spaces(18) + "<p>Aligned to sequences from " + html_escape(r.name) +
         "</p>\n" + spaces(18) + "<p>Fragments: " + std::to_string(r.fragments) +
         ", length: " + html_escape(r.size_text) + " bp, mean genome fraction: " + html_escape(r.gf_text) + "%,\n" +
         spaces(22) + "misassembled blocks: " + std::to_string(r.misassembled_blocks) + "</p>\n" + spaces(14) +
         "</div>\n" + spaces(12) + "</div>";
  }
  if (list) {
    // The header of this column appears as soon as one entry has a count, while an entry without
    // one writes no cell. The entries must therefore have it all or not at all for cells and
    // headers to line up.
    const bool with_count =
        std::any_of(list->begin(), list->end(), [](const RefEntry& r) { return r.num_assemblies.has_value(); });
    p += "<h3>Select a viewer of contigs aligned to one of the following reference genomes:</h3>\n" + spaces(12) +
         "<table class=\"summary_table meta_references_table\">\n" + spaces(16) + "<thead>\n" + spaces(20) +
         "<th>Genome</th>\n" + spaces(20) + "<th># fragments</th>\n" + spaces(20) + "<th>Length, bp</th>";
    if (with_count) p += "<th># assemblies</th>";
    p += "<th>Mean genome fraction, %</th>\n" + spaces(20) + "<th># misassembled blocks</th>\n" + spaces(16) +
         "</thead>\n" + spaces(16) + "<tbody>";
    // Does not escape its argument: numbers go in directly, and texts must pass through
    // html_escape first.
    auto td = [](const std::string& v) { return "<td>" + v + "</td>"; };
    for (const auto& r : *list) {
      p += "<tr><td><a href=\"" + html_escape(browser + r.link) + "\" data-toggle=\"tooltip\" title=\"" +
           html_escape(r.tooltip) + "\">" + html_escape(r.name) + "</a></td>";
      p += td(std::to_string(r.fragments)) + td(html_escape(r.size_text));
      if (r.num_assemblies) p += td(std::to_string(*r.num_assemblies));
      p += td(html_escape(r.gf_text)) + td(std::to_string(r.misassembled_blocks)) + "</tr>\n";
    }
    p += spaces(16) + "</tbody>\n" + spaces(12) + "</table>";
  }
  p += spaces(8) + "</div>\n" + spaces(4) + "</div>\n</body>\n</html>";
  return p;
}

// Builds an alignment page with no misassembly choices and no load limit, so the selector panel
// has its caption and no checkboxes.
std::string generate_alignment_viewer(std::string_view label, std::string_view reference, std::int64_t length,
                                      const std::vector<AlignRow>& rows) {
  const std::string title = std::string(label) + " \u2014 " + std::string(reference);
  return viewer_html(title, alignment_data_script(label, reference, length, rows), {}, false, std::string(reference),
                     std::nullopt);
}

// A percentage with three decimals: 50 of 300 gives "16.667". A length of 0, used when the
// reference's length is unknown, gives "0.000" instead of dividing by zero.
std::string genome_fraction_text(std::uint64_t covered, std::uint64_t length) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f",
                length == 0 ? 0.0 : 100.0 * static_cast<double>(covered) / static_cast<double>(length));
  return buf;
}

// Joins declarations, assignments and contig data in the order the browser must run them. The flag
// tells whether contigs beyond the first 1000 were summed up.
std::pair<std::string, bool> size_viewer_script(const NoRefContigViewInput& in) {
  const auto [decl, assign] = get_assemblies_data(in);
  auto [contigs, limited] = get_contigs_data(in, in.contigs, in.nx_name, in.ngx_name, in.min_contig);
  return {decl + assign + contigs, limited};
}

// Turns the failure into text naming the step and the path concerned; an empty text means success.
std::string write_browser_assets(const std::filesystem::path& folder, const std::vector<BrowserAsset>& assets,
                                 std::string_view viewers) {
  std::filesystem::path failed;
  bool creating = false;
  if (auto e = write_assets_below(folder, assets, viewers, failed, creating)) {
    return (creating ? "create_dir_all " : "write ") + failed.string() + ": " + e.message();
  }
  return {};
}

// Returns an empty text on success, else a message naming the step that failed. For each label
// with an alignment table it writes one page per reference and one size page, and collects the
// menu's entries on the way.
std::string generate_contigview(const std::filesystem::path& output_dir, const std::vector<std::string>& assemblies,
                                const std::map<std::string, std::uint64_t>& reference_lengths,
                                const std::map<std::string, std::string>& tooltips,
                                const std::vector<BrowserAsset>& assets,
                                const std::map<std::string, AssemblyBrowserData>& analyses) {
  namespace fs = std::filesystem;
  const fs::path browser = output_dir / "contigview", viewers = browser / "viewers";
  std::error_code ec;
  fs::create_directories(browser, ec);
  if (ec) return "create_dir_all contigview: " + ec.message();
  fs::create_directories(viewers, ec);
  if (ec) return "create_dir_all viewers: " + ec.message();
  if (auto e = write_browser_assets(browser, assets); !e.empty()) return "copy_assets_recursive: " + e;
  std::vector<RefEntry> entries;
  // Used for a label with no analysis: its lookups find nothing, so the covered bases and
  // misassembled blocks come out as 0 and the size page has no data script.
  const AssemblyBrowserData none;
  for (const auto& label : assemblies) {
    const auto found = analyses.find(label);
    const AssemblyBrowserData& data = found == analyses.end() ? none : found->second;
    const fs::path table = output_dir / "contigs_reports" / ("all_alignments_" + label + ".tsv");
    // Written by this run, its rename may still be held back for the run's publication.
    const fs::path written = base::PublishedTogether::held_name(table);
    // A label without a table is passed over entirely, its size page included. A failed existence
    // check also returns false and is treated the same way.
    if (!fs::exists(written, ec)) continue;
    std::string text;
    try {
      text = base::read_file(written);
    } catch (const std::exception& e) {
      return "read " + table.string() + ": " + e.what();
    }
    // Sorted by name, so the menu rows come in a fixed order.
    std::map<std::string, std::vector<AlignRow>> groups;
    for (auto& row : read_align_rows(text)) groups[row.reference].push_back(std::move(row));
    for (const auto& [name, rows] : groups) {
      const auto len = reference_lengths.find(name);
      // A reference with no known length gets 0, which the menu shows as length "0" and fraction
      // "0.000".
      const std::uint64_t length = len == reference_lengths.end() ? 0 : len->second;
      // Label "asm 1" and reference "chr|2" give "asm_1_chr_2_alignment.html". The menu link and
      // the page path both use this one name, so they cannot drift apart.
      const std::string file = file_safe_name(label) + "_" + file_safe_name(name) + "_alignment.html";
      RefEntry entry;
      entry.link = "viewers/" + file;
      entry.name = name;
      if (auto t = tooltips.find(name); t != tooltips.end()) entry.tooltip = t->second;
      entry.size_text = format_long_number(static_cast<std::int64_t>(length));
      const auto covered = data.covered_bases.find(name);
      entry.gf_text = genome_fraction_text(covered == data.covered_bases.end() ? 0 : covered->second, length);
      entry.fragments = rows.size();
      // Counts rows and not contigs: a misassembled contig with three alignment rows adds three.
      entry.misassembled_blocks = static_cast<std::uint64_t>(std::count_if(
          rows.begin(), rows.end(), [&](const AlignRow& r) { return data.misassembled_contigs.count(r.contig) > 0; }));
      entries.push_back(std::move(entry));
      const fs::path page = viewers / file;
      if (auto e = write_page(page, generate_alignment_viewer(label, name, static_cast<std::int64_t>(length), rows))) {
        return "write " + page.string() + ": " + e.message();
      }
    }
    const fs::path size_page = viewers / (file_safe_name(label) + "_contig_size.html");
    if (auto e = write_page(size_page, viewer_html("Contig size viewer", data.size_script, {}, true, std::nullopt,
                                                   data.size_load_limit))) {
      return "write " + size_page.string() + ": " + e.message();
    }
  }
  const std::string size_link =
      assemblies.empty() ? std::string() : "viewers/" + file_safe_name(assemblies.front()) + "_contig_size.html";
  // At most one of the two is set: a single entry gets the detailed panel, several get a table,
  // and none leaves the menu with its links to the size viewer and the report.
  std::optional<RefEntry> single;
  std::optional<std::vector<RefEntry>> list;
  if (entries.size() == 1) {
    single = entries.front();
  } else if (entries.size() > 1) {
    list = std::move(entries);
  }
  // The two copies of the menu lead to the same files: each from where it lies.
  if (auto e = write_page(browser / "contigview.html", menu_html(assemblies, size_link, single, list, "", "../"))) {
    return "write contigview.html: " + e.message();
  }
  if (auto e = write_page(output_dir / "contigview.html",
                          menu_html(assemblies, size_link, single, list, "contigview/", ""))) {
    return "write contigview.html (root): " + e.message();
  }
  return {};
}

// The list is built on the first call and kept until the program ends, so callers may hold the
// reference; initialization of a local static is thread-safe. Contents are given by pointer and
// size, so zero bytes inside a file do not cut it short.
const std::vector<BrowserAsset>& contigview_static_assets() {
  static const std::vector<BrowserAsset> assets = [] {
    std::vector<BrowserAsset> out;
    for (const auto& a : contigview_static_files()) out.push_back({a.name, {a.data, a.size}});
    return out;
  }();
  return assets;
}

}  // namespace orvan::asmqual::report
