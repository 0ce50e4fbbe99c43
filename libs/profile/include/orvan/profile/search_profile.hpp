// The generic search profile: a core model as log-odds scores (nats) against a null model,
// for one alignment mode and one target length.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "orvan/profile/hmm.hpp"

namespace orvan::profile {

enum class ProfileMode : std::uint8_t { none = 0, local = 1, glocal = 2, unilocal = 3, uniglocal = 4 };

inline bool is_local(ProfileMode m) { return m == ProfileMode::local || m == ProfileMode::unilocal; }
inline bool is_multihit(ProfileMode m) { return m == ProfileMode::local || m == ProfileMode::glocal; }

// Transition slots within a node of the profile.
enum ProfileTransition : int { kTMM = 0, kTIM = 1, kTDM = 2, kTBM = 3, kTMD = 4, kTDD = 5, kTMI = 6, kTII = 7 };
// Special-state scores.
enum Special : int { kELoop = 0, kEMove = 1, kNLoop = 2, kNMove = 3, kJLoop = 4, kJMove = 5, kCLoop = 6, kCMove = 7 };

class Profile {
 public:
  // An unconfigured profile sized for the model.
  explicit Profile(const Hmm& hmm);

  // Fills every score; throws base::Error when the alphabets differ or the model is too long.
  void configure(const Hmm& hmm, const NullModel& null, ProfileMode mode, int L);
  void reconfig_unihit(int L);
  void reconfig_multihit(int L);
  // Sets the N, J and C loop and move scores for target length L.
  void reconfig_length(int L);

  float tsc(int k, int slot) const { return transition_scores[static_cast<std::size_t>(k) * 8 + slot]; }
  float msc(std::uint8_t x, int k) const { return residue_scores[x][2 * static_cast<std::size_t>(k)]; }
  float isc(std::uint8_t x, int k) const { return residue_scores[x][2 * static_cast<std::size_t>(k) + 1]; }
  float xsc(int s) const { return special_scores[s]; }

  std::vector<float> transition_scores;            // 8 per node, nodes 0..allocated_m
  std::vector<std::vector<float>> residue_scores;  // Kp rows of 2(allocated_m+1)
  Alphabet alphabet;
  std::string name;
  std::array<float, 8> special_scores{};
  std::array<float, 6> stats{};
  int m = 0;
  int target_length = 0;
  int allocated_m = 0;
  float nj = 0;
  ProfileMode mode = ProfileMode::none;
};

}  // namespace orvan::profile
