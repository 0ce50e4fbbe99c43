#include "cli/run_common.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "cli/errors.hpp"
#include "cli/utf8.hpp"
#include "orvan/search/cli/frontend.hpp"
#include "orvan/search/cli/sink.hpp"

namespace orvan::search::cli::detail {

void check_common(const CommonArgs& args, std::string_view program) {
  if (!args.db) throw base::Error(fmt::format("Option --db requise pour {}", program));
  if (args.query == "-")
    throw base::Error("Lecture depuis stdin non supportée dans cette version (spécifier --query <fichier>)");
}

std::vector<input::Sequence> read_queries(const std::string& path) {
  auto r = input::read_fasta(path);
  if (!r) throw to_error(r.error()).context("Impossible de lire le fichier requête : " + path);
  return std::move(r).value();
}

void warn_no_query(std::string_view program, const std::string& path) {
  const std::string line = fmt::format("{}: avertissement : aucune séquence dans {}\n", program, path);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

db::MultiVolDb open_database(const std::string& name, bool protein) {
  auto r = db::MultiVolDb::open(name, protein);
  if (!r) throw to_error(r.error()).context("Impossible d'ouvrir la base de données : " + name);
  return std::move(r).value();
}

void write_report(const LsearchResults& report, const CommonArgs& args) {
  Destination dest(args.out);
  write_output(report, args.outfmt, dest.sink());
}

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool prelim_profile_requested() {
  const char* v = std::getenv("SEQENG_PRELIM_PROF");
  return v != nullptr && utf8::is_valid(v);
}

}  // namespace orvan::search::cli::detail
