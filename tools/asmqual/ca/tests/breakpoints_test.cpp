/*
 * Checks how the join between two neighbouring alignments of a contig is judged. The main decision
 * compares the distance on the reference with the distance on the contig, then lets scaffold gaps,
 * known structural variations, fragmented references and circular sequences excuse a mismatch.
 * Other tests cover trimming of contig bases shared by two alignments, where coordinates and
 * difference string must be cut together. Trimming changes the mappings in place, so those tests
 * build new ones for each case.
 */
#include "orvan/asmqual/ca/breakpoints.hpp"

#include <gtest/gtest.h>

#include "orvan/base/error.hpp"

namespace orvan::asmqual::ca {

namespace {

// Without cs the mapping carries no difference string, and shift_cigar then has nothing to cut and
// returns 0. Coordinates are inclusive, and s2 above e2 means the reverse strand.
Mapping aln(const std::string& ref, std::int64_t s1, std::int64_t e1, std::int64_t s2, std::int64_t e2,
            std::optional<std::string> cs = std::nullopt) {
  Mapping m;
  m.reference = ref;
  m.contig = "c";
  m.s1 = s1;
  m.e1 = e1;
  m.s2 = s2;
  m.e2 = e2;
  m.len1 = e1 - s1 + 1;
  m.len2 = std::max(s2, e2) - std::min(s2, e2) + 1;
  m.idy = 100;
  m.cs_tag = std::move(cs);
  return m;
}

}  // namespace

// Inconsistency is the reference gap less the contig gap, with its sign kept: 3000 - 0 for the
// first case, 0 - 2000 for the last, and 0 - (-20) = 20 where the contig positions overlap. The
// limit itself, 1000, is still not extensive.
TEST(Breakpoints, InconsistencyDecidesExtensiveMisassemblies) {
  const CaParams p;
  const RefLengths lengths{{"r", 100000}, {"q", 50000}};
  struct Case {
    const char* what;
    Mapping a1, a2;
    bool extensive;
    std::int64_t inconsistency, contig_distance, overlap;
  };
  // An inversion or a translocation is extensive whatever the distance: they show 10 and 0 here.
  // With both alignments reversed, the second lies before the first on the reference, ending at
  // 5000 where the first starts at 5001, which gives 0.
  const Case cases[] = {
      {"relocation of 3000", aln("r", 1, 1000, 1, 1000), aln("r", 4001, 5000, 1001, 2000), true, 3000, 0, 0},
      {"local gap of 150", aln("r", 1, 1000, 1, 1000), aln("r", 1151, 2150, 1001, 2000), false, 150, 0, 0},
      {"exactly the limit", aln("r", 1, 1000, 1, 1000), aln("r", 2001, 3000, 1001, 2000), false, 1000, 0, 0},
      {"inversion", aln("r", 1, 1000, 1, 1000), aln("r", 1011, 2010, 2000, 1001), true, 10, 0, 0},
      {"translocation", aln("r", 1, 1000, 1, 1000), aln("q", 1001, 2000, 1001, 2000), true, 0, 0, 0},
      {"both reverse", aln("r", 5001, 6000, 1000, 1), aln("r", 3801, 5000, 2200, 1001), false, 0, 0, 0},
      {"overlap on the contig", aln("r", 1, 1000, 1, 1000), aln("r", 1001, 2000, 981, 1980), false, 20, -20, 20},
      {"contig gap larger", aln("r", 1, 1000, 1, 1000), aln("r", 1001, 2000, 3001, 4000), true, -2000, 2000, 0},
  };
  for (const auto& c : cases) {
    auto [ext, aux] = is_misassembly(c.a1, c.a2, "", lengths, false, nullptr, false, false, p);
    EXPECT_EQ(ext, c.extensive) << c.what;
    EXPECT_EQ(aux.inconsistency, c.inconsistency) << c.what;
    EXPECT_EQ(aux.contig_distance, c.contig_distance) << c.what;
    EXPECT_EQ(aux.internal_overlap, c.overlap) << c.what;
    EXPECT_FALSE(aux.scaffold_gap || aux.structural_variation || aux.cyclic_wrap) << c.what;
  }
}

TEST(Breakpoints, ScaffoldGapsOfNs) {
  const CaParams p;
  const RefLengths lengths{{"r", 100000}};
  auto contig_with = [](const std::string& gap) { return std::string(1000, 'A') + gap + std::string(1000, 'C'); };
  struct Case {
    std::string gap;
    std::int64_t ref_gap;
    bool scaffold, extensive;
  };
  // Ten upper-case Ns in a row make a scaffold gap; nine and an "A" do not, nor do lower-case
  // letters. The fourth case has the Ns but is 15010 - 10 = 15000 off, too much to excuse. In the
  // last, the run sits among other bases and the inconsistency of 2000 would be extensive without
  // it.
  for (const Case& c :
       {Case{std::string(10, 'N'), 510, true, false}, Case{std::string(9, 'N') + "A", 510, false, false},
        Case{std::string(10, 'n'), 510, false, false}, Case{std::string(10, 'N'), 15010, false, true},
        Case{"AAA" + std::string(10, 'N') + "AA", 2015, true, false}}) {
    const std::string contig = contig_with(c.gap);
    const auto g = static_cast<std::int64_t>(c.gap.size());
    Mapping a1 = aln("r", 1, 1000, 1, 1000);
    // Leaves ref_gap bases free on the reference and g on the contig, so the inconsistency is
    // ref_gap - g.
    Mapping a2 = aln("r", 1001 + c.ref_gap, 2000 + c.ref_gap, 1001 + g, 2000 + g);
    auto [ext, aux] = is_misassembly(a1, a2, contig, lengths, false, nullptr, false, false, p);
    EXPECT_EQ(aux.scaffold_gap, c.scaffold) << c.gap << " " << c.ref_gap;
    EXPECT_EQ(ext, c.extensive) << c.gap << " " << c.ref_gap;
    const auto [ns, others] = count_ns_and_not_ns_between_aligns(contig, a1, a2);
    // Each base between the alignments lands in exactly one of the two counts.
    EXPECT_EQ(ns + others, g);
  }
  EXPECT_TRUE(is_gap_filled_ns("", aln("r", 1, 2, 1, 2), aln("r", 3, 4, 3, 4), 0));
  // Order against the strand: no scaffold gap even with the Ns.
  const std::string contig = contig_with(std::string(10, 'N'));
  // Both alignments are forward, yet the one that comes later on the contig lies earlier on the
  // reference.
  auto [ext, aux] = is_misassembly(aln("r", 5001, 6000, 1, 1000), aln("r", 1, 1000, 1011, 2010), contig, lengths, false,
                                   nullptr, false, false, p);
  EXPECT_FALSE(aux.scaffold_gap);
  EXPECT_TRUE(ext);
}

TEST(Breakpoints, OverlapTrimmingAndTheDifferenceString) {
  // align1 shorter: it loses its last 20 contig bases.
  Mapping a1 = aln("r", 1, 500, 1, 500, "cs:Z::500");
  // Contig positions 481 to 500 belong to both alignments, which makes the overlap 20.
  Mapping a2 = aln("r", 2001, 3000, 481, 1480, "cs:Z::1000");
  auto [removed, msg] = exclude_internal_overlaps(a1, a2, true, 0);
  // The count returned is what the first alignment lost, not the size of the overlap, which is why
  // the next case gives 0.
  EXPECT_EQ(removed, 20);
  EXPECT_EQ(
      *msg,
      "\t\t\tExcluding internal overlap of size 20 between Alignment 1 and 2: 1 500 | 1 500 | 500 500 --> 1 480 | "
      "1 480 | 480 480\n");
  EXPECT_EQ(a1.cs_tag, std::optional<std::string>("cs:Z::480"));
  // Equal lengths: align2 loses its start, and align1's count stays 0.
  Mapping b1 = aln("r", 1, 1000, 1, 1000, ":1000");
  Mapping b2 = aln("r", 5001, 6000, 1980, 981, ":1000");
  auto [removed2, msg2] = exclude_internal_overlaps(b1, b2, false, 3);
  EXPECT_EQ(removed2, 0);
  // The second alignment is reversed, so its lowest contig positions, 981 to 1000, lie at its
  // reference end: e2 rises to 1001 and e1 falls to 5980. With the flag false the message has no
  // leading sentence.
  EXPECT_EQ(*msg2, "5001 6000 | 1980 981 | 1000 1000 --> 5001 5980 | 1980 1001 | 980 980\n");
  // A rewritten tag gets the "cs:Z:" prefix even if the input had none.
  EXPECT_EQ(b2.cs_tag, std::optional<std::string>("cs:Z::980"));
  // No overlap: nothing.
  Mapping c1 = aln("r", 1, 10, 1, 10), c2 = aln("r", 11, 20, 11, 20);
  EXPECT_EQ(exclude_internal_overlaps(c1, c2, true, 0).second, std::nullopt);

  // The end cut keeps 11 of 22 contig bases: the 10-base match and the first inserted letter.
  Mapping ins = aln("r", 1, 20, 1, 22, ":10+ag:10");
  Mapping after = aln("r", 100, 200, 12, 112);
  after.len2 = 1000;  // longer, so the insertion alignment is the one trimmed
  auto [lost, m3] = exclude_internal_overlaps(ins, after, false, 0);
  EXPECT_EQ(lost, 11);
  EXPECT_EQ(ins.cs_tag, std::optional<std::string>("cs:Z::10+a"));
  // The kept inserted letter uses a contig base but no reference base, so e1 stays at 10 while e2
  // is 11.
  EXPECT_EQ(ins.e1, 10);
  EXPECT_EQ(ins.e2, 11);

  // Start cuts keep the last letters of a cut indel and count what they drop; a deletion spans
  // the contig positions from where it stands, though it consumes none of them.
  struct Cut {
    const char* cs;
    std::int64_t new_start;
    std::int64_t shift;
    const char* out;
  };
  // A dropped deletion letter counts -1 and a dropped inserted letter +1. With new start 13, the
  // first string loses ten matches, "aa" and two more matches, leaving "-ccg:8" and -2. In the
  // other string the insertion takes contig positions 12 and 13, so a start of 13 drops the "t"
  // and gives 1. Dropped matches count nothing.
  for (const Cut& c :
       {Cut{":10-aaccg:10", 11, 0, "cs:Z:-aaccg:10"}, Cut{":10-aaccg:10", 13, -2, "cs:Z:-ccg:8"},
        Cut{":5*ag:5+tc:5*gt:5", 12, 0, "cs:Z:+tc:5*gt:5"}, Cut{":5*ag:5+tc:5*gt:5", 13, 1, "cs:Z:+c:5*gt:5"},
        Cut{":5*ag:5+tc:5*gt:5", 6, 0, "cs:Z:*ag:5+tc:5*gt:5"}}) {
    Mapping m = aln("r", 1, 30, 1, 30, c.cs);
    EXPECT_EQ(shift_cigar(m, c.new_start, std::nullopt), c.shift) << c.cs << " " << c.new_start;
    EXPECT_EQ(m.cs_tag, std::optional<std::string>(c.out)) << c.cs << " " << c.new_start;
  }
  // A reverse alignment counts its contig positions down from s2.
  Mapping rev = aln("r", 1, 20, 20, 1, ":10*ac:9");
  // The string runs along the reference, so ":10" stands for contig positions 20 to 11 and "*ac"
  // for 10. A new end of 10 therefore cuts from the front of the string.
  EXPECT_EQ(shift_cigar(rev, std::nullopt, 10), 0);
  EXPECT_EQ(rev.cs_tag, std::optional<std::string>("cs:Z:*ac:9"));
  Mapping none = aln("r", 1, 5, 1, 5);
  EXPECT_EQ(shift_cigar(none, 2, std::nullopt), 0);
  Mapping bad = aln("r", 1, 5, 1, 5, ":99999999999999999999999");
  // The match length does not fit in 64 bits and has to raise an error instead of wrapping around.
  EXPECT_THROW(shift_cigar(bad, 2, std::nullopt), base::Error);
}

TEST(Breakpoints, BorderGapsAndFragmentedReferences) {
  const RefLengths lengths{{"r", 10000}, {"q", 8000}};
  Mapping end_of_r = aln("r", 9001, 9900, 1, 900);
  Mapping start_of_q = aln("q", 51, 1000, 901, 1850);
  // The first alignment stops 10000 - 9900 = 100 bases before the end of "r", and the second
  // starts 51 - 1 = 50 bases into "q".
  EXPECT_EQ(get_border_gaps(end_of_r, start_of_q, lengths), (std::pair<std::int64_t, std::int64_t>{100, 50}));
  Mapping rev_q = aln("q", 7001, 7950, 1850, 901);
  // On the reverse strand the contig enters "q" at its far end, so the gap is 8000 - 7950 = 50.
  EXPECT_EQ(get_border_gaps(end_of_r, rev_q, lengths).second, 50);
  CaParams p;
  EXPECT_FALSE(is_fragmented_ref_fake_translocation(end_of_r, start_of_q, lengths, p, true));
  p.fragmented_ref = true;
  EXPECT_TRUE(is_fragmented_ref_fake_translocation(end_of_r, start_of_q, lengths, p, true));
  p.combined_ref = true;
  // With combined_ref set, the last argument decides too: false rules out the excuse for the same
  // pair.
  EXPECT_FALSE(is_fragmented_ref_fake_translocation(end_of_r, start_of_q, lengths, p, false));
  EXPECT_FALSE(is_fragmented_ref_fake_translocation(end_of_r, aln("q", 501, 1000, 901, 1400), lengths, p, true));
  auto [ext, aux] = is_misassembly(end_of_r, start_of_q, "", lengths, false, nullptr, true, false, p);
  EXPECT_FALSE(ext);
  // The two border gaps together, 100 + 50, stand in for a distance between different sequences.
  EXPECT_EQ(aux.inconsistency, 150);
  EXPECT_THROW(get_border_gaps(end_of_r, aln("missing", 1, 10, 10, 1), lengths), base::Error);
}

TEST(Breakpoints, StructuralVariationsAndCircularReferences) {
  const CaParams p;
  const RefLengths lengths{{"r", 100000}};
  StructuralVariations sv;
  // The two entries form a chain: the first starts where a1 ends, its far side runs to 1200, the
  // next begins 100 bases later at 1300, and that one leads to 4950 to 5050, where a2 starts.
  // Neither entry alone links a1 to a2.
  sv.relocations.push_back({{"r", "AsmqualDEL", 990, 1010}, {"r", std::nullopt, 1100, 1200}});
  sv.relocations.push_back({{"r", std::nullopt, 1300, 1400}, {"r", std::nullopt, 4950, 5050}});
  Mapping a1 = aln("r", 1, 1000, 1, 1000), a2 = aln("r", 5001, 6000, 1001, 2000);
  EXPECT_TRUE(check_sv(a1, a2, 4000, sv, p));  // through the deletion's continuation
  auto [ext, aux] = is_misassembly(a1, a2, "", lengths, false, &sv, false, false, p);
  EXPECT_FALSE(ext);
  EXPECT_TRUE(aux.structural_variation);
  sv.relocations[1].first.start = 1600;  // more than 250 after the deletion's end: the chain breaks
  EXPECT_FALSE(check_sv(a1, a2, 4000, sv, p));
  StructuralVariations tr;
  tr.translocations.push_back({{"r", std::nullopt, 900, 1000}, {"q", std::nullopt, 1, 50}});
  // Both ends have to fit: a1 ends inside 900 to 1000 and the partner starts at 30, within 1 to
  // 50. The next line moves only the partner's start, to 300, and the match is lost.
  EXPECT_TRUE(check_sv(a1, aln("q", 30, 500, 1001, 1470), 0, tr, p));
  EXPECT_FALSE(check_sv(a1, aln("q", 300, 500, 1001, 1200), 0, tr, p));
  // A circular sequence: the join over the origin is no misassembly.
  Mapping tail = aln("r", 99001, 100000, 1, 1000), head = aln("r", 1, 1000, 1001, 2000);
  auto [ext2, aux2] = is_misassembly(tail, head, "", lengths, true, nullptr, false, false, p);
  EXPECT_FALSE(ext2);
  EXPECT_TRUE(aux2.cyclic_wrap);
  // Measured over the origin, position 100000 is directly followed by 1, so nothing is missing
  // between the two.
  EXPECT_EQ(aux2.inconsistency, 0);
  // The same pair on a linear sequence is a jump back over almost the whole reference.
  EXPECT_TRUE(is_misassembly(tail, head, "", lengths, false, nullptr, false, false, p).first);
}

}  // namespace orvan::asmqual::ca
