/*
 * Checks the command-line reader, the choice of K values and the two number formats, mostly with
 * tables of inputs and expected results. The option reader returns either settings or an immediate
 * end with a status and the text for each stream. Refusals are checked on that second form, while
 * accepted lines go through a helper that unwraps the settings.
 */
#include "orvan/graphasm/bin/ligne_commande.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "orvan/graphasm/bin/nombres.hpp"

namespace gb = orvan::graphasm::bin;
using Args = std::vector<std::string>;

namespace {

// A refusal is recorded as a test failure, but default settings are still returned, so the
// caller's remaining checks run instead of stopping on an exception from the variant.
gb::RunSettings accepte(const Args& a) {
  auto r = gb::lire_options(a);
  if (auto* f = std::get_if<gb::FinImmediate>(&r)) {
    ADD_FAILURE() << "refused: " << f->sortie_erreur;
    return {};
  }
  return std::get<gb::RunSettings>(r);
}

}  // namespace

TEST(LigneCommande, RefusalsCarryTheirStatusAndNameTheFaultyPiece) {
  struct Cas {
    Args args;
    int code;
    std::string message;  // a fragment of the error stream ("" for none)
  };
  // After -k, arguments are read as K values until the next option, which is why a read file
  // placed there is refused as a bad K. A K must be odd, and 129 is odd, so its refusal shows an
  // upper limit as well.
  const std::vector<Cas> cas = {
      {{}, 2, "USAGE"},
      {{"-k", "21", "out", "r1", "r2"}, 2, "« -k » n'est pas un repertoire de sortie valide"},
      {{"out", "r1", "--bogus"}, 2, "option inconnue « --bogus »"},
      {{"out", "r1", "-"}, 2, "option inconnue « - »"},
      {{"out", "r1", "-m", "-4"}, 2, "option inconnue « -4 »"},
      {{"out", "-k", "21,,33"}, 2, "valeur de -k invalide «  » (K impair"},
      {{"out", "-k", "22"}, 2, "« 22 »"},
      {{"out", "-k", "129"}, 2, "« 129 »"},
      {{"out", "-k", "0"}, 2, "« 0 »"},
      {{"out", "-k", "+"}, 2, "« + »"},
      {{"out", "-k", "21", "r1.fq", "r2.fq"}, 2, "« r1.fq »"},
      {{"out", "r1", "-k"}, 2, "-k attend une liste de K"},
      {{"out", "r1", "-k", "-t", "4"}, 2, "-k attend une liste de K"},
      {{"out", "r1", "-m", "0"}, 2, "--memory attend un entier positif de Gio"},
      {{"out", "r1", "-m", "8G"}, 2, "--memory attend un entier positif de Gio"},
      {{"out", "r1", "--memory"}, 2, "--memory attend un entier positif de Gio"},
      {{"out", "r1", "-t", "0"}, 2, "nombre de fils invalide « 0 »"},
      {{"out", "r1", "-t"}, 2, "-t attend un nombre de fils"},
      {{"out", "r1", "-s"}, 2, "-s attend un fichier de lectures"},
      {{"out", "r1", "--cov-cutoff", "0"}, 2, "valeur de --cov-cutoff invalide « 0 »"},
      {{"out", "r1", "--cov-cutoff", "nan"}, 2, "« nan »"},
      {{"out", "r1", "--cov-cutoff", "Auto"}, 2, "« Auto »"},
      // Too small for a double: it reads as 0, which is not above 0.
      {{"out", "r1", "--cov-cutoff", "1e-400"}, 2, "« 1e-400 »"},
      {{"out", "r1", "--cov-cutoff", "1e400x"}, 2, "« 1e400x »"},
      {{"out", "r1", "--cov-cutoff"}, 2, "--cov-cutoff attend une valeur"},
      {{"out", "-k", "21", "-h"}, 0, ""},
      {{"out", "--version"}, 0, ""},
  };
  for (const auto& c : cas) {
    auto r = gb::lire_options(c.args);
    auto* f = std::get_if<gb::FinImmediate>(&r);
    // This must stop the test rather than only record a failure, since the lines below dereference
    // the pointer.
    ASSERT_NE(f, nullptr) << testing::PrintToString(c.args);
    EXPECT_EQ(f->code, c.code) << testing::PrintToString(c.args);
    EXPECT_NE(f->sortie_erreur.find(c.message), std::string::npos)
        << testing::PrintToString(c.args) << " -> " << f->sortie_erreur;
    // Help and version go to the standard output, errors to the error stream only.
    EXPECT_EQ(f->sortie_standard.empty(), c.code != 0) << testing::PrintToString(c.args);
  }
}

