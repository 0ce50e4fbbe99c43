/*
 * Estimates before a run whether the requested memory and threads fit the machine, and words the
 * refusal when they do not. Memory and processor figures are read from Linux and reduced to
 * recommendations by resources_from_figures, which does no system access of its own.
 * plan_resources then derives one need from the size of the Taxsorter index and another from the
 * digest of the trimmer, and tests the request against them in a fixed order. The first failing
 * test supplies the single blocking message. Byte arithmetic on sizes saturates, so that a huge
 * value cannot wrap round into a small one and pass.
 */
#include "resources/resource_plan.hpp"

#include <fmt/format.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <orvan/base/json.hpp>
#include <sstream>
#include <system_error>

#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"
#include "records/request.hpp"
#include "runner/display_path.hpp"

namespace orvan::engine {

// Defined in the source the build writes (engine/readscrub_digest.cmake): the SHA-256 of the
// readscrub this build makes, empty when it makes none.
const char* built_readscrub_sha256();

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The trimmer builds the engine knows and the memory their deduplication tables need at the accuracy
// level the chain uses. The Linux entry names the readscrub built with this engine (its digest
// replaces kBuiltDigest), which the bundle ships byte for byte. No Windows build of the trimmer is
// made from this tree, so no digest of one exists to stand in its entry: null there matches no
// program, as it does in the Linux entry of a build that makes no readscrub.
constexpr const char* kBuiltDigest = "@built-readscrub@";
// This is a template and not yet valid JSON: readscrub_memory_contract must replace the
// placeholder first. The three numbers of an entry are repeated as literals in
// contract_entry_matches, so a change here needs the same change there.
constexpr const char* kReadscrubMemoryContract = R"({
  "contract": "readscrub-0.23.4-last-table-v1",
  "entries": [
    {
      "platform": "windows",
      "sha256": null,
      "accuracy_level": 4,
      "table_bytes": 2147483648,
      "planning_memory_gib": 4
    },
    {
      "platform": "linux",
      "sha256": @built-readscrub@,
      "accuracy_level": 4,
      "table_bytes": 2147483648,
      "planning_memory_gib": 4
    }
  ]
})";

constexpr const char* kNote =
    "Estimation préalable, sans garantie de mémoire maximale. Les besoins de l’assemblage dépendent du contenu des "
    "lectures ; la surveillance reste active pendant l’analyse.";

// Both helpers stop at the 64-bit maximum. The tests are made before the operation, since the
// wrapped result could not be told from a genuine one.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) { return (a != 0 && b > kMax / a) ? kMax : a * b; }

// The size the file system records (links followed), whatever the kind of file: a folder or a
// pipe given as an input is the validation's to refuse, with its field, not the planner's; the
// size is read without opening the file, so a pipe cannot hold the plan.
std::uint64_t file_size_or_throw(const std::filesystem::path& path, const std::string& prefix) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw base::Error(prefix + display_path(path) + " : " + platform::system_text(errno));
  }
  return static_cast<std::uint64_t>(info.st_size);
}

// Finds the line beginning with the name and its colon, and converts its kB figure to bytes:
// "MemTotal: 2048 kB" gives 2097152. The colon keeps a name from matching a longer one. An absent
// or unreadable field gives 0.
std::uint64_t meminfo_field(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) != 0) continue;
    std::istringstream fields(line.substr(name.size() + 1));
    std::uint64_t kib = 0;
    if (fields >> kib) return saturating_mul(kib, 1024);
  }
  return 0;
}

// An entry counts only when the digest and all three figures agree. A null digest is not a string,
// so it matches no program.
bool contract_entry_matches(const nlohmann::json& entry, const std::string& sha256) {
  // Accepts both integer forms of the JSON library but no floating-point number, so 4.0 is not
  // taken for 4.
  auto is_int = [](const nlohmann::json& v, std::uint64_t expected) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() == expected;
    if (v.is_number_integer())
      return v.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(v.get<std::int64_t>()) == expected;
    return false;
  };
  if (!entry.is_object()) return false;
  auto sha = entry.find("sha256");
  auto level = entry.find("accuracy_level");
  auto table = entry.find("table_bytes");
  auto planning = entry.find("planning_memory_gib");
  if (sha == entry.end() || level == entry.end() || table == entry.end() || planning == entry.end()) return false;
  return sha->is_string() && sha->get<std::string>() == sha256 && is_int(*level, 4) && is_int(*table, 2147483648ULL) &&
         is_int(*planning, 4);
}

}  // namespace

