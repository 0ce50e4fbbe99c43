/*
 * Decides whether a file fits a search pattern, given as a JSON object, and whether an exclusion
 * rules it out. prepare_pattern digests the JSON once, and search_file then tests size, name and
 * contents in that order, so the file is opened only when the cheaper tests pass. Lines read for
 * one pattern stay in the SearchedFile for the next. Shell-style names are matched directly or
 * translated into expressions, which are cached per thread. Separate helpers split names at their
 * extension and recognise images and compressed files.
 */
#include "reportfold/core/search.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <unordered_map>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"

namespace orvan::reportfold::core {
namespace {

// The pointer leads into object and is good only while that object lives unchanged. A key written
// as null still yields a pointer; only a missing key or a non-object gives nullptr.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool has(const Json& object, const char* key) { return member(object, key) != nullptr; }

// Present with a value: a key written with no value (null) is no name or contents test.
bool has_value(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value != nullptr && !value->is_null();
}

const std::string* text_of(const Json* value) {
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// An integer 0 or above (a fractional or negative value counts as absent).
std::optional<std::uint64_t> count_of(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // A value of 0 or above can still be stored as a signed integer, for instance when the JSON was
  // built in code from an int.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
  return std::nullopt;
}

// Length of the valid UTF-8 prefix of bytes; sets incomplete when the rest is a cut sequence that
// more bytes could complete, invalid when it can never be valid.
std::size_t valid_utf8(std::string_view bytes, bool& invalid) {
  std::size_t i = 0;
  invalid = false;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    std::size_t need = 0;
    // The second byte has tighter bounds after four lead bytes: E0 and F0 would otherwise allow
    // overlong forms, ED surrogates, and F4 values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      // 80 to C1 and F5 to FF cannot begin a character.
      invalid = true;
      return i;
    }
    for (std::size_t k = 1; k <= need; ++k) {
      // Not an error: if a block ends after E2 82 of the sequence E2 82 AC, the result is the
      // index of E2 and invalid stays false, so the caller can retry with more bytes.
      if (i + k >= bytes.size()) return i;  // cut by the block end
      unsigned char t = static_cast<unsigned char>(bytes[i + k]);
      unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (t < l || t > h) {
        invalid = true;
        return i;
      }
    }
    i += need + 1;
  }
  return i;
}

void push_class_char(std::string& out, char32_t c, std::string_view utf8) {
  // ASCII punctuation is escaped so it stays literal inside and outside brackets. Letters, digits
  // and "_" must not be, since a backslash before a letter can give it a special meaning, as in
  // "\d".
  if (c < 0x80 && !std::isalnum(static_cast<int>(c)) && c != '_') out.push_back('\\');
  out.append(utf8);
}

// Code points of a UTF-8 text with their byte spans.
std::vector<std::pair<char32_t, std::string_view>> code_points(std::string_view s) {
  std::vector<std::pair<char32_t, std::string_view>> out;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The length comes from the lead byte alone, without validation; this keeps a sequence cut at
    // the end from running past the text.
    n = std::min(n, s.size() - i);
    char32_t cp = n == 1 ? c : 0x80;  // only ASCII values are looked at
    out.emplace_back(cp, s.substr(i, n));
    i += n;
  }
  return out;
}

// Compiled expressions by their text: the same few hundred patterns are tried on every file of a
// search, and compiling them anew each time would cost far more than the walk.
const std::optional<Regex>& compiled(const std::string& expression) {
  // One cache per thread needs no lock. Failed compilations are stored too, so a bad expression is
  // not tried again. Returned references survive later insertions, because a rehash of
  // unordered_map does not move its elements.
  thread_local std::unordered_map<std::string, std::optional<Regex>> cache;
  auto it = cache.find(expression);
  if (it == cache.end()) it = cache.emplace(expression, Regex::compile(expression)).first;
  return it->second;
}

}  // namespace

