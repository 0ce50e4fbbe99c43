// Geometry, reading frames, the hit record and the packed edit list of the protein aligner.
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::protscan {

struct Interval {
  std::int32_t begin = 0, end = 0;
  void merge(std::int32_t b, std::int32_t e);
};

struct Frame {
  std::int32_t strand = 0;  // 0 forward, 1 reverse
  std::int32_t offset = 0;  // 0..2
  static Frame from_index(std::int32_t index);
  std::int32_t length(std::int32_t nucleotides) const;
};

struct TranslatedPosition {
  Frame frame;
  std::int32_t translated = 0;
  static TranslatedPosition from_in_strand(std::int32_t position, std::int32_t strand, bool translated_search);
};

struct DiagonalSegment {
  std::int32_t i = 0, j = 0, len = 0, score = 0, aux = 0;
  static DiagonalSegment intersect(const DiagonalSegment& a, const DiagonalSegment& b);
  bool is_enveloped(const DiagonalSegment& other) const;
  std::int32_t partial_score(std::int32_t d) const;
};

struct Range {
  std::int32_t begin = 0, end = 0;  // 0-based, end exclusive
};

struct Hsp {
  std::vector<std::uint8_t> bytes_a, bytes_b;
  std::vector<std::uint8_t> transcript;  // 'M', 'X', 'I' (subject letter, query gap), 'D'
  // Range 1 is the alignment (query_begin/end, subject_begin/end); range 2 its source copy.
  Range query_range, query_range2, subject_range, subject_range2;
  double evalue = std::numeric_limits<double>::max();
  double bit_score = 0;
  std::uint64_t extra_a = 0, extra_b = 0;
  std::int32_t score = 0, extra_c = 0;
  std::int32_t length = 0, identities = 0, mismatches = 0, positives = 0, gap_openings = 0, gaps = 0;
  std::int32_t extra_d = 0, extra_e = 0;
  bool end_flag_a = false, end_flag_b = false;
  std::uint32_t subject_id = 0;  // the subject's ordinal in the database
  std::int32_t strand = 0;       // 1 for a reverse-strand nucleotide alignment

  // Resets every field but the first end flag.
  void clear();
};

struct PackedTranscript {
  std::vector<std::uint8_t> ops;
  void push_terminator() { ops.push_back(0); }
  void reserve(std::size_t n) { ops.reserve(ops.size() + n); }
  void reverse();
};

struct HspContextRecord {
  std::string text_a, text_b;
  std::uint64_t u1 = 0, u2 = 0, u3 = 0, u4 = 0, u5 = 0;
  std::int32_t w[14] = {};

  std::vector<std::uint8_t> serialize() const;
  // base::Error "short read", "no terminator" or "utf8" on malformed bytes.
  static HspContextRecord deserialize(const std::vector<std::uint8_t>& bytes);
};

}  // namespace orvan::protscan
