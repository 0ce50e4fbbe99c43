#include "orvan/base/folder_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "test_util.hpp"

namespace base = orvan::base;

namespace {

using Kind = base::FolderLock::Kind;

// Whether a lock of `kind` on the folder of `file`, taken in another thread, is still waiting
// after a while; the caller's locks then go, and the waiting one must be held.
bool waits_for(const std::filesystem::path& file, Kind kind, std::optional<base::FolderLock>& holding) {
  auto taken = std::async(std::launch::async, [&] { return base::FolderLock(file, kind).held(); });
  const bool waited = taken.wait_for(std::chrono::milliseconds(150)) == std::future_status::timeout;
  holding.reset();
  EXPECT_TRUE(taken.get());
  return waited;
}

}  // namespace

TEST(FolderLock, AWriterAndReadersExcludeEachOther) {
  base::testing::TempDir dir;
  const auto file = dir / "db.index";
  std::optional<base::FolderLock> writer(std::in_place, file, Kind::exclusive);
  ASSERT_TRUE(writer->held());
  EXPECT_TRUE(waits_for(file, Kind::shared, writer));
  writer.emplace(file, Kind::exclusive);
  EXPECT_TRUE(waits_for(dir / "other.index", Kind::exclusive, writer));

  std::optional<base::FolderLock> reader(std::in_place, file, Kind::shared);
  ASSERT_TRUE(reader->held());
  EXPECT_TRUE(waits_for(file, Kind::exclusive, reader));
  // Readers do not wait for each other.
  reader.emplace(file, Kind::shared);
  EXPECT_FALSE(waits_for(file, Kind::shared, reader));
}

// The exclusive lock without the wait is refused at once while another descriptor holds the
// folder's lock, of either kind, and held once it is free.
TEST(FolderLock, AnExclusiveLockIfFreeIsRefusedWhileAnotherHoldsIt) {
  base::testing::TempDir dir;
  const auto file = dir / "db.index";
  for (const Kind other : {Kind::shared, Kind::exclusive, Kind::exclusive_if_free}) {
    SCOPED_TRACE(static_cast<int>(other));
    std::optional<base::FolderLock> holding(std::in_place, file, other);
    ASSERT_TRUE(holding->held());
    EXPECT_FALSE(base::FolderLock(dir / "other.index", Kind::exclusive_if_free).held());
    holding.reset();
    std::optional<base::FolderLock> alone(std::in_place, file, Kind::exclusive_if_free);
    EXPECT_TRUE(alone->held());
    // Held, it keeps the others out as the waiting exclusive lock does.
    EXPECT_TRUE(waits_for(file, Kind::shared, alone));
  }
}

TEST(FolderLock, AFolderThatCannotBeOpenedIsUsedWithoutIt) {
  base::testing::TempDir dir;
  const base::FolderLock missing(dir / "no such folder" / "db.index", Kind::exclusive);
  EXPECT_FALSE(missing.held());
  // A bare name is a file of the working folder, which is locked.
  const base::FolderLock here("db.index", Kind::shared);
  EXPECT_TRUE(here.held());
}

// A lock that must wait says so, once, on one line before the wait; one granted at once says
// nothing (a reader beside readers, a lock of a free folder).
TEST(FolderLock, AWaitIsSaidOnceOnOneLine) {
  base::testing::TempDir dir;
  const auto file = dir / "db.index";
  struct Case {
    std::optional<Kind> held;  // by another descriptor while the lock is taken
    Kind taken;
    bool said;
  };
  const Case cases[] = {
      {std::nullopt, Kind::shared, false},   {std::nullopt, Kind::exclusive, false},
      {Kind::shared, Kind::shared, false},   {Kind::exclusive, Kind::shared, true},
      {Kind::shared, Kind::exclusive, true}, {Kind::exclusive, Kind::exclusive_if_free, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.taken));
    std::optional<base::FolderLock> holding;
    if (c.held) holding.emplace(file, *c.held);
    ::testing::internal::CaptureStderr();
    auto taken = std::async(std::launch::async,
                            [&] { return base::FolderLock(file, c.taken, "db: waiting for its builder").held(); });
    if (taken.wait_for(std::chrono::milliseconds(150)) == std::future_status::timeout) holding.reset();
    const bool held = taken.get();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(held, c.taken != Kind::exclusive_if_free || !c.held);
    EXPECT_EQ(said, c.said ? "db: waiting for its builder\n" : "");
  }
}
