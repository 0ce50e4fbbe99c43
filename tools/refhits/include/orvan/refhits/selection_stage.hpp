// The template selection stage: the queries of the temporary query file scored in batches on
// worker threads, their hit records written to the selection file for the alignment stage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvan/base/thread_pool.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/qseqs.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "orvan/refhits/step.hpp"

namespace orvan::refhits {

// Reads query records from a file in the form of the in-memory stream.
class QueryFileReader {
 public:
  explicit QueryFileReader(std::FILE* file) : file_(file) {}
  // As MemPipe::read_query; a broken pipe counts as the end of the data.
  std::optional<std::int32_t> read_query(CompDna& seq, Qseqs& header);

 private:
  std::FILE* file_;
  std::vector<std::uint8_t> record_;
};

// Appends the SAM line of an unmapped read (base codes 0 to 4, `count` of them).
using UnmappedLineWriter = std::function<void(std::vector<std::uint8_t>& out, const std::uint8_t* codes,
                                              std::uint32_t count, const Qseqs& header, std::uint32_t flag)>;

struct SelectionOptions {
  StepSettings step;
  std::uint32_t threads = 1;
  base::ThreadPool* pool = nullptr;  // the run's threads (a pool of `threads` is made without it)
  bool one_to_one = false;
  bool use_hmm = false;
  std::int32_t sam_mode = 0;  // 1: SAM lines of unmapped reads
  UnmappedLineWriter unmapped_line;
};

// The batch limits: tasks and bytes of estimated task size.
inline constexpr std::size_t kBatchTasks = 16384;
inline constexpr std::uint64_t kBatchBytes = 134217728;

// Scores every query of `queries` and writes the selected records to `selection` (flushed, not
// rewound). Records come in input order whatever the thread count. Gives the per-template sums
// of the soft proximity mode when it ran. I/O failures throw.
std::optional<std::vector<std::int64_t>> select_templates(const SelectionOptions& options, const HashMapRefhits& index,
                                                          const std::vector<std::uint32_t>& lengths, std::FILE* queries,
                                                          std::FILE* selection, std::vector<std::uint8_t>& unmapped_sam,
                                                          bool profile);

// The timing text printed after the stage.
std::string report_anker_time(bool status, double seconds);

// The SAM flag of an unmapped read's line.
std::uint32_t unmapped_flag(bool second, bool pair, bool other_unmapped, bool strand_aware);

}  // namespace orvan::refhits
