// Protein-coding genes: the gene finder runs in process on the contigs file; its "sco" output is
// read back, and genes overlapping an RNA or CRISPR feature found earlier are dropped.
#include "orvan/genecall/genecall.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/genecall/sequence.hpp"
#include "text.hpp"

namespace orvan::annotwell::genecall {

namespace {
constexpr const char* kTarget = "annotwell_core::genecall";

// The gene finder holds one sequence in a fixed room (in single mode every contig joined by
// 12-base linkers, for training) and ends the whole process past it: the step refuses first.
void check_room(bool single, const ContigLengths& lengths) {
  constexpr auto room = static_cast<std::uint64_t>(::orvan::genecall::kMaxSeqLen);
  std::uint64_t joined = 0;
  for (const auto& [id, len] : lengths) {
    if (len > room) {
      throw CoreError::tool_failed(
          "genecall",
          fmt::format("sequence too long: contig {} has {} bp, the gene finder takes at most {} bp", id, len, room));
    }
    joined += len + (joined == 0 ? 0 : 12);
  }
  if (single && joined > room) {
    throw CoreError::tool_failed("genecall",
                                 fmt::format("sequence too long: single mode trains on the contigs joined, {} bp with "
                                             "their linkers, and the gene finder takes at most {} bp "
                                             "(--metagenome predicts contig by contig)",
                                             joined, room));
  }
}
}  // namespace

FeatureList predict_cds(const RunOptions& options, const std::filesystem::path& contigs_file, std::uint64_t total_bases,
                        const FeatureList& avoid, const ContigLengths& lengths) {
  const std::string mode = (total_bases < 100000 || options.metagenome) ? "meta" : "single";
  log::info(kTarget, fmt::format("Contigs total {} bp, so using {} mode", total_bases, mode));
  check_room(mode == "single", lengths);
  const std::filesystem::path temp = text::work_file("genecall.sco");
  const text::WorkFileRemover remove_temp(temp);
  auto args = ::orvan::genecall::Args::for_lib_call();
  args.output_format = "sco";
  args.mode = mode;
  args.input = contigs_file;
  args.output = temp;
  args.trans_table = options.gcode;
  args.closed = true;
  args.mask = true;
  args.force_nonsd = false;
  args.quiet = true;
  args.threads = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(options.cpus, 1, 256));
  try {
    ::orvan::genecall::run(args);
  } catch (const base::Error& e) {
    throw CoreError::tool_failed("genecall", e.chain());
  }
  std::string text, error;
  if (!text::read_whole(temp, text, error)) {
    throw CoreError::tool_failed("genecall", fmt::format("read {}: {}", temp.string(), error));
  }
  return parse_sco(text, avoid, lengths);
}

}  // namespace orvan::annotwell::genecall
