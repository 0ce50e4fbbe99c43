#include "orvan/graphasm/repeat_resolution/gap_analyzer.hpp"

#include "orvan/graphasm/repeat_resolution/extender_assembly.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace rr = orvan::graphasm::repeat_resolution;
namespace cg = orvan::graphasm::core_graph;
using rr::GapDescription;

namespace {

constexpr std::uint64_t KG = 21;

// The same seed gives the same string on every platform, since the output of std::mt19937_64 is
// fixed by the standard and a plain remainder picks the letter. nb must not exceed the number of
// letters in lettres, so "GT" goes with 2.
std::string hasard(std::uint64_t graine, std::size_t n, const char* lettres = "ACGT", std::size_t nb = 4) {
  std::mt19937_64 a(graine);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += lettres[a() % nb];
  return s;
}

// Two edges, left then right, made of the given letters (K = 21).
struct Jonction {
  rr::PathGraph g{cg::TM{KG}};
  cg::EdgeId gauche, droite;
  Jonction(const std::string& l, const std::string& r) {
    // Four separate vertices keep the two edges apart in the graph: a join can only come from
    // their letters or from the given distance.
    const auto a = g.hidden_add_vertex(0), b = g.hidden_add_vertex(0), c = g.hidden_add_vertex(0),
               d = g.hidden_add_vertex(0);
    gauche = arete(a, b, l);
    droite = arete(c, d, r);
  }
  cg::EdgeId arete(cg::VertexId de, cg::VertexId vers, const std::string& s) {
    return g.hidden_add_edge_pair(de, vers, cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(s), 0, 0});
  }
  GapDescription trou(std::int32_t d) const { return GapDescription(gauche, droite, d); }
};

// Answers invalid and counts its calls.
class Muet final : public rr::GapAnalyzer {
 public:
  // The count goes through a pointer because fix_gap is const and two analyzers share one counter,
  // which must outlive them both.
  explicit Muet(int* appels, GapDescription reponse = GapDescription::invalid()) : appels_(appels), r_(reponse) {}
  GapDescription fix_gap(const GapDescription&) const override {
    ++*appels_;
    return r_;
  }

 private:
  int* appels_;
  GapDescription r_;
};

}  // namespace

TEST(Aligner, PathsInEqualAndMismatchRuns) {
  const std::string x = hasard(1, 20);
  struct Cas {
    const char* nom;
    std::string ref, query;
    std::int32_t score;
    const char* cigar;
  };
  std::string mute = x;
  // The replacement surely differs from the drawn letter. The 19 equal letters then score 16, so
  // one mismatch takes away 3.
  mute[10] = mute[10] == 'A' ? 'C' : 'A';
  const std::string y = hasard(2, 300);
  std::string avec_n = x;
  avec_n[10] = 'N';
  std::string minus = x;
  for (char& c : minus) c = static_cast<char>(std::tolower(c));
  // Worked scores: two inserted or deleted letters in one run take 7 from 20 equal ones, giving
  // 13. Letters clipped at the ends cost nothing, and N facing N is written as equal but adds
  // nothing, hence 19 for a run of 20.
  const Cas cas[] = {
      {"identical", x, x, 20, "20="},
      {"clips on the query", x, "TTTTT" + x + "GGG", 20, "5S20=3S"},
      {"one mismatch", x, mute, 16, "10=1X9="},
      {"N facing N counts as equal", avec_n, avec_n, 19, "20="},
      {"lower case", x, minus, 20, "20="},
      {"16-bit pass beyond 255", y, y, 300, "300="},
      {"deletion from the query", x.substr(0, 10) + "GG" + x.substr(10), x, 13, "10=2D10="},
      {"insertion in the query", x, x.substr(0, 10) + "GG" + x.substr(10), 13, "10=2I10="},
  };
  for (const auto& c : cas) {
    const auto a = rr::Aligner::align(c.ref, c.query);
    EXPECT_EQ(a.score, c.score) << c.nom;
    EXPECT_EQ(rr::cigar_texte(a.cigar), c.cigar) << c.nom;
  }
  // With no letter in common the score stops at zero instead of going negative.
  EXPECT_EQ(rr::Aligner::align("AAAAAAAA", "CCCCCC").score, 0);
}

TEST(LAGapAnalyzer, FlankGrowsWithTheExpectedOverlap) {
  // A gap of 5 and a distance of 0 give the same 30 letters; an expected overlap of 20 widens the
  // flank by twice that, 30 + 40 = 70.
  EXPECT_EQ(rr::LAGapAnalyzer::flank(5), 30U);
  EXPECT_EQ(rr::LAGapAnalyzer::flank(0), 30U);
  EXPECT_EQ(rr::LAGapAnalyzer::flank(-20), 70U);
}

