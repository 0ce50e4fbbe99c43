#pragma once

// Modules of outside tools' outputs (the second half of group K): each holds the shared module
// state and its own per-sample records, and registers at start-up in the group's fixed order.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reportfold/modules/registry.hpp"
#include "reportfold/modules/tool_text.hpp"

namespace orvan::reportfold::core {
class Regex;
}  // namespace orvan::reportfold::core

namespace orvan::reportfold::modules {

// The shape every module of the group shares: `base`, then its own data.
template <class Derived>
class GroupK2Module : public ReportfoldModule {
 public:
  explicit GroupK2Module(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

// Every match of `pattern` in the text: the key made from group 1, group 2 as a float (null when
// too large to hold); a group 2 that does not read is skipped, a later match of a key replaces the
// earlier value.
void matched_floats(std::string_view text, const core::Regex& pattern,
                    const std::function<std::string(const std::string&)>& key, Json& record);
// Columns cut at each tab and at each run of three or more spaces (one or two spaces stay inside
// a column; two tabs give an empty column between them).
std::vector<std::string_view> split_wide_columns(std::string_view line);

class PercolatorModule : public GroupK2Module<PercolatorModule> {
 public:
  static constexpr std::string_view kId = "percolator";
  PercolatorModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class PhantompeakqualtoolsModule : public GroupK2Module<PhantompeakqualtoolsModule> {
 public:
  static constexpr std::string_view kId = "phantompeakqualtools";
  PhantompeakqualtoolsModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class VgModule : public GroupK2Module<VgModule> {
 public:
  static constexpr std::string_view kId = "vg";
  VgModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class BaktaModule : public GroupK2Module<BaktaModule> {
 public:
  static constexpr std::string_view kId = "bakta";
  BaktaModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class CheckmModule : public GroupK2Module<CheckmModule> {
 public:
  static constexpr std::string_view kId = "checkm";
  CheckmModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData samples;
};

class TruvariModule : public GroupK2Module<TruvariModule> {
 public:
  static constexpr std::string_view kId = "truvari";
  TruvariModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class MirtraceModule : public GroupK2Module<MirtraceModule> {
 public:
  static constexpr std::string_view kId = "mirtrace";
  MirtraceModule();
  std::optional<std::string> run() override;
  void parse_summary(const Json& f);
  // A table whose header line starts with `header`: one record per sample column.
  void parse_table(const Json& f, std::string_view header, SampleData& into, const std::string& duplicate);
  SampleData summary;
  SampleData length;
  SampleData contamination;
  SampleData complexity;
};

class RibotishModule : public GroupK2Module<RibotishModule> {
 public:
  static constexpr std::string_view kId = "ribotish";
  RibotishModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class SargassoModule : public GroupK2Module<SargassoModule> {
 public:
  static constexpr std::string_view kId = "sargasso";
  SargassoModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class RibowaltzModule : public GroupK2Module<RibowaltzModule> {
 public:
  static constexpr std::string_view kId = "ribowaltz";
  RibowaltzModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class SeqycleanModule : public GroupK2Module<SeqycleanModule> {
 public:
  static constexpr std::string_view kId = "seqyclean";
  SeqycleanModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

std::unique_ptr<ReportfoldModule> create_percolator();
std::unique_ptr<ReportfoldModule> create_phantompeakqualtools();
std::unique_ptr<ReportfoldModule> create_vg();
std::unique_ptr<ReportfoldModule> create_bakta();
std::unique_ptr<ReportfoldModule> create_checkm();
std::unique_ptr<ReportfoldModule> create_truvari();
std::unique_ptr<ReportfoldModule> create_mirtrace();
std::unique_ptr<ReportfoldModule> create_ribotish();
std::unique_ptr<ReportfoldModule> create_sargasso();
std::unique_ptr<ReportfoldModule> create_ribowaltz();
std::unique_ptr<ReportfoldModule> create_seqyclean();

}  // namespace orvan::reportfold::modules
