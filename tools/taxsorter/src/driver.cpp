#include "orvan/taxsorter/driver.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/taxsorter/cli.hpp"
#include "orvan/taxsorter/database.hpp"
#include "orvan/taxsorter/database_set.hpp"
#include "orvan/taxsorter/files.hpp"
#include "orvan/taxsorter/pipeline.hpp"
#include "orvan/taxsorter/plan.hpp"
#include "orvan/taxsorter/reports.hpp"
#include "orvan/taxsorter/table_choice.hpp"

namespace orvan::taxsorter {
namespace {

constexpr std::uint64_t kLongestKmer = 128;

// What makes the parameters of an opts.tsd unusable, empty when they are sound: a damaged file
// must be named as such, not surface later as a memory plan that cannot fit, a database kind or
// a run that classifies nothing. The bounds are those of the scanner (l in 1..31, k >= l, the
// version it is handed 0 or 1) and the longest k-mer the system packs anywhere (128 bases): a
// changed byte of k (220, 65315) otherwise gave a run where no read was long enough to classify.
// The file's length is no check: fields it does not reach take their defaults.
std::string opts_damage(const DatabaseOptions& o) {
  if (o.l < 1 || o.l > 31) return fmt::format("longueur de minimiseur l = {} (octets 8-15) hors de 1..31", o.l);
  if (o.k < o.l) return fmt::format("longueur de k-mer k = {} (octets 0-7) plus petite que l = {}", o.k, o.l);
  if (o.k > kLongestKmer)
    return fmt::format("longueur de k-mer k = {} (octets 0-7) hors de {}..{}", o.k, o.l, kLongestKmer);
  // The mask is ANDed into l-mers of 2-bit bases: one that keeps half of a base's bits would
  // merge two bases into one, which no spaced seed does; every bit is looked at, those above the
  // l-mer too (a builder lays its mask by whole bases). Bits above the l-mer have no effect on
  // it, but a mask of those alone is no mask of 0 (which keeps every base): it keeps none, and
  // every l-mer is read as the same minimizer (a run then classified no read).
  const std::uint64_t lmer_bits = o.l >= 32 ? ~0ULL : (1ULL << (2 * o.l)) - 1;
  const std::uint64_t mask = o.spaced_seed_mask;
  if (((mask ^ (mask >> 1)) & 0x5555555555555555ULL) != 0)
    return fmt::format("masque de graines espacées 0x{:016x} (octets 16-23) qui coupe une base en deux",
                       o.spaced_seed_mask);
  if (mask != 0 && (mask & lmer_bits) == 0)
    return fmt::format(
        "masque de graines espacées 0x{:016x} (octets 16-23) qui ne garde aucune base des l-mers "
        "(l = {})",
        o.spaced_seed_mask, o.l);
  if (o.scanner_revcom_version() > 1)
    return fmt::format("version du complément inverse {} (octets 48-51) inconnue (0 ou 1)", o.revcom_version);
  return {};
}

// Long options and whether they take a value.
const std::map<std::string, bool, std::less<>>& long_options() {
  static const std::map<std::string, bool, std::less<>> table = {
      {"db", true},
      {"output", true},
      {"report", true},
      {"report-mpa", true},
      {"report-zero-counts", false},
      {"gzip-compressed", false},
      {"bzip2-compressed", false},
      {"confidence", true},
      {"minimum-hit-groups", true},
      {"threads", true},
      {"batch-size", true},
      {"paired", false},
      {"input2", true},
      {"quick", false},
      {"use-names", false},
      {"memory-mapping", false},
      {"use-mpa-style", false},
      {"classified-out", true},
      {"unclassified-out", true},
      {"minimum-base-quality", true},
      {"report-minimizer-data", false},
      {"only-classified-output", false},
      {"help", false},
      {"version", false},
  };
  return table;
}

// The summary's numbers as the run prints them; a NaN or infinity keeps its own text.
std::string fixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return fmt::format("{:.{}f}", v, decimals);
}

void summary(std::FILE* err, const Counters& c, double seconds) {
  const double n = static_cast<double>(c.sequences);
  const double mbp = static_cast<double>(c.bases) / 1e6;
  const auto percent = [&](std::uint64_t x) {
    return c.sequences == 0 ? std::string("-nan") : fixed(static_cast<double>(x) * 100.0 / n, 2);
  };
  std::string text;
  if (::isatty(::fileno(err))) text += '\r';
  text += fmt::format("{} sequences ({} Mbp) processed in {}s ({} Kseq/m, {} Mbp/m).\n", c.sequences, fixed(mbp, 2),
                      fixed(seconds, 3), fixed(n / 1000.0 / (seconds / 60.0), 1), fixed(mbp / (seconds / 60.0), 2));
  text += fmt::format("  {} sequences classified ({}%)\n", c.classified, percent(c.classified));
  text += fmt::format("  {} sequences unclassified ({}%)\n", c.sequences - c.classified,
                      percent(c.sequences - c.classified));
  ::flockfile(err);
  std::fwrite(text.data(), 1, text.size(), err);
  std::fflush(err);
  ::funlockfile(err);
}

void say(std::FILE* err, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), err);
  std::fflush(err);
}

