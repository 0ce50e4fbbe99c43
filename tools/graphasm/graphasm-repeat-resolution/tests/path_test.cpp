/*
 * Checks the path types from the bottom up: the gap between two edges, the plain edge run, the
 * directed path with its lengths and cycle mark, and the container that holds each path with its
 * conjugate. Pushes and pops through the container change both members at once and return notices
 * of what changed, one per member. The raw calls touch a single member, which the last test uses
 * to unbalance a pair on purpose. Repeated mirror checks compare the two members after changes,
 * including after each step of a random sequence.
 */
#include "orvan/graphasm/repeat_resolution/path.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "atelier.hpp"
#include "orvan/graphasm/repeat_resolution/gap.hpp"
#include "orvan/graphasm/repeat_resolution/path_container.hpp"

namespace rr = orvan::graphasm::repeat_resolution;
using rr::BidirectionalPath;
using rr::Gap;
using rr::NotificationKind;
using rr::PathContainer;
using rr::PathId;
using rr::SimpleBidirectionalPath;
using rr::test::Atelier;

namespace {
Gap gap_de(std::int32_t d, std::uint32_t prev, std::uint32_t cur, bool final, std::optional<std::string> seq) {
  Gap g = Gap::with_is_final(d, final);
  g.trash = {prev, cur};
  g.seq = std::move(seq);
  return g;
}
}  // namespace

TEST(GapModel, ConjugateAndComparison) {
  struct Cas {
    std::optional<std::string> seq, attendue;
  };
  // The sequence is reversed and complemented with its case kept, and N stays N: ACgn read
  // backwards is n, g, C, A, giving ncGT. An absent sequence stays absent and an empty one stays
  // empty.
  for (const Cas& c :
       {Cas{std::nullopt, std::nullopt}, Cas{"", ""}, Cas{"ACGTNacgtn", "nacgtNACGT"}, Cas{"ACgn", "ncGT"}}) {
    const Gap g = gap_de(-4, 3, 5, false, c.seq);
    const Gap r = g.conjugate();
    EXPECT_EQ(r.seq, c.attendue);
    EXPECT_EQ(r.gap, -4);
    EXPECT_FALSE(r.is_final);
    // The letters trimmed on each side change places along with the direction, while the distance
    // and the settled flag do not.
    EXPECT_EQ(r.trash.previous, 5u);
    EXPECT_EQ(r.trash.current, 3u);
  }
  const Gap nu;
  EXPECT_TRUE(nu.is_bare());
  EXPECT_FALSE(nu.seq.has_value());
  EXPECT_EQ(nu.texte(), "[0, 0, 0], final: 1");
  // Sequences take no part in comparisons; every other field does.
  EXPECT_EQ(gap_de(5, 1, 2, true, "AC"), gap_de(5, 1, 2, true, std::nullopt));
  EXPECT_NE(gap_de(5, 1, 2, true, "AC"), gap_de(5, 1, 2, false, "AC"));
  EXPECT_NE(gap_de(5, 1, 2, true, "AC"), gap_de(5, 2, 1, true, "AC"));
  // The overlap is K minus the gap, 55 + 7 = 62; taking off the trimmed 2 and 3 letters leaves 57.
  EXPECT_EQ(gap_de(-7, 2, 3, true, std::nullopt).overlap(55), 62);
  EXPECT_EQ(gap_de(-7, 2, 3, true, std::nullopt).overlap_after_trim(55), 57);
  EXPECT_DEATH(rr::reverse_complement("ACXG"), "Invalid nucleotide: X");
}

