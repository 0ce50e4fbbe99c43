// The search side of the local-search method: report and FASTA readers, hit records and
// their assembly per gene, and the number notation of the run's texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/mutscan/ordered_map.hpp"

namespace orvan::base {
enum class Compression;  // orvan/base/stream.hpp
}

namespace orvan::mutscan {

// Shortest round-trip digits; exponent form below 1e-4 and from 1e16; ".0" on integers.
std::string float_repr(double value);

struct ReportPair {
  std::string query_text, subject_text, match_text;
  double evalue = 0.0, bit_score = 0.0;
  std::uint32_t query_from = 0, query_to = 0, hit_from = 0, hit_to = 0, identity = 0, align_len = 0, gaps = 0;
};
struct ReportHit {
  std::string hit_id, hit_def;
  std::uint32_t hit_len = 0;
  std::vector<ReportPair> pairs;
};
struct ReportQuery {
  std::string query_id, query_def;
  std::uint32_t query_len = 0;
  std::vector<ReportHit> hits;
};
struct FastaRecord {
  std::string name, sequence;
};

// The bytes of a whole (uncompressed) file, read once through the shared opener (a device is
// refused by name). Throws base::Error whose message is the reason alone: the system's text of the
// failed open or read ("Is a directory" for a folder), or the refusal; callers add the path.
std::string read_whole_file(const std::filesystem::path& path);
// Throws base::Error "XML mal formé : ..." on a malformed report.
std::vector<ReportQuery> read_search_report(std::string_view text);
// Throws base::Error "lecture de <path>: <cause>".
std::vector<FastaRecord> read_fasta_records(const std::filesystem::path& path);
// Why bytes read as text are none: their compression when they begin as a compressed stream
// (mutscan reads its files uncompressed: compressed_reason), else "texte UTF-8 invalide".
std::string not_text_reason(std::string_view bytes);
std::string compressed_reason(base::Compression compression);
std::string reverse_complement(std::string_view text);

struct GeneHit {
  std::string subject_name;
  std::string contig_name;
  std::string hit_key;
  std::string query_aligned;
  std::string match_line;
  std::string subject_aligned;
  std::uint32_t query_start = 0, query_end = 0;
  std::uint32_t subject_start = 0, subject_end = 0;
  std::uint32_t subject_length = 0;
  std::uint32_t alignment_length = 0;
  std::uint32_t gaps = 0;
  double evalue = 0.0, bit_score = 0.0;
  double percent_identity = 0.0, coverage = 0.0, percent_coverage = 0.0, score = 0.0;
  bool reverse_strand = false;
  std::optional<std::uint32_t> combined_length;
};

using HitMap = OrderedMap<std::string, GeneHit>;
using TextMap = OrderedMap<std::string, std::string>;

struct SearchResults {
  OrderedMap<std::string, HitMap> hits;
  OrderedMap<std::string, TextMap> query_alignments, match_alignments, subject_alignments;
};

// Split groups: reference name to the ordered keys of its pieces.
using SplitGroups = OrderedMap<std::string, std::vector<std::string>>;

GeneHit hit_from_pair(const ReportQuery& query, const ReportHit& hit, const ReportPair& pair);
void assemble_gene_hits(const std::vector<ReportQuery>& queries, bool coverage_cutoff, std::int64_t overlap_allowance,
                        HitMap& retained, SplitGroups& groups);
// Drops the hits below `min_cov`; returns the keys kept, in order.
std::vector<std::string> apply_coverage(HitMap& retained, SplitGroups& groups, double min_cov);

struct CollectRequest {
  std::filesystem::path input_path;
  std::vector<std::string> genes;
  std::filesystem::path db_path;
  std::filesystem::path out_path;
  double min_cov = 0.01;
  double identity_threshold = 0.9;
  std::int64_t overlap_allowance = 0;
  bool coverage_cutoff = false;
};

SearchResults collect_gene_hits(const CollectRequest& request);

}  // namespace orvan::mutscan
