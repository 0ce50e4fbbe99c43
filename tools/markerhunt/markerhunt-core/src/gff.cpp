// Protein locations from a GFF annotation, copied into the calls of the protein road.
#include <algorithm>

#include "core_error.hpp"
#include "file_text.hpp"
#include "merge.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::markerhunt::gff {
namespace {

std::int64_t integer_or_zero(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return 0;
  // Leading zeros count for nothing; a value beyond the signed 64-bit range gives 0.
  const std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0);
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 0;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (limit - d) / 10) return 0;
    v = v * 10 + d;
  }
  return negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
}

bool all_digits(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The gene finder's features carry ID=<sequence number>_<gene number>, while its protein FASTA
// names the same protein <contig>_<gene number>: the name a protein file written beside the
// annotation calls the feature's protein, or nothing for a feature of another source.
std::optional<std::string> gene_finder_protein_name(std::string_view contig, std::string_view source,
                                                    std::string_view id) {
  if (source.substr(0, 8) != "GeneCall") return std::nullopt;
  const std::size_t bar = id.find('_');
  if (bar == std::string_view::npos || !all_digits(id.substr(0, bar)) || !all_digits(id.substr(bar + 1))) {
    return std::nullopt;
  }
  return std::string(contig) + "_" + std::string(id.substr(bar + 1));
}

}  // namespace

std::optional<std::string> attribute_value(std::string_view attributes, std::string_view key) {
  std::size_t start = 0;
  for (;;) {
    std::size_t semi = attributes.find(';', start);
    std::string_view part = base::utf8::trim(
        attributes.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (part.substr(0, key.size()) == key) {
      std::string_view value = part.substr(key.size());
      while (!value.empty() && value.front() == '"') value.remove_prefix(1);
      while (!value.empty() && value.back() == '"') value.remove_suffix(1);
      return std::string(value);
    }
    if (semi == std::string_view::npos) return std::nullopt;
    start = semi + 1;
  }
}

std::unordered_map<std::string, GffLocation> read_protein_locations(const std::filesystem::path& path) {
  // The errors name the file: the run reads other files besides it.
  const std::string named = path.string() + ": ";
  std::string error;
  auto text = read_whole_file(path, error);
  if (!text) throw CoreError(CoreErrorKind::Io, named + error);
  std::unordered_map<std::string, GffLocation> out;
  std::size_t number = 0;
  const std::string& t = *text;
  // Lines end at an LF (a CR before it dropped; those left stay attached to the last field), and in
  // a file with old Mac line ends at a CR LF or a lone CR too.
  base::TextLines lines(t);
  for (std::string_view line; lines.next(line);) {
    ++number;
    if (!base::utf8::is_valid(line)) throw CoreError(CoreErrorKind::Io, named + "stream did not contain valid UTF-8");
    // A byte no text holds (a NUL: a file of zeros, a binary file) makes the file no annotation;
    // its lines would be skipped as malformed, and the calls left without a place unseen.
    if (const std::string why = base::binary_line_reason(line, number, "GFF text"); !why.empty())
      throw CoreError(CoreErrorKind::Io, named + why);
    // In a file of LF lines a CR that another byte of its line follows is a line end the file lost
    // (a lone CR, as an old Mac editor writes one): the row after it would be read as the end of
    // this one, a comment's or a feature's, and its protein left without a place unseen. GFF text
    // holds no raw CR in its fields (one is written escaped), so the file is refused.
    if (lines.line_ends() == base::LineEnds::lf) {
      const std::size_t cr = line.find('\r');
      if (cr != std::string_view::npos && line.find_first_not_of('\r', cr) != std::string_view::npos)
        throw CoreError(CoreErrorKind::Io, named + "line " + std::to_string(number) +
                                               ": a CR inside the line (a lone CR ends no line in a file whose "
                                               "lines end in LF)");
    }
    if (line.substr(0, 7) == "##FASTA") break;
    if (line.empty() || line[0] == '#' || base::utf8::trim(line).empty()) continue;
    const std::vector<std::string_view> f = split_fields(line, '\t');
    // A last line without its line end is still a row; short of a row's nine columns it is what is
    // left of a file cut short, and the genes that followed would be missing unseen.
    const bool ended = t.back() == '\n' || (lines.line_ends() == base::LineEnds::old_mac && t.back() == '\r');
    if (f.size() < 9 && lines.offset() == t.size() && !ended)
      throw CoreError(CoreErrorKind::Io, named + "line " + std::to_string(number) +
                                             ": cut short (its last line has no line end and fewer than 9 columns)");
    if (f.size() < 9 || (f[2] != "CDS" && f[2] != "gene")) continue;
    std::optional<std::string> key = attribute_value(f[8], "Name=");
    if (!key) key = attribute_value(f[8], "protein_id=");
    std::optional<std::string> protein_name;
    if (!key) {
      key = attribute_value(f[8], "ID=");
      if (key) protein_name = gene_finder_protein_name(f[0], f[1], *key);
    }
    if (!key) continue;
    GffLocation loc;
    loc.contig = std::string(f[0]);
    loc.start = integer_or_zero(f[3]);
    loc.stop = integer_or_zero(f[4]);
    loc.strand = f[6].empty() ? '+' : f[6][0];
    if (protein_name && !out.count(*protein_name)) out.emplace(std::move(*protein_name), loc);
    if (!out.count(*key)) out.emplace(std::move(*key), std::move(loc));
  }
  return out;
}

std::size_t apply_locations(std::vector<MergedHit>& calls,
                            const std::unordered_map<std::string, GffLocation>& locations) {
  if (calls.empty() || locations.empty()) return 0;
  std::size_t placed = 0;
  for (MergedHit& call : calls) {
    std::size_t start = 0;
    for (;;) {
      std::size_t bar = call.protein_id.find('|', start);
      auto found =
          locations.find(call.protein_id.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (found != locations.end()) {
        call.contig_id = found->second.contig;
        call.start = found->second.start;
        call.stop = found->second.stop;
        call.strand = found->second.strand;
        ++placed;
        break;
      }
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  return placed;
}

}  // namespace orvan::markerhunt::gff
