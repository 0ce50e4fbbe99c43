// Protein-coding genes: the gene finder runs in process on the contigs file; its "sco" output is
// read back, and genes overlapping an RNA or CRISPR feature found earlier are dropped.
#include "orvan/genecall/genecall.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <thread>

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

// The finder's run on the contigs file, its "sco" text written to `temp`.
void call_genes(const RunOptions& options, const std::filesystem::path& contigs_file, const std::string& mode,
                const std::filesystem::path& temp) {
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
  ::orvan::genecall::run(args);
}
}  // namespace

struct Prediction::State {
  const RunOptions& options;
  std::filesystem::path contigs_file;
  ContigLengths lengths;
  std::uint64_t total_bases = 0;
  std::string mode;
  std::filesystem::path temp;
  bool fits = false;
  std::exception_ptr failure;
  std::thread ahead;

  ~State() {
    if (ahead.joinable()) ahead.join();
    std::error_code ec;
    if (!temp.empty()) std::filesystem::remove(temp, ec);
  }
  void run() {
    try {
      call_genes(options, contigs_file, mode, temp);
    } catch (...) {
      failure = std::current_exception();
    }
  }
};

Prediction::Prediction(const RunOptions& options, const std::filesystem::path& contigs_file, std::uint64_t total_bases,
                       const ContigLengths& lengths, bool ahead)
    : state_(new State{options, contigs_file, lengths, total_bases, {}, {}, false, nullptr, {}}) {
  State& s = *state_;
  s.mode = (total_bases < 100000 || options.metagenome) ? "meta" : "single";
  try {
    check_room(s.mode == "single", lengths);
    s.fits = true;
  } catch (...) {
    // Refused when the genes are asked for, after the step's first line, as before.
  }
  // One thread asked for is one core: the finder then waits for its step.
  if (s.fits && ahead && options.cpus > 1) {
    try {
      s.temp = text::work_file("genecall.sco");
    } catch (...) {
      // The run's folder fails the first step that needs it, as before.
      return;
    }
    s.ahead = std::thread([&s] { s.run(); });
  }
}

Prediction::~Prediction() = default;

FeatureList Prediction::finish(const FeatureList& avoid) {
  State& s = *state_;
  log::info(kTarget, fmt::format("Contigs total {} bp, so using {} mode", s.total_bases, s.mode));
  if (!s.fits) check_room(s.mode == "single", s.lengths);
  if (s.ahead.joinable()) {
    s.ahead.join();
  } else {
    s.temp = text::work_file("genecall.sco");
    s.run();
  }
  try {
    if (s.failure) std::rethrow_exception(s.failure);
  } catch (const base::Error& e) {
    throw CoreError::tool_failed("genecall", e.chain());
  }
  std::string text, error;
  if (!text::read_whole(s.temp, text, error)) {
    throw CoreError::tool_failed("genecall", fmt::format("read {}: {}", s.temp.string(), error));
  }
  std::error_code ec;
  std::filesystem::remove(s.temp, ec);
  return parse_sco(text, avoid, s.lengths);
}

FeatureList predict_cds(const RunOptions& options, const std::filesystem::path& contigs_file, std::uint64_t total_bases,
                        const FeatureList& avoid, const ContigLengths& lengths) {
  return Prediction(options, contigs_file, total_bases, lengths, false).finish(avoid);
}

}  // namespace orvan::annotwell::genecall
