/*
 * Checks how paths become scaffold output, and the sort that fixes its order. A path is first
 * spelled as letters by joining its edges over overlaps, trims and gaps; output_paths then sorts,
 * numbers and names the texts, and the writers turn the results into FASTA records, edge lists or
 * GFA lines. The path writers go back from the stored path id to the container, so infos and
 * container must belong together. The last tests compare the sort with the standard library, since
 * a change in the order of ties would change the numbering.
 */
#include "orvan/graphasm/repeat_resolution/scaffold.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "banc_sortie.hpp"
#include "orvan/graphasm/output/ecrivain.hpp"
#include "orvan/graphasm/repeat_resolution/tri_std_cpp.hpp"

namespace rr = orvan::graphasm::repeat_resolution;
namespace sc = orvan::graphasm::repeat_resolution::scaffold;
using rr::test::BancSortie;

namespace {
// Edges 10: 1 -> 3, 12: 3 -> 5 (joined to 10 over K letters), 14: 7 -> 9, 16: 9 -> 11; 24: 23 -> 21
// and 20: 21 -> 22, the conjugate of 21 (an interstrand bulge: 21 has ways out 20 and 21 only);
// 40: a loop on 41.
struct BancScaffold : BancSortie {
  BancScaffold() {
    sommets({1, 3, 5, 7, 9, 11, 21, 23, 41});
    arete(10, 1, 3, "ACGTTGCA", 10);  // coverage 2
    arete(12, 3, 5, "GCACCTAG", 20);  // coverage 4
    arete(14, 7, 9, "TTTGGGAA", 7);   // coverage 1.4
    // From here on the raw coverage equals the length in letters less K, so these edges have
    // coverage 1: 2/2, 3/3 and 4/4.
    arete(16, 9, 11, "GAACC", 2);
    arete(24, 23, 21, "TTGAAC", 3);
    arete(20, 21, 22, "AACCAGG", 4);
    arete(40, 41, 41, "AACTAAC", 4);
  }
};
}  // namespace

TEST(ScaffoldSequence, JunctionsJoinOverlapsTrimsAndGaps) {
  struct Cas {
    const char* nom;
    std::vector<std::pair<std::uint64_t, rr::Gap>> pas;
    const char* attendu;
  };
  // The overlap is K less the gap and both trims. Gap 0 leaves 3 shared letters, dropped from the
  // second edge; gap 5 gives -2 and so two N. With gap 0 and trims of 1 and 1 the overlap is 1:
  // the first edge loses its last letter, the second loses 1 + 1 = 2 at its start.
  const Cas cas[] = {
      {"shared K letters", {{10, {}}, {12, BancSortie::trou(0)}}, "ACGTTGCACCTAG"},
      {"unknown gap letters", {{10, {}}, {14, BancSortie::trou(5)}}, "ACGTTGCANNTTTGGGAA"},
      {"filling taken whole", {{10, {}}, {14, BancSortie::trou(5, 0, 0, "acgTACG")}}, "ACGTTGCAacgTACGTTTGGGAA"},
      {"filling of a touching gap", {{10, {}}, {14, BancSortie::trou(3, 0, 0, "GGG")}}, "ACGTTGCATTTGGGAA"},
      {"zero overlap", {{10, {}}, {14, BancSortie::trou(3)}}, "ACGTTGCATTTGGGAA"},
      {"trims on both sides", {{10, {}}, {14, BancSortie::trou(0, 1, 1)}}, "ACGTTGCTGGGAA"},
      {"overlap beyond the edge", {{10, {}}, {16, BancSortie::trou(-10)}}, "ACGTTGCA"},
      {"trim beyond the text", {{16, {}}, {10, BancSortie::trou(0, 9, 0)}}, "NNNNNNACGTTGCA"},
      {"one edge", {{14, {}}}, "TTTGGGAA"},
      {"bulge in a longer path", {{24, {}}, {20, BancSortie::trou(0)}}, "TTGAACCAGG"},
      {"interstrand bulge alone", {{20, {}}}, "C"},
  };
  // Filling letters replace the N as they stand, case included: seven go in where the gap would
  // give two. At overlap 0 they are ignored. An overlap of 13 swallows the 5 letters of edge 16,
  // so nothing is added; a trim of 9 empties those 5 letters, and 3 - 9 = -6 still gives six N.
  for (const auto& c : cas) {
    BancScaffold b;
    const auto id = b.chemin(c.pas);
    // The bulge alone loses K letters at both ends, 7 - 3 - 3 = 1, while at the end of a longer
    // path the same edge loses just its overlap with the edge before.
    EXPECT_EQ(sc::ScaffoldSequenceMaker::make_sequence(b.g, rr::test::K, b.de(id)), c.attendu) << c.nom;
  }
}

