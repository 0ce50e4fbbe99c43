// The Hi-C library quality reports, read line by line rather than as documents: every
// "name": number pair, flattened into one record per sample named after the file's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kQc3cLog("qc3C");

// White space, then commas, then double quotes off both ends.
std::string_view qc3c_value(std::string_view text) { return strip_ends(strip_ends(trim_unicode(text), ','), '"'); }

}  // namespace

Qc3CModule::Qc3CModule()
    : GroupCModule(BaseReportfoldModule(
          "qc3C", "qc3C", "qc3C", "https://github.com/cerebis/qc3C",
          "Reference-free and BAM based quality control for Hi-C data",
          "qc3C allows researchers to assess the fraction of read-pairs within a Hi-C library that are a product of "
          "proximity ligation -- in effect the Hi-C signal strength.",
          "10.1371/journal.pcbi.1008839")) {}

std::optional<std::string> Qc3CModule::run() {
  FolderRecords how;
  how.log = &kQc3cLog;
  read_folder_records(
      base, "qc3C", samples,
      [this](std::string_view raw, Json& record, const std::string& s_name) {
        const std::string_view line = trim_unicode(raw);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view rest = line.substr(colon + 1);
        if (line.find("qc3C_version") != std::string_view::npos)
          base.add_software_version(std::string(qc3c_value(rest.substr(0, rest.find(':')))), s_name);
        const std::string_view name = strip_ends(trim_unicode(line.substr(0, colon)), '"');
        const std::string_view value = qc3c_value(rest);
        if (name.empty() || value.empty() || name.find_first_of("{}") != std::string_view::npos) return;
        if (const auto number = strict_float(value)) record[std::string(name)] = finite_or_zero(*number);
      },
      how);
  // This tool's samples are not passed through the ignore lists.
  if (samples.empty()) return "ModuleNoSamplesFound";
  add_sample_table(base, samples, "qc3C", "reportfold_qc3C", {}, "qc3C Statistics", "qc3C-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_qc3c() { return std::make_unique<Qc3CModule>(); }

}  // namespace orvan::reportfold::modules
