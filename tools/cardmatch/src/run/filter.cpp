// The filter run: search XML to per-model result files, then the combined document and table.
#include <exception>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/text_io.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/pyjson.hpp"
#include "orvan/cardmatch/run.hpp"
#include "orvan/cardmatch/seq_map.hpp"

namespace orvan::cardmatch {
namespace fs = std::filesystem;
namespace {

void write_json(const fs::path& path, const Json& value) {
  base::with_context("écriture de " + path.string(), [&] { base::write_file_atomic(path, dumps(value)); });
}

std::string outer_message(const std::exception& e) {
  if (auto* be = dynamic_cast<const base::Error*>(&e)) return be->top();
  return e.what();
}

// A FASTA file of the gene calls read as a map, and the map's JSON text for its side file.
struct SideFile {
  SideFile(fs::path fasta_file, fs::path json_file) : fasta(std::move(fasta_file)), json(std::move(json_file)) {}

  fs::path fasta, json;
  SeqMap map;
  std::string text;
  std::exception_ptr failure;

  void read() {
    try {
      map = read_fasta_map(fasta);
      base::with_context("écriture de " + json.string(), [&] { text = dumps(map.object()); });
    } catch (...) {
      failure = std::current_exception();
    }
  }
  void write() const {
    if (failure) std::rethrow_exception(failure);
    base::with_context("écriture de " + json.string(), [&] { base::write_file_atomic(json, text); });
  }
};

// The two side files read side by side and written in turn: the first one's file is written
// or its failure thrown before the second's, as when each is read and written in turn.
void read_side_files(SideFile& first, SideFile& second, std::uint32_t threads) {
  if (threads > 1) {
    base::ThreadPool pool(2);
    pool.parallel_for(2, [&](std::size_t i) { (i == 0 ? first : second).read(); });
  } else {
    first.read();
    second.read();
  }
  first.write();
  second.write();
}

}  // namespace

SeqMap read_fasta_map(const fs::path& path) {
  SeqMap map;
  std::error_code ec;
  auto st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return map;
  for (auto& [id, seq] : fasta_records(read_utf8_file(path), path.string())) map.set(id, Json(std::move(seq)));
  return map;
}

void format_fasta(const fs::path& fasta, const fs::path& output) {
  std::string out;
  for (const auto& [id, seq] : fasta_records(read_utf8_file(fasta), fasta.string()))
    out += ">" + id + "\n" + seq + "\n";
  base::with_context("écriture de " + output.string(), [&] { base::write_file_atomic(output, out); });
}

fs::path model_json_path(const fs::path& dir, const fs::path& input, std::string_view word) {
  return dir / (file_name(input) + ".temp." + std::string(word) + ".json");
}

fs::path rrna_json_path(const fs::path& dir, const fs::path& input) { return model_json_path(dir, input, "rrna"); }

namespace {

Json run_rrna(const FilterInputs& in) {
  const std::string name = file_name(in.input_sequence);
  const fs::path normalised = in.output_dir / (name + ".temp");
  const fs::path db = in.output_dir / (name + ".temp.db");
  const fs::path xml = in.output_dir / (name + ".temp.lsearchRes.rrna.xml");
  format_fasta(in.input_sequence, normalised);
  make_custom_db(normalised, db);
  run_custom_lsearchn(in.local_db_dir / "rnadb.fsa", db, xml, in.threads);
  // The reader names the file in every refusal.
  auto records = parse_lsearch_xml(xml);
  ModelContext ctx;
  SeqMap empty;
  ctx.records = &records;
  ctx.card = in.card;
  ctx.orf_nucleotides = ctx.orf_proteins = ctx.input_proteins = &empty;
  ctx.include_loose = in.include_loose;
  ctx.include_nudge = in.include_nudge;
  return run_rvm(ctx);
}

}  // namespace

FilterReport filter_run(const FilterInputs& in) {
  std::error_code ec;
  auto st = fs::status(in.xml_path, ec);
  if (ec || !fs::exists(st))
    throw base::Error("XML LSEARCH manquant (" + in.xml_path.string() +
                      ") : vérifier que --input_type correspond au fichier d'entrée, ou utiliser --low_quality pour "
                      "des contigs courts");
  FilterReport report;
  const std::string name = file_name(in.input_sequence);
  // A model's file exists only when the model succeeded in this run: one left by an earlier run (a model
  // that fails now, or the rRNA step of a contig run before a protein run) would be merged as this run's.
  std::vector<fs::path> paths;
  for (auto word : {"homolog", "variant", "overexpression", "rrna"}) {
    paths.push_back(model_json_path(in.output_dir, in.input_sequence, word));
    std::error_code removed;
    fs::remove(paths.back(), removed);
  }
  SeqMap orf_nt, orf_prot, input_prot;
  if (in.contig_input) {
    SideFile nt{in.output_dir / (name + ".temp.contigToORF.fsa"), in.output_dir / (name + ".temp.predictedGenes.json")};
    SideFile prot{in.output_dir / (name + ".temp.contig.fsa"),
                  in.output_dir / (name + ".temp.predictedGenes.protein.json")};
    read_side_files(nt, prot, in.threads);
    orf_nt = std::move(nt.map);
    orf_prot = std::move(prot.map);
  } else {
    input_prot = read_fasta_map(in.input_sequence);
  }
  auto records = parse_lsearch_xml(in.xml_path, in.threads);
  ModelContext ctx;
  ctx.records = &records;
  ctx.card = in.card;
  ctx.orf_nucleotides = &orf_nt;
  ctx.orf_proteins = &orf_prot;
  ctx.input_proteins = &input_prot;
  ctx.contig_input = in.contig_input;
  ctx.include_loose = in.include_loose;
  ctx.include_nudge = in.include_nudge;
  ctx.compat = in.compat_cardmatch_607;
  ctx.threads = in.threads;
  ctx.input = in.input_sequence;

  write_json(model_json_path(in.output_dir, in.input_sequence, "homolog"), run_phm(ctx));
  report.models_run.push_back("homolog");

  auto optional_model = [&](std::string_view word, auto&& run) {
    Json result;
    try {
      result = run();
    } catch (const std::exception& e) {
      report.models_failed.emplace_back(std::string(word), outer_message(e));
      return;
    }
    write_json(model_json_path(in.output_dir, in.input_sequence, word), result);
    report.models_run.emplace_back(word);
  };
  optional_model("variant", [&] { return run_pvm(ctx); });
  optional_model("overexpression", [&] { return run_pom(ctx); });
  if (in.contig_input) optional_model("rrna", [&] { return run_rrna(in); });

  Json combined = combine_jsons(paths, in.json_output);
  report.rows_written = write_tsv(combined, in.table_output);
  report.orfs_with_hits = combined.size();
  return report;
}

}  // namespace orvan::cardmatch
