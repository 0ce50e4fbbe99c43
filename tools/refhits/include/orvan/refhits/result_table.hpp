// The result table of a mapping run (".res") and the formats shared by the per-template
// outputs: template statistics and acceptance, table rows, tab-separated rows, SAM and XML
// pieces, number formats and the single-template fragment stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan::refhits {

inline constexpr const char* kResultHeader =
    "#Template\tScore\tExpected\tTemplate_length\tTemplate_Identity\tTemplate_Coverage\tQuery_Identity\t"
    "Query_Coverage\tDepth\tq_value\tp_value\n";

// One decimal in the mantissa, signed exponent of at least two digits: 0.05 gives "5.0e-02".
std::string format_scientific(double x);
// `precision` decimals, the same exponent form, right-aligned in `width`.
std::string format_scientific_width(double x, int precision, int width);

// The significance of a template's score against the run's totals.
struct TemplateStatistics {
  double expected = 0;           // E
  std::uint64_t expected_u = 0;  // E as a whole number, clamped
  double q = 0;
  double p = 0;
};
TemplateStatistics template_statistics(std::uint64_t total_score, std::uint64_t total_length, std::uint64_t score,
                                       std::uint32_t length);

struct AcceptanceValues {
  double min_consensus_id = 1.0;
  double min_depth = 0.0;
  double p_value = 0.05;
  double min_relative_score = 0.5;
  bool both_thresholds = false;
  bool no_thresholds = false;
};
bool template_accepted(const AcceptanceValues& a, const TemplateStatistics& s, std::uint64_t score,
                       std::uint32_t length);

// What an assembly of a template amounts to.
struct AssemblyFigures {
  std::uint64_t identical = 0;
  std::uint64_t aligned = 0;
  std::uint64_t depth_sum = 0;
};

// The percentages and depth of a result row.
struct TemplateFigures {
  double template_identity = 0, template_coverage = 0, query_identity = 0, query_coverage = 0, depth = 0;
};
TemplateFigures template_figures(const AssemblyFigures& a, std::uint32_t length, bool mem_mode);
// Figures of a rejected template's row: no identity, infinite query coverage unless mem_mode.
TemplateFigures rejected_figures(std::uint64_t depth_sum, std::uint32_t length, bool mem_mode);
bool is_hit(const AcceptanceValues& a, const AssemblyFigures& asm_figures, const TemplateFigures& f,
            std::uint32_t length, bool split_db, bool mem_mode);

// Appends one row of the result table.
void append_result_row(std::string& out, const std::string& name, std::uint64_t score, const TemplateStatistics& s,
                       std::uint32_t length, const TemplateFigures& f);

// The tab-separated table: header of the selected columns and one row.
std::string tsv_header(std::int64_t tsv_flag);
struct TsvRow {
  const std::string* name = nullptr;
  AssemblyFigures assembly;
  std::uint32_t length = 0;
  std::uint64_t read_count = 0;  // from template assignment
  std::uint64_t reads = 0;       // aligned in the assembly
  std::uint64_t score = 0;
  double expected = 0, q = 0, p = 0;
  std::uint64_t vozarevo_score = 0;
};
// The two tables differ in two columns. The single-template run's gives the p-value as the
// shortest mantissa that reads back as the value (1e-26) and Query_Coverage as identical × 100 /
// aligned (the value of Query_Identity); the mapping run's gives the p-value six decimals
// (1.000000e-26) and Query_Coverage as 100 × length / aligned (0 with no identical position). Both
// sign the exponent and give it two digits at least.
enum class TsvTable { single_template, mapping_run };
std::string tsv_row(std::int64_t tsv_flag, const TsvRow& row, TsvTable table = TsvTable::single_template);

// SAM header lines; `command_line` may be absent.
std::string sam_header(const std::vector<std::string>& names, const std::vector<std::uint32_t>& lengths,
                       const std::optional<std::string>& command_line);

// XML report pieces. `seconds` is the time of the run since 1970.
std::string xml_run_header(const std::string& db, std::uint64_t query_length, const std::string& command_line,
                           std::int64_t seconds);
std::string xml_iteration_start(std::uint32_t template_number, const std::string& name, std::uint32_t length);
std::string xml_iteration_end(std::uint32_t templates, std::uint64_t db_length, std::uint32_t length,
                              std::uint64_t read_count, double p, double score, const std::string& consensus,
                              std::uint64_t aligned);
std::string xml_footer();

// One fragment of the single-template stream.
struct Mt1Fragment {
  std::string sequence, name;
  std::uint64_t number = 0;
  std::int32_t marker = 0;
  std::int32_t carried[4] = {};
  std::int32_t flag = 0;
};
struct Mt1Cursor {
  const std::uint8_t* data = nullptr;
  std::size_t end = 0;
  std::size_t pos = 0;
};
// The next fragment, or nothing at the end of the stream; throws on a cut or damaged record.
std::optional<Mt1Fragment> read_mt1_fragment(Mt1Cursor& cursor, std::uint64_t number);

}  // namespace orvan::refhits
