// The protein aligner's in-process entries: its database build and its protein search.
#include "orvan/base/error.hpp"
#include "orvan/cardmatch/database.hpp"
#include "orvan/cardmatch/run.hpp"
#include "orvan/protscan/api.hpp"
#include "orvan/protscan/pipeline.hpp"

namespace orvan::cardmatch {

void protscan_makedb(const std::filesystem::path& input, const std::filesystem::path& output) {
  protscan::makedb(input.string(), output.string());
}

void run_protscan_lsearchp(const std::vector<std::string>& args) { protscan::run_lsearchp_argv(args); }

bool is_protscan_database(const std::filesystem::path& path) { return protscan::is_psdb_file(path.string()); }

}  // namespace orvan::cardmatch