TEST(ScaffoldSequence, Subseq) {
  // The range is half-open and its end is clamped to the text; a start at or beyond the end gives
  // an empty string.
  EXPECT_EQ(sc::subseq("ACGTAC", 2, 4), "GT");
  EXPECT_EQ(sc::subseq("ACGTAC", 2, 40), "GTAC");
  EXPECT_EQ(sc::subseq("ACGTAC", 4, 3), "");
  EXPECT_EQ(sc::subseq("ACGTAC", 6, 9), "");
}

TEST(ContigWriter, SortedNumberedAndShortOnesDropped) {
  BancScaffold b;
  b.chemin({{20, {}}});                                                // "C": shorter than K, no number
  b.chemin({{14, {}}});                                                // 8 letters
  const auto gap = b.chemin({{10, {}}, {14, BancSortie::trou(5)}});    // 18 letters, length 15
  const auto joint = b.chemin({{10, {}}, {12, BancSortie::trou(0)}});  // 13 letters
  // Numbers are given after the sort by length and the removal of texts shorter than K, so the
  // dropped path leaves no hole. The id still leads from a numbered entry back to its path.
  const auto infos = sc::ContigWriter::output_paths(b.g, rr::test::K, b.chemins);
  ASSERT_EQ(infos.size(), 3U);
  // The name states the 18 letters, but the coverage is averaged over the path length of 15. The
  // gap of 5 counts there with no coverage, which lowers the result.
  EXPECT_EQ(infos[0].name, "NODE_1_length_18_cov_1.133333");  // (2 x 5 + 1.4 x 5) / 15
  EXPECT_EQ(infos[0].id, gap);
  EXPECT_EQ(infos[1].name, "NODE_2_length_13_cov_3.000000");
  EXPECT_EQ(infos[1].id, joint);
  EXPECT_EQ(infos[2].name, "NODE_3_length_8_cov_1.400000");

  orvan::graphasm::output::EcrivainTexte w;
  sc::write_scaffolds(w, infos);
  EXPECT_EQ(w.texte(),
            ">NODE_1_length_18_cov_1.133333\nACGTTGCANNTTTGGGAA\n>NODE_2_length_13_cov_3.000000\nACGTTGCACCTAG\n"
            ">NODE_3_length_8_cov_1.400000\nTTTGGGAA\n");
}

TEST(ContigWriter, NameRoundsCoverageToSixDecimals) {
  EXPECT_EQ(sc::make_contig_id(3, 5120, 17.4021363), "NODE_3_length_5120_cov_17.402136");
  EXPECT_EQ(sc::make_contig_id(1, 1, 0.0), "NODE_1_length_1_cov_0.000000");
}