// An output that names an input (same device and inode, links followed) would replace it at
// publication: told by the shared check, said in the program's words.
void refuse_output_over_input(const std::string& output, const std::vector<std::string>& inputs) {
  for (const auto& in : inputs) {
    try {
      ::orvan::base::refuse_outputs_over_inputs({in}, {output});
    } catch (const ::orvan::base::Error&) {
      throw Sortie(fmt::format("taxsorter: {}: output is also an input ({})", output, in), 2);
    }
  }
}

// Refuses a plain input whose first bytes cannot begin FASTA or FASTQ text: another compression
// (named), or binary bytes, which the record reader would otherwise cut into made-up records at
// every stray '>' or '@'. Only regular files are looked at: a pipe's bytes are read once.
void refuse_content_that_is_not_text(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // reported by the opening of the input
  unsigned char head[4096];
  ssize_t n = 0;
  do {
    n = ::pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return;
  const auto size = static_cast<std::size_t>(n);
  const base::Compression c = base::detect_compression(head, size);
  if (c == base::Compression::gzip)
    throw Sortie(fmt::format("taxsorter: {}: gzip-compressed, but the first input is not (the first input's "
                             "compression holds for every input)",
                             path),
                 2);
  if (c != base::Compression::none)
    throw Sortie(fmt::format("taxsorter: {}: {}-compressed, which taxsorter does not read (plain or gzip only)", path,
                             base::compression_name(c)),
                 2);
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char b = head[i];
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r') || b == 0x7f)
      throw Sortie(
          fmt::format("taxsorter: {}: not FASTA or FASTQ text (binary byte 0x{:02x} at offset {})", path, b, i), 2);
  }
}

// The other side of the same rule: the first input is gzip, so every input is read through the
// decoder, and a plain one would stop the run halfway as damaged gzip data. A later regular file of
// two bytes or more that does not begin a gzip stream is refused by name before the database is
// loaded; an empty one reads as no record, as it always did, and a pipe's bytes are read once.
void refuse_content_that_is_not_gzip(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 2) return;
  if (base::file_compression(path) == base::Compression::gzip) return;
  throw Sortie(fmt::format("taxsorter: {}: not gzip-compressed, but the first input is (the first input's "
                           "compression holds for every input)",
                           path),
               2);
}

