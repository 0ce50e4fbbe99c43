// markerhunt's entry and run driver.
#include "driver.hpp"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <unordered_map>

#include "core_error.hpp"
#include "file_text.hpp"
#include "log.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "searches.hpp"
#include "tables.hpp"
#include "update_download.hpp"

namespace orvan::markerhunt {
namespace {

namespace fs = std::filesystem;

const char* const kTarget = "markerhunt";

std::string quoted(const fs::path& p) {
  std::string out = "\"";
  for (char c : base::utf8::decode_lossy(p.string())) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

std::string optional_quoted(const std::optional<fs::path>& p) { return p ? "Some(" + quoted(*p) + ")" : "None"; }

// The database folder holds every file the analysis needs, each under one of its names.
void check_database(const fs::path& folder) {
  static const std::vector<std::vector<std::string>> groups = {{"AMR.LIB"},
                                                               {"AMR.LIB.p3f"},
                                                               {"AMR.LIB.p3i"},
                                                               {"AMR.LIB.p3m"},
                                                               {"AMR.LIB.p3p"},
                                                               {"AMRProt", "AMRProt.fa"},
                                                               {"AMRProt.phr", "AMRProt.fa.phr"},
                                                               {"AMRProt.pin", "AMRProt.fa.pin"},
                                                               {"AMRProt.psq", "AMRProt.fa.psq"},
                                                               {"AMR_CDS", "AMR_CDS.fa"},
                                                               {"AMR_CDS.nhr", "AMR_CDS.fa.nhr"},
                                                               {"AMR_CDS.nin", "AMR_CDS.fa.nin"},
                                                               {"AMR_CDS.nsq", "AMR_CDS.fa.nsq"},
                                                               {"fam.tab", "fam.tsv"},
                                                               {"taxgroup.tab", "taxgroup.tsv"},
                                                               {"AMRProt-mutation.tab", "AMRProt-mutation.tsv"},
                                                               {"ReferenceGeneCatalog.txt"}};
  for (const auto& names : groups) database::find_table_file(folder, names);
}

// The searches report hits by the sequence identifier (the header's first word) and the report
// joins them per identifier, so two sequences that share one would have their genes merged and
// lost. Such an input, and one that is not FASTA, is refused before any search.
void check_sequence_input(const fs::path& path) {
  base::FastxReader reader = base::FastxReader::open(path);
  base::SeqRecord record;
  std::unordered_map<std::string, std::uint64_t> first_record;
  while (reader.next(record)) {
    if (reader.format() != base::FastxFormat::fasta)
      throw base::Error(base::utf8::decode_lossy(path.string()) + ": not a FASTA file (record 1 is FASTQ)");
    const auto [at, fresh] = first_record.emplace(std::string(record.id()), reader.records());
    if (!fresh)
      throw base::Error(base::utf8::decode_lossy(path.string()) + ": record " + std::to_string(reader.records()) +
                        ": sequence identifier '" + base::utf8::decode_lossy(at->first) + "' repeats record " +
                        std::to_string(at->second));
  }
}

// The searches read their files as plain text: a compressed file would fail deep inside them
// as text that is not UTF-8, naming neither the file nor the reason.
// An output named as one of the run's inputs (a sequence file, the GFF, a table of hits given
// in, or any file of the database, whose files are inputs too) is refused before anything is
// read or written.
void refuse_outputs_over_inputs(const Cli& cli, const fs::path& folder) {
  std::vector<fs::path> inputs;
  for (const auto* in : {&cli.protein, &cli.nucleotide, &cli.gff, &cli.lsearchx_tsv, &cli.lsearchn_tsv})
    if (*in) inputs.push_back(**in);
  for (auto& f : base::files_under(folder)) inputs.push_back(std::move(f));
  std::vector<fs::path> outputs;
  for (const auto* out : {&cli.output, &cli.mutation_all, &cli.dump_lsearchx})
    if (*out) outputs.push_back(**out);
  base::refuse_outputs_over_inputs(inputs, outputs);
  base::refuse_repeated_outputs(outputs);
}

void refuse_compressed_input(const fs::path& path) {
  const base::Compression c = base::file_compression(path);
  if (c != base::Compression::none)
    throw base::Error(base::utf8::decode_lossy(path.string()) + ": " +
                      base::compressed_input_reason(c, "markerhunt", "plain files"));
}

void analyse(const Cli& cli) {
  log::info(kTarget, "markerhunt starting | db=" + optional_quoted(cli.database) +
                         " protein=" + optional_quoted(cli.protein) + " nucleotide=" + optional_quoted(cli.nucleotide));
  if (!cli.protein && !cli.nucleotide) {
    throw base::Error("At least one of --protein / --nucleotide must be provided (or --update)");
  }
  if (cli.pgap && (!cli.nucleotide || !cli.gff)) throw base::Error("--pgap requires both --nucleotide and --gff");
  if (!cli.database) throw base::Error("--database <DIR> is required for analysis");
  // The sequence inputs are read more than once (checked, searched, then looked up by record): a
  // FIFO, whose bytes come once, cannot serve that, and a device may never end. The GFF is read
  // once. All are refused before anything is opened (opening a FIFO waits for its writer).
  for (const auto* in : {&cli.protein, &cli.nucleotide})
    if (*in) base::check_input(**in, base::InputReads::repeatedly);
  if (cli.gff) base::check_input(*cli.gff);
  for (const auto* in : {&cli.protein, &cli.nucleotide, &cli.gff})
    if (*in) refuse_compressed_input(**in);
  const fs::path& folder = *cli.database;
  refuse_outputs_over_inputs(cli, folder);
  // The database's files are read as files, some more than once: a device, a socket or a FIFO
  // among them is refused by name before any is opened.
  for (const auto& f : base::files_under(folder)) base::check_input(f, base::InputReads::repeatedly);
  check_database(folder);
  log::info(kTarget, "MarkerHuntPlus DB OK: " + base::utf8::decode_lossy(folder.string()));
  const DatabaseTables tables = database::load_tables(folder);
  log::info(kTarget, "DB loaded: " + std::to_string(tables.families.size()) + " families, " +
                         std::to_string(tables.taxgroups.size()) + " taxgroups, " +
                         std::to_string(tables.mutations.size()) + " mutations, " +
                         std::to_string(tables.suppressed.size()) + " suppressed, " +
                         std::to_string(tables.catalog.size()) + " catalog entries");
  for (const auto* in : {&cli.protein, &cli.nucleotide})
    if (*in) check_sequence_input(**in);
  if (!cli.protein && !cli.gff && !cli.pgap) {
    run_nucleotide_only(cli, *cli.nucleotide, folder);
    return;
  }
  // Every output is checked against the inputs before anything is opened.
  base::OutputSet outputs;
  for (const auto* in : {&cli.protein, &cli.nucleotide, &cli.gff}) {
    if (*in) outputs.add_input(**in);
  }
  // Without -o the table goes to the standard output: declared as "-", one stream with /dev/stdout.
  add_output_file(outputs, cli.output ? *cli.output : fs::path("-"));
  if (cli.mutation_all) add_output_file(outputs, *cli.mutation_all);

  const unsigned threads = static_cast<unsigned>(cli.threads);
  std::vector<LsearchHit> hits;
  std::vector<ProfileHit> profile_hits;
  if (cli.protein) {
    const fs::path base = search_volume_base(folder, "AMRProt");
    log::info(kTarget, "Running lsearchp on " + quoted(*cli.protein) + " vs " + quoted(base) + " ...");
    hits = lsearch::run(SearchKind::Lsearchp, *cli.protein, base, threads);
    log::info(kTarget, "lsearchp : " + std::to_string(hits.size()) + " hits");
    const fs::path library = folder / "AMR.LIB";
    log::info(kTarget, "Running profsearch on " + quoted(*cli.protein) + " vs " + quoted(library) + " ...");
    profile_hits = hmm::run_profsearch(*cli.protein, library, threads);
    log::info(kTarget, "profsearch : " + std::to_string(profile_hits.size()) + " hits");
  } else {
    const fs::path nbase = search_volume_base(folder, "AMR_CDS");
    log::info(kTarget, "Running lsearchn on " + quoted(*cli.nucleotide) + " vs " + quoted(nbase) + " ...");
    hits = lsearch::run(SearchKind::Lsearchn, *cli.nucleotide, nbase, threads);
    log::info(kTarget, "lsearchn : " + std::to_string(hits.size()) + " hits");
    const fs::path pbase = search_volume_base(folder, "AMRProt");
    log::info(kTarget, "Running lsearchx on " + quoted(*cli.nucleotide) + " vs " + quoted(pbase) + " ...");
    std::vector<LsearchHit> translated = lsearch::run(SearchKind::Lsearchx, *cli.nucleotide, pbase, threads);
    log::info(kTarget, "lsearchx : " + std::to_string(translated.size()) + " hits");
    hits.insert(hits.end(), translated.begin(), translated.end());
  }
  std::vector<MergedHit> calls = merge::merge_hits(hits, profile_hits, tables, identity_percent(cli.ident_min),
                                                   coverage_percent(cli.coverage_min), cli.organism, cli.plus);
  log::info(kTarget, "Annotations after merge : " + std::to_string(calls.size()));
  if (cli.organism) {
    const std::size_t flagged = flag_mutation_references(calls, tables.mutations, *cli.organism);
    log::info(kTarget, "Mutations flagged for organism " + *cli.organism + ": " + std::to_string(flagged));
  }
  if (cli.gff) {
    const std::size_t placed = gff::apply_locations(calls, gff::read_protein_locations(*cli.gff));
    log::info(kTarget, "GFF features mapped : " + std::to_string(placed) + " of " + std::to_string(calls.size()) +
                           " annotations");
    // The calls then keep the protein's name for a contig and its own coordinates: a GFF of other
    // proteins, or one not read as meant, must not pass unseen.
    // Said whatever the log level (which shows errors alone by default).
    if (placed == 0 && !calls.empty())
      std::cerr << "Warning: GFF " << quoted(*cli.gff) << " places none of the " << calls.size()
                << " annotations: no CDS or gene feature names their proteins (Name=, protein_id= or ID=)\n";
  }
  std::ostringstream report;
  if (cli.nucleotide || cli.gff || cli.pgap)
    write_report(calls, report);
  else
    write_protein_report(calls, report);
  if (cli.output) {
    write_output_file(outputs, *cli.output, report.str());
  } else {
    write_standard_output(report.str());
  }
  log::info(kTarget, "TSV written (" + std::to_string(calls.size()) + " rows)");
  if (cli.mutation_all) {
    const std::string organism = cli.organism.value_or("");
    if (organism.empty()) log::warn(kTarget, "--mutation_all set but no --organism : output will be empty");
    std::ostringstream table;
    write_mutation_all(calls, tables.mutations, organism, table);
    write_output_file(outputs, *cli.mutation_all, table.str());
  }
  outputs.commit();
  if (cli.mutation_all) log::info(kTarget, "--mutation_all written to " + quoted(*cli.mutation_all));
}

}  // namespace

void write_standard_output(const std::string& text) {
  std::cout.flush();
  if (const int err = base::write_all(STDOUT_FILENO, text)) throw CoreError(CoreErrorKind::Io, std::strerror(err));
}

namespace {

// Called while the output set's error is being handled: rethrows it unless a system call failed.
[[noreturn]] void creation_failed(const base::Error& e, const fs::path& path) {
  if (e.os_error() == 0) throw;
  throw base::Error(std::string(std::strerror(e.os_error())) + ": " + path.string());
}

[[noreturn]] void write_failed(int err, const fs::path& path) {
  const std::string text = std::strerror(err);
  throw base::Error(text).context("I/O error: " + text + ": " + path.string());
}

}  // namespace

void add_output_file(base::OutputSet& outputs, const fs::path& path) {
  try {
    outputs.add_output(path);
  } catch (const base::Error& e) {
    creation_failed(e, path);
  }
}

void write_output_file(base::OutputSet& outputs, const fs::path& path, const std::string& text) {
  int fd = -1;
  try {
    fd = outputs.open(path);
  } catch (const base::Error& e) {
    creation_failed(e, path);
  }
  if (const int err = base::write_all(fd, text)) {
    try {
      outputs.close(fd);
    } catch (const base::Error&) {
      // the write failure is the one reported
    }
    write_failed(err, path);
  }
  try {
    outputs.close(fd);
  } catch (const base::Error& e) {
    if (e.os_error() == 0) throw;
    write_failed(e.os_error(), path);
  }
}

double identity_percent(double ident_min) { return ident_min < 0 ? 90.0 : ident_min * 100; }
double coverage_percent(double coverage_min) { return coverage_min * 100; }

fs::path search_volume_base(const fs::path& folder, const std::string& stem) {
  for (const char* ext : {".fa.phr", ".fa.nhr", ".fa.pin", ".fa.nin"}) {
    if (path_present(folder / (stem + ext))) return folder / (stem + ".fa");
  }
  return folder / stem;
}

void run(const Cli& cli) {
  if (cli.update) {
    if (!cli.database) throw base::Error("--update requires --database <DIR> to specify the destination");
    update::download_release(*cli.database);
    return;
  }
  analyse(cli);
}

int main_entry(int argc, const char* const* argv) {
  auto parsed = Cli::parse(argc, argv);
  if (auto* status = std::get_if<int>(&parsed)) return *status;
  try {
    run(std::get<Cli>(parsed));
    return 0;
  } catch (const base::Error& e) {
    // The outer message, then its causes innermost last.
    const auto& chain = e.messages();
    std::cerr << "Error: " << chain.back() << "\n";
    if (chain.size() > 1) {
      std::cerr << "\nCaused by:\n";
      for (std::size_t i = chain.size() - 1; i-- > 0;) {
        std::cerr << "    ";
        if (chain.size() > 2) std::cerr << (chain.size() - 2 - i) << ": ";
        std::cerr << chain[i] << "\n";
      }
    }
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace orvan::markerhunt