TEST(LAGapAnalyzer, OverlapsWithTrimsIdentityAndPlace) {
  // Letters on each side that never pair: A before the overlap on the left, C after it on the right,
  // and an overlap of G and T only.
  const std::string x = hasard(3, 25, "GT", 2);
  const std::string avant(60, 'A'), apres(60, 'C');
  // Swapping G and T stays inside the overlap's alphabet, so a changed letter cannot pair with the
  // A or C filler.
  auto muter = [](std::string s, std::vector<std::size_t> pos) {
    for (auto p : pos) s[p] = s[p] == 'G' ? 'T' : 'G';
    return s;
  };
  const std::string v20 = x.substr(0, 20);
  struct Cas {
    const char* nom;
    std::string gauche, droite;
    std::int32_t distance;
    GapDescription attendu;  // edges filled in below
    bool valide;
  };
  // 18 equal letters of 20 (0.90) pass and 17 (0.85) fail, so the identity limit lies between
  // them. Trims are counted apart from the distance: 3 letters after the overlap on the left and 2
  // before it on the right leave it at -25. In the case about the first K letters, the aligned
  // part covers positions 0 to 19 of the left edge, all below 21.
  const Cas cas[] = {
      {"exact overlap", avant + x, x + apres, -25, GapDescription::with_trims({}, {}, -25, 0, 0), true},
      {"positive distance still analysed", avant + x, x + apres, 5, GapDescription::with_trims({}, {}, -25, 0, 0),
       true},
      {"trims on both sides", avant + x + "AAA", "CC" + x + apres, -25, GapDescription::with_trims({}, {}, -25, 3, 2),
       true},
      {"identity 18 of 20", avant + v20, muter(v20, {6, 13}) + apres, -20,
       GapDescription::with_trims({}, {}, -20, 0, 0), true},
      {"identity 17 of 20", avant + v20, muter(v20, {4, 9, 14}) + apres, -20, {}, false},
      {"nothing shared", avant + avant, apres + apres, -20, {}, false},
      {"aligned part within the first K letters", v20 + "AAAAAA", v20 + apres, -20, {}, false},
      {"trims too long for the overlap", avant + x + std::string(50, 'A'), x + apres, -25, {}, false},
  };
  for (const auto& c : cas) {
    Jonction j(c.gauche, c.droite);
    const rr::LAGapAnalyzer la(j.g, KG, 10, 0.5, 5);
    const GapDescription r = la.fix_gap(j.trou(c.distance));
    if (!c.valide) {
      EXPECT_TRUE(r.is_invalid()) << c.nom;
      continue;
    }
    // Edge ids are known only once the case's graph is built, so the expectation is copied and
    // completed here.
    GapDescription attendu = c.attendu;
    attendu.left_ = j.gauche;
    attendu.right_ = j.droite;
    EXPECT_EQ(r, attendu) << c.nom << " got " << r.estimated_dist() << " " << r.left_trim << " " << r.right_trim;
  }
}

TEST(HammingGapAnalyzer, LongestClearOverlapUpToTheShortThreshold) {
  const std::string fond_g(80, 'A'), fond_d(80, 'C');
  const std::string x30 = hasard(5, 30, "GT", 2);
  std::string x10 = hasard(6, 10, "GT", 2);
  std::string x10_mute = x10;
  // With two letters swapped, the overlap of 14 that this string is used for has 12 equal letters,
  // 12 / 14 = 0.86, above the 0.7 given to the analyzer.
  x10_mute[3] = x10_mute[3] == 'G' ? 'T' : 'G';
  x10_mute[7] = x10_mute[7] == 'G' ? 'T' : 'G';
  struct Cas {
    const char* nom;
    std::string gauche, droite;
    std::int32_t distance;
    std::int32_t attendu;  // INT32_MIN: invalid
  };
  // Marks the cases that expect no overlap; no real expected distance comes near this value.
  const std::int32_t INVALIDE = std::numeric_limits<std::int32_t>::min();
  const Cas cas[] = {
      {"exact 30", fond_g + x30, x30 + fond_d, -30, -30},
      {"exact 30, positive estimate", fond_g + x30, x30 + fond_d, 12, -30},
      // 8 of 10 (0.8) is fixed at l = 10, so the exact 4 letters below 6 are never scored.
      {"short overlap not looked at", fond_g + x10 + "GTGT", x10_mute + "GTGT" + fond_d, 0, -14},
      {"short overlap when nothing longer", fond_g + "GTGT", "GTGT" + fond_d, 0, -4},
      {"nothing", fond_g, fond_d, -10, INVALIDE},
      // Distance -100: overlaps scored down to 5 only.
      {"exact 4 below the smallest length", fond_g + "GTGT", "GTGT" + fond_d, -100, INVALIDE},
  };
  for (const auto& c : cas) {
    Jonction j(c.gauche, c.droite);
    const rr::HammingGapAnalyzer h(j.g, KG, 0.7, 6, 300);
    const GapDescription r = h.fix_gap(j.trou(c.distance));
    if (c.attendu == INVALIDE) {
      EXPECT_TRUE(r.is_invalid()) << c.nom;
    } else {
      EXPECT_EQ(r.estimated_dist(), c.attendu) << c.nom;
      EXPECT_EQ(r.left(), j.gauche) << c.nom;
      EXPECT_TRUE(r.no_trim()) << c.nom;
    }
  }
}

