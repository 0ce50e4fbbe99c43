// profpress: the press program on its own command line.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "orvan/base/error.hpp"
#include "orvan/profile/profpress.hpp"

int main(int argc, char** argv) {
  orvan::profile::ProfpressArgs a;
  CLI::App app("profpress: prepare a profile library for faster scans");
  std::string hmm_file;
  app.add_option("hmmfile", hmm_file, "text profile library")->required();
  app.add_flag("-f", a.force, "overwrite pressed files that exist");
  CLI11_PARSE(app, argc, argv);
  a.hmm_file = hmm_file;
  try {
    orvan::profile::profpress::run(std::move(a));
  } catch (const orvan::base::Error& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
  return 0;
}
