/*
 * Checks the command line parser and the two scans that look at the same words for a single
 * purpose. analyser returns an Analyse whose genre says whether to run, show help, show the
 * version or report an error; the options or the message are read according to it.
 * option_de_reprise looks only for a restart request and sortie_mini_analyseur only for the output
 * folder, each with looser rules than the full parser. The tables pair a command line with the
 * exact wording or value expected.
 */
#include "orvan/graphasm/driver/options.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "orvan/graphasm/driver/entree.hpp"

using namespace orvan::graphasm::driver;

namespace {

// Splits at white space with no quoting, so a table line cannot express an empty argument or one
// containing a space. There is no program name: the first word is already an argument.
std::vector<std::string> mots(const std::string& ligne) {
  std::istringstream in(ligne);
  std::vector<std::string> v;
  for (std::string m; in >> m;) v.push_back(m);
  return v;
}

Analyse analyse(const std::string& ligne) { return analyser(mots(ligne)); }

}  // namespace

// A guard on the table's size: adding or removing a name there has to be matched here.
TEST(Options, TableHoldsEveryNameOfTheScript) { EXPECT_EQ(taille_table_options(), 293u); }

TEST(Options, RefusalsCarryTheScriptWording) {
  // An abbreviation is refused when several names start with it, and the message lists them all. A
  // value starting with a dash is not taken as a value, so "-o -5" leaves -o without one. Values
  // joined by = count as exactly one: "--pe-1=a b c" still lacks its second argument. Words that
  // belong to no option, unknown options included, are reported together as paths.
  const std::pair<const char*, const char*> cas[] = {
      {"--only",
       "ambiguous option: --only could match --only-error-correction, --only-assembler, --only-generate-config"},
      {"--carefu", "ambiguous option: --carefu could match --careful, --careful:false"},
      {"-12 x", "Please specify option (e.g. -1, -2, -s, etc)) for the following paths: x"},
      {"--isolate=yes", "argument --isolate: ignored explicit argument 'yes'"},
      {"-o a -o b", "argument -o: option was specified at least twice"},
      {"-o -5", "argument -o: expected one argument"},
      {"-k 21,,33", "argument -k: invalid kmers value: ''"},
      {"-k 22", "argument -k: wrong k value 22: all k values should be odd"},
      {"-k 129", "argument -k: wrong k value 129: all k values should be between 1 and 127"},
      {"-k 0", "argument -k: wrong k value 0: all k values should be between 1 and 127"},
      {"-k x1", "argument -k: invalid kmers value: 'x1'"},
      {"-k auto,21", "argument -k: cann't set 'auto' and kmers' size at the same time"},
      {"-k auto 21", "argument -k: cann't set 'auto' and kmers' size at the same time"},
      {"-k", "argument -k: expected at least one argument"},
      {"--cov-cutoff 0",
       "argument --cov-cutoff: wrong value 0 (should be a positive float number, or 'auto', or 'off')"},
      {"--cov-cutoff Off",
       "argument --cov-cutoff: wrong value Off (should be a positive float number, or 'auto', or 'off')"},
      {"-t x", "argument -t/--threads: invalid int value: 'x'"},
      {"--memory=1.5", "argument -m/--memory: invalid int value: '1.5'"},
      {"--pe1-1", "argument --pe1-1: expected 1 argument"},
      {"--pe-1 1", "argument --pe-1: expected 2 arguments"},
      {"--pe-1=a b c", "argument --pe-1: expected 2 arguments"},
      {"-o", "argument -o: expected one argument"},
      {"reads.fq", "Please specify option (e.g. -1, -2, -s, etc)) for the following paths: reads.fq"},
      {"-x -o out", "Please specify option (e.g. -1, -2, -s, etc)) for the following paths: -x"},
      {"-s -x", "argument -s: expected 1 argument"},
  };
  for (const auto& [ligne, message] : cas) {
    const Analyse a = analyse(ligne);
    EXPECT_EQ(a.genre, Analyse::Genre::Erreur) << ligne;
    EXPECT_EQ(a.message, message) << ligne;
  }
}

