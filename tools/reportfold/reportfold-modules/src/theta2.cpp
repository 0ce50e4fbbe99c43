// The tumour-heterogeneity tool's best-result files: every "name<TAB>number" line is a value of
// the sample named after the file's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {

Theta2Module::Theta2Module()
    : GroupCModule(
          BaseReportfoldModule("theta2", "THetA2", "theta2", "https://github.com/raphael-group/THetA",
                               "<em>(Tumor Heterogeneity Analysis)</em> estimates tumour purity and clonal / subclonal "
                               "copy number.")
              .with_doi({"10.1093/bioinformatics/btu651", "10.1186/gb-2013-14-7-r80"})) {}

std::optional<std::string> Theta2Module::run() {
  read_folder_records(
      base, "theta2", samples,
      [](std::string_view line, Json& record, const std::string&) {
        // Only the first two fields count: "purity<TAB>0.7<TAB>x" stores 0.7 under "purity" and
        // drops the rest. split_at gives at least one field, so a line without a tab ends at the
        // size check below.
        const auto fields = split_at(line, '\t');
        if (fields.size() < 2) return;
        // strict_float takes no surrounding spaces, so a heading or a padded number skips the line
        // and leaves the record as it was. A name met twice in one record keeps its last number.
        if (const auto value = strict_float(fields[1])) record[std::string(fields[0])] = finite_or_zero(*value);
      },
      untold_records());
  samples = base.ignore_samples(std::move(samples));
  // Tested after the ignore step, so a run whose samples were all ignored also ends here.
  if (samples.empty()) return "ModuleNoSamplesFound";
  add_sample_table(base, samples, "Theta2", "reportfold_theta2", {}, "Theta2 Statistics", "theta2-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_theta2() { return std::make_unique<Theta2Module>(); }

}  // namespace orvan::reportfold::modules
