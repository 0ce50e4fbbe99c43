/*
 * Turns a folder of downloaded files into the search databases, pressed profiles and plain copies
 * that go with them. index_database works through the fixed FASTA files, the per-organism
 * nucleotide files, the profile library and the copies in turn, with build making each search
 * database. Steps whose input is absent are skipped, and a std::exception from a build or from the
 * press does not stop the later steps.
 */
#include "update_index.hpp"

#include <string>

#include "file_text.hpp"
#include "log.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/profile/profpress.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::markerhunt::update {
namespace {

namespace fs = std::filesystem;

// The database takes the FASTA path without its extension, in the same folder: "AMR_CDS.fa" gives
// the base "AMR_CDS".
void build(const fs::path& fasta, const char* type) {
  fs::path base = fasta;
  base.replace_extension();
  search::cli::makelsearchdb::run(search::cli::makelsearchdb::Args::for_lib_call(
      base::utf8::decode_lossy(fasta.string()), base::utf8::decode_lossy(base.string()), type));
}

}  // namespace

void index_database(const fs::path& folder) {
  static const std::pair<const char*, const char*> fixed[] = {
      {"AMRProt.fa", "prot"}, {"AMRProt-susceptible.fa", "prot"}, {"AMR_CDS.fa", "nucl"}, {"amr_targets.fa", "nucl"}};
  for (const auto& [name, type] : fixed) {
    if (!path_present(folder / name)) continue;
    try {
      build(folder / name, type);
    } catch (const std::exception& e) {
      log::warn("markerhunt_core::update", std::string("makelsearchdb failed for ") + name + ": " + e.what());
    }
  }
  std::error_code ec;
  // With ec passed in, a folder that cannot be read ends the loop instead of throwing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The prefix is 8 characters long; "AMR_DNA-Salmonella.fa" passes, while its ".tsv" partner
    // fails on the last three.
    if (!base::utf8::is_valid(name) || name.size() < 8 || name.rfind("AMR_DNA-", 0) != 0 || name.size() < 3 ||
        name.compare(name.size() - 3, 3, ".fa") != 0) {
      continue;
    }
    // A per-organism database that does not build is skipped without a word: the contig run
    // that needs it fails on it, naming it.
    try {
      build(it->path(), "nucl");
    } catch (const std::exception&) {
    }
  }
  if (path_present(folder / "AMR.LIB")) {
    // Files pressed from an earlier library go first, so they do not stay beside the new one if
    // the press fails.
    for (const char* ext : {".p3f", ".p3i", ".p3m", ".p3p"}) fs::remove(folder / (std::string("AMR.LIB") + ext), ec);
    try {
      profile::profpress::run({folder / "AMR.LIB", true});
    } catch (const std::exception&) {
      // A library that does not press leaves the analysis to report the missing files.
    }
  }
  for (const auto& [from, to] : {std::pair{"AMRProt.fa", "AMRProt"}, std::pair{"AMR_CDS.fa", "AMR_CDS"}}) {
    if (path_present(folder / from) && !path_present(folder / to)) fs::copy_file(folder / from, folder / to, ec);
  }
}

}  // namespace orvan::markerhunt::update
