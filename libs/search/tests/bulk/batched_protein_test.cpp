// The batched protein road against the per-query one over many relatives of a database's
// proteins, at every kind of cut-off, target count, thread count and report; release pass only
// (the joined table, its scan and the batch road keep sanitized cases in AaBatchLookup.* and
// ProteinSearch.BatchedQueriesGiveThePerQueryReport).
#include <gtest/gtest.h>

#include <random>

#include "../cli/nucleotide_search_fixture.hpp"

namespace orvan::search::cli {
namespace {

TEST(BatchedProteinSearch, EveryCutOffTargetCountThreadCountAndReportIsThePerQueryOne) {
  TempDir tmp;
  std::mt19937 rng(11);
  std::vector<std::string> proteins;
  std::vector<std::pair<std::string, std::string>> records;
  for (int i = 0; i < 40; ++i) {
    proteins.push_back(random_protein(rng, 120 + 13 * static_cast<std::size_t>(i)));
    records.emplace_back("prot" + std::to_string(i) + " protein number " + std::to_string(i), proteins.back());
  }
  const std::string db = tmp.write("prot.fa", fasta(records));
  quiet([&] { makelsearchdb::run(makelsearchdb::Args::for_lib_call_parse_seqids(db, tmp.file("prot"), "prot")); });
  // Relatives at four distances (a residue in 7, 5, 4 and 3 changed, a stretch cut out of some),
  // the proteins themselves, unrelated and odd records: several batches of mixed lengths.
  std::vector<std::pair<std::string, std::string>> queries;
  for (std::size_t step : {7, 5, 4, 3}) {
    for (std::size_t i = 0; i < proteins.size(); ++i) {
      std::string q = proteins[i];
      for (std::size_t k = step / 2; k < q.size(); k += step) q[k] = "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
      if ((i + step) % 3 == 0) q.erase(q.size() / 3, 30);
      queries.emplace_back("rel" + std::to_string(step) + "_" + std::to_string(i), q);
    }
  }
  queries.emplace_back("same", proteins[4]);
  queries.emplace_back("long", proteins[7] + proteins[8] + proteins[9] + proteins[30]);
  queries.emplace_back("unrelated", random_protein(rng, 240));
  queries.emplace_back("odd", "MKXXBZUJO*" + proteins[2].substr(10, 80) + "xxkl");
  queries.emplace_back("short", "MK");
  const std::string q = tmp.write("batch.fa", fasta(queries));
  struct Case {
    double evalue;
    std::int32_t targets;
    std::size_t threads;
    const char* outfmt;
  };
  const Case cases[] = {
      {10, 50, 1, "6 qseqid sseqid pident length mismatch gapopen qstart qend sstart send evalue bitscore"},
      {1e-30, 1, 2, "6 qseqid sseqid pident length evalue bitscore stitle"},
      {1e-300, 5, 3, "6 qseqid sseqid pident length evalue bitscore"},
      {1e-5, 3, 8, "0"},
      {1e-9, 41, 2, "7 qseqid sseqid evalue bitscore"},
      {10, 500, 2, "5"},
  };
  for (const Case& c : cases) {
    LsearchpArgs args;
    args.common = common(tmp, q, tmp.file("prot"), c.outfmt);
    args.common.evalue = c.evalue;
    args.common.max_target_seqs = c.targets;
    args.common.num_threads = c.threads;
    args.matrix = "BLOSUM62";
    args.seg = "no";
    args.comp_based_stats = 2;
    quiet([&] { lsearchp::run(args); });
    const std::string alone = read_text(tmp.file("report.txt"));
    quiet([&] { lsearchp::run_batched(args); });
    EXPECT_EQ(read_text(tmp.file("report.txt")), alone) << c.evalue << " " << c.outfmt;
    if (c.evalue >= 1e-5) {
      EXPECT_NE(alone.find("rel3_39"), std::string::npos) << c.outfmt;
    }
  }
}

}  // namespace
}  // namespace orvan::search::cli
