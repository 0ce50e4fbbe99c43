// Variant rows (".vcf.gz") and mapping statistics (".mapstat") of assembled templates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orvan/refhits/assembly.hpp"

namespace orvan::refhits {

struct VcfSettings {
  double alpha = 0.05;         // significance level of base calls
  double support = 0.0;        // share for the filter and for skipping reference calls
  std::int32_t min_depth = 1;  // calls below it are lower case
  std::int32_t level = 1;      // 2 fills the FILTER column
  std::uint8_t gap_mode = 0;
  std::uint8_t support_rule = 0;  // 1: 90 % of depth, 2: `rule_share` of depth
  double rule_share = 0.0;        // 0: alpha serves
  bool gaps_as_n = false;         // a gap called at a base of the template is written "n"
  // When the gap wins without a majority the call takes a base instead. The mapping run's rows
  // look for it from N when no read shows an A, then C, G, T and N each taking it only with more
  // reads (N keeps a tie with C, G or T); the single-template run's take the first of A, C, G, T
  // and N with the most reads.
  bool base_from_n_without_a = true;
};

// The header; the sample column is named after the database (its last path component), or
// "spltDB" without one.
std::string vcf_header(const std::optional<std::string>& database);

// The p-value of a call statistic.
double vcf_p_value(double statistic);

// Appends the rows of one template: its columns walked from column 0 along their chain.
void append_vcf_rows(std::string& out, const std::string& name, const assembly::TemplateAssembly& assembled,
                     const VcfSettings& settings, std::uint32_t length, const assembly::AssemblyColumns& columns);

// The statistics header; `date` as "%Y-%m-%d".
std::string mapstat_header(const std::string& database, std::uint64_t fragment_count, const std::string& command_line,
                           const std::string& date);

struct TemplateCounts {
  std::uint64_t reads = 0, fragments = 0;  // from template assignment
};

// One statistics row of an assembled template; `template_words` is its packed sequence.
void append_mapstat_row(std::string& out, const std::string& name, const TemplateCounts& counts,
                        const assembly::TemplateAssembly& assembled, const assembly::AssemblyColumns& columns,
                        const std::uint64_t* template_words, std::uint32_t length);
// The row of a template that was not assembled, and the all-zero row.
void append_mapstat_rejected_row(std::string& out, const std::string& name, const TemplateCounts& counts,
                                 const assembly::TemplateAssembly& assembled);
void append_mapstat_zero_row(std::string& out, const std::string& name);

}  // namespace orvan::refhits
