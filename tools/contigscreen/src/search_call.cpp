// The screening run's search: the in-process nucleotide search with the screening settings,
// writing the 15-column custom table the report reader expects.
#include <string>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/contigscreen/runner.hpp"
#include "orvan/search/cli/args.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::contigscreen::runner {
namespace {

// The chain outermost first, each message once: a layer that repeats its cause's text adds nothing.
std::string distinct_chain(const base::Error& e) {
  std::string out;
  const auto& messages = e.messages();
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->empty() || out.find(*it) != std::string::npos) continue;
    if (!out.empty()) out += ": ";
    out += *it;
  }
  return out;
}

}  // namespace

void run_lsearchn(const std::filesystem::path& input, const std::filesystem::path& db_base,
                  const std::filesystem::path& report, double minid, std::uint32_t threads,
                  std::function<std::optional<std::vector<search::input::Sequence>>()> read_records) {
  search::cli::LsearchnArgs args;
  // The reader's own failures (an empty or protein file, a repeated name) are the caller's
  // messages, not the search's: they are told apart here and thrown on unchanged.
  bool reader_failed = false;
  if (read_records) {
    args.common.read_query_records = [&reader_failed, read = std::move(read_records)] {
      try {
        return read();
      } catch (...) {
        reader_failed = true;
        throw;
      }
    };
  }
  args.common.query = base::utf8::decode_lossy(input.string());
  args.common.db = base::utf8::decode_lossy(db_base.string());
  args.common.out = base::utf8::decode_lossy(report.string());
  args.common.outfmt = std::string(kOutfmt);
  args.common.evalue = 1e-20;
  args.common.num_threads = threads == 0 ? 1 : threads;
  args.common.max_target_seqs = 100000;
  args.common.word_size = 11;
  args.common.gap_open = kGapOpen;
  args.common.gap_extend = kGapExtend;
  args.common.qcov_hsp_perc = 0.0;
  // No culling in the search: it would cull before the thresholds apply, and a partial hit
  // that fails them would take an exact gene with it. The rows are culled once filtered.
  args.common.culling_limit = 0;
  args.common.xdrop_ungap = std::nullopt;
  args.strand = "both";
  args.dust = "no";
  args.perc_identity = minid;
  args.reward = kReward;
  args.penalty = kPenalty;
  args.mask_lookup_only = true;
  args.ungapped = false;
  try {
    search::cli::lsearchn::run(std::move(args));
  } catch (const base::Error& e) {
    if (reader_failed) throw;
    // The whole chain: the search's top message alone ("cannot open the database") hides which file
    // failed and why.
    throw base::Error("lsearchn lib call: " + distinct_chain(e));
  } catch (const std::exception& e) {
    if (reader_failed) throw;
    throw base::Error(std::string("lsearchn lib call: ") + e.what());
  }
}

}  // namespace orvan::contigscreen::runner
