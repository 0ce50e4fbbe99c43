#pragma once

// Modules of outside tools' outputs (group H): each holds the shared module state and its own
// per-sample records, and registers at start-up in the group's fixed order.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "reportfold/modules/registry.hpp"
#include "reportfold/modules/tool_text.hpp"

namespace orvan::reportfold::modules {

// An object's member as a float when it is a JSON number; 0 when absent or anything else.
double number_or_zero(const Json& object, const char* key);

// The shape every module of the group shares: `base`, then its own records.
template <class Derived>
class GroupHModule : public ReportfoldModule {
 public:
  explicit GroupHModule(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

class HifiTrimmerModule : public GroupHModule<HifiTrimmerModule> {
 public:
  static constexpr std::string_view kId = "hifi_trimmer";
  HifiTrimmerModule();
  std::optional<std::string> run() override;
  // The share of `total_key` (else `processed_key`) that `removed_key` leaves, as `pct_key`.
  void add_kept_pct(const std::string& s_name, Json& record, const char* total_key, const char* processed_key,
                    const char* removed_key, const char* pct_key) const;
  SampleData sample_values;
};

class Hisat2Module : public GroupHModule<Hisat2Module> {
 public:
  static constexpr std::string_view kId = "hisat2";
  Hisat2Module();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData hisat2_data;
};

class PbmarkdupModule : public GroupHModule<PbmarkdupModule> {
 public:
  static constexpr std::string_view kId = "pbmarkdup";
  PbmarkdupModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class DamageprofilerModule : public GroupHModule<DamageprofilerModule> {
 public:
  static constexpr std::string_view kId = "damageprofiler";
  DamageprofilerModule();
  std::optional<std::string> run() override;
  void general_stats() const;
  SampleData damageprofiler_data;
};

class NonpareilModule : public GroupHModule<NonpareilModule> {
 public:
  static constexpr std::string_view kId = "nonpareil";
  NonpareilModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData samples;
};

class MosaicatcherModule : public GroupHModule<MosaicatcherModule> {
 public:
  static constexpr std::string_view kId = "mosaicatcher";
  MosaicatcherModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData cells;  // cell name -> its statistics
};

class PangolinModule : public GroupHModule<PangolinModule> {
 public:
  static constexpr std::string_view kId = "pangolin";
  PangolinModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData samples;
};

class PychopperModule : public GroupHModule<PychopperModule> {
 public:
  static constexpr std::string_view kId = "pychopper";
  PychopperModule();
  std::optional<std::string> run() override;
  SampleData samples;  // folder -> metric -> value
};

class LibrarianModule : public GroupHModule<LibrarianModule> {
 public:
  static constexpr std::string_view kId = "librarian";
  LibrarianModule();
  std::optional<std::string> run() override;
  SampleData librarian_data;
};

class VepModule : public GroupHModule<VepModule> {
 public:
  static constexpr std::string_view kId = "vep";
  VepModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

std::unique_ptr<ReportfoldModule> create_hifi_trimmer();
std::unique_ptr<ReportfoldModule> create_hisat2();
std::unique_ptr<ReportfoldModule> create_pbmarkdup();
std::unique_ptr<ReportfoldModule> create_damageprofiler();
std::unique_ptr<ReportfoldModule> create_nonpareil();
std::unique_ptr<ReportfoldModule> create_mosaicatcher();
std::unique_ptr<ReportfoldModule> create_pangolin();
std::unique_ptr<ReportfoldModule> create_pychopper();
std::unique_ptr<ReportfoldModule> create_librarian();
std::unique_ptr<ReportfoldModule> create_vep();

}  // namespace orvan::reportfold::modules
