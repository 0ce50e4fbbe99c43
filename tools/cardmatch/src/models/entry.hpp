// The common hit entry of the protein overexpression and protein homolog models.
#pragma once

#include "orvan/cardmatch/models.hpp"

namespace orvan::cardmatch {

struct EntryInputs {
  HitLevel level = HitLevel::Loose;
  const PomSnp* mutation = nullptr;  // a Strict entry carrying a listed mutation
  std::int64_t model_type_id = 0;
  std::string ast_source;
  const LsearchRecord* record = nullptr;
  const LsearchHsp* hsp = nullptr;
  const AlignTitle* title = nullptr;
  const Json* model = nullptr;
  const Json* sequence = nullptr;  // may be absent
  std::string cutoff_text;
  // Protein input: the ORF protein as given. Contig input: the protein when `contig_protein`
  // is set, else the translation of the ORF's nucleotides.
  std::string orf_protein;
  bool contig_protein_given = false;
  bool contig_input = false;
  const SeqMap* orf_nucleotides = nullptr;
};

Json build_common_entry(const EntryInputs& in);

// Model text at a path, the empty text when missing or not a string.
std::string model_text(const Json* value, std::initializer_list<std::string_view> keys);
// A copy of the model's "ARO_category", an empty object when absent.
Json aro_category(const Json& model);
// The ORF nucleotide map's value under a query definition cut before " # ".
const Json* orf_nucleotide_value(const SeqMap& map, std::string_view query_def);
// perc_identity of an HSP: identity x 100 / characters of qseq, two decimals.
Json perc_identity(const LsearchHsp& hsp);

}  // namespace orvan::cardmatch
