/*
 * Checks generer_k, which turns a read length and an optional user list into the k-mer sizes to
 * run, along with the messages to log.
 */
#include "orvan/graphasm/driver/kmers.hpp"

#include <gtest/gtest.h>

using orvan::graphasm::driver::kmers::generer_k;

TEST(Kmers, ChoiceFromReadLengthAndUserList) {
  using V = std::vector<std::uint32_t>;
  struct Cas {
    std::uint64_t L;
    std::optional<V> utilisateur;
    V attendu;
    std::vector<std::string> messages;
  };
  // A size is kept only if it is smaller than the read length: at 55 the size 55 is dropped, and
  // at 20 nothing remains. The default list grows at 150 and again at 250, while a user list is
  // never extended, even at 150. The result is sorted but keeps duplicates. The message is built
  // before sorting, so the list 33, 21, 55 at length 40 is reported as [33, 21] and returned as
  // 21, 33.
  const Cas cas[] = {
      {100, {}, {21, 33, 55}, {}},
      {150,
       {},
       {21, 33, 55, 77},
       {"Default k-mer sizes were set to [21, 33, 55, 77] because estimated read length (150) is equal to or greater "
        "than 150"}},
      {249,
       {},
       {21, 33, 55, 77},
       {"Default k-mer sizes were set to [21, 33, 55, 77] because estimated read length (249) is equal to or greater "
        "than 150"}},
      {250,
       {},
       {21, 33, 55, 77, 99, 127},
       {"Default k-mer sizes were set to [21, 33, 55, 77, 99, 127] because estimated read length (250) is equal to or "
        "greater than 250"}},
      {50, {}, {21, 33}, {"K-mer sizes were set to [21, 33] because estimated read length (50) is less than 55"}},
      {55, {}, {21, 33}, {"K-mer sizes were set to [21, 33] because estimated read length (55) is less than 55"}},
      {20, {}, {}, {"K-mer sizes were set to [] because estimated read length (20) is less than 55"}},
      {150, V{55, 21, 33}, {21, 33, 55}, {}},
      {40,
       V{33, 21, 55},
       {21, 33},
       {"K-mer sizes were set to [33, 21] because estimated read length (40) is less than 55"}},
      {100, V{21, 21}, {21, 21}, {}},
      {200,
       {},
       {21, 33, 55, 77},
       {"Default k-mer sizes were set to [21, 33, 55, 77] because estimated read length (200) is equal to or greater "
        "than 150"}},
      {77, {}, {21, 33, 55}, {}},
  };
  for (const auto& c : cas) {
    const auto [ks, messages] = generer_k(c.L, c.utilisateur);
    EXPECT_EQ(ks, c.attendu) << c.L;
    EXPECT_EQ(messages, c.messages) << c.L;
  }
}
