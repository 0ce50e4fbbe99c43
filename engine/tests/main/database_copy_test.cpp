// The CARD database the engine copies for cardmatch is checked as copied: its card.json rewritten in
// place (size and times kept) after the stage's check and before the copy, at the exact call that
// makes the copy's folder (the preloaded tests/preload/rename_at_call), is refused naming the copy
// and the database, the copy removed and cardmatch never run. Nothing rewritten, the stage runs on
// the copy.
#include <gtest/gtest.h>

#include <orvan/base/json.hpp>

#include "ready/database_checks.hpp"
#include "ready_request.hpp"

namespace orvan::engine::database_copy_test {
namespace {

namespace fs = std::filesystem;

TEST(DatabaseCopy, ACardDatabaseChangedBetweenItsCheckAndItsCopyIsRefused) {
  for (const bool rewritten : {true, false}) {
    SCOPED_TRACE(rewritten ? "rewritten before the copy" : "left alone");
    testing::ReadyRequest ready;
    const fs::path card = ready.chain.databases / "card";
    // Six residues of a protein changed: the same size, another digest.
    testing::spit(card / "card.json", R"({"seq": "MKVLTAAGLLAV"})");
    const fs::path changed = ready.chain.dir.path / "changed.json";
    testing::spit(changed, R"({"seq": "MKVLTAVVVVVV"})");
    ready.write();
    auto env = ready.environment();
    if (rewritten) {
      env.insert(env.end(), {{"ORVAN_RENAME_WHEN", "cardmatch/localDB"},
                             {"ORVAN_RENAME_FROM", changed.string()},
                             {"ORVAN_RENAME_TO", (card / "card.json").string()},
                             {"ORVAN_RENAME_IN_PLACE", "1"}});
      for (auto& setting : testing::preloaded_rename()) env.push_back(setting);
    }
    const testing::EngineResult run = testing::run_engine(ready.chain.dir.path, {"run", ready.file.string()}, env);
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
      EXPECT_EQ(ready.chain.call_of("cardmatch").tool, "cardmatch");
      continue;
    }
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(record["status"], "failed");
    EXPECT_EQ(cardmatch["status"], "failed");
    EXPECT_EQ(cardmatch["error"], std::string(kDatabaseCopyDiffers) + " " + copy.string() +
                                      " : Empreinte de base modifiée : card.json (base card, étape cardmatch)");
    EXPECT_FALSE(fs::exists(copy)) << "the copy that differs is left for the stage";
    EXPECT_EQ(ready.chain.call_of("cardmatch").tool, "") << "cardmatch ran on a copy that is not the database checked";
  }
}

}  // namespace
}  // namespace orvan::engine::database_copy_test
