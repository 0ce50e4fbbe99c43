// The ChIP-seq strand cross-correlation reports: the NSC, RSC and quality tag, from the tool's
// tab-separated row or written as labelled values, per sample named after the report's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"
#include "reportfold/modules/group_k2.hpp"

namespace orvan::reportfold::modules {

PhantompeakqualtoolsModule::PhantompeakqualtoolsModule()
    : GroupK2Module(BaseReportfoldModule("phantompeakqualtools", "phantompeakqualtools", "phantompeakqualtools",
                                         "https://www.encodeproject.org/software/phantompeakqualtools",
                                         "computes informative enrichment and quality measures for "
                                         "ChIP-seq/DNase-seq/FAIRE-seq/MNase-seq data.")
                        .with_doi({"10.1101/gr.136184.111", "10.1038/nbt.1508"})) {}

std::optional<std::string> PhantompeakqualtoolsModule::run() {
  const auto read = [](std::string_view text) {
    Json record = Json::object();
    // The tool's own output is one tab-separated row of eleven columns: file, read count, fragment
    // lengths, their correlations, phantom peak, its correlation, minimum and its correlation, then
    // NSC, RSC and the quality tag (which may be negative).
    for (const std::string_view line : text_lines(text)) {
      const auto fields = split_at(line, '\t');
      if (fields.size() != 11) continue;
      const char* names[] = {"nsc", "rsc", "qualitytag"};
      for (std::size_t i = 0; i < 3; ++i)
        if (const auto value = strict_float(trim(fields[8 + i]))) record[names[i]] = float_json(*value);
    }
    // Reports that write the measures as labelled values.
    const auto pattern = core::Regex::compile(R"((?i)(NSC|RSC|qualityTag)[=:]\s*([\d.]+))");
    matched_floats(text, *pattern, unicode_lower, record);
    return record;
  };
  // The built-in pattern ("*.spp.out") is filed under "phantompeakqualtools/out"; a user's pattern
  // under the module's own key.
  read_folder_texts(base, "phantompeakqualtools/out", samples, read);
  read_folder_texts(base, "phantompeakqualtools", samples, read);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  add_sample_table(base, samples, "PhantomPeakQualTools", "reportfold_phantompeakqualtools",
                   {{"nsc", Json::object()}, {"qualitytag", Json::object()}, {"rsc", Json::object()}},
                   "PhantomPeakQualTools Statistics", "phantompeakqualtools-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_phantompeakqualtools() {
  return std::make_unique<PhantompeakqualtoolsModule>();
}

}  // namespace orvan::reportfold::modules
