// Gap analysis of the scaffolding step: a junction between two edges (`GapDescription`) is
// confirmed as an overlap of their letters (local alignment of their flanks, or an ungapped
// overlap by mismatch count), kept as a distance, or rejected (`GapDescription::invalid`).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/graphasm/paired_info/sequence_mapper.hpp"
#include "orvan/graphasm/repeat_resolution/path.hpp"

namespace orvan::graphasm::repeat_resolution {

struct GapDescription {
  EdgeId left_;
  EdgeId right_;
  std::uint64_t left_trim = 0;
  std::uint64_t right_trim = 0;
  std::int32_t estimated_dist_ = 0;

  GapDescription() = default;
  GapDescription(EdgeId l, EdgeId r, std::int32_t d) : left_(l), right_(r), estimated_dist_(d) {}
  static GapDescription with_trims(EdgeId l, EdgeId r, std::int32_t d, std::uint64_t lt, std::uint64_t rt) {
    GapDescription g(l, r, d);
    g.left_trim = lt;
    g.right_trim = rt;
    return g;
  }
  // The answer "not fixed": no edges, no trims, the smallest distance.
  static GapDescription invalid() {
    return GapDescription(EdgeId{0}, EdgeId{0}, std::numeric_limits<std::int32_t>::min());
  }
  EdgeId left() const { return left_; }
  EdgeId right() const { return right_; }
  std::int32_t estimated_dist() const { return estimated_dist_; }
  void set_estimated_dist(std::int32_t d) { estimated_dist_ = d; }
  bool no_trim() const { return left_trim == 0 && right_trim == 0; }
  bool is_invalid() const { return *this == invalid(); }
  friend bool operator==(const GapDescription&, const GapDescription&) = default;
};

class GapAnalyzer {
 public:
  virtual ~GapAnalyzer() = default;
  virtual GapDescription fix_gap(const GapDescription& gap) const = 0;
};

// Alignment paths: (run length << 4) | operation, operations "MIDNSHP=X" coded 0 to 8.
enum class OpCigar : std::uint32_t { M = 0, I = 1, D = 2, N = 3, S = 4, H = 5, P = 6, Egal = 7, X = 8 };
inline std::uint32_t to_cigar_int(std::uint32_t longueur, OpCigar op) {
  return (longueur << 4) | static_cast<std::uint32_t>(op);
}
inline OpCigar cigar_int_to_op(std::uint32_t c) { return static_cast<OpCigar>(c & 0xF); }
inline std::uint32_t cigar_int_to_len(std::uint32_t c) { return c >> 4; }
// "5S20=1X3I" for tests and traces.
std::string cigar_texte(const std::vector<std::uint32_t>& cigar);

struct Alignement {
  std::int32_t score = 0;
  std::int32_t ref_begin = -1, ref_end = -1;      // 0-based, inclusive
  std::int32_t query_begin = -1, query_end = -1;  // 0-based, inclusive
  std::vector<std::uint32_t> cigar;               // = and X runs, I, D, and S clips of the query
};

// Striped local alignment: +1 for equal letters, -3 for different ones, 0 against anything but
// A, C, G, T (either case); gap opening 4, extension 3.
class Aligner {
 public:
  static Alignement align(std::string_view reference, std::string_view query);
  static unsigned code(char c);
  // M runs split into maximal runs of = (equal codes, 4 against 4 included) and X, clips added.
  static std::vector<std::uint32_t> rewrite_cigar(const std::vector<std::uint32_t>& banded, std::string_view ref,
                                                  std::string_view query, std::int32_t rb, std::int32_t qb,
                                                  std::int32_t qe);
};

struct OverlapInfo {
  paired_info::Range r1;  // in the left sequence
  paired_info::Range r2;  // in the right sequence
  std::uint64_t match_cnt = 0;
  std::uint64_t size() const { return std::max(r1.size(), r2.size()); }
  double identity() const {
    return match_cnt == 0 ? 0.0 : static_cast<double>(match_cnt) / static_cast<double>(size());
  }
};

class SwOverlapAnalyzer {
 public:
  explicit SwOverlapAnalyzer(std::uint64_t flank) : flank_(flank) {}
  OverlapInfo analyze_overlap_edges(const PathGraph& g, EdgeId left, EdgeId right) const;
  OverlapInfo analyze_overlap(std::string_view s1, std::string_view s2) const;
  static std::uint64_t count_matches(const std::vector<std::uint32_t>& cigar);

 private:
  OverlapInfo inner_analyze(std::string_view gauche, std::string_view droite) const;
  std::uint64_t flank_;
};

class LAGapAnalyzer final : public GapAnalyzer {
 public:
  LAGapAnalyzer(const PathGraph& g, std::uint64_t k, std::uint64_t min_overlap, double trim_factor,
                std::int32_t trim_offset)
      : g_(&g), k_(k), min_overlap_(min_overlap), trim_factor_(trim_factor), trim_offset_(trim_offset) {}
  GapDescription fix_gap(const GapDescription& gap) const override;
  // 30 letters, plus twice the expected overlap.
  static std::uint64_t flank(std::int32_t estimated_dist);

 private:
  const PathGraph* g_;
  std::uint64_t k_;
  std::uint64_t min_overlap_;
  double trim_factor_;
  std::int32_t trim_offset_;
};

class HammingGapAnalyzer final : public GapAnalyzer {
 public:
  HammingGapAnalyzer(const PathGraph& g, std::uint64_t k, double min_score, std::uint64_t short_overlap,
                     std::uint64_t basic_overlap_length)
      : g_(&g), k_(k), min_score_(min_score), short_overlap_(short_overlap), basic_overlap_(basic_overlap_length) {}
  GapDescription fix_gap(const GapDescription& gap) const override;
  static std::uint64_t hamming_distance(std::string_view a, std::string_view b);

 private:
  const PathGraph* g_;
  std::uint64_t k_;
  double min_score_;
  std::uint64_t short_overlap_;
  std::uint64_t basic_overlap_;
};

class CompositeGapAnalyzer final : public GapAnalyzer {
 public:
  CompositeGapAnalyzer(std::vector<std::unique_ptr<GapAnalyzer>> analyzers, std::uint64_t may_overlap_threshold,
                       std::uint64_t artificial_gap, std::int32_t must_overlap_threshold)
      : analyzers_(std::move(analyzers)),
        may_overlap_(may_overlap_threshold),
        artificial_gap_(artificial_gap),
        must_overlap_(must_overlap_threshold) {}
  GapDescription fix_gap(const GapDescription& gap) const override;

 private:
  std::vector<std::unique_ptr<GapAnalyzer>> analyzers_;
  std::uint64_t may_overlap_;
  std::uint64_t artificial_gap_;
  std::int32_t must_overlap_;
};


}  // namespace orvan::graphasm::repeat_resolution
