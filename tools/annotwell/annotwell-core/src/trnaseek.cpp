// tRNA and tmRNA genes: the finder runs in process on the contigs file and its batch report is
// read back from a temporary file.
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/trnaseek/run.hpp"
#include "text.hpp"

namespace orvan::annotwell::trnaseek {

namespace {
constexpr const char* kTarget = "annotwell_core::trnaseek";
}  // namespace

FeatureList run(const RunOptions& options, const std::filesystem::path& contigs_file, const ContigLengths& lengths) {
  const std::filesystem::path temp = text::work_file("trnaseek.txt");
  const text::WorkFileRemover remove_temp(temp);
  const std::string gc = fmt::format("-gc{}", options.gcode);
  log::info(kTarget,
            fmt::format("Running (lib-linked): trnaseek -l {} -w -o {} {}", gc, temp.string(), contigs_file.string()));
  try {
    ::orvan::trnaseek::run({"trnaseek", "-l", gc, "-w", "-o", temp.string(), contigs_file.string()},
                           static_cast<int>(std::clamp<std::uint64_t>(options.cpus, 1, 1u << 20)));
  } catch (const ::orvan::trnaseek::RunEnded& e) {
    // The finder ends its own program here; in process that is a failure of this step.
    throw CoreError::tool_failed("trnaseek", e.what());
  } catch (const base::Error& e) {
    throw CoreError::tool_failed("trnaseek", e.chain());
  }
  std::string report, error;
  if (!text::read_whole(temp, report, error)) {
    throw CoreError::tool_failed("trnaseek", fmt::format("read {}: {}", temp.string(), error));
  }
  return parse_report(report, lengths);
}

}  // namespace orvan::annotwell::trnaseek
