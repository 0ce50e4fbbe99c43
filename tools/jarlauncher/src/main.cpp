// jarlauncher: stands for the CRISPR finder; runs the Java runtime of its folder on the jar there.
// It interprets none of its arguments: "--help" too is the finder's to answer.
#include "launcher.hpp"

int main(int argc, char** argv) {
  orvan::adapters::run_adapter(argc, argv, orvan::jarlauncher::run_minced_jar);
}
