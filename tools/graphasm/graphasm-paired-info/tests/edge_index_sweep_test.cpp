// The edge index's exhaustive checks over every key length (release only: in-memory computation
// whose code paths keep a case of each word count in the sanitized edge_index_test.cpp).
#include <gtest/gtest.h>

#include "edge_index_essais.hpp"

TEST(EdgeIndex, PackedPositionsAnswerAsThePlainMapForEveryKeyLength) {
  // Key lengths around the word bounds: the first words of a window and of its reverse complement
  // decide most windows.
  for (const std::size_t k : {0u, 1u, 14u, 30u, 31u, 32u, 33u, 62u, 63u, 64u, 95u, 96u, 126u, 127u}) {
    SCOPED_TRACE(k);
    edge_index_essais::positions_compactes(k);
  }
}

TEST(EdgeIndex, ManyEdgesSplitIntoStretchesGiveTheFirstOccurrence) {
  for (const std::size_t k : {20u, 32u, 63u}) {
    SCOPED_TRACE(k);
    edge_index_essais::etirements(k);
  }
}