// Lets a pattern key hold either one string or an array of them. Other value types give an empty
// list, and array elements that are not strings are dropped.
std::vector<std::string> as_list(const Json* value) {
  std::vector<std::string> out;
  if (value == nullptr) return out;
  if (value->is_string()) {
    out.push_back(value->get<std::string>());
  } else if (value->is_array()) {
    for (const auto& e : *value)
      if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

// Anchored at the start only, so text may follow the match. The group keeps alternatives together:
// "^a|b" would accept a "b" anywhere, while "^(?:a|b)" does not. An expression that does not
// compile matches nothing.
bool re_match(std::string_view expression, std::string_view text) {
  const auto& re = compiled("^(?:" + std::string(expression) + ")");
  return re && re->search(text);
}

// Translates a shell-style pattern: "a?[!b].txt" becomes "^(?s:a.[^b]\.txt)\z". The s flag lets
// "." take line feeds as well.
static std::string fnmatch_expression(std::string_view pattern) {
  auto cps = code_points(pattern);
  std::string re = "^(?s:";
  std::size_t i = 0;
  while (i < cps.size()) {
    char32_t c = cps[i].first;
    // A run of stars means the same as one, and a single ".*" spares the engine needless
    // backtracking.
    if (c == '*') {
      while (i < cps.size() && cps[i].first == '*') ++i;
      re += ".*";
      continue;
    }
    if (c == '?') {
      re += ".";
      ++i;
      continue;
    }
    if (c == '[') {
      // Looks for the closing bracket. A "]" directly after "[" or "[!" is a member of the class,
      // so it is stepped over first. If no closing bracket follows, the "[" is an ordinary
      // character and the scan resumes right after it.
      std::size_t j = i + 1;
      if (j < cps.size() && cps[j].first == '!') ++j;
      if (j < cps.size() && cps[j].first == ']') ++j;
      while (j < cps.size() && cps[j].first != ']') ++j;
      if (j >= cps.size()) {
        re += "\\[";
        ++i;
        continue;
      }
      std::size_t k = i + 1;
      re += "[";
      if (k < j && cps[k].first == '!') {
        re += "^";
        ++k;
      }
      while (k < j) {
        push_class_char(re, cps[k].first, cps[k].second);
        // A hyphen forms a range only with a member on both sides. In "[a-c]" j is 4 and k + 2 is
        // 3, so "a-c" is a range; in "[a-]" j is 3, the test fails and the hyphen is escaped as a
        // literal.
        if (k + 2 < j && cps[k + 1].first == '-') {
          re += "-";
          push_class_char(re, cps[k + 2].first, cps[k + 2].second);
          k += 3;
        } else {
          ++k;
        }
      }
      re += "]";
      i = j + 1;
      continue;
    }
    push_class_char(re, c, cps[i].second);
    ++i;
  }
  re += ")$";
  // "$" would also take a final line feed: the whole name must be matched.
  re.back() = 'z';
  re.insert(re.size() - 1, "\\");
  return re;
}

// Patterns made of literals and "*" only (most of the built-in table) match without an expression:
// "*" takes any run of bytes, line feeds included, and literals compare byte for byte, which is
// what the translated expression does on UTF-8 text.
static bool star_match(std::string_view name, std::string_view pattern) {
  // star is the place of the latest "*" and mark the point in name up to which it has taken bytes.
  // On a mismatch that star takes one byte more and matching restarts after it; earlier stars need
  // no second try. For "aab" and "*ab", "a" matches, "b" fails against the second "a", mark moves
  // to 1, and "ab" then matches to the end.
  std::size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars may match nothing, but a literal left over means the name was too short.
  return p == pattern.size();
}

bool fnmatch(std::string_view name, std::string_view pattern) {
  if (pattern.find_first_of("?[") == std::string_view::npos) return star_match(name, pattern);
  // Keeps the translation of each pattern, so a pattern tried on many files is translated once per
  // thread; compiled then caches the expression built from it.
  thread_local std::unordered_map<std::string, std::string> translations;
  auto it = translations.find(std::string(pattern));
  if (it == translations.end()) it = translations.emplace(std::string(pattern), fnmatch_expression(pattern)).first;
  const auto& re = compiled(it->second);
  // A translation that does not compile, such as the reversed range in "[c-a]", falls back to
  // plain equality with the pattern text.
  if (!re) return name == pattern;
  return re->search(name);
}

// Gives 0 when no pattern looks at contents, 1 to 3 for literal text and 4 to 6 for expressions,
// with the lower numbers for those bounded by num_lines, then by max_filesize. Keys are gathered
// over the whole list, so one pattern with contents_re and another with num_lines give 4. A key
// set to null counts as present.
int speed_group(const std::vector<Json>& patterns) {
  auto any = [&](const char* key) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const Json& p) { return has(p, key); });
  };
  if (any("contents_re")) return any("num_lines") ? 4 : any("max_filesize") ? 5 : 6;
  if (any("contents")) return any("num_lines") ? 1 : any("max_filesize") ? 2 : 3;
  return 0;
}

