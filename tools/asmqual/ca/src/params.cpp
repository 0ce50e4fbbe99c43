/*
 * Prepares the optional output texts, including the four that process_misassembled_contig demands;
 * the GFF text starts with its version line.
 */
#include "orvan/asmqual/ca/params.hpp"

namespace orvan::asmqual::ca {

CaOutput CaOutput::prepared() {
  CaOutput o;
  o.misassembly_f = std::string();
  o.misassembly_gff_f = std::string("##gff-version 3\n");
  o.coords_filtered_f = std::string();
  o.used_snps_f = std::string();
  o.contigview_out_f = std::string(kContigviewHeader);
  return o;
}

}  // namespace orvan::asmqual::ca
