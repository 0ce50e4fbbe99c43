/*
 * Takes one run from the command line to an exit status. Parsing fills the options, adapter
 * detection then rewrites the adapter fields in them, and the single-end or paired-end processor
 * reads the result. The processor and both report writers share one output set, which is committed
 * after the last of them returns. Faults travel as exceptions up to the entry point, which prints
 * them and returns 1; an input fault during detection ends the program on the spot instead.
 */
#include "orvan/readscrub/driver.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/readscrub/cli.hpp"
#include "orvan/readscrub/evaluator.hpp"
#include "orvan/readscrub/processor.hpp"
#include "orvan/readscrub/read.hpp"
#include "orvan/readscrub/report.hpp"
#include "orvan/readscrub/run_files.hpp"

namespace orvan::readscrub {

namespace {

// Writes by length, so the text is never read as a format string. The flush puts a progress
// message out before the long step that follows it.
void say(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stderr);
  std::fflush(stderr);
}

// Stores one read's answer in the options. A found adapter sets the sequence, the detected text
// and the flag together. An empty answer only blanks the sequence and leaves the other two as they
// were.
void take_detected(Options& o, bool read2, const std::string& found) {
  auto& a = o.adapter;
  if (!found.empty()) {
    (read2 ? a.adapter_sequence_r2 : a.adapter_sequence) = found;
    (read2 ? a.detected_adapter2 : a.detected_adapter1) = found;
    (read2 ? a.has_adapter2 : a.has_adapter1) = true;
    say(found + "\n\n");
  } else {
    say(read2 ? "No adapter detected for read2\n\n" : "No adapter detected for read1\n\n");
    (read2 ? a.adapter_sequence_r2 : a.adapter_sequence) = "";
  }
}

void detect(Options& o, bool read2) {
  say(read2 ? "Detecting adapter sequence for read2...\n" : "Detecting adapter sequence for read1...\n");
  take_detected(o, read2, evaluator::detect_adapter(o, read2));
}

// An input fault ends the program as it would have in detect(); anything else goes on up.
[[noreturn]] void end_detection(std::exception_ptr error) {
  try {
    // The type behind an exception_ptr can only be tested by throwing it again.
    std::rethrow_exception(error);
  } catch (const InputError& e) {
    e.exit();
  }
}

// Both inputs' adapters, read 2's on a thread of its own meanwhile: the messages, and the end of the
// program on a faulty input, come exactly as when one follows the other.
void detect_both(Options& o) {
  const Options mine = o;  // the helper's own copy: `o` takes read 1's answer meanwhile
  std::string found2;
  std::exception_ptr error2;
  std::thread helper;
  try {
    helper = std::thread([&] {
      // An exception that leaves a thread's function terminates the process, so the fault is kept
      // and handed to the calling thread.
      try {
        found2 = evaluator::detect_adapter_or_throw(mine, true);
      } catch (...) {
        error2 = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No helper could be started, so nothing has been printed or stored yet and the plain sequence
    // gives the same result.
    detect(o, false);
    detect(o, true);
    return;
  }
  say("Detecting adapter sequence for read1...\n");
  std::string found1;
  std::exception_ptr error1;
  try {
    found1 = evaluator::detect_adapter_or_throw(o, false);
  } catch (...) {
    // Held back rather than let through: unwinding past a thread that has not been joined would
    // terminate the process.
    error1 = std::current_exception();
  }
  // Read 1's fault wins even when read 2 failed first, as it would if the two ran in sequence. The
  // helper is joined before anything ends because it still writes to this function's locals.
  if (error1) {
    helper.join();
    end_detection(error1);
  }
  take_detected(o, false, found1);
  say("Detecting adapter sequence for read2...\n");
  // Until this join, found2 and error2 belong to the helper; neither may be read earlier.
  helper.join();
  if (error2) end_detection(error2);
  take_detected(o, true, found2);
}

int run(const Cli& cli, const std::vector<std::string>& command) {
  Options o = to_options(cli);
  const auto start = std::chrono::steady_clock::now();
  say(fmt::format("readscrub v{}\n", kVersion));
  // Every destination is checked before any file is read or written; the outputs appear
  // under their names only when the whole run has succeeded.
  base::OutputSet outputs(o.dont_overwrite);
  declare_run_files(o, outputs, true);
  const bool paired = o.paired();
  // Both answers are taken before detection starts to change the adapter fields of `o`.
  const bool detect1 = o.detects_adapter(false);
  const bool detect2 = o.detects_adapter(true);
  if (detect1 && detect2 && o.thread >= 2) {
    detect_both(o);
  } else {
    if (detect1) detect(o, false);
    if (detect2) detect(o, true);
  }
  // "auto" never reaches the processing: an adapter left undetected means none.
  if (o.adapter.adapter_sequence == "auto") o.adapter.adapter_sequence.clear();
  if (o.adapter.adapter_sequence_r2 == "auto") o.adapter.adapter_sequence_r2.clear();

  ReportInput report;
  report.options = &o;
  report.command = command;
  // The report below keeps pointers into these results and to `o`, so they are declared at this
  // level and outlive both report writers.
  std::optional<SingleEndResult> se;
  std::optional<ProcessResult> pe;
  if (!paired) {
    say("Single-end mode: " + o.in1 + "\n");
    se = SingleEndProcessor::process(o, &outputs);
    say("\n=== Before filtering ===\n");
    se->before.print();
    say("\n=== After filtering ===\n");
    se->after.print();
    say("\n");
    se->filter.print_summary();
    report.read1_before = &se->before;
    report.read1_after = &se->after;
    report.filter = &se->filter;
    report.duplication_rate = se->duplication_rate;
  } else {
    say("Paired-end mode: " + o.in1 + " + " + o.in2 + "\n");
    // Only a thread count of exactly 1 takes the single-threaded path.
    pe =
        o.thread == 1 ? PairEndProcessor::process_single(o, &outputs) : PairEndProcessor::process_threaded(o, &outputs);
    say("\n=== Read1 before filtering ===\n");
    pe->read1_before.print();
    say("\n=== Read2 before filtering ===\n");
    pe->read2_before.print();
    say("\n=== Read1 after filtering ===\n");
    pe->read1_after.print();
    say("\n=== Read2 after filtering ===\n");
    pe->read2_after.print();
    say("\n");
    pe->filter.print_summary();
    report.read1_before = &pe->read1_before;
    report.read1_after = &pe->read1_after;
    report.read2_before = &pe->read2_before;
    report.read2_after = &pe->read2_after;
    report.filter = &pe->filter;
    report.duplication_rate = pe->duplication_rate;
    report.insert_sizes = &pe->insert_sizes;
  }
  // The rate is a fraction and may be absent: 0.0123 prints as 1.2300%.
  if (report.duplication_rate) say(fmt::format("Duplication rate: {:.4f}%\n", *report.duplication_rate * 100.0));
  write_json_report(report, &outputs);
  write_html_report(report, &outputs);
  // Must stay after both report writers: if one of them throws, control leaves before the commit.
  outputs.commit();
  say("JSON report: " + o.json + "\n");
  say("HTML report: " + o.html + "\n");
  auto elapsed = std::chrono::steady_clock::now() - start;
  double seconds = std::max(0.0, std::chrono::duration<double>(elapsed).count());
  say(fmt::format("\nreadscrub v{}, time used: {:.2f} seconds\n", kVersion, seconds));
  return 0;
}

}  // namespace

// A status from the parser ends the program at once with that value; otherwise `cli` is filled and
// the run begins. The return of 1 at the end is reached only after a handler has printed its
// message.
int run_main(int argc, char** argv) {
  Cli cli;
  if (auto status = parse_command_line(argc, argv, cli)) return *status;
  std::vector<std::string> command(argv, argv + argc);
  try {
    // Handlers are tried in order, so the one that prints the whole chain of causes stands before
    // the general one.
    return run(cli, command);
  } catch (const base::Error& e) {
    say("ERROR: " + e.chain(": ") + "\n");
  } catch (const std::exception& e) {
    say(std::string("ERROR: ") + e.what() + "\n");
  }
  return 1;
}

}  // namespace orvan::readscrub
