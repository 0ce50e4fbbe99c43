// The extension index's batched additions over every key length around the word limits (release
// only: in-memory builds against a brute-force graph; extension_index_test.cpp keeps an even length
// at each word bound under the sanitizers).
#include <gtest/gtest.h>

#include "extension_essais.hpp"

TEST(ExtensionIndex, BatchedEdgesMatchSingleAdditions) {
  std::mt19937_64 gen(13);
  for (std::size_t k : {4u, 21u, 31u, 32u, 33u, 55u, 63u, 64u, 77u, 96u, 100u}) {
    SCOPED_TRACE(k);
    extension_essais::aretes_en_lots(gen, k);
  }
}
