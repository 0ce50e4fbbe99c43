// Which option combinations each pipeline carries; every refused feature is named at once.
#include "orvan/refhits/mapping_options.hpp"

namespace orvan::refhits {

namespace {

// Both checks append the same text for this refusal, so the wording is kept in one constant.
constexpr const char* kXmlQc = "XML/QC détaillé : mémoire native C disponible sur Linux x86_64";
constexpr const char* kShm = "-shm (sysV hors Linux / libération C invalide avec 32 seul)";
constexpr const char* kSoftSplit = "spltDB cannot be used in combination with soft proximity matching, minFrac < 0";

// A qc_level of 1 still passes; refusal starts at 2, or at a non-zero xml_mode.
bool xml_or_detailed_qc(const MappingOptions& o) { return o.xml_mode != 0 || o.qc_level > 1; }
// Only the memory-mapped bit is carried; shared memory segments are not.
bool shm_refused(const MappingOptions& o) { return (o.shm_flags & ~32) != 0 || (o.shm_flags != 0 && !o.mmap); }

// An empty list means the combination is carried and gives nullopt. Otherwise the items are joined
// in the order they were pushed: "-spltDB" and "-s1/-s2" become "-spltDB, -s1/-s2" in one
// Unsupported error.
std::optional<RunOptionError> refusal(const std::vector<const char*>& items) {
  if (items.empty()) return std::nullopt;
  std::string text;
  for (const char* item : items) {
    if (!text.empty()) text += ", ";
    text += item;
  }
  return RunOptionError(RunOptionError::Kind::Unsupported, text);
}

}  // namespace

// The tests run one after another with no early return, so their order here is the order in the
// message.
std::optional<RunOptionError> check_pipeline_support(const MappingOptions& o, bool several_databases_allowed) {
  std::vector<const char*> items;
  if (xml_or_detailed_qc(o)) items.push_back(kXmlQc);
  if (!several_databases_allowed && o.template_dbs.size() >= 2) items.push_back("multiple -t_db");
  if (shm_refused(o)) items.push_back(kShm);
  if (o.skip_alignment && o.mem_mode) items.push_back("-sasm -mem_mode (sorties sur buffers C non initialisés)");
  // Adds to kShm rather than replacing it: shm_flags 1 with sparse reports both, while shm_flags
  // 32 without mmap reports kShm alone.
  if ((o.shm_flags & ~32) != 0 && o.sparse) items.push_back("-Sparse SysV");
  if (o.sparse && o.decon) items.push_back("-Sparse -deCon (test C hors tableau sur contamination)");
  if (o.split_db) items.push_back("-spltDB");
  // Sparse is left out because the -Sparse -deCon test above has already reported that pair.
  if (o.decon && !o.sparse && !o.one_to_one)
    items.push_back("-deCon sans -1t1 (longueur du template virtuel non définie dans le C)");
  if (o.s1 || o.s2) items.push_back("-s1/-s2");
  return refusal(items);
}

// The caller picks the rule set: second_mode true applies the -s2 refusals, false the -s1 one, and
// the remaining tests hold for both.
std::optional<RunOptionError> check_stream_mode_support(const MappingOptions& o, bool second_mode) {
  std::vector<const char*> items;
  if (xml_or_detailed_qc(o)) items.push_back(kXmlQc);
  if (o.template_dbs.size() >= 2) items.push_back("multiple -t_db avec -s1/-s2");
  if (shm_refused(o)) items.push_back(kShm);
  if (!second_mode && o.sparse) items.push_back("-Sparse avec -s1 (flux sparse non porté)");
  if (second_mode && o.decon) items.push_back("-deCon avec -s2");
  if (second_mode && o.threads_asked > 1)
    items.push_back("-t > 1 avec -s2 (flux multithread non déterministe chez l'oracle)");
  // With split_db set, the next test reports the negative proximity in either mode, so it is named
  // only once.
  if (second_mode && o.proximity < 0 && !o.split_db) items.push_back("proximité douce (minFrac < 0) avec -s2");
  if (o.proximity < 0 && o.split_db) items.push_back(kSoftSplit);
  return refusal(items);
}

}  // namespace orvan::refhits