TEST(Options, ValuesReachTheRecord) {
  // Attached, joined by =, separate, and abbreviated to an unambiguous prefix: all give the same
  // number, and a plus sign is allowed.
  for (const char* ligne : {"-t8", "-t=8", "--threads=8", "--thr 8", "-t +8"}) {
    const Analyse a = analyse(ligne);
    ASSERT_EQ(a.genre, Analyse::Genre::Options) << ligne << " " << a.message;
    EXPECT_EQ(a.options.threads, 8) << ligne;
  }
  // Commas and spaces can be mixed, and one trailing comma is ignored, whereas the empty piece
  // inside "21,,33" is an error.
  for (const char* ligne : {"-k 21,33,55", "-k 21 33 55", "-k 21,33,55,", "-k 21,33 55"}) {
    const Analyse a = analyse(ligne);
    ASSERT_EQ(a.genre, Analyse::Genre::Options) << ligne;
    EXPECT_EQ(a.options.kmers, Kmers(std::vector<std::uint32_t>{21, 33, 55})) << ligne;
  }
  // The parser keeps order and duplicates as typed; sorting is left to generer_k.
  EXPECT_EQ(analyse("-k 55 21 21").options.kmers, Kmers(std::vector<std::uint32_t>{55, 21, 21}));
  // The ends of the allowed range (129 is refused above).
  EXPECT_EQ(analyse("-k 1,127").options.kmers, Kmers(std::vector<std::uint32_t>{1, 127}));
  // A second -k replaces the first, unlike -o, where a repeat is an error.
  EXPECT_EQ(analyse("-k 21 -k 33").options.kmers, Kmers(std::vector<std::uint32_t>{33}));
  EXPECT_EQ(analyse("-k auto").options.kmers, Kmers(KmersAuto{}));
  // A default-constructed CovCutoff means off.
  EXPECT_EQ(analyse("--cov-cutoff off").options.cov_cutoff, CovCutoff{});
  EXPECT_EQ(analyse("--cov-cutoff auto").options.cov_cutoff, (CovCutoff{CovCutoff::Mode::Auto, 0.0}));
  EXPECT_EQ(analyse("--cov-cutoff 5").options.cov_cutoff, (CovCutoff{CovCutoff::Mode::Valeur, 5.0}));

  const Analyse a = analyse("-1 a.fq -2 b.fq -1 c.fq --isol -o out --only-assembler");
  ASSERT_EQ(a.genre, Analyse::Genre::Options);
  // Two entries for three files: a repeated -1 adds to the entry of its type, and entries stand in
  // the order in which the types first appear.
  ASSERT_EQ(a.options.lectures.size(), 2u);
  EXPECT_EQ(a.options.lectures[0].first, TypeLectures::Gauche);
  EXPECT_EQ(a.options.lectures[0].second, (std::vector<std::string>{"a.fq", "c.fq"}));
  EXPECT_EQ(a.options.lectures[1].first, TypeLectures::Droite);
  EXPECT_EQ(a.options.lectures[1].second, (std::vector<std::string>{"b.fq"}));
  EXPECT_TRUE(a.options.isolate);
  EXPECT_TRUE(a.options.only_assembler);
  EXPECT_EQ(a.options.sortie, "out");
  EXPECT_TRUE(a.options.non_portees.empty());

  // An empty value after = is accepted for a flag, although "--isolate=yes" is refused.
  EXPECT_TRUE(analyse("--isolate=").options.isolate);
  // The -- separator is skipped when the value is looked for, so -o takes the word after it.
  EXPECT_EQ(analyse("-o -- dir").options.sortie, "dir");
  EXPECT_EQ(analyse("-ofolder").options.sortie, "folder");
}

