// The perfect hash's bijection and its numbering over one- and three-word keys (release only:
// in-memory builds and lookups; hachage_parfait_test.cpp keeps one-word keys under the sanitizers,
// and WithoutFingerprintsTheSameSlotsForTheKeysOfTheSet both lengths).
#include <gtest/gtest.h>

#include "hachage_essais.hpp"

TEST(HachageParfait, IsABijectionOnItsKeySet) {
  std::mt19937_64 g(11);
  for (std::size_t k : {21u, 70u}) {
    SCOPED_TRACE(k);
    hachage_essais::bijection(g, k);
  }
}

TEST(HachageParfait, OneCallNumbersAsPartitionAfterPartition) {
  std::mt19937_64 g(19);
  for (std::size_t k : {21u, 70u}) {
    SCOPED_TRACE(k);
    hachage_essais::un_appel(g, k);
  }
}
