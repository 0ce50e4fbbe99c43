// One annotation feature (a gene, an RNA, a repeat region, a signal peptide) with its ordered
// qualifiers, and the kinds and strands it can have.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::annotwell {

enum class FeatureType : std::uint8_t { TRna, TmRna, RRna, Cds, Gene, MRna, MiscRna, RepeatRegion, SigPeptide };
enum class Strand : std::uint8_t { Forward, Reverse, None };

// The name every writer gives the kind ("tRNA", "CDS", "repeat_region", ...).
std::string_view type_name(FeatureType type);
// tRNA, tmRNA, rRNA, CDS and misc_RNA: the kinds that get a locus tag and a gene sequence.
bool is_numbered(FeatureType type);

struct Feature {
  std::string seqid;
  std::string source;
  FeatureType ftype = FeatureType::Cds;
  std::uint64_t start = 0;  // 1-based, inclusive, on the contig's forward strand
  std::uint64_t end = 0;
  std::optional<double> score;
  Strand strand = Strand::Forward;
  std::optional<std::uint8_t> phase;
  std::vector<std::pair<std::string, std::string>> qualifiers;  // in the order added

  // Appends a pair, whatever the feature already holds.
  void add_qualifier(std::string_view tag, std::string value) {
    qualifiers.emplace_back(std::string(tag), std::move(value));
  }
  // The value of the first pair with exactly this tag.
  std::optional<std::string_view> qualifier(std::string_view tag) const;
  bool has_qualifier(std::string_view tag) const { return qualifier(tag).has_value(); }
  // Removes every pair with exactly this tag; the others keep their order.
  void remove_qualifiers(std::string_view tag);
};

using FeatureList = std::vector<Feature>;

}  // namespace orvan::annotwell
