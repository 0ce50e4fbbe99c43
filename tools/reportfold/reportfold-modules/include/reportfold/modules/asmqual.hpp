#pragma once

// The module of the assembly-quality program's report table (report.tsv): one column per assembly.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/registry.hpp"

namespace orvan::reportfold::modules {

// The assembly (sample) names of a report table's header: every field cleaned, the first being
// the name column's header.
std::vector<std::string> asmqual_header_names(std::string_view first_line, const BaseReportfoldModule& module,
                                              const Json& f);

// One figure of the table: a whole number, a number with a fraction, or the unaligned contigs'
// "N + M part" as written; nothing for anything else.
std::optional<Json> asmqual_value(std::string_view field);

class AsmqualModule : public ReportfoldModule {
 public:
  AsmqualModule();
  std::string_view name() const override { return "asmqual"; }
  std::optional<std::string> run() override;
  BaseReportfoldModule into_base() && override { return std::move(base); }
  void parse_asmqual_log(const Json& f);

  BaseReportfoldModule base;
  Json data = Json::object();  // assembly -> measure -> value
};

std::unique_ptr<ReportfoldModule> create_asmqual();

}  // namespace orvan::reportfold::modules
