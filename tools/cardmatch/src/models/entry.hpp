// The common hit entry of the protein overexpression and protein homolog models.
#pragma once

#include <nlohmann/json.hpp>

#include "orvan/cardmatch/models.hpp"
#include "orvan/cardmatch/result_map.hpp"
#include "orvan/cardmatch/seq_map.hpp"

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

// The inputs of one HSP's entry, its type and mutation still to be set.
EntryInputs entry_inputs(std::int64_t type_id, const ModelContext& ctx, const LsearchRecord& record,
                         const LsearchHsp& hsp, const AlignTitle& title, const Json* model, const Json* sequence,
                         const std::string& cutoff_text, const std::string& orf_protein);

// Where an entry's "model_id" stands in the block below.
enum class ModelIdPlace { None, AfterTypeId, AfterPassBitscore };

// The keys every model writes from "model_name" to the identity and bit-score pair:
// "model_name", "model_type", "model_type_id", ["model_id", "snp"], "pass_evalue",
// "pass_bitscore", ["model_id"], "ARO_accession", "ARO_name", "ARO_category", "evalue", then
// "max_identities" and "bit_score" in the order asked.
struct ModelBlock {
  const Json* model = nullptr;
  std::int64_t type_id = 0;
  std::string model_id;
  ModelIdPlace place = ModelIdPlace::None;
  const Json* snp = nullptr;  // written right after an early "model_id"
  Json pass_bitscore;
  const LsearchHsp* hsp = nullptr;
  bool identities_first = false;
};
void put_model_block(Json& e, const ModelBlock& block);
// "orf_strand", "orf_start", "orf_end" from bar fields 0 to 2 of the query definition, then an
// empty "orf_from" (contig input replaces all four in place later).
void put_orf_head(Json& e, std::string_view query_def);
// "sequence_from_broadstreet", "dna_sequence_from_broadstreet" and "partial" of a sequence entry.
void put_reference_texts(Json& e, const Json* sequence);

// Model text at a path, the empty text when missing or not a string.
std::string model_text(const Json* value, std::initializer_list<std::string_view> keys);
// A copy of the model's "ARO_category", an empty object when absent.
Json aro_category(const Json& model);
// The ORF nucleotide map's value under a query definition cut before " # ".
const Json* orf_nucleotide_value(const SeqMap& map, std::string_view query_def);
// perc_identity of an HSP: identity x 100 / characters of qseq, two decimals.
Json perc_identity(const LsearchHsp& hsp);

}  // namespace orvan::cardmatch
