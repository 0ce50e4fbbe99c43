// Diagnostic environment switches (SEQENG_*). They only add lines on the standard error
// stream or collect timing; they never change a result.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvan::search::diag {

// True when the variable exists and its value is valid UTF-8 text (empty counts as set).
bool switch_set(const char* name);
// The whole value as a decimal number with an optional leading '+'; none when it does not
// parse (empty, lone sign, other characters, overflow).
std::optional<std::uint64_t> parse_unsigned(std::string_view text);
// The whole value as a signed 32-bit decimal number with an optional sign.
std::optional<std::int32_t> parse_signed32(std::string_view text);

// SEQENG_CUTOFF_TRACE, looked up again at every call.
bool cutoff_trace();
// The switches below are read once per process, at their first use.
// SEQENG_SEED_TRACE: subject length whose two-hit extensions are traced.
std::optional<std::uint64_t> seed_trace_length();
bool na_trace();            // SEQENG_NA_TRACE
bool prelim_prof();         // SEQENG_PRELIM_PROF
std::optional<std::int32_t> cbs_trace_length();  // SEQENG_CBS_TRACE
bool tb_trace();            // SEQENG_TB_TRACE
bool itree_trace();         // SEQENG_ITREE_TRACE
bool na2_trace();           // SEQENG_NA2_TRACE

// Writes one whole line (the text should end in '\n') to standard error in one write, so
// that lines of different threads interleave only at line boundaries.
void trace_line(std::string_view line);

}  // namespace orvan::search::diag
