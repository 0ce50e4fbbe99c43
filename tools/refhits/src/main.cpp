// refhits: the k-mer read aligner. The first word selects the command.
#include <cstdio>
#include <string>
#include <vector>

#include "orvan/refhits/files.hpp"
#include "orvan/refhits/make_db.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty() || words[0] != "index") {
    std::fputs("refhits: the commands of this version are: index\n", stderr);
    return 1;
  }
  words.erase(words.begin());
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
