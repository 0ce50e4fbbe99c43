// The protein aligner's in-process entries, when this build carries them.
#include "orvan/base/error.hpp"
#include "orvan/cardmatch/database.hpp"
#include "orvan/cardmatch/run.hpp"

namespace orvan::cardmatch {

void protscan_makedb(const std::filesystem::path&, const std::filesystem::path&) {
  throw base::Error("le moteur PROTSCAN n'est pas intégré à ce programme (makedb indisponible)");
}

void run_protscan_lsearchp(const std::vector<std::string>&) {
  throw base::Error("le moteur PROTSCAN n'est pas intégré à ce programme (lsearchp indisponible)");
}

}  // namespace orvan::cardmatch