// Reads the file in blocks, checks that it is UTF-8, turns "\r\n" and "\r" into "\n" and cuts
// lines that keep their "\n". ok means that nothing failed up to the point where reading stopped,
// whole that the end was reached. An empty file gives no lines with both set; one that cannot be
// opened leaves the result as constructed.
ReadLines read_lines(const std::filesystem::path& path, std::uint64_t line_limit, std::uint64_t wanted) {
  ReadLines out;
  std::ifstream in(path, std::ios::binary);
  if (!in) return out;
  const std::uint64_t max = std::max(line_limit, wanted);
  std::string pending;      // undecoded bytes cut by a block end
  std::string text;         // decoded text not yet cut into lines
  std::size_t scanned = 0;  // text before this holds no line end: a long line is scanned once
  // A "\r" at the end of a block is held back, because the "\n" belonging to it may open the next
  // block; converting it at once would produce two line ends.
  bool held_cr = false;
  std::array<char, 8192> block{};
  std::string chunk;
  auto take_lines = [&]() -> bool {
    std::size_t start = 0;
    for (std::size_t i = text.find('\n', scanned); i != std::string::npos; i = text.find('\n', i + 1)) {
      std::uint64_t before = out.lines.size();
      out.lines.emplace_back(text, start, i + 1 - start);
      start = i + 1;
      // Tested after the line is stored, so reading stops with one line more than max: a limit of
      // 2 yields up to 3 lines.
      if (before >= max) return true;
    }
    text.erase(0, start);
    scanned = text.size();
    return false;
  };
  while (true) {
    in.read(block.data(), block.size());
    std::streamsize got = in.gcount();
    if (got <= 0) {
      if (in.bad()) return out;
      break;
    }
    pending.append(block.data(), static_cast<std::size_t>(got));
    bool invalid = false;
    // ok counts the bytes that form whole characters. The few bytes of a split character stay in
    // pending and are completed by the next block.
    std::size_t ok = valid_utf8(pending, invalid);
    if (invalid) return out;
    chunk.clear();
    // The held "\r" goes back in front of the new bytes, where the loop below can pair it with a
    // following "\n".
    if (held_cr) chunk.push_back('\r');
    chunk.append(pending, 0, ok);
    pending.erase(0, ok);
    held_cr = !chunk.empty() && chunk.back() == '\r';
    if (held_cr) chunk.pop_back();
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      if (chunk[i] == '\r') {
        text.push_back('\n');
        if (i + 1 < chunk.size() && chunk[i + 1] == '\n') ++i;
      } else {
        text.push_back(chunk[i]);
      }
    }
    if (take_lines()) {
      out.ok = true;
      return out;
    }
  }
  if (!pending.empty()) return out;  // a sequence left incomplete at the end
  // A "\r" still held at the end of the file had no "\n" after it and ends a line by itself.
  if (held_cr) {
    text.push_back('\n');
    if (take_lines()) {
      out.ok = true;
      return out;
    }
  }
  // The last line may lack a line end and is stored without one.
  if (!text.empty()) out.lines.push_back(text);
  out.ok = true;
  out.whole = true;
  return out;
}

// The result holds pointers into pattern, for the object itself and its text values, so the JSON
// must outlive it and stay unchanged.
PreparedPattern prepare_pattern(const Json& pattern) {
  PreparedPattern p;
  p.pattern = &pattern;
  // Set by any value other than null, even one that is not text. search_file then still demands a
  // contents match, which such a value cannot provide.
  p.contents = has_value(pattern, "contents") || has_value(pattern, "contents_re");
  p.name_keys = has_value(pattern, "fn") || has_value(pattern, "fn_re");
  const Json* shared = member(pattern, "shared");
  p.shared = shared != nullptr && shared->is_boolean() && shared->get<bool>();
  p.excludes = has(pattern, "exclude_fn") || has(pattern, "exclude_fn_re") || has(pattern, "exclude_contents") ||
               has(pattern, "exclude_contents_re");
  p.max_filesize = count_of(member(pattern, "max_filesize"));
  p.num_lines = count_of(member(pattern, "num_lines"));
  p.fn = text_of(member(pattern, "fn"));
  if (p.fn != nullptr) {
    const bool plain = p.fn->find_first_of("?[") == std::string::npos;
    // A file name holds no "/": a "/" outside a bracket class can match nothing.
    p.fn_kind = !plain                                 ? PreparedPattern::NameKind::Expression
                : p.fn->find('/') != std::string::npos ? PreparedPattern::NameKind::Never
                                                       : PreparedPattern::NameKind::Stars;
  }
  p.fn_re = text_of(member(pattern, "fn_re"));
  p.contents_text = text_of(member(pattern, "contents"));
  // An expression that does not compile leaves contents_re empty, and no line will match it.
  if (const std::string* e = text_of(member(pattern, "contents_re"))) p.contents_re = Regex::compile(*e);
  return p;
}