TEST(SimplePath, SubPathFindAll) {
  Atelier a;
  const auto e = a.chaine({10, 20, 30, 40});
  SimpleBidirectionalPath s;
  s.push_back(e[0], Gap());
  s.push_back(e[1], gap_de(5, 1, 2, false, "ACG"));
  s.push_back(e[2], Gap(-3));
  s.push_back(e[1], Gap(7));
  // Nothing comes before the first edge of the cut-out part, so its junction is reset to a bare
  // one and loses distance and sequence. The junctions after it are kept.
  const auto sub = s.sub_path(1, 3);
  ASSERT_EQ(sub.size(), 2u);
  EXPECT_EQ(sub.at(0), e[1]);
  EXPECT_TRUE(sub.gap_at(0).is_bare());
  EXPECT_FALSE(sub.gap_at(0).seq.has_value());
  EXPECT_EQ(sub.at(1), e[2]);
  EXPECT_EQ(sub.gap_at(1).gap, -3);
  EXPECT_TRUE(s.sub_path(2, 2).is_empty());
  EXPECT_EQ(s.find_all(e[1]), (std::vector<std::size_t>{1, 3}));
  EXPECT_TRUE(s.find_all(e[3]).empty());
  // EXPECT_DEATH runs the call in a child process, so s is still intact for the next check. Both
  // reversed bounds and an end past the size stop the program, whereas the equal bounds above are
  // a valid empty range.
  EXPECT_DEATH(s.sub_path(3, 2), "SubPath hors bornes");
  EXPECT_DEATH(s.sub_path(0, 5), "SubPath hors bornes");
  EXPECT_DEATH(SimpleBidirectionalPath().find_all(e[0]), "FindAll exige start < Size\\(\\)");
  SimpleBidirectionalPath vide;
  // The first edge has no predecessor, so a path can only be started with a bare gap.
  EXPECT_DEATH(vide.push_back(e[0], Gap(1)), "PushBack sur un chemin vide exige un Gap\\(\\) nu");
}

TEST(BidirectionalPath, LengthsWithNegativeGapsAndFullCopies) {
  Atelier a;
  const auto e = a.chaine({100, 80, 5});
  PathContainer c;
  const PathId id = c.create_from_edge(a.g, e[0]);
  c.push_back(a.g, id, e[1], Gap(-20));
  const BidirectionalPath& p = *c.get_by_id(id);
  // 100 - 20 + 80 = 160. length_at(i) measures from the start of edge i to the end of the path, so
  // the overlap before edge 1 no longer counts in its 80.
  EXPECT_EQ(p.length(), 160u);
  EXPECT_EQ(p.length_at(0), 160u);
  EXPECT_EQ(p.length_at(1), 80u);
  rr::test::verifier_conjugues(a.g, p, *c.get_conjugate(id));

  // A simple run with junction sequences keeps them in clones and sub-paths.
  SimpleBidirectionalPath s;
  // The numbers are those of a bare gap, so the push is accepted although a sequence comes with
  // it; the path built from the run drops that sequence.
  s.push_back(e[0], gap_de(0, 0, 0, true, "TT"));
  s.push_back(e[1], gap_de(12, 2, 1, false, "ACG"));
  s.push_back(e[2], Gap(-2));
  const PathId n = PathId::next();
  const auto q = BidirectionalPath::create_from_simple_with_id(a.g, s, n);
  EXPECT_EQ(q.id(), n);
  EXPECT_FALSE(q.gap_at(0).seq.has_value());
  EXPECT_EQ(q.length(), 100u + 12 + 80 - 2 + 5);
  rr::test::verifier_longueurs(a.g, q);
  EXPECT_FALSE(q.is_cycle());
  EXPECT_FLOAT_EQ(q.weight(), 1.0F);
  const auto copie = q.clone_of();
  // A clone gets a fresh, higher id and no link to a conjugate, while edges, lengths and junction
  // sequences are carried over.
  EXPECT_GT(copie.id(), n);
  EXPECT_FALSE(copie.conj());
  EXPECT_EQ(rr::test::aretes(copie), rr::test::aretes(q));
  EXPECT_EQ(copie.gap_at(1).seq, "ACG");
  EXPECT_EQ(copie.length(), q.length());
  const auto sp = q.sub_path(a.g, 1, 3);
  EXPECT_EQ(rr::test::aretes(sp), (std::vector<EdgeId>{e[1], e[2]}));
  EXPECT_EQ(sp.length(), 80u - 2 + 5);
  EXPECT_TRUE(q.sub_path(a.g, 2, 2).is_empty());
  const auto cj = q.clone_conjugate_with_id(a.g, PathId::next());
  rr::test::verifier_conjugues(a.g, q, cj);
  // The junction before edge 1 comes to lie before the last of the three mirrored edges, with ACG
  // turned into CGT.
  EXPECT_EQ(cj.gap_at(2).seq, "CGT");
  const auto vide = BidirectionalPath::new_with_id(PathId::next()).clone_conjugate(a.g);
  EXPECT_TRUE(vide.is_empty());
  EXPECT_EQ(vide.cycle_overlapping(), -1);
}

