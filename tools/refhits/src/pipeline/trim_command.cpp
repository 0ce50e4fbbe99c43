// The trim command: options, output sinks, the three trimming passes and the QC document.
#include "orvan/refhits/trim_command.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "../utils/decimal_word.hpp"
#include "../utils/help_row.hpp"
#include "orvan/refhits/db_tools.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/query_input.hpp"

namespace orvan::refhits {

namespace {

// A file written under a temporary name behind a 1 MiB buffer and renamed over its name only once
// the run has succeeded (`commit`): a run refused part way leaves no partial file, and an earlier
// one as it was. Failures name the file.
std::unique_ptr<ReplacingFile> open_sink(const std::string& path) {
  auto f = std::make_unique<ReplacingFile>(path);
  // setvbuf has to come before the first write to the stream. The null buffer leaves the
  // allocation to the C library.
  std::setvbuf(f->get(), nullptr, _IOFBF, 1048576);
  return f;
}

}  // namespace

// Printed to `out` for -h and to `err` after an unknown option. The defaults are plain text, not
// read from MappingOptions, so a changed default must be changed here too.
std::string trim_help_text() {
  std::string out = "#refhits trim trims sequences\n";
  out += help_row("Options are:", "Desc:", "Default:");
  out += help_row("-i", "Input file(s)", "STDIN");
  out += help_row("-ipe", "Paired input files", "");
  out += help_row("-int", "Inerleaved input file(s)", "");
  out += help_row("-o", "Output file", "STDOUT");
  out += help_row("-qc", "Report QC, repeat for verbose", "");
  out += help_row("-ml", "Minimum length", "16");
  out += help_row("-xl", "Maximum length", "2147483647");
  out += help_row("-mp", "Minimum phred", "20");
  out += help_row("-mi", "Minimum internal phred score", "0");
  out += help_row("-eq", "Minimum average quality", "0");
  out += help_row("-5p", "Trim 5 prime", "0");
  out += help_row("-3p", "Trim 3 prime", "0");
  out += help_row("-h", "Shows this helpmessage", "");
  return out;
}

// Reads the words left to right and acts on each as it is met, so -h or a bad word ends the run
// before later words are looked at. Returns 0 on success or help, 4 for a bad -3p value and 1 for
// the other refusals made here; read failures return what report_read_error gives.
int trim_run(const std::vector<std::string>& words, std::FILE* out, std::FILE* err_file, std::ostream& err) {
  MappingOptions o;
  std::optional<std::string> prefix;
  // Only reports and hands back the status; the caller still has to return it.
  auto fail = [&](const std::string& message, int status = 1) {
    err << message << '\n';
    err.flush();
    return status;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "-i" || w == "-ipe" || w == "-int") {
      auto& list = w == "-i" ? o.single_end_files : w == "-ipe" ? o.paired_end_files : o.interleaved_files;
      // Takes names up to the next word that starts with '-', which the outer loop then reads as
      // an option. "--" counts as a name for -i and -int but ends an -ipe list. An empty word is
      // taken as a name.
      while (i + 1 < words.size()) {
        const std::string& next = words[i + 1];
        if (!next.empty() && next[0] == '-' && !(next == "--" && w != "-ipe")) break;
        list.push_back(next);
        ++i;
      }
      // Repeated options append to one list, and parity is tested after each -ipe: "-ipe a -ipe b"
      // fails at the first one, while "-ipe a b -ipe c d" gives four files.
      if (w == "-ipe" && list.size() % 2 != 0) return fail("Uneven number of paired end files.");
      if (list.empty())
        return fail(w == "-i"     ? "No files were specified."
                    : w == "-ipe" ? "No paired end files were specified."
                                  : "No interleaved files were specified.");
    } else if (w == "-o") {
      // As the last word, -o has no value and is ignored, so output stays on `out`.
      if (i + 1 < words.size()) prefix = words[++i];
    } else if (w == "-h") {
      std::fputs(trim_help_text().c_str(), out);
      std::fflush(out);
      return 0;
    } else if (w == "-qc") {
      ++o.qc_level;
    } else if (w == "-ml" || w == "-xl" || w == "-mp" || w == "-mi" || w == "-eq" || w == "-5p" || w == "-3p") {
      // A numeric option with no word after it is ignored and keeps its default.
      if (i + 1 >= words.size()) continue;
      // The next word is consumed whatever it looks like, so "-ml -qc" tries to read "-qc" as the
      // number. Values too large for the type saturate instead of failing.
      const auto v = decimal_word(words[++i], DecimalOverflow::saturates);
      if (!v) {
        if (w == "-ml" || w == "-xl") return fail("# Invalid minimum length parsed");
        if (w == "-mp") return fail("# Invalid minimum phred score parsed");
        if (w == "-mi") return fail("# Invalid internal minimum phred score parsed");
        if (w == "-eq") return fail("# Invalid average quality score parsed");
        if (w == "-5p") return fail("Invalid argument at \"-5p\".");
        return fail("Invalid argument at \"-3p\".", 4);
      }
      (w == "-ml"   ? o.min_length
       : w == "-xl" ? o.max_length
       : w == "-mp" ? o.min_phred
       : w == "-mi" ? o.min_internal_phred
       : w == "-eq" ? o.min_avg_quality
       : w == "-5p" ? o.trim_5p
                    : o.trim_3p) = *v;
    } else {
      err << " Invalid option:\t" << w << "\n Printing help message:\n" << trim_help_text();
      err.flush();
      return 1;
    }
  }
  // Done after the loop so that the order of -mp and -mi does not matter: "-mi 25 -mp 20" and "-mp
  // 20 -mi 25" both end with min_phred 25.
  o.min_phred = std::max(o.min_phred, o.min_internal_phred);