// With 16 GiB in total, 12 GiB available and 8 processors, the reserve is 3 GiB, the recommended
// memory 9 GiB and the threads min(7, 9, 8) = 7.
Resources resources_from_figures(std::uint64_t total, std::uint64_t available_reported,
                                 std::uint64_t logical_reported) {
  // Available memory never exceeds the total, so an unknown total of 0 also brings the recommended
  // memory to 0.
  std::uint64_t available = std::min(available_reported, total);
  std::uint64_t logical = logical_reported == 0 ? 1 : logical_reported;
  // A quarter is held back, but at least 512 MiB. With 1 GiB available, 512 MiB remain, which
  // rounds down to a recommendation of 0 GiB.
  std::uint64_t reserve = std::max(available / 4, 512 * kMiB);
  // The comparison protects the unsigned subtraction, which would otherwise wrap when less than
  // the reserve is available.
  std::uint64_t recommended_gib = available < reserve ? 0 : (available - reserve) / kGiB;
  // Leaves one processor free, allows about one thread per recommended GiB and stops at 8. The
  // single-processor case is separate because logical - 1 would give 0 threads.
  std::uint64_t threads =
      logical == 1 ? 1 : std::min({logical - 1, std::max<std::uint64_t>(recommended_gib, 1), std::uint64_t{8}});
  Resources r;
  r.total_memory_bytes = total;
  r.available_memory_bytes = available;
  r.logical_cpus = logical;
  r.recommended_memory_gib = recommended_gib;
  r.recommended_threads = threads;
  return r;
}

Resources probe_system_resources() {
  std::uint64_t total = 0, available = 0;
  std::ifstream meminfo("/proc/meminfo");
  if (meminfo) {
    std::stringstream buffer;
    buffer << meminfo.rdbuf();
    total = meminfo_field(buffer.str(), "MemTotal");
    available = meminfo_field(buffer.str(), "MemAvailable");
    if (total == 0) available = 0;
  }
  std::uint64_t logical = 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts the processors this process may use, which can be fewer than the
  // machine has. The call can fail when the kernel's mask is larger than cpu_set_t, and the count
  // of online processors then stands in.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    logical = static_cast<std::uint64_t>(CPU_COUNT(&set));
  } else {
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0) logical = static_cast<std::uint64_t>(online);
  }
  return resources_from_figures(total, available, logical);
}

std::string readscrub_memory_contract() {
  std::string text = kReadscrubMemoryContract;
  const std::string digest = built_readscrub_sha256();
  // The quotes are added here, not in the template, because null must stay unquoted. The template
  // has to contain the placeholder, or find gives npos and replace throws.
  text.replace(text.find(kBuiltDigest), std::strlen(kBuiltDigest), digest.empty() ? "null" : '"' + digest + '"');
  return text;
}

// Gives 4 GiB when the digest matches a contract entry, and 10 GiB when it is unknown or the
// pointer is null.
std::uint64_t readscrub_planning_gib(const std::string* readscrub_sha256) {
  nlohmann::json contracts;
  try {
    contracts = nlohmann::json::parse(readscrub_memory_contract());
  } catch (const nlohmann::json::exception&) {
    throw base::Error("embedded readscrub memory contracts must be valid JSON");
  }
  if (readscrub_sha256) {
    auto entries = contracts.find("entries");
    if (entries != contracts.end() && entries->is_array()) {
      for (const auto& entry : *entries) {
        if (contract_entry_matches(entry, *readscrub_sha256)) return 4;
      }
    }
  }
  return 10;
}

