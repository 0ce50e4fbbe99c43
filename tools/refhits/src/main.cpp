// refhits: the k-mer read aligner. The first word selects the command.
#include <cstdio>
#include <string>
#include <vector>

#include "orvan/refhits/db_tools.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/make_db.hpp"

namespace {

int run_index(const std::vector<std::string>& words) {
  try {
    return orvan::refhits::index_run(words);
  } catch (const orvan::refhits::ExitError& e) {
    std::fputs(e.what(), stderr);
    return e.status();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "refhits index: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  const std::string command = words.empty() ? std::string() : words[0];
  if (!words.empty()) words.erase(words.begin());
  try {
    if (command == "index") return run_index(words);
    if (command == "cmp") return orvan::refhits::cmp_run(words);
    if (command == "seq2fasta") return orvan::refhits::seq2fasta_run(words);
    if (command == "db") return orvan::refhits::db_run(words);
    if (command == "update") return orvan::refhits::update_run(words);
  } catch (const std::exception& e) {
    return orvan::refhits::report_read_error(e);
  }
  std::fputs("refhits: the commands of this version are: index, cmp, seq2fasta, db, update\n", stderr);
  return 1;
}
