// Small pure helpers shared by the detection models and the result assembly.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "orvan/base/genetic_code.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/cardmatch/models.hpp"

namespace orvan::cardmatch {

// Gathers the conversions that the entry code relies on: numbers and typed bar fields into JSON,
// fields out of JSON with a neutral fallback, nucleotide strings into proteins or reverse
// complements, and mutations into objects. Rounding goes through decimal text and back, and
// float_value then decides whether the number can stand in JSON. Nothing is kept between calls.
double round2(double x) {
  if (!std::isfinite(x)) return x;
  // The largest finite double prints 309 digits before the point, so sign, point and decimals
  // still fit.
  char buf[512];
  // The stored binary value is what gets rounded: 2.675 lies just below its decimal form and gives
  // 2.67, while 0.125 is an exact tie and gives 0.12.
  std::snprintf(buf, sizeof buf, "%.2f", x);  // exact value rounded, ties to even
  char* end = nullptr;
  double back = std::strtod(buf, &end);
  return end && *end == '\0' ? back : x;
}

// JSON has no notation for infinity or NaN, so both become null.
Json float_value(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

Json bar_value(const BarField& field) {
  switch (field.kind) {
    case BarField::Kind::Int:
      return Json(field.i);
    case BarField::Kind::Float:
      return float_value(field.f);
    case BarField::Kind::Text:
      return Json(field.text);
  }
  // Reached only if kind holds a value outside its enumerators.
  return Json(field.text);
}

void put(Json& object, std::string_view key, Json value) { object[std::string(key)] = std::move(value); }

std::string get_ast_source_raw(const Json& model, std::string_view mutation) {
  // This order, not that of the model's own object, fixes the order of names in the result.
  static constexpr std::array<std::string_view, 13> kSources = {"Curated-R",
                                                                "FungAMR",
                                                                "CRyPTIC-R",
                                                                "CRyPTIC-S",
                                                                "CRyPTIC-U",
                                                                "ReSeqTB-High",
                                                                "ReSeqTB-Moderate",
                                                                "ReSeqTB-Minimal",
                                                                "ReSeqTB-None",
                                                                "ReSeqTB-Indeterminate",
                                                                "WHO-R",
                                                                "WHO-S",
                                                                "WHO-U"};
  const Json* param = obj_get(model, "model_param");
  if (!param) return {};
  const Json* snp = obj_get(*param, "snp");
  if (!snp || !snp->is_object()) return {};
  std::string out;
  for (auto name : kSources) {
    const Json* src = obj_get(*snp, name);
    if (!src || !src->is_object()) continue;
    // A flag rather than a direct append, so a source listing the mutation twice is named once.
    // Values are compared whole; keys are ignored. A mutation found under "WHO-R" and "Curated-R"
    // gives "Curated-R; WHO-R".
    bool found = false;
    for (const auto& [k, v] : src->items())
      if (v.is_string() && v.get_ref<const std::string&>() == mutation) found = true;
    if (!found) continue;
    if (!out.empty()) out += "; ";
    out += name;
  }
  return out;
}

// Standard-code translation of whole codons; a codon with any byte other than A C G T (either
// case) gives X.
std::string translate_table11(std::string_view nt) {
  static constexpr auto kIndex = base::tcag_index_table(/*u_as_t=*/false);
  const auto& code = *base::find_genetic_code(11);
  std::string out;
  out.reserve(nt.size() / 3);
  // One or two leftover bases are dropped: 8 bases give two residues. Adding to i, rather than
  // subtracting from the size, avoids unsigned wraparound on texts shorter than a codon.
  for (std::size_t i = 0; i + 3 <= nt.size(); i += 3) {
    const int c = base::codon_index(nt[i], nt[i + 1], nt[i + 2], kIndex);
    out += c < 0 ? 'X' : code.amino_acid(c);
  }
  return out;
}

// A C G T complement in either case; every other byte stays as it is.
std::string reverse_complement(std::string_view nt) {
  static constexpr auto kTable = base::nucleotide::complement_table({.iupac = false, .u_as_t = false});
  return base::nucleotide::reverse_complement(nt, kTable);
}

std::string string_field(const Json& entry, std::string_view key) {
  const Json* v = obj_get(entry, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

std::int64_t int_field(const Json& entry, std::string_view key) {
  const Json* v = obj_get(entry, key);
  if (!v) return 0;
  // This test must come first: the library's is_number_integer also accepts unsigned values, and
  // one above the signed maximum would then come out negative.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    // 9223372036854775808, one past the signed maximum, therefore reads as 0, as do a missing
    // field, a float and a number written as text.
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(u) : 0;
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return 0;
}

Json PomSnp::to_value() const {
  Json o = Json::object();
  o["original"] = original;
  o["change"] = change;
  o["position"] = position;
  return o;
}

// Gives the same three keys in the same order as PomSnp::to_value, so either kind of mutation
// reads alike in the output.
Json Snp::to_value() const {
  Json o = Json::object();
  o["original"] = original;
  o["change"] = change;
  o["position"] = position;
  return o;
}

}  // namespace orvan::cardmatch
