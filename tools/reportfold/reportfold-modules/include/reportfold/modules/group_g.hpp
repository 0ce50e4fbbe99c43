#pragma once

// Modules of outside tools' outputs (group G): each holds the shared module state and its own
// per-sample tables, and registers at start-up in the group's fixed order.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "reportfold/modules/registry.hpp"
#include "reportfold/modules/tool_text.hpp"

namespace orvan::reportfold::modules {

// The shape every module of the group shares: `base`, then its own tables.
template <class Derived>
class GroupGModule : public ReportfoldModule {
 public:
  explicit GroupGModule(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

class StarModule : public GroupGModule<StarModule> {
 public:
  static constexpr std::string_view kId = "star";
  StarModule();
  std::optional<std::string> run() override;
  void parse_alignment_summary(const Json& f);
  void parse_gene_counts(const Json& f);
  SampleData alignment;
  SampleData unstranded;
  SampleData first_strand;
  SampleData second_strand;

 private:
  void add_general_stats() const;
  void add_alignment_section();
};

std::unique_ptr<ReportfoldModule> create_star();

}  // namespace orvan::reportfold::modules