TEST(PathWriter, JoinedEdgesShareALine) {
  struct Cas {
    const char* nom;
    std::vector<std::pair<std::uint64_t, rr::Gap>> pas;
    const char* attendu;
  };
  // A comma needs both a shared vertex and a gap that is not positive; otherwise the line ends
  // with a semicolon. Thus 15 and 13 are split in spite of their gap of 0. An odd id is written as
  // the even id of its conjugate with a minus sign.
  const Cas cas[] = {
      {"adjacent", {{10, {}}, {12, BancSortie::trou(0)}}, "10+,12+"},
      {"adjacent, overlap", {{10, {}}, {12, BancSortie::trou(-2)}}, "10+,12+"},
      {"adjacent, positive gap", {{10, {}}, {12, BancSortie::trou(2)}}, "10+;\n12+"},
      {"not adjacent", {{10, {}}, {15, BancSortie::trou(5)}, {13, BancSortie::trou(0)}}, "10+;\n14-;\n12-"},
      {"other strand", {{13, {}}, {11, BancSortie::trou(0)}}, "12-,10-"},
  };
  for (const auto& c : cas) {
    BancScaffold b;
    const auto id = b.chemin(c.pas);
    EXPECT_EQ(sc::PathWriter::to_path_string(b.g, b.de(id)), c.attendu) << c.nom;
  }
  BancScaffold b;
  EXPECT_EQ(sc::PathWriter::to_path_string(b.g, rr::BidirectionalPath::new_with_id(rr::PathId{7})), "");
}

TEST(GfaPaths, JumpsOncePerPairInIdOrderThenOnePathLinePerScaffold) {
  BancScaffold b;
  const auto a = b.chemin({{10, {}}, {12, BancSortie::trou(2)}});  // adjacent with a gap: jump and ","
  const auto c = b.chemin({{15, {}}, {13, BancSortie::trou(0)}});  // not adjacent: jump and ";"
  const auto boucle = b.chemin({{40, {}}});
  const auto vide = b.chemin({{14, {}}});
  (void)b.chemins.pop_back(b.g, vide);
  // The order differs from that of the edge ids, and path a is listed twice, to show that jumps
  // are sorted and written once while the P lines follow this list. An unknown id and an emptied
  // path are skipped. Unlike in the edge lists above, a positive gap between adjacent edges keeps
  // the comma here and adds a jump.
  std::vector<sc::ScaffoldInfo> infos = {
      {"", "S_c", c, 0},       {"", "S_a", a, 0},           {"", "S_absent", rr::PathId{999999}, 0},
      {"", "S_vide", vide, 0}, {"", "S_boucle", boucle, 0}, {"", "S_a2", a, 0}};
  orvan::graphasm::output::EcrivainTexte w;
  sc::write_gfa_paths12(w, infos, b.chemins, b.g);
  EXPECT_EQ(w.texte(),
            "J\t10\t+\t12\t+\t*\tSC:i:1\n"
            "J\t14\t-\t12\t-\t*\tSC:i:1\n"
            "P\tS_c\t14-;12-\t*\n"
            "P\tS_a\t10+,12+\t*\n"
            "P\tS_boucle\t40+\t*\tTP:Z:circular\n"
            "P\tS_a2\t10+,12+\t*\n");
  orvan::graphasm::output::EcrivainTexte rien;
  // Jumps come from the listed scaffolds and not from the container: without infos nothing is
  // written, although the container still holds paths.
  sc::write_gfa_paths12(rien, {}, b.chemins, b.g);
  EXPECT_EQ(rien.texte(), "");
}

namespace {
// The id serves as a label that shows where an entry ended up after sorting.
sc::ScaffoldInfo entree(std::size_t longueur, double couverture, std::uint64_t etiquette) {
  return {std::string(longueur, 'A'), "", rr::PathId{etiquette}, couverture};
}
std::vector<std::uint64_t> etiquettes(const std::vector<sc::ScaffoldInfo>& v) {
  std::vector<std::uint64_t> r;
  for (const auto& s : v) r.push_back(s.id.id);
  return r;
}
}  // namespace