TEST(BidirectionalPath, OutOfBoundsStops) {
  Atelier a;
  const auto e = a.chaine({10});
  const auto vide = BidirectionalPath::new_with_id(PathId::next());
  // An empty path may be measured but has no edge to hand out, so the accessors below stop the
  // program.
  EXPECT_EQ(vide.length(), 0u);
  EXPECT_DEATH(vide.front(), "Out of bounds access");
  EXPECT_DEATH(vide.back(), "Out of bounds access");
  EXPECT_DEATH(vide.at(0), "Out of bounds access");
  const auto un = BidirectionalPath::create_from_edge_with_id(a.g, e[0], PathId::next());
  EXPECT_EQ(un.length(), 10u);
  EXPECT_DEATH(un.gap_at(1), "Out of bounds access");
  EXPECT_DEATH(un.length_at(1), "Out of bounds access");
}

TEST(BidirectionalPath, FindFirstPath) {
  Atelier a;
  const auto e = a.chaine({1, 2, 3, 4});
  SimpleBidirectionalPath s;
  // The path carries gaps of 9 and the patterns bare ones, so a match depends on the edges alone.
  for (EdgeId x : {e[0], e[1], e[2], e[1], e[2]}) s.push_back(x, s.is_empty() ? Gap() : Gap(9));
  const auto p = BidirectionalPath::create_from_simple_with_id(a.g, s, PathId::next());
  struct Cas {
    std::vector<EdgeId> motif;
    std::int32_t attendu;
  };
  // The empty pattern matches at 0. {e1, e2} occurs at 1 and 3 and the first place wins; a pattern
  // longer than the path is not found.
  for (const Cas& c : {Cas{{}, 0}, Cas{{e[1], e[2]}, 1}, Cas{{e[2], e[1], e[2]}, 2}, Cas{{e[3]}, -1},
                       Cas{{e[0], e[1], e[2], e[1], e[2], e[3]}, -1}, Cas{{e[2], e[0]}, -1}}) {
    SimpleBidirectionalPath m;
    for (EdgeId x : c.motif) m.push_back(x, Gap());
    EXPECT_EQ(p.find_first_path(m), c.attendu);
  }
  EXPECT_EQ(p.find_first(e[2]), 2u);
  EXPECT_FALSE(p.find_first(e[3]));
}

TEST(BidirectionalPath, CycleMarking) {
  Atelier a;
  const auto e = a.chaine({5, 6, 7});
  // e0 e1 e2 e0 e1, the repeated junctions equal up to their sequences.
  const std::vector<std::pair<EdgeId, Gap>> corps{{e[0], Gap()},
                                                  {e[1], gap_de(4, 0, 0, true, "AA")},
                                                  {e[2], Gap(2)},
                                                  {e[0], Gap()},
                                                  {e[1], gap_de(4, 0, 0, true, "CC")}};
  struct Cas {
    std::int32_t k;
    std::int32_t attendu;
  };
  // k equal to the edge count compares every position with itself and marks the path.
  for (const Cas& c : {Cas{2, 2}, Cas{0, 0}, Cas{5, 5}, Cas{6, -1}, Cas{1, -1}, Cas{3, -1}}) {
    PathContainer pc;
    const PathId id = pc.create_from_edge(a.g, corps[0].first);
    for (std::size_t i = 1; i < corps.size(); ++i) pc.push_back(a.g, id, corps[i].first, corps[i].second);
    pc.get_mut_by_id(id)->set_cycle_overlapping(c.k);
    EXPECT_EQ(pc.get_by_id(id)->cycle_overlapping(), c.attendu) << "k " << c.k;
  }
  // A differing settled flag between the repeated junctions keeps the path unmarked.
  PathContainer pc;
  const PathId id = pc.create_from_edge(a.g, e[0]);
  // The edges do repeat here and both e1 junctions are 4 long, but one is open and the other
  // final.
  pc.push_back(a.g, id, e[1], Gap::with_is_final(4, false));
  pc.push_back(a.g, id, e[0], Gap(1));
  pc.push_back(a.g, id, e[1], Gap(4));
  pc.get_mut_by_id(id)->set_cycle_overlapping(2);
  EXPECT_FALSE(pc.get_by_id(id)->is_cycle());
}

