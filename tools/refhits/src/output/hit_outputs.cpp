// The per-read lines of an assembled template and the piling of its accepted reads.
#include "orvan/refhits/hit_outputs.hpp"

#include <algorithm>

#include "orvan/base/error.hpp"
#include "orvan/refhits/assembly_texts.hpp"
#include "orvan/refhits/matrix_events.hpp"

namespace orvan::refhits {

namespace {

constexpr char kLetters[] = "ACGTN-";
// Position of '-' in kLetters; append_cigar compares codes with it to tell insertions from
// deletions.
constexpr std::uint8_t kGap = 5;

void append_number(std::string& out, std::int64_t v) { out += std::to_string(v); }

}  // namespace

// Null outputs are skipped. SAM text is passed on whether or not the read was accepted, while the
// matrix event, the fragment line and the piling all need r.accepted.
void write_hit(HitOutputs& out, assembly::AssemblyResult&& result) {
  const assembly::AssemblyResult r = std::move(result);
  if (out.matrix_events && r.accepted)
    append_matrix_event(*out.matrix_events,
                        {static_cast<std::uint32_t>(r.template_num), r.fragment, out.template_len, r.score, r.len,
                         r.start, static_cast<std::int32_t>(r.flag), r.t.data(), r.q.data()});
  if (out.sam && !r.sam.empty()) *out.sam += r.sam;
  if (out.fragments && r.accepted)
    append_fragment_line(*out.fragments, r.query.data(), r.query.size(), static_cast<std::int32_t>(r.read.tag1),
                         r.read.final_score, r.read.start, r.read.end, out.template_name, r.header);
  if (static_cast<std::int64_t>(r.template_num) != static_cast<std::int64_t>(out.template_num))
    throw base::Error("résultat AssemblyResult pour un autre template");
  // Piling needs both columns and assembled; with either one null the read leaves only its text
  // lines.
  if (!r.accepted || !out.columns || !out.assembled) return;
  const auto L = static_cast<std::int32_t>(out.template_len);
  if (out.dense)
    assembly::add_fragment_dense(*out.columns, *out.assembled, r.t.data(), r.q.data(), r.len, r.start, L, r.score,
                                 r.flag);
  else
    assembly::add_fragment(*out.columns, *out.assembled, r.t.data(), r.q.data(), r.len, r.start, L, r.score, r.flag);
}

// The read name ends at the first zero byte or tab, because a tab inside it would shift the SAM
// columns. Mate fields and base qualities are written as fixed placeholders.
void append_sam_record(std::string& out, const SamFields& f) {
  std::size_t q = 0;
  while (q < f.header_len && f.header[q] != 0 && f.header[q] != '\t') ++q;
  out.append(reinterpret_cast<const char*>(f.header), q);
  out += '\t';
  append_number(out, f.flag);
  out += '\t';
  if (f.rname) out += *f.rname;
  out += '\t';
  append_number(out, f.pos);
  out += '\t';
  append_number(out, f.mapq);
  out += '\t';
  out += f.cigar;
  out += "\t*\t0\t";
  append_number(out, f.tlen);
  out += '\t';
  // A code of 6 or more becomes N, which keeps the index inside kLetters.
  for (std::size_t i = 0; i < f.len; ++i) out += f.codes[i] < 6 ? kLetters[f.codes[i]] : 'N';
  out += "\t*\tET:i:";
  append_number(out, f.tag);
  out += "\tAS:i:";
  append_number(out, f.score);
  out += '\n';
}

// Neighbouring columns with the same operation are merged into one count. With clipped_before 3,
// marks set on columns 0, 1 and 3, a gap in t at column 2 and no clipping after, the text is
// 3S2=1I1=.
void append_cigar(std::string& out, const std::uint8_t* t, const std::uint8_t* q, const std::uint8_t* marks,
                  std::int32_t columns, std::int32_t clipped_before, std::int32_t clipped_after) {
  if (clipped_before > 0) {
    append_number(out, clipped_before);
    out += 'S';
  }
  auto op = [&](std::int32_t i) {
    // The mark is tested first, so a marked column counts as a match whatever its codes are; the
    // gap tests decide only unmarked columns.
    if (marks[i] == '|') return '=';
    if (t[i] == kGap) return 'I';
    if (q[i] == kGap) return 'D';
    return 'X';
  };
  for (std::int32_t i = 0; i < columns;) {
    const char c = op(i);
    std::int32_t j = i + 1;
    while (j < columns && op(j) == c) ++j;
    append_number(out, j - i);
    out += c;
    i = j;
  }
  if (clipped_after > 0) {
    append_number(out, clipped_after);
    out += 'S';
  }
}

// The fields left unset keep the defaults of SamFields. The record only points into fragment and
// template_name, so both must outlive the append.
void append_unassembled_sam(std::string& out, const assembly::AssemblyFragment& fragment, std::uint32_t flag,
                            const std::string& template_name) {
  SamFields sf;
  sf.header = fragment.header.data();
  sf.header_len = fragment.header.size();
  sf.flag = flag;
  sf.rname = &template_name;
  sf.codes = fragment.codes.data();
  sf.len = fragment.codes.size();
  sf.tag = fragment.tag1;
  append_sam_record(out, sf);
}

}  // namespace orvan::refhits
