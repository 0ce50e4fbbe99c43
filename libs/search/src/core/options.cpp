/*
 * Classifies the search programs, renders the query filter settings as text and builds default
 * option sets. The classification functions let other code branch on traits such as nucleotide or
 * protein scoring, as LsearchParams::create does. default_lsearchp fills in the base set;
 * default_lsearchx and default_tlsearchn copy it and change a few fields, so an edit to the base
 * reaches them too.
 */
#include "orvan/search/core/options.hpp"

#include <cstdio>

namespace orvan::search {

std::string_view program_name(LsearchProgram program) {
  switch (program) {
    case LsearchProgram::Lsearchn: return "Lsearchn";
    case LsearchProgram::Lsearchp: return "Lsearchp";
    case LsearchProgram::Lsearchx: return "Lsearchx";
    case LsearchProgram::TlsearchN: return "TlsearchN";
    case LsearchProgram::TlsearchX: return "TlsearchX";
    case LsearchProgram::PsiLsearch: return "PsiLsearch";
    case LsearchProgram::RpsLsearch: return "RpsLsearch";
    case LsearchProgram::RpsTlsearchn: return "RpsTlsearchn";
    case LsearchProgram::DeltaLsearch: return "DeltaLsearch";
    case LsearchProgram::MegaLsearch: return "MegaLsearch";
  }
  return "Unknown";
}

// Lsearchn and MegaLsearch get two contexts, one per strand, and update_initial_word_ungapped
// doubles the query length for the same two programs. Programs not named here fall to one context.
int contexts_per_query(LsearchProgram program) {
  switch (program) {
    case LsearchProgram::Lsearchn:
    case LsearchProgram::MegaLsearch: return 2;
    case LsearchProgram::Lsearchx:
    case LsearchProgram::TlsearchX: return 6;
    default: return 1;
  }
}

bool is_nucleotide_program(LsearchProgram program) {
  return program == LsearchProgram::Lsearchn || program == LsearchProgram::MegaLsearch;
}

bool is_protein_scored(LsearchProgram program) {
  switch (program) {
    case LsearchProgram::Lsearchp:
    case LsearchProgram::Lsearchx:
    case LsearchProgram::TlsearchN:
    case LsearchProgram::PsiLsearch:
    case LsearchProgram::DeltaLsearch: return true;
    default: return false;
  }
}

namespace {

// printf rounds from the exact binary value, ties to even, as the filter text requires.
std::string one_decimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

// Parts are appended in a fixed order, dust, seg, then lower case, each closed by a semicolon.
// Level 16, window 64 and linker 1 with lower-case masking give "D 16 64 1;m;", and no filter at
// all gives "F".
std::string QuerySetUpOptions::filter_string() const {
  std::string out;
  if (dust) {
    if (dust->level == 20 && dust->window == 64 && dust->linker == 1) {
      out += "L;";
    } else {
      out += "D " + std::to_string(dust->level) + " " + std::to_string(dust->window) + " " +
             std::to_string(dust->linker) + ";";
    }
  }
  if (seg) {
    // The comparison is exact, so a low of 2.2001 misses the short form and is written as "S 12
    // 2.2 2.5;", which reads like the default.
    if (seg->window == 12 && seg->low == 2.2 && seg->high == 2.5) {
      out += "L;";
    } else {
      out += "S " + std::to_string(seg->window) + " " + one_decimal(seg->low) + " " +
             one_decimal(seg->high) + ";";
    }
  }
  if (lcase_masking) out += "m;";
  if (out.empty()) out = "F";
  return out;
}

LsearchOptions default_lsearchp() {
  LsearchOptions o;
  o.program = LsearchProgram::Lsearchp;
  o.query_setup = QuerySetUpOptions{};
  o.query_setup.seg.reset();
  o.query_setup.dust.reset();
  o.query_setup.query_genetic_code = 1;
  o.query_setup.dust_seed_mask = true;
  o.query_setup.lcase_masking = false;
  o.query_setup.strand = 0;
  o.matrix_name = "BLOSUM62";
  o.gap_open = 11;
  o.gap_extend = 1;
  o.reward = 0;
  o.penalty = 0;
  o.reserved_scoring_on = true;
  o.reserved_scoring_off = false;
  o.reserved_list.clear();
  o.reserved_value64 = 0;
  o.reserved_value32 = 0;
  o.gap_x_dropoff = 15.0;
  o.gap_x_dropoff_final = 25.0;
  o.greedy_prelim = false;
  o.greedy_traceback = false;
  // A value of 2 or more makes stretch_of return 5.0, so when Gumbel parameters are loaded
  // update_hit_saving works with an e-value of 50 instead of 10.
  o.comp_based_stats = 2;
  o.gapped = true;
  o.threshold = 11.0;
  o.word_size = 3;
  o.use_na_lookup = 3;
  // This is in bits: update_initial_word multiplies it by ln 2 on the way to a raw score.
  o.gap_trigger = 22.0;
  o.x_dropoff = 7.0;
  o.window_size = 40;
  o.evalue = 10.0;
  o.percent_identity = 0.0;
  o.culling_limit = 0;
  o.qcov_hsp_perc = 0.0;
  o.reserved_hit_saving = 0;
  o.hitlist_size = 500;
  o.max_hsps = 0;
  o.min_diag_separation = 0;
  o.db_genetic_code = 1;
  return o;
}

LsearchOptions default_lsearchx() {
  LsearchOptions o = default_lsearchp();
  o.program = LsearchProgram::Lsearchx;
  o.threshold = 12.0;
  o.query_setup.strand = 3;
  return o;
}

LsearchOptions default_tlsearchn() {
  LsearchOptions o = default_lsearchp();
  o.program = LsearchProgram::TlsearchN;
  o.threshold = 13.0;
  return o;
}

}  // namespace orvan::search
