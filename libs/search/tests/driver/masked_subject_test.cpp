// The masked subjects a thread keeps: the same letters as masking the subject afresh.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "orvan/search/driver/composition_step.hpp"

namespace orvan::search {
namespace {

// A protein of `length` letters (NCBIstdaa codes 1..25) with low-complexity runs here and there.
std::vector<std::uint8_t> protein(std::mt19937& rng, std::size_t length) {
  std::vector<std::uint8_t> s(length);
  for (std::size_t i = 0; i < length; ++i) s[i] = static_cast<std::uint8_t>(1 + rng() % 25);
  for (int run = 0; run < 3 && length > 40; ++run) {
    const std::size_t at = rng() % (length - 30);
    const std::uint8_t a = static_cast<std::uint8_t>(1 + rng() % 25), b = static_cast<std::uint8_t>(1 + rng() % 25);
    for (std::size_t k = 0; k < 25; ++k) s[at + k] = (rng() % 4 == 0) ? b : a;
  }
  return s;
}

void expect_plain(std::span<const std::uint8_t> s, std::int32_t length) {
  std::vector<std::uint8_t> plain;
  mask_subject_plain(s, length, plain);
  const std::span<const std::uint8_t> kept = mask_subject(s, length);
  ASSERT_EQ(std::vector<std::uint8_t>(kept.begin(), kept.end()), plain);
}

TEST(MaskedSubject, SameLettersAsMaskingAfresh) {
  std::mt19937 rng(5);
  std::vector<std::vector<std::uint8_t>> subjects;
  for (int i = 0; i < 60; ++i) subjects.push_back(protein(rng, 1 + rng() % 700));
  // A subject and its own prefix, and one letter changed: different keys.
  subjects.push_back(subjects[3]);
  subjects.back().resize(subjects[3].size() / 2 + 1);
  subjects.push_back(subjects[4]);
  subjects.back()[subjects[4].size() / 2] = static_cast<std::uint8_t>(1 + subjects[4][subjects[4].size() / 2] % 25);
  bool masked_some = false;
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& s : subjects) {
      const auto n = static_cast<std::int32_t>(s.size());
      expect_plain(s, n);
      // The same letters under a shorter length mask less.
      expect_plain(s, n / 2);
      std::vector<std::uint8_t> plain;
      mask_subject_plain(s, n, plain);
      masked_some = masked_some || plain != s;
    }
  }
  EXPECT_TRUE(masked_some);
  expect_plain({}, 0);
}

TEST(MaskedSubject, StartsOverPastItsBudget) {
  // Over 8 MB of long subjects, then the first ones again.
  std::mt19937 rng(9);
  std::vector<std::vector<std::uint8_t>> subjects;
  for (int i = 0; i < 1100; ++i) subjects.push_back(protein(rng, 4000));
  for (const auto& s : subjects) expect_plain(s, static_cast<std::int32_t>(s.size()));
  for (int i = 0; i < 20; ++i) expect_plain(subjects[i], static_cast<std::int32_t>(subjects[i].size()));
}

}  // namespace
}  // namespace orvan::search