TEST(Options, OptionsNotCarriedAreRecordedByTheirTableName) {
  // Each use is recorded in the order given and repeats are kept, hence --sc twice. The
  // abbreviation --only-error appears under its full name, and values such as x.fq are left out.
  const Analyse a = analyse("--pe1-1 x.fq --careful --careful:false --mismatch-correction --only-error --sc --sc");
  ASSERT_EQ(a.genre, Analyse::Genre::Options) << a.message;
  EXPECT_EQ(a.options.non_portees,
            (std::vector<std::string>{"--pe1-1", "--careful", "--careful:false", "--mismatch-correction",
                                      "--only-error-correction", "--sc", "--sc"}));
  // Both forms were given and the later one, --careful:false, decides.
  EXPECT_EQ(a.options.careful, false);
  EXPECT_EQ(a.options.mismatch_correction, true);
  EXPECT_TRUE(a.options.only_error_correction);
  EXPECT_TRUE(analyse("--pe-12 a b").options.non_portees == std::vector<std::string>{"--pe-12"});
}

TEST(Options, HelpAndVersionWinOverLaterErrors) {
  // Words are handled from left to right, so whichever comes first, the help request or the bad
  // value, settles the result. A stray word is only reported once all words are read, which is why
  // --help still wins after "leftover".
  EXPECT_EQ(analyse("-h -k 22").genre, Analyse::Genre::Aide);
  EXPECT_EQ(analyse("leftover --help").genre, Analyse::Genre::Aide);
  EXPECT_EQ(analyse("--vers").genre, Analyse::Genre::Version);
  EXPECT_EQ(analyse("-k 22 -h").genre, Analyse::Genre::Erreur);
  const Analyse vide = analyser({});
  // An empty command line is not an error for the parser; it yields options with no output folder
  // and no reads.
  EXPECT_EQ(vide.genre, Analyse::Genre::Options);
  EXPECT_FALSE(vide.options.sortie);
  EXPECT_TRUE(vide.options.lectures.empty());
}

// The help names the limit that the core sets for --memory (the data segment, not the address space).
TEST(Options, HelpNamesTheMemoryLimitTheCoreSets) {
  const std::string texte = orvan::graphasm::driver::aide();
  EXPECT_NE(texte.find("RLIMIT_DATA"), std::string::npos);
  EXPECT_EQ(texte.find("RLIMIT_AS"), std::string::npos);
}

TEST(Options, RestartRequestFoundBeforeAnythingElse) {
  // Prefixes count here without regard to the other options: --c gives --continue although
  // --careful and --cov-cutoff start the same way. A value after = is ignored, the search stops at
  // --, and -c with a single dash is no match.
  const std::pair<const char*, std::optional<std::string>> cas[] = {
      {"--cont", "--continue"}, {"-o x --re=3", "--restart-from"},
      {"--c", "--continue"},    {"-- --continue", std::nullopt},
      {"--", std::nullopt},     {"-c --isolate", std::nullopt},
  };
  for (const auto& [ligne, attendu] : cas) EXPECT_EQ(option_de_reprise(mots(ligne)), attendu) << ligne;
}

TEST(Options, EarlyOutputScan) {
  struct Cas {
    const char* ligne;
    std::optional<std::string> valeur, erreur;
  };
  // Here "-o -5" yields -5, since a word that looks like a negative number is taken as a value,
  // while the full parser refuses it. "-o -x" is an error in this scan too. When -o is absent or
  // stands after --, both fields stay empty, so no output folder is not a failure at this stage.
  const Cas cas[] = {
      {"-o out -1 a", "out", std::nullopt},
      {"-o=out", "out", std::nullopt},
      {"-oout", "out", std::nullopt},
      {"-o -5", "-5", std::nullopt},
      {"-o -0.5", "-0.5", std::nullopt},
      {"-o -x", std::nullopt, "argument -o: expected one argument"},
      {"-o", std::nullopt, "argument -o: expected one argument"},
      {"-o a -o b", std::nullopt, "argument -o: option was specified at least twice"},
      {"-- -o a", std::nullopt, std::nullopt},
      {"-1 a", std::nullopt, std::nullopt},
  };
  for (const auto& c : cas) {
    const SortieMini r = sortie_mini_analyseur(mots(c.ligne));
    EXPECT_EQ(r.valeur, c.valeur) << c.ligne;
    EXPECT_EQ(r.erreur, c.erreur) << c.ligne;
  }
}