TEST(CompositeGapAnalyzer, DistanceRulesAroundTheAnalyzers) {
  const cg::EdgeId a{3}, b{5};
  const GapDescription trouve = GapDescription::with_trims(a, b, -12, 1, 2);
  struct Cas {
    const char* nom;
    std::int32_t distance;
    bool second_trouve;
    int appels;
    GapDescription attendu;
  };
  // With bounds 15 and -30 and an artificial gap of 10, a distance of 20 comes back untouched.
  // When neither analyzer succeeds, the larger of the distance and 10 is kept, so -5 becomes 10
  // and 12 stays 12. Only a distance strictly below -30 is refused.
  const Cas cas[] = {
      {"above the may-overlap threshold", 20, true, 0, GapDescription(a, b, 20)},
      {"first answer that is not invalid", -5, true, 2, trouve},
      {"artificial gap", -5, false, 2, GapDescription(a, b, 10)},
      {"kept when larger than the artificial gap", 12, false, 2, GapDescription(a, b, 12)},
      {"must overlap", -40, false, 2, GapDescription::invalid()},
      {"at the must-overlap threshold", -30, false, 2, GapDescription(a, b, 10)},
  };
  for (const auto& c : cas) {
    int appels = 0;
    std::vector<std::unique_ptr<rr::GapAnalyzer>> liste;
    // The first analyzer fails in every case, so the second is asked whenever the analyzers run at
    // all: the counter ends at 0 or 2.
    liste.push_back(std::make_unique<Muet>(&appels));
    liste.push_back(std::make_unique<Muet>(&appels, c.second_trouve ? trouve : GapDescription::invalid()));
    const rr::CompositeGapAnalyzer comp(std::move(liste), 15, 10, -30);
    EXPECT_EQ(comp.fix_gap(GapDescription(a, b, c.distance)), c.attendu) << c.nom;
    EXPECT_EQ(appels, c.appels) << c.nom;
  }
}

TEST(CompositeGapAnalyzer, BuiltAnalyzerJoinsAnOverlapAndKeepsAGap) {
  const std::string x = hasard(9, 40);
  // x closes the left edge and opens the right one, so the true distance is -40 and the estimate
  // of -38 gets corrected.
  Jonction j(hasard(10, 100) + x, x + hasard(11, 100));
  const auto an = rr::make_gap_analyzer(j.g, KG, 100, 20.0);
  EXPECT_EQ(an->fix_gap(j.trou(-38)), GapDescription::with_trims(j.gauche, j.droite, -40, 0, 0));
  EXPECT_EQ(an->fix_gap(j.trou(25)), j.trou(25));  // above 1.0 x the variation
  Jonction sans(std::string(100, 'A'), std::string(100, 'C'));
  const auto an2 = rr::make_gap_analyzer(sans.g, KG, 100, 20.0);
  EXPECT_EQ(an2->fix_gap(sans.trou(-5)), sans.trou(10));
  EXPECT_TRUE(an2->fix_gap(sans.trou(-61)).is_invalid());

  // Built from the extension settings: the artificial gap, the bounds and the analyzers they name.
  rr::ExtensionParams p;
  p.gap_fixed = 25;
  // The lower bound becomes -4 x 20 = -80, so -61, refused just above, is now replaced by the
  // artificial gap of 25.
  p.scaffolding_var_coeff = 4.0;
  EXPECT_EQ(rr::make_gap_analyzer(sans.g, KG, 100, 20.0, p)->fix_gap(sans.trou(-5)), sans.trou(25));
  EXPECT_EQ(rr::make_gap_analyzer(sans.g, KG, 100, 20.0, p)->fix_gap(sans.trou(-61)), sans.trou(25));
  p.gap_var_coeff = 2.0;
  EXPECT_NE(rr::make_gap_analyzer(j.g, KG, 100, 20.0, p)->fix_gap(j.trou(25)), j.trou(25));  // now within 2 x 20
  // The earlier settings still hold. With one finder off and the other unable to pass, -38 stays
  // above -80 and yields the artificial gap, although the edges do share 40 letters.
  p.use_la_gap_analyzer = false;
  p.hamming_min_score = 1.1;  // no overlap can score above 1
  EXPECT_EQ(rr::make_gap_analyzer(j.g, KG, 100, 20.0, p)->fix_gap(j.trou(-38)), j.trou(25));
}
