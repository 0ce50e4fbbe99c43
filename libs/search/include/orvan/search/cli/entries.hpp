// The library's in-process entries. Each takes its argument record, runs the whole job and
// returns nothing: the report goes to the destination the record names. Failures are thrown
// as base::Error with their context chain (French messages).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvan/search/cli/args.hpp"

namespace orvan::search {
struct LsearchHSPResults;
struct LsearchHitList;
struct LsearchOptions;
class QueryKarlinCache;
}  // namespace orvan::search

namespace orvan::search::cli {

namespace lsearchn {
void run(LsearchnArgs args);
// The search options a run takes from its record and the program's fixed values.
LsearchOptions build_options(const LsearchnArgs& args);
// Fills the record from a command line of single-dash words ("lsearchn -query FILE -db NAME ...");
// prints help and returns nothing when asked to; throws base::Error on a bad command line.
std::optional<LsearchnArgs> parse_command_line(int argc, const char* const* argv);

// Queries per parallel task for `n` queries of longest length `longest` on `threads`
// threads within `budget` bytes (the rule used when SEQENG_LOT is not set).
std::size_t chunk_size(std::size_t n, std::size_t threads, std::size_t longest, std::uint64_t budget);
// Estimated memory of one query of length `longest` in a chunk, in bytes.
std::uint64_t query_memory(std::size_t longest);
// Folds the minus-strand results of a query of length `qlen` into the plus-strand ones.
void merge_rc_into_fwd(LsearchHSPResults& plus, LsearchHSPResults minus, std::int32_t qlen, std::size_t hitlist_size);
// DUST settings from a text: (on, level, window, linker).
struct DustSetting {
  bool on = true;
  std::int32_t level = 20, window = 64, linker = 1;
};
DustSetting parse_dust(std::string_view text);
}  // namespace lsearchn

namespace lsearchp {
void run(LsearchpArgs args);
// The same search and report, the queries taken in batches that scan each subject once for
// the whole batch: for many queries against one database.
void run_batched(LsearchpArgs args);
// The same, the queries' ungapped blocks taken from (and kept in) `karlin_cache`: for a caller
// that searches the same proteins against several databases in one run.
void run_batched(LsearchpArgs args, QueryKarlinCache& karlin_cache);
// The program's search: the batched road (the same report, about a third less work for many
// queries), or the per-query one when the preliminary stage's counters are asked for
// (SEQENG_PRELIM_PROF), which count that road's scan.
void run_program_search(LsearchpArgs args);
// Fills the record from a command line of single-dash words ("lsearchp -query FILE -db NAME ...");
// prints help and returns nothing when asked to; throws base::Error on a bad command line.
std::optional<LsearchpArgs> parse_command_line(int argc, const char* const* argv);
}  // namespace lsearchp

namespace lsearchx {
// (query identifier, frame) -> database ordinal ids the pair may be searched against.
using Restriction = std::map<std::pair<std::string, std::int8_t>, std::unordered_set<std::uint32_t>>;
void run(LsearchxArgs args);
// Fills the record from a command line of single-dash words ("lsearchx -query FILE -db NAME ...");
// prints help and returns nothing when asked to; throws base::Error on a bad command line.
std::optional<LsearchxArgs> parse_command_line(int argc, const char* const* argv);
void run_restricted(LsearchxArgs args, const std::optional<Restriction>& restriction);
// Merges the source's hit lists into the target's, keeping at most `size` subjects.
void merge_into(LsearchHSPResults& target, LsearchHSPResults source, std::size_t size);
}  // namespace lsearchx

namespace tlsearchn {
void run(TlsearchnArgs args);
// Fills the record from a command line of single-dash words ("tlsearchn -query FILE -db NAME ...");
// prints help and returns nothing when asked to; throws base::Error on a bad command line.
std::optional<TlsearchnArgs> parse_command_line(int argc, const char* const* argv);
}  // namespace tlsearchn

namespace makelsearchdb {
// Input that is not FASTA is refused; an input without any line builds an empty database.
void run(Args args);
// The command line's run: the same, and an input without any sequence is refused as well.
void run_command(Args args);
// Fills the record from a command line ("makelsearchdb -in FILE ..."); prints help or
// version and returns nothing when asked to; throws base::Error on a bad command line.
std::optional<Args> parse_command_line(int argc, const char* const* argv);
}  // namespace makelsearchdb

}  // namespace orvan::search::cli