TEST(LigneCommande, OptionsAndReadFilesInAnyOrder) {
  // Repeated options behave differently: -k adds to the list, while the later --cov-cutoff
  // replaces the earlier one. A comma at the end of a K list is accepted, unlike an empty piece in
  // the middle, and --isolate takes no value, so r2.fq after it is a read file.
  const auto r = accepte({"out",          "r1.fq", "-k",           "33,21",    "-k",          "21,",       "-t",
                          "+4",           "-s",    "r3.fq",        "--memory", "+8",          "--isolate", "r2.fq",
                          "--cov-cutoff", "inf",   "--cov-cutoff", "2.5",      "--corrected", "c1",        "c2"});
  EXPECT_EQ(r.sortie, "out");
  // The reader keeps the order and the duplicates as typed; sorting is left to the K selection
  // tested below.
  EXPECT_EQ(r.k, (std::vector<std::uint64_t>{33, 21, 21}));
  // A file given with -s takes its place among the positional ones, in command-line order.
  EXPECT_EQ(r.lectures, (Args{"r1.fq", "r3.fq", "r2.fq"}));
  EXPECT_EQ(r.corriges, (Args{"c1", "c2"}));
  EXPECT_EQ(r.flux, 4u);
  EXPECT_EQ(r.memoire_gib, 8u);
  EXPECT_TRUE(r.isolate);
  EXPECT_EQ(r.cov_cutoff, (gb::CovCutoff{gb::CovCutoff::Kind::Value, 2.5}));

  // --corrected with no file after it is accepted and leaves the list empty. The other fields show
  // the defaults: no memory limit set, 16 threads, cutoff off.
  const auto d = accepte({"out", "r1", "--corrected"});
  EXPECT_TRUE(d.corriges.empty());
  EXPECT_FALSE(d.memoire_gib.has_value());
  EXPECT_EQ(d.flux, 16u);
  EXPECT_EQ(d.cov_cutoff.kind, gb::CovCutoff::Kind::Off);
  EXPECT_EQ(accepte({"out", "r1", "--cov-cutoff", "auto"}).cov_cutoff.kind, gb::CovCutoff::Kind::Auto);
  EXPECT_TRUE(std::isinf(accepte({"out", "r1", "--cov-cutoff", "inf"}).cov_cutoff.value));
  // A decimal number past the doubles' range reads as infinite, like "inf"; one inside it as itself.
  EXPECT_EQ(accepte({"out", "r1", "--cov-cutoff", "1e400"}).cov_cutoff,
            (gb::CovCutoff{gb::CovCutoff::Kind::Value, std::numeric_limits<double>::infinity()}));
  EXPECT_EQ(accepte({"out", "r1", "--cov-cutoff", "+1e300"}).cov_cutoff,
            (gb::CovCutoff{gb::CovCutoff::Kind::Value, 1e300}));
  // This is below the normal range of doubles but still representable as a subnormal above 0, so
  // it is accepted where 1e-400 is refused.
  EXPECT_EQ(accepte({"out", "r1", "--cov-cutoff", "4e-320"}).cov_cutoff.kind, gb::CovCutoff::Kind::Value);
  EXPECT_EQ(accepte({"out", "", "-k", "21", "33", "-t", "4"}).k, (std::vector<std::uint64_t>{21, 33}));
  EXPECT_EQ(accepte({"out", "", "x"}).lectures, (Args{"", "x"}));
}

TEST(LigneCommande, KValuesFromTheListOrTheReadLength) {
  struct Cas {
    std::vector<std::uint64_t> demandes;
    std::uint64_t L;
    std::vector<std::uint64_t> attendus;
  };
  // Without a request, the built-in values stop well before the read length: 100 bases give up to
  // 55 and 150 up to 77, although 77 and 99 would also be shorter than the reads. Requested values
  // are only sorted and cut at the read length, so 77 stays for 100 bases, 55 goes for 50, and
  // duplicates remain. An empty result is allowed.
  const std::vector<Cas> cas = {
      {{}, 100, {21, 33, 55}},
      {{}, 30, {21}},
      {{}, 22, {21}},
      {{}, 20, {}},
      {{}, 150, {21, 33, 55, 77}},
      {{}, 250, {21, 33, 55, 77, 99, 127}},
      {{55, 21, 33}, 50, {21, 33}},
      {{21, 21}, 100, {21, 21}},
      {{77, 55}, 100, {55, 77}},
      {{101}, 100, {}},
  };
  for (const auto& c : cas) EXPECT_EQ(gb::selectionner_k(c.demandes, c.L), c.attendus) << c.L;
  EXPECT_EQ(gb::liste_k({21, 33, 55}), "[21, 33, 55]");
  EXPECT_EQ(gb::liste_k({}), "[]");
}

TEST(Nombres, SixSignificantDigitsAndShortestForms) {
  // Rounding to six digits comes before the choice of form: 999999.5 rounds up to 1000000, which
  // needs a seventh digit and so becomes 1e+06. On the small side 0.0001 stays decimal and 0.00001
  // takes an exponent. Negative zero loses its sign and NaN has capitals, unlike what a standard
  // stream usually prints.
  const std::vector<std::pair<double, std::string>> cas = {
      {1, "1"},
      {2.5, "2.5"},
      {100, "100"},
      {123456, "123456"},
      {1234567, "1.23457e+06"},
      {999999.5, "1e+06"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {0.000123456789, "0.000123457"},
      {3.14159265, "3.14159"},
      {-2.5, "-2.5"},
      {1e100, "1e+100"},
      {-0.0, "0"},
      {0.5, "0.5"},
      {123456.4, "123456"},
      {0.00012, "0.00012"},
      {1e-300, "1e-300"},
      {INFINITY, "inf"},
      {NAN, "NaN"},
  };
  for (const auto& [x, attendu] : cas) EXPECT_EQ(gb::fmt_ostream_double(x), attendu) << x;
  // This form never uses an exponent in these cases and keeps the sign of zero. It writes as many
  // digits as are needed to read the same double back: 0.1 + 0.2 is not the double nearest 0.3, so
  // it takes 17 digits.
  EXPECT_EQ(gb::decimal_court(150), "150");
  EXPECT_EQ(gb::decimal_court(149.5), "149.5");
  EXPECT_EQ(gb::decimal_court(0.0000001), "0.0000001");
  EXPECT_EQ(gb::decimal_court(-0.0), "-0");
  EXPECT_EQ(gb::decimal_court(-INFINITY), "-inf");
  EXPECT_EQ(gb::decimal_court(0.1 + 0.2), "0.30000000000000004");
}
