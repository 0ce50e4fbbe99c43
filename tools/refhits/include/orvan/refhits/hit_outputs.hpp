// The per-read outputs of an assembled template: every read's aligned result goes through
// `write_hit`, which writes its lines to the open per-read outputs (matrix events, SAM,
// fragment file) and piles its bases into the template's columns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvan/refhits/assembly.hpp"

namespace orvan::refhits {

// One assembled template's per-read outputs. Writers left null are not open; the buffers are
// flushed by the caller.
struct HitOutputs {
  std::uint32_t template_num = 0;
  std::string template_name;
  std::uint64_t template_len = 0;
  // The count update: `dense` leaves inserted bases out of the columns.
  bool dense = false;
  assembly::AssemblyColumns* columns = nullptr;
  assembly::TemplateAssembly* assembled = nullptr;
  std::string* matrix_events = nullptr;
  std::string* sam = nullptr;
  std::string* fragments = nullptr;

  // A per-read line is due for every result, not only for the accepted reads' fragment lines.
  bool every_read() const { return matrix_events != nullptr || sam != nullptr; }
};

// Writes the result's matrix line (accepted reads), its prepared SAM record and its fragment line
// (accepted reads), then adds an accepted read to the template's counts. A result computed for
// another template throws after its lines were written and adds nothing.
void write_hit(HitOutputs& out, assembly::AssemblyResult&& result);

// One SAM record: QNAME is the header up to its first 0 byte or tab; `codes` are written as
// letters.
struct SamFields {
  const std::uint8_t* header = nullptr;
  std::size_t header_len = 0;
  std::uint32_t flag = 0;
  const std::string* rname = nullptr;
  std::int64_t pos = 0;
  std::int32_t mapq = 0;
  std::string_view cigar = "*";
  std::int64_t tlen = 0;
  const std::uint8_t* codes = nullptr;
  std::size_t len = 0;
  std::int64_t tag = 0;
  std::int64_t score = 0;
};
void append_sam_record(std::string& out, const SamFields& f);

// The CIGAR of an alignment's rows: soft clips for the unaligned query ends, "=" for matching
// columns, "I" and "D" for gaps in the template and query rows, "X" for the rest.
void append_cigar(std::string& out, const std::uint8_t* t, const std::uint8_t* q, const std::uint8_t* marks,
                  std::int32_t columns, std::int32_t clipped_before, std::int32_t clipped_after);

// The SAM record of a fragment whose template was not assembled (flag with 0x4, no position).
void append_unassembled_sam(std::string& out, const assembly::AssemblyFragment& fragment, std::uint32_t flag,
                            const std::string& template_name);

}  // namespace orvan::refhits
