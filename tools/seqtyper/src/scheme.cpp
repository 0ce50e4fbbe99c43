/*
 * Reads a scheme's profile table and looks up sequence types in it. Loading turns each row into a
 * signature, its allele codes joined by "/" in locus order with "-" for an absent one, and maps
 * that to the row's ST. A call is turned into a signature by the same rules before the lookup, so
 * the two builders must change together or known profiles stop matching.
 */
#include "orvan/seqtyper/scheme.hpp"

#include <array>
#include <unordered_set>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::seqtyper {

// Keeps empty pieces: "a,,b" gives "a", "", "b", and an empty text gives one empty piece, so the
// result is never empty.
std::vector<std::string> split_all(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// The views point into `text`, which must outlive them. A final newline adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t at = text.find('\n', start);
    std::size_t end = at == std::string_view::npos ? text.size() : at;
    std::string_view line = text.substr(start, end - start);
    // Only a carriage return before a newline is removed: "a\r\nb\r" gives "a" and "b\r".
    if (at != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

namespace {

bool read_text(const std::filesystem::path& path, std::string& out, std::string& why) {
  try {
    out = base::read_file(path);
  } catch (const base::InputError& e) {
    why = e.reason;  // a device refused, or the system's reason
    return false;
  } catch (const base::Error&) {
    why = "read failure";
    return false;
  }
  if (!base::utf8::is_valid(out)) {
    why = "stream did not contain valid UTF-8";
    return false;
  }
  return true;
}

bool is_non_locus_column(std::string_view f) {
  static constexpr std::array<std::string_view, 6> kNames = {"ST",      "CC",         "species",
                                                             "Lineage", "mlst_clade", "clonal_complex"};
  for (auto n : kNames)
    if (f == n) return true;
  return false;
}

std::string read_version(const std::filesystem::path& folder) {
  std::string text, why;
  if (!read_text(folder / "database_version.txt", text, why)) return "Unknown";
  auto lines = split_lines(text);
  if (lines.empty()) return "Unknown";
  // One character other than a digit or hyphen rejects the whole line.
  for (char c : lines.front())
    if (!(c == '-' || (c >= '0' && c <= '9'))) return "Unknown";
  return std::string(lines.front());
}

}  // namespace

Scheme Scheme::load(const std::filesystem::path& datadir, const std::string& name) {
  Scheme s;
  s.name = name;
  s.folder = datadir / name;
  const auto table = s.folder / (name + ".txt");
  std::string text, why;
  if (!read_text(table, text, why)) throw base::Error(why).context("Could not open scheme file: " + table.string());
  auto lines = split_lines(text);
  if (lines.empty()) throw base::Error("Could not open scheme file: " + table.string());
  for (auto& f : split_all(lines.front(), '\t'))
    if (!is_non_locus_column(f)) s.loci.push_back(f);
  const std::size_t n = s.loci.size();
  std::string sig;
  for (std::size_t li = 1; li < lines.size(); ++li) {
    std::string_view line = lines[li];
    // A data row that begins with "ST" is taken for a repeated header.
    if (line.size() >= 2 && line.substr(0, 2) == "ST") continue;
    // Trailing empty fields are dropped next, so a short row and one padded with tabs give the
    // same signature.
    auto fields = split_all(line, '\t');
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    std::string st = fields.empty() ? std::string() : fields.front();
    sig.clear();
    // Field i belongs to locus i - 1, which relies on ST being the first column and other
    // non-locus columns standing after the loci. With three loci, the row "7\t1\t4" gives "1/4/-"
    // for ST 7.
    for (std::size_t i = 1; i <= n; ++i) {
      if (i > 1) sig.push_back('/');
      if (i >= fields.size() || is_absent(fields[i]))
        sig.push_back('-');
      else
        sig += fields[i];
    }
    // When two rows share a signature, the later one wins.
    s.profiles.insert_or_assign(sig, std::move(st));
  }
  s.version = read_version(s.folder);
  return s;
}

std::string Scheme::signature_of(const LocusCodes& calls) const {
  std::string sig;
  for (std::size_t i = 0; i < loci.size(); ++i) {
    if (i) sig.push_back('/');
    const std::string* code = nullptr;
    // The first call for a locus counts; later ones are ignored.
    for (auto& [locus, c] : calls)
      if (locus == loci[i]) {
        code = &c;
        break;
      }
    if (code && !is_absent(*code))
      sig += *code;
    else
      sig.push_back('-');
  }
  return sig;
}

std::string Scheme::sequence_type(const std::string& signature) const {
  auto it = profiles.find(signature);
  // A row whose ST is empty is reported like an unknown profile.
  if (it == profiles.end() || it->second.empty()) return "-";
  return it->second;
}

std::size_t Scheme::num_alleles() const {
  std::unordered_set<std::string> seen;
  for (auto& [sig, st] : profiles) {
    auto pieces = split_all(sig, '/');
    // The locus is part of the key because allele 1 of two loci is two alleles.
    for (std::size_t i = 0; i < pieces.size() && i < loci.size(); ++i) seen.insert(loci[i] + "_" + pieces[i]);
  }
  return seen.size();
}

}  // namespace orvan::seqtyper