void run(const std::vector<std::string>& raw_args, const Environment& env, std::FILE* err) {
  // 1-2. Pre-scan and parse.
  const auto args = prescan_arguments(raw_args, err);
  const CliParse parsed = parse_cli(args);
  if (!parsed.cli) {
    std::fwrite(parsed.out.data(), 1, parsed.out.size(), stdout);
    std::fflush(stdout);
    say(err, parsed.err);
    throw Sortie("", parsed.exit_code);
  }
  const Cli& cli = *parsed.cli;

  // 3. Inputs and paired mode.
  std::vector<std::string> inputs = cli.inputs;
  if (cli.input2) inputs.push_back(*cli.input2);
  const bool paired = cli.paired || cli.input2.has_value();

  // 4. Options parsed for old command lines but not carried over.
  if (cli.classified_out) throw Sortie("taxsorter: --classified-out n'est pas porté", 2);
  if (cli.unclassified_out) throw Sortie("taxsorter: --unclassified-out n'est pas porté", 2);
  if (cli.minimum_base_quality) throw Sortie("taxsorter: --minimum-base-quality n'est pas porté", 2);
  if (cli.report_minimizer_data) throw Sortie("taxsorter: --report-minimizer-data n'est pas porté", 2);

  // 5-6.
  if (inputs.empty()) throw Sortie("Need to specify input filenames!", 64);
  std::string name;
  if (cli.db) {
    name = *cli.db;
  } else if (auto d = unicode_value(env, "TAXSORTER_DEFAULT_DB")) {
    name = *d;
  } else {
    throw Sortie("taxsorter: Must specify DB with either --db or $TAXSORTER_DEFAULT_DB", 255);
  }

  // 7. Location.
  int probe = 0;
  std::string database;
  if (name.find('/') != std::string::npos) {
    database = name;
  } else {
    const auto path_value = unicode_value(env, "TAXSORTER_DB_PATH");
    const auto folders = path_value ? database_search_list(*path_value) : std::vector<std::string>{"."};
    bool found = false;
    for (const auto& folder : folders) {
      const std::string candidate = folder + "/" + name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) != 0) {
        probe = errno != 0 ? errno : 2;
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        database = candidate;
        found = true;
        break;
      }
    }
    if (!found) {
      const std::string shown = path_value ? "\"" + *path_value + "\"" : std::string("undefined");
      throw Sortie(fmt::format("taxsorter: unable to find {} in $TAXSORTER_DB_PATH ({})", name, shown),
                   probe != 0 ? probe : 255);
    }
  }

  // 8. Required files.
  for (const char* file : {"taxo.tsd", "hash.tsd", "opts.tsd"}) {
    const std::string path = (std::filesystem::path(database) / file).string();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      const int e = errno;
      throw Sortie(fmt::format("taxsorter: database (\"{}\") does not contain necessary file {}", database, file),
                   e != 0 ? e : 255);
    }
  }

  // 9. Checks.
  const int v = probe != 0 ? probe : 255;
  if (paired && inputs.size() % 2 != 0)
    throw Sortie("taxsorter: --paired requires positive and even number filenames", v);
  if (cli.gzip && cli.bzip2) throw Sortie("taxsorter: can't use both gzip and bzip2 compression flags", v);
  if (std::isnan(cli.confidence))
    throw Sortie(fmt::format("taxsorter: confidence threshold must be a number from 0 to 1, not {}", cli.confidence),
                 v);
  if (cli.confidence < 0) throw Sortie("taxsorter: confidence threshold must be nonnegative", v);
  if (cli.confidence > 1) throw Sortie("taxsorter: confidence threshold must be no greater than 1", v);
  if (cli.minimum_hit_groups < 0) throw Sortie("taxsorter: minimum number of hit groups must be nonnegative", v);
  std::vector<std::string> read_files = inputs;
  for (const char* file : {"taxo.tsd", "hash.tsd", "opts.tsd"})
    read_files.push_back((std::filesystem::path(database) / file).string());
  for (const auto& out : {cli.output.value_or("-"), cli.report.value_or(""), cli.report_mpa.value_or("")})
    if (!out.empty() && out != "-") refuse_output_over_input(out, read_files);
  // Without -o the classification goes to the standard output: refused when that was closed at the
  // start, and one stream with a report named /dev/stdout.
  if (!cli.output) {
    try {
      base::claim_standard_output("the classification");
      for (const auto& report : {cli.report, cli.report_mpa})
        if (report) base::refuse_repeated_outputs({"-", *report});
    } catch (const base::Error& e) {
      throw Sortie("taxsorter: " + std::string(e.what()), 2);
    }
  }

  // A device may never end and a socket is no file: refused before the database is loaded. A
  // FIFO is read once, as a stream.
  for (const auto& in : inputs) refuse_special_input(in);

  // 10-11.
  const InputCompression compression = detect_input_compression(cli.gzip, cli.bzip2, inputs.front());
  if (compression == InputCompression::plain)
    for (const auto& in : inputs) refuse_content_that_is_not_text(in);
  // Forced by the flag, gzip is the caller's word for every input: a plain one is reported by the
  // decoder at its first read.
  if (compression == InputCompression::gzip && !cli.gzip)
    for (std::size_t i = 1; i < inputs.size(); ++i) refuse_content_that_is_not_gzip(inputs[i]);
  std::uint64_t threads = 1;
  if (cli.threads) {
    threads = *cli.threads;
  } else if (auto t = unicode_value(env, "TAXSORTER_NUM_THREADS")) {
    threads = parse_u64(*t).value_or(1);
  } else if (auto pool = unicode_value(env, base::kPoolThreadsVariable)) {
    // The engine's pool count; a value that is no positive count is ignored.
    if (const auto n = parse_u64(*pool); n && *n > 0) threads = *n;
  }
  // Never more workers than the cores this process may use.
  threads = std::min<std::uint64_t>(threads, static_cast<std::uint64_t>(base::allowed_cores()));

  // 12-14. Database.
  say(err, "Loading database information...");
  // The three files are loaded from what was opened and checked against their set's record.
  // A table cut short under the run faults at its first read past the end: said in one line.
  report_faults_in_mapped_files();
  const DatabaseSet set = DatabaseSet::open(database);
  ChosenTable table = choose_table(database, env, err, set.path("hash.tsd"));
  std::optional<Taxonomy> taxonomy;
  try {
    taxonomy.emplace(Taxonomy::load(set.path("taxo.tsd")));
  } catch (const TaxonomyError& e) {
    throw Sortie(std::string("\ntaxsorter: taxo.tsd : ") + e.what(), 2);
  }
  DatabaseOptions opts;
  try {
    opts = decode_opts(MappedFile::open(set.path("opts.tsd")).bytes());
  } catch (const std::system_error& e) {
    throw Sortie("\ntaxsorter: opts.tsd : " + e.code().message(), 2);
  } catch (const std::exception& e) {
    throw Sortie(std::string("\ntaxsorter: opts.tsd : ") + e.what(), 2);
  }
  const std::string opts_path = base::utf8::decode_lossy((std::filesystem::path(database) / "opts.tsd").string());
  if (const std::string damage = opts_damage(opts); !damage.empty())
    throw Sortie("\ntaxsorter: opts.tsd : " + opts_path + " endommagé : " + damage, 2);
  if (!opts.dna_database) throw Sortie("\ntaxsorter: base protéique (recherche traduite) non portée", 2);
  say(err, " done.\n");

  // 15. Settings handed to the pipeline.
  ScannerParams scanner;
  scanner.k = static_cast<std::int64_t>(opts.k);
  scanner.l = static_cast<std::int64_t>(opts.l);
  scanner.spaced_seed_mask = opts.spaced_seed_mask;
  scanner.toggle_mask = opts.toggle_mask;
  scanner.minimum_hash_value = opts.minimum_hash_value;
  scanner.revcom_version = opts.scanner_revcom_version();
  ClassifyOptions options;
  options.confidence = cli.confidence;
  options.minimum_hit_groups = static_cast<std::uint32_t>(std::min<std::int64_t>(cli.minimum_hit_groups, UINT32_MAX));
  options.quick = cli.quick;
  Destination destination = !cli.output          ? Destination::standard_output()
                            : *cli.output == "-" ? Destination::discard()
                                                 : Destination::file(*cli.output);
  Publication publication;

  // 16. Memory plan.
  PlanRequest request;
  const auto stream_value = [&](const char* var, std::uint64_t fallback) {
    const auto text = unicode_value(env, var);
    if (!text) return fallback;
    const auto n = parse_u64(*text);
    if (!n) throw Sortie(fmt::format("taxsorter: invalid {}", var), 2);
    return *n;
  };
  request.memory_budget = stream_value("ORVAN_STREAM_MEMORY_BYTES", 67108864);
  request.disk_budget = stream_value("ORVAN_STREAM_DISK_BYTES", 68719476736ULL);
  request.max_small_record = stream_value("ORVAN_STREAM_MAX_SMALL_RECORD", 16777216);
  request.threads = std::max<std::uint64_t>(threads, 1);
  request.k = opts.k;
  request.taxa = taxonomy->node_count();
  request.paired = paired;
  Plan plan;
  try {
    plan = Plan::make(request);
  } catch (const PipelineError& e) {
    throw Sortie("taxsorter: memory plan: " + describe(e), 2);
  }
  plan.max_records = std::min<std::uint64_t>(plan.max_records, std::max<std::uint64_t>(cli.batch_size, 1));
  const auto plan_flag = env("ORVAN_STREAM_PLAN");
  const bool show_plan = plan_flag && *plan_flag == "1";
  if (show_plan) say(err, "[ORVAN stream plan] " + plan.debug() + "\n");

  // 17-18. Pipeline.
  const auto spool_dir = env("ORVAN_STREAM_SPOOL_DIR");
  std::unique_ptr<Pipeline> pipeline;
  try {
    pipeline = std::make_unique<Pipeline>(*table.table, *taxonomy, scanner, options, paired, cli.use_names, plan,
                                          spool_dir ? *spool_dir : Spool::default_folder());
  } catch (const PipelineError& e) {
    throw Sortie("taxsorter: classification setup: " + describe(e), 2);
  }

  // 19. Every input, or mate pair, in order.
  const auto start = std::chrono::steady_clock::now();
  const std::size_t step = paired ? 2 : 1;
  for (std::size_t i = 0; i + step <= inputs.size(); i += step) {
    auto reader = open_input_reader(inputs[i], compression);
    std::unique_ptr<Reader> mate;
    if (paired) mate = open_input_reader(inputs[i + 1], compression);
    try {
      pipeline->run_inner(*reader, mate.get(), destination);
    } catch (const PipelineError& e) {
      throw Sortie("taxsorter: classification interrupted: " + describe(e), 2);
    }
  }

  // A table changed under the run gave other calls than its own: nothing is published.
  set.check_unchanged();

  // 20-21.
  try {
    destination.flush();
  } catch (const PipelineError& e) {
    throw Sortie("taxsorter: " + e.text(), 2);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const Counters& counters = pipeline->counters();
  // No record at all: there is nothing to report, and empty outputs would pass for a result.
  if (counters.sequences == 0)
    throw Sortie(fmt::format("taxsorter: no sequence read from {}: nothing classified", fmt::join(inputs, ", ")), 2);
  summary(err, counters, seconds);
  if (show_plan) say(err, "[ORVAN stream stats] " + pipeline->stats().debug() + "\n");

  // 22. Reports.
  if (cli.report && cli.use_mpa_style) {
    publication.prepare(*cli.report, report_mpa_style(*taxonomy, counters.calls, cli.report_zeros));
  } else if (cli.report) {
    publication.prepare(*cli.report,
                        report_taxsorter_style(*taxonomy, counters.calls, counters.sequences,
                                               counters.sequences - counters.classified, cli.report_zeros));
  }
  if (cli.report_mpa)
    publication.prepare(*cli.report_mpa, report_mpa_style(*taxonomy, counters.calls, cli.report_zeros));

  // 23-24.
  destination.publish();
  publication.publish();
  say(err, cache_stats_line(*table.table, env));
}

}  // namespace

