// The scan's per-target and per-domain tables, their headers and closing block, and the
// statistics summary that ends each query section of the report.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvan/profile/hits.hpp"
#include "orvan/profile/pipeline.hpp"

namespace orvan::profile {

struct TableWidths {
  std::size_t target = 20, target_acc = 10, query = 20, query_acc = 10;
};

// Widths for one query's rows: the longest target name (at least 20), the longest accession
// (10 when none, at least 10), the query name (at least 20) and its accession (at least 10),
// counting only the hits that were reportable when found.
TableWidths table_widths(const TopHits& th, const std::string& query_name,
                         const std::optional<std::string>& query_accession = {});

void write_tblout_header(std::string& out, const TableWidths& w);
void write_domtblout_header(std::string& out, const TableWidths& w);
// One row per reported hit, in sorted order.
void write_tblout_rows(std::string& out, const TopHits& th, const std::string& query_name, const TableWidths& w,
                       const std::string& query_accession = "-");
// One row per reported domain of every reported hit.
void write_domtblout_rows(std::string& out, const TopHits& th, const std::string& query_name, int L,
                          const TableWidths& w);
// The same when the targets are sequences and the query a model: the target length column
// is the sequence's, the query length the model's.
void write_model_domtblout_rows(std::string& out, const TopHits& th, const std::string& model_name,
                                const std::string& model_accession, int model_length, const TableWidths& w);

struct ScanStats {
  int L = 0;
  std::uint64_t models = 0;
  std::uint64_t nodes = 0;
  std::uint64_t past_msv = 0, past_bias = 0, past_vit = 0, past_fwd = 0;
  std::uint64_t reported = 0;
  double f1 = 0.02, f2 = 1e-3, f3 = 1e-5;
  std::optional<double> z, domz;
};
void write_pipeline_stats(std::string& out, const ScanStats& s);
// The four "Passed ... filter:" lines: the label left-aligned in `label_width` columns, the
// count right-aligned in `count_width`, its share of n and the expected count (MSV and bias
// against f1, Viterbi f2, Forward f3).
void write_filter_passes(std::string& out, int label_width, int count_width, const std::array<std::uint64_t, 4>& passed,
                         double n, double f1, double f2, double f3);
// The two search-space lines (as set, or the number of targets and of reported targets) and
// the fixed timing lines that close a statistics block.
void write_search_spaces(std::string& out, std::optional<double> z, double targets, std::optional<double> domz,
                         double reported);

// "#", program, version, mode, files, the running program's arguments, folder, date, "[ok]".
void write_table_trailer(std::string& out, const std::string& query_file, const std::string& target_file,
                         const std::vector<std::string>& arguments, const std::optional<std::string>& current_dir);

}  // namespace orvan::profile