// Prepares the pattern anew on each call, including compiling contents_re. For many files, prepare
// once and use the other overload.
bool search_file(const Json& pattern, SearchedFile& file, std::uint64_t line_limit) {
  return search_file(prepare_pattern(pattern), file, line_limit);
}

bool search_file(const PreparedPattern& p, SearchedFile& file, std::uint64_t line_limit) {
  // A file exactly at the limit passes, and one of unknown size is not rejected here.
  if (p.max_filesize && file.size && *file.size > *p.max_filesize) return false;
  bool name_passed = false;
  if (p.fn != nullptr) {
    bool m = p.fn_kind == PreparedPattern::NameKind::Stars   ? star_match(file.name, *p.fn)
             : p.fn_kind == PreparedPattern::NameKind::Never ? false
                                                             : fnmatch(file.name, *p.fn);
    name_passed = true;
    // Without a contents test fn alone decides, and fn_re is not consulted. With one, fn and fn_re
    // must both pass where present before any line is read.
    if (!p.contents) return m;
    if (!m) return false;
  }
  if (p.fn_re != nullptr) {
    bool r = re_match(*p.fn_re, file.name);
    name_passed = true;
    if (!p.contents) return r;
    if (!r) return false;
  } else if (!p.contents) {
    return false;
  }
  const auto& n = p.num_lines;
  // Lines already read to the end of the file are all there are, whatever a pattern wants.
  if (!file.lines || (n && file.lines->size() < *n && !file.lines_whole)) {
    ReadLines read = read_lines(file.path, line_limit, n.value_or(0));
    file.lines = std::move(read.lines);
    file.lines_whole = read.whole;
    if (!read.ok) return false;
  }
  const std::vector<std::string>& lines = *file.lines;
  // An absent or zero num_lines means all the stored lines. Otherwise the count is capped, since
  // an earlier pattern may have caused more to be read than this one asks for.
  const std::size_t count = n && *n > 0 ? std::min<std::size_t>(*n, lines.size()) : lines.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Literal text takes precedence: when both are given, contents_re is not tried.
    bool hit = p.contents_text != nullptr ? lines[i].find(*p.contents_text) != std::string::npos
                                          : p.contents_re && p.contents_re->search(lines[i]);
    // A name key whose value is not text set name_keys but ran no name test, so a contents hit
    // alone does not count.
    if (hit) return !p.name_keys || name_passed;
  }
  return false;
}

// One matching exclusion is enough. Names are tested first because the contents tests read the
// file to its end.
bool exclude_file(const Json& pattern, const SearchedFile& file) {
  for (const auto& p : as_list(member(pattern, "exclude_fn")))
    if (fnmatch(file.name, p)) return true;
  std::vector<std::string> fn_res;
  // The text "ab" thus excludes names starting with "a" or with "b", while the array ["ab"]
  // excludes those starting with "ab".
  if (const std::string* t = text_of(member(pattern, "exclude_fn_re"))) {
    // A lone text is taken character by character, as the built-in table has always been read.
    for (const auto& [cp, bytes] : code_points(*t)) fn_res.emplace_back(bytes);
  } else {
    fn_res = as_list(member(pattern, "exclude_fn_re"));
  }
  for (const auto& e : fn_res)
    if (re_match(e, file.name)) return true;
  if (!has(pattern, "exclude_contents") && !has(pattern, "exclude_contents_re")) return false;
  const auto texts = as_list(member(pattern, "exclude_contents"));
  std::vector<Regex> expressions;
  // Expressions that do not compile are left out and exclude nothing.
  for (const auto& e : as_list(member(pattern, "exclude_contents_re")))
    if (const auto& r = compiled(e)) expressions.push_back(*r);
  // The largest possible limit makes the read run to the end of the file. The lines stored in file
  // are not used, as they may stop at an earlier limit.
  const auto all = std::numeric_limits<std::uint64_t>::max();
  for (const auto& line : read_lines(file.path, all, all).lines) {
    for (const auto& t : texts)
      if (line.find(t) != std::string::npos) return true;
    for (const auto& r : expressions)
      if (r.search(line)) return true;
  }
  return false;
}

