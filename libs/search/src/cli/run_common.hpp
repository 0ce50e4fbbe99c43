// The steps every search front end takes in the same words: argument checks, reading the
// queries, opening the database, timing, and writing the report.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/search/cli/args.hpp"
#include "orvan/search/cli/report.hpp"
#include "orvan/search/core/setup.hpp"
#include "orvan/search/db/volume.hpp"
#include "orvan/search/driver/subjects.hpp"
#include "orvan/search/input/fasta.hpp"

namespace orvan::search::cli::detail {

// "Option --db requise pour <program>", then the refusal of "-" as query path.
void check_common(const CommonArgs& args, std::string_view program);
// The files a search reads from database `name`: its alias file when it has one, and the index,
// sequence and header files of every volume with their SHA-256 records, found or not.
std::vector<std::filesystem::path> database_files(const std::string& name, bool protein);
// Refuses, before anything is read or written, a report destination that is the query file or
// one of the database's files (by file identity: another spelling or a link to it is the same
// file): "Impossible de créer : <out>" over the file it would replace.
void refuse_output_over_run_files(const CommonArgs& args, bool protein_db);
// All records of the query file; the reader's error under "Impossible de lire le fichier
// requête : <path>". A FASTA file of 256 KiB or more is parsed on `threads` workers (the rule of
// fils_effectifs), with the records of a single pass.
std::vector<input::Sequence> read_queries(const std::string& path, std::size_t threads = 1);
// The warning of an empty query file: "<program>: avertissement : aucune séquence dans <path>".
void warn_no_query(std::string_view program, const std::string& path);
// One warning line for each query that could not be scored (its results' `not_scored`): "<program>:
// avertissement : la requête <id> n'a aucun résidu qui puisse compter (<reason>) : aucun résultat
// pour elle". `results` are in query order.
void warn_not_scored(std::string_view program, const std::vector<LsearchHSPResults>& results,
                     const std::vector<input::Sequence>& queries);
// For the protein-query searches, whose statistics a query of no residue breaks (a Karlin
// failure that would name neither the file nor the cause): the first such query is refused as
// "Impossible de lire le fichier requête : <path>: record <n> (<id>): no sequence".
void refuse_empty_queries(const std::vector<input::Sequence>& queries, const std::string& path);
// The database; its error under "Impossible d'ouvrir la base de données : <name>".
db::MultiVolDb open_database(const std::string& name, bool protein);

// The queries and the database of one front-end call.
struct RunInputs {
  std::string db_name;
  std::vector<input::Sequence> queries;
  db::MultiVolDb database;
  // The database's subject list (load_subject_list) when asked for.
  std::optional<SubjectList> subjects;
};
// The opening steps in the order every front end takes them: the argument checks, the
// queries (std::nullopt after the empty-file warning), the information line
// "<program> : <n> <query_words> lues depuis <path>", the database, and its information
// line counting "résidus" for a protein database, "bases" for a nucleotide one. Records
// already read are taken out of `args`. With `with_subjects`, the subject list is loaded too,
// beside the reading of the queries.
std::optional<RunInputs> open_run(CommonArgs& args, std::string_view program, std::string_view target, bool protein_db,
                                  std::string_view query_words = "séquences requête", bool with_subjects = false);
// Every stored sequence with its ordinal id, in id order; unreadable ones are left out.
SubjectList load_subject_list(const db::MultiVolDb& database, bool protein);
// The settings taken from the common arguments as they are: e-value, hit list size, HSP
// query cover, and the gap costs and word size when given.
void apply_common_options(LsearchOptions& options, const CommonArgs& args);

// The queries of the protein word tables a search builds, one table each: how many, and each as
// the table reads it (protein residue codes; a translated query's frame).
struct TableQueries {
  std::size_t count = 0;
  std::function<std::vector<std::uint8_t>(std::size_t)> residues;
};
// Refuses a protein word size whose word tables (as many built side by side as `pool` has
// threads, those of the largest needs; counted on the pool) would take more memory than the process may have (the machine's, its
// address-space and data limits, its control groups'): "<program>: valeur illégale pour
// -word_size : ..." with the bytes asked, the bytes there and the largest word size that fits.
// A table's cells are allocated whole whatever the query, and the neighbourhoods of its words
// grow with the query and the word size (AaBuildMemory): too large, they took all memory or ended
// the process by an abort.
void refuse_word_size_over_memory(std::string_view program, const LsearchOptions& options, base::ThreadPool& pool,
                                  const TableQueries& queries);
// The same with `at_once` tables side by side against `left` bytes (memory_left's answer),
// counted on `pool` when given.
void refuse_word_size_over_memory(std::string_view program, const LsearchOptions& options, std::size_t at_once,
                                  const TableQueries& queries, std::uint64_t left, base::ThreadPool* pool = nullptr);
// Runs `search`; an allocation that fails in it (the memory the word size asks for not there after
// all: another process took it meanwhile) ends the run with "<program>: mémoire insuffisante pour
// -word_size ..." naming the option, never with an abort.
void search_within_memory(std::string_view program, std::int32_t word_size, const std::function<void()>& search);
// The layout of a search of one query of `length` letters in every context from offset 0.
std::optional<LsearchQueryInfo> single_query_info(LsearchProgram program, std::int32_t length);

// The per-query road of the protein-query front ends: each query, encoded as protein and laid
// out by single_query_info(program), is searched by `search` on the call's `pool`;
// results come back in query order. A query whose layout cannot be made fails with
// `layout_error`; the first failure ends the run and is thrown as base::Error.
using ProteinQuerySearch =
    std::function<Expected<LsearchHSPResults, std::string>(const std::vector<std::uint8_t>&, const LsearchQueryInfo&)>;
std::vector<LsearchHSPResults> search_each_protein_query(base::ThreadPool& pool,
                                                         const std::vector<input::Sequence>& queries,
                                                         LsearchProgram program, const std::string& layout_error,
                                                         const ProteinQuerySearch& search);

// The batch road of the same front ends: consecutive queries in batches of at most
// `batch_letters` letters and kMaxBatchQueries queries (a longer query alone), each batch
// searched by `search` on the pool, which returns one result per query of it; results come
// back in query order and failures end the run as on the per-query road.
inline constexpr std::size_t kMaxBatchQueries = 256;
using ProteinBatchSearch = std::function<std::vector<Expected<LsearchHSPResults, std::string>>(
    const std::vector<std::vector<std::uint8_t>>&, const std::vector<LsearchQueryInfo>&)>;
std::vector<LsearchHSPResults> search_protein_query_batches(base::ThreadPool& pool,
                                                            const std::vector<input::Sequence>& queries,
                                                            LsearchProgram program, const std::string& layout_error,
                                                            std::size_t batch_letters,
                                                            const ProteinBatchSearch& search);

// Opens `out` and writes the report in `outfmt` (with `pool`, as write_output does).
void write_report(const LsearchResults& report, const CommonArgs& args, base::ThreadPool* pool = nullptr);

// The pieces of `text` between spaces, empty pieces dropped.
std::vector<std::string_view> split_blanks(std::string_view text);
// A signed 32-bit decimal: one optional sign, then digits only; nothing on overflow.
std::optional<std::int32_t> parse_i32(std::string_view text);

using Clock = std::chrono::steady_clock;
double elapsed_ms(Clock::time_point start);
// True when SEQENG_PRELIM_PROF is set to valid text (read at every call).
bool prelim_profile_requested();

}  // namespace orvan::search::cli::detail
