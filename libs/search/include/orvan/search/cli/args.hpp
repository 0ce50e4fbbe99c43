// Argument records of the library's in-process entries. The records carry no defaults of
// their own: the calling program fills every field. Where a field is optional, absence
// keeps the program's default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvan/search/input/fasta.hpp"

namespace orvan::search::cli {

// The fields the four search front ends share (embedded first in each record).
struct CommonArgs {
  std::string query;              // FASTA or FASTQ path; "-" is refused
  std::optional<std::string> db;  // database name or path; required
  std::string out;                // "-" is standard output, else a file created or truncated
  std::string outfmt;             // "0", "5", "6", "7", "6 <fields>", "7 <fields>"
  double evalue = 0.0;
  std::size_t num_threads = 0;  // 0 means one thread
  std::int32_t max_target_seqs = 0;
  std::optional<std::int32_t> word_size;
  std::optional<std::int32_t> gap_open;
  std::optional<std::int32_t> gap_extend;
  double qcov_hsp_perc = 0.0;
  std::uint64_t culling_limit = 0;    // lsearchn only
  std::optional<double> xdrop_ungap;  // lsearchn only, bits
  // The records of `query` when the caller has read them already (the search then takes
  // them instead of reading the file again).
  std::optional<std::vector<input::Sequence>> query_records;
  // A caller's own reading (and checking) of `query`, run while the database opens: its
  // records are searched; when it gives none, the search reads the file itself. What it
  // throws ends the run as it stands. Not consulted when `query_records` is given.
  std::function<std::optional<std::vector<input::Sequence>>()> read_query_records;
  // The report is a scratch file of the calling process (read back and removed by it): it is
  // still written under a temporary name and renamed, but not forced to disk.
  bool scratch_out = false;
};

// Nucleotide query against a nucleotide database.
struct LsearchnArgs {
  CommonArgs common;
  std::string strand;  // not consulted: both strands are searched
  std::string dust;    // "yes", "no", "level window linker"; anything else 20 64 1
  double perc_identity = 0.0;
  std::int16_t reward = 0;
  std::int16_t penalty = 0;
  bool mask_lookup_only = false;
  bool ungapped = false;
};

// Protein query against a protein database.
struct LsearchpArgs {
  CommonArgs common;
  std::string matrix;
  std::string seg;
  std::uint8_t comp_based_stats = 0;  // 0 to 3
};

// Translated nucleotide query against a protein database.
struct LsearchxArgs {
  CommonArgs common;
  std::optional<double> threshold;
  std::string matrix;
  std::string seg;
  std::string strand;  // "plus", "minus", anything else both
  std::uint32_t query_gencode = 1;
};

// Protein query against a translated nucleotide database.
struct TlsearchnArgs {
  CommonArgs common;
  std::optional<double> threshold;
  std::string matrix;
  std::string seg;  // not applied by this front end
  std::uint32_t db_gencode = 1;
};

namespace makelsearchdb {

// The database builder's record, with its command-line defaults.
struct Args {
  std::string input;
  std::optional<std::string> output;  // base path without extension
  std::string dbtype = "prot";        // "prot"/"protein" or "nucl"/"nucleotide"
  std::string title;
  std::string max_file_sz = "0";       // accepted, never read: one volume
  std::optional<std::string> logfile;  // accepted, never read
  bool parse_seqids = false;

  // For in-process callers: ordinal-number identifiers.
  static Args for_lib_call(std::string input, std::optional<std::string> output, std::string dbtype);
  // The same, keeping the FASTA identifiers.
  static Args for_lib_call_parse_seqids(std::string input, std::optional<std::string> output, std::string dbtype);
};

}  // namespace makelsearchdb

}  // namespace orvan::search::cli
