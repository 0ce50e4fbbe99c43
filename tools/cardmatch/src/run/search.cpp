// The searches, run in process with fixed settings: proteins against localDB with either
// engine, and the rRNA references against a database of the contigs.
#include <system_error>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/run.hpp"
#include "orvan/search/cli/args.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::cardmatch {
namespace fs = std::filesystem;
namespace {

std::string text_of(const fs::path& p) { return base::utf8::decode_lossy(p.string()); }

bool metadata_readable(const fs::path& p) {
  std::error_code ec;
  auto st = fs::status(p, ec);
  return !ec && fs::exists(st);
}

}  // namespace

std::vector<std::string> protscan_arguments(const AlignRequest& r) {
  return {"--xml-blord-format",
          "--db",
          text_of(r.local_db_dir / "protein.db.psdb"),
          "--query",
          text_of(r.query),
          "--outfmt",
          "5",
          "--out",
          text_of(r.output_xml),
          "--threads",
          std::to_string(r.threads == 0 ? 1u : r.threads),
          "--index-chunks",
          "1",
          "--block-size",
          "1",
          "--salltitles",
          "--quiet",
          "--more-sensitive"};
}

fs::path run_align(const AlignRequest& r) {
  if (!metadata_readable(r.query)) throw base::Error("FASTA de requête introuvable : " + r.query.string());
  // An output of an earlier run must not pass for this search's when the search writes nothing.
  std::error_code removed;
  fs::remove(r.output_xml, removed);
  if (r.aligner == Aligner::Protscan) {
    // localDB's protein aligner database is the file its build writes. One that is not (emptied,
    // written over) would be searched as a FASTA of no protein, and every call lost unseen.
    const fs::path db = r.local_db_dir / "protein.db.psdb";
    std::error_code ec;
    if (fs::is_regular_file(db, ec) && !is_protscan_database(db))
      throw base::Error(
          "base PROTSCAN endommagée : " + db.string() +
          " n'est pas une base protscan (fichier vide ou écrasé) ; le supprimer pour qu'il soit reconstruit");
    base::with_context("protscan lsearchp sur la base CARD", [&] { run_protscan_lsearchp(protscan_arguments(r)); });
    if (!metadata_readable(r.output_xml))
      throw base::Error("protscan n'a produit aucune sortie : " + r.output_xml.string());
    return r.output_xml;
  }
  search::cli::LsearchpArgs args;
  args.common.query = text_of(r.query);
  args.common.db = text_of(r.local_db_dir / "protein.db");
  args.common.out = text_of(r.output_xml);
  args.common.outfmt = "5";
  args.common.evalue = 10.0;
  args.common.num_threads = r.threads == 0 ? 1 : r.threads;
  args.common.max_target_seqs = 500;
  args.matrix = "BLOSUM62";
  args.seg = "no";
  args.comp_based_stats = 2;
  // Thousands of predicted proteins against one models' database: the batched search scans each
  // subject once per batch of queries and writes the report the one-query search writes.
  base::with_context("lsearchp sur la base protéique CARD",
                     [&] { search::cli::lsearchp::run_batched(std::move(args)); });
  if (!metadata_readable(r.output_xml))
    throw base::Error("lsearchp n'a produit aucune sortie : " + r.output_xml.string());
  return r.output_xml;
}

void make_custom_db(const fs::path& fasta, const fs::path& db) {
  auto args = search::cli::makelsearchdb::Args::for_lib_call(text_of(fasta), text_of(db), "nucl");
  base::with_context("makelsearchdb nucl sur " + fasta.string(),
                     [&] { search::cli::makelsearchdb::run(std::move(args)); });
}

fs::path run_custom_lsearchn(const fs::path& query, const fs::path& db, const fs::path& output, std::uint32_t threads) {
  if (!metadata_readable(query)) throw base::Error("FASTA rRNA introuvable : " + query.string());
  search::cli::LsearchnArgs args;
  args.common.query = text_of(query);
  args.common.db = text_of(db);
  args.common.out = text_of(output);
  args.common.outfmt = "5";
  args.common.evalue = 10.0;
  args.common.num_threads = threads == 0 ? 1 : threads;
  args.common.max_target_seqs = 500;
  args.strand = "both";
  args.dust = "20 64 1";
  args.perc_identity = 95.0;
  args.reward = 1;
  args.penalty = -2;
  args.mask_lookup_only = false;
  args.ungapped = false;
  base::with_context("lsearchn rRNA contre les contigs", [&] { search::cli::lsearchn::run(std::move(args)); });
  if (!metadata_readable(output)) throw base::Error("lsearchn n'a produit aucune sortie : " + output.string());
  return output;
}

}  // namespace orvan::cardmatch
