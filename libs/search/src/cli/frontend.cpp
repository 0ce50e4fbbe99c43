/*
 * Turns the command line's texts into settings and drives the report writers, the worker pool and
 * the log. write_output checks the format, puts a buffer in front of the caller's sink, picks the
 * writer and turns a failure of either into a base::Error. worker_pool notes which thread created
 * the pool and restarts the counter, and name_worker_thread relies on both. log_info stays silent
 * until init_tracing has installed the logger.
 */
#include "orvan/search/cli/frontend.hpp"

#include <fmt/format.h>
#include <sys/prctl.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "cli/run_common.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/search/cli/pairwise.hpp"
#include "orvan/search/cli/tabular.hpp"
#include "orvan/search/cli/xml.hpp"
#include "orvan/search/core/options.hpp"
#include "orvan/search/driver/stage_profile.hpp"

namespace orvan::search::cli {
namespace {

// An unsigned 8-bit decimal: one optional "+", then digits only.
std::optional<unsigned> parse_u8(std::string_view text) {
  // "+6" reads as 6, while "++6" fails because the second sign is no digit.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps the value at 2559 or below, so a long run of digits cannot
    // overflow. "255" passes, "256" does not, and leading zeros are accepted.
    if (value > 255) return std::nullopt;
  }
  return value;
}

// A set result is an error and an empty one means success. The label says which writer failed.
void check(const WriteResult& result, std::string_view label) {
  if (result) throw base::Error(fmt::format("{} : {}", label, result->message()));
}

// A decimal floating-point number in the standard syntax, infinity and NaN words included.
std::optional<double> parse_f64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string s(text);
  // strtod would also take hexadecimal forms and leading blanks, which are not numbers here.
  if (s.find_first_of("xX") != std::string::npos || std::isspace(static_cast<unsigned char>(s[0]))) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The whole text must be used up, so "2.5a" is refused.
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

// Gathers the writers' small pieces (a table line each) into large writes: a report of
// thousands of lines took a system call per line.
class BufferedSink final : public OutputSink {
 public:
  // Keeps a reference to the real sink, which must outlive it. Nothing is flushed on destruction,
  // so each use has to end in flush, as flushed() does.
  explicit BufferedSink(OutputSink& out) : out_(out) {}
  std::optional<std::string> write(std::string_view bytes) override {
    buffer_.append(bytes);
    // Pieces collect up to 1 MiB. A write error therefore shows on the piece that fills the buffer
    // or on the final flush, not on the piece that was added first.
    if (buffer_.size() >= kFlushBytes) return flush();
    return std::nullopt;
  }
  std::optional<std::string> flush() {
    if (buffer_.empty()) return std::nullopt;
    auto error = out_.write(buffer_);
    // Cleared on failure too, so a later flush does not send the same bytes again.
    buffer_.clear();
    return error;
  }

 private:
  static constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
  OutputSink& out_;
  std::string buffer_;
};

// A custom table: "6" or "7", a blank, then its fields (`t` trimmed).
bool custom_table(std::string_view t) {
  // "6 qseq" is a custom table; "6" alone and "66" are not. Trimming beforehand matters, because a
  // leading blank would hide the digit and "6 " would pass with no fields.
  return t.size() > 1 && (t[1] == ' ' || t[1] == '\t') && (t[0] == '6' || t[0] == '7');
}

// The writer's own failure, or else that of writing what is still buffered.
WriteResult flushed(WriteResult written, BufferedSink& sink) {
  // After a writer error the buffered rest is not sent, and the first error is the one reported.
  if (written) return written;
  if (auto error = sink.flush()) return FormatError::io(std::move(*error));
  return std::nullopt;
}

}  // namespace