TEST(PathContainer, CyclesMoveOnBothMembers) {
  Atelier a;
  const auto e = a.chaine({5, 6});
  PathContainer pc;
  const PathId id = pc.create_from_edge(a.g, e[0]);
  const PathId cid = *pc.get_by_id(id)->conj();
  pc.push_back(a.g, id, e[1], Gap());
  pc.push_back(a.g, id, e[0], Gap());
  pc.get_mut_by_id(id)->set_cycle_overlapping(1);
  ASSERT_EQ(pc.get_by_id(id)->cycle_overlapping(), 1);
  // The conjugate reads conj(e0) conj(e1) conj(e0), so it closes on one edge as well and is marked
  // through its own id.
  pc.get_mut_by_id(cid)->set_cycle_overlapping(1);
  ASSERT_EQ(pc.get_by_id(cid)->cycle_overlapping(), 1);
  // Following the cycle: the next edge must be e1, on the conjugate conj(e1) at the front.
  pc.push_back(a.g, id, e[1], Gap());
  EXPECT_EQ(pc.get_by_id(id)->cycle_overlapping(), 2);
  rr::test::verifier_conjugues(a.g, *pc.get_by_id(id), *pc.get_by_id(cid));
  // With an overlap of 2 the edge expected next is the one at index 2, e0, so a second e1 is
  // refused.
  EXPECT_DEATH(pc.push_back(a.g, id, e[1], Gap()), "PushBack dans un cycle doit reprendre l'arete attendue");
  // Each pop shortens the overlap by one. It goes from 2 to 0, which still marks a closed cycle,
  // and the third pop opens the cycle and gives -1 on both members.
  pc.pop_back(a.g, id);
  pc.pop_back(a.g, id);
  EXPECT_EQ(pc.get_by_id(id)->cycle_overlapping(), 0);
  pc.pop_back(a.g, id);
  EXPECT_EQ(pc.get_by_id(id)->cycle_overlapping(), -1);
  EXPECT_EQ(pc.get_by_id(cid)->cycle_overlapping(), -1);
  rr::test::verifier_conjugues(a.g, *pc.get_by_id(id), *pc.get_by_id(cid));
}

