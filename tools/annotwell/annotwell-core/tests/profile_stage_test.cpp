// A profile stage of the cascade run for real: a small pressed library of random protein
// profiles made here, and a CDS whose protein carries a sequence drawn from one of them.
#include <gtest/gtest.h>

#include <random>

#include "helpers.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/profile/hmm.hpp"
#include "orvan/profile/pressed.hpp"

namespace orvan::annotwell {
namespace {

// Makes a valid profile of m positions from a seed. Each emission and transition row is scaled to
// sum to 1, since they are read as probabilities, both when a protein is drawn and when the
// profile is scanned.
profile::Hmm random_protein_profile(int m, std::uint32_t seed) {
  using namespace profile;
  std::mt19937 rng(seed);
  // The lower bound keeps each draw above zero, so no row sums to zero and the division in
  // normalise is well defined. The generator's output is fixed by the standard but this
  // distribution's is not, so numbers can differ between standard libraries.
  std::uniform_real_distribution<float> u(0.05f, 1.0f);
  Hmm h(m, Alphabet::amino());
  const int K = h.K();
  auto normalise = [](float* p, int n) {
    float s = 0;
    for (int i = 0; i < n; ++i) s += p[i];
    for (int i = 0; i < n; ++i) p[i] /= s;
  };
  for (int k = 0; k <= m; ++k) {
    // Position 0 has insert emissions and transitions but no match state, so its match row is left
    // alone.
    if (k > 0) {
      // The product of three draws is skewed towards small values, which leaves a few residues
      // dominant at each position. A protein drawn from the profile then stands out from one drawn
      // from another.
      for (auto& p : h.match(k)) p = u(rng) * u(rng) * u(rng);
      normalise(h.match(k).data(), K);
    }
    for (auto& p : h.insert(k)) p = u(rng);
    normalise(h.insert(k).data(), K);
    auto& t = h.transitions[k];
    // Staying in the match states is made by far the likeliest: with average draws the weights are
    // 2.1 against 0.105 and 0.105, or about 0.91 after scaling.
    t[kMM] = 4 * u(rng);
    t[kMI] = 0.2f * u(rng);
    t[kMD] = 0.2f * u(rng);
    // Relies on the three transitions out of a match lying next to each other in the array,
    // starting at kMM; the two pairs below rely on the same.
    normalise(&t[kMM], 3);
    t[kIM] = u(rng);
    t[kII] = u(rng);
    normalise(&t[kIM], 2);
    t[kDM] = u(rng);
    t[kDD] = u(rng);
    normalise(&t[kDM], 2);
  }
  // No delete state follows the last position, so that path gets probability 0 and its share goes
  // to the match transition, which keeps the row at 1. The delete row is closed in the same way.
  h.transitions[m][kMD] = 0;
  h.transitions[m][kMM] = 1 - h.transitions[m][kMI];
  h.transitions[m][kDM] = 1;
  h.transitions[m][kDD] = 0;
  // The statistics are set by hand and not fitted to the random emissions, so they are the same
  // for each profile made here.
  h.stats = {-9.0f, 0.69f, -10.0f, 0.69f, -4.0f, 0.69f};
  h.composition = NullModel::amino().frequencies;
  // Gives profiles made from different seeds different checksums.
  h.checksum = seed;
  return h;
}

// Writes the pressed files of `models` under `stem` (and an empty text file at `stem`).
void press(const std::string& stem, const std::vector<profile::Hmm>& models) {
  // The folder has to exist before the files below can be written into it.
  std::filesystem::create_directories(std::filesystem::path(stem).parent_path());
  std::string p3m, p3i;
  profile::SsiIndex index;
  index.add_file(stem + ".p3m");
  for (const auto& h : models) {
    // The offset is the length of the data so far, so the entry must be added before its model is
    // appended: the first gets 0, the second the size of the first. Swapping these two lines would
    // make each name point at the end of its model.
    index.primary.push_back({h.name, 0, p3m.size(), 0, 0});
    profile::write_pressed_model(p3m, h);
  }
  index.write(p3i);
  base::write_file_atomic(stem + ".p3m", p3m);
  base::write_file_atomic(stem + ".p3i", p3i);
  // This file and the .p3p file hold just four bytes and no model data. They have to exist all the
  // same: a library without its .p3f is refused, as the last test here shows.
  base::write_file_atomic(stem + ".p3f", std::string("\xf3\xe6\xe6\xb3", 4));
  base::write_file_atomic(stem + ".p3p", std::string("\xf3\xf0\xe6\xb3", 4));
  test::write(stem, "");
}

// A protein drawn from the match states of `f`, coded with one codon per residue and a stop.
std::string drawn_coding(const profile::Hmm& f, std::uint32_t seed) {
  std::mt19937 rng(seed);
  // The leading M is added to the drawn residues so that the coding sequence opens with ATG.
  std::string protein = "M";
  for (int k = 1; k <= f.m; ++k) {
    // The drawn index is a position in the alphabet, so it can be used on the symbol string
    // directly.
    std::discrete_distribution<int> pick(f.match(k).begin(), f.match(k).end());
    protein += f.alphabet.symbols[static_cast<std::size_t>(pick(rng))];
  }
  const std::map<char, std::string> codon = {{'A', "GCT"}, {'R', "CGT"}, {'N', "AAC"}, {'D', "GAT"}, {'C', "TGC"},
                                             {'Q', "CAG"}, {'E', "GAA"}, {'G', "GGT"}, {'H', "CAC"}, {'I', "ATC"},
                                             {'L', "CTG"}, {'K', "AAA"}, {'M', "ATG"}, {'F', "TTC"}, {'P', "CCG"},
                                             {'S', "TCT"}, {'T', "ACC"}, {'W', "TGG"}, {'Y', "TAC"}, {'V', "GTT"}};
  std::string coding;
  // The table covers the 20 standard residues; at() throws on any other letter instead of leaving
  // a codon out. For a profile of 180 positions the result has 181 * 3 + 3 = 546 bases.
  for (char a : protein) coding += codon.at(a);
  return coding + "TAA";
}

// Runs the path from files on disk to qualifiers: the library is found in the database folder, the
// protein is scanned against three families, and the best model's description is split into
// product, EC number and gene.
TEST(ProfileStage, PressedLibraryNamesTheProtein) {
  test::Scratch s;
  std::vector<profile::Hmm> models;
  for (int i = 0; i < 3; ++i) {
    // The families have 200, 210 and 220 positions and seeds of their own, so they are unrelated
    // to each other.
    models.push_back(random_protein_profile(200 + 10 * i, 200 + i));
    models.back().name = "fam" + std::to_string(i);
    models.back().accession = "TST0000" + std::to_string(i);
    // Family 1 packs EC number, gene and product into one description joined by "~~~". The product
    // also carries an EC number in brackets, a different one, so the test can tell which of the
    // two is used.
    models.back().description =
        i == 1 ? "1.2.3.4~~~abcD~~~Sugar transporter (EC 3.6.3.17) subunit" : "family " + std::to_string(i);
  }
  const std::string stem = (s / "hmm/Test.hmm").string();
  std::filesystem::create_directories(s / "hmm");
  std::string p3m, p3i;
  profile::SsiIndex index;
  index.add_file(stem + ".p3m");
  for (const auto& h : models) {
    // As in press above, the offset is taken before the model is appended.
    index.primary.push_back({h.name, 0, p3m.size(), 0, 0});
    profile::write_pressed_model(p3m, h);
  }
  index.write(p3i);
  base::write_file_atomic(stem + ".p3m", p3m);
  base::write_file_atomic(stem + ".p3i", p3i);
  base::write_file_atomic(stem + ".p3f", std::string("\xf3\xe6\xe6\xb3", 4));
  base::write_file_atomic(stem + ".p3p", std::string("\xf3\xf0\xe6\xb3", 4));
  test::write(stem, "");

  // A protein drawn from family 1, coded with one codon per residue.
  std::mt19937 rng(9);
  const profile::Hmm& f = models[1];
  std::string protein = "M";
  for (int k = 1; k <= f.m; ++k) {
    std::discrete_distribution<int> pick(f.match(k).begin(), f.match(k).end());
    protein += f.alphabet.symbols[static_cast<std::size_t>(pick(rng))];
  }
  const std::map<char, std::string> codon = {{'A', "GCT"}, {'R', "CGT"}, {'N', "AAC"}, {'D', "GAT"}, {'C', "TGC"},
                                             {'Q', "CAG"}, {'E', "GAA"}, {'G', "GGT"}, {'H', "CAC"}, {'I', "ATC"},
                                             {'L', "CTG"}, {'K', "AAA"}, {'M', "ATG"}, {'F', "TTC"}, {'P', "CCG"},
                                             {'S', "TCT"}, {'T', "ACC"}, {'W', "TGG"}, {'Y', "TAC"}, {'V', "GTT"}};
  std::string coding;
  for (char a : protein) coding += codon.at(a);
  coding += "TAA";
  std::vector<Contig> contigs{{"c1", std::string(90, 'A') + coding + std::string(90, 'A')}};
  // Coordinates are 1-based and inclusive, so after 90 bases of padding the gene starts at 91. It
  // has 211 * 3 + 3 = 636 bases and ends at 726.
  FeatureList features{test::feature(FeatureType::Cds, "c1", 91, 90 + coding.size())};
  // Makes sure the gene translates back to the drawn protein, without the stop, before the scan is
  // judged.
  ASSERT_EQ(cds_protein(contigs[0].bases, features[0], 11), protein);

  RunOptions o;
  o.outdir = s.path();
  o.dbdir = s.path();
  auto stages = database::discover(o);
  ASSERT_EQ(stages.size(), 1u);
  std::string log = test::logged([&] { annotate::run_cascade(o, contigs, features, stages); });
  // The default E-value is logged in plain decimal form, and the table file lies in the output
  // folder under the library's name.
  EXPECT_NE(log.find("Running (lib-linked): profscan --noali --notextw --acc --tblout " +
                     (s / "ANNOTWELL.Test.hmm.tmp.tblout").string() + " -E 0.000000001 " + stem),
            std::string::npos)
      << log;
  // The bracketed EC number is cut out of the product, and the qualifier below takes the one from
  // the first field.
  EXPECT_EQ(features[0].qualifier("product"), "Sugar transporter subunit") << log;
  EXPECT_EQ(features[0].qualifier("EC_number"), "1.2.3.4");
  EXPECT_EQ(features[0].qualifier("gene"), "abcD");
  // The evidence names the library without its ending and the model by name, not by accession.
  EXPECT_EQ(features[0].qualifier("inference").value_or(""), "protein motif:Test:fam1");
  // The scan keeps only hits within the run's E-value: at 1e-300 the protein stays unnamed.
  o.evalue = 1e-300;
  // A fresh feature is needed, because the first one already carries the names given to it.
  FeatureList strict{test::feature(FeatureType::Cds, "c1", 91, 90 + coding.size())};
  log = test::logged([&] { annotate::run_cascade(o, contigs, strict, stages); });
  // A coding feature that no stage names ends up with this default product.
  EXPECT_EQ(strict[0].qualifier("product"), "hypothetical protein") << log;
}

// Cut-offs carried by the profiles are no threshold of the stage: the scan runs on the E-value
// alone, so a protein of a family whose trusted score lies far above anything it scores is still
// named after that family, whether every profile of the library has a cut-off or only some.
TEST(ProfileStage, CutoffsInTheLibraryAreNotApplied) {
  std::vector<profile::Hmm> models;
  for (int i = 0; i < 2; ++i) {
    models.push_back(random_protein_profile(180 + 20 * i, 300 + i));
    models.back().name = "fam" + std::to_string(i);
    models.back().description = i == 0 ? "Near family protein" : "Far family protein";
  }
  const std::string a = drawn_coding(models[0], 5), b = drawn_coding(models[1], 6);
  const std::string spacer(90, 'A');
  // With a of 546 bases the genes lie at 91..636 and 727..1332, each with 90 bases of padding on
  // both sides.
  std::vector<Contig> contigs{{"c1", spacer + a + spacer + b + spacer}};
  // Each library gets its own scratch folder, so discovery finds only that one and no output is
  // left over from the run before. The features and log are returned by value, as the folder goes
  // away with the call.
  auto run = [&](const std::vector<profile::Hmm>& library) {
    test::Scratch s;
    press((s / "hmm/Fam.hmm").string(), library);
    RunOptions o;
    o.outdir = s.path();
    o.dbdir = s.path();
    FeatureList features{test::feature(FeatureType::Cds, "c1", 91, 90 + a.size()),
                         test::feature(FeatureType::Cds, "c1", 181 + a.size(), 180 + a.size() + b.size())};
    std::string log = test::logged([&] { annotate::run_cascade(o, contigs, features, database::discover(o)); });
    return std::pair{features, log};
  };
  // Takes the profile by value, so the shared models stay without a cut-off. The flag has to be
  // set along with the two numbers, since it is what marks them as present.
  auto with_tc = [](profile::Hmm h, float tc) {
    h.flags |= profile::hmm_flags::kTc;
    h.cutoffs[2] = h.cutoffs[3] = tc;
    return h;
  };
  // No cut-offs at all, one on both profiles, and one on the second only. The bound of 5000 would
  // shut out family 1 if it were applied.
  const std::vector<std::vector<profile::Hmm>> libraries = {
      models, {with_tc(models[0], 20.0f), with_tc(models[1], 5000.0f)}, {models[0], with_tc(models[1], 5000.0f)}};
  for (const auto& library : libraries) {
    auto [named, log] = run(library);
    EXPECT_EQ(named[0].qualifier("product"), "Near family protein") << log;
    EXPECT_EQ(named[0].qualifier("inference").value_or(""), "protein motif:Fam:fam0");
    EXPECT_EQ(named[1].qualifier("product"), "Far family protein") << log;
    EXPECT_EQ(named[1].qualifier("inference").value_or(""), "protein motif:Fam:fam1");
  }
}

// A stage whose library is missing or half pressed fails once, as the step's error: the
// library's own "Error:" lines do not come first. A tiny E-value is logged in plain decimal form,
// as the scan is given it.
TEST(ProfileStage, MissingLibraryReportedOnce) {
  test::Scratch s;
  std::vector<Contig> contigs{{"c1", "ATGAAAGGGTTTCCCAAATAA"}};
  RunOptions o;
  o.outdir = s.path();
  o.evalue = 1e-300;
  const std::string stem = (s / "Half.hmm").string();
  // The text file and an empty .p3m exist but no .p3f, which makes this the half pressed library.
  test::write(stem, "");
  test::write(stem + ".p3m", "");
  struct Case {
    std::filesystem::path library;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {s / "Gone.hmm", "HMM file " + (s / "Gone.hmm").string() + " not found (nor an .p3m binary of it)"},
           {stem, "Opened " + stem + ".p3m, a pressed HMM file; but no .p3f file found"}}) {
    // Seven codons with the stop, so there is a short protein to scan and the stage is not passed
    // over for want of input.
    FeatureList features{test::feature(FeatureType::Cds, "c1", 1, 21)};
    try {
      test::logged([&] {
        // The stage is written out by hand, since one of the two libraries does not exist for
        // discovery to find.
        annotate::run_cascade(o, contigs, features,
                              {{std::nullopt, c.library, "p", std::nullopt, SearchKind::Profeng3}});
      });
      ADD_FAILURE();
    } catch (const CoreError& e) {
      EXPECT_EQ(e.tool(), "profscan");
      // Only the beginning is compared, so the message may go on after it.
      EXPECT_TRUE(e.msg().starts_with(c.message)) << e.msg();
    }
    // The run is repeated because the first one threw before its log could be returned; capturing
    // standard error directly keeps the text after the exception.
    testing::internal::CaptureStderr();
    try {
      annotate::run_cascade(o, contigs, features, {{std::nullopt, c.library, "p", std::nullopt, SearchKind::Profeng3}});
    } catch (const CoreError&) {
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
    // 1e-300 has 299 zeros after the point and then the 1.
    EXPECT_NE(log.find(" -E 0." + std::string(299, '0') + "1 "), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace orvan::annotwell
