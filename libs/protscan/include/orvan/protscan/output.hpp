// Report writers of the protein search. Each returns one piece of text; the search run writes
// the pieces whole and in order.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "orvan/protscan/dp.hpp"

namespace orvan::protscan {

enum class OutputFormatKind : std::int32_t {
  Pairwise = 0,
  Xml = 5,
  Tabular = 6,
  Psa = 100,
  Sam = 101,
  Taxonomy = 102,
  Paf = 103,
  Json = 104,
};
// base::Error "Invalid output format code: <code>" for a code not in the list.
OutputFormatKind output_format_from_code(std::int32_t code);

// ---- tabular and pairwise
struct TabularLineInput {
  const Hsp& hsp;
  std::string_view qseqid, sseqid;
};
std::string format_default_line(const TabularLineInput& in);
std::string format_pairwise_header();
std::string format_query_intro(std::string_view title, std::size_t length);
std::string format_pairwise(const Hsp& hsp, std::string_view query_title, std::string_view subject_title,
                            std::size_t subject_length);
std::string format_alignment_block_with_matrix(const Hsp& hsp, Residues query, Residues subject, std::size_t width,
                                               const ScoreMatrix* matrix);
std::string format_alignment_block(const Hsp& hsp, Residues query, Residues subject, std::size_t width);

// ---- XML
struct XmlHeaderInfo {
  std::string program, version, database, query_def;
  std::uint64_t query_length = 0;
  std::string matrix;
  double expect = 0;
  std::int32_t gap_open = 0, gap_extend = 0;
};
std::string xml_header(const XmlHeaderInfo& info);
std::string xml_query_intro(std::uint64_t query_index, std::string_view title, std::size_t length);
std::string xml_hit_open(std::size_t hit_index, std::uint32_t ordinal, std::string_view subject_title,
                         std::size_t subject_length, bool blord_format);
std::string xml_hsp(const Hsp& hsp, std::size_t hsp_index, Residues query, Residues subject, const ScoreMatrix& matrix);
std::string xml_query_epilog(std::uint64_t db_sequences, std::uint64_t db_letters, double kappa, double lambda);
inline constexpr std::string_view kXmlEnd = "</LsearchOutput_iterations>\n</LsearchOutput>";
std::string xml_title(std::string_view title, bool all_titles, std::string_view separator);
// Position and length of the earliest title separator (U+0001 or " >").
std::optional<std::pair<std::size_t, std::size_t>> split_titles(std::string_view text);
std::string xml_escape(std::string_view text);
std::string xml_accession(std::string_view identifier);
std::string c_g6(double x);
std::string c_exp(double x, int decimals);
std::string format_e_protscan(double x);
std::string format_double_protscan(double x);

// ---- JSON, SAM, PAF, taxonomy
std::string json_escape(std::string_view text);
std::string format_json(const Hsp& hsp, std::string_view qseqid, std::string_view sseqid);
std::string sam_header();
std::string sam_cigar(const Hsp& hsp);
std::string format_sam(const Hsp& hsp, std::string_view qseqid, std::string_view sseqid, std::uint16_t flag);
std::string format_paf(const Hsp& hsp, std::string_view qseqid, std::size_t query_length, std::string_view sseqid,
                       std::size_t subject_length);
std::string format_taxon(const Hsp& hsp, std::string_view qseqid, std::int32_t taxon);

// The residue letter of a code ("X" above 25).
char residue_letter(std::int8_t code);

}  // namespace orvan::protscan
