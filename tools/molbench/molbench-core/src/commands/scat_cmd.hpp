// The scat command: records of every matching file below some folders, read once or watched
// while files appear, grow, shrink and vanish.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

// Every setting of a scat command line but its output, the inputs as the user wrote them: what the
// job runs on, put aside before the dispatcher opens anything.
struct ScatStash {
  std::vector<std::string> inputs;
  std::string regexp, format = "fastq", in_format, out_format, time_limit, drop_time = "500ms";
  std::int64_t wait_pid = -1, delta = 5;
  std::int32_t qual_ascii_base = 33;
  bool allow_gaps = false, find_only = false, gz_only = false;
};
// What the dispatcher hands each call; the job reads the snapshot instead.
struct ScatOpts {};

// A duration such as "500ms", "1h30m" or "-1.5s" in nanoseconds; throws base::Error.
std::int64_t parse_duration(const std::string& text);
// 0: nothing to do, 1: the file shrank, 2: read it.
int write_decision(std::uint64_t recorded, std::int64_t since_ns, std::int64_t now_ns, std::uint64_t size,
                   std::int64_t drop_ns, std::int64_t threshold);
// Replaces the process's snapshot of the settings (taken once per command line, before the
// dispatcher opens the inputs).
void install_stash(const ScatStash& cli);
// The paths the dispatcher opens and checks before the job, one per input in order: "-" stays;
// a folder gives its first FASTA/FASTQ file (first_fastx_file), else "/dev/null" where that exists,
// else itself; any other path stays when it exists and becomes "/dev/null" (where that exists) when
// it does not. An empty list gives "/dev/null" alone (nothing where that does not exist).
std::vector<std::string> dispatch_inputs(const std::vector<std::string>& inputs);
// The first file below `folder`, in path order, that opens and begins as FASTA or FASTQ (an empty
// file does); only regular files are tried, and a folder reached a second time through a link is
// passed over.
std::optional<std::string> first_fastx_file(const std::string& folder);
// The dispatcher's call for each opened input: the first call of the process runs the whole job on
// the snapshot (run_scat_global); every later call, or one without a snapshot, does nothing. The
// reader is left unread.
void run_scat(LineReader& reader, OutputWriter& out, const ScatOpts& opts);
// The job: every matching file below the snapshot's folders, read once or watched.
void run_scat_global(ScatStash o, OutputWriter& out);

}  // namespace orvan::molbench
