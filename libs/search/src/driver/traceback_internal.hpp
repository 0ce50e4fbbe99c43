// Pieces shared by the gapped and the ungapped traceback modes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "orvan/search/driver/traceback.hpp"

namespace orvan::search::detail {

// Stored subject of an ordinal id (the call's empty sequence when the source lacks it).
using StoredLookup = std::function<const SharedSeq&(std::uint32_t)>;

struct TracebackInputs {
  const LsearchOptions& options;
  const LsearchParams& params;
  const ScoreBlk& sbp;
  std::span<const std::uint8_t> query;
  std::span<const std::uint8_t> ident_query;
  const LsearchQueryInfo& query_info;
  std::int64_t db_length;
  std::int64_t db_num_seqs;
  const StoredLookup& lookup;
  const SubjectReader& reader;
};

// Files a non-empty list in the first hit list of the results, creating it on first use.
void file_list(LsearchHSPResults& results, LsearchHSPList list, std::int32_t hitlist_size);

LsearchHSPResults gapped_traceback(HspStream& stream, const TracebackInputs& in);
LsearchHSPResults ungapped_traceback(HspStream& stream, const TracebackInputs& in);

}  // namespace orvan::search::detail
