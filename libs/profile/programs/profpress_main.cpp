// profpress: the press program on its own command line.
#include <cstdio>

#include "orvan/base/cli.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/profile/profpress.hpp"

int main(int argc, char** argv) {
  // Standard descriptors open, SIGXFSZ ignored, the outputs the command line names told: a link at a
  // name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::start_program(argc, argv);
  orvan::profile::ProfpressArgs a;
  orvan::base::cli::App app("profpress: presses a text profile library into the four files a profile scan reads");
  std::string hmm_file;
  // The package version its banner carries.
  app.set_version_flag("--version", "profpress 3.4");
  app.add_option("hmmfile", hmm_file, "text profile library")->required();
  app.add_flag("-f", a.force, "replace the pressed files already there");
  try {
    app.parse_unknown_first(argc, argv);
  } catch (const orvan::base::cli::ParseError& e) {
    // A refused command line is a usage error (2), as for profsearch.
    return app.exit(e) == 0 ? 0 : 2;
  }
  a.hmm_file = hmm_file;
  try {
    orvan::profile::profpress::run(std::move(a));
  } catch (const orvan::base::Error& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
  return 0;
}
