/*
 * Lays one domain alignment out as text, in blocks that fit a line width. The target line sets the
 * number of columns, and lines are split into UTF-8 characters, so a multibyte character takes one
 * column. The display is written block by block, carrying the next model and target coordinates
 * along; companion lines that are too short are cut or left out rather than read past their end.
 */
#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "orvan/profile/alignment.hpp"
#include "utf8_chars.hpp"

namespace orvan::profile {

namespace {

// Zero counts as no digits and a minus sign as one: -120 gives 4. Negating in unsigned arithmetic
// keeps the lowest value from overflowing.
std::size_t digits(long long v) {
  if (v == 0) return 0;
  std::size_t n = v < 0 ? 1 : 0;
  for (unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v); u;
       u /= 10) {
    ++n;
  }
  return n;
}

// The caller keeps `to` within the vector; a `from` at or past `to` gives an empty string.
std::string join(const std::vector<std::string_view>& c, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) s += c[i];
  return s;
}

}  // namespace

void write_alignment_display(std::string& out, const AlignmentDisplay& d, std::size_t width, bool prefer_accession) {
  const auto model = utf8_characters(d.model_line), match = utf8_characters(d.match_line),
             target = utf8_characters(d.target_line);
  const std::size_t N = target.size();
  if (N == 0) return;
  auto label = [&](const std::optional<std::string>& acc, const std::string& name) -> const std::string& {
    return prefer_accession && acc && !acc->empty() ? *acc : name;
  };
  const std::string& mlabel = label(d.model_accession, d.model_name);
  const std::string& tlabel = label(d.target_accession, d.target_name);
  const std::size_t namew = std::max(mlabel.size(), tlabel.size());
  const auto tfrom = static_cast<long long>(d.target_from), tto = static_cast<long long>(d.target_to);
  const std::size_t coordw = std::max({digits(d.model_from), digits(d.model_to), digits(tfrom), digits(tto)});
  std::size_t B = N;
  if (width != 0) {
    // The 5 is two leading spaces and three between fields. At width 120, with names of 10 and
    // coordinates of 3, 99 columns remain; at width 50 just 29 do, so 60 columns go in blocks of
    // 40. B stays above zero, which the loop needs to advance.
    const std::size_t used = namew + 2 * coordw + 5;
    const std::size_t w = width > used ? width - used : 0;
    B = w >= N ? w : std::max<std::size_t>(w, 40);
  }
  // A reversed target counts down: a block of 60 residues from 300 prints 300 to 241, and the next
  // starts at 240.
  const long long dir = tto >= tfrom ? 1 : -1;
  long long k = d.model_from, i = tfrom;
  const auto cs = d.structure_line ? utf8_characters(*d.structure_line) : std::vector<std::string_view>{};
  const auto rf = d.reference_line ? utf8_characters(*d.reference_line) : std::vector<std::string_view>{};
  const auto pp = d.posterior_line ? utf8_characters(*d.posterior_line) : std::vector<std::string_view>{};
  auto o = std::back_inserter(out);
  const std::string pad = "  " + std::string(namew, ' ') + " " + std::string(coordw, ' ') + " ";
  for (std::size_t p = 0; p < N; p += B) {
    const std::size_t e = std::min(p + B, N);
    if (p > 0) out += '\n';
    long long nk = 0, ni = 0;
    for (std::size_t c = p; c < e; ++c) {
      nk += c < model.size() && model[c] != ".";
      ni += target[c] != "-";
    }
    if (cs.size() >= e) out += pad + join(cs, p, e) + " CS\n";
    if (rf.size() >= e) out += pad + join(rf, p, e) + " RF\n";
    fmt::format_to(o, "  {:>{}} {:>{}} {} {:<{}}\n", mlabel, namew, k, coordw,
                   join(model, p, std::min(e, model.size())), k + nk - 1, coordw);
    out += pad + join(match, p, std::min(e, match.size())) + "\n";
    // A block of target gaps alone has no residue to number, so it shows dashes and leaves `i`
    // where it was.
    if (ni > 0) {
      fmt::format_to(o, "  {:>{}} {:>{}} {} {:<{}}\n", tlabel, namew, i, coordw, join(target, p, e), i + (ni - 1) * dir,
                     coordw);
    } else {
      fmt::format_to(o, "  {:>{}} {:>{}} {} {:>{}}\n", tlabel, namew, "-", coordw, join(target, p, e), "-", coordw);
    }
    if (pp.size() >= e) out += pad + join(pp, p, e) + " PP\n";
    k += nk;
    i += ni * dir;
  }
}

}  // namespace orvan::profile
