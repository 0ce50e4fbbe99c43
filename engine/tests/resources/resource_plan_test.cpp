/*
 * Checks how a request is weighed against the machine before an analysis starts.
 * resources_from_figures turns raw memory and CPU counts into recommendations, and plan_resources
 * combines them with input sizes, the classifier index and the trimmer's digest. The resulting
 * plan holds estimates, an optional classifier skip and an optional blocking message. Most tests
 * start from the Planned fixture, change one or two request fields and plan again. Tests that need
 * the readscrub binary are skipped, or leave that part out, when it was not built.
 */
#include "resources/resource_plan.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <limits>
#include <orvan/base/json.hpp>

#include "../ready/ready_support.hpp"
#include "orvan/base/error.hpp"
#include "records/request.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using ready_testing::spit;
using ready_testing::TempDir;
using ready_testing::tool_for;

// The 64-bit operand is needed: products such as 64 * GiB do not fit in 32 bits.
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// The readscrub program this build made, which the engine's contract must know (a build of some
// wings only may make none).
const std::string kBuiltReadscrub = ORVAN_BINARY_DIR "/bin/readscrub";

// In each row the recommended memory is three quarters of the available memory, rounded down: 12
// GiB gives 9, 1.5 GiB gives 1 and 400 MiB gives 0. Available memory is first capped at the total,
// so 20 GiB on an 8 GiB machine counts as 8 and gives 6. Threads leave one CPU free (7 of 8), stop
// at 8 (32 CPUs) and fall to 1 when memory is short. They never drop below 1, even with 0 CPUs
// reported.
TEST(ResourceFigures, Recommendations) {
  struct Case {
    std::uint64_t total, available, cpus;
    std::uint64_t want_available, want_gib, want_threads;
  };
  for (const Case& c : {Case{16 * GiB, 12 * GiB, 8, 12 * GiB, 9, 7}, Case{16 * GiB, 1536 * MiB, 4, 1536 * MiB, 1, 1},
                        Case{16 * GiB, 400 * MiB, 4, 400 * MiB, 0, 1}, Case{64 * GiB, 60 * GiB, 32, 60 * GiB, 45, 8},
                        Case{64 * GiB, 60 * GiB, 1, 60 * GiB, 45, 1}, Case{8 * GiB, 20 * GiB, 0, 8 * GiB, 6, 1},
                        Case{0, 0, 4, 0, 0, 1}}) {
    Resources r = resources_from_figures(c.total, c.available, c.cpus);
    EXPECT_EQ(r.total_memory_bytes, c.total);
    EXPECT_EQ(r.available_memory_bytes, c.want_available);
    // A count of 0 CPUs is stored as 1, so later limits never compare against zero.
    EXPECT_EQ(r.logical_cpus, std::max<std::uint64_t>(c.cpus, 1));
    EXPECT_EQ(r.recommended_memory_gib, c.want_gib) << c.available;
    EXPECT_EQ(r.recommended_threads, c.want_threads) << c.available;
  }
}

// The real figures vary from machine to machine, so only relations that must hold everywhere are
// checked.
TEST(ResourceProbe, ReportsThisMachine) {
  Resources r = probe_system_resources();
  EXPECT_GT(r.total_memory_bytes, 0u);
  EXPECT_LE(r.available_memory_bytes, r.total_memory_bytes);
  EXPECT_GE(r.logical_cpus, 1u);
}

// A request that passes every check by default: 4 threads and 16 GiB on a machine with 8 CPUs and
// 32 GiB available. No readscrub tool is recorded in the pipeline, so the trimmer is planned at
// its cautious 10 GiB. The request names files in `dir`, so the fixture must stay alive while
// plan() runs. Tests change `request` directly and call plan() again for a fresh result.
struct Planned {
  TempDir dir;
  Request request;
  Resources resources = resources_from_figures(64 * GiB, 32 * GiB, 8);

