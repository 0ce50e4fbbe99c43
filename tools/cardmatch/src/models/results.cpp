// Result assembly: which of a query's hit sets is stored, the loose-to-strict nudge and the
// strict-to-perfect check against the contig.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "orvan/cardmatch/models.hpp"
#include "orvan/cardmatch/result_map.hpp"

namespace orvan::cardmatch {
namespace {

// A number truncated toward zero (saturating, NaN 0); nothing for a non-number.
std::optional<std::int64_t> truncated(const Json& entry, std::string_view key) {
  const Json* v = obj_get(entry, key);
  if (!v || !v->is_number()) return std::nullopt;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  double d = v->get<double>();
  if (std::isnan(d)) return 0;
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(d));
}

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  for (auto p : prefixes)
    if (s.starts_with(p)) return true;
  return false;
}

bool ends_with_any(std::string_view s, std::initializer_list<std::string_view> suffixes) {
  for (auto p : suffixes)
    if (s.ends_with(p)) return true;
  return false;
}

// The strict-to-perfect check of one Strict set; false with `error` set when the source failed.
bool check_strict_set(Json& set, PartSequenceSource& source, std::string& error) {
  bool running = false;
  for (auto& [key, entry] : set.items()) {
    if (!entry.is_object()) continue;
    auto pid = truncated(entry, "perc_identity");
    if (!pid || *pid != 100) continue;
    if (string_field(entry, "type_match") != "Strict") continue;
    if (int_field(entry, "model_type_id") != 40292) continue;
    const std::string reference = string_field(entry, "sequence_from_broadstreet");
    const std::string query = string_field(entry, "orf_prot_sequence");
    const std::string match = string_field(entry, "match");
    const std::string strand = string_field(entry, "orf_strand");
    const std::string contig = string_field(entry, "orf_from");
    const std::int64_t orf_start = int_field(entry, "orf_start");
    const std::int64_t orf_end = int_field(entry, "orf_end");
    const std::string orf_dna = string_field(entry, "orf_dna_sequence");
    if (query.size() < reference.size() && reference.find(query) != std::string::npos) {
      // The ORF misses its N-terminus: look upstream of it for the missing bases.
      std::int64_t extension =
          3 * (static_cast<std::int64_t>(char_count(reference)) - static_cast<std::int64_t>(char_count(match)));
      PartAnswer a = source.part_sequence(contig, orf_start, orf_end, extension, strand);
      if (a.error) {
        error = *a.error;
        return false;
      }
      if (!a.part) continue;
      const std::string& s = a.part->sequence;
      if (s.size() % 3 != 0) continue;
      std::string protein, dna;
      // The completed gene's span, both ends on their own bases, as the Stop column shows
      // for every other hit.
      if (strand == "-") {
        put(entry, "orf_end_possible", a.part->end);
        put(entry, "orf_start_possible", orf_start);
        std::string u = reverse_complement(s);
        protein = translate_table11(u);
        dna = u + orf_dna;
      } else {
        put(entry, "orf_start_possible", a.part->start);
        put(entry, "orf_end_possible", orf_end);
        protein = strip_stars(translate_table11(s));
        dna = s + orf_dna;
      }
      if (!protein.empty() && (protein[0] == 'I' || protein[0] == 'L' || protein[0] == 'M' || protein[0] == 'V'))
        protein[0] = 'M';
      std::string possible = protein + match;
      if (possible == reference) {
        put(entry, "type_match", "Perfect");
        put(entry, "nudged", true);
        put(entry, "note", "possible complete gene, missing n-terminus");
        put(entry, "missed_bases_by_genecall", s);
        put(entry, "orf_dna_sequence_possible", dna);
        put(entry, "orf_prot_sequence_possible", possible);
        running = true;
      }
    } else if (reference.size() < query.size() && query.find(reference) != std::string::npos) {
      // The reference lies inside the ORF: take the reference's own length from the contig.
      const std::string ref_dna = string_field(entry, "dna_sequence_from_broadstreet");
      if (string_field(entry, "partial") != "0") continue;
      if (ref_dna.size() < 6 || !starts_with_any(ref_dna, {"TTG", "CTG", "ATT", "ATC", "ATA", "ATG", "GTG"}) ||
          !ends_with_any(ref_dna, {"TAA", "TAG", "TGA"}))
        continue;
      put(entry, "note", "possible complete gene, reference contained within open reading frame");
      put(entry, "orf_prot_sequence_possible", "");
      const auto length = static_cast<std::int64_t>(ref_dna.size());
      std::int64_t start = strand == "-" ? orf_start : orf_end - length + 1;
      std::int64_t end = strand == "-" ? orf_start + length - 1 : orf_end;
      put(entry, "orf_start_possible", start);
      put(entry, "orf_end_possible", end);
      PartAnswer a = source.part_sequence(contig, start, end, 0, strand);
      if (a.error) {
        error = *a.error;
        return false;
      }
      if (a.part) {
        std::string u = strand == "-" ? reverse_complement(a.part->sequence) : a.part->sequence;
        put(entry, "orf_dna_sequence_possible", u);
        if (u.size() % 3 == 0) {
          std::string protein = strip_stars(translate_table11(u));
          put(entry, "orf_prot_sequence_possible", protein);
          if (protein == reference) {
            put(entry, "type_match", "Perfect");
            running = true;
          }
        }
      }
      put(entry, "nudged", running);
    }
  }
  return true;
}

}  // namespace

