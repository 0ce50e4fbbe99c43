// The two byte streams of the k-mer stage: query records read from memory, and the hit
// records (one per written read) that the alignment stage reads back. Little-endian, unpadded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "orvan/base/stream.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/qseqs.hpp"

namespace orvan::refhits {

// An in-memory stream of query records, filled before the k-mer step and then only read.
struct MemPipe {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;

  // Reads the next record into the caller's buffers (grown, never shrunk). Gives the signed
  // header length (negative: first read of a pair), or nothing at the end of the stream.
  std::optional<std::int32_t> read_query(CompDna& seq, Qseqs& header);
};

// Template list: entry 0 the count m, entries 1..m the signed template numbers.
using TemplateList = const std::int32_t*;

// One hit record without a query number; the score is written as given.
void write_hit_record(base::OutputStream& out, TemplateList templates, const CompDna& read, std::int32_t score,
                      const Qseqs& header, std::int32_t flag);

// The same, a positive score written negated when `negate` is on.
void write_hit_record_signed(base::OutputStream& out, bool negate, TemplateList templates, const CompDna& read,
                             std::int32_t score, const Qseqs& header, std::int32_t flag);

// Writes to the split-database stream: each record carries the current query ordinal first.
struct SplitDbSink {
  base::OutputStream& out;
  const std::int32_t& query_count;
  bool negate;

  void write(TemplateList templates, const CompDna& read, std::int32_t score, const Qseqs& header, std::int32_t flag);
};

// The end markers of the two hit stream kinds, after `queries` queries (a pair counts once).
void write_hit_stream_end(base::OutputStream& out, std::int32_t queries);
void write_split_stream_end(base::OutputStream& out, std::int32_t queries);

// Writes to the stream of a sparse or prefixed index, optionally keeping only the templates
// that the filter leaves of the list (a new list in the same form).
struct SparseSink {
  using Filter = std::function<std::vector<std::int32_t>(TemplateList, std::int32_t)>;

  bool filter_on = false;
  std::int32_t filter_value = 0;
  base::OutputStream& out;
  bool negate = true;
  Filter filter = {};

  // Both give true when the filter left nothing and nothing was written.
  bool write_single(TemplateList templates, const CompDna& read, std::int32_t score, const Qseqs& header,
                    std::int32_t flag);
  bool write_pair(TemplateList templates, const CompDna& first, std::int32_t first_score, const Qseqs& first_header,
                  const CompDna& mate, std::int32_t mate_score, const Qseqs& mate_header, std::int32_t first_flag,
                  std::int32_t mate_flag);
};

}  // namespace orvan::refhits
