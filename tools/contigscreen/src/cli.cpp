/*
 * Turns the command line into one of three actions: building the search files, listing the
 * databases or screening a contig file. main_entry fills an Args from the options, settles the
 * thread count and hands it to dispatch, which finds the data folder and calls the database
 * functions or the runner. Failures below travel up as exceptions and become a message and status
 * 1 in main_entry, while a refused command line ends with 2 before any work starts.
 */
#include "orvan/base/cli.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "orvan/base/error.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/contigscreen/cli.hpp"
#include "orvan/contigscreen/database.hpp"
#include "orvan/contigscreen/runner.hpp"
#include "orvan/contigscreen/sink.hpp"

namespace orvan::contigscreen {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "contigscreen";
constexpr const char* kVersion = "0.1.0";
constexpr const char* kErrorPrefix = "contigscreen: erreur : ";
constexpr const char* kUsage = "Usage: contigscreen [OPTIONS] [INPUT]";
constexpr const char* kNeedFasta = "un FASTA est requis, sauf avec --list ou --setupdb";

// Thresholds: any number, negative ones and those above 100 included (0 or less keeps every hit,
// above 100 none). Only nan is refused: no comparison with it holds, so it would switch the
// threshold off without a word.
const base::cli::Validator kThreshold(
    [](const std::string& text) -> std::string {
      double v = 0;
      // An empty string means accepted; any other text is the refusal message.
      if (!base::cli::to_number(text, v) || std::isnan(v)) return "doit être un nombre : " + text;
      return {};
    },
    "");

// Linux only: /proc/self/exe links to the running program. With the error_code overload a failure
// does not throw; it gives no path, and datadir_for_exe then falls back to "db".
std::optional<fs::path> current_exe() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

// The order of the tests is the precedence: --setupdb wins over --list, and both ignore INPUT and
// the thresholds.
void dispatch(const Args& args) {
  const fs::path datadir = args.datadir ? *args.datadir : datadir_for_exe(current_exe());
  if (args.setupdb) {
    base::claim_standard_output("the set-up's report");
    FdSink out(STDOUT_FILENO);
    database::setup(datadir, out);
    // FdSink does not flush when destroyed, so without this call the last buffered block would be
    // lost. A write error thrown here still reaches main_entry and gives status 1.
    out.flush();
    return;
  }
  if (args.list) {
    base::claim_standard_output("the list of databases");
    FdSink out(STDOUT_FILENO);
    database::list(datadir, out);
    out.flush();
    return;
  }
  // INPUT is optional to the parser because the two modes above do without it, so its absence is
  // found only here and ends with status 1, not 2.
  if (!args.input) throw base::Error(kNeedFasta);
  RunInputs inputs;
  inputs.input = *args.input;
  inputs.db = args.db;
  inputs.datadir = datadir;
  inputs.lsearch = args.lsearch ? *args.lsearch : fs::path("lsearchn");
  inputs.minid = args.minid;
  inputs.mincov = args.mincov;
  inputs.threads = args.threads;
  inputs.noheader = args.noheader;
  run(std::move(inputs));
}

}  // namespace

// For /usr/bin/contigscreen the parent is /usr/bin and the result /usr/db. For /contigscreen the
// parent is the root, which has no folder above it, so the relative "db" is used.
fs::path datadir_for_exe(const std::optional<fs::path>& exe) {
  if (!exe || !exe->has_relative_path()) return "db";
  fs::path bin = exe->parent_path();
  // The root folder, or a bare name, has no parent of its own.
  if (bin.empty() || !bin.has_relative_path()) return "db";
  return bin.parent_path() / "db";
}

int main_entry(int argc, char** argv) {
  Args args;
  base::cli::App app(
      "contigscreen: criblage des contigs d'un assemblage contre une base de gènes.\n"
      "contigscreen screens assembled contigs against one gene database with the in-process "
      "nucleotide search and prints a coverage and identity table: mass screening of contigs for AMR genes",
      kProgram);
  app.set_version_flag("-V,--version", std::string(kProgram) + " " + kVersion);
  app.add_option("INPUT", args.input, "Fichier FASTA assemblé en entrée")->type_name("");
  // The default is written twice, here for the option and in the initialiser of Args::db; change
  // both together. The same goes for --minid, --mincov and --threads.
  app.add_option("--db", args.db, "Base à utiliser (ex: resfinder, ncbi, card, ...)")
      ->type_name("DB")
      ->default_str("ncbi");
  app.add_option("--datadir", args.datadir, "Dossier des bases (contient {db}/sequences.nin etc.)")
      ->type_name("DATADIR");
  app.add_flag("--list", args.list, "Lister les bases installées puis quitter");
  app.add_flag("--setupdb", args.setupdb, "Reconstruire les index LSEARCH des bases puis les lister");
  app.add_option("--lsearch", args.lsearch, "Chemin lsearchn")->type_name("LSEARCH");
  app.add_option("--minid", args.minid, "Seuil DNA %identity (default 80)")
      ->type_name("MINID")
      ->default_str("80")
      ->check(kThreshold);
  app.add_option("--mincov", args.mincov, "Seuil DNA %coverage (default 80)")
      ->type_name("MINCOV")
      ->default_str("80")
      ->check(kThreshold);
  // The option is kept so that count() can tell an explicit "--threads 1" from the default 1:
  // without the option usable_threads receives 0, and a given 0 is raised to 1.
  base::cli::Option* threads =
      app.add_option("--threads", args.threads, "Threads LSEARCH")->type_name("THREADS")->default_str("1");
  app.add_flag("--noheader", args.noheader, "Ne pas écrire le header");

  try {
    app.parse(argc, argv);
  } catch (const base::cli::ParseError& e) {
    // Help and version requests also arrive as a ParseError, but they are not refusals, so they
    // leave through app.exit and skip the error text.
    if (e.kind() == base::cli::ErrorKind::help || e.kind() == base::cli::ErrorKind::version) return app.exit(e);
    // The parser's message, the usage line and the pointer to the help.
    std::cerr << "error: " << e.what() << "\n\n" << kUsage << "\n\nFor more information, try '--help'.\n";
    return 2;
  }

  try {
    // Without the option, the engine's pool count; never more threads than cores allowed.
    args.threads = static_cast<std::uint32_t>(
        base::usable_threads(threads->count() ? std::max<long long>(1, args.threads) : 0, 1));
    dispatch(args);
    return 0;
  } catch (const base::Error& e) {
    // chain() gives the error with its contexts; the handler below covers standard exceptions,
    // such as those of std::filesystem, which have only what().
    std::cerr << kErrorPrefix << e.chain() << '\n';
  } catch (const std::exception& e) {
    std::cerr << kErrorPrefix << e.what() << '\n';
  }
  // Reached only after one of the two handlers has printed its message.
  return 1;
}

}  // namespace orvan::contigscreen
