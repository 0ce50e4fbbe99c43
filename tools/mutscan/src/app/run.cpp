// The run driver and its two search methods.
#include "orvan/mutscan/run.hpp"

#include <unistd.h>

#include <iostream>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/mutscan/hitcore.hpp"
#include "orvan/mutscan/hitfinder.hpp"
#include "orvan/search/cli/args.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::mutscan {

namespace fs = std::filesystem;

namespace {

void create_folder(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) throw base::Error(ec.message());
}

// Moves the entries whose key holds "promoter-size" to the end under their display name.
template <class Map>
void rename_promoters(Map& map) {
  for (const auto& key : map.keys()) {
    if (key.find("promoter-size") == std::string::npos) continue;
    auto value = std::move(*map.find(key));
    map.erase(key);
    map.set(promoter_display_name(key), std::move(value));
  }
}

void search_in_process(const fs::path& reference, const fs::path& input, const fs::path& report, double threshold) {
  fs::path scratch =
      base::temp_folder() / ("mutscan-lsearchn-" + std::to_string(getpid()) + "-" + reference.stem().string());
  // The name can be known before the run (a process id and a gene): made anew, private to this
  // user; a folder, a file or a link already there is refused, naming it, never reused or followed.
  base::create_new_folder(scratch);
  // Nothing else can be in the folder just made, so its files are opened normally.
  std::error_code ec;
  fs::copy_file(reference, scratch / "subject.fa", fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    throw base::Error(ec.message());
  }
  std::optional<base::Error> failure;
  try {
    search::cli::makelsearchdb::run(search::cli::makelsearchdb::Args::for_lib_call(
        (scratch / "subject.fa").string(), (scratch / "subject").string(), "nucl"));
  } catch (const base::Error& e) {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    throw base::Error("makelsearchdb nucl: " + e.chain());
  }
  // The record is filled through the front end's own parser so that every option not set
  // here keeps the program's default.
  std::vector<std::string> words{"lsearchn",
                                 "-query",
                                 input.string(),
                                 "-db",
                                 (scratch / "subject").string(),
                                 "-out",
                                 report.string(),
                                 "-outfmt",
                                 "5",
                                 "-evalue",
                                 "10.0",
                                 "-num_threads",
                                 "1",
                                 "-max_target_seqs",
                                 "50000",
                                 "-strand",
                                 "both",
                                 "-dust",
                                 "no",
                                 "-perc_identity",
                                 float_repr(threshold * 100.0)};
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  std::optional<search::cli::LsearchnArgs> parsed;
  try {
    parsed = search::cli::lsearchn::parse_command_line(static_cast<int>(argv.size()), argv.data());
  } catch (const base::Error& e) {
    failure = base::Error("lsearchn lib call: " + e.chain());
  }
  if (!failure && !parsed) failure = base::Error("lsearchn lib call: arguments refusés");
  search::cli::LsearchnArgs a = parsed.value_or(search::cli::LsearchnArgs{});
  if (!failure) {
    try {
      search::cli::lsearchn::run(a);
    } catch (const base::Error& e) {
      failure = base::Error("lsearchn lib call: " + e.chain());
    }
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  if (failure) throw *failure;
}

}  // namespace

void refuse_outputs_over_inputs(const Args& args, const MutationDatabase& db) {
  std::vector<fs::path> inputs(args.inputfiles.begin(), args.inputfiles.end());
  if (args.method_path) inputs.emplace_back(*args.method_path);
  for (auto& f : base::files_under(db.species_path)) inputs.push_back(std::move(f));
  const fs::path out(args.out_path);
  const std::vector<fs::path> outputs{out / "MutScan_results.txt", out / "MutScan_table.txt"};
  base::refuse_outputs_over_inputs(inputs, outputs);
  base::refuse_repeated_outputs(outputs);
  // The searches' reports and the aligner's files go into these folders under names of their own.
  base::refuse_inputs_in_folders(inputs, {out / "mutscan_lsearch", out / "mutscan_refhits"});
}

