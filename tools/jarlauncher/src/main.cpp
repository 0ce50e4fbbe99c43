// jarlauncher: stands for the CRISPR finder; runs the Java runtime of its folder on the jar there.
#include "launcher.hpp"

int main(int argc, char** argv) {
  namespace a = orvan::adapters;
  a::exit_with_result(orvan::jarlauncher::run_minced_jar(a::collect_args(argc, argv)));
}
