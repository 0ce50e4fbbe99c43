// jarlauncher: stands for the CRISPR finder; runs the Java runtime of its folder on the jar there.
#include "launcher.hpp"
#include "orvan/base/program_start.hpp"

int main(int argc, char** argv) {
  orvan::base::start_program(argc, argv);
  namespace a = orvan::adapters;
  const a::ArgList args = a::collect_args(argc, argv);
  if (a::asks_for_help(args)) {
    a::exit_with_usage(
        "Usage: jarlauncher [CRISPR finder arguments...]\n\n"
        "Stands for the CRISPR finder: runs the jar runtime kept in this program's folder on the\n"
        "finder's jar kept there, with every argument passed on, and ends as it ends. The files:\n",
        {orvan::jarlauncher::kRuntime, orvan::jarlauncher::kJar});
  }
  a::exit_with_result(orvan::jarlauncher::run_minced_jar(args));
}
