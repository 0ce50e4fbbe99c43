#include "orvan/base/atomic_file.hpp"

#include <gtest/gtest.h>

#include "orvan/base/error.hpp"
#include "test_util.hpp"

namespace base = orvan::base;

TEST(AtomicFile, WritesReplacesAndCleansUp) {
  base::testing::TempDir dir;
  auto p = dir / "doc.json";
  base::write_file_atomic(p, "{}\n");
  EXPECT_EQ(base::read_file(p), "{}\n");
  base::write_file_atomic(p, "{\"a\":1}\n", dir / "doc.json.tmp");
  EXPECT_EQ(base::read_file(p), "{\"a\":1}\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "doc.json.tmp"));
}

TEST(AtomicFile, FailureKeepsTheOldContent) {
  base::testing::TempDir dir;
  auto p = dir / "doc.json";
  base::write_file_atomic(p, "old");
  // A temporary path in a missing folder cannot be created.
  EXPECT_THROW(base::write_file_atomic(p, "new", dir / "missing" / "t"), base::Error);
  EXPECT_EQ(base::read_file(p), "old");
  EXPECT_THROW(base::read_file(dir / "absent"), base::Error);
}
