#include "orvan/base/cli.hpp"
#include "orvan/base/cli_values.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "orvan/base/decimal_integer.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/readscrub/cli.hpp"

namespace orvan::readscrub {

namespace {

// The outputs of a paired run, as the refusals that send a user to them name them.
constexpr std::string_view kBothReadOutputs = "give the read1 and read2 outputs with --out1 (-o) and --out2 (-O)";

using base::Error;

bool valid_utf8(const std::string& s) {
  std::size_t i = 0, n = s.size();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  while (i < n) {
    unsigned char b = p[i];
    std::size_t w = b < 0x80                   ? 1
                    : (b >= 0xC2 && b <= 0xDF) ? 2
                    : (b >= 0xE0 && b <= 0xEF) ? 3
                    : (b >= 0xF0 && b <= 0xF4) ? 4
                                               : 0;
    if (w == 0 || i + w > n) return false;
    for (std::size_t k = 1; k < w; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += w;
  }
  return true;
}

// Unicode white space at either end (ASCII and the multi-byte spaces).
std::string trim_unicode(const std::string& s) {
  static const std::vector<std::string> kSpaces = {
      "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83",
      "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a",
      "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
  std::size_t b = 0, e = s.size();
  for (bool moved = true; moved && b < e;) {
    moved = false;
    if (std::strchr("\t\n\v\f\r ", s[b]) && s[b] != '\0') {
      ++b;
      moved = true;
      continue;
    }
    for (const auto& sp : kSpaces) {
      if (s.compare(b, sp.size(), sp) == 0) {
        b += sp.size();
        moved = true;
        break;
      }
    }
  }
  for (bool moved = true; moved && e > b;) {
    moved = false;
    if (std::strchr("\t\n\v\f\r ", s[e - 1]) && s[e - 1] != '\0') {
      --e;
      moved = true;
      continue;
    }
    for (const auto& sp : kSpaces) {
      if (e - b >= sp.size() && s.compare(e - sp.size(), sp.size(), sp) == 0) {
        e -= sp.size();
        moved = true;
        break;
      }
    }
  }
  return s.substr(b, e - b);
}

void check_adapter(const std::string& seq, const char* option) {
  if (seq.empty() || seq == "auto") return;
  if (seq.size() <= 3) throw Error(std::string("the sequence of <") + option + "> should be longer than 3");
  for (char c : seq) {
    if (c != 'A' && c != 'C' && c != 'G' && c != 'T') {
      throw Error(std::string("the adapter <") + option +
                  "> can only have bases in {A, T, C, G}, but the given sequence is: " + seq);
    }
  }
}

// A text option's value is Unicode text; an integer option's a decimal integer of its width,
// rewritten in plain digits, since the parser's own conversion reads a leading 0 as octal, 0x as
// hexadecimal, skips blanks, takes an empty word as 0 and stops a 64-bit value at its largest.
const base::cli::Validator kUnicodeText(
    [](std::string& v) -> std::string { return base::utf8::is_valid(v) ? std::string() : "not valid Unicode text"; },
    "", "");

template <typename T>
base::cli::Validator decimal_integer() {
  return base::cli::decimal_integer<T>(
      [](const std::string& v) { return "not a decimal integer of " + std::to_string(sizeof(T) * 8) + " bits: " + v; });
}

}  // namespace

void check_file_valid(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw Error("file '" + path + "' doesn't exist");
  if (S_ISDIR(st.st_mode)) throw Error("'" + path + "' is a folder, not a file");
  // A device may never end (the run would read it for ever); a socket is no file to open. A FIFO
  // is read as a stream (see below for the runs that would read it twice).
  const base::SpecialFile kind = base::special_file(path);
  if (base::refused_input(kind, base::InputReads::once)) {
    throw Error("'" + path + "' is " + base::refused_input_reason(kind, base::InputReads::once));
  }
}

std::vector<std::string> make_list_from_file_by_line(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(std::string(std::strerror(errno)) + " (" + path + ")");
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw Error(std::string(std::strerror(errno)) + " (" + path + ")");
  std::string content = ss.str();
  if (!valid_utf8(content)) throw Error("stream did not contain valid UTF-8");
  std::vector<std::string> list;
  // Cut as the shared reader cuts text: a list with CR LF or old Mac line ends reads as its LF twin.
  base::TextLines lines(content);
  for (std::string_view cut; lines.next(cut);) {
    std::string line = trim_unicode(std::string(cut));
    if (line.empty()) continue;
    for (char c : line) {
      if (c != 'A' && c != 'C' && c != 'G' && c != 'T') {
        throw Error("processing " + path + ", each line should be one barcode containing only A/T/C/G");
      }
    }
    list.push_back(line);
  }
  return list;
}

std::vector<std::string> read_adapter_fasta(const std::string& path) {
  // Read by the shared FASTA reader. Lines before the first header (a comment, a title) are
  // skipped, but one holding a byte that is no text (a file of zeros, a binary file) is refused
  // instead of finding no adapter in it. A file that holds no adapter is refused too: the run
  // would go on trimming none of what the user asked for.
  return base::with_context("cannot read adapter FASTA " + path, [&] {
    // Small: held whole, so that its first line is looked at before the records are read.
    const std::string text = base::read_all(*base::open_input(path));
    {
      base::LineReader lines(base::view_input(text), 1 << 12);
      std::string_view line;
      while (lines.next(line) && line.empty()) {
      }
      if (!line.empty() && line[0] == '@') throw Error("FASTQ, not FASTA (its first record begins with '@')");
    }
    base::FastxReader reader(base::view_input(text), {}, 1 << 20,
                             {.skip_before_header = true, .refuse_binary_before_header = true});
    base::SeqRecord record;
    std::vector<std::string> seqs;
    while (reader.next(record)) {
      std::string seq;
      for (char c : record.seq) {
        if (!std::isspace(static_cast<unsigned char>(c)))
          seq.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
      }
      if (!seq.empty()) seqs.push_back(std::move(seq));
    }
    if (seqs.empty()) throw Error("it holds no adapter sequence (no FASTA record with a sequence)");
    return seqs;
  });
}

std::optional<int> parse_command_line(int argc, char** argv, Cli& c) {
  base::cli::App app{
      "Read trimming, filtering and quality control of FASTQ files (readscrub, the read trimmer of the ORVAN ARG "
      "VIVADURIR analysis programs)",
      "readscrub"};
  // Appended rather than added: GCC 12 misreads "std::string(...) + kVersion" inlined here as an
  // out-of-bounds copy (-Warray-bounds).
  std::string version = "readscrub ";
  version += kVersion;
  app.set_version_flag("-V,--version", version);
  std::int32_t accuracy = 0;
  auto text = [&](const char* names, std::string& field, const char* value, const char* help) {
    app.add_option(names, field, help)->type_name(value)->check(kUnicodeText);
  };
  auto num32 = [&](const char* names, std::int32_t& field, const char* value, const char* help) {
    return app.add_option(names, field, help)->type_name(value)->transform(decimal_integer<std::int32_t>());
  };
  auto flag = [&](const char* names, bool& field, const char* help) { app.add_flag(names, field, help); };

  text("-i,--in1", c.in1, "IN1", "read1 input file name");
  text("-o,--out1", c.out1, "OUT1", "read1 output file name");
  text("-I,--in2", c.in2, "IN2", "read2 input file name");
  text("-O,--out2", c.out2, "OUT2", "read2 output file name");
  text("--unpaired1", c.unpaired1, "UNPAIRED1", "for PE input, output unpaired read1 to this file");
  text("--unpaired2", c.unpaired2, "UNPAIRED2", "for PE input, output unpaired read2 to this file");
  text("--overlapped-out", c.overlapped_out, "OVERLAPPED_OUT", "output the overlapped region for each PE read pair");
  text("--failed-out", c.failed_out, "FAILED_OUT", "file to store reads that fail the filters");
  flag("-m,--merge", c.merge, "merge each pair of reads into a single read if overlapped");
  text("--merged-out", c.merged_out, "MERGED_OUT", "file to store merged output");
  flag("--include-unmerged", c.include_unmerged, "in merging mode, write unmerged/unpaired reads to merged_out");
  flag("-6,--phred64", c.phred64, "input is using phred64 scoring (converted to phred33 on output)");
  num32("-z,--compression", c.compression, "COMPRESSION", "compression level for gzip output (1~9)");
  flag("--stdin", c.from_stdin, "input from STDIN");
  flag("--stdout", c.to_stdout, "stream passing-filter reads to STDOUT");
  flag("--interleaved-in", c.interleaved_in, "input is interleaved paired-end FASTQ");
  app.add_option("--reads-to-process", c.reads_to_process, "process only this many reads/pairs (0 = all)")
      ->type_name("READS_TO_PROCESS")
      ->transform(decimal_integer<std::int64_t>());
  flag("--dont-overwrite", c.dont_overwrite, "don't overwrite existing files");
  flag("--fix-mgi-id", c.fix_mgi_id, "fix MGI FASTQ ID format");
  flag("--verbose", c.verbose, "output verbose log information");
  flag("-A,--disable-adapter-trimming", c.disable_adapter_trimming, "disable adapter trimming");
  text("-a,--adapter-sequence", c.adapter_sequence, "ADAPTER_SEQUENCE", "adapter sequence for read1");
  text("--adapter-sequence-r2", c.adapter_sequence_r2, "ADAPTER_SEQUENCE_R2", "adapter sequence for read2 (PE only)");
  text("--adapter-fasta", c.adapter_fasta, "ADAPTER_FASTA", "FASTA file with adapter sequences");
  flag("-2,--detect-adapter-for-pe,--detect_adapter_for_pe", c.detect_adapter_for_pe,
       "enable adapter auto-detection for PE data");
  flag("--allow-gap-overlap-trimming", c.allow_gap_overlap_trimming,
       "allow gap in overlap-based adapter trimming for PE");
  num32("--dimer-max-len", c.dimer_max_len, "DIMER_MAX_LEN", "max read length to be considered adapter dimer");
  num32("-f,--trim-front1", c.trim_front1, "TRIM_FRONT1", "trim this many bases from front of read1");
  num32("-t,--trim-tail1", c.trim_tail1, "TRIM_TAIL1", "trim this many bases from tail of read1");
  num32("-b,--max-len1", c.max_len1, "MAX_LEN1", "max length for read1 (0 = no limit)");
  num32("-F,--trim-front2", c.trim_front2, "TRIM_FRONT2", "trim this many bases from front of read2");
  num32("-T,--trim-tail2", c.trim_tail2, "TRIM_TAIL2", "trim this many bases from tail of read2");
  num32("-B,--max-len2", c.max_len2, "MAX_LEN2", "max length for read2 (0 = no limit)");
  flag("-D,--dedup", c.dedup, "enable deduplication");
  auto* acc = app.add_option("--dup-calc-accuracy,--dup_calc_accuracy", accuracy,
                             "accuracy level for duplication calculation (1~6)")
                  ->type_name("DUP_CALC_ACCURACY")
                  ->transform(decimal_integer<std::int32_t>());
  flag("--dont-eval-duplication", c.dont_eval_duplication, "don't evaluate duplication rate");
  flag("-g,--trim-poly-g", c.trim_poly_g, "force enable polyG tail trimming");
  num32("--poly-g-min-len", c.poly_g_min_len, "POLY_G_MIN_LEN", "minimum length to detect polyG (default 10)");
  flag("-G,--disable-trim-poly-g", c.disable_trim_poly_g, "disable polyG tail trimming");
  flag("-x,--trim-poly-x", c.trim_poly_x, "enable polyX trimming in 3' ends");
  num32("--poly-x-min-len", c.poly_x_min_len, "POLY_X_MIN_LEN", "minimum length to detect polyX (default 10)");
  flag("-5,--cut-front,--cut_front", c.cut_front, "sliding window cutting from 5' end");
  flag("-3,--cut-tail,--cut_tail", c.cut_tail, "sliding window cutting from 3' end");
  flag("-r,--cut-right", c.cut_right, "aggressive right-side cutting by quality");
  auto* shared_window = num32("-W,--cut-window-size,--cut_window_size", c.cut_window_size, "CUT_WINDOW_SIZE",
                              "shared window size for quality cutting (1~1000)");
  auto* shared_quality = num32("-M,--cut-mean-quality,--cut_mean_quality", c.cut_mean_quality, "CUT_MEAN_QUALITY",
                               "shared mean quality requirement (1~36)");
  const struct {
    base::cli::Option* window;
    std::int32_t* window_value;
    base::cli::Option* quality;
    std::int32_t* quality_value;
  } ends[] = {
      {num32("--cut-front-window-size", c.cut_front_window_size, "CUT_FRONT_WINDOW_SIZE", ""), &c.cut_front_window_size,
       num32("--cut-front-mean-quality", c.cut_front_mean_quality, "CUT_FRONT_MEAN_QUALITY", ""),
       &c.cut_front_mean_quality},
      {num32("--cut-tail-window-size", c.cut_tail_window_size, "CUT_TAIL_WINDOW_SIZE", ""), &c.cut_tail_window_size,
       num32("--cut-tail-mean-quality", c.cut_tail_mean_quality, "CUT_TAIL_MEAN_QUALITY", ""),
       &c.cut_tail_mean_quality},
      {num32("--cut-right-window-size", c.cut_right_window_size, "CUT_RIGHT_WINDOW_SIZE", ""), &c.cut_right_window_size,
       num32("--cut-right-mean-quality", c.cut_right_mean_quality, "CUT_RIGHT_MEAN_QUALITY", ""),
       &c.cut_right_mean_quality},
  };
  flag("-Q,--disable-quality-filtering", c.disable_quality_filtering, "disable quality filtering");
  num32("-q,--qualified-quality-phred,--qualified_quality_phred", c.qualified_quality_phred, "QUALIFIED_QUALITY_PHRED",
        "minimum quality for a base to be qualified (phred)");
  num32("-u,--unqualified-percent-limit,--unqualified_percent_limit", c.unqualified_percent_limit,
        "UNQUALIFIED_PERCENT_LIMIT", "max percent of unqualified bases (0~100)");
  num32("-n,--n-base-limit", c.n_base_limit, "N_BASE_LIMIT", "max number of N bases allowed");
  num32("-e,--average-qual", c.average_qual, "AVERAGE_QUAL", "min average quality score (0 = no requirement)");
  flag("-L,--disable-length-filtering", c.disable_length_filtering, "disable length filtering");
  num32("-l,--length-required,--length_required", c.length_required, "LENGTH_REQUIRED",
        "minimum read length (default 15)");
  num32("--length-limit", c.length_limit, "LENGTH_LIMIT", "maximum read length (0 = no limit)");
  flag("-y,--low-complexity-filter", c.low_complexity_filter, "enable low complexity filter");
  num32("-Y,--complexity-threshold", c.complexity_threshold, "COMPLEXITY_THRESHOLD",
        "low complexity threshold (0~100)");
  text("--filter-by-index1", c.filter_by_index1, "FILTER_BY_INDEX1", "");
  text("--filter-by-index2", c.filter_by_index2, "FILTER_BY_INDEX2", "");
  num32("--filter-by-index-threshold", c.filter_by_index_threshold, "FILTER_BY_INDEX_THRESHOLD", "");
  flag("-c,--correction", c.correction, "enable base correction for PE overlap regions");
  num32("--overlap-len-require", c.overlap_len_require, "OVERLAP_LEN_REQUIRE", "");
  num32("--overlap-diff-limit", c.overlap_diff_limit, "OVERLAP_DIFF_LIMIT", "");
  num32("--overlap-diff-percent-limit", c.overlap_diff_percent_limit, "OVERLAP_DIFF_PERCENT_LIMIT", "");
  flag("-U,--umi", c.umi, "enable UMI preprocessing");
  text("--umi-loc", c.umi_loc, "UMI_LOC", "");
  num32("--umi-len", c.umi_len, "UMI_LEN", "");
  text("--umi-prefix", c.umi_prefix, "UMI_PREFIX", "");
  num32("--umi-skip", c.umi_skip, "UMI_SKIP", "");
  text("--umi-delim", c.umi_delim, "UMI_DELIM", "");
  flag("-p,--overrepresentation-analysis", c.overrepresentation_analysis, "enable overrepresented sequence analysis");
  num32("-P,--overrepresentation-sampling", c.overrepresentation_sampling, "OVERREPRESENTATION_SAMPLING", "");
  text("-j,--json", c.json, "JSON", "JSON report file name");
  text("-H,--html", c.html, "HTML", "HTML report file name");
  text("-R,--report-title", c.report_title, "REPORT_TITLE", "report title");
  auto* thread = app.add_option("-w,--thread", c.thread, "worker thread number")
                     ->type_name("THREAD")
                     ->transform(decimal_integer<std::int32_t>());
  num32("-s,--split", c.split, "SPLIT", "split output by file number (2~999)");
  app.add_option("-S,--split-by-lines", c.split_by_lines, "split output by line count per file (>=1000)")
      ->type_name("SPLIT_BY_LINES")
      ->transform(decimal_integer<std::int64_t>());
  num32("-d,--split-prefix-digits", c.split_prefix_digits, "SPLIT_PREFIX_DIGITS",
        "digits for split file prefix padding (1~10)");

  try {
    app.parse(argc, argv);
  } catch (const base::cli::ParseError& e) {
    if (e.is_success()) return app.exit(e);
    app.exit(e);
    return 2;
  }
  if (acc->count() > 0) c.dup_calc_accuracy = accuracy;
  // A shared window size or mean quality given on the command line is the value of each end whose
  // own option is not given: the cutting reads the per-end values only.
  for (const auto& end : ends) {
    if (shared_window->count() > 0 && end.window->count() == 0) *end.window_value = c.cut_window_size;
    if (shared_quality->count() > 0 && end.quality->count() == 0) *end.quality_value = c.cut_mean_quality;
  }
  c.thread_given = thread->count() > 0;
  return std::nullopt;
}

Options to_options(const Cli& c) {
  Options o;
  o.in1 = c.in1;
  o.in2 = c.in2;
  o.out1 = c.out1;
  o.out2 = c.out2;
  o.unpaired1 = c.unpaired1;
  o.unpaired2 = c.unpaired2.empty() ? c.unpaired1 : c.unpaired2;
  o.failed_out = c.failed_out;
  o.overlapped_out = c.overlapped_out;
  o.compression = c.compression;
  o.reads_to_process = c.reads_to_process;
  o.phred64 = c.phred64;
  o.from_stdin = c.from_stdin;
  o.to_stdout = c.to_stdout;
  o.interleaved_in = c.interleaved_in;
  o.dont_overwrite = c.dont_overwrite;
  o.fix_mgi_id = c.fix_mgi_id;
  o.verbose = c.verbose;

  o.duplication.dedup = c.dedup;
  o.duplication.enabled = c.dedup || !c.dont_eval_duplication;
  o.duplication.accuracy = c.dup_calc_accuracy ? std::clamp(*c.dup_calc_accuracy, 1, 6) : (c.dedup ? 3 : 1);

  o.merge.enabled = c.merge;
  o.merge.merged_out = c.merged_out;
  o.merge.include_unmerged = c.include_unmerged;

  auto& a = o.adapter;
  a.enabled = !c.disable_adapter_trimming;
  a.detect_adapter_for_pe = c.detect_adapter_for_pe;
  a.allow_gap_overlap_trimming = c.allow_gap_overlap_trimming;
  a.dimer_max_len = c.dimer_max_len;
  a.adapter_sequence = c.adapter_sequence;
  a.adapter_sequence_r2 = c.adapter_sequence_r2;
  a.adapter_fasta = c.adapter_fasta;
  if (c.adapter_sequence_r2 == "auto" && !c.detect_adapter_for_pe && c.adapter_sequence != "auto") {
    a.adapter_sequence_r2 = c.adapter_sequence;
  }

  o.trim.trim_front1 = c.trim_front1;
  o.trim.trim_tail1 = c.trim_tail1;
  o.trim.max_len1 = c.max_len1;
  o.trim.trim_front2 = c.trim_front2 == 0 ? c.trim_front1 : c.trim_front2;
  o.trim.trim_tail2 = c.trim_tail2 == 0 ? c.trim_tail1 : c.trim_tail2;
  o.trim.max_len2 = c.max_len2 == 0 ? c.max_len1 : c.max_len2;

  if (c.trim_poly_g && c.disable_trim_poly_g) throw Error("You cannot enable both trim_poly_g and disable_trim_poly_g");
  if (c.trim_poly_g) o.poly_g.enabled = true;
  if (c.disable_trim_poly_g) o.poly_g.enabled = false;
  o.poly_g.min_len = c.poly_g_min_len;
  o.poly_x.min_len = c.poly_x_min_len;
  o.poly_x.enabled = c.trim_poly_x;

  auto& q = o.quality_cut;
  q.cut_front = c.cut_front;
  q.cut_tail = c.cut_tail;
  q.cut_right = c.cut_right;
  q.cut_window_size = c.cut_window_size;
  q.cut_mean_quality = c.cut_mean_quality;
  q.cut_front_window_size = c.cut_front_window_size;
  q.cut_front_mean_quality = c.cut_front_mean_quality;
  q.cut_tail_window_size = c.cut_tail_window_size;
  q.cut_tail_mean_quality = c.cut_tail_mean_quality;
  q.cut_right_window_size = c.cut_right_window_size;
  q.cut_right_mean_quality = c.cut_right_mean_quality;

  o.quality_filter.enabled = !c.disable_quality_filtering;
  o.quality_filter.qualified_quality = static_cast<std::uint8_t>(std::clamp(c.qualified_quality_phred, 0, 94) + 33);
  o.quality_filter.average_qual = c.average_qual;
  o.quality_filter.unqualified_percent_limit = c.unqualified_percent_limit;
  o.quality_filter.n_base_limit = c.n_base_limit;

  o.length_filter.enabled = !c.disable_length_filtering;
  o.length_filter.length_required = c.length_required;
  o.length_filter.length_limit = c.length_limit;

  o.low_complexity.enabled = c.low_complexity_filter;
  o.low_complexity.threshold = static_cast<double>(std::clamp(c.complexity_threshold, 0, 100)) / 100.0;

  o.correction = c.correction;
  o.overlap_len_require = c.overlap_len_require;
  o.overlap_diff_limit = c.overlap_diff_limit;
  o.overlap_diff_percent_limit = c.overlap_diff_percent_limit;
  // A given count is brought into 1..64 first, so 0 or a negative count means one thread; the result never
  // exceeds the cores the process may use, which keeps a pinned run from oversubscribing.
  o.thread = std::clamp(base::usable_threads(c.thread_given ? std::clamp(c.thread, 1, 64) : 0, 3), 1, 64);

  o.json = c.json;
  o.html = c.html;
  o.report_title = c.report_title;

  o.split.prefix_digits = c.split_prefix_digits;
  if (c.split > 0) {
    if (c.split_by_lines > 0) throw Error("You cannot set both --split and --split_by_lines");
    o.split.enabled = true;
    o.split.count_reads_first = true;
    o.split.number_of_files = c.split;
  } else if (c.split_by_lines > 0) {
    if (c.split_by_lines % 4 != 0) throw Error("Line number (--split_by_lines) should be a multiple of 4");
    o.split.enabled = true;
    o.split.by_lines = true;
    o.split.records_per_file = c.split_by_lines / 4;
  }

  o.umi.enabled = c.umi;
  o.umi.umi_len = c.umi_len;
  o.umi.umi_prefix = c.umi_prefix;
  o.umi.umi_skip = c.umi_skip;
  o.umi.umi_delim = c.umi_delim;
  if (c.umi) {
    std::string loc = c.umi_loc;
    for (auto& ch : loc) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (loc.empty()) throw Error("You've enabled UMI (--umi), you should specify the UMI location (--umi_loc)");
    static const std::pair<const char*, UmiLocation> kLocs[] = {
        {"index1", UmiLocation::index1}, {"index2", UmiLocation::index2},       {"read1", UmiLocation::read1},
        {"read2", UmiLocation::read2},   {"per_index", UmiLocation::per_index}, {"per_read", UmiLocation::per_read}};
    bool found = false;
    for (const auto& [name, code] : kLocs) {
      if (loc == name) {
        o.umi.location = code;
        found = true;
      }
    }
    if (!found) throw Error("UMI location can only be index1/index2/read1/read2/per_index/per_read");
  }

  // Paired reads are written to their two files only: a paired run asked for the standard output
  // would write nothing there and still succeed. Refused before any file is read.
  if (o.to_stdout && o.paired()) {
    throw Error(std::string("--stdout writes single-end reads only, and ") +
                (o.in2.empty() ? "--interleaved-in" : "--in2") +
                " makes this run paired: " + std::string(kBothReadOutputs) + " instead");
  }

  // One stream, one destination: the reads would go to the standard output and the file named
  // would never be made.
  if (o.to_stdout && !o.out1.empty()) {
    throw Error(
        "--stdout writes the reads to the standard output, and --out1 (-o) names a file for them too: give "
        "one of the two");
  }

  o.overrepresentation.enabled = c.overrepresentation_analysis;
  o.overrepresentation.sampling = c.overrepresentation_sampling;

  if (!c.filter_by_index1.empty()) {
    check_file_valid(c.filter_by_index1);
    o.index_filter.index1_file = c.filter_by_index1;
    o.index_filter.index1_barcodes = make_list_from_file_by_line(c.filter_by_index1);
  }
  if (!c.filter_by_index2.empty()) {
    check_file_valid(c.filter_by_index2);
    o.index_filter.index2_file = c.filter_by_index2;
    o.index_filter.index2_barcodes = make_list_from_file_by_line(c.filter_by_index2);
  }
  if (!o.index_filter.index1_barcodes.empty() || !o.index_filter.index2_barcodes.empty()) {
    o.index_filter.enabled = true;
    o.index_filter.threshold = c.filter_by_index_threshold;
  }

  if (o.from_stdin && o.in1.empty()) o.in1 = "/dev/stdin";
  a.has_adapter1 = !a.adapter_sequence.empty() && a.adapter_sequence != "auto";
  a.has_adapter2 = !a.adapter_sequence_r2.empty() && a.adapter_sequence_r2 != "auto";

  // The driver's own checks, in their order.
  if (o.in1.empty() && !o.in2.empty()) {
    throw Error("read2 input is specified by <in2>, but read1 input is not specified by <in1>");
  }
  if (o.in1.empty() && !o.from_stdin) {
    throw Error("read1 input should be specified by --in1, or enable --stdin if you want to read STDIN");
  }
  // The standard input may be a terminal or /dev/null, devices the file check refuses; but a
  // /dev/null that holds a closed one's number is no input.
  if (o.in1 != "/dev/stdin") {
    check_file_valid(o.in1);
  } else if (const base::SpecialFile kind = base::special_file(o.in1); kind == base::SpecialFile::closed) {
    throw Error("'" + o.in1 + "' is " + base::refused_input_reason(kind, base::InputReads::once));
  }
  if (!o.in2.empty()) check_file_valid(o.in2);
  // A FIFO or a socket can be read only once: it is read as a stream, unless the run would read
  // it before its processing does (adapter detection, or counting the reads for a split into a
  // number of files), which would take its first reads and then wait for ever. So is the
  // standard input, which the reader takes for "-" and "/dev/stdin" whatever it holds: read a
  // first time, even from a file, it leaves the processing no read, and the run would end as a
  // success with none.
  {
    const struct {
      const std::string* path;
      bool detected;
    } inputs[] = {{&o.in1, o.detects_adapter(false)}, {&o.in2, o.detects_adapter(true)}};
    for (const auto& in : inputs) {
      if (in.path->empty()) continue;
      const bool standard_input = *in.path == "-" || *in.path == "/dev/stdin";
      if (!standard_input) {
        struct stat st {};
        if (::stat(in.path->c_str(), &st) != 0) continue;
        if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) continue;
      }
      const std::string what = "'" + *in.path + (standard_input ? "' names the standard input" : "' is a FIFO or a socket");
      if (in.detected) {
        throw Error(what +
                    ", read only once, and adapter detection would read it first: give a file, the adapter "
                    "(--adapter-sequence), --disable-adapter-trimming or --stdin");
      }
      // Only a read 1 output is split (the parts are named after it).
      if (o.split_applies() && o.split.count_reads_first && !o.out1.empty()) {
        throw Error(what + ", read only once, and --split counts its reads first: give a file, or --split-by-lines");
      }
    }
  }
  if (o.compression < 1 || o.compression > 9) {
    throw Error("compression level (--compression) should be between 1 ~ 9, 1 for fastest, 9 for smallest");
  }
  if (o.reads_to_process < 0) throw Error("the number of reads to process (--reads_to_process) cannot be negative");
  if (c.trim_front1 < 0) throw Error("trim_front1 (--trim_front1) should be >= 0");
  if (c.trim_tail1 < 0) throw Error("trim_tail1 (--trim_tail1) should be >= 0");
  // Negative read-2 cuts would reject every pair.
  if (c.trim_front2 < 0) throw Error("trim_front2 (--trim_front2) should be >= 0");
  if (c.trim_tail2 < 0) throw Error("trim_tail2 (--trim_tail2) should be >= 0");
  if (c.qualified_quality_phred < 0 || c.qualified_quality_phred > 93) {
    throw Error("qualified phred (--qualified_quality_phred) should be 0 ~ 93");
  }
  if (c.length_required <= 0) throw Error("length requirement (--length_required) should be > 0");
  check_adapter(a.adapter_sequence, "adapter_sequence");
  check_adapter(a.adapter_sequence_r2, "adapter_sequence_r2");

  if (!a.adapter_fasta.empty()) {
    check_file_valid(a.adapter_fasta);
    a.adapter_list = read_adapter_fasta(a.adapter_fasta);
  }

  // A pair that passes writes read 1 to --out1 and read 2 to --out2, whatever the other
  // destinations (unmerged pairs too, and pairs with an empty read under --include-unmerged): with
  // --out1 alone, read 2 of every such pair would be trimmed and written nowhere. Neither named is
  // a run for its reports, and --out2 alone a run for read 2 alone (one plain file, even when the
  // run splits: the parts are named after --out1), as the processors write it.
  if (o.paired() && !o.out1.empty() && o.out2.empty()) {
    throw Error(std::string(o.in2.empty() ? "--interleaved-in" : "--in2") +
                " makes this run paired, and only --out1 (-o) is given: " + std::string(kBothReadOutputs) +
                ", or neither");
  }
  // An output that no read of this run reaches would be left unmade while the run succeeds, and
  // the user would look for reads that were never written.
  if (!o.paired()) {
    const std::pair<const std::string*, std::string_view> paired_only[] = {{&c.out2, "--out2 (-O)"},
                                                                           {&c.unpaired1, "--unpaired1"},
                                                                           {&c.unpaired2, "--unpaired2"},
                                                                           {&c.overlapped_out, "--overlapped-out"},
                                                                           {&c.merged_out, "--merged-out"}};
    for (const auto& [path, option] : paired_only) {
      if (path->empty()) continue;
      throw Error(std::string(option) + " names an output of paired reads, and this run is single-end: give the " +
                  "read2 input with --in2 (-I) or --interleaved-in, or leave " + std::string(option) + " out");
    }
  }
  if (!o.merge.enabled && !c.merged_out.empty()) {
    throw Error(
        "--merged-out names the file of the merged reads, and --merge (-m) is not given: give --merge (-m), or "
        "leave --merged-out out");
  }
  return o;
}

}  // namespace orvan::readscrub
