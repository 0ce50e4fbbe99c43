// The search's nine-column tabular report as the allele caller reads it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace orvan::seqtyper {

struct LsearchTabHit {
  std::string sseqid;
  std::uint32_t slen = 0;
  std::uint32_t length = 0;
  std::uint32_t nident = 0;
  std::string qseqid;
  std::uint32_t qstart = 0;
  std::uint32_t qend = 0;
  std::string qseq;
  std::string sstrand;

  // (scheme, locus, allele) of the subject name.
  std::optional<std::tuple<std::string, std::string, std::string>> parse_sseqid() const;
};

struct SseqidBounds {
  std::size_t scheme_end, locus_start, locus_end, allele_start, allele_end;
};

std::optional<SseqidBounds> scan_sseqid(std::string_view text);
std::optional<LsearchTabHit> parse_line(std::string_view line);
std::vector<LsearchTabHit> parse_lsearch_tab_str(std::string_view text);
std::vector<LsearchTabHit> parse_lsearch_tab(const std::filesystem::path& path);

}  // namespace orvan::seqtyper
