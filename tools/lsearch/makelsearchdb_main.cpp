// makelsearchdb: builds a one-volume search database from a FASTA file.
#include <cstdio>
#include <exception>

#include "orvan/base/error.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/search/cli/frontend.hpp"

int main(int argc, char** argv) {
  namespace cli = orvan::search::cli;
  try {
    auto args = cli::makelsearchdb::parse_command_line(argc, argv);
    if (!args) return 0;
    cli::makelsearchdb::run(std::move(*args));
    return 0;
  } catch (const orvan::base::Error& e) {
    std::fprintf(stderr, "Erreur : %s\n", e.chain().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Erreur : %s\n", e.what());
  }
  return 1;
}