TEST(TriStdCpp, NearlyEqualCoveragesAreNotTransitive) {
  const double p = 1.0;
  double q = p;
  for (int i = 0; i < 3; ++i) q = std::nextafter(q, 2.0);
  double r = q;
  for (int i = 0; i < 3; ++i) r = std::nextafter(r, 2.0);
  // Neighbours are 3 steps apart and count as equal, but r is 6 steps above p and goes before it.
  // Insertion compares a new entry with the front first: q stays behind p, then r beats p and
  // moves to the front, giving 3, 1, 2. Comparing r with its neighbour q alone would have left 1,
  // 2, 3.
  std::vector<sc::ScaffoldInfo> v = {entree(10, p, 1), entree(10, q, 2), entree(10, r, 3)};
  rr::tri_std_cpp::tri(v, sc::avant);
  EXPECT_EQ(etiquettes(v), (std::vector<std::uint64_t>{3, 1, 2}));
}

// With exact ties only (a strict weak order), the steps are those of the standard library's
// introspective sort, whose tie order serves as the reference.
TEST(TriStdCpp, TieOrderOfThePartitionAndHeapSteps) {
  std::mt19937_64 alea(42);
  // The sizes surround 16, up to which insertion alone sorts the range; larger ones go through
  // partitioning first.
  for (std::size_t n : {2, 5, 16, 17, 18, 33, 100, 1000, 5000}) {
    std::vector<sc::ScaffoldInfo> v;
    for (std::size_t i = 0; i < n; ++i)
      v.push_back(entree(100 * (1 + alea() % 3), 1.0 + static_cast<double>(alea() % 3), i));
    // Three lengths and three coverages make at most nine distinct keys, so ties are certain from
    // 16 entries on. Both sorts must start from the same array for their tie orders to be
    // comparable.
    auto attendu = v;
    std::sort(attendu.begin(), attendu.end(), sc::avant);
    auto obtenu = v;
    rr::tri_std_cpp::tri(obtenu, sc::avant);
    EXPECT_EQ(etiquettes(obtenu), etiquettes(attendu)) << n;

    // Below the depth limit the range is heap-sorted.
    auto tas = v;
    std::make_heap(tas.begin(), tas.end(), sc::avant);
    std::sort_heap(tas.begin(), tas.end(), sc::avant);
    auto par_tas = v;
    auto comp = sc::avant;
    // A depth of 0 sends the range to the heap sort at once. The loop leaves ranges of 16 or fewer
    // untouched for the later insertion step, which is why they are not compared.
    rr::tri_std_cpp::detail::introsort_loop(par_tas, 0, static_cast<std::ptrdiff_t>(n), 0, comp);
    if (n > 16) {
      EXPECT_EQ(etiquettes(par_tas), etiquettes(tas)) << n;
    }
  }
}

TEST(TriStdCpp, UpToSixteenEntriesKeepContainerOrderOnTies) {
  std::vector<sc::ScaffoldInfo> v;
  for (std::uint64_t i = 0; i < 16; ++i) v.push_back(entree(i % 2 ? 5 : 9, 2.0, i));
  // Insertion is stable: the texts of 9 letters, at even labels, come first, and both groups keep
  // their order.
  rr::tri_std_cpp::tri(v, sc::avant);
  EXPECT_EQ(etiquettes(v), (std::vector<std::uint64_t>{0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15}));
}

// A long chain of nearly equal coverages after the first 16 entries: the last insertions must
// stop at the start of the array.
TEST(TriStdCpp, InsertionStopsAtTheFirstEntry) {
  std::vector<sc::ScaffoldInfo> v;
  double c = 1.0;
  for (std::uint64_t i = 0; i < 40; ++i) {
    v.push_back(entree(10, c, i));
    // Three steps make neighbours equal, while entries two places apart, at six steps, are
    // ordered.
    for (int j = 0; j < 3; ++j) c = std::nextafter(c, 0.0);
  }
  std::reverse(v.begin(), v.end());
  rr::tri_std_cpp::tri(v, sc::avant);
  ASSERT_EQ(v.size(), 40U);
  // Near equality is not transitive, so no order is expected here; the sorted labels just prove
  // that no entry was lost or duplicated.
  std::vector<std::uint64_t> e = etiquettes(v);
  std::sort(e.begin(), e.end());
  for (std::uint64_t i = 0; i < 40; ++i) EXPECT_EQ(e[i], i);
}
