// Protein-coding genes: the gene finder runs in process on the contigs file; its "sco" output is
// read back, and genes overlapping an RNA or CRISPR feature found earlier are dropped. The finder
// reads the contigs alone, so that it may start beside the RNA finders (EarlyGenes).
#include "orvan/genecall/genecall.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/genecall/sequence.hpp"
#include "text.hpp"

namespace orvan::annotwell::genecall {

namespace {
constexpr const char* kTarget = "annotwell_core::genecall";

// The gene finder holds one sequence in a fixed room (in single mode every contig joined by
// 12-base linkers, for training) and ends the whole process past it: the step refuses first.
// The refusal's message, or nothing when the contigs fit.
std::optional<std::string> room_problem(bool single, const ContigLengths& lengths) {
  constexpr auto room = static_cast<std::uint64_t>(::orvan::genecall::kMaxSeqLen);
  std::uint64_t joined = 0;
  for (const auto& [id, len] : lengths) {
    if (len > room) {
      return fmt::format("sequence too long: contig {} has {} bp, the gene finder takes at most {} bp", id, len, room);
    }
    joined += len + (joined == 0 ? 0 : 12);
  }
  if (single && joined > room) {
    return fmt::format(
        "sequence too long: single mode trains on the contigs joined, {} bp with "
        "their linkers, and the gene finder takes at most {} bp "
        "(--metagenome predicts contig by contig)",
        joined, room);
  }
  return std::nullopt;
}

bool single_mode(const RunOptions& options, std::uint64_t total_bases) {
  return !(total_bases < 100000 || options.metagenome);
}

// The finder's "sco" report of the contigs file.
std::string find_genes(const RunOptions& options, const std::filesystem::path& contigs_file, bool single) {
  const std::filesystem::path temp = text::work_file("genecall.sco");
  const text::WorkFileRemover remove_temp(temp);
  auto args = ::orvan::genecall::Args::for_lib_call();
  args.output_format = "sco";
  args.mode = single ? "single" : "meta";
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
  return text;
}
}  // namespace

struct EarlyGenes::State {
  std::future<std::string> report;
};

EarlyGenes::EarlyGenes(const RunOptions& options, const std::filesystem::path& contigs_file, std::uint64_t total_bases,
                       const ContigLengths& lengths) {
  // One core has nothing to lend; contigs past the finder's room are refused at the step's turn.
  const bool single = single_mode(options, total_bases);
  if (options.cpus < 2 || room_problem(single, lengths)) return;
  state_ = std::make_unique<State>();
  try {
    state_->report = std::async(std::launch::async,
                                [options, contigs_file, single] { return find_genes(options, contigs_file, single); });
  } catch (const std::system_error&) {
    state_.reset();  // no thread to be had: the step runs the finder in its turn
  }
}

EarlyGenes::~EarlyGenes() {
  if (state_ && state_->report.valid()) state_->report.wait();
}

bool EarlyGenes::started() const { return state_ && state_->report.valid(); }

std::string EarlyGenes::take() { return state_->report.get(); }

FeatureList predict_cds(const RunOptions& options, const std::filesystem::path& contigs_file, std::uint64_t total_bases,
                        const FeatureList& avoid, const ContigLengths& lengths, EarlyGenes* early) {
  const bool single = single_mode(options, total_bases);
  log::info(kTarget, fmt::format("Contigs total {} bp, so using {} mode", total_bases, single ? "single" : "meta"));
  if (auto problem = room_problem(single, lengths)) throw CoreError::tool_failed("genecall", *problem);
  const std::string text = early && early->started() ? early->take() : find_genes(options, contigs_file, single);
  return parse_sco(text, avoid, lengths);
}

}  // namespace orvan::annotwell::genecall
