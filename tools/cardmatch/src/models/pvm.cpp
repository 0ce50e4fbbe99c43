// Protein variant model (type 40293): hits accepted only where the query carries a listed
// mutation at the aligned position.
#include "core/text_io.hpp"
#include "entry.hpp"
#include "orvan/base/error.hpp"

namespace orvan::cardmatch {
namespace {

// The pointers are borrowed from the loops of run_pvm and need to live only for one pvm_entry
// call. All are dereferenced there without a test except sequence, which is just handed on to
// helpers. run_pvm fills the struct by position, so a field moved or inserted here must be moved
// or inserted there too.
struct PvmEntryInputs {
  bool strict = false;
  const LsearchRecord* record = nullptr;
  const LsearchHsp* hsp = nullptr;
  const AlignTitle* title = nullptr;
  const Json* model = nullptr;
  const Json* sequence = nullptr;
  const BarField* pass = nullptr;
  const Snp* listed = nullptr;
  const Snp* observed = nullptr;
  std::int64_t q_len = 0;
};

// Json objects keep their keys in insertion order, as ResultMap::store shows by appending to one,
// so the order of the assignments is the order of the fields in the entry. Moving a line moves a
// field.
Json pvm_entry(const ModelContext& ctx, const PvmEntryInputs& in) {
  const LsearchHsp& hsp = *in.hsp;
  const std::string& qdef = in.record->query_def;
  const Json& model = *in.model;
  Json e = Json::object();
  e["type_match"] = in.strict ? "Strict" : "Loose";
  e["snp"] = in.listed->to_value();
  e["ast_source"] = get_ast_source_raw(model, in.listed->mutation_string());
  e["query_snp"] = in.observed->to_value();
  put_orf_head(e, qdef);
  ModelBlock block;
  block.model = &model;
  block.type_id = 40293;
  block.model_id = in.title->model_id;
  block.place = in.strict ? ModelIdPlace::AfterTypeId : ModelIdPlace::AfterPassBitscore;
  block.pass_bitscore = bar_value(*in.pass);
  block.hsp = &hsp;
  block.identities_first = in.strict;
  put_model_block(e, block);
  e["cvterm_id"] = model_text(in.sequence, {"NCBI_taxonomy", "NCBI_taxonomy_cvterm_id"});
  e["query"] = hsp.qseq;
  e["match"] = hsp.midline;
  e["sequence_from_db"] = hsp.hseq;
  put_reference_texts(e, in.sequence);
  if (ctx.contig_input) {
    const HashField h1 = extract_nth_hash(qdef, 1);
    const std::int64_t start = h1.int_or_zero();
    // Residue numbers become contig bases, three per residue. With an ORF start of 100 and
    // query_from 5, query_start is 15 + 100 - 3 = 112, four codons after the ORF start. With q_len
    // 10, query_end is 112 + 30 - 1 = 141.
    const std::int64_t query_start = 3 * hsp.query_from + start - 3;
    e["query_start"] = query_start;
    e["query_end"] = query_start + 3 * in.q_len - 1;
    e["orf_strand"] = extract_nth_hash(qdef, 3).text_or_empty();
    e["orf_start"] = start;
    e["orf_end"] = extract_nth_hash(qdef, 2).int_or_zero();
    e["orf_from"] = std::string(trim_after_last_underscore(extract_nth_hash(qdef, 0).text_or_empty()));
    // The start is counted from zero and the end is exclusive: residues 1 to 10 give 0 and 30.
    e["hit_start"] = 3 * hsp.hit_from - 3;
    e["hit_end"] = 3 * hsp.hit_to;
    const Json* nt = orf_nucleotide_value(*ctx.orf_nucleotides, qdef);
    e["orf_dna_sequence"] = nt ? *nt : Json("");
    // The protein is looked up only when the ORF's nucleotides were found; otherwise both sequence
    // fields are empty.
    e["orf_prot_sequence"] = nt ? resolve_orf_protein(*ctx.orf_proteins, *ctx.input_proteins, qdef) : std::string();
  } else {
    e["query_start"] = hsp.query_from;
    e["query_end"] = hsp.query_from + in.q_len;
    e["query_from"] = qdef;
    e["orf_prot_sequence"] = resolve_orf_protein(*ctx.orf_proteins, *ctx.input_proteins, qdef);
    e["hit_start"] = "";
    e["hit_end"] = "";
  }
  e["perc_identity"] = perc_identity(hsp);
  return e;
}

}  // namespace

// "A123V" gives original A, position 123 and change V, and "A123Var" gives the change "Var", which
// run_pvm treats as any other residue. A piece without a readable number keeps its place as an
// empty slot, which run_pvm skips.
std::vector<std::optional<Snp>> pvm_parse_snp_list(std::string_view text) {
  std::vector<std::optional<Snp>> out;
  for (std::string_view piece : split_text(text, ",")) {
    std::string digits;
    for (char c : piece)
      if (c >= '0' && c <= '9') digits += c;
    auto position = digits.empty() ? std::nullopt : parse_signed(digits);
    if (!position) {
      out.emplace_back(std::nullopt);
    } else {
      Snp s;
      s.position = *position;
      // digits holds all the digits of the piece, so it can occur at most once and both searches
      // find the same place. When letters split the digits, as in "A1B2", the text "12" is not
      // found and the whole piece serves as both original and change.
      std::size_t first = piece.find(digits);
      std::size_t last = piece.rfind(digits);
      if (first == std::string_view::npos) {
        s.original = s.change = std::string(piece);
      } else {
        s.original = std::string(piece.substr(0, first));
        s.change = std::string(piece.substr(last + digits.size()));
      }
      out.emplace_back(std::move(s));
    }
  }
  return out;
}

Json run_pvm(const ModelContext& ctx) {
  ResultMap map;
  for (const auto& record : *ctx.records) {
    Json strict = Json::object(), loose = Json::object();
    for (const auto& alignment : record.alignments) {
      const std::string title = alignment.title();
      if (!extract_nth_bar(title, 0).is_int(40293)) continue;
      auto parsed = parse_align_title(title);
      if (!parsed) continue;
      const BarField pass_field = extract_nth_bar(title, 1);
      double pass = 0.0;
      if (pass_field.kind == BarField::Kind::Int) {
        pass = static_cast<double>(pass_field.i);
      } else if (pass_field.kind == BarField::Kind::Float) {
        pass = pass_field.f;
      } else {
        // A text threshold is read up to its first space. One that cannot be read ends the whole
        // run with an error, even when the model is not in the card data, because this comes
        // before the model lookup.
        std::string whole = pass_field.to_python_string();
        auto v = parse_real(cut_before(whole, " "));
        if (!v) throw base::Error("PVM : seuil illisible « " + whole + " » pour le modèle " + parsed->model_id);
        pass = *v;
      }
      const Json* model = ctx.card->model(parsed->model_id);
      if (!model) continue;
      const Json* sequence = ctx.card->sequence(parsed->model_id, parsed->seq_index);
      // The list is parsed afresh for each alignment, because the loop below may overwrite a "Var"
      // change with the residue it met.
      auto mutations = pvm_parse_snp_list(extract_nth_bar(title, 2).to_python_string());
      std::size_t counter = 0;
      for (const auto& hsp : alignment.hsps) {
        const std::int64_t q_len = ungapped_length(hsp.qseq);
        const std::int64_t s_len = ungapped_length(hsp.hseq);
        const auto hchars = chars_of(hsp.hseq);
        const auto qchars = chars_of(hsp.qseq);
        const auto h_chars = static_cast<std::int64_t>(hchars.size());
        const auto q_chars = static_cast<std::int64_t>(qchars.size());
        for (auto& slot : mutations) {
          if (!slot) continue;
          Snp& listed = *slot;
          const std::int64_t d = listed.position - hsp.hit_from;
          if (!(d > 0 && listed.position < hsp.hit_from + s_len)) continue;
          // d counts reference residues and c counts alignment columns. With hit_from 20 and a
          // listed position of 25, d is 5; if find_num_dash returns 1 for the reference row, the
          // column is 6.
          const std::int64_t c = d + static_cast<std::int64_t>(find_num_dash(hsp.hseq, static_cast<std::size_t>(d)));
          // Both character lists are indexed with c below, so it must fit both. A column outside
          // them stops the run instead of skipping the mutation.
          if (c < 0 || c >= h_chars || c >= q_chars)
            throw base::Error("PVM : position " + std::to_string(listed.position) + " hors de l'alignement du modèle " +
                              parsed->model_id + " (indice " + std::to_string(c) + ", longueur " +
                              std::to_string(h_chars) + ")");
          const std::string& ref = hchars[static_cast<std::size_t>(c)];
          const std::string& res = qchars[static_cast<std::size_t>(c)];
          std::string wanted = listed.change;
          if (listed.change == "Var") {
            // "Var" accepts any residue that differs from the reference. The residue found then
            // replaces it in the list, so the entry's snp field and its source lookup use that
            // residue as well.
            if (res == ref) continue;
            wanted = res;
            listed.change = res;  // later HSPs of this alignment must show the same residue
          }
          // An empty change never matches.
          if (wanted.empty() || res != wanted) continue;
          Snp observed;
          observed.original = listed.original;
          observed.change = wanted;
          // This position is counted from 1 along the aligned query: d 5 with one dash reported
          // gives 5, and with none gives 6.
          observed.position = d - static_cast<std::int64_t>(find_num_dash(hsp.qseq, static_cast<std::size_t>(d))) + 1;
          // The threshold only chooses between Strict and Loose; the mutation has already been
          // found in either case.
          const bool is_strict = hsp.bit_score >= pass;
          PvmEntryInputs in{is_strict, &record,     &hsp,    &*parsed,  model,
                            sequence,  &pass_field, &listed, &observed, q_len};
          // The entry is built per mutation, so one HSP can add several, each with its own number
          // from the counter that both sets share.
          Json entry = pvm_entry(ctx, in);
          (is_strict ? strict : loose)[parsed->hit_ref + "|hsp_num:" + std::to_string(counter++)] = std::move(entry);
        }
      }
    }
    // This model has no Perfect hits, so the first set is always empty. Strict hits, if there are
    // any, are stored and the Loose ones dropped.
    results(map, record.query_def, Json::object(), std::move(strict), std::move(loose), ctx.include_loose,
            ctx.include_nudge);
  }
  return map.take();
}

}  // namespace orvan::cardmatch
