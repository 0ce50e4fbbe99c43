// The disk that a run's own records will take in its run folder, estimated before the run from
// its plan: every save of the run record is a new manifest holding the whole record (the inputs,
// the planned stages and every stage recorded so far), so a batch's manifests grow with the square
// of its stages. Counted by the validation beside the inputs.
#pragma once

#include <cstdint>
#include <vector>

#include "inputs/request_validation.hpp"
#include "records/validated_file.hpp"

namespace orvan::engine {

struct Request;

// An upper bound for the run folder's records of `request` with its validated `inputs`: the
// manifests of two saves per planned stage (its start and its end), the first and the last,
// each the size of its record in the pretty layout rounded up to whole blocks of `block_bytes`;
// then "request.json", the reserve kept for the last record and the activity files. A stage's
// record is the one its own command line builder makes for this request and the sample's folder
// under the longest run identifier, with the values that vary at run time at their longest; the
// last ones with an error of the greatest length a stage can give.
RecordsNeed estimate_run_records(const Request& request, const std::vector<std::vector<ValidatedFile>>& inputs,
                                 std::uint64_t block_bytes);

}  // namespace orvan::engine
