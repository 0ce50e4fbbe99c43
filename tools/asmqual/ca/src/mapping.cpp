/*
 * Converts alignment records to and from their text forms, splits cs tags and CIGAR strings into
 * operations, and resolves references through a chromosome table. coords_str prints the 15 fields
 * that mapping_from_line expects, so the two must change together. Malformed lines come back as
 * error values, while the tag and CIGAR splitters skip what they do not recognise.
 */
#include "orvan/asmqual/ca/mapping.hpp"

#include <charconv>

#include "orvan/asmqual/numbers.hpp"

namespace orvan::asmqual::ca {

namespace {

// [+-] digits, within 64 bits.
std::optional<std::int64_t> parse_i64(std::string_view t) {
  bool negative = false;
  std::string_view d = t;
  if (!d.empty() && (d.front() == '+' || d.front() == '-')) {
    negative = d.front() == '-';
    d.remove_prefix(1);
  }
  if (d.empty()) return std::nullopt;
  for (char c : d) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t mag = 0;
  auto [ptr, ec] = std::from_chars(d.data(), d.data() + d.size(), mag);
  if (ec != std::errc() || ptr != d.data() + d.size()) return std::nullopt;
  if (negative) {
    // A negative value may reach 2^63, one more than a positive one. The unsigned subtraction
    // below then wraps to the bit pattern of the smallest 64-bit integer.
    if (mag > std::uint64_t{1} << 63) return std::nullopt;
    return static_cast<std::int64_t>(0 - mag);
  }
  if (mag > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(mag);
}

// Lower case only, so an operation in capitals such as "*AG" yields nothing in parse_cs_tag.
bool is_base(char c) { return c == 'a' || c == 'c' || c == 'g' || c == 't' || c == 'n'; }

}  // namespace

std::string Mapping::display() const {
  return std::to_string(s1) + " " + std::to_string(e1) + " | " + std::to_string(s2) + " " + std::to_string(e2) + " | " +
         std::to_string(len1) + " " + std::to_string(len2) + " | " + py_float(idy) + " | " + reference + " " + contig;
}

std::string Mapping::coords_str() const { return display() + " | " + (cs_tag ? *cs_tag : std::string("None")); }

// The line has no newline at its end; the caller adds it. An empty ambiguous value still keeps its
// column.
std::string Mapping::contigview_report_str(std::string_view ambiguous, std::string_view best_group) const {
  std::string s = std::to_string(s1) + "\t" + std::to_string(e1) + "\t" + std::to_string(s2) + "\t" +
                  std::to_string(e2) + "\t" + reference + "\t" + contig + "\t" + py_float(idy) + "\t";
  s += ambiguous;
  s += '\t';
  s += best_group;
  return s;
}

std::variant<Mapping, MappingParseError> mapping_from_line(std::string_view line) {
  using K = MappingParseError::Kind;
  const auto f = split_fields(line);
  if (f.size() < 15) return MappingParseError{K::TooFewFields, {}, f.size()};
  // These are the places of the bars in coords_str: two numbers, bar, two numbers, bar, two
  // lengths, bar, identity, bar, two names, bar, tag.
  for (std::size_t i : {2u, 5u, 8u, 10u, 13u}) {
    if (f[i] != "|") return MappingParseError{K::BadSeparators, std::string(line), 0};
  }
  Mapping m;
  std::int64_t* targets[] = {&m.s1, &m.e1, &m.s2, &m.e2, &m.len1, &m.len2};
  // Entry k here is the field index for targets[k], so both lists must keep the same order.
  const std::size_t at[] = {0, 1, 3, 4, 6, 7};
  for (std::size_t k = 0; k < 6; ++k) {
    auto v = parse_i64(f[at[k]]);
    if (!v) return MappingParseError{K::BadNumber, std::string(f[at[k]]), 0};
    *targets[k] = *v;
  }
  auto idy = parse_decimal_float(f[9]);
  if (!idy) return MappingParseError{K::BadNumber, std::string(f[9]), 0};
  m.idy = *idy;
  m.reference = f[11];
  m.contig = f[12];
  // The tag is set on each parsed record. A "None" written by coords_str comes back as that text,
  // in which parse_cs_tag finds no operation.
  m.cs_tag = std::string(f[14]);
  return m;
}

// Splits ":12*ag-tt" into ":12", "*ag" and "-tt". Each piece has its sign and at least one
// character more, which analyze_coverage relies on when it reads op[0] and takes size - 1 as the
// length.
std::vector<std::string> parse_cs_tag(std::string_view cs) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < cs.size()) {
    const char c = cs[i];
    std::size_t j = i + 1;
    if (c == ':') {
      while (j < cs.size() && cs[j] >= '0' && cs[j] <= '9') ++j;
    } else if (c == '*' || c == '-' || c == '+') {
      while (j < cs.size() && is_base(cs[j])) ++j;
    }
    if ((c == ':' || c == '*' || c == '-' || c == '+') && j > i + 1) {
      out.emplace_back(cs.substr(i, j - i));
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

std::vector<std::pair<std::uint64_t, char>> parse_cigar(std::string_view cigar) {
  std::vector<std::pair<std::uint64_t, char>> out;
  std::size_t i = 0;
  auto op = [](char c) {
    return c == 'M' || c == '=' || c == 'X' || c == 'I' || c == 'D' || c == 'N' || c == 'S' || c == 'H';
  };
  while (i < cigar.size()) {
    if (cigar[i] < '0' || cigar[i] > '9') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < cigar.size() && cigar[j] >= '0' && cigar[j] <= '9') ++j;
    if (j < cigar.size() && op(cigar[j])) {
      std::uint64_t n = 0;
      auto [ptr, ec] = std::from_chars(cigar.data() + i, cigar.data() + j, n);
      // A count too large for 64 bits becomes 0, but its operation stays in the list.
      if (ec != std::errc()) n = 0;
      out.emplace_back(n, cigar[j]);
      i = j + 1;
    } else {
      i = j;  // no operation letter after these digits: no operation starts inside them either
    }
  }
  return out;
}

std::string py_float(double x) {
  std::string s = shortest_fixed(x);
  // Whole numbers get ".0", so "100" becomes "100.0"; text with a point or exponent, infinities
  // and NaN pass unchanged.
  if (s.find_first_of(".eE") != std::string::npos || s.find("inf") != std::string::npos || s == "NaN") return s;
  return s + ".0";
}

bool is_same_reference(const ChromosomeTable& table, const std::string& a, const std::string& b) {
  auto ia = table.find(a), ib = table.find(b);
  // Two names that are both absent from the table count as the same reference; if just one is
  // absent, they differ.
  if (ia == table.end() && ib == table.end()) return true;
  if (ia == table.end() || ib == table.end()) return false;
  return ia->second == ib->second;
}

std::string get_ref_by_chromosome(const ChromosomeTable& table, const std::string& name) {
  auto it = table.find(name);
  return it == table.end() ? std::string() : it->second;
}

}  // namespace orvan::asmqual::ca
