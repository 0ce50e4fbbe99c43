// The search result XML report read into plain records: one per query, its subject hits and
// their HSPs. A one-pass scanner for that report shape: lenient, never fails on markup inside a
// complete report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::cardmatch {

struct LsearchHsp {
  double bit_score = 0.0;
  double evalue = 0.0;
  std::uint64_t identity = 0;
  std::uint64_t align_len = 0;
  std::int64_t query_from = 0;
  std::int64_t query_to = 0;
  std::int64_t hit_from = 0;
  std::int64_t hit_to = 0;
  // Read only to check the record: no model uses them.
  std::uint64_t positive = 0;
  std::uint64_t gaps = 0;
  std::int64_t query_frame = 0;
  std::int64_t hit_frame = 0;
  std::string qseq;
  std::string hseq;
  std::string midline;
};

struct LsearchAlignment {
  std::string hit_id;
  std::string hit_def;
  std::string hit_accession;
  std::uint64_t hit_len = 0;
  std::vector<LsearchHsp> hsps;
  std::string title() const { return hit_id + " " + hit_def; }
};

struct LsearchRecord {
  std::string query_id;
  std::string query_def;
  std::uint64_t query_len = 0;
  std::vector<LsearchAlignment> alignments;
};

// Reads the file (UTF-8); an unreadable or non-UTF-8 file, one that does not end with the
// report's closing element (a report cut short, an empty file), or one holding an HSP that no
// search writes (more identities, positives or gaps than columns, aligned texts not as long as
// the alignment, positions outside the query or the subject, or running backwards on a strand
// read forwards) throws with "lecture de <path>".
// With `threads` above 1 a large report is scanned in pieces side by side; the records are the
// same.
std::vector<LsearchRecord> parse_lsearch_xml(const std::filesystem::path& path, std::uint32_t threads = 1);
std::vector<LsearchRecord> parse_lsearch_xml_string(std::string_view text, std::uint32_t threads = 1);
// Trimmed text as a signed 64-bit integer, 0 when it is not one.
std::int64_t parse_i64(std::string_view text);

}  // namespace orvan::cardmatch