TEST(PathContainer, NoticesOfPairChanges) {
  Atelier a;
  const auto e = a.chaine({10, 20, 30});
  PathContainer pc;
  const PathId id = pc.create_from_edge(a.g, e[0]);
  // The reference is kept through the pushes and pops below and always shows the current
  // conjugate.
  const BidirectionalPath& c = *pc.get_conjugate(id);
  EXPECT_EQ(c.id().id, id.id + 1);
  EXPECT_EQ(*c.conj(), id);
  EXPECT_EQ(*pc.get_by_id(id)->conj(), c.id());
  EXPECT_EQ(pc.get_by_id(c.id()), &c);

  const Gap g = gap_de(6, 1, 2, false, "AAC");
  const auto n = pc.push_back(a.g, id, e[1], g);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].kind, NotificationKind::PushBack);
  EXPECT_EQ(n[0].path, id);
  EXPECT_EQ(n[0].edge, e[1]);
  EXPECT_EQ(n[0].gap->seq, "AAC");
  EXPECT_EQ(n[1].kind, NotificationKind::PushFront);
  EXPECT_EQ(n[1].path, c.id());
  EXPECT_EQ(n[1].edge, a.conj(e[1]));
  // Gap comparison leaves sequences out, so the mirrored sequence is checked separately on the
  // next line.
  EXPECT_EQ(*n[1].gap, g.conjugate());
  EXPECT_EQ(n[1].gap->seq, "GTT");
  // The conjugate: conj(e1) then conj(e0), the junction mirrored onto its second edge.
  EXPECT_EQ(rr::test::aretes(c), (std::vector<EdgeId>{a.conj(e[1]), a.conj(e[0])}));
  EXPECT_EQ(c.length(), 10u + 6 + 20);
  rr::test::verifier_conjugues(a.g, *pc.get_by_id(id), c);

  const auto p = pc.pop_back(a.g, id);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].kind, NotificationKind::PopBack);
  EXPECT_EQ(p[0].edge, e[1]);
  EXPECT_FALSE(p[0].gap);
  EXPECT_EQ(p[1].kind, NotificationKind::PopFront);
  EXPECT_EQ(p[1].edge, a.conj(e[1]));
  // An unknown id is not an error: nothing changes and no notice comes back.
  EXPECT_TRUE(pc.push_back(a.g, PathId{id.id + 1000000}, e[1], Gap()).empty());
  EXPECT_TRUE(pc.pop_back(a.g, PathId{id.id + 1000000}).empty());

  // push_back_path: nothing for an empty source; the first edge with the given gap, then the
  // source's own junctions.
  const auto vide = BidirectionalPath::new_with_id(PathId::next());
  EXPECT_TRUE(pc.push_back_path(a.g, id, vide, Gap(4)).empty());
  SimpleBidirectionalPath s;
  s.push_back(e[1], Gap());
  s.push_back(e[2], Gap(-5));
  const auto source = BidirectionalPath::create_from_simple_with_id(a.g, s, PathId::next());
  // Two edges are appended and each gives one notice per member, four in all. The gap of 8 takes
  // the place of the source's bare first junction.
  EXPECT_EQ(pc.push_back_path(a.g, id, source, Gap(8)).size(), 4u);
  const BidirectionalPath& q = *pc.get_by_id(id);
  EXPECT_EQ(rr::test::aretes(q), (std::vector<EdgeId>{e[0], e[1], e[2]}));
  EXPECT_EQ(q.gap_at(1).gap, 8);
  EXPECT_EQ(q.gap_at(2).gap, -5);
  rr::test::verifier_conjugues(a.g, q, c);

  const auto vidage = pc.clear_path(a.g, id);
  // Three edges times two members. The pair itself stays in the container, empty, until it is
  // filtered out.
  EXPECT_EQ(vidage.size(), 6u);
  EXPECT_TRUE(pc.get_by_id(id)->is_empty());
  EXPECT_TRUE(c.is_empty());
  EXPECT_TRUE(pc.pop_back(a.g, id).empty());
}

TEST(PathContainer, SelfConjugateEdgeMakesTwoPaths) {
  Atelier a;
  const VertexId v = a.sommet();
  // ACGT is its own reverse complement: with K = 3 an edge of length 1 onto the conjugate vertex.
  const EdgeId e = a.g.hidden_add_edge_pair(
      v, a.g.conjugate_vertex(v),
      orvan::graphasm::core_graph::TE{orvan::graphasm::core_types::Sequence::depuis_texte("ACGT"), 0, 0});
  ASSERT_EQ(a.conj(e), e);
  PathContainer pc;
  const PathId id = pc.create_from_edge(a.g, e);
  // Both members hold the same edge, so the edge alone cannot tell them apart; their ids must.
  const auto& paire = pc.get(0);
  EXPECT_NE(paire.path.id(), paire.conjugate_path.id());
  EXPECT_EQ(rr::test::aretes(paire.path), std::vector<EdgeId>{e});
  EXPECT_EQ(rr::test::aretes(paire.conjugate_path), std::vector<EdgeId>{e});
  // The lookup returns the stored member itself, not a copy.
  EXPECT_EQ(pc.get_by_id(id), &paire.path);
}

