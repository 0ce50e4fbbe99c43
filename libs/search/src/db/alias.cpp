/*
 * Reads alias files, lines of a key and a value that describe a database made of volumes, and
 * finds where those volumes lie. Text goes through parse_content into a key map, from_values lifts
 * the known keys into typed fields, and resolve_volumes later turns the listed names into paths.
 * The alias file's own path is kept because names are also looked up beside it.
 */
#include "orvan/search/db/alias.hpp"

#include <cstdlib>
#include <limits>

#include "db/file_io.hpp"
#include "db/utf8.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::search::db {
namespace {

namespace fs = std::filesystem;

// Spaces and tabs only: the separators of the alias line syntax.
std::string_view trim_blank(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// Unsigned decimal with one optional leading "+"; nothing for anything else or on overflow.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  std::string_view s = utf8::trim(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so `v` cannot wrap. At v = 1844674407370955161 a digit 5 still
    // fits and gives the largest 64-bit value; a digit 6 lowers the limit to ...160 and is
    // refused.
    if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// The pointer leads into `values` itself, so it must not be used once the map is moved from or the
// entry erased.
const std::string* find(const std::map<std::string, std::string>& values, const char* key) {
  const auto it = values.find(key);
  return it == values.end() ? nullptr : &it->second;
}

bool exists_entry(const fs::path& p) {
  std::error_code ec;
  // The error code overload keeps an unreadable folder from throwing: such a path counts as absent
  // and the search goes on.
  return fs::exists(p, ec) && !ec;
}

}  // namespace

// The key ends at the first space or tab, and the trimmed rest is the value with its inner tabs
// made spaces: a DBLIST key followed by " a", a tab and "b " stores "a b". Blank lines and "#"
// lines are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> AliasDb::parse_content(std::string_view text) {
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    std::string_view line;
    if (nl == std::string_view::npos) {
      line = text.substr(start);
      start = text.size();
    } else {
      line = text.substr(start, nl - start);
      start = nl + 1;
      // A carriage return is dropped only where a newline follows it.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    const auto lead = line.find_first_not_of(' ');
    if (lead == std::string_view::npos) continue;
    line.remove_prefix(lead);
    if (line.front() == '#') continue;
    const auto sep = line.find_first_of(" \t");
    if (sep == 0) continue;  // a tab after the leading spaces: no key
    if (sep == std::string_view::npos) {
      // A key alone on its line is kept with an empty value, which differs from an absent key in
      // `values`.
      values[std::string(line)] = std::string();
      continue;
    }
    std::string value(trim_blank(line.substr(sep + 1)));
    for (char& c : value) {
      if (c == '\t') c = ' ';
    }
    values[std::string(line.substr(0, sep))] = std::move(value);
  }
  return values;
}

AliasDb AliasDb::from_values(fs::path path, std::map<std::string, std::string> values) {
  AliasDb db;
  db.path = std::move(path);
  if (const auto* v = find(values, "DBLIST")) {
    for (const auto piece : utf8::split_whitespace(*v)) db.dblist.emplace_back(piece);
  }
  if (const auto* v = find(values, "DBPATH")) {
    const auto trimmed = utf8::trim(*v);
    if (!trimmed.empty()) db.dbpath = fs::path(std::string(trimmed));
  }
  if (const auto* v = find(values, "TITLE")) {
    const auto trimmed = utf8::trim(*v);
    if (!trimmed.empty()) db.title = std::string(trimmed);
  }
  // A count that does not parse, such as "1,000", leaves the field empty and is not an error; the
  // raw text stays in `values`.
  if (const auto* v = find(values, "NSEQ")) db.nseq = parse_u64(*v);
  if (const auto* v = find(values, "LENGTH")) db.length = parse_u64(*v);
  // Moved last, since the lookups above point into this map.
  db.values = std::move(values);
  return db;
}

// The path "." has an empty parent, so resolve_volumes searches beside the current folder.
AliasDb AliasDb::parse_str(std::string_view text) { return from_values(fs::path("."), parse_content(text)); }

DbResult<AliasDb> AliasDb::parse(const fs::path& path) {
  std::error_code ec;
  const auto bytes = file_io::read_whole(path, ec);
  if (ec) return file_io::read_failure(path, ec);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Checked before parsing, so the keys and values taken from a file are valid UTF-8.
  if (!base::utf8::is_valid(text)) return DbError::io_text("stream did not contain valid UTF-8");
  return from_values(path, parse_content(text));
}

std::vector<fs::path> AliasDb::resolve_volumes() const {
  fs::path base = path.parent_path();
  if (base.empty()) base = ".";
  std::vector<fs::path> out;
  out.reserve(dblist.size());
  // One path per listed name, in list order; a volume not found still gets a path, so its absence
  // shows only when it is opened.
  for (const auto& name : dblist) out.push_back(resolve_db_path(name, base, dbpath));
  return out;
}

bool path_exists_as_db(const fs::path& path) {
  // The bare name is enough, and a folder of that name counts too, as only existence is tested.
  if (exists_entry(path)) return true;
  // The extension is appended to the whole name, as opening does, so that volumes named
  // like "db.00" are found in every folder searched.
  for (const char* ext : {"pin", "nin", "pal", "nal"}) {
    if (exists_entry(fs::path(path.native() + "." + ext))) return true;
  }
  return false;
}

// The first match wins: `dbpath`, then `base`, then the folders of the environment variable in
// their order. An absolute name is returned unchecked. When nothing matches, the path beside
// `base` is returned, so the caller gets a path and no sign of failure.
fs::path resolve_db_path(std::string_view name, const fs::path& base, const std::optional<fs::path>& dbpath) {
  const fs::path volume{std::string(name)};
  if (volume.is_absolute()) return volume;
  if (dbpath) {
    fs::path candidate = *dbpath / volume;
    if (path_exists_as_db(candidate)) return candidate;
  }
  fs::path beside = base / volume;
  if (path_exists_as_db(beside)) return beside;
  if (const char* env = std::getenv(kDbPathEnv); env != nullptr && base::utf8::is_valid(env)) {
    std::string_view folders(env);
    std::size_t start = 0;
    // With "/a::/b" the pieces are "/a", an empty one that is skipped, and "/b". `start` moves on
    // before that skip, or the loop would not end; the last piece sets it past the size.
    while (start <= folders.size()) {
      auto colon = folders.find(':', start);
      if (colon == std::string_view::npos) colon = folders.size();
      const auto piece = folders.substr(start, colon - start);
      start = colon + 1;
      if (piece.empty()) continue;
      fs::path candidate = fs::path(std::string(piece)) / volume;
      if (path_exists_as_db(candidate)) return candidate;
    }
  }
  return beside;
}

}  // namespace orvan::search::db
