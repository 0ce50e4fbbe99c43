// What the search front ends share: the report writer chosen from the output-format text,
// the SEG setting parser, the worker pool rules and the host program's logger.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/search/cli/report.hpp"
#include "orvan/search/cli/sink.hpp"

namespace orvan::base {
class ThreadPool;
}
namespace orvan::search {
struct QuerySetUpOptions;
struct LsearchOptions;
}  // namespace orvan::search

namespace orvan::search::cli {

// Writes `report` in the format named by `outfmt` ("0", "5", "6", "7", or "6 <fields>" /
// "7 <fields>"); throws base::Error for an unsupported or invalid format and for a writer
// failure ("Erreur tabular fmt6 : ..." and its sister texts). A pool lets the XML report make
// its queries' parts side by side (the same bytes).
void write_output(const LsearchResults& report, std::string_view outfmt, OutputSink& sink,
                  base::ThreadPool* pool = nullptr);
// The refusal write_output would give `outfmt` before writing anything ("Format invalide :
// ..." or "Format de sortie non supporté : ..."), or nothing for a format it writes.
std::optional<std::string> report_format_refusal(std::string_view outfmt);
// Whether the report written in `outfmt` shows the alignments' rows: false for the plain
// tables ("6", "7") and for custom tables without "qseq" and "sseq"; true otherwise.
bool shows_aligned_rows(std::string_view outfmt);
// The field names of a custom table: the text from its third character, split at white
// space, empty pieces dropped.
std::vector<std::string> parse_tabular_fields(std::string_view trimmed_outfmt);

// SEG settings from a text: "yes", "no", or "window low high"; anything else is the
// default 12 2.2 2.5. Sets the low-complexity filtering flag with it.
struct SegSetting {
  bool on = false;
  std::int32_t window = 0;
  double low = 0.0, high = 0.0;
};
// Three pieces read as (window, low, high), or nothing.
std::optional<SegSetting> parse_seg(std::string_view text);
void apply_seg(LsearchOptions& options, std::string_view seg);

// Threads a pool for `requested` threads would have: 1 for 0, else at most the processors.
std::size_t fils_effectifs(std::size_t requested);
// The pool of one front-end call, with the warning line when the request was cut down.
// Tasks run on it should call name_worker_thread() first.
std::unique_ptr<base::ThreadPool> worker_pool(std::size_t requested);
// Names the calling pool thread "lsearch-worker-<index>" once (the system keeps only the
// first 15 bytes of a thread name); the thread that created the pool is left alone.
void name_worker_thread();

// Installs a process-wide information-level logger on standard error for the library's
// information lines (filter from ORVAN_LOG: "off", "error" or "warn" silence them).
void init_tracing();
// One information-level line with its target, through the installed logger if any.
void log_info(std::string_view target, std::string_view message);

}  // namespace orvan::search::cli