GeneResults run_lsearch_method(const Args& args, const MutationDatabase& db) {
  if (args.inputfiles.size() != 1) {
    throw base::Error("Input Error: Lsearch was chosen as mapping method only 1 input file requied, not " +
                      std::to_string(args.inputfiles.size()));
  }
  const std::string& input = args.inputfiles.front();
  // The contigs are read once per gene, then by the collection of the hits: a FIFO, whose bytes come
  // once, cannot serve them all (the second search waited for a writer for ever), and a device may
  // never end. Both are refused unopened.
  try {
    base::check_input(input, base::InputReads::repeatedly);
  } catch (const base::InputError& e) {
    throw base::Error("Input Error: " + std::string(e.what()));
  }
  // The contigs are read as plain text, last of all after every gene's search: a compressed file is
  // named as such before the searches run.
  if (const auto packed = base::file_compression(input); packed != base::Compression::none)
    throw base::Error("Input Error: lecture de " + input + ": " + compressed_reason(packed));
  fs::path work = fs::path(args.out_path) / "mutscan_lsearch" / "tmp";
  create_folder(work);
  for (const std::string& gene : db.genes) {
    fs::path reference = db.species_path / (gene + ".fsa");
    std::error_code ec;
    if (!fs::exists(reference, ec)) continue;
    fs::path report = work / ("out_" + gene + ".xml");
    if (args.lsearch_lib) {
      search_in_process(reference, input, report, args.threshold);
      continue;
    }
    int status =
        run_child(*args.method_path,
                  {"-subject", reference.string(), "-query", input, "-out", report.string(), "-outfmt", "5",
                   "-perc_identity", float_repr(args.threshold * 100.0), "-max_target_seqs", "50000", "-dust", "no"},
                  false);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw base::Error("lsearchn a échoué (" + describe_status(status) + ")");
    }
  }
  CollectRequest request{input, db.genes, db.species_path, work, 0.01, args.threshold, 0, false};
  SearchResults found = collect_gene_hits(request);
  OrderedMap<std::string, HitMap> genes;
  genes.set("excluded", {});
  for (auto& [gene, hits] : found.hits) genes.set(gene, std::move(hits));
  rename_promoters(genes);
  if (args.specific_gene) {
    OrderedMap<std::string, HitMap> kept;
    for (auto& [gene, hits] : genes) {
      bool wanted = false;
      for (const auto& g : *args.specific_gene) wanted = wanted || g == gene;
      if (wanted) kept.set(gene, std::move(hits));
    }
    genes = std::move(kept);
  }
  return select_best_hits(db, genes, args.min_cov);
}

GeneResults run_refhits_method(const Args& args, const MutationDatabase& db) {
  fs::path work = fs::path(args.out_path) / "mutscan_refhits";
  create_folder(work);
  std::size_t n = args.inputfiles.size();
  if (n != 1 && n != 2) {
    throw base::Error("Input Error: refhits accepte un ou deux fichiers, pas " + std::to_string(n));
  }
  // The reads are read once, by the aligner: a FIFO is passed on, a device refused.
  for (const std::string& input : args.inputfiles) {
    try {
      base::check_input(input);
    } catch (const base::InputError& e) {
      throw base::Error("Input Error: " + std::string(e.what()));
    }
  }
  FinderRequest request;
  request.databases = {db.species};
  request.db_path = db.species_path;
  request.out_path = work;
  request.program_path = *args.method_path;
  request.input_1 = args.inputfiles[0];
  if (n == 2) request.input_2 = args.inputfiles[1];
  request.sample_name = fs::path(args.inputfiles[0]).filename().string();
  request.pairing_method = "p";
  request.cge_preset = true;
  request.one_to_one = true;
  FinderResults found = run_refhits(request);
  if (!found.messages.empty()) std::cerr << found.messages << std::flush;

  AlignerHits hits;
  if (const AlignerHits* mine = found.hits.find(db.species)) hits = *mine;
  rename_promoters(hits);
  auto number = [](const TextOrInt& v) -> std::int64_t {
    const std::int64_t* i = std::get_if<std::int64_t>(&v);
    return i ? *i : 0;
  };
  GeneResults results;
  std::string names = "dict_keys([";
  bool first = true;
  for (const auto& [name, hit] : hits) {
    auto best = std::make_unique<BestHit>();
    best->subject_aligned = hit.subject_aligned;
    best->query_aligned = hit.query_aligned;
    best->match_line = hit.match_line;
    best->mutations = find_mutations(db, name, number(hit.subject_start), hit.subject_aligned, hit.query_aligned);
    best->coverage = hit.percent_coverage / 100.0;
    best->identity = hit.percent_identity / 100.0;
    best->subject_start = number(hit.subject_start);
    best->subject_end = number(hit.subject_end);
    best->subject_length = hit.subject_length;
    results.set(name, std::move(best));
    names += (first ? "'" : ", '") + name + "'";
    first = false;
  }
  names += "])";
  if (!hits.empty()) results.set("excluded", std::string());
  for (const std::string& gene : db.genes) {
    if (names.find(gene) == std::string::npos) results.set(gene, std::string("No hit found"));
  }
  if (hits.empty()) results.set("excluded", std::string());
  return results;
}

void run_mutscan(const Args& args) {
  MutationDatabase db = load_database(args);
  refuse_outputs_over_inputs(args, db);
  create_folder(args.out_path);
  bool mapping = args.method == "refhits";
  GeneResults results = mapping ? run_refhits_method(args, db) : run_lsearch_method(args, db);
  write_result_files(db, args.out_path, results, args.unknown_mutations, args.min_cov, args.threshold,
                     mapping ? "refhits" : "lsearch");
}

}  // namespace orvan::mutscan
