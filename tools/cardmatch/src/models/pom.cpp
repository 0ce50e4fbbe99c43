// Protein overexpression model (type 41091): typed hits with the listed mutations they carry.
#include <limits>

#include "core/text_io.hpp"
#include "entry.hpp"

namespace orvan::cardmatch {
namespace {

// Two sources are tried in a fixed order. Once the run has any ORF nucleotides, the protein is
// translated from them and the input proteins are not consulted, even when the ORF is not found. A
// missing or non-text value ends as an empty string, which run_pom tests for.
std::string pom_orf_protein(const ModelContext& ctx, std::string_view qdef) {
  auto text_of = [](const Json* v) { return v && v->is_string() ? v->get<std::string>() : std::string(); };
  if (!ctx.orf_nucleotides->empty()) {
    const Json* v = ctx.orf_nucleotides->find(trim(qdef));
    if (!v) v = ctx.orf_nucleotides->find(cut_before(qdef, " # "));
    return strip_stars(translate_table11(text_of(v)));
  }
  if (!ctx.input_proteins->empty()) return text_of(ctx.input_proteins->find(cut_before(qdef, " ")));
  return {};
}

// Example: with hit_from 10 and a listed position of 15, off is 5. If find_num_dash returns 2 for
// the reference row, the residue is read at column 7 of the query row.
bool mutation_found(const PomSnp& snp, const LsearchHsp& hsp, std::int64_t q) {
  auto position = parse_signed(snp.position);
  if (!position) return false;
  const std::int64_t off = *position - hsp.hit_from;
  // Both bounds are strict: with hit_from 10 and q 50, positions 11 to 59 go on.
  if (!(off > 0 && *position < hsp.hit_from + q)) return false;
  const auto col = static_cast<std::size_t>(off) + find_num_dash(hsp.hseq, static_cast<std::size_t>(off));
  // At col equal to the size, substr would give an empty text, which equals an empty change;
  // beyond it, substr would throw.
  if (col >= hsp.qseq.size()) return false;
  return std::string_view(hsp.qseq).substr(col, 1) == snp.change;
}

}  // namespace

// "A123T" gives original A, position "123" and change T. Each piece yields one entry, and the
// position stays text until mutation_found parses it.
std::vector<PomSnp> pom_parse_snp_list(std::string_view text) {
  std::vector<PomSnp> out;
  for (std::string_view piece : split_text(text, ",")) {
    PomSnp s;
    // Characters, not bytes: the first and the last whole character.
    std::size_t n = piece.size();
    if (n > 0) {
      std::size_t first_len = 1;
      while (first_len < n && (static_cast<unsigned char>(piece[first_len]) & 0xC0) == 0x80) ++first_len;
      std::size_t last_start = n - 1;
      while (last_start > 0 && (static_cast<unsigned char>(piece[last_start]) & 0xC0) == 0x80) --last_start;
      s.original = std::string(piece.substr(0, first_len));
      s.change = std::string(piece.substr(last_start));
      // In a one-letter piece last_start is 0 and first_len is 1, so the unsigned difference would
      // wrap. The test leaves the position empty there, and for two-letter pieces.
      if (last_start > first_len) s.position = std::string(piece.substr(first_len, last_start - first_len));
    }
    out.push_back(std::move(s));
  }
  return out;
}

Json run_pom(const ModelContext& ctx) {
  ResultMap map;
  for (const auto& record : *ctx.records) {
    Json perfect = Json::object(), strict = Json::object(), loose = Json::object();
    for (const auto& alignment : record.alignments) {
      const std::string title = alignment.title();
      if (!extract_nth_bar(title, 0).is_int(41091)) continue;
      auto parsed = parse_align_title(title);
      if (!parsed) continue;
      const std::string cutoff_text = extract_nth_bar(title, 1).to_python_string();
      const auto mutations = pom_parse_snp_list(extract_nth_bar(title, 2).to_python_string());
      const Json* model = ctx.card->model(parsed->model_id);
      if (!model) continue;
      const Json* sequence = ctx.card->sequence(parsed->model_id, parsed->seq_index);
      // One counter serves all three sets, so a hit that carries two listed mutations takes two
      // numbers and no key repeats within the alignment.
      std::size_t counter = 0;
      for (const auto& hsp : alignment.hsps) {
        const std::int64_t q = ungapped_length(hsp.qseq);
        const std::string protein = pom_orf_protein(ctx, record.query_def);
        EntryInputs in = entry_inputs(41091, ctx, record, hsp, *parsed, model, sequence, cutoff_text, protein);
        auto add = [&](Json& set, Json entry) {
          set[parsed->hit_ref + "|hsp_num:" + std::to_string(counter++)] = std::move(entry);
        };
        if (protein.empty()) {
          in.level = HitLevel::Perfect;
          add(perfect, build_common_entry(in));
          continue;
        }
        // An unreadable cutoff becomes infinity, which no finite bit score reaches, so the hit
        // goes to Loose.
        double cutoff = parse_real(trim(cutoff_text)).value_or(std::numeric_limits<double>::infinity());
        if (hsp.bit_score >= cutoff) {
          in.level = HitLevel::Strict;
          bool any = false;
          for (const auto& snp : mutations) {
            if (!mutation_found(snp, hsp, q)) continue;
            any = true;
            in.mutation = &snp;
            in.ast_source = get_ast_source_raw(*model, snp.mutation_string());
            add(strict, build_common_entry(in));
          }
          // A hit over the cutoff without any listed mutation still gets one Strict entry, with no
          // mutation attached.
          if (!any) {
            in.mutation = nullptr;
            in.ast_source.clear();
            add(strict, build_common_entry(in));
          }
        } else {
          in.level = HitLevel::Loose;
          add(loose, build_common_entry(in));
        }
      }
    }
    results(map, record.query_def, std::move(perfect), std::move(strict), std::move(loose), ctx.include_loose,
            ctx.include_nudge);
  }
  return map.take();
}

}  // namespace orvan::cardmatch
