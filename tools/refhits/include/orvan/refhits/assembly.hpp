// Local assembly of a template: the fragments that chose it are aligned again, their bases piled
// into columns (template positions plus inserted bases) and the columns called into a consensus.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvan/refhits/align.hpp"

namespace orvan::base {
class ThreadPool;
}

namespace orvan::refhits {
struct HitOutputs;
}

namespace orvan::refhits::assembly {

// Base counts per column in the order A, C, G, T, N, gap; columns 0..L-1 are the template's,
// later ones inserted bases linked into the chain through `next`.
struct AssemblyColumns {
  struct Column {
    std::uint16_t counts[6] = {0, 0, 0, 0, 0, 0};
    std::uint32_t next = 0;
  };
  std::vector<Column> columns;
  std::uint32_t len = 0;
  std::uint32_t used = 0;

  static AssemblyColumns with_columns(std::uint32_t n);
  void reset(std::uint32_t template_len);
  // Index of a fresh insertion column (the table doubles when full).
  std::uint32_t take();
  static void bump(Column& c, std::uint8_t code) {
    if (c.counts[code] != UINT16_MAX) ++c.counts[code];
  }
  static std::uint32_t depth(const Column& c) {
    std::uint32_t d = 0;
    for (auto v : c.counts) d += v;
    return d;
  }
};

struct TemplateAssembly {
  std::vector<char> template_row, match_row, consensus_row;  // NUL-terminated at row_len
  std::uint64_t depth_sum = 0;
  std::uint64_t depth_square_sum = 0;
  std::int64_t score_sum = 0;
  std::uint64_t row_len = 0;
  std::uint32_t identical = 0;
  std::uint32_t aligned = 0;
  std::uint32_t fragments = 0;
  std::uint32_t reads = 0;

  void reset();
};

struct ConsensusSettings {
  double p_value = 0.05;
  std::int32_t min_call_depth = 1;
  double assembly_support = 0.0;  // 0: p_value serves as the required share in call mode 2
  std::uint8_t call_mode = 0;     // 0 significance only, 1 a 90% majority too, 2 a given share
  std::uint8_t gap_call_mode = 0;
  std::int32_t ref_fsa = 0;  // 1: "n" for gaps on template columns and columns without reads
  bool dense = false;        // no insertion columns
};

// One read fragment of a template as the assignment hands it over.
struct AssemblyFragment {
  std::vector<std::uint8_t> codes;
  std::vector<std::uint8_t> header;
  std::uint32_t tag1 = 0;
  bool strand_fixed = false;
  std::int32_t t_start = 0, t_end = 0;
  std::uint32_t tag2 = 0;
  std::uint32_t flag = 0;  // SAM flag bits of the read
};

// The alignment of one fragment against the template being assembled.
struct AssemblyResult {
  std::int32_t template_num = 0;
  std::vector<std::uint8_t> t, q, s;  // rows of `len` columns
  std::int32_t score = 0;
  std::int32_t len = 0;
  std::int32_t start = 0;
  std::uint32_t flag = 0;
  bool accepted = false;
  std::size_t fragment = 0;  // index of the fragment in the template's list
  align::ReadAlignment read;
  std::int32_t query_start = 0, query_end = 0;  // unaligned query bases before and after
  std::vector<std::uint8_t> query;              // the read's codes as aligned
  std::string header;
  std::string sam;  // the prepared SAM record, empty when none is due
};

void add_fragment(AssemblyColumns& cols, TemplateAssembly& asm_, const std::uint8_t* t, const std::uint8_t* q,
                  std::int32_t n, std::int32_t start, std::int32_t template_len, std::int64_t score,
                  std::uint32_t flag);
void add_fragment_dense(AssemblyColumns& cols, TemplateAssembly& asm_, const std::uint8_t* t, const std::uint8_t* q,
                        std::int32_t n, std::int32_t start, std::int32_t template_len, std::int64_t score,
                        std::uint32_t flag);

// Calls every column into the three rows and the depth and identity figures.
void build_consensus(const ConsensusSettings& cfg, AssemblyColumns& cols, TemplateAssembly& asm_,
                     const std::uint64_t* template_words, std::int32_t template_len);

// With `sam_rname` and SAM output on, the result carries the read's SAM record on that template.
std::optional<AssemblyResult> align_fragment(const align::AlignSettings& cfg, std::int32_t template_num,
                                             const align::HashMapCci& index, const AssemblyFragment& fragment,
                                             align::AlignWorkspace& ws, const std::string* sam_rname = nullptr);

// Receives every fragment alignment in fragment order (per-fragment output lines); false stops
// the assembly.
using ResultSink = std::function<bool(const AssemblyResult&)>;

// Aligns the template's fragments (on `workspaces.size()` threads of `pool` when more than one),
// piles the accepted ones and calls the consensus. False when the sink stopped it.
bool assemble_template(const align::AlignSettings& align_cfg, const ConsensusSettings& cfg, std::int32_t template_num,
                       const align::HashMapCci& index, const std::vector<AssemblyFragment>& fragments,
                       AssemblyColumns& cols, TemplateAssembly& asm_, std::vector<align::AlignWorkspace>& workspaces,
                       const ResultSink& sink = {}, base::ThreadPool* pool = nullptr);
// The same with every read's result handed to `write_hit` of `out`, which writes its per-read
// lines and piles it into `out`'s columns and record (those of the template being assembled).
// Errors of the per-read outputs end the assembly.
void assemble_template(const align::AlignSettings& align_cfg, const ConsensusSettings& cfg,
                       const align::HashMapCci& index, const std::vector<AssemblyFragment>& fragments,
                       std::vector<align::AlignWorkspace>& workspaces, HitOutputs& out,
                       base::ThreadPool* pool = nullptr);

// Fills the result record of a template that is not assembled: no rows, the template length as
// row length and the fragments' bases as depth sum; with SAM output each fragment goes to
// `unmapped` with its flag and 0x4.
using UnmappedSink = std::function<void(const AssemblyFragment& fragment, std::uint32_t flag)>;
void skip_assembly(std::int32_t sam_mode, std::int32_t template_len, const std::vector<AssemblyFragment>& fragments,
                   TemplateAssembly& asm_, const UnmappedSink& unmapped = {});

}  // namespace orvan::refhits::assembly
