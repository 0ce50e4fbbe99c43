/*
 * Turns paths and free text into names: split-off extensions, cleaned labels, dash-joined slugs,
 * absolute paths and numbered prefixes. The extension functions build on os_splitext, and the
 * FASTA variant calls it twice so that a compression suffix comes off before the sequence suffix.
 * Where a name is cut to a length, the count is in code points, not bytes, so the cut can't fall
 * inside a character. The functions share no state and can be called in any order.
 */
#include "orvan/asmqual/names.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <system_error>
#include <vector>

#include "orvan/base/utf8.hpp"

namespace orvan::asmqual {

namespace {

namespace utf8 = orvan::base::utf8;

// The code points of a text; an ill-formed byte run counts as one U+FFFD.
std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  std::size_t pos = 0;
  while (pos < s.size()) out.push_back(utf8::next_code_point(s, pos).value_or(U'\uFFFD'));
  return out;
}

// The first n characters (code points) of a valid text.
std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  // An ill-formed run counts as one character; next_code_point moves past it either way.
  for (std::size_t k = 0; k < n && pos < s.size(); ++k) (void)utf8::next_code_point(s, pos);
  return std::string(s.substr(0, pos));
}

bool is_numeric(char32_t cp) {
  auto t = u_charType(static_cast<UChar32>(cp));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_ascii_space_control(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::pair<std::string, std::string> os_splitext(std::string_view path) {
  auto sep = path.find_last_of("/\\");
  std::size_t name_start = sep == std::string_view::npos ? 0 : sep + 1;
  std::string_view name = path.substr(name_start);
  auto dot = name.rfind('.');
  // A dot that has nothing but dots before it in the name starts no extension: ".fa" and "..fa"
  // stay whole, while "a.b.fa" splits into "a.b" and ".fa". The search is limited to the name, so
  // a dot in a folder can't match.
  if (dot == std::string_view::npos || name.substr(0, dot).find_first_not_of('.') == std::string_view::npos) {
    return {std::string(path), std::string()};
  }
  return {std::string(path.substr(0, name_start + dot)), std::string(path.substr(name_start + dot))};
}

std::string name_from_fpath(std::string_view path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  auto sep = p.find_last_of('/');
  std::string_view name = sep == std::string_view::npos ? p : p.substr(sep + 1);
  // When the last component gives no usable name, the whole path is used instead. "/" ends up here
  // because its last component is empty.
  if (name.empty() || name == ".." || name == "." || !utf8::is_valid(name)) name = path;
  return os_splitext(name).first;
}

std::pair<std::string, std::string> splitext_for_fasta_file(std::string_view path) {
  auto [root, ext] = os_splitext(path);
  std::string working(path);
  // One compression suffix at most is removed, and the comparison is case-sensitive. "x.fa.gz"
  // becomes "x.fa" here and then {"x", ".fa"}; "x.txt.gz" gives {"x.txt", ""}, so the compression
  // suffix is gone even when no FASTA suffix follows.
  if (ext == ".gz" || ext == ".gzip" || ext == ".bzip2" || ext == ".zip" || ext == ".bz2") working = root;
  auto [root2, ext2] = os_splitext(working);
  if (ext2 == ".fa" || ext2 == ".fasta" || ext2 == ".fas" || ext2 == ".seq" || ext2 == ".fna" || ext2 == ".contig") {
    return {root2, ext2};
  }
  return {working, std::string()};
}

std::string rm_extentions_for_fasta_file(std::string_view name) {
  std::string root = splitext_for_fasta_file(name).first;
  // Trimming comes before the cut, so outer blanks don't use up any of the 1021 characters.
  return first_chars(utf8::trim(root), 1021);
}

std::string correct_name(std::string_view name, std::size_t max_len) {
  std::string out;
  std::size_t kept = 0;
  for (char32_t cp : code_points(utf8::trim(name))) {
    // Each input character yields exactly one output character, kept or replaced, so this bounds
    // the result to max_len characters; its byte count can be higher.
    if (kept == max_len) break;
    ++kept;
    // Letters and digits of any script pass. U+FFFD is neither, so an ill-formed run comes out as
    // '_'.
    bool keep = cp == U'-' || cp == U'.' || cp == U'_' ||
                u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC) || is_numeric(cp);
    if (keep) {
      utf8::append_code_point(out, cp);
    } else {
      out += '_';
    }
  }
  return out;
}

std::string slugify(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  std::string decomposed;
  if (U_SUCCESS(status)) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString n = nfkd->normalize(u, status);
    if (U_SUCCESS(status)) n.toUTF8String(decomposed);
  }
  // If ICU fails, the text goes on undecomposed, and an accented letter is then dropped whole
  // instead of leaving its base letter.
  if (!U_SUCCESS(status)) decomposed.assign(text);
  // Non-ASCII dropped; everything outside the kept set becomes '-'.
  std::string ascii;
  for (char c : decomposed) {
    auto u = static_cast<unsigned char>(c);
    // After decomposition "é" is 'e' plus a combining mark; the mark's bytes are skipped here and
    // the 'e' stays.
    if (u >= 0x80) continue;
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                is_ascii_space_control(c);
    ascii += keep ? c : '-';
  }
  // Only whitespace is trimmed at the ends. A dash there survives, so "(x)" becomes "-x-".
  std::size_t b = 0, e = ascii.size();
  while (b < e && is_ascii_space_control(ascii[b])) ++b;
  while (e > b && is_ascii_space_control(ascii[e - 1])) --e;
  std::string out;
  bool in_run = false;
  for (std::size_t i = b; i < e; ++i) {
    char c = ascii[i];
    // Dashes and whitespace form one run together, so "a - b" gives "a-b".
    if (c == '-' || is_ascii_space_control(c)) {
      if (!in_run) out += '-';
      in_run = true;
    } else {
      out += c;
      in_run = false;
    }
  }
  return out;
}

std::filesystem::path abspath(const std::filesystem::path& path) {
  std::string start;
  if (path.is_absolute()) {
    start = path.string();
  } else {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    // Without a readable working directory the path is used as it is, and the result then stays
    // relative.
    start = ec ? path.string() : cwd.string() + "/" + path.string();
  }
  // Rebuilt component by component without looking at the file system.
  const bool rooted = !start.empty() && start.front() == '/';
  // These views point into start, which must stay unchanged until out is built.
  std::vector<std::string_view> parts;
  std::string_view s = start;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = s.find('/', i);
    if (j == std::string_view::npos) j = s.size();
    std::string_view comp = s.substr(i, j - i);
    if (comp.empty() || comp == ".") {
    } else if (comp == "..") {
      // At the root there is nothing left to drop, so "/a/../../b" gives "/b". Symbolic links are
      // not followed: "x/.." simply disappears.
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(comp);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out;
}

std::string index_to_str(std::uint64_t index, bool force, std::uint64_t assemblies) {
  // A single assembly needs no number unless the caller forces one.
  if (!force && assemblies == 1) return {};
  std::uint64_t n = index + 1;
  // Padding keeps numbers up to 99 at three characters: index 0 gives "1  " and index 9 gives "10
  // ".
  return std::to_string(n) + (n < 10 ? "  " : " ");
}

}  // namespace orvan::asmqual
