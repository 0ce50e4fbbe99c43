// Point-mutation symbols (gene "_" reference position alternative, optional frameshift part)
// and the fixed orders of mutation lists.
#include <algorithm>
#include <limits>

#include "report.hpp"

namespace orvan::markerhunt::report {
namespace {

// Reads mutation symbols into PointMutation values and keeps the sort orders of mutation lists.
// parse_mutation cuts off a frameshift tail first, then reads the rest from its end, because the
// gene name in front may itself hold digits and underscores. Malformed text comes back from the
// number parsers as an empty optional, which parse_mutation turns into a ReportError naming the
// symbol.
bool is_letter(unsigned char b) { return static_cast<unsigned char>((b & 0xDF) - 0x41) < 26; }

// A lone sign, a non-digit or a value outside the signed 64-bit range gives nothing.
std::optional<std::int64_t> parse_signed(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (negative) {
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) return std::nullopt;
    // The negation is done unsigned, where it wraps, so the lowest 64-bit value is read without
    // signed overflow.
    return static_cast<std::int64_t>(0 - v);
  }
  if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

int compare_bytes(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::optional<std::uint64_t> parse_unsigned(std::string_view t) {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests v * 10 + d against the maximum before computing it, so the largest 64-bit value itself
    // is still accepted.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// The position argument counts from 1 and is stored from 0; zero is refused because subtracting 1
// would wrap to a huge value.
PointMutation parse_mutation(std::uint64_t position, const std::string& symbol, const std::string& reported_symbol,
                             const std::string& class_, const std::string& subclass, const std::string& name) {
  if (position == 0) throw ReportError("position de mutation nulle : " + symbol);
  PointMutation m;
  std::string_view part = symbol;
  const std::size_t fs = symbol.find("fsTer");
  if (fs != std::string::npos) {
    part = std::string_view(symbol).substr(0, fs);
    std::string_view tail = std::string_view(symbol).substr(fs + 5);
    // A tail of 12ins1 gives distance 12 and shift +1, while 12del1 gives shift -1. A tail with no
    // digits before the keyword is an error.
    std::size_t k = tail.find("ins");
    bool ins = k != std::string_view::npos;
    if (!ins) k = tail.find("del");
    if (k == std::string_view::npos || k == 0) throw ReportError("décalage de cadre illisible : " + symbol);
    auto amount = parse_signed(tail.substr(k + 3));
    auto distance = parse_unsigned(tail.substr(0, k));
    if (!amount || !distance) throw ReportError("décalage de cadre illisible : " + symbol);
    m.kind = MutationKind::Frameshift;
    m.ter_distance = *distance;
    m.frame_shift = ins ? *amount : -*amount;
  }
  // Backward scan: alternative letters, then the position's non-letters, then the reference.
  enum { Alternative, Position, Reference } state = Alternative;
  // For gyrA_S83L the scan collects L, then 3 and 8, then S, and stops at the underscore with gene
  // gyrA. A minus sign is a non-letter and so stays with the position.
  std::string alt, pos, ref;
  bool done = false;
  std::size_t i = part.size();
  while (i > 0) {
    --i;
    const auto b = static_cast<unsigned char>(part[i]);
    if (state == Alternative) {
      if (is_letter(b)) {
        alt.push_back(static_cast<char>(b));
      } else {
        pos.push_back(static_cast<char>(b));
        state = Position;
      }
    } else if (state == Position) {
      if (is_letter(b)) {
        ref.push_back(static_cast<char>(b));
        state = Reference;
      } else {
        pos.push_back(static_cast<char>(b));
      }
    } else {
      if (is_letter(b)) {
        ref.push_back(static_cast<char>(b));
      } else if (b == '_' && i != 0) {
        m.gene = std::string(part.substr(0, i));
        done = true;
        break;
      } else {
        throw ReportError("mutation illisible : " + symbol);
      }
    }
  }
  if (!done) throw ReportError("mutation illisible : " + symbol);
  std::reverse(alt.begin(), alt.end());
  std::reverse(pos.begin(), pos.end());
  std::reverse(ref.begin(), ref.end());
  auto p = parse_signed(pos);
  if (!p) throw ReportError("position illisible : " + symbol);
  // These comparisons need the letters back in reading order. A deletion becomes an empty
  // alternative; a stop has to be spelled STOP, as a bare asterisk would have been collected into
  // the position and failed there.
  if (alt == "del") alt.clear();
  if (alt == "STOP") alt = "*";
  m.symbol = symbol;
  m.reference = ref;
  m.alternative = alt;
  m.reported_symbol = reported_symbol;
  m.class_ = class_;
  m.subclass = subclass;
  m.name = replace_byte(name, '_', ' ');
  m.position = position - 1;
  // The number in the symbol is kept apart from the table position and may be negative: -32 is
  // stored as -33.
  m.symbol_position = *p - 1;
  return m;
}

int point_mutation_order(const PointMutation& a, const PointMutation& b) {
  if (int c = compare_bytes(a.gene, b.gene)) return c;
  if (a.position != b.position) return a.position < b.position ? -1 : 1;
  return compare_bytes(a.symbol, b.symbol);
}

// The gene is compared first, so positions ascend only within one gene; scan needs them ascending
// over its whole list.
void sort_point_mutations(std::vector<PointMutation>& list) {
  if (list.size() < 2) return;
  std::stable_sort(list.begin(), list.end(),
                   [](const PointMutation& a, const PointMutation& b) { return point_mutation_order(a, b) < 0; });
}

// Being stable, the sort keeps entries with equal contig positions in the order they were added.
void sort_found_mutations(std::vector<FoundMutation>& list) {
  if (list.size() < 2) return;
  std::stable_sort(list.begin(), list.end(), [](const FoundMutation& a, const FoundMutation& b) {
    return a.contig_position < b.contig_position;
  });
}

}  // namespace orvan::markerhunt::report
