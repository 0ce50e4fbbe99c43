// The main driver: one annotation from the command line to the listing of the output files.
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <new>
#include <optional>
#include <unordered_set>

#include "orvan/annotwell/cli.hpp"
#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/thread_pool.hpp"

namespace orvan::annotwell {

namespace {
// Takes a parsed command line through one complete annotation and turns whatever ends it into an
// exit status. The command line is resolved once into a constant RunOptions, and each later stage
// reads its settings from there or straight from the Cli. The finders read the contigs file
// written to the output folder, and their results gather in one feature list, which the cascade
// and postprocessing then work on before the output files are written. The order matters: gene
// prediction needs the regions found before it, and the signal peptide search and cascade need the
// predicted genes. Failures travel as exceptions up to run_main, which prints them.
constexpr const char* kTarget = "annotwell";

// Settings such as nocrispr, notbl2asn, accver and the minced, signalp, cmscan and tbl2asn paths
// are not copied here; run_annotation takes them from the Cli. The requested thread count is
// capped at 1048576 before its conversion to a signed type, so a huge unsigned value cannot turn
// negative.
RunOptions resolve(const Cli& c) {
  RunOptions o;
  o.input = c.input;
  o.outdir = c.outdir;
  o.prefix = c.prefix;
  o.force = c.force;
  o.kingdom = c.kingdom;
  // 0 means no code was chosen: Mitochondria with 0 gives 5, Viruses with 0 gives 11, and
  // Mitochondria with an explicit 4 keeps 4.
  o.gcode = c.gcode != 0 ? c.gcode : (c.kingdom == Kingdom::Mitochondria ? 5 : 11);
  o.locustag = c.locustag;
  o.increment = c.increment;
  o.genus = c.genus;
  o.species = c.species;
  o.strain = c.strain;
  o.plasmid = c.plasmid;
  o.centre = c.centre;
  o.compliant = c.compliant;
  o.addgenes = c.addgenes;
  o.addmrna = c.addmrna;
  o.mincontiglen = c.mincontiglen;
  o.evalue = c.evalue;
  o.coverage = c.coverage;
  // 0 is every core the run may use (or the engine's pool size); no count goes above those cores.
  o.cpus = static_cast<std::uint64_t>(
      base::usable_threads(static_cast<long long>(std::min<std::uint64_t>(c.cpus, 1u << 20)), 0));
  o.fast = c.fast;
  o.rfam = c.rfam;
  o.usegenus = c.usegenus;
  o.notrna = c.notrna;
  o.norrna = c.norrna;
  o.noanno = c.noanno;
  o.metagenome = c.metagenome;
  o.debug = c.debug;
  o.dbdir = c.dbdir;
  o.proteins = c.proteins;
  o.hmms = c.hmms;
  o.gram = c.gram;
  o.trnaseek_bin = c.trnaseek_bin;
  o.rrnaseek_bin = c.rrnaseek_bin;
  o.rrnaseek_dbdir = c.rrnaseek_dbdir;
  o.genecall_bin = c.genecall_bin;
  o.profscan_bin = c.profscan_bin;
  o.lsearchp_bin = c.lsearchp_bin;
  o.lsearchp_c = c.lsearchp_c;
  o.makelsearchdb_bin = c.makelsearchdb_bin;
  o.lsearch_long_opts = c.lsearch_long_opts;
  return o;
}

// No output may land on an input, by name or through a link; checked before anything is made.
void check_outputs(const RunOptions& options) {
  std::vector<std::filesystem::path> inputs = {options.input};
  if (options.proteins) inputs.push_back(*options.proteins);
  if (options.hmms) {
    inputs.push_back(*options.hmms);
    // The search reads the profiles' pressed files beside it.
    for (const char* ext : {".p3m", ".p3i", ".p3f", ".p3p"}) inputs.push_back(options.hmms->string() + ext);
  }
  // The databases' files are inputs too.
  for (const auto* folder : {&options.dbdir, &options.rrnaseek_dbdir})
    if (*folder)
      for (auto& f : base::files_under(**folder)) inputs.push_back(std::move(f));
  // The added context becomes the top line of the error report, with the clash itself printed
  // below as its cause.
  try {
    base::refuse_outputs_over_inputs(inputs, output_names(options));
  } catch (base::Error& e) {
    throw std::move(e).context("preparing output directory");
  }
}

// The list is taken by value so its elements can be moved out. A caller passing an lvalue pays for
// a copy and keeps its own list; one passing a temporary or std::move does not.
void append(FeatureList& list, FeatureList more) {
  for (auto& f : more) list.push_back(std::move(f));
}

void run_annotation(const Cli& cli) {
  log::info(kTarget, "This is annotwell 0.1.0");
  const RunOptions options = resolve(cli);
  log::info(kTarget, fmt::format("Using genetic code table {}.", options.gcode));
  // This has to come before the folder is prepared, since with --force an existing folder,
  // possibly holding the input, is accepted.
  check_outputs(options);
  prepare_output_folder(options.outdir, options.force);
  const OutputFolderLock lock(options.outdir);
  // The finders' private folder goes with the run, whichever way it ends.
  struct WorkFolder {
    // Runs on a normal return and while an exception unwinds to run_main. Because work is declared
    // after lock, it is destroyed first, so the folder is removed while the output folder is still
    // locked.
    ~WorkFolder() { text::remove_work_folder(); }
  } work;

  log::info(kTarget, fmt::format("Loading and checking input file: {}", options.input.string()));
  // The output folder already exists here, so input refused at this point, such as one with a
  // duplicate id, leaves an empty folder behind, and a repeat run then needs --force.
  const std::vector<Contig> contigs = fasta::load_contigs(options.input, options);
  const auto contigs_file = options.outdir / fmt::format("{}.fna", options.prefix);
  // The contigs file alone is no annotation: a run ended by a signal before the annotation files
  // are written takes it with it.
  std::optional<base::RemovedOnSignal> unfinished(contigs_file);
  fasta::write_contigs(contigs_file, contigs);
  log::info(kTarget, fmt::format("Wrote {}", contigs_file.string()));
  const ContigLengths lengths = contig_lengths(contigs);
  std::uint64_t total = 0;
  for (const auto& [id, len] : lengths) total += len;
  FeatureList features;

  if (options.notrna) {
    log::info(kTarget, "Skipping tRNA search at user request.");
  } else {
    log::info(kTarget, "Predicting tRNAs and tmRNAs");
    append(features, trnaseek::run(options, contigs_file, lengths));
  }

  // Either condition is enough, so the message prints both values: a virus run without the switch
  // reports --norrna=false and still skips the search.
  if (options.kingdom == Kingdom::Viruses || options.norrna) {
    log::info(kTarget, fmt::format("Disabling rRNA search: --kingdom={} or --norrna={}", kingdom_name(options.kingdom),
                                   options.norrna ? "true" : "false"));
  } else {
    log::info(kTarget, "Predicting Ribosomal RNAs");
    append(features, rrnaseek::run(options, contigs_file));
  }

  if (options.rfam) {
    std::unordered_set<std::string> ids;
    for (const auto& c : contigs) ids.insert(c.id);
    if (auto found = cmscan::run(options, contigs_file, total, ids, cli.cmscan_bin.string())) append(features, *found);
  } else {
    log::info(kTarget, "Skipping ncRNA search, enable with --rfam if desired.");
  }
  // Regions handed to gene prediction. tmRNAs and other feature types are left out; CRISPR repeats
  // join further down, after the total is logged, so that figure covers tRNA and rRNA alone.
  FeatureList avoid;
  for (const auto& f : features) {
    if (f.ftype == FeatureType::TRna || f.ftype == FeatureType::RRna) avoid.push_back(f);
  }
  log::info(kTarget, fmt::format("Total of {} tRNA + rRNA features", avoid.size()));

  if (cli.nocrispr) {
    log::info(kTarget, "Skipping CRISPR search as requested (--nocrispr).");
  } else if (tool_available(cli.minced_bin)) {
    // A CoreError from the CRISPR finder costs only its repeats. Both lists are changed after run
    // returns, so its failure leaves them as they were; other exception types still end the run.
    try {
      FeatureList crispr = minced::run(contigs_file, cli.minced_bin.string());
      // Copied before the next line moves the list away; swapping the two would add moved-from
      // features to avoid.
      for (const auto& f : crispr) avoid.push_back(f);
      append(features, std::move(crispr));
    } catch (const CoreError& e) {
      log::warn(kTarget, fmt::format("minced skipped: {}", e.display()));
    }
  } else {
    log::info(kTarget, "minced not found, skipping CRISPR search.");
  }

  log::info(kTarget, "Predicting coding sequences");
  append(features, genecall::predict_cds(options, contigs_file, total, avoid, lengths));

  if (tool_available(cli.signalp_bin)) {
    if (auto found = signalp::run(options, contigs, features, cli.signalp_bin.string())) append(features, *found);
  } else {
    log::info(kTarget, "signalp not found, skipping signal peptide search.");
  }

  // The --proteins stage searches a database of that file in the output folder, made here.
  if (options.dbdir) database::prepare_user_proteins(options);
  const auto stages = database::discover(options);
  log::info(kTarget, fmt::format("Annotation cascade: {} databases", stages.size()));
  annotate::run_cascade(options, contigs, features, stages);

  postprocess::flag_possible_pseudogenes(features);
  const std::vector<std::string> ids = contig_ids(contigs);
  postprocess::fix_colliding_gene_names(ids, features);
  // Nothing is appended to features after this, so a new finder belongs above it, or its features
  // would be written without passing through tagging.
  postprocess::assign_locus_tags(options, ids, features);

  std::uint64_t n_trna = 0, n_tmrna = 0, n_rrna = 0, n_cds = 0;
  for (const auto& f : features) {
    // Each comparison adds 1 or 0. Other types, CRISPR repeats among them, do not appear in the
    // counts line.
    n_trna += f.ftype == FeatureType::TRna;
    n_tmrna += f.ftype == FeatureType::TmRna;
    n_rrna += f.ftype == FeatureType::RRna;
    n_cds += f.ftype == FeatureType::Cds;
  }
  // The subtraction below is unsigned, hence its guard: 3 CDS with 4 hypothetical logs annotated=0
  // instead of wrapping to a huge number.
  const std::uint64_t hypothetical = count_hypothetical(features);
  log::info(kTarget,
            fmt::format("Counts: tRNA={} tmRNA={} rRNA={} CDS={} (annotated={}, hypothetical={})", n_trna, n_tmrna,
                        n_rrna, n_cds, n_cds > hypothetical ? n_cds - hypothetical : 0, hypothetical));

  outputs::write_all(options, contigs, features);
  // From here a signal no longer removes the contigs file, so stopping the tbl2asn step keeps the
  // finished annotation.
  unfinished.reset();
  if (cli.notbl2asn) {
    log::info(kTarget, "Skipping Genbank/Sequin generation as requested (--notbl2asn).");
  } else {
    tbl2asn::run(options, cli.tbl2asn_bin.string(), cli.accver, contigs.size());
  }

  log::info(kTarget, "Output files:");
  // The listing goes by what exists, not by what this run wrote: after --force with --notbl2asn, a
  // gbk from an earlier run is still shown.
  for (const char* ext : {"fna", "fsa", "gff", "tbl", "faa", "ffn", "tsv", "txt", "gbk", "sqn"}) {
    const auto p = options.outdir / fmt::format("{}.{}", options.prefix, ext);
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link is listed too, and with ec a
    // missing file is passed over without throwing.
    if (std::filesystem::exists(std::filesystem::symlink_status(p, ec)))
      log::info(kTarget, fmt::format("  {}", p.string()));
  }
  log::info(kTarget, "Annotation finished successfully.");
}

// A single cause is printed indented and unnumbered; several are numbered from 0, right-aligned in
// five columns, in the order given.
void report(const std::string& top, const std::vector<std::string>& causes) {
  std::string out = "Error: " + top + "\n";
  if (!causes.empty()) {
    out += "\nCaused by:\n";
    for (std::size_t i = 0; i < causes.size(); ++i) {
      if (causes.size() == 1)
        out += "    " + causes[i] + "\n";
      else
        out += fmt::format("{:>5}: {}\n", i, causes[i]);
    }
  }
  std::cerr << out;
}
}  // namespace

int run_main(int argc, const char* const* argv) {
  log::init_from_environment();
  auto parsed = parse_command_line(argc, argv);
  // No Cli means there is nothing to run: status 0 after --help or --version, 2 after a refused
  // command line. Failures of the run itself return 1.
  if (!parsed.cli) return parsed.status;
  try {
    run_annotation(*parsed.cli);
  } catch (const CoreError& e) {
    report(e.display(),
           e.kind() == CoreError::Kind::Io ? std::vector<std::string>{e.cause()} : std::vector<std::string>{});
    return 1;
  } catch (const base::Error& e) {
    const auto& m = e.messages();  // innermost first
    // Reversed to run from outermost to innermost, skipping the outermost because top() already
    // prints it. With messages {"directory exists", "preparing"}, the top line is "preparing" and
    // the only cause is "directory exists". At least one message must be present.
    std::vector<std::string> causes(m.rbegin() + 1, m.rend());
    report(e.top(), causes);
    return 1;
  } catch (const std::bad_alloc&) {
    // (Where the heap throws: the large-page heap of the release build ends the process itself,
    // which is why the input is read within a bound.)
    report("out of memory", {});
    return 1;
  } catch (const std::exception& e) {
    // This handler must stay last: std::bad_alloc derives from std::exception and would otherwise
    // be caught here, losing its own wording.
    report(e.what(), {});
    return 1;
  }
  return 0;
}

}  // namespace orvan::annotwell
