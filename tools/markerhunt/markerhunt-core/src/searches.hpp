// The in-process searches: sequence searches read back as hit records or raw lines, and the
// profile search read back as profile hits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "prefilter.hpp"

namespace orvan::markerhunt {

enum class SearchKind : std::uint8_t { Lsearchp = 0, Lsearchn = 1, Lsearchx = 2 };
const char* kind_text(SearchKind kind);

struct LsearchHit {
  std::string qseqid, sseqid, stitle;
  double pident = 0;
  std::int32_t length = 0, mismatch = 0, gapopen = 0, qstart = 0, qend = 0, sstart = 0, send = 0;
  double evalue = 0, bitscore = 0;
  std::int32_t qlen = 0, slen = 0;
  SearchKind program = SearchKind::Lsearchp;
};

struct ProfileHit {
  std::string target_name, query_name;
  double evalue = 0, score = 0, bias = 0;
  // The score of the best domain (the table's "best 1 domain" score); the full score when the
  // table does not give it.
  std::optional<double> domain_score;
};

namespace lsearch {

std::vector<LsearchHit> run(SearchKind program, const std::filesystem::path& query,
                            const std::filesystem::path& database, unsigned threads);
std::vector<std::string> run_raw(SearchKind program, const std::filesystem::path& query,
                                 const std::filesystem::path& database, unsigned threads, double evalue,
                                 const std::optional<FrameSelection>& restriction);
// The report parsers, apart for the tests.
std::vector<LsearchHit> parse_hits(const std::string& text, SearchKind program);
std::vector<std::string> split_lines(const std::string& text);

}  // namespace lsearch

namespace hmm {

std::vector<ProfileHit> run_profsearch(const std::filesystem::path& proteins, const std::filesystem::path& library,
                                       unsigned threads);
std::vector<ProfileHit> parse_profile_table(const std::string& text);

}  // namespace hmm
}  // namespace orvan::markerhunt
