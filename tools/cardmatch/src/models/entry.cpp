// The common hit entry: its keys in their fixed order, with the contig or protein tail.
#include "entry.hpp"

namespace orvan::cardmatch {

// Builds the JSON entry of one hit, with its keys created in output order. entry_inputs gathers
// borrowed pointers and flags, the caller completes them, and build_common_entry writes the head,
// the model block, the aligned texts, the reference texts and then a tail that depends on contig
// or protein input. SeqMap supplies the ORF nucleotides for contig input, pairing an ordered JSON
// object with a name index. Assigning an existing key changes its value without moving it, which
// lets the contig tail overwrite the ORF head.
std::string model_text(const Json* value, std::initializer_list<std::string_view> keys) {
  if (!value) return {};
  return get_str(*value, keys).value_or(std::string());
}

Json aro_category(const Json& model) {
  const Json* c = obj_get(model, "ARO_category");
  return c ? *c : Json::object();
}

const Json* orf_nucleotide_value(const SeqMap& map, std::string_view query_def) {
  // The map has to be keyed by the bare ORF name: "orf_1 # 4 # 90 # 1" is looked up as "orf_1".
  return map.find(cut_before(query_def, " # "));
}

Json perc_identity(const LsearchHsp& hsp) {
  std::size_t n = char_count(hsp.qseq);
  // An empty query text would otherwise divide by zero.
  if (n == 0) return Json(0.0);
  // The divisor is the aligned text, gap columns included: 2 identities over 3 characters give
  // 66.67.
  return float_value(round2(static_cast<double>(hsp.identity) * 100.0 / static_cast<double>(n)));
}

void SeqMap::set(const std::string& name, Json value) {
  // The index holds positions rather than addresses, because adding elements may move the stored
  // pairs. A name set again keeps its first place and takes the new value.
  auto it = index_.find(name);
  if (it != index_.end()) {
    (map_.get_ref<Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(it->second))->second = std::move(value);
    return;
  }
  // The size is read before the append, so it equals the position the new pair is about to take:
  // with two names stored, the third gets 2.
  index_.emplace(name, map_.size());
  map_.get_ref<Json::object_t&>().emplace_back(name, std::move(value));
}

// The pointer leads into the map's own storage, so do not keep it across a set that adds a name.
const Json* SeqMap::find(std::string_view name) const {
  auto it = index_.find(std::string(name));
  return it == index_.end()
             ? nullptr
             : &(map_.get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(it->second))->second;
}

void put_model_block(Json& e, const ModelBlock& b) {
  // The block's model and hsp are dereferenced unchecked; the caller must set both.
  const Json& model = *b.model;
  e["model_name"] = model_text(&model, {"model_name"});
  e["model_type"] = model_text(&model, {"model_type"});
  e["model_type_id"] = b.type_id;
  if (b.place == ModelIdPlace::AfterTypeId) e["model_id"] = b.model_id;
  if (b.snp) e["snp"] = *b.snp;
  e["pass_evalue"] = "n/a";
  e["pass_bitscore"] = b.pass_bitscore;
  if (b.place == ModelIdPlace::AfterPassBitscore) e["model_id"] = b.model_id;
  e["ARO_accession"] = model_text(&model, {"ARO_accession"});
  e["ARO_name"] = model_text(&model, {"ARO_name"});
  e["ARO_category"] = aro_category(model);
  e["evalue"] = float_value(b.hsp->evalue);
  if (b.identities_first) {
    e["max_identities"] = b.hsp->identity;
    e["bit_score"] = float_value(b.hsp->bit_score);
  } else {
    e["bit_score"] = float_value(b.hsp->bit_score);
    e["max_identities"] = b.hsp->identity;
  }
}

void put_orf_head(Json& e, std::string_view query_def) {
  e["orf_strand"] = bar_value(extract_nth_bar(query_def, 0));
  e["orf_start"] = bar_value(extract_nth_bar(query_def, 1));
  e["orf_end"] = bar_value(extract_nth_bar(query_def, 2));
  e["orf_from"] = "";
}

void put_reference_texts(Json& e, const Json* sequence) {
  e["sequence_from_broadstreet"] = model_text(sequence, {"protein_sequence", "sequence"});
  e["dna_sequence_from_broadstreet"] = model_text(sequence, {"dna_sequence", "sequence"});
  // The sequence may be null. model_text copes with that itself, but str_path needs a real object
  // to refer to.
  const Json* partial = sequence ? str_path(*sequence, {"dna_sequence", "partial"}) : nullptr;
  e["partial"] = partial && partial->is_string() ? partial->get<std::string>() : std::string("0");
}

EntryInputs entry_inputs(std::int64_t type_id, const ModelContext& ctx, const LsearchRecord& record,
                         const LsearchHsp& hsp, const AlignTitle& title, const Json* model, const Json* sequence,
                         const std::string& cutoff_text, const std::string& orf_protein) {
  EntryInputs in;
  in.model_type_id = type_id;
  // Only addresses are kept for the record, HSP and title, so they must outlive the returned
  // inputs. Until the caller changes them, level stays Loose, ast_source empty and
  // contig_protein_given false.
  in.record = &record;
  in.hsp = &hsp;
  in.title = &title;
  in.model = model;
  in.sequence = sequence;
  in.cutoff_text = cutoff_text;
  in.orf_protein = orf_protein;
  in.contig_input = ctx.contig_input;
  in.orf_nucleotides = ctx.orf_nucleotides;
  return in;
}

Json build_common_entry(const EntryInputs& in) {
  const LsearchHsp& hsp = *in.hsp;
  const std::string& qdef = in.record->query_def;
  const Json& model = *in.model;
  Json e = Json::object();
  const char* type = in.level == HitLevel::Perfect ? "Perfect" : in.level == HitLevel::Strict ? "Strict" : "Loose";
  e["type_match"] = type;
  e["ast_source"] = in.ast_source;
  // Each level writes "model_id" once, at its own place: Perfect here, Strict after the type id,
  // Loose after the bit-score cutoff. That is why Perfect asks the block for None.
  if (in.level == HitLevel::Perfect) e["model_id"] = in.title->model_id;
  put_orf_head(e, qdef);
  ModelBlock block;
  block.model = &model;
  block.type_id = in.model_type_id;
  block.model_id = in.title->model_id;
  block.place = in.level == HitLevel::Strict  ? ModelIdPlace::AfterTypeId
                : in.level == HitLevel::Loose ? ModelIdPlace::AfterPassBitscore
                                              : ModelIdPlace::None;
  // Kept in a local because the block stores only its address, which must hold until
  // put_model_block has copied it.
  Json snp = in.mutation ? in.mutation->to_value() : Json();
  block.snp = in.level == HitLevel::Strict && in.mutation ? &snp : nullptr;
  block.pass_bitscore = in.cutoff_text;
  block.hsp = &hsp;
  block.identities_first = in.level == HitLevel::Loose;
  put_model_block(e, block);
  e["cvterm_id"] = model_text(in.sequence, {"NCBI_taxonomy", "NCBI_taxonomy_cvterm_id"});
  e["query"] = hsp.qseq;
  e["match"] = hsp.midline;
  e["sequence_from_db"] = hsp.hseq;
  put_reference_texts(e, in.sequence);
  // Gap columns use up no query residue, so the query spans below are measured without them.
  const std::int64_t q = ungapped_length(hsp.qseq);
  if (in.contig_input) {
    const std::int64_t start = extract_nth_hash(qdef, 1).int_or_zero();
    // Turns a 1-based residue into a contig base: with an ORF starting at 100, residue 1 gives 100
    // and residue 5 gives 112.
    const std::int64_t query_start = 3 * hsp.query_from + start - 3;
    e["query_start"] = query_start;
    // The last base is included: a start of 100 and 10 ungapped residues end at 129.
    e["query_end"] = query_start + 3 * q - 1;
    e["orf_strand"] = extract_nth_hash(qdef, 3).text_or_empty();
    e["orf_start"] = start;
    e["orf_end"] = extract_nth_hash(qdef, 2).int_or_zero();
    std::string orf_id = extract_nth_hash(qdef, 0).text_or_empty();
    e["orf_from"] = std::string(trim_after_last_underscore(trim_end(orf_id)));
    // Hit positions are in bases with a zero-based start and an exclusive end: residues 1 to 10
    // give 0 and 30.
    e["hit_start"] = 3 * hsp.hit_from - 3;
    e["hit_end"] = 3 * hsp.hit_to;
    const Json* nt = in.orf_nucleotides ? orf_nucleotide_value(*in.orf_nucleotides, qdef) : nullptr;
    std::string dna = nt && nt->is_string() ? nt->get<std::string>() : std::string();
    e["orf_dna_sequence"] = dna;
    // With no nucleotide text for the ORF, the protein is left empty too, even when the caller
    // supplied one.
    if (in.contig_protein_given)
      e["orf_prot_sequence"] = nt && nt->is_string() ? in.orf_protein : std::string();
    else
      e["orf_prot_sequence"] = nt && nt->is_string() ? strip_stars(translate_table11(dna)) : std::string();
  } else {
    e["query_start"] = hsp.query_from;
    e["query_end"] = hsp.query_from + q;
    e["query_from"] = qdef;
    e["orf_prot_sequence"] = in.orf_protein;
    // Protein input has no base positions for the hit; empty texts keep both keys present in
    // either kind of entry.
    e["hit_start"] = "";
    e["hit_end"] = "";
  }
  e["perc_identity"] = perc_identity(hsp);
  return e;
}

}  // namespace orvan::cardmatch
