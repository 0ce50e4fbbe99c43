// rRNA variant model (type 40295): listed base mutations checked in the contig regions that
// the rRNA references aligned to.
#include "core/text_io.hpp"
#include "entry.hpp"

namespace orvan::cardmatch {
namespace {

// Only ASCII letters change; other bytes pass through. run_rvm uses it to compare bases whatever
// their case.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// "x: 12" gives "12". Only the first colon splits, so later ones stay in the value. No colon gives
// nothing, while a colon with no text after it gives an empty string, and parse_rna_header relies
// on that difference.
std::optional<std::string> after_colon(std::string_view part) {
  std::size_t c = part.find(':');
  if (c == std::string_view::npos) return std::nullopt;
  return std::string(trim(part.substr(c + 1)));
}

// The pointers are borrowed for one rvm_entry call, and the struct is filled by position in
// run_rvm, so the field order matters.
struct RvmEntryInputs {
  bool strict = false;
  const std::string* query_def = nullptr;
  const LsearchAlignment* alignment = nullptr;
  const LsearchHsp* hsp = nullptr;
  const RnaHeader* header = nullptr;
  const Json* model = nullptr;
  const Json* sequence = nullptr;
  const Snp* listed = nullptr;
  const Snp* observed = nullptr;
  std::string strand;
};

// In this search the rRNA reference is the query and the contig is the hit. That is why the ORF
// and subject coordinates come from the hit side and the contig name comes from hit_def.
Json rvm_entry(const RvmEntryInputs& in) {
  const LsearchHsp& hsp = *in.hsp;
  const Json& model = *in.model;
  Json e = Json::object();
  e["type_match"] = in.strict ? "Strict" : "Loose";
  e["ast_source"] = get_ast_source_raw(model, in.listed->mutation_string());
  e["snp"] = in.listed->to_value();
  e["query_snp"] = in.observed->to_value();
  e["orf_strand"] = in.strand;
  e["orf_start"] = hsp.hit_from;
  e["orf_end"] = hsp.hit_to;
  e["_orf_strand"] = bar_value(extract_nth_bar(*in.query_def, 0));
  e["_orf_start"] = bar_value(extract_nth_bar(*in.query_def, 1));
  e["_orf_end"] = bar_value(extract_nth_bar(*in.query_def, 2));
  e["orf_from"] = in.alignment->hit_def;
  e["strand"] = in.strand;
  e["hit_def"] = in.alignment->hit_def;
  e["sbjct_start"] = hsp.hit_from;
  e["sbjct_end"] = hsp.hit_to;
  e["query_start"] = hsp.query_from;
  e["query_end"] = hsp.query_to;
  ModelBlock block;
  block.model = &model;
  block.type_id = 40295;
  block.model_id = in.header->model_id;
  block.place = in.strict ? ModelIdPlace::AfterTypeId : ModelIdPlace::AfterPassBitscore;
  block.pass_bitscore = in.header->pass_bit_score;
  block.hsp = &hsp;
  block.identities_first = in.strict;
  put_model_block(e, block);
  e["cvterm_id"] = model_text(in.sequence, {"NCBI_taxonomy", "NCBI_taxonomy_cvterm_id"});
  e["query"] = hsp.qseq;
  e["match"] = hsp.midline;
  // Both branches write the same two values; only the order of the keys differs between Strict and
  // Loose entries.
  if (in.strict) {
    e["sbjct"] = hsp.hseq;
    e["sequence_from_db"] = "";
  } else {
    e["sequence_from_db"] = "";
    e["sbjct"] = hsp.hseq;
  }
  e["orf_dna_sequence"] = hsp.hseq;
  e["orf_prot_sequence"] = "";
  e["hit_start"] = 3 * hsp.hit_from - 3;
  e["hit_end"] = 3 * hsp.hit_to;
  put_reference_texts(e, in.sequence);
  e["perc_identity"] = perc_identity(hsp);
  return e;
}

}  // namespace

// The header needs at least four parts split by " | ": model and sequence, type, pass score,
// mutation list. "12_3 | a: 40295 | b: 500 | c: A100G" gives model 12, sequence 3, type 40295,
// score "500" and list "A100G". The labels before the colons are not checked and further parts are
// ignored. Any part that cannot be read rejects the whole header, and run_rvm skips the record.
std::optional<RnaHeader> parse_rna_header(std::string_view text) {
  const auto parts = split_text(text, " | ");
  if (parts.size() < 4) return std::nullopt;
  RnaHeader h;
  std::string_view first = trim(parts[0]);
  // Only the first underscore splits, so "12_a_b" gives model 12 and sequence key "a_b".
  std::size_t us = first.find('_');
  if (us == std::string_view::npos) return std::nullopt;
  h.model_id = std::string(trim(first.substr(0, us)));
  h.sequence_key = std::string(trim(first.substr(us + 1)));
  auto type = after_colon(parts[1]);
  if (!type) return std::nullopt;
  auto type_id = parse_signed(*type);
  if (!type_id) return std::nullopt;
  h.model_type_id = *type_id;
  auto pass = after_colon(parts[2]);
  if (!pass) return std::nullopt;
  // The score stays text: run_rvm parses it for the comparison, while the entry carries it as
  // written.
  h.pass_bit_score = *pass;
  auto snps = after_colon(parts[3]);
  if (!snps) return std::nullopt;
  h.snp_list = *snps;
  return h;
}

// "A100G" gives A, G and 100. Tokens shorter than three characters, or whose middle is not a
// number, leave an empty slot that run_rvm skips.
std::vector<std::optional<Snp>> rvm_parse_snp_list(std::string_view text) {
  std::vector<std::optional<Snp>> out;
  for (std::string_view token : split_text(text, ",")) {
    auto cs = chars_of(token);
    std::optional<Snp> snp;
    if (cs.size() >= 3) {
      std::string middle;
      for (std::size_t i = 1; i + 1 < cs.size(); ++i) middle += cs[i];
      if (auto pos = parse_signed(middle)) snp = Snp{cs.front(), cs.back(), *pos};
    }
    out.push_back(std::move(snp));
  }
  return out;
}

Json run_rvm(const ModelContext& ctx) {
  ResultMap map;
  for (const auto& record : *ctx.records) {
    auto header = parse_rna_header(record.query_def);
    if (!header || header->model_type_id != 40295) continue;
    auto pass = parse_real(header->pass_bit_score);
    if (!pass) continue;
    const Json* model = ctx.card->model(header->model_id);
    if (!model) continue;
    const Json* sequence = ctx.card->sequence(header->model_id, header->sequence_key);
    const auto mutations = rvm_parse_snp_list(header->snp_list);
    for (const auto& alignment : record.alignments) {
      const std::string contig_key(cut_before(alignment.title(), " "));
      // The sets start empty for each alignment, so Strict and Loose are weighed for each contig
      // separately and not over the whole record.
      Json strict = Json::object(), loose = Json::object();
      std::size_t counter = 0;
      for (const auto& hsp : alignment.hsps) {
        const std::int64_t ungapped = ungapped_length(hsp.qseq);
        // The strand is read from the direction of the hit coordinates.
        const std::string strand = hsp.hit_to > hsp.hit_from ? "+" : "-";
        const auto qchars = chars_of(hsp.qseq);
        const auto hchars = chars_of(hsp.hseq);
        for (const auto& slot : mutations) {
          if (!slot) continue;
          // With query_from 101 and a listed position of 150, the offset is 49 reference bases
          // into the alignment. Dashes in the reference row then move it to the column read from
          // the contig row.
          const std::int64_t offset = slot->position - hsp.query_from;
          if (!(offset > 0 && offset < ungapped)) continue;
          const std::int64_t column =
              offset + static_cast<std::int64_t>(find_num_dash(hsp.qseq, static_cast<std::size_t>(offset)));
          if (column >= static_cast<std::int64_t>(hchars.size())) continue;
          // Only the changed base is compared with the contig; the listed original base is not
          // checked.
          if (lower(hchars[static_cast<std::size_t>(column)]) != lower(slot->change)) continue;
          const std::int64_t offset2 =
              offset - static_cast<std::int64_t>(find_num_dash(hsp.hseq, static_cast<std::size_t>(offset)));
          // Subtracting the dashes can give an index outside the rows, so it is checked before
          // both are read.
          if (offset2 < 0 || offset2 >= static_cast<std::int64_t>(qchars.size()) ||
              offset2 >= static_cast<std::int64_t>(hchars.size()))
            continue;
          Snp observed{qchars[static_cast<std::size_t>(offset2)], hchars[static_cast<std::size_t>(offset2)],
                       offset2 + 1};
          const bool is_strict = hsp.bit_score >= *pass;
          RvmEntryInputs in{is_strict, &record.query_def, &alignment, &hsp,      &*header,
                            model,     sequence,          &*slot,     &observed, strand};
          (is_strict ? strict : loose)[contig_key + "|hsp_num:" + std::to_string(counter++)] = rvm_entry(in);
          // The sets are passed as copies after each mutation found, so they keep growing here,
          // and a nudge changes only the copy. Each call uses the same key and ResultMap::store
          // replaces the earlier value, so the last call leaves the full set. A Strict hit found
          // after Loose ones therefore replaces them. An alignment without a listed mutation
          // stores nothing.
          results(map, record.query_def + " | QUERY: " + alignment.hit_def, Json::object(), strict, loose,
                  ctx.include_loose, ctx.include_nudge);
        }
      }
    }
  }
  return map.take();
}

}  // namespace orvan::cardmatch