// Random pushes and pops keep every pair mirrored and its lengths exact.
TEST(PathContainer, RandomChangesKeepPairsMirrored) {
  Atelier a;
  const auto e = a.chaine({3, 50, 7, 120, 1, 64});
  std::mt19937 alea(7);
  PathContainer pc;
  std::vector<PathId> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(pc.create_from_edge(a.g, e[i]));
  const char* seqs[] = {"", "A", "ACGTN", "ttgca"};
  for (int pas = 0; pas < 400; ++pas) {
    const PathId id = ids[alea() % ids.size()];
    const BidirectionalPath& p = *pc.get_by_id(id);
    if (alea() % 3 == 0) {
      pc.pop_back(a.g, id);
    } else {
      Gap g;
      // An empty path accepts nothing but a bare gap, so random junctions are drawn only when an
      // edge is already there.
      if (!p.is_empty()) {
        // The cast comes before the subtraction because alea() is unsigned; distances then run
        // from -30 to 29.
        g = gap_de(static_cast<std::int32_t>(alea() % 60) - 30, alea() % 4, alea() % 4, alea() % 2 == 0,
                   alea() % 2 ? std::optional<std::string>(seqs[alea() % 4]) : std::nullopt);
      }
      pc.push_back(a.g, id, e[alea() % e.size()], g);
    }
    // All pairs are checked after each step, so a change that leaks into another pair is caught as
    // well.
    for (const auto& paire : pc) rr::test::verifier_conjugues(a.g, paire.path, paire.conjugate_path);
  }
}

TEST(PathContainer, SortByLengthAndFilter) {
  Atelier a;
  // Ids ascend in creation order: x < y < z.
  const auto e = a.chaine({500, 900, 500, 10});
  const EdgeId x = e[0], y = e[1], z = e[2];
  // z goes in before x although both are 500 long, so neither insertion order nor path ids can
  // explain a result that puts x first.
  auto remplir = [&](PathContainer& pc) {
    pc.create_from_edge(a.g, z);
    pc.create_from_edge(a.g, y);
    pc.create_from_edge(a.g, x);
    const PathId vide = pc.create_from_edge(a.g, e[3]);
    pc.clear_path(a.g, vide);
  };
  auto fronts = [](const PathContainer& pc) {
    std::vector<std::uint64_t> r;
    // 0 stands for an empty path, which has no front edge to read.
    for (const auto& p : pc) r.push_back(p.path.is_empty() ? 0 : p.path.front().id);
    return r;
  };
  PathContainer pc;
  remplir(pc);
  pc.sort_by_length(true);
  EXPECT_EQ(fronts(pc), (std::vector<std::uint64_t>{y.id, x.id, z.id, 0}));
  PathContainer pc2;
  remplir(pc2);
  pc2.sort_by_length(false);
  // Reversing the order by length does not reverse ties: x still comes before z.
  EXPECT_EQ(fronts(pc2), (std::vector<std::uint64_t>{0, x.id, z.id, y.id}));
  // The id has to be read before filtering; afterwards neither the pair nor the lookup of its
  // conjugate remains.
  const PathId perdu = pc2.get(0).conjugate_path.id();
  pc2.filter_empty_paths();
  EXPECT_EQ(fronts(pc2), (std::vector<std::uint64_t>{x.id, z.id, y.id}));
  EXPECT_EQ(pc2.get_by_id(perdu), nullptr);

  // A pair whose conjugate alone is empty is kept; the opposite pair stops the program.
  PathContainer pc3;
  const PathId id = pc3.create_from_edge(a.g, x);
  // The raw calls skip the mirroring, which is how the two members can be made to disagree.
  pc3.get_mut_by_id(*pc3.get_by_id(id)->conj())->pop_front_raw();
  pc3.filter_empty_paths();
  EXPECT_EQ(pc3.size(), 1u);
  pc3.get_mut_by_id(id)->pop_back_raw(a.g);
  pc3.get_mut_by_id(*pc3.get_by_id(id)->conj())->push_front_raw(a.g, a.conj(x), Gap());
  EXPECT_DEATH(pc3.filter_empty_paths(), "le filtre doit retenir les deux membres de la paire ou aucun");

  const rr::PathPolisher pol(1234, 55);
  ASSERT_EQ(pol.gap_closers.size(), 1u);
  // The smallest gap is K + 10, here 55 + 10 = 65, and the first argument is passed on as the
  // longest walk allowed.
  EXPECT_EQ(pol.gap_closers[0].min_gap, 65);
  EXPECT_EQ(pol.gap_closers[0].max_path_len, 1234u);
}
