// rRNA genes: the rRNA finder library runs in process on the contigs file and its GFF3 text is
// read back into rRNA features.
#include <fmt/format.h>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/rrnaseek/rrnafind.hpp"
#include "text.hpp"

namespace orvan::annotwell::rrnaseek {

// The run's folder removes the finder's part files on a signal: it must know all their names.
static_assert(text::kRrnaParts == rrnafind::kMaxParts);

namespace {
constexpr const char* kTarget = "annotwell_core::rrnaseek";

const char* kingdom_word(Kingdom kingdom) {
  switch (kingdom) {
    case Kingdom::Archaea:
      return "arc";
    case Kingdom::Mitochondria:
      return "mito";
    default:
      return "bac";
  }
}
}  // namespace

FeatureList run(const RunOptions& options, const std::filesystem::path& contigs_file) {
  const std::string word = kingdom_word(options.kingdom);
  log::info(kTarget, fmt::format("Running rrnaseek (lib-linked) with {} threads (kingdom={})", options.cpus, word));
  auto kingdom = rrnafind::Kingdom::parse(word);
  if (!kingdom) throw CoreError::tool_failed("rrnaseek", fmt::format("unknown kingdom '{}'", word));
  std::optional<std::filesystem::path> folder;
  if (options.rrnaseek_dbdir && base::utf8::is_valid(options.rrnaseek_dbdir->native())) folder = options.rrnaseek_dbdir;
  auto hmm = rrnafind::find_hmm_db(*kingdom, folder);
  if (!hmm) throw CoreError::tool_failed("rrnaseek", fmt::format("can't find {} HMM database", kingdom->word()));
  if (!base::utf8::is_valid(contigs_file.native())) throw CoreError::tool_failed("rrnaseek", "non-utf8 fasta path");
  std::string gff;
  try {
    gff = rrnafind::run(hmm->string(), contigs_file.string(), static_cast<std::uint32_t>(options.cpus),
                        text::work_file("rrnaseek.tblout"));
  } catch (const base::Error& e) {
    throw CoreError::tool_failed("rrnaseek", e.what());
  }
  return parse_gff(gff);
}

}  // namespace orvan::annotwell::rrnaseek
