// The single-end and paired-end processors: read, trim, filter, write and count.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orvan/readscrub/filter_result.hpp"
#include "orvan/readscrub/options.hpp"
#include "orvan/readscrub/stats.hpp"

namespace orvan::base {
class OutputSet;
}

namespace orvan::readscrub {

struct SingleEndResult {
  std::optional<double> duplication_rate;
  Stats before;
  Stats after;
  FilterResult filter;
};

struct ProcessResult {
  std::optional<double> duplication_rate;
  Stats read1_before;
  Stats read2_before;
  Stats read1_after;
  Stats read2_after;
  FilterResult filter;
  std::vector<std::int64_t> insert_sizes;  // insert_size_max + 1 entries
};

// Output failures throw base::Error; input faults end the program. The outputs are opened
// through `outputs`, whose owner commits them once the whole run has succeeded; without
// one, the processor checks and commits its own outputs.
class SingleEndProcessor {
 public:
  // On the calling thread when `thread` is below 2, else threaded.
  static SingleEndResult process(const Options& options, base::OutputSet* outputs = nullptr);
};

class PairEndProcessor {
 public:
  static ProcessResult process(const Options& options, base::OutputSet* outputs = nullptr);
  static ProcessResult process_single(const Options& options, base::OutputSet* outputs = nullptr);
  static ProcessResult process_threaded(const Options& options, base::OutputSet* outputs = nullptr);
};

}  // namespace orvan::readscrub
