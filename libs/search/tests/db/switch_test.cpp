// A database rebuilt where it lies while other processes open it: a builder renames its files
// into place under the folder's lock and a reader opens a volume under it, so that no reader takes
// some files of one build and the rest of another.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "db_test_util.hpp"
#include "orvan/base/folder_lock.hpp"
#include "orvan/search/db/index.hpp"
#include "orvan/search/db/volume.hpp"
#include "orvan/search/db/writer.hpp"

namespace orvan::search::db {
namespace {

using namespace testing;
using Lock = base::FolderLock;
constexpr auto kStillWaiting = std::chrono::milliseconds(150);

// A nucleotide database of `count` sequences at `base`.
void build_switch_db(const TempDir& dir, const std::filesystem::path& base, int count) {
  std::string fasta;
  for (int i = 0; i < count; ++i) fasta += ">s" + std::to_string(i) + "\nACGTTGCAACGT\n";
  write_file(dir / "switch.fa", fasta);
  auto n = write_from_fasta_nucl(dir / "switch.fa", base, "switch", false);
  ASSERT_TRUE(n.ok()) << n.error().message();
}

// The sequence count a reader finds, or its refusal.
std::string opened_count(const std::filesystem::path& base) {
  auto vol = SeqDbVol::open(base, false);
  return vol.ok() ? std::to_string(vol->num_seqs) : vol.error().message();
}

TEST(DatabaseSwitch, AReaderWaitsForTheSwitchAndOpensTheNewSet) {
  TempDir dir;
  build_switch_db(dir, dir / "db", 1);
  std::filesystem::create_directories(dir / "next");
  build_switch_db(dir, dir / "next" / "db", 3);
  // A switch in progress: its builder holds the folder while it renames file after file. (The
  // lock goes before the reader is waited for, whatever fails.)
  std::future<std::string> opened;
  std::optional<Lock> switching(std::in_place, dir / "db.nin", Lock::Kind::exclusive);
  ::testing::internal::CaptureStderr();
  opened = std::async(std::launch::async, [&] { return opened_count(dir / "db"); });
  EXPECT_EQ(opened.wait_for(kStillWaiting), std::future_status::timeout);
  for (const char* ext : {"nsq", "nhr", "nin.sha256", "nsq.sha256", "nhr.sha256", "nin.set.sha256", "nin"}) {
    std::filesystem::rename(dir / "next" / ("db." + std::string(ext)), dir / ("db." + std::string(ext)));
    EXPECT_EQ(opened.wait_for(std::chrono::milliseconds(10)), std::future_status::timeout) << ext;
  }
  switching.reset();
  EXPECT_EQ(opened.get(), "3");
  // The wait is said, on one line naming the database.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "base " + (dir / "db").string() +
                " : une construction remplace des fichiers de son dossier ; attente de sa fin\n");
}

TEST(DatabaseSwitch, ABuilderRenamesNothingWhileAReaderOpensTheSet) {
  TempDir dir;
  build_switch_db(dir, dir / "db", 1);
  write_file(dir / "bigger.fa", ">a\nACGT\n>b\nACGT\n");
  std::future<std::string> built;
  std::optional<Lock> opening(std::in_place, dir / "db.nin", Lock::Kind::shared);
  built = std::async(std::launch::async, [&] {
    auto n = write_from_fasta_nucl(dir / "bigger.fa", dir / "db", "switch", false);
    return n.ok() ? std::string() : n.error().message();
  });
  EXPECT_EQ(built.wait_for(kStillWaiting), std::future_status::timeout);
  // Its new files are written beside the old ones; the old set is still whole.
  EXPECT_EQ(opened_count(dir / "db"), "1");
  opening.reset();
  EXPECT_EQ(built.get(), "");
  EXPECT_EQ(opened_count(dir / "db"), "2");
}

}  // namespace
}  // namespace orvan::search::db
