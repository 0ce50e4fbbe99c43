// Stands in for the marker finder in tests: writes a small result table at --output.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  // Tests that check every stage's temporary folder read it from the stage's error log.
  if (std::getenv("STAND_IN_SHOWS_TMPDIR")) {
    const char* folder = std::getenv("TMPDIR");
    std::fprintf(stderr, "TMPDIR=%s\n", folder ? folder : "<unset>");
  }
  std::string output;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--output") output = argv[i + 1];
  }
  if (output.empty()) return 2;
  std::ofstream table(output);
  table << "Protein identifier\tContig id\tStart\tStop\tStrand\tGene symbol\tSequence name\tScope\tElement type\t"
           "Element subtype\tClass\tSubclass\tMethod\tTarget length\tReference sequence length\t"
           "% Coverage of reference sequence\t% Identity to reference sequence\tAlignment length\t"
           "Accession of closest sequence\tName of closest sequence\tHMM id\tHMM description\n";
  table << "NA\tcontig_1\t101\t961\t+\tblaTEM-1\tclass A beta-lactamase TEM-1\tcore\tAMR\tAMR\tBETA-LACTAM\t"
           "BETA-LACTAM\tEXACTX\t286\t286\t100.00\t100.00\t286\tWP_000027057.1\tbeta-lactamase\tNA\tNA\n";
  table << "\n";
  table << "NA\tcontig_2\t5\t7\t-\tgyrA_S83L\tgyrA mutation\tcore\tAMR\tPOINT\tQUINOLONE\tQUINOLONE\tPOINTX\t878\t878\t"
           "NA\t99.5\t878\tWP_1\tgyrA\tNA\tNA\n";
  return 0;
}
