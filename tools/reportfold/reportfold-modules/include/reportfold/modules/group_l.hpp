#pragma once

// Modules of outside tools' outputs (group L): each holds the shared module state and its own
// per-sample records, and registers at start-up in the group's fixed order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reportfold/modules/registry.hpp"
#include "reportfold/modules/tool_text.hpp"

namespace orvan::reportfold::modules {

// The shape every module of the group shares: `base`, then its own data.
template <class Derived>
class GroupLModule : public ReportfoldModule {
 public:
  explicit GroupLModule(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

// The median as the group's tables take it: the element at n / 2 of the ascending values (the
// upper middle one for an even count, never an average); nothing for no value.
std::optional<double> upper_median(std::vector<double> values);
// A JSON number as is, a text read as a whole decimal float; nothing otherwise. Not finite: null.
std::optional<Json> number_or_text_float(const Json& value);

class Bowtie2Module : public GroupLModule<Bowtie2Module> {
 public:
  static constexpr std::string_view kId = "bowtie2";
  Bowtie2Module();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  void save_sample(const std::string& s_name, Json& record, const Json& f);
  void bowtie2_alignment_plot();
  SampleData sample_records;
  std::uint64_t single_end_blocks = 0;
  std::uint64_t paired_end_blocks = 0;
};

class SpacerangerModule : public GroupLModule<SpacerangerModule> {
 public:
  static constexpr std::string_view kId = "spaceranger";
  SpacerangerModule();
  std::optional<std::string> run() override;
  void parse_report(const Json& f);
  SampleData sample_records;
};

class SinceiModule : public GroupLModule<SinceiModule> {
 public:
  static constexpr std::string_view kId = "sincei";
  SinceiModule();
  std::optional<std::string> run() override;
  void parse_filter_tsv(const Json& f);
  void parse_count_tsv(const Json& f);
  SampleData filter_data;
  SampleData count_data;
};

class MtnucratioModule : public GroupLModule<MtnucratioModule> {
 public:
  static constexpr std::string_view kId = "mtnucratio";
  MtnucratioModule();
  std::optional<std::string> run() override;
  void parse_report(const Json& f);
  SampleData sample_metrics;
};

class VerifybamidModule : public GroupLModule<VerifybamidModule> {
 public:
  static constexpr std::string_view kId = "verifybamid";
  VerifybamidModule();
  std::optional<std::string> run() override;
  void parse_file(const Json& f);
  SampleData sample_values;
};

class MegahitModule : public GroupLModule<MegahitModule> {
 public:
  static constexpr std::string_view kId = "megahit";
  MegahitModule();
  std::optional<std::string> run() override;
  void parse_log(const Json& f, const std::string& s_name);
  // The sample names of the found files, in their order: each file's own, but for the logs
  // named "log" (the assembler's default) the run folder's; no name for two logs.
  std::vector<std::string> sample_names(const std::vector<Json>& files) const;
  SampleData samples;
};

class MapdamageModule : public GroupLModule<MapdamageModule> {
 public:
  static constexpr std::string_view kId = "mapdamage";
  MapdamageModule();
  std::optional<std::string> run() override;
  // The frequencies of a frequency table in file order; nothing when it holds none.
  static std::optional<std::vector<double>> parse_misincorporation(std::string_view text);
  void add_misinc_stats(const std::string& end, const std::string& substitution, const SampleData& data);
  void add_section_lendist(const std::string& strand, const std::string& anchor, const std::string& id);
  SampleData threepGtoAfreq_data;  // sample -> position index (text) -> G>A frequency from the 3' end
  SampleData fivepCtoTfreq_data;   // sample -> position index (text) -> C>T frequency from the 5' end
  SampleData lgdist_fw_data;       // sample -> read length (text) -> reads on the forward strand
  SampleData lgdist_rv_data;       // sample -> read length (text) -> reads on the reverse strand

 private:
  void parse_file(const Json& f);
};

class MethylqaModule : public GroupLModule<MethylqaModule> {
 public:
  static constexpr std::string_view kId = "methylqa";
  MethylqaModule();
  std::optional<std::string> run() override;
  void parse_report(const Json& f);
  SampleData sample_data;
  SampleData coverage_counts;  // sample -> fold coverage (text) -> count, from the report's histogram
  SampleData coverage_pct;     // sample -> fold coverage (text) -> percentage
};

class SambambaModule : public GroupLModule<SambambaModule> {
 public:
  static constexpr std::string_view kId = "sambamba";
  SambambaModule();
  std::optional<std::string> run() override;
  void parse_markdup(const Json& f);
  SampleData markdup_data;
};

class DeaconModule : public GroupLModule<DeaconModule> {
 public:
  static constexpr std::string_view kId = "deacon";
  DeaconModule();
  std::optional<std::string> run() override;
  void parse_summary(const Json& f);
  SampleData deacon_data;
};

class MirtopModule : public GroupLModule<MirtopModule> {
 public:
  static constexpr std::string_view kId = "mirtop";
  MirtopModule();
  std::optional<std::string> run() override;
  void parse_stats(const Json& f);
  SampleData mirtop_data;
};

class BuscoModule : public GroupLModule<BuscoModule> {
 public:
  static constexpr std::string_view kId = "busco";
  BuscoModule();
  std::optional<std::string> run() override;
  SampleData busco_data;
};

class TrimGaloreModule : public GroupLModule<TrimGaloreModule> {
 public:
  static constexpr std::string_view kId = "trim_galore";
  TrimGaloreModule();
  std::optional<std::string> run() override;
  SampleData trim_galore_data;
};

std::unique_ptr<ReportfoldModule> create_methylqa();
std::unique_ptr<ReportfoldModule> create_sambamba();
std::unique_ptr<ReportfoldModule> create_deacon();
std::unique_ptr<ReportfoldModule> create_verifybamid();
std::unique_ptr<ReportfoldModule> create_megahit();
std::unique_ptr<ReportfoldModule> create_mapdamage();
std::unique_ptr<ReportfoldModule> create_bowtie2();
std::unique_ptr<ReportfoldModule> create_spaceranger();
std::unique_ptr<ReportfoldModule> create_sincei();
std::unique_ptr<ReportfoldModule> create_mtnucratio();
std::unique_ptr<ReportfoldModule> create_mirtop();
std::unique_ptr<ReportfoldModule> create_busco();
std::unique_ptr<ReportfoldModule> create_trim_galore();

}  // namespace orvan::reportfold::modules
