// jarlauncher: stands for the CRISPR finder; runs the Java runtime of its folder on the jar there.
#include "launcher.hpp"

int main(int argc, char** argv) {
  orvan::adapters::run_adapter(
      argc, argv,
      "Usage: jarlauncher [CRISPR finder arguments...]\n\n"
      "Stands for the CRISPR finder: runs the jar runtime kept in this program's folder on the\n"
      "finder's jar kept there, with every argument passed on, and ends as it ends. The files:\n",
      {orvan::jarlauncher::kRuntime, orvan::jarlauncher::kJar}, orvan::jarlauncher::run_minced_jar);
}
