#include <string_view>
#include <unordered_set>

#include "orvan/base/error.hpp"
#include "orvan/contigscreen/runner.hpp"
#include "orvan/search/input/fasta.hpp"
#include "text.hpp"

namespace orvan::contigscreen::runner {

void check_contigs(const std::filesystem::path& input) {
  auto records = search::input::read_fasta(input);
  if (!records.ok()) return;
  const std::string shown = text::decode_lossy(input.string());
  if (records->empty()) throw base::Error("Le FASTA " + shown + " ne contient aucune séquence");
  std::unordered_set<std::string_view> names;
  for (const search::input::Sequence& s : *records) {
    if (!names.insert(s.id).second) {
      throw base::Error("Nom de séquence en double dans " + shown + " : " + s.id);
    }
  }
}

}  // namespace orvan::contigscreen::runner