std::vector<std::string> prescan_arguments(const std::vector<std::string>& args, std::FILE* err) {
  std::vector<std::string> out;
  if (args.empty()) return out;
  out.push_back(args[0]);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (a.rfind("--", 0) == 0) {
      const std::size_t eq = a.find('=', 2);
      const std::string name =
          base::utf8::decode_lossy(a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
      const auto it = long_options().find(name);
      if (it == long_options().end()) {
        say(err, "Unknown option: " + name + "\n");
        continue;
      }
      out.push_back(a);
      if (it->second && eq == std::string::npos && i + 1 < args.size()) out.push_back(args[++i]);
      continue;
    }
    if (a.size() == 2 && a[0] == '-') {
      out.push_back(a);
      if ((a == "-o" || a == "-t" || a == "-2") && i + 1 < args.size()) out.push_back(args[++i]);
      continue;
    }
    out.push_back(a);
  }
  return out;
}

std::vector<std::string> database_search_list(const std::string& value) {
  std::string v = value;
  if (!v.empty() && v.front() == ':') v.replace(0, 1, ".:");
  if (!v.empty() && v.back() == ':') v.replace(v.size() - 1, 1, ":.");
  std::string joined;
  for (std::size_t i = 0; i < v.size();) {
    if (v.compare(i, 2, "::") == 0) {
      joined += ":.:";
      i += 2;
    } else {
      joined += v[i++];
    }
  }
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = joined.find(':', from);
    out.push_back(joined.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::string describe(const PipelineError& e) {
  switch (e.kind()) {
    case PipelineError::Kind::Io:
    case PipelineError::Kind::Hash:
      return e.text();
    default:
      return e.debug();
  }
}

int run_program(const std::vector<std::string>& args, const Environment& env, std::FILE* err) {
  try {
    run(args, env, err);
    return 0;
  } catch (const Sortie& s) {
    if (s.what()[0] != '\0') say(err, std::string(s.what()) + "\n");
    return s.code();
  } catch (const std::exception& e) {
    say(err, std::string("taxsorter: ") + e.what() + "\n");
    return 2;
  }
}

}  // namespace orvan::taxsorter