namespace detail {

std::optional<std::int32_t> parse_i32(std::string_view text) {
  bool plus = false;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    plus = true;
  }
  std::int32_t v = 0;
  // from_chars takes a minus but no plus, so the plus is removed by hand. This test then refuses
  // "+-5" and "++5".
  if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Trailing characters and values outside 32 bits are both refused, for example "12x" and
  // "2147483648".
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

// Splits at spaces only, so a tab stays inside its piece. Runs of spaces give no empty pieces: "12
// 2.2 2.5" yields three. The pieces point into `text` and live no longer than it does.
std::vector<std::string_view> split_blanks(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t sp = text.find(' ', start);
    const std::size_t end = sp == std::string_view::npos ? text.size() : sp;
    if (end > start) pieces.push_back(text.substr(start, end - start));
    if (sp == std::string_view::npos) break;
    start = sp + 1;
  }
  return pieces;
}

}  // namespace detail

namespace {

// Null until init_tracing runs, which log_info takes as logging being off.
std::atomic<InfoLogger> g_cli_logger{nullptr};

// An unset variable leaves messages on. Only these exact lower-case words turn them off.
bool info_silenced() {
  const char* v = std::getenv("ORVAN_LOG");
  if (!v) return false;
  const std::string_view s(v);
  return s == "off" || s == "error" || s == "warn";
}

void stderr_logger(std::string_view target, std::string_view message) {
  // The environment is read at the first message only; later changes have no effect.
  static const bool silenced = info_silenced();
  if (silenced) return;
  // The line is built first and written in one call, so that messages from several threads do not
  // mix within a line.
  const std::string line = fmt::format("INFO {}: {}\n", target, message);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The thread that created the most recent pool; its name stays as it is.
std::atomic<std::thread::id> g_pool_owner{};
std::atomic<unsigned> g_worker_counter{0};

}  // namespace

std::vector<std::string> parse_tabular_fields(std::string_view trimmed_outfmt) {
  std::vector<std::string> fields;
  // Skips the digit and the blank after it, so the text must already be trimmed and of the custom
  // form. Field names are not checked here.
  if (trimmed_outfmt.size() < 2) return fields;
  for (auto piece : base::utf8::split_whitespace(trimmed_outfmt.substr(2))) fields.emplace_back(piece);
  return fields;
}

// Returns the message to show, or nothing when the format is accepted. "abc" and "300" fail as
// numbers, while "4" is a number but not a supported format. The fields of a custom table are not
// looked at.
std::optional<std::string> report_format_refusal(std::string_view outfmt) {
  const std::string_view t = base::utf8::trim(outfmt);
  if (custom_table(t)) return std::nullopt;
  const std::optional<unsigned> n = parse_u8(t);
  if (!n) return fmt::format("Format invalide : '{}' (entier 0/5/6/7 ou \"6 <champs>\")", outfmt);
  if (*n != 0 && *n != 5 && *n != 6 && *n != 7)
    return fmt::format("Format de sortie non supporté : {} (supportés : 0, 5, 6, 7)", *n);
  return std::nullopt;
}

void write_output(const LsearchResults& report, std::string_view outfmt, OutputSink& out, base::ThreadPool* pool) {
  // This check comes before anything is written and also guarantees that the number parsed again
  // in the switch below exists.
  if (auto refusal = report_format_refusal(outfmt)) throw base::Error(std::move(*refusal));
  BufferedSink sink(out);
  const std::string_view t = base::utf8::trim(outfmt);
  if (custom_table(t)) {
    const bool comments = t[0] == '7';
    // The writer has run by the time flushed() is entered, so the flush always comes last.
    check(flushed(format_tabular_custom(report, parse_tabular_fields(t), sink, comments), sink),
          comments ? "Erreur tabular custom fmt7" : "Erreur tabular custom fmt6");
    return;
  }
  switch (*parse_u8(t)) {
    case 0:
      check(flushed(format_pairwise(report, sink), sink), "Erreur pairwise");
      return;
    case 5:
      check(flushed(format_xml(report, sink, pool), sink), "Erreur XML");
      return;
    case 6:
      check(flushed(format_tabular(report, sink), sink), "Erreur tabular fmt6");
      return;
    case 7:
      check(flushed(format_with_comments(report, sink), sink), "Erreur tabular fmt7");
      return;
    default:
      return;  // refused above
  }
}

// Tells whether the aligned letters are needed at all, so that a caller can skip reading them.
// Custom tables need them only for the fields qseq and sseq, plain 6 and 7 never, and 0 and 5
// always. A text that is no number counts as needing them.
bool shows_aligned_rows(std::string_view outfmt) {
  const std::string_view t = base::utf8::trim(outfmt);
  if (custom_table(t)) {
    for (const std::string& field : parse_tabular_fields(t))
      if (field == "qseq" || field == "sseq") return true;
    return false;
  }
  const std::optional<unsigned> n = parse_u8(t);
  return !n || (*n != 6 && *n != 7);
}

// Expects exactly three values, the window and the low and high limits, as in "12 2.2 2.5".
std::optional<SegSetting> parse_seg(std::string_view text) {
  const auto pieces = detail::split_blanks(text);
  if (pieces.size() != 3) return std::nullopt;
  const auto w = detail::parse_i32(pieces[0]);
  const auto lo = parse_f64(pieces[1]);
  const auto hi = parse_f64(pieces[2]);
  if (!w || !lo || !hi) return std::nullopt;
  return SegSetting{true, *w, *lo, *hi};
}

void apply_seg(LsearchOptions& options, std::string_view seg) {
  QuerySetUpOptions& q = options.query_setup;
  if (seg == "no") {
    q.seg.reset();
    q.dust_seed_mask = false;
    return;
  }
  // "yes" keeps these defaults, and so does any text that does not parse as three numbers. Only
  // the exact word "no" turns the filter off.
  SegSetting s{true, 12, 2.2, 2.5};
  if (seg != "yes") {
    if (auto parsed = parse_seg(seg)) s = *parsed;
  }
  q.seg = SegOptions{s.window, s.low, s.high};
  q.dust_seed_mask = true;
}

// A request of 0 means one thread. With 8 cores allowed, 16 gives 8 and 4 gives 4.
std::size_t fils_effectifs(std::size_t requested) {
  // The cores this process may run on (its affinity mask), not every core of the host.
  const auto available = static_cast<std::size_t>(base::allowed_cores());
  return requested == 0 ? 1 : std::min(requested, available);
}

std::unique_ptr<base::ThreadPool> worker_pool(std::size_t requested) {
  const std::size_t n = fils_effectifs(requested);
  // True only when the request was cut down; a request of 0 is raised to 1 and gives no warning.
  if (requested > n) {
    const std::string line =
        fmt::format("Warning: Number of threads was reduced to {} to match the number of available CPUs\n", n);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  // Both are set before the pool exists, so its threads find the owner and a counter at 0 from the
  // start. A later pool replaces the owner and begins numbering again.
  g_pool_owner.store(std::this_thread::get_id());
  g_worker_counter.store(0);
  try {
    return std::make_unique<base::ThreadPool>(static_cast<int>(n));
  } catch (const std::exception& e) {
    // A failure to start the threads reaches the caller as a base::Error that names the count
    // tried.
    throw base::Error(fmt::format("Échec de création du pool de threads ({} fils) : {}", n, e.what()));
  }
}

// Has to run on the worker itself, because prctl names the calling thread. The thread-local flag
// makes later calls return at once, so a thread takes one number only.
void name_worker_thread() {
  thread_local bool named = false;
  if (named || std::this_thread::get_id() == g_pool_owner.load()) return;
  named = true;
  const std::string name = fmt::format("lsearch-worker-{}", g_worker_counter.fetch_add(1));
  ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
}

void init_tracing() {
  InfoLogger expected = nullptr;
  // Only the first call gets past the exchange, so repeated or simultaneous calls install the
  // logger once.
  if (!g_cli_logger.compare_exchange_strong(expected, &stderr_logger)) return;
  set_info_logger(&stderr_logger);
}

void log_info(std::string_view target, std::string_view message) {
  if (InfoLogger log = g_cli_logger.load()) log(target, message);
}

}  // namespace orvan::search::cli
