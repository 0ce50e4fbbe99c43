// The analyzer's alignment record, its coordinate line, and the shared small helpers.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace orvan::asmqual::ca {

struct Mapping {
  std::string reference;
  std::string contig;
  std::optional<std::string> cs_tag;
  std::int64_t s1 = 0, e1 = 0;  // reference, 1-based inclusive
  std::int64_t s2 = 0, e2 = 0;  // contig in alignment order: s2 > e2 on the reverse strand
  std::int64_t len1 = 0, len2 = 0;
  double idy = 0;

  // "{s1} {e1} | {s2} {e2} | {len1} {len2} | {idy} | {reference} {contig} | {cs}"
  std::string coords_str() const;
  // The coordinate line without its last column, as the per-contig report quotes it.
  std::string display() const;
  std::string contigview_report_str(std::string_view ambiguous, std::string_view best_group) const;
  friend bool operator==(const Mapping&, const Mapping&) = default;
};

struct MappingParseError {
  enum class Kind { BadSeparators, TooFewFields, BadNumber };
  Kind kind = Kind::TooFewFields;
  std::string text;        // the whole line (BadSeparators) or the field (BadNumber)
  std::size_t fields = 0;  // TooFewFields
};

std::variant<Mapping, MappingParseError> mapping_from_line(std::string_view line);

// The operations of a difference string (":n", "*xy", "-bases", "+bases", lower-case bases), in
// order; text between them (the "cs:Z:" prefix) is skipped.
std::vector<std::string> parse_cs_tag(std::string_view cs);
// CIGAR operations (count, letter) of "\d+[M=XIDNSH]" matches; a count that overflows is 0.
std::vector<std::pair<std::uint64_t, char>> parse_cigar(std::string_view cigar);
// Shortest round-trip decimal, no exponent, ".0" added to whole numbers; inf, -inf, NaN.
std::string py_float(double x);

using ChromosomeTable = std::unordered_map<std::string, std::string>;
bool is_same_reference(const ChromosomeTable& table, const std::string& a, const std::string& b);
std::string get_ref_by_chromosome(const ChromosomeTable& table, const std::string& name);

}  // namespace orvan::asmqual::ca
