/*
 * Checks how an Error gathers context on its way outward, and that with_context rethrows what its
 * callable throws as an Error.
 */
#include "orvan/base/error.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using orvan::base::Error;

TEST(Error, ChainListsOutermostFirst) {
  Error e("file missing");
  // Each call adds an outer layer, so the last one added is top() while the constructor's message
  // stays root().
  e.context("reading request").context("validating run");
  EXPECT_EQ(e.top(), "validating run");
  EXPECT_EQ(e.root(), "file missing");
  EXPECT_EQ(e.chain(), "validating run: reading request: file missing");
  EXPECT_STREQ(e.what(), "validating run: reading request: file missing");
  EXPECT_EQ(e.chain(" / "), "validating run / reading request / file missing");
}

TEST(Error, WithContextWrapsErrorsAndOtherExceptions) {
  try {
    orvan::base::with_context("outer", [] { throw Error("inner"); });
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.chain(), "outer: inner");
  }
  try {
    // The what() text of a foreign exception becomes the innermost message.
    orvan::base::with_context("outer", [] { throw std::runtime_error("std"); });
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.chain(), "outer: std");
  }
  // With no throw, the callable's result is passed through.
  EXPECT_EQ(orvan::base::with_context("unused", [] { return 7; }), 7);
}
