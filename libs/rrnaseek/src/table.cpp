/*
 * Converts the search's whitespace-separated hit table into records and prints such records as
 * GFF3 text. Reading goes line by line: a line is cut into columns, its coordinates are parsed and
 * its gene is looked up in a fixed list of expected lengths, which decides whether the hit is
 * dropped, kept as partial or kept as whole. Every parse failure goes through one throwing helper,
 * so a bad line discards the hits read before it. Writing works on the records alone and does its
 * own sorting, so callers may pass them in any order.
 */
#include "table.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "orvan/base/error.hpp"

namespace orvan::rrnafind {
namespace {

struct Molecule {
  std::string_view name;
  std::int64_t expected_length;
};

// The same for every kingdom; names compare byte for byte.
constexpr std::array<Molecule, 7> kMolecules{{
    {"16S_rRNA", 1585},
    {"23S_rRNA", 3232},
    {"5S_rRNA", 119},
    {"5_8S_rRNA", 156},
    {"18S_rRNA", 1869},
    {"28S_rRNA", 2912},
    {"12S_rRNA", 954},
}};

// The search resumes after the inserted text, so a replacement that contains the searched pattern
// cannot loop forever.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

std::string product_name(std::string_view profile) {
  return replace_all(replace_all(std::string(profile), "_r", " ribosomal "), "5_8", "5.8");
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The columns are views into the line's buffer, so they hold only while the table text lives. A
// run of white space separates once, and no column comes out empty.
std::vector<std::string_view> split_columns(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    std::size_t j = i;
    while (j < line.size() && !is_space(line[j])) ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// A signed decimal with an optional sign; the failure texts are the ones callers match on.
std::optional<std::string_view> parse_i64(std::string_view s, std::int64_t& value) {
  if (s.empty()) return "cannot parse integer from empty string";
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
    if (s.empty()) return "invalid digit found in string";
  }
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return "invalid digit found in string";
    const int d = c - '0';
    if (!negative) {
      // Tested before the multiplication, since signed overflow is undefined. Negative numbers are
      // built downwards instead of negated at the end, which lets INT64_MIN itself parse.
      if (v > (INT64_MAX - d) / 10) return "number too large to fit in target type";
      v = v * 10 + d;
    } else {
      if (v < (INT64_MIN + d) / 10) return "number too small to fit in target type";
      v = v * 10 - d;
    }
  }
  value = v;
  return std::nullopt;
}

[[noreturn]] void bad(const std::string& message) { throw base::Error("bad nprofeng output: " + message); }

}  // namespace

std::vector<RrnaHit> read_table(std::string_view table) {
  std::vector<RrnaHit> hits;
  std::size_t pos = 0;
  while (pos <= table.size()) {
    std::size_t eol = table.find('\n', pos);
    if (eol == std::string_view::npos) eol = table.size();
    std::string_view line = table.substr(pos, eol - pos);
    pos = eol + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;

    const auto cols = split_columns(line);
    // The column count is tested first, so that cols[6] exists. Only digits pass here, hence a
    // signed start is a bad line while a signed end still reaches parse_i64.
    if (cols.size() < 13 || !std::all_of(cols[6].begin(), cols[6].end(), [](char c) { return c >= '0' && c <= '9'; })) {
      bad("bad tblout line: " + std::string(line));
    }
    std::int64_t from = 0, to = 0;
    if (auto err = parse_i64(cols[6], from)) bad("alifrom: " + std::string(*err));
    if (auto err = parse_i64(cols[7], to)) bad("ali to: " + std::string(*err));
    const auto molecule =
        std::find_if(kMolecules.begin(), kMolecules.end(), [&](const Molecule& m) { return m.name == cols[2]; });
    // Comes before the length filter, so an unknown gene throws even when its hit is short.
    if (molecule == kMolecules.end()) bad("unknown gene '" + std::string(cols[2]) + "'");

    const std::int64_t lo = std::min(from, to), hi = std::max(from, to);
    const std::int64_t length = hi - lo + 1;
    const auto expected = molecule->expected_length;
    // Both limits are cut to whole numbers: for 1585 they are 396 and 1268, for 119 they are 29
    // and 95.
    const auto keep_limit = static_cast<std::int64_t>(static_cast<double>(expected) * 0.25);
    const auto whole_limit = static_cast<std::int64_t>(static_cast<double>(expected) * 0.8);
    if (length < keep_limit) continue;

    RrnaHit hit;
    hit.seqid = std::string(cols[0]);
    hit.source = "rrnaseek:0.9";
    hit.kind = "rRNA";
    hit.score = std::string(cols[12]);
    hit.gene = std::string(cols[2]);
    hit.product = product_name(cols[2]);
    if (length < whole_limit) {
      // Rounds down, so a hit kept at 396 of 1585 reads as 24 percent.
      const std::int64_t percent = length * 100 / expected;
      // Built before " (partial)" is added to the product, which keeps that suffix out of the
      // note.
      hit.note = "aligned only " + std::to_string(percent) + " percent of the " + hit.product;
      hit.product += " (partial)";
    }
    hit.start = lo;
    hit.end = hi;
    // Equal coordinates would give '-', but a hit of length 1 is under every keep limit and has
    // been dropped by now.
    hit.strand = from < to ? '+' : '-';
    hits.push_back(std::move(hit));
  }
  return hits;
}

std::string write_gff(const std::vector<RrnaHit>& hits) {
  std::vector<RrnaHit> sorted = hits;
  std::stable_sort(sorted.begin(), sorted.end(), [](const RrnaHit& a, const RrnaHit& b) {
    // std::string compares char by char as unsigned through char_traits, which is byte order.
    if (a.seqid != b.seqid) return a.seqid < b.seqid;
    return a.start < b.start;
  });
  std::string out = "##gff-version 3\n";
  for (const auto& h : sorted) {
    out += h.seqid + '\t' + h.source + '\t' + h.kind + '\t' + std::to_string(h.start) + '\t' + std::to_string(h.end) +
           '\t' + h.score + '\t' + h.strand + "\t.\tName=" + h.gene + ";product=" + h.product;
    if (h.note) out += ";note=" + *h.note;
    out += '\n';
  }
  return out;
}

}  // namespace orvan::rrnafind
