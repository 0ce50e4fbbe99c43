/*
 * Turns a raw sample name, together with the log file it came from, into the name used in the
 * report, and folds several names into one. Cleaning goes in a fixed order: choose the source
 * text, cut it to its base name, add folders, apply the configured rules and trims, then the
 * user's replacements. Each step works on the result of the one before. The settings are read
 * under a shared lock on the global configuration, held until the name is finished. Bad rules and
 * patterns are logged and skipped, so a configuration mistake leaves a usable name.
 */
#include <algorithm>
#include <shared_mutex>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/base_module.hpp"

namespace orvan::reportfold::modules {

// Leading dots and slashes are dropped and empty pieces skipped, so "./../data//run1/" gives data
// and run1. A root made of nothing else gives no pieces.
std::vector<std::string> prefix_folders(const std::string& root) {
  const std::size_t start = root.find_first_not_of("./");
  const std::string rest = start == std::string::npos ? "" : root.substr(start);
  std::vector<std::string> pieces;
  std::size_t at = 0;
  // The bound includes the end, because a trailing slash puts at exactly there. That last, empty
  // piece is then discarded.
  while (at <= rest.size()) {
    const std::size_t slash = rest.find('/', at);
    std::string piece(base::utf8::trim(rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at)));
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return pieces;
}

namespace {

constexpr std::string_view kCleanTarget = "reportfold_modules::base_module";

// Nullopt covers a non-object, a missing key and a non-text value alike, so callers can pass any
// entry.
std::optional<std::string> text_member(const Json& f, const char* key) {
  if (!f.is_object()) return std::nullopt;
  auto it = f.find(key);
  if (it == f.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string remove_every(std::string name, const std::string& pattern) {
  // An empty pattern matches everywhere without moving the position on, so the loop below would
  // never end.
  if (pattern.empty()) return name;
  std::string out;
  std::size_t at = 0;
  // One pass from left to right, and joined remains are not searched again: taking "ab" out of
  // "aabb" leaves "ab".
  for (std::size_t hit; (hit = name.find(pattern, at)) != std::string::npos; at = hit + pattern.size())
    out.append(name, at, hit - at);
  out.append(name, at, std::string::npos);
  return out;
}

std::string replace_every(const std::string& name, const std::string& search, const std::string& with) {
  if (search.empty()) return name;
  std::string out;
  std::size_t at = 0;
  // The search goes on behind the match in the old text, so inserted text is never matched itself.
  // Replacing "a" by "aa" therefore ends.
  for (std::size_t hit; (hit = name.find(search, at)) != std::string::npos; at = hit + search.size()) {
    out.append(name, at, hit - at);
    out += with;
  }
  out.append(name, at, std::string::npos);
  return out;
}

std::string folder_prefix(const std::string& root, const config::Config& c) {
  std::vector<std::string> pieces = prefix_folders(root);
  const std::int64_t depth = c.prepend_dirs_depth;
  // A positive depth keeps the last folders, a negative one the first, and 0 keeps all. From a, b,
  // c a depth of 2 leaves b, c and -2 leaves a, b. A depth not below the number of folders changes
  // nothing.
  if (depth > 0 && static_cast<std::size_t>(depth) < pieces.size()) pieces.erase(pieces.begin(), pieces.end() - depth);
  if (depth < 0 && static_cast<std::size_t>(-depth) < pieces.size()) pieces.resize(static_cast<std::size_t>(-depth));
  std::string out;
  // The separator follows every folder, the last one too, so callers can append the name directly.
  for (const auto& p : pieces) out += p + c.prepend_dirs_sep;
  return out;
}

// One rule of fn_clean_exts applied to the name.
void apply_rule(const Json& rule, const std::string& anchor, std::string& name) {
  std::string type, pattern;
  // A bare string is short for a truncate rule.
  if (rule.is_string()) {
    type = "truncate";
    pattern = rule.get<std::string>();
  } else if (rule.is_object()) {
    // A rule with a module entry applies only if this module's anchor is listed. An entry that is
    // neither text nor an array disables the rule.
    if (auto m = rule.find("module"); m != rule.end()) {
      std::vector<std::string> allowed;
      if (m->is_string()) {
        allowed.push_back(m->get<std::string>());
      } else if (m->is_array()) {
        for (const auto& e : *m)
          if (e.is_string()) allowed.push_back(e.get<std::string>());
      } else {
        return;
      }
      if (std::find(allowed.begin(), allowed.end(), anchor) == allowed.end()) return;
    }
    if (auto p = rule.find("pattern"); p != rule.end() && p->is_string()) pattern = p->get<std::string>();
    auto t = rule.find("type");
    if (t == rule.end() || !t->is_string()) {
      std::string text;
      // dump throws on invalid UTF-8, and writing an error message must not abort the cleaning.
      try {
        text = rule.dump();
      } catch (const std::exception&) {
        text = "{}";
      }
      log(LogLevel::Error, kCleanTarget, "config.fn_clean_exts config was missing \"type\" key: " + text);
      return;
    }
    type = t->get<std::string>();
  } else {
    return;
  }
  if (type == "truncate") {
    // Cuts from the first occurrence to the end, whatever follows: ".fastq" turns "s1.fastq.gz"
    // into "s1".
    if (auto hit = name.find(pattern); hit != std::string::npos) name.resize(hit);
  } else if (type == "remove" || type == "replace") {
    // Both types delete every occurrence of the literal pattern, and no substitute text is read
    // from the rule.
    name = remove_every(name, pattern);
  } else if (type == "regex" || type == "regex_keep") {
    auto re = core::Regex::compile_checked(pattern);
    if (re.index() == 1) {
      log(LogLevel::Error, kCleanTarget, "Invalid fn_clean_exts regex " + pattern + ": " + std::get<1>(re));
      return;
    }
    const core::Regex& r = std::get<0>(re);
    // The two regex types are opposites: one deletes all matches, the other keeps just the first
    // match. A name without a match stays as it is in both.
    if (type == "regex") {
      if (auto replaced = r.replace_all(name, "")) name = *replaced;
    } else if (auto m = r.first_match(name)) {
      name = *m;
    }
  } else {
    log(LogLevel::Error, kCleanTarget, "Unrecognised config.fn_clean_exts type: " + type);
  }
}

void apply_replacement(const std::string& search, const std::string& with, const config::Config& c, std::string& name) {
  // With neither switch set the search is literal: the complete option swaps the whole name on a
  // hit, otherwise only the matching parts change.
  if (!c.sample_names_replace_exact && !c.sample_names_replace_regex) {
    if (c.sample_names_replace_complete) {
      if (name.find(search) != std::string::npos) name = with;
    } else {
      name = replace_every(name, search, with);
    }
    return;
  }
  if (!c.sample_names_replace_regex) {
    if (name == search) name = with;
    return;
  }
  if (c.sample_names_replace_exact) {
    // The group makes the anchors hold for the whole pattern. Without it "a|b" would mean a at the
    // start or b at the end.
    auto anchored = core::Regex::compile("^(?:" + search + ")$");
    if (!anchored || !anchored->search(name)) return;
  }
  auto re = core::Regex::compile_checked(search);
  if (re.index() == 1) {
    log(LogLevel::Error, kCleanTarget, "Error with sample name replacement regex: " + std::get<1>(re));
    return;
  }
  if (auto replaced = std::get<0>(re).replace_all(name, with)) name = *replaced;
}

}  // namespace

std::string BaseReportfoldModule::clean_s_name(const std::string& s_name, const Json& f) const {
  return clean_name(s_name, f, true);
}

std::string BaseReportfoldModule::clean_s_name_unprefixed(const std::string& s_name, const Json& f) const {
  return clean_name(s_name, f, false);
}

// Takes the lock itself, so code that already holds it, such as clean_name, calls folder_prefix
// instead.
std::string BaseReportfoldModule::folder_prefixed(const std::string& s_name, const Json& f) const {
  std::shared_lock lock(config::CONFIG().lock);
  const config::Config& c = config::CONFIG().value;
  return c.prepend_dirs ? folder_prefix(text_member(f, "root").value_or(""), c) + s_name : s_name;
}

// The replacements at the end run even when the cleaning rules are switched off. The unprefixed
// variant leaves out the folders and is otherwise the same.
std::string BaseReportfoldModule::clean_name(const std::string& s_name, const Json& f, bool prefixed) const {
  std::shared_lock lock(config::CONFIG().lock);
  const config::Config& c = config::CONFIG().value;
  const std::string given = s_name;
  const auto root = text_member(f, "root");
  const auto fn = text_member(f, "fn");
  const auto sp_key = text_member(f, "sp_key");
  std::string name = s_name;
  if (fn) {
    const Json& use = c.use_filename_as_sample_name;
    // True takes the file name for every module, while a list does so only for the search keys it
    // names. Without a file name the given text stays.
    if (use == Json(true)) {
      name = *fn;
    } else if (use.is_array() && sp_key && std::any_of(use.begin(), use.end(), [&](const Json& e) {
                 return e.is_string() && e == Json(*sp_key);
               })) {
      name = *fn;
    }
  }
  name = basename(name);
  // Must follow basename, which would strip the folders again if the separator held a slash. The
  // rules below see the prefix as part of the name and can cut into it.
  if (c.prepend_dirs && prefixed) name = folder_prefix(root.value_or(""), c) + name;
  if (c.fn_clean_sample_names) {
    for (const auto& rule : c.fn_clean_exts) apply_rule(rule, anchor, name);
    for (const auto& t : c.fn_clean_trim) {
      if (t.empty()) continue;
      // Each trim text is removed at most once from the end and once from the start, so "_" turns
      // "__a_" into "_a".
      if (name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0)
        name.resize(name.size() - t.size());
      if (name.compare(0, t.size(), t) == 0) name.erase(0, t.size());
    }
  }
  name = std::string(base::utf8::trim(name));
  // If the rules leave nothing, the caller's own text is used, untouched by the file name or
  // folder steps, so that samples do not all collapse into an empty name.
  if (name.empty()) name = given;
  if (!c.sample_names_replace.empty()) {
    std::vector<std::pair<std::string, std::string>> pairs(c.sample_names_replace.begin(),
                                                           c.sample_names_replace.end());
    // Sorting by search text fixes the order, which shows in the result because replacements
    // chain: with a to b and b to c, the name "a" ends as "c".
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [search, with] : pairs) apply_replacement(search, with, c, name);
  }
  return name;
}

// Equal names collapse to one, two names are tried as a read pair, and all else is joined with
// underscores, so a, b, c gives a_b_c. No names give an empty string.
std::string BaseReportfoldModule::clean_s_names(const std::vector<std::string>& s_names, const Json& f) const {
  std::vector<std::string> cleaned;
  for (const auto& n : s_names) cleaned.push_back(clean_s_name(n, f));
  if (cleaned.empty()) return "";
  if (std::all_of(cleaned.begin(), cleaned.end(), [&](const std::string& n) { return n == cleaned.front(); }))
    return cleaned.front();
  if (cleaned.size() == 2)
    if (auto pair = clean_fastq_pair(cleaned[0], cleaned[1])) return *pair;
  std::string joined;
  for (std::size_t i = 0; i < cleaned.size(); ++i) joined += (i ? "_" : "") + cleaned[i];
  return joined;
}

// Strips the read mark from each name and accepts the first attempt that leaves both equal. The
// first argument must be read 1 and the second read 2; swapped, "x_2" and "x_1" give nullopt.
std::optional<std::string> clean_fastq_pair(const std::string& a, const std::string& b) {
  struct Try {
    const char* in_a;
    const char* in_b;
    const char* with;
  };
  // From the strictest to the loosest: S1_R1_001 and S1_R2_001 give S1, S1_R1_trim and S1_R2_trim
  // give S1_trim, and S1_1 and S1_2 give S1.
  static constexpr Try kTries[] = {
      {R"(_R1_\d{3}$)", R"(_R2_\d{3}$)", ""},
      {"_R1_", "_R2_", "_"},
      {"([_.-][rR]?1)?$", "([_.-][rR]?2)?$", ""},
  };
  for (const auto& t : kTries) {
    auto ra = core::Regex::compile(t.in_a);
    auto rb = core::Regex::compile(t.in_b);
    if (!ra || !rb) continue;
    auto x = ra->replace_all(a, t.with);
    auto y = rb->replace_all(b, t.with);
    if (x && y && *x == *y) return *x;
  }
  return std::nullopt;
}

}  // namespace orvan::reportfold::modules