  TrimSinks sinks;
  try {
    // Owned inside the try block, so an exception destroys them uncommitted before a handler
    // reports it.
    std::unique_ptr<ReplacingFile> reads_file, pairs_file, qc_file;
    // Without a prefix both kinds of reads share `out` and the QC document goes to `err_file`; the
    // block below redirects just the sinks it opens.
    sinks.reads = out;
    sinks.pairs = out;
    std::FILE* qc_sink = err_file;
    if (prefix) {
      // The names written from the prefix are checked against the reads before any is opened:
      // "-i x.fq -o x" would otherwise empty its own input.
      std::vector<std::string> inputs = o.single_end_files;
      inputs.insert(inputs.end(), o.paired_end_files.begin(), o.paired_end_files.end());
      inputs.insert(inputs.end(), o.interleaved_files.begin(), o.interleaved_files.end());
      // All three names are checked, even when this run will not open "_int.fq" or ".json".
      refuse_prefix_outputs_over_inputs(inputs, *prefix, {".fq", "_int.fq", ".json"});
      reads_file = open_sink(*prefix + ".fq");
      sinks.reads = reads_file->get();
      if (!o.paired_end_files.empty() || !o.interleaved_files.empty()) {
        pairs_file = open_sink(*prefix + "_int.fq");
        sinks.pairs = pairs_file->get();
      }
      if (o.qc_level != 0) {
        qc_file = open_sink(*prefix + ".json");
        qc_sink = qc_file->get();
      }
    }
    // With no input option the run reads standard input, named "--". This comes after the prefix
    // check, so "--" is not compared with the output names.
    if (o.single_end_files.empty() && o.paired_end_files.empty() && o.interleaved_files.empty())
      o.single_end_files.push_back("--");
    std::unique_ptr<QcStats> qc;
    // Returning here skips the commits below, so sinks already opened do not replace the files of
    // those names.
    if (o.qc_level >= 2) return fail("native C export memory requires Linux x86_64");
    if (o.qc_level == 1) qc = std::make_unique<QcStats>();
    // convert_queries takes a query sink as well as the trim sinks; nothing in this function reads
    // what lands in it.
    VectorSink unused;
    // The passes run one after another over the same sinks and QcStats: single-end first, then
    // paired, then interleaved. The QC document is written after the last one because the counts
    // build up across all three.
    std::uint64_t total =
        convert_queries(o.single_end_files, InputMode::single_end, o, unused, qc.get(), err, 0, &sinks);
    total += convert_queries(o.paired_end_files, InputMode::paired, o, unused, qc.get(), err, 0, &sinks);
    total += convert_queries(o.interleaved_files, InputMode::interleaved, o, unused, qc.get(), err, 0, &sinks);
    if (qc) write_qc_json(*qc, qc_sink, o, true);
    // Flushing comes before the first commit, so a full disk found here throws while the earlier
    // files are still in place. Without a prefix, `out` appears twice in the list, and flushing it
    // again does no harm.
    for (std::FILE* f : {sinks.reads, sinks.pairs, qc_sink})
      if (std::fflush(f) != 0) throw std::system_error(errno, std::generic_category(), "flush");
    err << "#\n# Total number of query fragment after trimming:\t" << total << '\n';
    // Pointers to files that were not opened are null and skipped.
    for (auto* f : {&reads_file, &pairs_file, &qc_file})
      if (*f) (*f)->commit();
  } catch (const ExitError& e) {
    // Files that cannot be opened.
    err.flush();
    return report_read_error(e);
  } catch (const std::system_error& e) {
    err.flush();
    // system_error derives from std::exception, so its handler must stay above the general one.
    // Wrapping it in an ExitError sends it through the same report as a file that cannot be
    // opened.
    return report_read_error(ExitError(std::string(e.what()) + "\n", 1));
  } catch (const std::exception& e) {
    // Malformed or mismatched input.
    err.flush();
    return fail(e.what());
  }
  err.flush();
  return 0;
}

}  // namespace orvan::refhits
