// The screening run: search one assembled FASTA file against one screening database with
// the in-process nucleotide search, read its tabular report back, keep one hit per query
// location that passes the identity and coverage thresholds, sort and print the table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvan/contigscreen/hit.hpp"
#include "orvan/search/input/fasta.hpp"

namespace orvan::contigscreen {

struct RunInputs {
  std::filesystem::path input;    // the contigs to screen
  std::string db;                 // database name: a folder of `datadir`
  std::filesystem::path datadir;  // the data folder
  std::filesystem::path lsearch;  // search program named on the command line; the search runs in-process
  double minid = 80.0;            // minimum percent identity
  double mincov = 80.0;           // minimum percent coverage of the gene
  std::uint32_t threads = 1;      // search workers (0 means 1)
  bool noheader = false;
};

namespace runner {

// The custom tabular format asked of the search; the report reader expects these columns.
inline constexpr std::string_view kOutfmt =
    "6 qseqid qstart qend qlen sseqid sstart send slen sstrand evalue length pident gaps gapopen stitle";
// The search's scoring; the culling of the rows recomputes each row's raw score with it.
inline constexpr int kReward = 2;
inline constexpr int kPenalty = -3;
inline constexpr int kGapOpen = 5;
inline constexpr int kGapExtend = 2;

// Runs the screening and writes the table to standard output. Throws base::Error.
void run(RunInputs inputs);
// The same, the table going to `output` (created or emptied first).
void run_to_file(RunInputs inputs, const std::filesystem::path& output);

// The search call: `input` against the database at `db_base` into the report `report`.
// `read_records`, when given, reads (and checks) `input` while the database opens: its
// records are searched, or, when it gives none, the search reads the file itself; what it
// throws is thrown on as it stands.
void run_lsearchn(const std::filesystem::path& input, const std::filesystem::path& db_base,
                  const std::filesystem::path& report, double minid, std::uint32_t threads,
                  std::function<std::optional<std::vector<search::input::Sequence>>()> read_records = {});

// Keeps the hits that pass both thresholds (equal passes), culls overlapping ones among
// them by the search's culling rule (a gene matched whole without a difference going before
// an imperfect neighbouring allele), keeps the first hit of every (qseqid, qstart, qend)
// location, then sorts stably by qseqid (bytes) and qstart.
std::vector<ContigscreenHit> filtrer_et_trier(std::vector<ContigscreenHit> hits, double minid, double mincov);

// Fails on a contig file without any record or with a repeated contig name: either would
// give a table that cannot be read back against the assembly. An unreadable file is left
// for the search to report, as is a malformed one: then nothing is returned, otherwise the
// records read (the search takes them instead of reading the file again).
std::optional<std::vector<search::input::Sequence>> check_contigs(const std::filesystem::path& input);

}  // namespace runner

// The library's entry: forwards to runner::run.
void run(RunInputs inputs);

}  // namespace orvan::contigscreen
