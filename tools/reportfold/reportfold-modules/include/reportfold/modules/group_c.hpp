#pragma once

// Modules of outside tools' outputs (group C): each holds the shared module state and its own
// per-sample records, and registers at start-up in the group's fixed order.

#include <cstdint>
#include <functional>
#include <map>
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

namespace orvan::reportfold::modules {

// The shape every module of the group shares: `base`, then its own data.
template <class Derived>
class GroupCModule : public ReportfoldModule {
 public:
  explicit GroupCModule(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

// Sums of the tools' counts: held at the signed 64-bit limits rather than wrapping.
std::int64_t add_count(std::int64_t a, std::int64_t b);
// A document's integer by the group's rule: a JSON integer within the signed 64-bit range, else 0.
std::int64_t int_or_zero(const Json& value, const char* key);
// Without every `c` at both ends.
std::string_view strip_ends(std::string_view text, char c);
// Words between runs of white space, Unicode spaces included.
std::vector<std::string_view> unicode_words(std::string_view line);
// A value read from a tool's text: the number when finite, the integer 0 otherwise.
Json finite_or_zero(double value);
// The raw-data table of a sample map under the module key, section "main" and the file name.
void save_sample_table(const BaseReportfoldModule& base, const SampleData& data, const std::string& fn);
std::int64_t sub_count(std::int64_t a, std::int64_t b);
// A found file's sample: its "s_name" when that is text, else its "fn" cleaned.
std::string found_or_cleaned_name(const BaseReportfoldModule& base, const Json& f);
// Each found file's record, built line by line by `read` (then by `finish`, which may empty it),
// stored under the sample named after the file's folder (replacing an earlier one, with the
// duplicate message when `log` is given, told as a replacement unless `announce` is false) and the
// file made a data source; a file giving no entry adds nothing.
using LineReader = std::function<void(std::string_view line, Json& record, const std::string& s_name)>;
struct FolderRecords {
  const ModuleLog* log = nullptr;
  LogLevel duplicate_level = LogLevel::Debug;
  bool clean_names = true;  // false: the folder's text itself names the sample
  // With clean_names false: only the folder's own name, not the path it was found under
  // ("../out/skewer_pe" names "skewer_pe"), behind the folder prefix when prepend_dirs is set.
  bool folder_name_only = false;
  bool keep_empty = false;  // true: a file giving no entry still makes its sample
  // false: a record that replaces an earlier one of its name is not told as a replacement (the
  // module's own duplicate message, when `log` is given, still is).
  bool announce = true;
  std::string duplicate_message = "Duplicate sample name found! Overwriting: ";
  std::function<void(Json& record)> finish;
};
void read_folder_records(BaseReportfoldModule& base, const std::string& sp_key, SampleData& samples,
                         const LineReader& read, const FolderRecords& how = {});
// The default reading with no replacement told, for the modules whose logs give one record per
// sample name by design.
inline FolderRecords untold_records() {
  FolderRecords how;
  how.announce = false;
  return how;
}
// The outputs of a module whose records are one table: the count line, raw data, the General
// Statistics columns (by the headers, or one per value name) and the table section (described as
// parsed from `what` unless `source` names the tool otherwise).
void add_sample_table(BaseReportfoldModule& base, const SampleData& samples, const std::string& what,
                      const std::string& raw_fn, std::map<std::string, Json> headers, const std::string& section,
                      const std::string& anchor, const std::string& source = "");

class Bcl2fastqModule : public GroupCModule<Bcl2fastqModule> {
 public:
  static constexpr std::string_view kId = "bcl2fastq";
  Bcl2fastqModule();
  std::optional<std::string> run() override;
  void parse_json(const Json& f);
  void aggregate_sample(const std::string& sample, const Json& row, const Json& reads);
  static void compute_pcts(Json& record);
  void general_stats() const;
  SampleData sample_lanes;
  SampleData lanes;
  SampleData samples;
};

class Theta2Module : public GroupCModule<Theta2Module> {
 public:
  static constexpr std::string_view kId = "theta2";
  Theta2Module();
  std::optional<std::string> run() override;
  SampleData samples;
};

class RikerModule : public GroupCModule<RikerModule> {
 public:
  static constexpr std::string_view kId = "riker";
  RikerModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class HicproModule : public GroupCModule<HicproModule> {
 public:
  static constexpr std::string_view kId = "hicpro";
  HicproModule();
  std::optional<std::string> run() override;
  void stats_table() const;
  SampleData samples;
};

class TelseqModule : public GroupCModule<TelseqModule> {
 public:
  static constexpr std::string_view kId = "telseq";
  TelseqModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class Qc3CModule : public GroupCModule<Qc3CModule> {
 public:
  static constexpr std::string_view kId = "qc3C";
  Qc3CModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class HumidModule : public GroupCModule<HumidModule> {
 public:
  static constexpr std::string_view kId = "humid";
  HumidModule();
  std::optional<std::string> run() override;
  void add_humid_general_stats() const;
  SampleData stats;
  SampleData neighbours;
  SampleData counts;
  SampleData clusters;
};

class SequaliModule : public GroupCModule<SequaliModule> {
 public:
  static constexpr std::string_view kId = "sequali";
  SequaliModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class PrinseqPlusplusModule : public GroupCModule<PrinseqPlusplusModule> {
 public:
  static constexpr std::string_view kId = "prinseqplusplus";
  PrinseqPlusplusModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class SexdeterrmineModule : public GroupCModule<SexdeterrmineModule> {
 public:
  static constexpr std::string_view kId = "sexdeterrmine";
  SexdeterrmineModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

class PycoqcModule : public GroupCModule<PycoqcModule> {
 public:
  static constexpr std::string_view kId = "pycoqc";
  PycoqcModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

std::unique_ptr<ReportfoldModule> create_sexdeterrmine();
std::unique_ptr<ReportfoldModule> create_prinseqplusplus();
std::unique_ptr<ReportfoldModule> create_qc3c();
class RsemModule : public GroupCModule<RsemModule> {
 public:
  static constexpr std::string_view kId = "rsem";
  RsemModule();
  std::optional<std::string> run() override;
  void parse_file(const Json& f);
  SampleData sample_counts;
  SampleData multimapping;
};

std::unique_ptr<ReportfoldModule> create_rsem();
std::unique_ptr<ReportfoldModule> create_humid();
std::unique_ptr<ReportfoldModule> create_telseq();
std::unique_ptr<ReportfoldModule> create_hicpro();
class JellyfishModule : public GroupCModule<JellyfishModule> {
 public:
  static constexpr std::string_view kId = "jellyfish";
  JellyfishModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class KaijuModule : public GroupCModule<KaijuModule> {
 public:
  static constexpr std::string_view kId = "kaiju";
  KaijuModule();
  std::optional<std::string> run() override;
  void parse_file(const Json& f);
  void sum_sample_counts();
  void general_stats() const;
  void top_five_barplot();
  // rank -> sample -> {"assigned": {taxon: count record}, "unclassified", "cannot be assigned"}
  std::unordered_map<std::string, SampleData> rank_data;
  std::unordered_map<std::string, std::int64_t> sample_total_reads;
  std::unordered_map<std::string, std::int64_t> sample_unclassified_reads;
};

// One file of the read toolkit: its key-value lines and its table rows (values after the name).
struct BbmapFileData {
  std::unordered_map<std::string, Json> key_values;
  std::unordered_map<std::string, std::vector<Json>> rows;
};

class BbmapModule : public GroupCModule<BbmapModule> {
 public:
  static constexpr std::string_view kId = "bbmap";
  BbmapModule();
  std::optional<std::string> run() override;
  static BbmapFileData parse_logs(std::string_view text, std::string_view kind);
  void general_stats() const;
  SampleData sample_data;
  std::unordered_map<std::string, std::unordered_map<std::string, BbmapFileData>> file_data;
};

class GlimpseModule : public GroupCModule<GlimpseModule> {
 public:
  static constexpr std::string_view kId = "glimpse";
  GlimpseModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

std::unique_ptr<ReportfoldModule> create_glimpse();
class BustoolsModule : public GroupCModule<BustoolsModule> {
 public:
  static constexpr std::string_view kId = "bustools";
  BustoolsModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

std::unique_ptr<ReportfoldModule> create_sequali();
std::unique_ptr<ReportfoldModule> create_bustools();
std::unique_ptr<ReportfoldModule> create_bbmap();
std::unique_ptr<ReportfoldModule> create_jellyfish();
std::unique_ptr<ReportfoldModule> create_kaiju();
std::unique_ptr<ReportfoldModule> create_bcl2fastq();
std::unique_ptr<ReportfoldModule> create_theta2();
class BamdstModule : public GroupCModule<BamdstModule> {
 public:
  static constexpr std::string_view kId = "bamdst";
  BamdstModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class HtseqModule : public GroupCModule<HtseqModule> {
 public:
  static constexpr std::string_view kId = "htseq";
  HtseqModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class HaplocheckModule : public GroupCModule<HaplocheckModule> {
 public:
  static constexpr std::string_view kId = "haplocheck";
  HaplocheckModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData samples;
};

class DragenModule : public GroupCModule<DragenModule> {
 public:
  static constexpr std::string_view kId = "dragen";
  DragenModule();
  std::optional<std::string> run() override;
  void add_mapping_metrics();
  SampleData samples;
  // Every sample a mapping-metrics file or a fragment-length histogram gave data for.
  std::unordered_set<std::string> found_samples;
};

class SnippyModule : public GroupCModule<SnippyModule> {
 public:
  static constexpr std::string_view kId = "snippy";
  SnippyModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

std::unique_ptr<ReportfoldModule> create_htseq();
std::unique_ptr<ReportfoldModule> create_haplocheck();
std::unique_ptr<ReportfoldModule> create_dragen();
std::unique_ptr<ReportfoldModule> create_snippy();
std::unique_ptr<ReportfoldModule> create_riker();
std::unique_ptr<ReportfoldModule> create_bamdst();
std::unique_ptr<ReportfoldModule> create_pycoqc();

}  // namespace orvan::reportfold::modules
