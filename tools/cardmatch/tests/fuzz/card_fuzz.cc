// Coverage-guided fuzzing of the resistance database document (card.json): any bytes must be
// loaded or refused with a base::Error, and a loaded document must go through the database
// build's reading of every model (the protein and RNA sequence files and the mutation lists)
// without a crash. The search databases that the build makes from those files afterwards are
// the search libraries' readers, fuzzed in their own wings: they are left out here.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "fuzz_support.hpp"
#include "orvan/base/error.hpp"
#include "orvan/cardmatch/card.hpp"
#include "orvan/cardmatch/database.hpp"
#include "orvan/search/cli/args.hpp"
#include "orvan/search/cli/entries.hpp"

namespace fs = std::filesystem;

// Stand-ins for the search database builders that the build module links to.
namespace orvan::search::cli::makelsearchdb {
Args Args::for_lib_call(std::string input, std::optional<std::string> output, std::string dbtype) {
  Args args;
  args.input = std::move(input);
  args.output = std::move(output);
  args.dbtype = std::move(dbtype);
  return args;
}
void run(Args) {}
}  // namespace orvan::search::cli::makelsearchdb
namespace orvan::cardmatch {
void protscan_makedb(const fs::path&, const fs::path&) {}
}  // namespace orvan::cardmatch

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static orvan::fuzz::ScratchFolder folder("cardmatch-fuzz-");
  const fs::path card = folder.path() / "card";
  const fs::path db = folder.path() / "db";
  std::error_code ec;
  fs::remove_all(db, ec);
  fs::create_directories(card);
  fs::create_directories(db);
  orvan::fuzz::write_file(card / "card.json", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    const auto loaded = orvan::cardmatch::CardJson::load(card / "card.json");
    for (const auto& [key, model] : loaded.models()) {
      orvan::fuzz::require(loaded.model(key) != nullptr);
      (void)orvan::cardmatch::snp_list(*model);
      (void)orvan::cardmatch::model_sequences(*model);
    }
    orvan::cardmatch::BuildReport report;
    orvan::cardmatch::write_fasta_from_json(db, card, report);
    orvan::cardmatch::write_fasta_from_json_rna(db, card, report);
  } catch (const orvan::base::Error&) {
  }
  return 0;
}
