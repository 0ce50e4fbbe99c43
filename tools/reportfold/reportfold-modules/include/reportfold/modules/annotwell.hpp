#pragma once

// The module of the genome annotation program's summary texts (S.txt): the organism, the contig
// and base counts and the count of each feature type.

#include <optional>
#include <string>
#include <string_view>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/registry.hpp"

namespace orvan::reportfold::modules {

// "key: value" lines into key -> value (counts as numbers, the organism as text); nothing when
// a line is not of that form or the text has no contig count.
std::optional<Json> parse_annotwell_summary(std::string_view text);

class AnnotwellModule : public ReportfoldModule {
 public:
  AnnotwellModule();
  std::string_view name() const override { return "annotwell"; }
  std::optional<std::string> run() override;
  BaseReportfoldModule into_base() && override { return std::move(base); }

  BaseReportfoldModule base;
  Json summaries = Json::object();  // sample -> summary
};

std::unique_ptr<ReportfoldModule> create_annotwell();

}  // namespace orvan::reportfold::modules
