#include <string_view>
#include <unordered_set>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/contigscreen/runner.hpp"
#include "orvan/search/input/fasta.hpp"

namespace orvan::contigscreen::runner {

namespace {

bool blank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

void check_contigs(const std::filesystem::path& input) {
  const std::string shown = base::utf8::decode_lossy(input.string());
  const std::string empty = "Le FASTA " + shown + " ne contient aucune séquence";
  std::string content;
  try {
    auto in = base::open_input(input);
    content = base::read_all(*in);
  } catch (const std::exception&) {
    return;  // the search reports the unreadable file itself
  }
  if (blank(content)) throw base::Error(empty);
  content = std::string();

  auto records = search::input::read_fasta(input);
  if (!records.ok()) return;  // malformed: the search reports it
  if (records->empty()) throw base::Error(empty);
  std::unordered_set<std::string_view> names;
  for (const search::input::Sequence& s : *records) {
    if (!names.insert(s.id).second) throw base::Error("Nom de séquence en double dans " + shown + " : " + s.id);
  }
}

}  // namespace orvan::contigscreen::runner
