// GenBank and Sequin files: the outside submission tool reads the fsa and tbl files; its GenBank
// flat file is then repaired into the final .gbk file.
#include <fmt/format.h>

#include <fstream>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/process.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/utf8.hpp"
#include "text.hpp"

namespace orvan::annotwell::tbl2asn {

namespace {
constexpr const char* kTarget = "annotwell_core::tbl2asn";
// The project has no web address: the comment names the project instead.
constexpr const char* kComment = "Annotated using annotwell-core 0.1.0 from ORVAN ARG VIVADURIR";
}  // namespace

bool run(const RunOptions& options, const std::string& program, std::uint32_t accver, std::size_t contig_count) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path n = program;
  bool found = fs::exists(fs::status(n, ec));
  if (!found && !n.is_absolute()) found = find_on_path(n);
  if (!found) {
    log::warn(kTarget, "tbl2asn not found, skipping Genbank/Sequin generation (.sqn and .gbk).");
    return false;
  }
  log::info(kTarget, "Generating Genbank and Sequin files via tbl2asn");
  const fs::path& o = options.outdir;
  auto file = [&](const char* ext) { return o / fmt::format("{}.{}", options.prefix, ext); };
  const std::vector<std::string> arguments = {"-V", "b",
                                              "-a", "r10k",
                                              "-l", "paired-ends",
                                              "-M", contig_count <= 10000 ? "n" : "b",
                                              "-N", std::to_string(accver),
                                              "-y", kComment,
                                              "-Z", file("err").string(),
                                              "-i", file("fsa").string()};
  // The tool's own explanation of a failure is kept for the log (its last part when long): the
  // submission-file adapter says there why it refused a run, which the exit status alone cannot.
  // After a success its standard error is dropped unread.
  auto outcome = run_child(program, arguments, StreamMode::Inherit, StreamMode::Inherit, StreamMode::Capture);
  if (!outcome.started) throw CoreError::tool_failed("tbl2asn", outcome.start_error);
  if (!outcome.success()) {
    log::warn(kTarget,
              fmt::format("tbl2asn exited with {} \u2014 GBK/SQN may be incomplete", outcome.status_text(true)));
    constexpr std::size_t kKept = 4000;
    std::string_view said = text::trim_ascii(outcome.err);
    if (said.size() > kKept) said = said.substr(said.size() - kKept);
    if (!said.empty()) log::warn(kTarget, fmt::format("tbl2asn said: {}", said));
  }
  if (!options.debug) {
    for (const fs::path& p : {o / "errorsummary.val", file("dr"), file("fixedproducts"), file("ecn"), file("val")})
      fs::remove(p, ec);
  }
  const fs::path gbf = file("gbf");
  if (!fs::is_regular_file(gbf, ec)) {
    log::warn(kTarget, fmt::format("tbl2asn did not produce {} \u2014 .gbk skipped", gbf.string()));
    return true;
  }
  log::info(kTarget, "Repairing broken .GBK output that tbl2asn produces...");
  std::string data, error;
  if (!text::read_whole(gbf, data, error)) throw CoreError::io(error + ": " + gbf.string());
  if (!base::utf8::is_valid(data)) throw CoreError::io("stream did not contain valid UTF-8: " + gbf.string());
  std::string repaired;
  repaired.reserve(data.size());
  for (std::string_view line : text::lines(data)) {
    repaired += text::replace_all(line, "COORDINATES: profile", "COORDINATES:profile");
    repaired += '\n';
  }
  text::write_output(file("gbk"), repaired);
  if (!options.debug) fs::remove(gbf, ec);
  return true;
}

}  // namespace orvan::annotwell::tbl2asn
