// The fish command: short queries found in every record by local alignment with affine gaps,
// reported as a hit table on standard error and, on request, as a BAM file.
#pragma once
#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../fastx.hpp"

namespace orvan::molbench {

struct AlnParams {
  std::int64_t match_score = 4, mismatch_score = -4, gap_open = -2, gap_extend = -1;
};

struct FeatPair {
  std::int64_t a_start = 0, a_end = 0, b_start = 0, b_end = 0, score = 0;
  bool operator==(const FeatPair&) const = default;
};

struct FishQuery {
  std::string name, seq, strand;
  double null_score = 0;
};

struct AlignedSeq {
  std::string name, ref_aln, query_aln;
  std::size_t query_index = 0;
  std::int64_t ref_start = 0, ref_end = 0, query_start = 0, query_end = 0;
  double score = 0;
  bool best = false;
};

struct FishRange {
  double start = NAN, end = NAN;
};

struct FishState {
  std::vector<FishQuery> queries;
  std::vector<FishRange> ranges;
  std::vector<std::pair<std::string, std::uint64_t>> refs;
  std::vector<AlignedSeq> alignments;
  std::map<std::string, std::uint64_t> ref_index;
  AlnParams params;
  double threshold = 0;
  std::uint64_t records = 0;
  std::optional<std::string> alphabet;
  bool stranded = false;
  bool header_pending = true;
};

struct FishOpts {
  std::string query_fastx, aln_params = "4,-4,-2,-1", query_sequences, out_bam, ranges;
  double min_qual = 5;
  bool validate_seq = false, pass = false, all = false, stranded = false, print_desc = false, print_aln = false,
       invert = false;
  std::optional<FishState> state;
};

// Local alignment of `query` against `ref`; throws base::Error on an illegal letter.
std::vector<FeatPair> fish_sw_align(std::string_view ref, std::string_view query, const AlnParams& p);
AlignedSeq fish_pairwise_align(const std::string& name, std::string_view target, double wstart, double wend,
                               std::string_view query, std::size_t query_index, const AlnParams& p);
double fish_null_score(std::string_view query, const AlnParams& p);
std::string fish_aln_string(const AlignedSeq& hit, const FishQuery& q);
AlnParams fish_parse_aln_params(const std::string& text);
std::vector<FishRange> fish_parse_ranges(const std::string& text);
std::string fish_go_f64(double v, int decimals);
std::string fish_hit_row(const AlignedSeq& hit, const FishQuery& q);
std::string fish_revcomp_dna(std::string_view s);
std::string fish_guess_alphabet(std::string_view s);
void fish_validate(std::string_view s, const std::string& alphabet);
void fish_best_hits(std::vector<AlignedSeq>& hits, std::optional<std::size_t> keep);
FishState fish_build_state(const FishOpts& o);
// The hits of one record over all ranges.
std::vector<AlignedSeq> fish_detect(const FishState& st, const std::string& name, std::string_view seq, bool all);

void run_fish(LineReader& in, OutputWriter& out, std::ostream& err, FishOpts& o);
void finish_fish(FishOpts& o);

}  // namespace orvan::molbench
