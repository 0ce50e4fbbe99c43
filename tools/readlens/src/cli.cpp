// Command line: option table, value checks, configuration and exit status.
#include "orvan/base/cli.hpp"
#include "orvan/base/cli_values.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "orvan/base/decimal_integer.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/readlens/cli.hpp"
#include "orvan/readlens/driver.hpp"

namespace orvan::readlens {
namespace fs = std::filesystem;

namespace {

// Compares a copy with A-Z lowered, so "BAM_Mapped" passes, while the error quotes the text as it
// was typed. The matched name is not handed back: the check can only refuse.
void check_format(const std::string& text) {
  std::string l = text;
  for (char& c : l)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  for (const char* ok : {"fastq", "bam", "sam", "bam_mapped", "sam_mapped"})
    if (l == ok) return;
  throw base::Error("Unknown sequence format '" + text + "'. Valid: fastq, bam, sam, bam_mapped, sam_mapped");
}

// The parser's own conversion lets "-5" wrap to a huge unsigned value, reads 0x as hexadecimal
// and stops past 64 bits at the largest value: a number here is decimal digits (a "+" may stand
// before them) within 64 bits, handed on in plain digits.
const base::cli::Validator kUnsignedText = base::cli::decimal_integer<std::uint64_t>(
    [](const std::string& text) { return "an unsigned integer is expected, got '" + text + "'"; });

}  // namespace

// Narrowing to unsigned happens before the floor of 1 is applied: with a 32-bit unsigned,
// 4294967298 becomes 2, and 4294967296 becomes 0 and is raised to 1. A missing option is passed on
// as 0, which a given count can therefore never produce.
unsigned run_threads(std::optional<unsigned long> option) {
  // A given count keeps its 32-bit meaning (0 there runs the inputs one after another).
  const long long asked = option ? std::max(static_cast<unsigned>(*option), 1u) : 0;
  return static_cast<unsigned>(base::usable_threads(asked, 1));
}

// Parsing has its own try block because its failures end with status 2. Values refused after
// parsing, exceptions from the run and inputs that failed or were skipped all end with 1.
int main_entry(int argc, char** argv) {
  base::cli::App app{"readlens: a quality control tool for FASTQ files", "readlens"};
  app.footer(
      "Reads FASTQ, SAM or BAM files and writes one quality report (data text, summary, page and zip) per input.");
  std::vector<std::string> files;
  bool use_stdin = false, quiet = false, casava = false, nano = false, nofilter = false, nogroup = false,
       expgroup = false, extract = false, noextract = false, del = false, svg = false;
  // Empty means the option was not given. Without output_dir the driver writes each report beside
  // its input, or into the current directory for standard input.
  std::optional<std::string> output_dir, format, contaminants, adapters, limits;
  unsigned long threads = 1, kmer = 7;
  std::optional<unsigned long> min_length, dup_length;
  // The program's own version; its reports carry one of their own (the data text, the page).
  app.set_version_flag("-V,--version", "readlens 0.2.0");
  app.add_option("files", files, "Input sequence files (FASTQ, BAM, SAM)")->type_name("FILES");
  app.add_flag("--stdin", use_stdin, "Read from standard input (FASTQ format)");
  app.add_option("-o,--outdir", output_dir, "Output directory (must exist)")->type_name("OUTPUT_DIR");
  // --format, --contaminants, --adapters, --dup-length, --nano, --nofilter, --extract, --noextract
  // and --svg are accepted as the callers of the older command line pass them, and change nothing.
  app.add_option("-s,--format", format,
                 "Force file format: fastq, bam, sam, bam_mapped, sam_mapped")
      ->type_name("SEQUENCE_FORMAT");
  // The option's handle is kept so that its count can be asked for after parsing.
  auto* threads_option = app.add_option("-t,--threads", threads, "Number of threads for parallel file processing")
                             ->type_name("THREADS")
                             ->default_str("1")
                             ->transform(kUnsignedText);
  app.add_option("-c,--contaminants", contaminants,
                 "Custom contaminant sequences file")
      ->type_name("CONTAMINANT_FILE");
  app.add_option("-a,--adapters", adapters,
                 "Custom adapter sequences file")
      ->type_name("ADAPTER_FILE");
  app.add_option("-l,--limits", limits, "Custom limits/thresholds file")->type_name("LIMITS_FILE");
  app.add_option("-k,--kmers", kmer, "K-mer length (2-10)")
      ->type_name("KMER_SIZE")
      ->default_str("7")
      ->transform(kUnsignedText);
  app.add_option("--min-length", min_length, "Minimum sequence length to report")
      ->type_name("MIN_LENGTH")
      ->transform(kUnsignedText);
  app.add_option("--dup-length", dup_length,
                 "Truncate sequences for duplication analysis")
      ->type_name("DUP_LENGTH")
      ->transform(kUnsignedText);
  app.add_flag("-q,--quiet", quiet, "Suppress progress messages on stdout");
  app.add_flag("--casava", casava, "Parse CASAVA-formatted filenames, group by sample");
  app.add_flag("--nano", nano, "Parse Nanopore Fast5 files from directories");
  app.add_flag("--nofilter", nofilter, "Don't remove CASAVA-flagged poor quality reads");
  app.add_flag("--nogroup", nogroup, "Disable base grouping for reads >50bp");
  app.add_flag("--expgroup", expgroup, "Use exponential base grouping");
  app.add_flag("--extract", extract,
               "Extract zip output after creation");
  app.add_flag("--noextract", noextract,
               "Don't extract zip output (default for CLI)");
  app.add_flag("--delete", del, "Delete zip after extracting");
  app.add_flag("--svg", svg, "Use SVG format for graph images instead of PNG");
  try {
    app.parse(argc, argv);
  } catch (const base::cli::ParseError& e) {
    // Requests such as --version also arrive as a ParseError, but one marked as a success, and
    // keep the status that exit() gives.
    if (e.is_success()) return app.exit(e);
    // Called for its message only; the status it returns is dropped in favour of 2.
    app.exit(e);
    return 2;
  }
  try {
    if (format) check_format(*format);
    if (output_dir) {
      // With an error code passed in, is_directory returns false instead of throwing, so a missing
      // path, a plain file and a failed lookup all give the same message. Without this check a
      // mistyped path would be created, since the driver makes report folders together with their
      // missing parents.
      std::error_code ec;
      if (!fs::is_directory(*output_dir, ec)) throw base::Error("Output directory does not exist: " + *output_dir);
    }
    // Checked on the full unsigned long, so the later cast to unsigned cannot change the value.
    if (kmer < 2 || kmer > 10) throw base::Error("K-mer size must be between 2 and 10, got " + std::to_string(kmer));
    if (threads < 1) throw base::Error("Thread count must be >= 1");
    ReadLensConfig config;
    if (output_dir) config.output_dir = fs::path(*output_dir);
    if (limits) config.limits_file = fs::path(*limits);
    // The variable holds 1 both for "-t 1" and for no option at all; only the count tells them
    // apart. Whole inputs run side by side only with two or more readable files, a count of at
    // least 2 and no --casava.
    config.threads = run_threads(threads_option->count() > 0 ? std::optional(threads) : std::nullopt);
    config.kmer_size = static_cast<unsigned>(kmer);
    // Zero turns the length filter off. With 50, a read of 49 bases is counted in the progress
    // figures but reaches no module, while one of 50 is analysed.
    config.min_length = min_length.value_or(0);
    config.casava = casava;
    config.nogroup = nogroup;
    config.expgroup = expgroup;
    config.quiet = quiet;
    config.delete_archive = del;
    // Standard input takes precedence: files named beside --stdin are not read. run_stdin returns
    // nothing and reports failure by throwing, so coming back from it means success.
    if (use_stdin) {
      run_stdin(config);
      return 0;
    }
    std::vector<fs::path> paths(files.begin(), files.end());
    // run() returns true when an input failed or was skipped, even if the others were reported.
    return run(config, paths) ? 1 : 0;
  } catch (const base::Error& e) {
    std::fputs(("Error: " + e.top() + "\n").c_str(), stderr);
    return 1;
  } catch (const std::exception& e) {
    // Failures of other kinds, such as std::bad_alloc, get the same message form and status
    // instead of ending the program through an uncaught exception.
    std::fputs((std::string("Error: ") + e.what() + "\n").c_str(), stderr);
    return 1;
  }
}

}  // namespace orvan::readlens
