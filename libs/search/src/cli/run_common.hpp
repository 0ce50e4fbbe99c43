// The steps every search front end takes in the same words: argument checks, reading the
// queries, opening the database, timing, and writing the report.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/search/cli/args.hpp"
#include "orvan/search/cli/report.hpp"
#include "orvan/search/db/volume.hpp"
#include "orvan/search/input/fasta.hpp"

namespace orvan::search::cli::detail {

// "Option --db requise pour <program>", then the refusal of "-" as query path.
void check_common(const CommonArgs& args, std::string_view program);
// All records of the query file; the reader's error under "Impossible de lire le fichier
// requête : <path>".
std::vector<input::Sequence> read_queries(const std::string& path);
// The warning of an empty query file: "<program>: avertissement : aucune séquence dans <path>".
void warn_no_query(std::string_view program, const std::string& path);
// The database; its error under "Impossible d'ouvrir la base de données : <name>".
db::MultiVolDb open_database(const std::string& name, bool protein);
// Opens `out` and writes the report in `outfmt`.
void write_report(const LsearchResults& report, const CommonArgs& args);

using Clock = std::chrono::steady_clock;
double elapsed_ms(Clock::time_point start);
// True when SEQENG_PRELIM_PROF is set to valid text (read at every call).
bool prelim_profile_requested();

}  // namespace orvan::search::cli::detail
