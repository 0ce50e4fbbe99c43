// Stands in for the assembler driver in tests: writes contigs.fasta into the -o folder,
// provided GRAPHASM_BIN is set.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  // Tests that check every stage's temporary folder read it from the stage's error log.
  if (std::getenv("STAND_IN_SHOWS_TMPDIR")) {
    const char* folder = std::getenv("TMPDIR");
    std::fprintf(stderr, "TMPDIR=%s\n", folder ? folder : "<unset>");
  }
  std::string out;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "-o") out = argv[i + 1];
  }
  if (out.empty() || !std::getenv("GRAPHASM_BIN")) return 4;
  std::filesystem::create_directories(out);
  std::ofstream(std::filesystem::path(out) / "contigs.fasta") << ">contig_1\nACGTACGTAC\n";
  return 0;
}