ResourcePlan plan_resources(const Request& request, const Resources& resources) {
  std::uint64_t input_bytes = 0;
  for (const auto& sample : request.samples) {
    // The total is reported in the plan but enters none of the thresholds below. The first file
    // whose size cannot be read ends the planning with an error.
    for (const auto& file : sample.files) input_bytes = saturating_add(input_bytes, file_size_or_throw(file, ""));
  }

  const bool ready = request.profile == "orvan_ready";
  std::uint64_t index_bytes = 0;
  // The floor of 1 GiB applies when no Taxsorter index is measured, so the estimate is never 0.
  std::uint64_t taxonomic_gib = 1;
  if (ready && !request.samples.empty() && request.ready_pipeline) {
    auto db = request.ready_pipeline->databases.find("taxsorter");
    if (db != request.ready_pipeline->databases.end()) {
      for (const char* name : {"hash.tsd", "taxo.tsd"}) {
        index_bytes = saturating_add(index_bytes,
                                     file_size_or_throw(db->second.directory / name, "Index Taxsorter inaccessible "));
      }
      if (index_bytes > 0) {
        // Adds a tenth of the index as a margin, at least 64 MiB, and rounds up to whole GiB: an
        // index of 8 GiB needs 8.8 and is planned as 9, one of 100 MiB is planned as 1.
        std::uint64_t need = saturating_add(index_bytes, std::max(index_bytes / 10, 64 * kMiB));
        taxonomic_gib = need / kGiB + (need % kGiB != 0 ? 1 : 0);
      }
    }
  }

  std::uint64_t trimmer_gib = 0;
  // Every input kind other than "fasta" counts as reads, so a new kind would bring in the
  // trimmer's memory need by default.
  bool has_reads = std::any_of(request.samples.begin(), request.samples.end(),
                               [](const Sample& s) { return s.input_kind != "fasta"; });
  if (ready && has_reads) {
    // Stays null when the request names no readscrub tool, which selects the larger estimate.
    const std::string* sha = nullptr;
    if (request.ready_pipeline) {
      auto tool = request.ready_pipeline->tools.find("readscrub");
      if (tool != request.ready_pipeline->tools.end()) sha = &tool->second.sha256;
    }
    trimmer_gib = readscrub_planning_gib(sha);
  }

  const std::uint64_t memory = request.memory_gib;
  ResourcePlan plan;
  plan.resources = resources;
  plan.input_bytes = input_bytes;
  plan.taxsorter_index_bytes = index_bytes;
  plan.readscrub_estimated_memory_gib = trimmer_gib;
  // Skipping needs a measured index, the user's permission and a budget below the estimate. Once
  // set, it also switches off the Taxsorter refusal further down.
  plan.skip_taxsorter = index_bytes > 0 && request.allow_taxsorter_skip && memory < taxonomic_gib;
  if (plan.skip_taxsorter) {
    plan.taxsorter_skip_reason = fmt::format(
        "Taxsorter désactivé : budget mémoire insuffisant ({} Gio prévus ; estimation prudente de {} Gio avec cette "
        "base, pour les FASTA comme pour les FASTQ). Classification taxonomique non évaluée ; les autres étapes "
        "restent actives.",
        memory, taxonomic_gib);
  }
  // Saturation matters here: 17179869184 GiB is 2^64 bytes, which would wrap to 0 and seem to fit.
  if (memory == 0 || saturating_mul(memory, kGiB) > resources.available_memory_bytes) {
    plan.blocking_message = fmt::format(
        "Mémoire insuffisante : {} Gio demandés, {:.1f} Gio disponibles actuellement. Fermez les applications "
        "inutilisées, puis revérifiez les ressources ou réactivez le réglage automatique.",
        memory, static_cast<double>(resources.available_memory_bytes) / static_cast<double>(kGiB));
  } else if (memory < trimmer_gib) {
    // In this branch trimmer_gib is 4 or 10, never 0, so the subtraction for the message cannot
    // wrap; it shows 2 or 8 GiB of tables.
    plan.blocking_message = fmt::format(
        "Nettoyage readscrub : budget insuffisant ({} Gio prévus ; {} Gio conseillés : {} Gio de tables de "
        "déduplication et marge de travail de 2 Gio). Le nettoyage est nécessaire pour les FASTQ et ne peut pas être "
        "ignoré. Libérez de la mémoire puis cliquez sur « Revérifier les ressources ». Le réglage automatique sera "
        "recalculé sans changer les paramètres de nettoyage.",
        memory, trimmer_gib, trimmer_gib - 2);
  } else if (!plan.skip_taxsorter && memory < taxonomic_gib) {
    // Reached only when the Taxsorter step stays active, because a skipped step no longer needs
    // its index in memory.
    plan.blocking_message = fmt::format(
        "Budget mémoire trop faible pour ce parcours : {} Gio prévus, estimation prudente de {} Gio pour Taxsorter "
        "avec cette base ({:.2f} Gio d’index et une marge de travail). Libérez de la mémoire pour le réglage "
        "automatique, ou ajustez le plafond dans les options avancées si la RAM disponible le permet.",
        memory, taxonomic_gib, static_cast<double>(index_bytes) / static_cast<double>(kGiB));
  } else if (request.threads == 0 || request.threads > resources.logical_cpus) {
    // The limit is the number of logical processors, not the recommended threads, so a request may
    // go above the recommendation of at most 8.
    plan.blocking_message = fmt::format(
        "Nombre de threads invalide : {} demandés pour {} processeurs logiques disponibles. Réactivez le réglage "
        "automatique ou réduisez cette valeur.",
        request.threads, resources.logical_cpus);
  }
  // Takes the larger of the two needs, not their sum. The Taxsorter figure is included even when
  // that step is skipped.
  plan.estimated_memory_gib = std::max(taxonomic_gib, trimmer_gib);
  plan.note = kNote;
  return plan;
}

}  // namespace orvan::engine
