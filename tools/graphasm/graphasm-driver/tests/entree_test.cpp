/*
 * Checks the two defaults worked out from the machine: the memory limit in whole GiB, and the
 * thread count taken from the option, then the pool's environment variable, then 16. Thread
 * expectations are computed from allowed_cores(), so the table holds on a machine with any number
 * of cores.
 */
#include "orvan/graphasm/driver/entree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "orvan/base/thread_pool.hpp"

using orvan::graphasm::driver::memoire_par_defaut;
using orvan::graphasm::driver::threads_retenus;

TEST(Entree, DefaultMemoryIsTheMachineCappedAt250) {
  constexpr std::uint64_t GIO = 1ULL << 30;
  // Sizes are rounded down: 15.9 GiB gives 15, and one byte under 1 GiB gives 0. A size of 0 or an
  // absent one counts as unknown and gives the cap, 250.
  const std::pair<std::optional<std::uint64_t>, std::int64_t> cas[] = {
      {300 * GIO, 250}, {250 * GIO, 250}, {159 * GIO / 10, 15}, {GIO - 1, 0}, {0, 250}, {std::nullopt, 250}, {GIO, 1},
  };
  for (const auto& [octets, attendu] : cas) EXPECT_EQ(memoire_par_defaut(octets), attendu);
}

TEST(Entree, ThreadsFromOptionThenPoolVariableThenSixteen) {
  const std::int64_t coeurs = orvan::base::allowed_cores();
  struct Cas {
    std::optional<std::int64_t> option;
    const char* variable;  // nullptr: absent
    std::int64_t attendu;
  };
  const Cas cas[] = {
      {1, "4", 1},                                      // the option wins over the engine's count
      {2, nullptr, std::min<std::int64_t>(2, coeurs)},  //
      {std::nullopt, "1", 1},                           // no option: the engine's count
      {std::nullopt, "2", std::min<std::int64_t>(2, coeurs)},
      {std::nullopt, nullptr, std::min<std::int64_t>(16, coeurs)},  // neither: 16
      {std::nullopt, "abc", std::min<std::int64_t>(16, coeurs)},    // a count that is no count is ignored
      {std::nullopt, "100000", coeurs},                             // never above the usable cores
      {std::int64_t{1} << 40, nullptr, coeurs},
  };
  const char* nom = orvan::base::kPoolThreadsVariable;
  // Copied into a string because the pointer from getenv may no longer be valid once setenv or
  // unsetenv runs.
  std::optional<std::string> avant;
  if (const char* v = std::getenv(nom)) avant = v;
  for (const Cas& c : cas) {
    if (c.variable) {
      ::setenv(nom, c.variable, 1);
    } else {
      ::unsetenv(nom);
    }
    EXPECT_EQ(threads_retenus(c.option), c.attendu)
        << (c.option ? std::to_string(*c.option) : "(absent)") << " " << (c.variable ? c.variable : "(absent)");
  }
  // The environment belongs to the whole process, so later tests would otherwise inherit the last
  // case's value.
  if (avant) {
    ::setenv(nom, avant->c_str(), 1);
  } else {
    ::unsetenv(nom);
  }
}
