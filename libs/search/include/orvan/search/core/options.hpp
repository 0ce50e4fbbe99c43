// The option record of one search: program kind, query filtering, scoring, lookup, word
// extension and hit-saving settings, with the default sets of the protein programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::search {

// The program kind of a search. The numeric values are part of the record's contract.
enum class LsearchProgram : std::uint8_t {
  Lsearchn = 0,
  Lsearchp = 1,
  Lsearchx = 2,
  TlsearchN = 3,
  TlsearchX = 4,
  PsiLsearch = 5,
  RpsLsearch = 6,
  RpsTlsearchn = 7,
  DeltaLsearch = 8,
  MegaLsearch = 9,
};

// The kind's name ("Lsearchn", "TlsearchN", ...), also its text form in messages.
std::string_view program_name(LsearchProgram program);
// Number of query contexts one query occupies (2 nucleotide, 6 six-frame kinds, else 1).
int contexts_per_query(LsearchProgram program);
// Nucleotide query against nucleotide database: Lsearchn and MegaLsearch.
bool is_nucleotide_program(LsearchProgram program);
// Kinds scored with a protein matrix: Lsearchp, Lsearchx, TlsearchN, PsiLsearch, DeltaLsearch.
bool is_protein_scored(LsearchProgram program);

// SEG settings of the query filter: window, low and high entropy cuts.
struct SegOptions {
  std::int32_t window = 12;
  double low = 2.2;
  double high = 2.5;
};

// DUST settings of the query filter.
struct DustOptions {
  std::int32_t level = 20;
  std::int32_t window = 64;
  std::int32_t linker = 1;
};

// Query filtering.
struct QuerySetUpOptions {
  std::optional<SegOptions> seg;
  std::optional<DustOptions> dust;
  std::int32_t query_genetic_code = 1;
  // Nucleotide programs: mask the query with DUST 20/64/1 for seeding only.
  bool dust_seed_mask = true;
  // Lower-case query letters are masked (only shown in the filter text here).
  bool lcase_masking = false;
  // Query strands searched: 1 plus, 2 minus, 3 both (0 in the protein sets).
  std::uint8_t strand = 0;

  // The filter text of the reports: "L;", "D l w k;", "S w lo hi;", "m;" or "F".
  std::string filter_string() const;
};

// Everything that describes one search. The program kind is held once, in `program`;
// every group of the record reads it from there, so the copies can never disagree.
struct LsearchOptions {
  QuerySetUpOptions query_setup;

  // Scoring.
  std::string matrix_name;          // empty for the nucleotide programs
  std::int32_t gap_open = 0;        // costs as positive numbers
  std::int32_t gap_extend = 0;
  std::int16_t reward = 0;          // nucleotide match score
  std::int16_t penalty = 0;         // nucleotide mismatch score
  bool reserved_scoring_on = true;  // kept for the driver and front ends; unread here
  bool reserved_scoring_off = false;

  // Values kept for the driver and front ends; zero in every default set, unread here.
  std::vector<std::int64_t> reserved_list;
  std::int64_t reserved_value64 = 0;
  std::int32_t reserved_value32 = 0;

  // Gapped extension.
  double gap_x_dropoff = 0.0;        // bits, preliminary gapped X-drop
  double gap_x_dropoff_final = 0.0;  // bits, traceback X-drop
  bool greedy_prelim = false;
  bool greedy_traceback = false;
  std::uint8_t comp_based_stats = 0;  // 0..3
  bool gapped = true;                 // off = ungapped search

  // Lookup table.
  double threshold = 0.0;  // neighbourhood word score threshold (protein)
  std::int32_t word_size = 0;
  // Nucleotide programs: 0 = large-word table, otherwise the standard table.
  std::uint8_t use_na_lookup = 0;

  // Initial word extension.
  double gap_trigger = 0.0;  // bits
  double x_dropoff = 0.0;    // bits, ungapped X-drop
  std::int32_t window_size = 0;  // two-hit window; 0 = one-hit seeding

  // Hit saving.
  double evalue = 10.0;
  double percent_identity = 0.0;
  std::uint64_t culling_limit = 0;  // 0 = off
  double qcov_hsp_perc = 0.0;
  std::int32_t reserved_hit_saving = 0;  // unread here
  std::int32_t hitlist_size = 500;       // consumers use at least 1
  std::int32_t max_hsps = 0;             // 0 or less = no limit
  std::int32_t min_diag_separation = 0;

  std::int32_t db_genetic_code = 1;
  LsearchProgram program = LsearchProgram::Lsearchp;
};

// The default sets the protein and translated front ends start from.
LsearchOptions default_lsearchp();
LsearchOptions default_lsearchx();
LsearchOptions default_tlsearchn();

}  // namespace orvan::search
