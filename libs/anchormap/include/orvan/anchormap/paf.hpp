// PAF text lines of a query's final regions, with the cg and cs tags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/anchormap/index.hpp"
#include "orvan/anchormap/options.hpp"
#include "orvan/anchormap/region.hpp"

namespace orvan::anchormap {

// (operation, length) pairs unpacked from CIGAR words.
struct Cigar {
  std::vector<std::pair<uint32_t, uint32_t>> ops;

  static Cigar from_words(const std::vector<uint32_t>& words);
  // Lengths and letters of "MIDNSHP=XB"; an operation above 9 stops the program.
  std::string to_cg_string() const;
};

struct PafAlignment {
  Cigar cigar;
  int32_t align_score = 0;
  int32_t max_local_score = 0;
  int32_t transcript_strand = 0;
};

struct PafRecord {
  std::string query_name;
  std::string target_name;
  std::optional<PafAlignment> alignment;
  int32_t query_length = 0;
  int32_t query_start = 0, query_end = 0;
  int32_t target_length = 0;
  int32_t target_start = 0, target_end = 0;
  int32_t matches = 0;
  int32_t block_length = 0;
  int32_t mapq = 0;
  int32_t anchor_count = 0;
  int32_t chain_score = 0;
  int32_t secondary_score = 0;
  float divergence = -1.0f;
  int32_t ambiguous_bases = 0;
  bool reverse = false;
  uint8_t kind = 0;  // bit 0: secondary

  // The line without a line end. target and query are the letters of the aligned stretch,
  // absent when the record has no alignment.
  std::string write(uint64_t flags, const std::optional<std::string>& target,
                    const std::optional<std::string>& query) const;
  static std::string unmapped(std::string_view query_name, int32_t query_length);
};

// Appends a pending run of matching bases to a cs text and empties it.
void flush_run(std::string& out, std::string& run, bool short_form);
// "cs:Z:" and the difference string of an alignment.
std::string gen_cs(const Cigar& cigar, std::string_view target, std::string_view query, bool short_form);

// One line per region, or the one unmapped line when there is none.
std::vector<std::string> format_paf(const AmIdx& idx, const MapOptions& opt, std::string_view query_name,
                                    std::string_view query, const std::vector<AmReg1>& regs);

}  // namespace orvan::anchormap
