// optbridge: stands for the old submission tool; runs its successor of the same folder.
#include "bridge.hpp"
#include "orvan/base/program_start.hpp"

int main(int argc, char** argv) {
  orvan::base::start_program(argc, argv);
  namespace a = orvan::adapters;
  const a::ArgList args = a::collect_args(argc, argv);
  if (a::asks_for_help(args)) {
    a::exit_with_usage(
        "Usage: optbridge -V <v> -a r10k -l <linkage> -M n -N <n> -y <comment> -Z <report> -i <file.fsa>\n\n"
        "Stands for the old submission-file tool: translates its options for its successor kept in this\n"
        "program's folder, runs it, and copies the discrepancy report it writes beside the -i file\n"
        "to the -Z path. Ends with the successor's exit code. The successor:\n",
        {orvan::optbridge::kSuccessor});
  }
  a::exit_with_result(orvan::optbridge::run_table2asn(args));
}
