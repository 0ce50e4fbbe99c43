// The variant effect predictor's statistics files: every line of a name and a whole number
// separated by one tab is a statistic of the sample named after the file's folder.

#include <algorithm>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_h.hpp"

namespace orvan::reportfold::modules {

VepModule::VepModule()
    : GroupHModule(BaseReportfoldModule("vep", "VEP", "vep", "https://www.ensembl.org/info/docs/tools/vep/index.html",
                                        "Ensembl VEP determines the effect of your variants on genes, transcripts and "
                                        "protein sequences, as well as regulatory regions.",
                                        std::nullopt, "10.1186/s13059-016-0974-4")) {}

std::optional<std::string> VepModule::run() {
  // Section headings, blank lines and lines of three or more fields hold no statistic; a key met
  // in several sections keeps its last value.
  read_folder_records(
      base, "vep", samples,
      [](std::string_view line, Json& record, const std::string&) {
        const auto fields = split_at(line, '\t');
        if (fields.size() != 2) return;
        const auto value = strict_int(trim_unicode(fields[1]));
        if (!value) return;
        std::string key = unicode_lower(trim_unicode(fields[0]));
        std::replace(key.begin(), key.end(), ' ', '_');
        record[key] = *value;
      },
      untold_records());
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  add_sample_table(base, samples, "VEP", "reportfold_vep", {}, "VEP Statistics", "vep-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_vep() { return std::make_unique<VepModule>(); }

}  // namespace orvan::reportfold::modules
