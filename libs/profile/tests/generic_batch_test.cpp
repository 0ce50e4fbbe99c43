// The generic scores of many sequences at once are the single-sequence fills' scores, bit for
// bit: over both alphabets, the four modes, models of one node and of many, emissions that
// cannot happen (minus infinity), degenerate residues, empty sequences and a count that leaves
// the last lanes empty.
#include "orvan/profile/generic_batch.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <stdexcept>

#include "model_maker.hpp"
#include "orvan/profile/generic_dp.hpp"
#include "orvan/profile/pipeline.hpp"

namespace orvan::profile {
namespace {

// One row of the comparison table: M is the number of model nodes, lengths gives one sequence per
// entry in that order, and what labels a failing score.
struct BatchCase {
  const char* what;
  bool amino;
  int M;
  ProfileMode mode;
  std::vector<int> lengths;
  bool impossible_residues;  // some nodes cannot emit some residues
};

// Sequences of the given lengths, a tenth of their residues degenerate ('X' or 'N').
std::vector<DigitalSequence> batch_sequences(const Alphabet& a, const std::vector<int>& lengths, std::uint32_t seed) {
  // One generator runs through the whole set, so a sequence depends on those drawn before it, and
  // changing one length also changes the residues that follow.
  std::mt19937 rng(seed);
  std::vector<DigitalSequence> out;
  for (int L : lengths) {
    std::string text = testing::random_residues(a, L, rng);
    for (auto& c : text) {
      // About one draw in ten hits; K tells the alphabets apart, 20 being protein.
      if (rng() % 10 == 0) c = a.K == 20 ? 'X' : 'N';
    }
    // A length of 0 still adds an entry, which keeps out[s] paired with lengths[s].
    out.push_back(a.digitize(text).value());
  }
  return out;
}

TEST(GenericBatch, EveryScoreIsTheSingleFillsToTheBit) {
  // Thirteen sequences, three fewer than the 16 of the full batch below, with short and long ones
  // interleaved so that neighbours end at different positions.
  const std::vector<int> mixed{0, 1, 2, 3, 17, 100, 64, 5, 200, 9, 31, 1, 120};
  const std::vector<BatchCase> cases{
      {"protein, local", true, 45, ProfileMode::local, mixed, false},
      {"protein, glocal", true, 45, ProfileMode::glocal, mixed, false},
      {"protein, unilocal", true, 30, ProfileMode::unilocal, mixed, false},
      {"protein, uniglocal", true, 30, ProfileMode::uniglocal, mixed, false},
      {"dna, local", false, 60, ProfileMode::local, mixed, false},
      {"dna, glocal", false, 60, ProfileMode::glocal, mixed, false},
      {"one node", true, 1, ProfileMode::local, mixed, false},
      {"two nodes, glocal", false, 2, ProfileMode::glocal, mixed, false},
      {"impossible residues, local", true, 40, ProfileMode::local, mixed, true},
      {"impossible residues, glocal", false, 40, ProfileMode::glocal, mixed, true},
      {"a full batch of one length", true, 50, ProfileMode::local, std::vector<int>(16, 100), false},
      {"fewer sequences than lanes", true, 50, ProfileMode::local, {7, 150, 40}, false},
      {"only empty sequences", true, 20, ProfileMode::local, {0, 0}, false},
      {"no sequence", true, 20, ProfileMode::local, {}, false},
  };
  std::uint32_t seed = 1;
  for (const auto& c : cases) {
    // Raised before use, so the first case runs with seed 2; the model and its sequences share the
    // value.
    ++seed;
    Hmm hmm = testing::random_model(c.M, c.amino ? Alphabet::amino() : Alphabet::dna(), seed);
    if (c.impossible_residues) {
      // Nodes 1, 4, 7 and so on each lose residue k % K: with K = 4, node 7 cannot emit residue 3.
      // This has to come before the profile is built from the model, or the scores would not see
      // the zeros.
      for (int k = 1; k <= c.M; k += 3) hmm.match(k)[static_cast<std::size_t>(k % hmm.K())] = 0;
    }
    const NullModel null = c.amino ? NullModel::amino() : NullModel::dna();
    Profile gm(hmm);
    // Configured once for length 100 whatever the sequence lengths; both sides of the comparison
    // read this same profile.
    gm.configure(hmm, null, c.mode, 100);
    const auto seqs = batch_sequences(hmm.alphabet, c.lengths, seed);
    // The batch calls need one output slot per sequence. With no sequence these are empty and the
    // loop below checks nothing, so that case only shows that the calls return.
    std::vector<float> msv(seqs.size()), vit(seqs.size()), fwd(seqs.size());
    generic_msv_scores(seqs, gm, msv);
    generic_viterbi_scores(seqs, gm, vit);
    generic_forward_scores(seqs, gm, fwd);
    for (std::size_t s = 0; s < seqs.size(); ++s) {
      const int L = c.lengths[s];
      DpMatrix mx(c.M, L);
      const float want_msv = generic_msv_score(seqs[s], L, gm), want_vit = generic_viterbi_score(seqs[s], L, gm),
                  want_fwd = generic_forward(seqs[s], L, gm, mx);
      // Comparing the bits is stricter than comparing floats: 0.0 and -0.0 would differ here,
      // while a NaN would match an identical NaN.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(msv[s]), std::bit_cast<std::uint32_t>(want_msv))
          << c.what << ", sequence " << s << ": " << msv[s] << " " << want_msv;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(vit[s]), std::bit_cast<std::uint32_t>(want_vit))
          << c.what << ", sequence " << s << ": " << vit[s] << " " << want_vit;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(fwd[s]), std::bit_cast<std::uint32_t>(want_fwd))
          << c.what << ", sequence " << s << ": " << fwd[s] << " " << want_fwd;
    }
  }
}

TEST(GenericBatch, RefusesMismatchedOutputsAndBareSequences) {
  Hmm hmm = testing::random_model(10, Alphabet::amino(), 3);
  Profile gm(hmm);
  gm.configure(hmm, NullModel::amino(), ProfileMode::local, 100);
  const auto seqs = batch_sequences(hmm.alphabet, {10, 20}, 3);
  // One slot for two sequences.
  std::vector<float> one(1);
  EXPECT_THROW(generic_msv_scores(seqs, gm, one), std::invalid_argument);
  EXPECT_THROW(generic_viterbi_scores(seqs, gm, one), std::invalid_argument);
  EXPECT_THROW(generic_forward_scores(seqs, gm, one), std::invalid_argument);
  // A lone sentinel, where even an empty sequence has one at each end. One sequence matches the
  // one slot, so the refusal comes from the sequence and not from the output size.
  const std::vector<DigitalSequence> bare{DigitalSequence{kSentinel}};
  EXPECT_THROW(generic_forward_scores(bare, gm, one), std::invalid_argument);
}

}  // namespace
}  // namespace orvan::profile
