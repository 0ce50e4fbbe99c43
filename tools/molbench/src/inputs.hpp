// Resolution of the input paths (positional and from a list file) and opening of each one.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "../molbench-core/src/io.hpp"

namespace orvan::molbench {

// The ordered input paths: positional ones (always checked to exist) followed by or replaced by
// the entries of the global input list (checked unless `check_list` is false).
std::vector<std::string> resolve_inputs(const std::vector<std::string>& positional, bool check_list);
// The same without the check of the positional paths (for commands whose words are not all
// paths).
std::vector<std::string> with_input_list(const std::vector<std::string>& positional, bool check_list);
// As above, with the list entries checked unless the global skip-file-check setting is on.
std::vector<std::string> resolve_inputs(const std::vector<std::string>& positional);
inline constexpr std::size_t kAnyLineFeeds = static_cast<std::size_t>(-1);
inline constexpr std::size_t kLeadingLineFeeds = 10240;
// What an input may begin with before its first record, as the command's own reader takes it.
struct FastxStart {
  // The refusal names the file; false gives the bare "fastx: invalid FASTA/Q format", for a caller
  // that names the file itself.
  bool named = true;
  // Text lines may come first when a line that begins with ">" follows: for the commands whose
  // readers pass over what precedes the first FASTA header. The opener looks at the first 64 KiB;
  // text running on past them is left to the FASTA reader, which refuses the input in the same
  // words when it ends with no header.
  bool text_before_header = false;
  // The line feeds (and CR LF pairs) an input may begin with; kAnyLineFeeds for the commands
  // whose own readers skip every one.
  std::size_t max_feeds = kLeadingLineFeeds;
  // Any carriage return before the first record is passed over as a line feed is: for the
  // commands whose readers skip both bytes before they look for the format.
  bool carriage_returns = false;
  // False: only line feeds are passed over, a carriage return there is refused, for the commands
  // whose readers skip line feeds alone.
  bool crlf_pairs = true;
};
// Opens one sequence input and checks that it looks like FASTA/FASTQ (or is empty): the one
// opening of every sequence file a command reads, whether named as an input or by an option.
// `reads` as for open_reader; `start` as for check_fastx_start.
std::unique_ptr<LineReader> open_one(const std::string& path, base::InputReads reads = base::InputReads::once,
                                     const FastxStart& start = {});
// Skips what `start` lets an input begin with and refuses a first byte other than ">" or "@":
// "<file>: fastx: invalid FASTA/Q format (<why>)", a file named as compressed but whose first
// bytes are not its compression's told as such.
void check_fastx_start(LineReader& r, const FastxStart& start = {});
// Resolves and opens every input before the first one is read.
std::vector<std::unique_ptr<LineReader>> open_inputs(const std::vector<std::string>& positional,
                                                     const FastxStart& start = {});

}  // namespace orvan::molbench