void ResultMap::store(const std::string& key, Json set) {
  auto it = index_.find(key);
  if (it != index_.end()) {
    (map_.get_ref<Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(it->second))->second = std::move(set);
    return;
  }
  index_.emplace(key, map_.size());
  map_.get_ref<Json::object_t&>().emplace_back(key, std::move(set));
}

namespace {

// Whether the alignment covers at least kNudgeMinCoverage percent of the reference (protein,
// or gene when the model has no protein).
bool aligned_over_the_gene(const Json& entry) {
  std::string reference = string_field(entry, "sequence_from_broadstreet");
  if (reference.empty()) reference = string_field(entry, "dna_sequence_from_broadstreet");
  std::string aligned = string_field(entry, "sequence_from_db");
  if (aligned.empty()) aligned = string_field(entry, "sbjct");
  const std::size_t length = char_count(reference);
  if (length == 0) return false;
  const auto residues =
      static_cast<std::size_t>(std::count_if(aligned.begin(), aligned.end(), [](char c) { return c != '-'; }));
  return 100 * residues >= kNudgeMinCoverage * length;
}

}  // namespace

bool nudge_loose_to_strict(Json& set) {
  bool promoted = false;
  for (auto& [key, entry] : set.items()) {
    if (!entry.is_object()) continue;
    auto pid = truncated(entry, "perc_identity");
    if (!pid || *pid < 95 || *pid > 100) continue;
    // Identity alone says nothing of a few residues matched by chance: only an alignment
    // over most of the reference means the gene is there.
    if (!aligned_over_the_gene(entry)) continue;
    put(entry, "type_match", "Strict");
    put(entry, "nudged", true);
    put(entry, "note", "loose hit with at least 95 percent identity pushed strict");
    promoted = true;
  }
  return promoted;
}

void results(ResultMap& map, const std::string& query, Json perfect, Json strict, Json loose, bool include_loose,
             bool include_nudge) {
  if (perfect.empty() && strict.empty() && !loose.empty()) {
    bool promoted = include_nudge && nudge_loose_to_strict(loose);
    if (include_loose || promoted) map.store(query, std::move(loose));
  } else if (!perfect.empty()) {
    map.store(query, std::move(perfect));
  } else if (!strict.empty()) {
    map.store(query, std::move(strict));
  }
}

void results_with_source(ResultMap& map, const std::string& query, Json perfect, Json strict, Json loose,
                         bool include_loose, bool include_nudge, PartSequenceSource& source, bool check) {
  if (perfect.empty() && !strict.empty()) {
    if (check) {
      std::string error;
      if (!check_strict_set(strict, source, error)) {
        std::cerr << "ERROR : " << error << '\n';
        return;
      }
    }
    map.store(query, std::move(strict));
    return;
  }
  if (check && include_nudge && perfect.empty() && strict.empty() && !loose.empty()) {
    // An exact hit too short on its own (an ORF started inside the gene) still means the gene
    // when the contig completes it into the whole reference: such a hit is nudged as the
    // completed gene; the others stay Loose unless long enough themselves.
    bool completed = false;
    for (auto& [key, entry] : loose.items()) {
      if (!entry.is_object() || aligned_over_the_gene(entry)) continue;
      auto pid = truncated(entry, "perc_identity");
      if (!pid || *pid != 100) continue;
      Json trial = Json::object();
      trial[key] = entry;
      put(trial[key], "type_match", "Strict");
      std::string error;
      if (!check_strict_set(trial, source, error)) {
        std::cerr << "ERROR : " << error << '\n';
        return;
      }
      if (string_field(trial[key], "type_match") != "Perfect") continue;
      entry = std::move(trial[key]);
      completed = true;
    }
    const bool promoted = nudge_loose_to_strict(loose) || completed;
    if (include_loose || promoted) map.store(query, std::move(loose));
    return;
  }
  results(map, query, std::move(perfect), std::move(strict), std::move(loose), include_loose, include_nudge);
}

}  // namespace orvan::cardmatch
