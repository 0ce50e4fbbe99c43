/*
 * Gives the database pack its JSON reader and checks a database folder against its declared
 * inventory. The check goes from cheap to costly: version and list present, declared paths plain
 * and distinct, folder contents equal to the declared set, and only then the digests. Declared and
 * found files are both turned into component lists, so they compare part by part whatever
 * separators the inventory used. Every failure ends in refuse, which throws, so the first one
 * stops the check.
 */
#include "records/database_inventory.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <vector>

#include "inputs/fingerprint.hpp"
#include "platform/system_error.hpp"
#include "records/record_fields.hpp"

namespace orvan::engine::json {

// Has to stand before the instantiations below, which need the field table. The order of the rows
// is also the order of elements when the record is written as an array.
template <>
struct RecordInfo<Pack> {
  static constexpr std::string_view name = "Pack";
  static constexpr bool deny_unknown = false;
  static constexpr auto fields =
      std::make_tuple(required("format_version", &Pack::format_version), required("pack_id", &Pack::pack_id),
                      required("databases", &Pack::databases), required("amr_database", &Pack::amr_database),
                      required("total_bytes", &Pack::total_bytes));
};

}  // namespace orvan::engine::json

// json.hpp only declares these templates, so callers elsewhere link to the instances made here.
template orvan::engine::Pack orvan::engine::json::read_json_file<orvan::engine::Pack>(const std::filesystem::path&);
template orvan::engine::Pack orvan::engine::json::read_json_text<orvan::engine::Pack>(std::string_view);

namespace orvan::engine {

namespace {

using Components = std::vector<std::string>;

// An empty text counts as blank, since the loop finds nothing that is not a space.
bool is_blank(std::string_view s) {
  // Unicode White_Space, decoded from UTF-8.
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp;
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the lead byte. For C2 A0, n is 2, C2 & 1F gives 2, and the next
    // byte makes it (2 << 6) | 20 = A0, a no-break space.
    cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    bool space = (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
                 (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
                 cp == 0x3000;
    if (!space) return false;
  }
  return true;
}

// The components of a plain relative path ("/" and "\" both separate; empty and "." parts
// after the first are dropped), or nothing when the path is not plain.
bool plain_components(const std::string& text, Components& out) {
  out.clear();
  if (text.empty()) return false;
  if (text[0] == '/' || text[0] == '\\') return false;
  // A drive prefix such as "C:" is refused even when no separator follows it.
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
    return false;
  }
  std::size_t start = 0;
  bool first = true;
  // The bound is inclusive so that a trailing separator yields one last empty part, which is
  // dropped: "a//b/" gives a, b.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (first) {
      // The first part is stricter than the rest: "./a" is refused while "a/./b" gives a, b.
      if (part.empty() || part == "." || part == "..") return false;
      out.push_back(part);
      first = false;
    } else if (part == "..") {
      return false;
    } else if (!part.empty() && part != ".") {
      out.push_back(part);
    }
    start = end + 1;
  }
  return !out.empty();
}

std::string joined(const Components& parts) {
  std::string text;
  for (const auto& p : parts) {
    if (!text.empty()) text += '/';
    text += p;
  }
  return text;
}

// Throws with the text and the database it concerns.
[[noreturn]] void refuse(const std::string& text, const std::string& which) { throw base::Error(text + which); }

// Walks the tree depth first. prefix holds the components from root to the current folder and is
// restored after each entry; folders are entered, not recorded.
void list_files(const std::filesystem::path& root, Components& prefix, std::set<Components>& found,
                const std::string& which) {
  std::error_code ec;
  std::filesystem::path folder = root;
  for (const auto& p : prefix) folder /= p;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) refuse(folder.string() + ": " + platform::system_text(ec.value()), which);
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    struct stat st {};
    // lstat describes the link itself, so a link is refused here before it could be followed.
    if (::lstat(it->path().c_str(), &st) != 0) refuse(it->path().string() + ": " + platform::system_text(errno), which);
    std::string name = it->path().filename().string();
    prefix.push_back(name);
    if (S_ISLNK(st.st_mode)) refuse(std::string(kInventoryLink) + " : " + joined(prefix), which);
    if (S_ISDIR(st.st_mode)) {
      list_files(root, prefix, found, which);
    } else {
      found.insert(prefix);
    }
    prefix.pop_back();
  }
  // An error while advancing also ends the loop, so it is raised here; otherwise a half-read
  // folder would pass for a complete listing.
  if (ec) refuse(folder.string() + ": " + platform::system_text(ec.value()), which);
}

// The files one set holds and the other does not, at most ten named.
std::string listed_apart(const char* what, const std::set<Components>& from, const std::set<Components>& without) {
  std::vector<std::string> names;
  for (const auto& parts : from) {
    if (!without.count(parts)) names.push_back(joined(parts));
  }
  if (names.empty()) return {};
  constexpr std::size_t kNamed = 10;
  std::string text = std::string(" ; ") + what + " :";
  for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) text += " " + names[i];
  // With 12 names, ten are printed and " (et 2 autres)" follows.
  if (names.size() > kNamed) text += " (et " + std::to_string(names.size() - kNamed) + " autres)";
  return text;
}

}  // namespace

void verify_database_inventory(const Database& database, std::string_view name) {
  const std::string which = name.empty() ? std::string() : " (base " + std::string(name) + ")";
  if (is_blank(database.version) || database.files.empty()) refuse(kInventoryAbsent, which);
  std::vector<Components> declared;
  std::set<Components> declared_set;
  for (const auto& file : database.files) {
    Components parts;
    // Duplicates are judged on the components, so "a/b" and "a//b" clash.
    if (!plain_components(file.relative_path.native(), parts) || !declared_set.insert(parts).second) {
      refuse(std::string(kInventoryBadPath) + " : " + file.relative_path.string(), which);
    }
    // Keeps the order of database.files, so that index i means the same file in both lists below.
    declared.push_back(std::move(parts));
  }
  std::set<Components> listed;
  Components prefix;
  list_files(database.directory, prefix, listed, which);
  if (listed != declared_set) {
    // The database name goes in before the two file lists, hence the empty second argument.
    refuse(std::string(kInventoryMismatch) + " : " + database.directory.string() + which +
               listed_apart("fichiers absents", declared_set, listed) +
               listed_apart("fichiers non inventoriés", listed, declared_set),
           "");
  }
  // The sets are equal by now, so each path hashed here was found in the folder.
  for (std::size_t i = 0; i < declared.size(); ++i) {
    std::filesystem::path path = database.directory;
    for (const auto& p : declared[i]) path /= p;
    if (sha256_file(path) != database.files[i].sha256) {
      refuse(kInventoryDigestPrefix + database.files[i].relative_path.string(), which);
    }
  }
}

}  // namespace orvan::engine
