/*
 * Checks six-digit number formatting and the trimming of zeros, then the text of the memory
 * checkpoint lines. The last tests cover state kept by the process: the allocator name is fixed by
 * its first declaration and the GASM_RSS switch by its first reading, so each value of the switch
 * is tried in a child process.
 */
#include "orvan/graphasm/core_types/sonde_memoire.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "orvan/graphasm/core_types/format_g6.hpp"

namespace ct = orvan::graphasm::core_types;
namespace sm = orvan::graphasm::core_types::sonde_memoire;

TEST(FormatG6, LikePercentG) {
  struct Cas {
    double x;
    const char* texte;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Six significant digits are kept, with the exponent form below 1e-4 and from 1e6 on. The choice
  // follows the rounded value: 999999.7 rounds to 1000000 and so prints as 1e+06, while 100000
  // stays plain.
  const Cas cas[] = {{1234567, "1.23457e+06"},
                     {100000, "100000"},
                     {0.5, "0.5"},
                     {-2.5, "-2.5"},
                     {0.0001, "0.0001"},
                     {0.00001, "1e-05"},
                     {999999.7, "1e+06"},
                     {1e100, "1e+100"},
                     {3, "3"},
                     {12.345678, "12.3457"},
                     {0.0, "0"},
                     {-0.0, "-0"},
                     {inf, "inf"},
                     {-inf, "-inf"},
                     {std::nan(""), "nan"},
                     {-std::nan(""), "-nan"}};
  for (const auto& c : cas) EXPECT_EQ(ct::format_g6(c.x), c.texte) << c.texte;
}

TEST(FormatG6, Trimming) {
  EXPECT_EQ(ct::trim_zeros("120"), "120");
  EXPECT_EQ(ct::trim_zeros("1.2000"), "1.2");
  EXPECT_EQ(ct::trim_zeros("5.000"), "5");
  EXPECT_EQ(ct::trim_zeros("0.0"), "0");
  EXPECT_EQ(ct::rogner("7.50"), "7.5");
  EXPECT_EQ(ct::rogner("10."), "10");
  const std::string_view t = "3.1400";
  EXPECT_EQ(ct::rogner(t).data(), t.data());  // a prefix, not a copy
}

TEST(SondeMemoire, CheckpointLine) {
  // Sizes go in as KiB and time is shown in whole seconds: 1310720 / 1048576 = 1.25 GiB, and 12.2
  // s shows as 12.
  EXPECT_EQ(sm::ligne_jalon(1310720, 2097152, 12.2, "L"),
            "  [RSS] 1.25 GiB / 2.00 GiB pic / swap et majflt indisponibles / t+12 s \u2014 L\n");
  EXPECT_EQ(sm::ligne_jalon(0, 0, std::nullopt, "x"),
            "  [RSS] 0.00 GiB / 0.00 GiB pic / swap et majflt indisponibles / t+? s \u2014 x\n");
  const auto rss = sm::rss_ko();
  ASSERT_TRUE(rss);
  EXPECT_GT(rss->first, 0u);
  EXPECT_GE(rss->second, rss->first);
  const auto t = sm::secondes_depuis_le_lancement();
  ASSERT_TRUE(t);
  EXPECT_GE(*t, 0.0);
  EXPECT_LT(*t, 3600.0);
}

TEST(SondeMemoire, AllocatorName) {
  // This must come before the first declaration, since the name then stays for the whole process.
  EXPECT_FALSE(sm::allocateur_hors_glibc());
  sm::declarer_allocateur_global("mimalloc");
  sm::declarer_allocateur_global("autre");  // only the first counts
  EXPECT_EQ(sm::allocateur_hors_glibc(), "mimalloc");
  ::setenv("GASM_MALLOC_TRIM", "1", 1);
  testing::internal::CaptureStderr();
  sm::jalon_trim_allocateur("L");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "  [TRIM] sans objet : l'allocateur global est mimalloc \u2014 L\n");
  // The variable is read again at each call: after the value 1 printed a line, these values print
  // nothing.
  for (const char* v : {"true", "yes"}) {
    ::setenv("GASM_MALLOC_TRIM", v, 1);
    testing::internal::CaptureStderr();
    sm::jalon_trim_allocateur("L");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  ::unsetenv("GASM_MALLOC_TRIM");
}

// The switch is read once per process: each value gets a process of its own.
TEST(SondeMemoireDeath, SwitchValues) {
  struct Cas {
    const char* valeur;
    bool actif;
  };
  for (const Cas c : {Cas{"0", false}, {"00", true}, {"", true}}) {
    // The child exits with 0 only if the switch has the expected state and the label function ran
    // exactly when it was on, so no text is built while it is off.
    EXPECT_EXIT(
        {
          ::setenv("GASM_RSS", c.valeur, 1);
          bool appele = false;
          sm::jalon_avec([&] {
            appele = true;
            return std::string("x");
          });
          std::exit(sm::active() == c.actif && appele == c.actif ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << c.valeur;
  }
}
