/*
 * Checks the quality helpers of the convert command directly, without reading any records:
 * conversion between encodings, parsing and printing of their names, and guessing from the bytes
 * seen. Expected values sit at the ends of each encoding's range, where clamping, rounding and
 * refusals show.
 */
#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/convert_cmd.hpp"

namespace orvan::molbench {
namespace {

using E = QualEncoding;

// Returns the refusal's text, or an empty string when the conversion succeeds.
std::string message(E from, E to, const std::string& q) {
  try {
    quality_convert(from, to, q, false);
  } catch (const base::Error& e) {
    return e.top();
  }
  return "";
}

TEST(Convert, QualityLines) {
  struct Case {
    E from, to;
    std::string in;
    bool force;
    std::string want;
  };
  // Quality 41, which becomes I (40) for Sanger just when force is set.
  const std::string j(1, 'J');
  // Between Solexa and Phred the fraction is cut off, not rounded: Phred 40 is about 39.9996 in
  // Solexa and becomes g (39), and Phred 10 is about 9.54 and becomes I (9). Illumina 1.5's B maps
  // to quality 0, while C keeps its 3.
  for (const Case& c :
       {Case{E::Illumina1p8, E::Sanger, "J", true, "I"}, Case{E::Illumina1p8, E::Sanger, "J", false, "J"},
        Case{E::Illumina1p5, E::Sanger, "BC", false, "!$"}, Case{E::Illumina1p3, E::Sanger, "@h", false, "!I"},
        Case{E::Sanger, E::Illumina1p3, "!I", false, "@h"}, Case{E::Solexa, E::Sanger, ";<@Jh", false, "\"\"$+I"},
        Case{E::Sanger, E::Solexa, "!\"#$+IJ", false, ";;>@Igh"}, Case{E::Sanger, E::Unknown, " !", false, " !"},
        Case{E::Sanger, E::Sanger, "#", false, "#"}})
    EXPECT_EQ(quality_convert(c.from, c.to, c.in, c.force), c.want) << c.in;
  // The colon stands for -6, one below Solexa's lowest value of -5; the space below is -1 in
  // Phred.
  EXPECT_EQ(message(E::Solexa, E::Sanger, ":"), "seq: invalid Solexa quality");
  EXPECT_EQ(message(E::Sanger, E::Solexa, " "), "seq: invalid Phred quality");
}

TEST(Convert, EncodingNamesAndGuesses) {
  EXPECT_EQ(parse_quality_encoding("SANGER"), E::Sanger);
  EXPECT_EQ(parse_quality_encoding(""), E::Unknown);
  EXPECT_EQ(parse_quality_encoding("Illumina-1.5+"), E::Illumina1p5);
  try {
    // Letter case is ignored in names, but a leading space is not trimmed.
    parse_quality_encoding(" sanger");
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(),
              "unsupported quality encoding:  sanger. available values: 'sanger', 'solexa', "
              "'illumina-1.3+', 'illumina-1.5+', 'illumina-1.8+'");
  }
  EXPECT_EQ(fmt_encodings({E::Sanger, E::Illumina1p8}), "[Sanger Illumina-1.8+]");
  struct Case {
    std::string qual;
    std::vector<E> want;
  };
  // The 2 is how many of the commonest bytes B must be among to point to Illumina 1.5 alone. In
  // BBBhhC it is the first; in hhhgggB it comes third after h and g, so all five encodings remain.
  // A byte outside every range leaves none.
  for (const Case& c :
       {Case{"!!:", {E::Sanger, E::Illumina1p8}}, Case{";;h", {E::Sanger, E::Solexa, E::Illumina1p8}},
        Case{"BBBhhC", {E::Illumina1p5}},
        Case{"hhhgggB", {E::Sanger, E::Solexa, E::Illumina1p3, E::Illumina1p5, E::Illumina1p8}}, Case{"h\x7f", {}},
        Case{"", {E::Sanger, E::Solexa, E::Illumina1p3, E::Illumina1p5, E::Illumina1p8}}})
    EXPECT_EQ(guess_quality_encoding(c.qual, 2), c.want) << c.qual;
  EXPECT_TRUE(b_enriched("BBhh", 1));  // equal counts: the smaller byte first
  EXPECT_FALSE(b_enriched("Bhh", 1));
  EXPECT_FALSE(b_enriched("BBB", 0));
}

}  // namespace
}  // namespace orvan::molbench
