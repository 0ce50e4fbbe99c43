// The CARD database the engine copies for cardmatch is checked as copied: its card.json rewritten in
// place (size and times kept) after the stage's check and before the copy, at the exact call that
// makes the copy's folder (the preloaded tests/preload/rename_at_call), is refused naming the copy
// and the database, the copy removed and cardmatch never run. Nothing rewritten, the stage runs on
// the copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <orvan/base/json.hpp>

#include "../ready/chain_fixture.hpp"
#include "engine_process.hpp"
#include "orvan/base/digest.hpp"
#include "ready/database_checks.hpp"

namespace orvan::engine::database_copy_test {
namespace {

namespace fs = std::filesystem;

TEST(DatabaseCopy, ACardDatabaseChangedBetweenItsCheckAndItsCopyIsRefused) {
  for (const bool rewritten : {true, false}) {
    SCOPED_TRACE(rewritten ? "rewritten before the copy" : "left alone");
    ready_testing::ChainFixture f("fasta", 1);
    const fs::path card = f.databases / "card";
    // Six residues of a protein changed: the same size, another digest.
    testing::spit(card / "card.json", R"({"seq": "MKVLTAAGLLAV"})");
    const fs::path changed = f.dir.path / "changed.json";
    testing::spit(changed, R"({"seq": "MKVLTAVVVVVV"})");
    // The files the request's check looks for, then every database with its inventory, as a
    // prepared bundle gives them.
    for (const char* file : {"taxsorter/opts.tsd", "annotwell/kingdom/Bacteria/IS", "annotwell/kingdom/Bacteria/AMR",
                             "annotwell/kingdom/Bacteria/sprot", "annotwell/hmm/HAMAP.hmm", "refhits/resfinder.name",
                             "refhits/resfinder.length.b", "refhits/resfinder.seq.b", "refhits/resfinder.comp.b",
                             "mutscan/config", "rrnaseek/bac.hmm", "mlst/lsearch/mlst.fa.nhr", "mlst/lsearch/mlst.fa.nin",
                             "mlst/lsearch/mlst.fa.nsq", "mlst/pubmlst/scheme.txt"}) {
      testing::spit(f.databases / file, "x\n");
    }
    for (auto& [name, database] : f.request.ready_pipeline->databases) {
      for (const auto& entry : fs::recursive_directory_iterator(database.directory)) {
        if (!entry.is_regular_file()) continue;
        database.files.push_back(
            {fs::relative(entry.path(), database.directory), base::sha256_file(entry.path())});
      }
    }
    f.request.output_parent = f.dir.path / "out";
    fs::create_directories(f.request.output_parent);
    const fs::path request = f.dir.path / "request.json";
    testing::spit(request, f.request.to_json(json::Layout::pretty));

    std::vector<std::pair<std::string, std::string>> env = {
        {"READY_FAKE_LOG", f.log.string()},
        {"READY_FAKE_REPORT", ready_testing::fixture("taxsorter_pure.report").string()},
        {"READY_FAKE_OUTPUT", ready_testing::fixture("taxsorter_contigs.out").string()}};
    if (rewritten) {
      const char* asan = std::getenv("ASAN_OPTIONS");
      env.insert(env.end(),
                 {{"LD_PRELOAD", testing::helper("rename_at_call.so")},
                  {"ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"},
                  {"ORVAN_RENAME_WHEN", "cardmatch/localDB"},
                  {"ORVAN_RENAME_FROM", changed.string()},
                  {"ORVAN_RENAME_TO", (card / "card.json").string()},
                  {"ORVAN_RENAME_IN_PLACE", "1"}});
    }
    const testing::EngineResult run = testing::run_engine(f.dir.path, {"run", request.string()}, env);
    ASSERT_FALSE(run.out.empty()) << run.err;
    const auto record = nlohmann::json::parse(run.out);
    nlohmann::json cardmatch;
    for (const auto& stage : record["stages"]) {
      if (stage["name"] == "cardmatch") cardmatch = stage;
    }
    ASSERT_TRUE(cardmatch.is_object()) << record.dump(1);
    const fs::path copy = fs::path(record["directory"].get<std::string>()) / "S1" / "tmp" / "cardmatch" / "localDB";
    if (!rewritten) {
      EXPECT_EQ(cardmatch["status"], "completed") << cardmatch.dump();
      EXPECT_EQ(f.call_of("cardmatch").tool, "cardmatch");
      continue;
    }
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(record["status"], "failed");
    EXPECT_EQ(cardmatch["status"], "failed");
    EXPECT_EQ(cardmatch["error"], std::string(kDatabaseCopyDiffers) + " " + copy.string() +
                                      " : Empreinte de base modifiée : card.json (base card, étape cardmatch)");
    EXPECT_FALSE(fs::exists(copy)) << "the copy that differs is left for the stage";
    EXPECT_EQ(f.call_of("cardmatch").tool, "") << "cardmatch ran on a copy that is not the database checked";
  }
}

}  // namespace
}  // namespace orvan::engine::database_copy_test