// Splits at the last dot of the final path component: "x.tar.gz" gives "x.tar" and ".gz", while
// "a.b/c" has no extension. The two parts always join back to name.
std::pair<std::string, std::string> splitext(std::string_view name) {
  std::size_t slash = name.rfind('/');
  std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < base) return {std::string(name), ""};
  // Dots that open the name start no extension, so ".profile" stays whole.
  bool only_dots = true;
  for (std::size_t i = base; i < dot; ++i) only_dots = only_dots && name[i] == '.';
  if (only_dots) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

// Judges by name alone. "plot.svgz" is rewritten to "plot.svg.gz", ".gz" marks it as encoded, and
// the remaining ".svg" makes it an image as well.
GuessedType guess_type(std::string_view name) {
  static const std::array<std::pair<std::string_view, std::string_view>, 6> kAliases{{{".svgz", ".svg.gz"},
                                                                                      {".tgz", ".tar.gz"},
                                                                                      {".taz", ".tar.gz"},
                                                                                      {".tz", ".tar.gz"},
                                                                                      {".tbz2", ".tar.bz2"},
                                                                                      {".txz", ".tar.xz"}}};
  static const std::vector<std::string_view> kImages{
      ".apng", ".avci",  ".avcs", ".avif", ".azv",  ".b16",  ".bmp",  ".btf",  ".btif", ".cdr",  ".cdt",
      ".cgm",  ".cpt",   ".cr2",  ".crw",  ".djv",  ".djvu", ".drle", ".dwg",  ".dxf",  ".emf",  ".erf",
      ".exr",  ".fbs",   ".fit",  ".fits", ".fpx",  ".fst",  ".fts",  ".gif",  ".hdr",  ".heic", ".heics",
      ".heif", ".heifs", ".hej2", ".hif",  ".hsj2", ".ico",  ".ief",  ".jfif", ".jhc",  ".jls",  ".jng",
      ".jp2",  ".jpe",   ".jpeg", ".jpf",  ".jpg",  ".jpg2", ".jpgm", ".jph",  ".jphc", ".jpm",  ".jpx",
      ".jxl",  ".jxr",   ".jxra", ".jxrs", ".jxs",  ".jxsc", ".jxsi", ".jxss", ".ktx",  ".ktx2", ".mdi",
      ".mmr",  ".nef",   ".orf",  ".pat",  ".pbm",  ".pcx",  ".pgb",  ".pgm",  ".png",  ".pnm",  ".ppm",
      ".psd",  ".pti",   ".ras",  ".rgb",  ".rgbe", ".rlc",  ".s1g",  ".s1j",  ".s1n",  ".sgi",  ".sgif",
      ".sjp",  ".sjpg",  ".spn",  ".spng", ".svg",  ".svgz", ".tap",  ".tfx",  ".tif",  ".tiff", ".uvg",
      ".uvi",  ".uvvg",  ".uvvi", ".vtf",  ".wbmp", ".wmf",  ".xbm",  ".xcf",  ".xif",  ".xpm",  ".xwd"};
  auto lower = [](std::string s) {
    // The cast matters: tolower has undefined behaviour for negative char values, which bytes
    // above 127 can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  auto [root, ext] = splitext(name);
  while (true) {
    std::string l = lower(ext);
    auto it = std::find_if(kAliases.begin(), kAliases.end(), [&](const auto& a) { return a.first == l; });
    if (it == kAliases.end()) break;
    // Splitting the expanded name again leaves only its last suffix in ext, so ".tgz" ends as
    // ".gz" with ".tar" in root. The loop stops because no expansion ends in an alias.
    std::tie(root, ext) = splitext(root + std::string(it->second));
  }
  GuessedType out;
  // Compared with case, unlike aliases and image suffixes: ".Z" counts as an encoding, ".z" and
  // ".GZ" do not.
  if (ext == ".gz" || ext == ".Z" || ext == ".bz2" || ext == ".xz" || ext == ".br") {
    out.encoded = true;
    std::tie(root, ext) = splitext(root);
  }
  std::string l = lower(ext);
  out.image = std::find(kImages.begin(), kImages.end(), l) != kImages.end();
  return out;
}

}  // namespace orvan::reportfold::core
