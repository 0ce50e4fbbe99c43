// The k-mer map's random glue histories over every key length (release only: in-memory
// computation whose code paths keep a length of each word count in kmer_mapper_test.cpp).
#include <gtest/gtest.h>

#include "kmer_mapper_essais.hpp"

TEST(KmerMapper, CompactFormAnswersLikeThePackedFormOnRandomGlueHistories) {
  struct Cas {
    std::size_t k;
    unsigned bits_etroits;
  };
  for (const bool etroits : {false, true})
    for (const Cas c : {Cas{4, 10}, Cas{6, 11}, Cas{33, 14}, Cas{56, 14}, Cas{77, 14}, Cas{128, 14}}) {
      SCOPED_TRACE(c.k);
      kmer_mapper_test::histoires_de_collages(c.k, c.bits_etroits, etroits);
    }
}
