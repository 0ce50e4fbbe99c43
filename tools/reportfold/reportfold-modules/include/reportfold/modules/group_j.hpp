#pragma once

// Modules of outside tools' outputs (group J): each holds the shared module state and its own
// per-sample records, and registers at start-up in the group's fixed order.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
class GroupJModule : public ReportfoldModule {
 public:
  explicit GroupJModule(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

// Each found file's record, made from its whole text by `parse`, stored under the sample named
// after the file's folder (replacing an earlier one, with the duplicate message when `log` is
// given, and not told as a replacement: the logs these modules read give one sample per folder by
// design) and the file made a data source; a file giving no entry adds nothing.
void read_folder_texts(BaseReportfoldModule& base, const std::string& sp_key, SampleData& samples,
                       const std::function<Json(std::string_view text)>& parse, const ModuleLog* log = nullptr);
// A line that starts with one of the labels: the rest, trimmed, as a plain integer under the
// label's key; anything else leaves the record as it was.
struct CountLabel {
  std::string_view label;
  const char* key;
};
void labelled_count(std::string_view line, const std::vector<CountLabel>& labels, Json& record);
// Every match of `pattern` in the text: the key made from group 1, group 2 as an integer (0 when
// it does not read); a later match of a key replaces the earlier value.
void matched_counts(std::string_view text, const core::Regex& pattern,
                    const std::function<std::string(const std::string&)>& key, Json& record);
// A statistic's name as a key: trimmed, lower-cased, every blank an underscore ("Total runs" gives
// "total_runs").
std::string statistic_key(std::string_view name);
// The text with every blank an underscore.
std::string underscored(std::string_view text);
// A line of exactly one colon whose right side, trimmed, reads as a float: stored under the left
// side's statistic key (0 when not finite); anything else leaves the record as it was.
void colon_number_line(std::string_view line, Json& record);
// The integer stored under the key plus `add` (a missing or non-integer value counts as 0).
void add_to_count(Json& record, const std::string& key, std::int64_t add);

class MgikitModule : public GroupJModule<MgikitModule> {
 public:
  static constexpr std::string_view kId = "mgikit";
  MgikitModule();
  std::optional<std::string> run() override;
  void general_stats() const;
  // The lane a per-lane file belongs to, from the dot-separated parts of its name.
  static std::string lane_id(std::string_view fn);
  SampleData general_data;
  SampleData lane_stats;
  SampleData sample_read_totals;
  SampleData lane_summary;
  std::unordered_map<std::string, SampleData> lane_sample_reads;
  SampleData undetermined_barcodes;
  SampleData ambiguous_barcodes;

 private:
  void parse_sample_stats(const Json& f);
  void parse_general_info(const Json& f);
  void parse_sample_reads(const Json& f);
};

class InteropModule : public GroupJModule<InteropModule> {
 public:
  static constexpr std::string_view kId = "interop";
  InteropModule();
  std::optional<std::string> run() override;
  static Json parse_value(std::string_view text);
  // A file's record {"summary", "details"} with the version its header line gives.
  static Json parse_run_summary(std::string_view text, std::optional<std::string>& version);
  static Json parse_index_summary(std::string_view text, std::optional<std::string>& version);
  SampleData run_summaries;
  SampleData index_summaries;
};

class BcftoolsModule : public GroupJModule<BcftoolsModule> {
 public:
  static constexpr std::string_view kId = "bcftools";
  BcftoolsModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData samples;
};

class KestruneCliModule : public GroupJModule<KestruneCliModule> {
 public:
  static constexpr std::string_view kId = "kestrune_cli";
  KestruneCliModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class BamtoolsModule : public GroupJModule<BamtoolsModule> {
 public:
  static constexpr std::string_view kId = "bamtools";
  BamtoolsModule();
  std::optional<std::string> run() override;
  static Json parse_stats(std::string_view text);
  SampleData samples;
};

class IvarModule : public GroupJModule<IvarModule> {
 public:
  static constexpr std::string_view kId = "ivar";
  IvarModule();
  std::optional<std::string> run() override;
  SampleData summaries;
  SampleData primers;
};

class GffcompareModule : public GroupJModule<GffcompareModule> {
 public:
  static constexpr std::string_view kId = "gffcompare";
  GffcompareModule();
  std::optional<std::string> run() override;
  // Every run of ASCII digits of the line that fits a signed 64-bit integer, in order.
  static std::vector<std::int64_t> integer_list(std::string_view line);
  SampleData samples;
};

class RibodetectorModule : public GroupJModule<RibodetectorModule> {
 public:
  static constexpr std::string_view kId = "ribodetector";
  RibodetectorModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class XengsortModule : public GroupJModule<XengsortModule> {
 public:
  static constexpr std::string_view kId = "xengsort";
  XengsortModule();
  std::optional<std::string> run() override;
  SampleData data;
};

class UmitoolsModule : public GroupJModule<UmitoolsModule> {
 public:
  static constexpr std::string_view kId = "umitools";
  UmitoolsModule();
  std::optional<std::string> run() override;
  SampleData data;
};

class WhatshapModule : public GroupJModule<WhatshapModule> {
 public:
  static constexpr std::string_view kId = "whatshap";
  WhatshapModule();
  std::optional<std::string> run() override;
  SampleData data;
};

class Cells2statsModule : public GroupJModule<Cells2statsModule> {
 public:
  static constexpr std::string_view kId = "cells2stats";
  Cells2statsModule();
  std::optional<std::string> run() override;
  SampleData data;
  std::unordered_set<std::string> run_names;
};

std::unique_ptr<ReportfoldModule> create_mgikit();
std::unique_ptr<ReportfoldModule> create_interop();
std::unique_ptr<ReportfoldModule> create_bcftools();
std::unique_ptr<ReportfoldModule> create_kestrune_cli();
std::unique_ptr<ReportfoldModule> create_bamtools();
std::unique_ptr<ReportfoldModule> create_ivar();
std::unique_ptr<ReportfoldModule> create_gffcompare();
std::unique_ptr<ReportfoldModule> create_ribodetector();
std::unique_ptr<ReportfoldModule> create_xengsort();
std::unique_ptr<ReportfoldModule> create_umitools();
std::unique_ptr<ReportfoldModule> create_whatshap();
std::unique_ptr<ReportfoldModule> create_cells2stats();

}  // namespace orvan::reportfold::modules
