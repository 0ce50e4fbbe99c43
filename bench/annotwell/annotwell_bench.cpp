// Whole annotation of a real 5.4 Mb Klebsiella assembly, step by step as the annotation program
// runs them (contigs, tRNA/tmRNA, rRNA when the profiles are there, CDS prediction, the cascade over a protein set
// translated from the ResFinder genes, post-processing, output files): the seconds of each step and its share of the
// whole are reported as counters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/search/cli/entries.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvan::annotwell;

// Owns the folder on disk and deletes it when destroyed, so a folder may belong to just one living
// Setup. The error_code overload keeps a failed removal from throwing out of the destructor.
struct Setup {
  fs::path folder, genome, db;
  ~Setup() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

std::string translate_gene(const std::string& bases) { return outputs::translate(bases, 11); }

// Built on the first call and kept until the program ends, so both thread settings share one
// genome and one database, and the preparation stays out of the timed loop.
const Setup& setup() {
  static const Setup s = [] {
    Setup out;
    out.folder = fs::temp_directory_path() / ("annotwell_bench_" + std::to_string(::getpid()));
    // Creates the whole chain of folders up front, because the ofstream that later writes the
    // protein set cannot create them.
    fs::create_directories(out.folder / "db/kingdom/Bacteria");
    auto in = orvan::base::open_input(fs::path(std::string(ORVAN_SOURCE_DIR)) /
                                      "data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz");
    std::string text = orvan::base::read_all(*in), renamed;
    int n = 0;
    // Walks the text line by line. A last line without a newline ends at text.size(), which puts
    // pos past the end and stops the loop, so ">a x\nAC" becomes ">contig_1\nAC\n".
    for (std::size_t pos = 0; pos < text.size();) {
      std::size_t nl = text.find('\n', pos);
      if (nl == std::string::npos) nl = text.size();
      std::string line = text.substr(pos, nl - pos);
      renamed += line.starts_with(">") ? ">contig_" + std::to_string(++n) : line;
      renamed += '\n';
      pos = nl + 1;
    }
    out.genome = out.folder / "genome.fa";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // anything reads it.
    std::ofstream(out.genome) << renamed;
    // The protein set: every ResFinder gene that translates whole.
    std::string faa;
    std::error_code ec;
    // With the error_code, a missing folder gives an empty loop instead of an exception, and faa
    // stays empty.
    for (const auto& entry : fs::directory_iterator("/usr/share/resfinder/db", ec)) {
      if (entry.path().extension() != ".fsa") continue;
      std::ifstream f(entry.path());
      std::string line, name, seq;
      // Closes the record collected so far. It runs at each header and once more after the last
      // line, or the final gene would be lost; at the first header the name is still empty and
      // nothing is added.
      auto flush = [&] {
        std::string p = translate_gene(seq);
        // Keeps a gene just when its length is a multiple of 3 and its translation has at least 50
        // residues and no '*'. The part of the name before the first '_' becomes the gene field:
        // "abc_1" gives "abc".
        if (!name.empty() && seq.size() % 3 == 0 && p.size() >= 50 && p.find('*') == std::string::npos)
          faa += ">" + name + " ~~~" + name.substr(0, name.find('_')) + "~~~resistance protein\n" + p + "\n";
      };
      while (std::getline(f, line)) {
        if (line.starts_with(">")) {
          flush();
          // Takes the header's first word: in ">abc_1 x" the space is at 6, so 5 characters are
          // copied. Without a space the count becomes huge and substr stops at the line's end.
          name = line.substr(1, line.find(' ') - 1);
          seq.clear();
        } else {
          // The cast to unsigned char matters because toupper is undefined for negative values.
          for (char c : line) seq += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
      }
      flush();
    }
    out.db = out.folder / "db/kingdom/Bacteria/sprot";
    std::ofstream(out.db) << faa;
    orvan::search::cli::makelsearchdb::run(
        orvan::search::cli::makelsearchdb::Args::for_lib_call_parse_seqids(out.db.string(), out.db.string(), "prot"));
    return out;
  }();
  return s;
}

void BM_WholeAnnotation(benchmark::State& state) {
  const Setup& s = setup();
  log::set_level(log::Level::Error);
  RunOptions o;
  o.outdir = s.folder / "out";
  o.dbdir = s.folder / "db";
  // The rRNA step runs when the tree ships the rRNA finder's bacterial profiles.
  const fs::path profiles = fs::path(std::string(ORVAN_SOURCE_DIR)) / "libs/rrnaseek/db";
  if (fs::is_regular_file(profiles / "bac.hmm")) o.rrnaseek_dbdir = profiles;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  o.cpus = state.range(0) > 0 ? static_cast<std::uint64_t>(state.range(0))
                              : std::max(1u, std::thread::hardware_concurrency());
  std::map<std::string, double> seconds;
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    // Each iteration starts from an empty output folder. This happens before the first clock
    // reading, so no step is charged for it.
    fs::remove_all(o.outdir);
    fs::create_directories(o.outdir);
    auto t = clock::now();
    // Adds the time since the previous lap to the named step and restarts from the same reading,
    // so the steps adjoin without gaps. Whatever stands between two calls is charged to the later
    // one.
    auto lap = [&](const char* step) {
      auto now = clock::now();
      seconds[step] += std::chrono::duration<double>(now - t).count();
      t = now;
    };
    auto contigs = fasta::load_contigs(s.genome, o);
    // The tRNA, rRNA and CDS steps read the contigs from this file, so it has to be written before
    // them.
    const fs::path file = o.outdir / "ANNOTWELL.fna";
    fasta::write_contigs(file, contigs);
    const auto lengths = contig_lengths(contigs);
    std::uint64_t total = 0;
    for (const auto& [id, len] : lengths) total += len;
    lap("contigs");
    FeatureList features = trnaseek::run(o, file, lengths);
    lap("trna");
    if (o.rrnaseek_dbdir) {
      for (auto& f : rrnaseek::run(o, file)) features.push_back(std::move(f));
      lap("rrna");
    }
    // Collected after the rRNA step so that both kinds are in it. Other features, such as tmRNA,
    // are not passed on to the CDS prediction. The copying counts towards the "cds" time.
    FeatureList avoid;
    for (const auto& f : features) {
      if (f.ftype == FeatureType::TRna || f.ftype == FeatureType::RRna) avoid.push_back(f);
    }
    for (auto& f : genecall::predict_cds(o, file, total, avoid, lengths)) features.push_back(std::move(f));
    lap("cds");
    annotate::run_cascade(o, contigs, features, database::discover(o));
    lap("cascade");
    const auto ids = contig_ids(contigs);
    postprocess::flag_possible_pseudogenes(features);
    postprocess::fix_colliding_gene_names(ids, features);
    postprocess::assign_locus_tags(o, ids, features);
    lap("postprocess");
    outputs::write_all(o, contigs, features);
    lap("outputs");
  }
  // The whole is the sum of the laps, so the shares add up to 100: a step of 3 s in 12 s shows 25.
  // The seconds are averaged over the iterations, whereas the share is a ratio of two totals and
  // needs no such division.
  double whole = 0;
  for (const auto& [step, s] : seconds) whole += s;
  for (const auto& [step, s] : seconds) {
    state.counters[step + "_s"] = s / static_cast<double>(state.iterations());
    state.counters[step + "_%"] = 100.0 * s / whole;
  }
  state.counters["whole_s"] = whole / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholeAnnotation)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
