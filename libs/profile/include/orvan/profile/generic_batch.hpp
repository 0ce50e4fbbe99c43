// The generic MSV, Viterbi and Forward scores of many sequences against one profile, several
// sequences at a time: one per vector lane, each lane doing the single-sequence fill's
// operations in its order, so that every score is that fill's to the bit. Sequences may differ
// in length (a lane's score is taken at its own last row). Without AVX2 the single-sequence
// fills run one after another.
#pragma once

#include <span>

#include "orvan/profile/alphabet.hpp"
#include "orvan/profile/search_profile.hpp"

namespace orvan::profile {

// out[s] is generic_msv_score, generic_viterbi_score or generic_forward of seqs[s], a digital
// sequence with its two sentinels (length size() - 2). Throws std::invalid_argument when out
// and seqs differ in size or a sequence lacks its sentinels.
void generic_msv_scores(std::span<const DigitalSequence> seqs, const Profile& gm, std::span<float> out);
void generic_viterbi_scores(std::span<const DigitalSequence> seqs, const Profile& gm, std::span<float> out);
void generic_forward_scores(std::span<const DigitalSequence> seqs, const Profile& gm, std::span<float> out);

}  // namespace orvan::profile
