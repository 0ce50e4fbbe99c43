#include "orvan/genecall/sequence.hpp"

#include <gtest/gtest.h>

TEST(Sequence, Placeholder) { EXPECT_EQ(orvan::genecall::mer_text(0, 0), "None"); }
