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
  // The first number of the HSP whose text is none of its kind (element, text and kind), read as
  // 0 above; empty when every one parsed.
  std::string unreadable;
};

struct LsearchAlignment {
  std::string hit_id;
  std::string hit_def;
  std::string hit_accession;
  std::uint64_t hit_len = 0;
  std::vector<LsearchHsp> hsps;
  std::string unreadable;  // as in LsearchHsp, for Hit_len
  std::string title() const { return hit_id + " " + hit_def; }
};

struct LsearchRecord {
  std::string query_id;
  std::string query_def;
  std::uint64_t query_len = 0;
  std::vector<LsearchAlignment> alignments;
  std::string unreadable;  // as in LsearchHsp, for Iteration_query-len
};

// Reads the file (UTF-8); an unreadable or non-UTF-8 file (a compressed one named as such), one
// that does not end with the report's closing element (a report cut short, an empty file), or one
// holding a number or an HSP that no search writes throws with "lecture de <path>": a length,
// count, position or frame that is no integer of its kind, a bit score or e-value that is no
// number, negative or not finite, a frame outside -3..3 or not 0 on a side the search does not
// translate, more identities, positives or gaps than columns, aligned texts not as long as the
// alignment or whose columns disagree (a midline letter not that of both texts), positions outside the query or the
// subject, or running backwards on a strand read forwards. The message names the query, the
// subject, the HSP and the element.
// With `threads` above 1 a large report is scanned in pieces side by side; the records are the
// same.
std::vector<LsearchRecord> parse_lsearch_xml(const std::filesystem::path& path, std::uint32_t threads = 1);
std::vector<LsearchRecord> parse_lsearch_xml_string(std::string_view text, std::uint32_t threads = 1);
// Trimmed text as a signed 64-bit integer, 0 when it is not one.
std::int64_t parse_i64(std::string_view text);

}  // namespace orvan::cardmatch