  explicit Planned(std::uint64_t index_bytes = 0, const std::string& kind = "fastq_paired") {
    request.profile = "orvan_ready";
    request.threads = 4;
    request.memory_gib = 16;
    spit(dir.path / "r1", std::string(100, 'a'));
    spit(dir.path / "r2", std::string(50, 'a'));
    // The two files hold 100 and 50 bytes, which gives the 150 input bytes checked later.
    request.samples.push_back(Sample{"S1", kind, {dir.path / "r1", dir.path / "r2"}});
    ReadyPipeline p;
    spit(dir.path / "tax/hash.tsd", "");
    spit(dir.path / "tax/taxo.tsd", "");
    // These 1000 bytes must not enter the index size: the tests expect taxsorter_index_bytes to
    // equal `index_bytes` exactly.
    spit(dir.path / "tax/opts.tsd", std::string(1000, 'o'));
    // Resizing sets the length without writing the data, so an index of 10 GiB normally takes
    // almost no disk space.
    fs::resize_file(dir.path / "tax/hash.tsd", index_bytes);
    p.databases["taxsorter"] = Database{dir.path / "tax", "1", {}};
    request.ready_pipeline = p;
  }
  ResourcePlan plan() const { return plan_resources(request, resources); }
};

TEST(ResourcePlanning, ClassifierEstimates) {
  struct Case {
    std::uint64_t index;
    std::uint64_t gib;
  };
  // The margin is the larger of a tenth and 64 MiB (960 MiB + 96 MiB passes 1 GiB); a need of
  // exactly 11 GiB is 11 GiB, one byte more is 12.
  for (const Case& c : {Case{0, 1}, Case{100 * MiB, 1}, Case{960 * MiB, 2}, Case{8'000'000'000ULL, 9},
                        Case{9 * GiB, 10}, Case{10 * GiB, 11}, Case{10 * GiB + 10, 12}}) {
    Planned p(c.index);
    auto plan = p.plan();
    EXPECT_EQ(plan.taxsorter_index_bytes, c.index);
    EXPECT_EQ(plan.input_bytes, 150u);
    // The plan's estimate is the larger of the two needs. The trimmer's 10 GiB hides every
    // classifier value up to 10, and only the 11 and 12 GiB rows show through.
    EXPECT_EQ(plan.estimated_memory_gib, std::max<std::uint64_t>(c.gib, 10)) << c.index;
    p.request.memory_gib = c.gib;  // the classifier's own estimate, whatever the trimmer's
    p.request.allow_taxsorter_skip = true;
    EXPECT_EQ(p.plan().skip_taxsorter, false) << c.index;
    // One GiB below the estimate triggers the skip. With an empty index there is nothing to skip,
    // so the flag stays false even with a budget of 0.
    p.request.memory_gib = c.gib - 1;
    EXPECT_EQ(p.plan().skip_taxsorter, c.index > 0) << c.index;
    EXPECT_EQ(plan.readscrub_estimated_memory_gib, 10u);
  }
  // The quality_control profile runs neither the classifier nor the trimmer, so the 9 GiB index is
  // not counted and the estimate falls to the 1 GiB minimum.
  Planned other(9 * GiB);
  other.request.profile = "quality_control";
  auto plan = other.plan();
  EXPECT_EQ(plan.taxsorter_index_bytes, 0u);
  EXPECT_EQ(plan.readscrub_estimated_memory_gib, 0u);
  EXPECT_EQ(plan.estimated_memory_gib, 1u);
  EXPECT_FALSE(plan.blocking_message);
}

TEST(ResourcePlanning, SkipAndBlockingMessages) {
  {
    // Both tools exceed the 3 GiB budget. The classifier can be skipped, with its reason recorded,
    // but the trimmer cannot, so the plan is still blocked. The 9 GiB comes from 8e9 bytes (7.45
    // GiB) plus a tenth, 8.2 GiB, rounded up.
    Planned p(8'000'000'000ULL);
    p.request.allow_taxsorter_skip = true;
    p.request.memory_gib = 3;
    auto plan = p.plan();
    EXPECT_TRUE(plan.skip_taxsorter);
    EXPECT_EQ(
        plan.taxsorter_skip_reason,
        "Taxsorter désactivé : budget mémoire insuffisant (3 Gio prévus ; estimation prudente de 9 Gio avec cette "
        "base, pour les FASTA comme pour les FASTQ). Classification taxonomique non évaluée ; les autres étapes "
        "restent actives.");
    EXPECT_EQ(plan.blocking_message,
              "Nettoyage readscrub : budget insuffisant (3 Gio prévus ; 10 Gio conseillés : 8 Gio de tables de "
              "déduplication et marge de travail de 2 Gio). Le nettoyage est nécessaire pour les FASTQ et ne peut pas "
              "être ignoré. Libérez de la mémoire puis cliquez sur « Revérifier les ressources ». Le réglage "
              "automatique sera recalculé sans changer les paramètres de nettoyage.");
  }
  {
    // FASTA input needs no trimming, so the trimmer's need is 0. Skipping was not allowed, so the
    // classifier itself blocks the plan.
    Planned p(8'000'000'000ULL, "fasta");
    p.request.memory_gib = 3;
    auto plan = p.plan();
    EXPECT_FALSE(plan.skip_taxsorter);
    EXPECT_FALSE(plan.taxsorter_skip_reason);
    EXPECT_EQ(plan.readscrub_estimated_memory_gib, 0u);
    EXPECT_EQ(plan.blocking_message,
              "Budget mémoire trop faible pour ce parcours : 3 Gio prévus, estimation prudente de 9 Gio pour Taxsorter "
              "avec cette base (7.45 Gio d’index et une marge de travail). Libérez de la mémoire pour le réglage "
              "automatique, ou ajustez le plafond dans les options avancées si la RAM disponible le permet.");
  }
  // A budget of 0, one just above the 32 GiB available, and 2^34 GiB all get the same message. The
  // last one is 2^64 bytes, which wraps to 0 in 64 bits, so a plain conversion to bytes would let
  // it pass. The budget of 0 also shows that this check comes before the trimmer's.
  for (std::uint64_t memory : {std::uint64_t{0}, std::uint64_t{33}, std::uint64_t{1} << 34}) {
    Planned p;
    p.request.memory_gib = memory;
    auto plan = p.plan();
    ASSERT_TRUE(plan.blocking_message);
    EXPECT_EQ(*plan.blocking_message,
              "Mémoire insuffisante : " + std::to_string(memory) +
                  " Gio demandés, 32.0 Gio disponibles actuellement. Fermez les applications inutilisées, puis "
                  "revérifiez les ressources ou réactivez le réglage automatique.");
  }
  {
    Planned p;
    // All 8 logical CPUs may be used, although the recommendation for 8 is 7; both 9 and 0 are
    // refused.
    p.request.threads = 8;
    EXPECT_FALSE(p.plan().blocking_message);
    p.request.threads = 9;
    EXPECT_EQ(p.plan().blocking_message,
              "Nombre de threads invalide : 9 demandés pour 8 processeurs logiques disponibles. Réactivez le réglage "
              "automatique ou réduisez cette valeur.");
    p.request.threads = 0;
    EXPECT_TRUE(p.plan().blocking_message);
  }
}

// Each check at its boundary: a budget equal to what a check needs passes it, one GiB less does
// not. The trimmer's build is the listed one (4 GiB) unless a case says otherwise.
TEST(ResourcePlanning, ChecksAtTheirBoundaries) {
  if (!fs::exists(kBuiltReadscrub)) GTEST_SKIP() << "readscrub is not built";
  // The digest is computed from the built file, so the cases follow a rebuild without an edit
  // here.
  const std::string listed = tool_for(kBuiltReadscrub).sha256;
  constexpr const char* kTaxsorter = "Budget mémoire trop faible pour ce parcours";
  constexpr const char* kTrimmer = "Nettoyage readscrub";
  constexpr const char* kMemory = "Mémoire insuffisante";
  struct Case {
    std::string name;
    std::uint64_t index;  // classifier index bytes; 8e9 plans 9 GiB
    bool listed_trimmer;  // 4 GiB, else 10 GiB
    bool allow_skip;
    std::uint64_t memory_gib;
    bool skip;
    std::string blocking;  // the start of the blocking message; "" for none
  };
  // The classifier rows use the listed trimmer because the default 10 GiB would block budgets of 8
  // and 9 first. The trimmer rows use an empty index for the same reason: only the check under
  // test can then fail.
  const Case cases[] = {
      {"classifier estimate equals the budget", 8'000'000'000ULL, true, false, 9, false, ""},
      {"classifier estimate equals the budget, skip allowed", 8'000'000'000ULL, true, true, 9, false, ""},
      {"classifier estimate one above", 8'000'000'000ULL, true, false, 8, false, kTaxsorter},
      {"classifier estimate one above, skip allowed", 8'000'000'000ULL, true, true, 8, true, ""},
      {"trimmer estimate equals the budget", 0, false, false, 10, false, ""},
      {"trimmer estimate one above", 0, false, false, 9, false, kTrimmer},
      {"budget equals the available memory", 0, true, false, 32, false, ""},
      {"budget one above the available memory", 0, true, false, 33, false, kMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Planned p(c.index);
    if (c.listed_trimmer) p.request.ready_pipeline->tools["readscrub"] = Tool{"/t/readscrub", "1", listed};
    p.request.allow_taxsorter_skip = c.allow_skip;
    p.request.memory_gib = c.memory_gib;
    const ResourcePlan plan = p.plan();
    EXPECT_EQ(plan.skip_taxsorter, c.skip);
    // The flag and its reason must agree: a reason is present exactly when the classifier is
    // skipped.
    EXPECT_EQ(plan.taxsorter_skip_reason.has_value(), c.skip);
    if (c.blocking.empty()) {
      // The streamed part is evaluated only when the expectation fails, so an empty optional is
      // not dereferenced here.
      EXPECT_FALSE(plan.blocking_message) << *plan.blocking_message;
    } else {
      ASSERT_TRUE(plan.blocking_message);
      // rfind with position 0 can only match at the start, which makes it a prefix test.
      EXPECT_EQ(plan.blocking_message->rfind(c.blocking, 0), 0u) << *plan.blocking_message;
    }
  }
}

// An absent or unknown digest falls back to 10 GiB; only a digest listed in the contract lowers
// the figure. An input or index file that cannot be read makes planning throw, with the path in
// the message.
TEST(ResourcePlanning, TrimmerContractAndErrors) {
  EXPECT_EQ(readscrub_planning_gib(nullptr), 10u);
  std::string unknown(64, 'f');
  EXPECT_EQ(readscrub_planning_gib(&unknown), 10u);
  std::string zeros(64, '0');  // no build's digest
  EXPECT_EQ(readscrub_planning_gib(&zeros), 10u);
  if (fs::exists(kBuiltReadscrub)) {
    std::string built = tool_for(kBuiltReadscrub).sha256;
    EXPECT_EQ(readscrub_planning_gib(&built), 4u);
  }
  {
    Planned p;
    fs::remove(p.dir.path / "r2");
    try {
      p.plan();
      // Reached only if plan() did not throw; without it a missing error would pass unnoticed.
      ADD_FAILURE();
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind((p.dir.path / "r2").string() + " : No such file or directory", 0), 0u)
          << e.what();
    }
  }
  {
    Planned p;
    // The classifier index files are checked one by one, so losing the empty taxo.tsd fails as
    // well.
    fs::remove(p.dir.path / "tax/taxo.tsd");
    try {
      p.plan();
      ADD_FAILURE();
    } catch (const base::Error& e) {
      EXPECT_EQ(
          std::string(e.what()).rfind("Index Taxsorter inaccessible " + (p.dir.path / "tax/taxo.tsd").string(), 0), 0u);
    }
  }
  Planned p;
  auto plan = p.plan();
  EXPECT_EQ(plan.note,
            "Estimation préalable, sans garantie de mémoire maximale. Les besoins de l’assemblage dépendent du contenu "
            "des lectures ; la surveillance reste active pendant l’analyse.");
  EXPECT_EQ(plan.resources, p.resources);
}

// The contract names the readscrub built with this engine, the program its bundle ships: its Linux
// entry holds that file's digest with the figures that plan 4 GiB; no Windows build is made here,
// so that entry names none.
TEST(ReadscrubContract, LinuxEntryHoldsTheBuiltReadscrub) {
  if (!fs::exists(kBuiltReadscrub)) GTEST_SKIP() << "readscrub is not built";
  const nlohmann::json contract = nlohmann::json::parse(readscrub_memory_contract());
  EXPECT_EQ(contract["contract"], "readscrub-0.23.4-last-table-v1");
  ASSERT_EQ(contract["entries"].size(), 2u);
  // The entries are read by position, so their order in the contract matters to this test.
  const nlohmann::json& windows = contract["entries"][0];
  const nlohmann::json& linux_entry = contract["entries"][1];
  EXPECT_EQ(windows["platform"], "windows");
  EXPECT_TRUE(windows["sha256"].is_null());
  EXPECT_EQ(linux_entry["platform"], "linux");
  EXPECT_EQ(linux_entry["sha256"], tool_for(kBuiltReadscrub).sha256);
  for (const nlohmann::json* entry : {&windows, &linux_entry}) {
    EXPECT_EQ((*entry)["accuracy_level"], 4);
    // This is 2 GiB of tables; with the 2 GiB working margin it makes the 4 GiB planned below.
    EXPECT_EQ((*entry)["table_bytes"], 2147483648ULL);
    EXPECT_EQ((*entry)["planning_memory_gib"], 4);
  }
}

// A read sample planned with the built readscrub needs 4 GiB for the trimmer, so a budget of 8 (or
// 4) passes; any other build, one byte apart or its digest spelt otherwise, keeps the 10 GiB plan.
TEST(ResourcePlanning, BuiltReadscrubPlansFourGiB) {
  if (!fs::exists(kBuiltReadscrub)) GTEST_SKIP() << "readscrub is not built";
  TempDir other;
  const std::filesystem::path changed = other.path / "readscrub";
  std::filesystem::copy_file(kBuiltReadscrub, changed);
  // One appended newline is enough to change the digest. The temporary stream is closed at the end
  // of the statement, before the file is hashed.
  std::ofstream(changed, std::ios::app) << '\n';
  const std::string built = tool_for(kBuiltReadscrub).sha256;
  std::string upper = built;
  // The cast to unsigned char is required because toupper is undefined for negative values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string name, sha256;
    std::uint64_t memory_gib, trimmer_gib;
    std::string blocking;
  };
  const std::string kTen =
      " Gio prévus ; 10 Gio conseillés : 8 Gio de tables de déduplication et marge de travail de 2 Gio).";
  // A budget equal to the 4 GiB need passes and 3 is blocked. The last two rows have 8 GiB, enough
  // for the listed build but not for the 10 GiB fallback. Digests are compared as written, so
  // capitals do not match.
  const std::vector<Case> cases = {
      {"built, 8 GiB", built, 8, 4, ""},
      {"built, 4 GiB", built, 4, 4, ""},
      {"built, 3 GiB", built, 3, 4,
       "Nettoyage readscrub : budget insuffisant (3 Gio prévus ; 4 Gio conseillés : 2 Gio de tables de déduplication "
       "et marge de travail de 2 Gio)."},
      {"another build", tool_for(changed).sha256, 8, 10, "Nettoyage readscrub : budget insuffisant (8" + kTen},
      {"the digest in capitals", upper, 8, 10, "Nettoyage readscrub : budget insuffisant (8" + kTen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Planned p;
    p.request.memory_gib = c.memory_gib;
    // The path is the built program in every row and only the recorded digest changes, so the plan
    // relies on the digest in the request and does not hash the file.
    p.request.ready_pipeline->tools["readscrub"] = Tool{kBuiltReadscrub, "build", c.sha256};
    const ResourcePlan plan = p.plan();
    EXPECT_EQ(plan.readscrub_estimated_memory_gib, c.trimmer_gib);
    // The classifier index is empty and needs only 1 GiB, so the trimmer's figure is also the
    // overall estimate.
    EXPECT_EQ(plan.estimated_memory_gib, c.trimmer_gib);
    if (c.blocking.empty()) {
      EXPECT_FALSE(plan.blocking_message) << *plan.blocking_message;
    } else {
      ASSERT_TRUE(plan.blocking_message);
      EXPECT_EQ(plan.blocking_message->rfind(c.blocking, 0), 0u) << *plan.blocking_message;
    }
  }
}

}  // namespace
}  // namespace orvan::engine
