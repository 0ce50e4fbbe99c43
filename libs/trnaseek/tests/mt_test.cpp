// The mitochondrial tRNA search: its stem scans on hand-made fragments, the finishing of a
// candidate, and whole runs over hand-made mitochondrial tRNA genes (a cloverleaf and one whose
// T-arm is replaced by a loop) on both strands, each call read back from the sequence.
#include "detect/mt.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "detect/detect.hpp"
#include "helpers.hpp"
#include "pipeline/switches.hpp"
#include "structure_check.hpp"

namespace orvan::trnaseek {
namespace {

std::vector<std::uint8_t> mt_codes(const std::string& bases) {
  std::vector<std::uint8_t> v;
  for (char c : bases) v.push_back(c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : c == 'T' ? 3 : 4);
  return v;
}

// Flanking bases from a fixed linear congruential walk, AT-rich like a mitochondrial genome.
std::string flank(std::size_t n, std::uint32_t seed) {
  static const char kBases[] = "AACGTT";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    s.push_back(kBases[(seed >> 16) % 6]);
  }
  return s;
}

// Hand-made mitochondrial tRNA-Ala(tgc) genes: a 7-pair acceptor, T and A after it, a 4-pair
// D-stem round an 8-base loop, one spacer base, a 5-pair anticodon stem round C T t g c A A, and
// either a variable loop and a 5-pair T-stem whose loop opens G|TTC, or a 9-base TV loop.
struct Layout {
  std::string a5 = "GTAGCTT", d5 = "GCTC", dloop = "AGTTGGTA", c5 = "AGGCT", cloop = "CTTGCAA";
  std::string var = "AGAC", t5 = "TCCAG", tloop = "TTCGAAT", tv = "AGAATTAAG";
};

std::string cloverleaf_gene() {
  Layout l;
  using test::reverse_complement;
  return l.a5 + "TA" + l.d5 + l.dloop + reverse_complement(l.d5) + "A" + l.c5 + l.cloop + reverse_complement(l.c5) +
         l.var + l.t5 + l.tloop + reverse_complement(l.t5) + reverse_complement(l.a5) + "A";
}

std::string tv_gene() {
  Layout l;
  using test::reverse_complement;
  return l.a5 + "TA" + l.d5 + l.dloop + reverse_complement(l.d5) + "A" + l.c5 + l.cloop + reverse_complement(l.c5) +
         l.tv + reverse_complement(l.a5) + "A";
}

TEST(MtSearch, HandMadeGenesAreFoundWhereTheyLieOnEitherStrand) {
  struct Case {
    std::string name;
    std::string gene;
    bool complement;
    int pairs;  // acceptor, D, anticodon and T pairs of the layout
  };
  const std::vector<Case> cases{{"cloverleaf", cloverleaf_gene(), false, 7 + 4 + 5 + 5},
                                {"cloverleaf_rc", cloverleaf_gene(), true, 7 + 4 + 5 + 5},
                                {"tv", tv_gene(), false, 7 + 4 + 5},
                                {"tv_rc", tv_gene(), true, 7 + 4 + 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A C before and a G after the gene neither pair as an eighth acceptor pair nor start a tail.
    const std::string left = flank(100, 3) + "C", right = "G" + flank(100, 5);
    std::string seq = left + c.gene + right;
    long long first = static_cast<long long>(left.size()) + 1;
    long long last = first + static_cast<long long>(c.gene.size()) - 1;
    if (c.complement) {
      seq = test::reverse_complement(seq);
      const long long n = static_cast<long long>(seq.size());
      std::tie(first, last) = std::pair(n + 1 - last, n + 1 - first);
    }
    auto file = test::write_file("mt_" + c.name + ".fa", ">" + c.name + "\n" + seq + "\n");
    auto r = test::run_finder({"-mt", "-w", "-br", file.string()}, "mt_" + c.name + ".txt");
    ASSERT_FALSE(r.ended) << r.errors;
    std::vector<test::BatchGene> at_place;
    for (const test::BatchGene& g : test::parse_batch(r.output)) {
      if (g.kind == "mtRNA" && g.stop >= first && g.start <= last) at_place.push_back(g);
    }
    ASSERT_EQ(at_place.size(), 1u) << r.output;
    const test::BatchGene& g = at_place[0];
    EXPECT_EQ(g.complement, c.complement);
    EXPECT_EQ(g.start, first);
    EXPECT_EQ(g.stop, last);
    // The anticodon read from the sequence at the reported place is the one named.
    const std::string body = test::gene_bases(seq, g);
    ASSERT_GE(g.anticodon_position, 1);
    std::string ac = body.substr(static_cast<std::size_t>(g.anticodon_position - 1), 3);
    for (char& ch : ac) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(ac, g.anticodon);
    EXPECT_EQ(test::translate_standard(test::reverse_complement(body.substr(g.anticodon_position - 1, 3))), 'A');
    EXPECT_EQ(g.amino_acid, "Ala");
    // The bracket line under the gene pairs the gene's own bases.
    std::istringstream lines(r.output);
    std::string line, bases, brackets;
    while (std::getline(lines, line)) {
      if (line.find("mtRNA-") != std::string::npos && line.find(std::to_string(g.start)) != std::string::npos) {
        std::getline(lines, bases);
        std::getline(lines, brackets);
        break;
      }
    }
    std::string lower = body;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(bases, lower);
    std::string marked;
    EXPECT_EQ(test::check_bracket(bases, brackets, marked), c.pairs) << brackets;
    EXPECT_EQ(marked, g.anticodon);
  }
}

// The mammalian class searches no TV-loop genes; the interactive report names a TV-loop gene so.
TEST(MtSearch, TvLoopGenesNeedTheirSwitch) {
  const std::string seq = flank(100, 3) + "C" + tv_gene() + "G" + flank(100, 5);
  auto file = test::write_file("mt_tvswitch.fa", ">tv\n" + seq + "\n");
  auto interactive = test::run_finder({"-mt", file.string()}, "mt_tv_interactive.txt");
  EXPECT_NE(interactive.output.find("TV-loop mtRNA-Ala(tgc)"), std::string::npos) << interactive.output;
  auto mammal = test::run_finder({"-mtmam", "-w", file.string()}, "mt_tv_mammal.txt");
  for (const test::BatchGene& g : test::parse_batch(mammal.output)) EXPECT_FALSE(g.start == 102 && g.stop == 161);
}

// The anticodon scan: a perfect stem round a loop of C T . . . A A gives the 5-pair and 6-pair
// loop-7 forms and asks the least of the acceptor; position 0 and the buffer's last 19 give none.
TEST(MtScans, AnticodonStemForms) {
  const std::string fragment =
      "AAAAAAAAAT"
      "AGGCT"
      "CTTGCAA"
      "AGCCT"
      "AAAAAAAAAAAAAAAAAAAA";
  auto codes = mt_codes(fragment);
  Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
  SearchSwitches sw;
  std::string messages;
  mt::MtSearchContext cx(s, sw, s.n, messages);
  mt::scan_cstems(cx, 10);
  ASSERT_GE(cx.nch, 2u);
  EXPECT_EQ(cx.chit[0].pos, 10);
  EXPECT_EQ(cx.chit[0].stem, 5);
  EXPECT_EQ(cx.chit[0].cloop, 7);
  EXPECT_EQ(cx.chit[0].end, 27);
  EXPECT_EQ(cx.chit[0].anticodon, 16 * 3 + 4 * 2 + 1);  // t g c
  EXPECT_EQ(cx.chit[1].pos, 9);
  EXPECT_EQ(cx.chit[1].stem, 6);
  EXPECT_NEAR(cx.chit[1].energy - cx.chit[1].stem_energy, cx.chit[0].energy - cx.chit[0].stem_energy + 1.0, 1e-9);
  EXPECT_EQ(cx.astem_min_score, 8);
  // Five Watson-Crick pairs: three G-C or C-G and two A-T or T-A in the bond type.
  EXPECT_EQ(cx.chit[0].bondtype, 0x23u);

  sw.cloop7 = 1;
  mt::scan_cstems(cx, 10);
  for (std::size_t k = 0; k < cx.nch; ++k) EXPECT_EQ(cx.chit[k].cloop, 7);
  mt::scan_cstems(cx, 0);
  EXPECT_EQ(cx.nch, 0u);
  mt::scan_cstems(cx, s.n - 19);
  EXPECT_EQ(cx.nch, 0u);
}

// A tandem repeat keeps the loop-6 form out.
TEST(MtScans, RepeatsKeepShortAndLongLoopsOut) {
  // A 5-pair stem round a loop of 6, then either varied bases or a word repeated 5 bases later.
  const std::string stem = std::string(10, 'A') + "AGGCT" + "CTGCAA" + "AGCCT";
  for (bool repeat : {false, true}) {
    const std::string fragment = stem + (repeat ? "TTTACACAACACAT" : "TTTACGCATGGCTT") + std::string(20, 'G');
    auto codes = mt_codes(fragment);
    Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    SearchSwitches sw;
    std::string messages;
    mt::MtSearchContext cx(s, sw, s.n, messages);
    mt::scan_cstems(cx, 10);
    int loop6 = 0;
    for (std::size_t k = 0; k < cx.nch; ++k) loop6 += cx.chit[k].cloop == 6;
    EXPECT_EQ(loop6 > 0, !repeat) << fragment;
  }
}

// The T-arm scan: a perfect 5-pair stem round a loop opening T T C after a G is scored as its
// stem energy and the four motif bonuses; an inner G-T pair also gives the opened form.
TEST(MtScans, TarmHitsAndTheOpenedGtForm) {
  struct Case {
    std::string stem5, stem3;
    bool opened;
  };
  for (const Case& c : std::vector<Case>{{"TCCAG", "CTGGA", false}, {"TCCAG", "TTGGA", true}}) {
    // sc = 10; the T-stem 5' strand starts at sc + 24 and its 3' strand at sc + 36.
    const std::string fragment =
        std::string(10, 'A') + std::string(24, 'A') + c.stem5 + "TTCGAAT" + c.stem3 + std::string(40, 'A');
    auto codes = mt_codes(fragment);
    Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    SearchSwitches sw;
    std::string messages;
    mt::MtSearchContext cx(s, sw, s.n, messages);
    mt::scan_tstems(cx, 10);
    const std::int64_t tpos = 34;
    std::size_t at = cx.thit.size();
    for (std::size_t k = 0; k < cx.thit.size(); ++k) {
      if (cx.thit[k].pos == tpos && cx.thit[k].stem == 5 && cx.thit[k].loop == 7) at = k;
    }
    ASSERT_LT(at, cx.thit.size());
    const mt::TstemHit& h = cx.thit[at];
    EXPECT_EQ(h.end, tpos + 17);
    if (!c.opened) {
      EXPECT_NEAR(h.energy, h.stem_energy + 0.04, 1e-9);
      EXPECT_TRUE(at + 1 == cx.thit.size() || cx.thit[at + 1].pos != tpos || cx.thit[at + 1].end != h.end);
    } else {
      ASSERT_LT(at + 1, cx.thit.size());
      EXPECT_EQ(cx.thit[at + 1].stem, 4);
      EXPECT_EQ(cx.thit[at + 1].loop, 9);
      EXPECT_EQ(cx.thit[at + 1].end, h.end);
      EXPECT_NEAR(cx.thit[at + 1].stem_energy, h.stem_energy + 1.2, 1e-9);
    }
  }
}

// The D-arm scan: a 4-pair Watson-Crick D-stem round 8 bases with T and A before it scores its
// stem energy and 2; a Watson-Crick pair just outside gives the 5-pair form after it.
TEST(MtScans, DarmHitAndItsFivePairForm) {
  for (bool outer : {false, true}) {
    // sc = 40: the D-stem 3' strand starts at sc - 5 = 35, its 5' strand at 23.
    std::string fragment = std::string(21, 'A') + "T" + (outer ? "G" : "A") + "GCTC" + "AGTTGGTA" + "GAGC" +
                           (outer ? "C" : "A") + std::string(34, 'A');
    auto codes = mt_codes(fragment);
    Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    SearchSwitches sw;
    std::string messages;
    mt::MtSearchContext cx(s, sw, s.n, messages);
    mt::scan_dstems(cx, 40);
    std::size_t at = cx.dhit.size();
    for (std::size_t k = 0; k < cx.dhit.size(); ++k) {
      if (cx.dhit[k].pos == 23 && cx.dhit[k].stem == 4 && cx.dhit[k].loop == 8) at = k;
    }
    ASSERT_LT(at, cx.dhit.size()) << outer;
    const mt::DstemHit& h = cx.dhit[at];
    if (!outer) {
      EXPECT_NEAR(h.energy, h.stem_energy + 2.0, 1e-9);
    } else {
      // The bases before the stem are T and G: one bonus for the 4-pair form.
      EXPECT_NEAR(h.energy, h.stem_energy + 1.0, 1e-9);
      ASSERT_LT(at + 1, cx.dhit.size());
      EXPECT_EQ(cx.dhit[at + 1].pos, 22);
      EXPECT_EQ(cx.dhit[at + 1].stem, 5);
      EXPECT_EQ(cx.dhit[at + 1].loop, 8);
    }
  }
}

// Without D-arm and T-arm hits no acceptor stem is listed, and nothing is scored.
TEST(MtScans, NoAcceptorWithoutGuidanceAndNothingScored) {
  const std::string fragment =
      std::string(30, 'A') + "GTAGCTT" + std::string(40, 'A') + "AAGCTAC" + std::string(40, 'A');
  auto codes = mt_codes(fragment);
  Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
  SearchSwitches sw;
  std::string messages;
  mt::MtSearchContext cx(s, sw, s.n, messages);
  cx.dhit.clear();
  cx.thit.clear();
  cx.astem_min_score = 0;
  mt::scan_astems(cx, 50);
  EXPECT_TRUE(cx.ahit.empty());
  mt::score_mt(cx);
  EXPECT_EQ(cx.te.pos, 0);
  EXPECT_LT(cx.thresh, -1e35);
}

// The loop-7 form by the stem's pair score v and the loop bases: its acceptance and the acceptor
// pairing score it asks (loop-6 and loop-8 forms left out).
TEST(MtScans, AnticodonLoopSevenByPairScoreAndMotif) {
  struct Case {
    const char* pairs;  // per pair from the outside in: W Watson-Crick, G G-T or T-G, X mismatch
    const char* loop;   // the seven loop bases
    bool accepted;
    int min_score;
  };
  const Case cases[] = {
      {"WWWGX", "CTTGCAA", true, 8},    // v = 7
      {"WWWXX", "TTTGCAA", true, 9},    // v = 6, motif 36
      {"WWWXX", "TCTGCAG", false, 11},  // v = 6, motif 12
      {"WWXXX", "CTTGCAA", true, 11},   // v = 4, motif 40
      {"WWXXX", "TTTGCAA", false, 11},  // v = 4, motif 36
      {"WWGXX", "TTTGCAG", true, 11},   // v = 5, motif 28
      {"WWGXX", "TTTGCGG", false, 11},  // v = 5, motif 24
      {"WGXXX", "CTTGCAA", true, 11},   // v = 3 with C, T and A at loop position 5
      {"WGXXX", "TTTGCAA", false, 12},  // v = 3 without the C
      {"WXXXX", "CTTGCAA", true, 11},   // v = 2, as 3
      {"GXXXX", "CTTGCAA", false, 12},  // v = 1
      {"WWWXX", "TATGCCA", false, 12},  // neither a pyrimidine before nor a purine after
      {"WWWXX", "CATGCAA", true, 12},   // not a pyrimidine second: v 6, C first, A at position 5
      {"WWGXX", "CATGCAA", false, 12},  // as above with v 5
  };
  for (const Case& c : cases) {
    // The 5' strand G T G T G; each 3' partner by the pair's kind.
    const std::string five = "GTGTG";
    std::string three(5, 'A');
    for (int j = 0; j < 5; ++j) {
      const char b = five[static_cast<std::size_t>(j)];
      const char partner = c.pairs[j] == 'W' ? (b == 'G' ? 'C' : 'A') : c.pairs[j] == 'G' ? (b == 'G' ? 'T' : 'G')
                                                                                            : (b == 'G' ? 'A' : 'C');
      three[static_cast<std::size_t>(4 - j)] = partner;
    }
    const std::string fragment = std::string(10, 'A') + five + c.loop + three + std::string(20, 'A');
    auto codes = mt_codes(fragment);
    Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    SearchSwitches sw;
    sw.cloop7 = 1;
    std::string messages;
    mt::MtSearchContext cx(s, sw, s.n, messages);
    mt::scan_cstems(cx, 10);
    EXPECT_EQ(cx.nch > 0, c.accepted) << c.pairs << " " << c.loop;
    if (cx.nch > 0) {
      EXPECT_EQ(cx.chit[0].pos, 10);
      EXPECT_EQ(cx.chit[0].cloop, 7);
    }
    EXPECT_EQ(cx.astem_min_score, c.min_score) << c.pairs << " " << c.loop;
  }
}

// The acceptor scan guided by the other scans: a clean T-arm ending at a 3' start and a D-stem
// three bases after the 5' end list a stem that does not pair at all; a T-arm with two A-G, G-A
// or T-T pairs does not; a 3' start past sc + 35 is tried only where a T-arm ends.
TEST(MtScans, AcceptorStemsWhereTheArmsPointThem) {
  const std::string fragment(120, 'A');  // no pair scores anything
  auto codes = mt_codes(fragment);
  Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
  SearchSwitches sw;
  std::string messages;
  constexpr std::int64_t sc = 50, dpos = 43, tend = 90;
  for (std::uint32_t tbond : {0x1055u, 0x2055u}) {
    for (int min_score : {12, 0}) {
      mt::MtSearchContext cx(s, sw, s.n, messages);
      cx.dhit.assign(1, mt::DstemHit{dpos, 0.0, 0.0, 4, 8, 0x22});
      cx.thit.assign(1, mt::TstemHit{tend - 17, tend, 0.0, 0.0, 5, 7, tbond});
      cx.astem_min_score = min_score;
      mt::scan_astems(cx, sc);
      std::vector<std::int64_t> at_tend, beyond;
      for (const mt::AstemHit& h : cx.ahit) {
        if (h.pos2 == tend) at_tend.push_back(h.pos1 + h.stem - 1);  // the 5' strand's last base
        if (h.pos2 > sc + 35 && h.pos2 != tend) beyond.push_back(h.pos2);
      }
      const std::string label = std::to_string(tbond) + " " + std::to_string(min_score);
      EXPECT_TRUE(beyond.empty()) << label;
      if (min_score == 0) {
        // Every 5' end from sc - 17 on pairs well enough where a T-arm ends.
        std::vector<std::int64_t> all;
        for (std::int64_t rv = sc - 17; rv <= sc - 4; ++rv) all.push_back(rv);
        EXPECT_EQ(at_tend, all) << label;
      } else if (tbond < 0x2000) {
        // The D-stem marks the 5' ends one, two and three bases before the spacer of two.
        EXPECT_EQ(at_tend, (std::vector<std::int64_t>{dpos - 4, dpos - 3, dpos - 2})) << label;
      } else {
        EXPECT_TRUE(at_tend.empty()) << label;
      }
      // Without a T-arm there, only the 5' end two bases before the D-stem's spacer is taken,
      // and only by its pairing score.
      for (const mt::AstemHit& h : cx.ahit) {
        if (h.pos2 <= sc + 35) {
          EXPECT_EQ(min_score, 0) << label;
          EXPECT_EQ(h.pos1 + h.stem - 1, dpos - 3) << label;
        }
      }
    }
  }
}

// The energies the mitochondrial search gives the hand-made genes, each with one base changed:
// the candidate that starts at the gene's first base, found on the sense strand.
struct MtScore {
  bool found = false;
  double energy = 0;
  int tstem = 0;
};

MtScore mt_score_at(const std::string& gene, const SearchSwitches& sw, const std::vector<std::pair<std::size_t, char>>& changes) {
  const std::string left = flank(100, 3) + "C";
  std::string seq = left + gene + "G" + flank(100, 5);
  for (const auto& [at, base] : changes) seq[left.size() + at] = base;
  auto codes = mt_codes(seq);
  const Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
  DetectOutput out;
  find_mt_trna(s, sw, StrandPlace{0, 0}, out);
  MtScore r;
  for (const Candidate& c : out.candidates) {
    if (c.gene.pos == static_cast<std::int64_t>(left.size()) && (!r.found || c.gene.energy > r.energy))
      r = {true, c.gene.energy, c.gene.tstem};
  }
  return r;
}

// Scored against thresholds that no candidate misses, so that no rescue or damping enters:
// the T-loop's third base C counts 1.0 in the cloverleaf's motif and 0.01 in the T-arm scan; the
// discriminator base the mammalian table refuses after the anticodon tgc costs 3.0 there and
// nothing in the general class; a G as the sixth anticodon-loop base costs a TV gene 0.7 and
// the 1.0 of two A closing its loop.
TEST(MtScoring, SingleBaseTerms) {
  SearchSwitches sw;
  sw.search_mt = 1;
  sw.mt_t_threshold = sw.mt_dt_threshold = sw.mt_threshold = -1000;
  const std::string clover = cloverleaf_gene(), tv = tv_gene();
  Layout l;
  // Places in the gene: the T-loop and the discriminator (the gene's last base); the anticodon
  // loop starts after the acceptor, spacer, D-arm, spacer and anticodon stem.
  const std::size_t tloop = l.a5.size() + 2 + 2 * l.d5.size() + l.dloop.size() + 1 + 2 * l.c5.size() +
                            l.cloop.size() + l.var.size() + l.t5.size();
  const std::size_t cloop = l.a5.size() + 2 + 2 * l.d5.size() + l.dloop.size() + 1 + l.c5.size();
  ASSERT_EQ(clover.substr(tloop, 3), "TTC");
  ASSERT_EQ(tv.substr(cloop, 7), "CTTGCAA");

  const MtScore base = mt_score_at(clover, sw, {});
  ASSERT_TRUE(base.found);
  ASSERT_EQ(base.tstem, 5);
  // The same base pairs with the D-loop's sixth base (a G), beside the pair of the bases before
  // them (G-T): without it the tertiary pairs' 2.0 and the 3.0 of the D-stem's second and
  // third Watson-Crick pairs go too.
  const MtScore motif = mt_score_at(clover, sw, {{tloop + 2, 'A'}});
  ASSERT_TRUE(motif.found);
  EXPECT_NEAR(motif.energy - base.energy, -1.01 - 5.0, 1e-9);

  for (int kind : {0, 2}) {
    SearchSwitches k = sw;
    k.mt_trna_kind = kind;
    const MtScore a = mt_score_at(clover, k, {}), t = mt_score_at(clover, k, {{clover.size() - 1, 'T'}});
    ASSERT_TRUE(a.found && t.found) << kind;
    EXPECT_NEAR(t.energy - a.energy, kind == 2 ? -3.0 : 0.0, 1e-9) << kind;
  }

  const MtScore tv_base = mt_score_at(tv, sw, {});
  ASSERT_TRUE(tv_base.found);
  ASSERT_EQ(tv_base.tstem, 0);
  const MtScore tv_g = mt_score_at(tv, sw, {{cloop + 5, 'G'}});
  ASSERT_TRUE(tv_g.found);
  EXPECT_NEAR(tv_g.energy - tv_base.energy, -1.7, 1e-9);
}

// A TV gene at its threshold is kept as it is; just below it, it is kept only by the rescue,
// which the x of -mtx switches off. A cloverleaf likewise at its own threshold.
TEST(MtScoring, ThresholdsOfTheTvAndCloverleafForms) {
  SearchSwitches sw;
  sw.search_mt = 1;
  sw.mt_t_threshold = sw.mt_dt_threshold = sw.mt_threshold = -1000;
  for (bool cloverleaf : {false, true}) {
    const std::string gene = cloverleaf ? cloverleaf_gene() : tv_gene();
    // The other forms out of the way: the TV gene's loop also holds a weak cloverleaf.
    SearchSwitches one = sw;
    if (cloverleaf) {
      one.mt_dt_threshold = one.mt_threshold = 1e9;
    } else {
      one.mt_t_threshold = one.mt_threshold = 1e9;
    }
    const MtScore raw = mt_score_at(gene, one, {});
    ASSERT_TRUE(raw.found) << cloverleaf;
    SearchSwitches at = one;
    (cloverleaf ? at.mt_t_threshold : at.mt_dt_threshold) = raw.energy;
    const MtScore kept = mt_score_at(gene, at, {});
    ASSERT_TRUE(kept.found) << cloverleaf;
    EXPECT_EQ(kept.energy, raw.energy) << cloverleaf;
    SearchSwitches above = at;
    (cloverleaf ? above.mt_t_threshold : above.mt_dt_threshold) = std::nextafter(raw.energy, 1e300);
    above.mt_report_low_scoring = 0;
    EXPECT_FALSE(mt_score_at(gene, above, {}).found) << cloverleaf;
  }
}

TEST(MtSearch, TailAndEighthAcceptorPair) {
  struct TailCase {
    std::string after;
    int atail;
  };
  for (const TailCase& c : std::vector<TailCase>{{"ACCA", 4}, {"ACAA", 2}, {"AAAA", 1}}) {
    auto codes = mt_codes(c.after);
    Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    auto [count, length] = mt::mt_tail(s, 0, false);
    EXPECT_EQ(count < 2 ? 1 : length, c.atail) << c.after;
  }
  // A candidate whose eighth pair matched the discriminator test takes eight pairs.
  const std::string seq = std::string(20, 'A') + cloverleaf_gene() + std::string(20, 'A');
  auto codes = mt_codes(seq);
  Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
  mt::MtCandidate c;
  c.gene = mt::candidate_template();
  c.gene.pos = 20;
  c.gene.nbase = 64;
  c.gene.anticodon = 33;
  c.astem = 7;
  c.astem8 = 1;
  c.astem8_discrim = 1;
  SearchSwitches sw;
  Gene g = mt::finish_mt_candidate(s, c, sw);
  EXPECT_EQ(g.astem1, 8);
  EXPECT_EQ(g.pos, 19);
  EXPECT_EQ(g.anticodon, 34);
  EXPECT_EQ(g.nbase, 65 + 8 + g.atail);
  sw.allow_astem8 = 0;
  g = mt::finish_mt_candidate(s, c, sw);
  EXPECT_EQ(g.astem1, 7);
  EXPECT_EQ(g.pos, 20);
  EXPECT_EQ(g.nbase, 64 + 7 + 1);
  // Its bases are the sequence's from its first one.
  for (int i = 0; i < g.nbase; ++i) EXPECT_EQ(g.seq[static_cast<std::size_t>(i)], codes[20 + i]);
}

TEST(MtSearch, OffsetsCoveringTheBufferSearchNothing) {
  const std::string seq = flank(100, 3) + cloverleaf_gene() + flank(100, 5);
  auto codes = mt_codes(seq);
  Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
  SearchSwitches sw;
  sw.left_scan_offset = 100;
  sw.right_scan_offset = static_cast<int>(s.n) - 100;
  DetectOutput out;
  find_mt_trna(s, sw, StrandPlace{1, 0}, out);
  EXPECT_TRUE(out.candidates.empty());
  sw.left_scan_offset = sw.right_scan_offset = 0;
  find_mt_trna(s, sw, StrandPlace{1, 0}, out);
  EXPECT_FALSE(out.candidates.empty());
}

}  // namespace
}  // namespace orvan::trnaseek
