#include "model/builder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string_view>

#include "orvan/base/error.hpp"
#include "orvan/profile/generic_batch.hpp"
#include "orvan/profile/search_profile.hpp"

namespace orvan::rrnafind::model {
namespace {

// Nucleotide scores of the copy alignment: copies of one molecule across bacteria share some
// three quarters of their positions, with short gaps.
constexpr int kMatch = 2, kMismatch = -3, kGapOpen = 5, kGapExtend = 2;
constexpr int kNegative = std::numeric_limits<int>::min() / 4;

constexpr std::string_view kAmino = "ACDEFGHIKLMNPQRSTVWY";

int dna_code(char c) {
  switch (c) {
    case 'A':
    case 'a':
      return 0;
    case 'C':
    case 'c':
      return 1;
    case 'G':
    case 'g':
      return 2;
    case 'T':
    case 't':
    case 'U':
    case 'u':
      return 3;
    default:
      return -1;
  }
}

int amino_code(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const auto at = kAmino.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int code(char c, bool protein) { return protein ? amino_code(c) : dna_code(c); }

// The score of two residue codes (-1: outside the alphabet).
int pair_score(int x, int y) {
  if (x < 0 || y < 0) return -1;
  return x == y ? kMatch : kMismatch;
}

// Each residue's code, worked out once rather than once per cell.
std::vector<int> codes_of(std::string_view seq, bool protein) {
  std::vector<int> out(seq.size());
  for (std::size_t i = 0; i < seq.size(); ++i) out[i] = code(seq[i], protein);
  return out;
}

// Traceback bits of one cell: the predecessor of the match, deletion and insertion states.
enum : std::uint8_t { kFromM = 0, kFromD = 1, kFromI = 2, kFromStart = 3 };

}  // namespace

std::string align_to_reference(std::string_view reference, std::string_view member, bool protein) {
  const std::size_t n = reference.size(), m = member.size();
  const std::size_t width = m + 1;
  // Per cell: bits 0-1 the match state's predecessor, 2-3 the deletion's, 4-5 the insertion's.
  std::vector<std::uint8_t> trace((n + 1) * width, 0);
  std::vector<int> M_prev(width), D_prev(width), I_prev(width), M_cur(width), D_cur(width), I_cur(width);
  const std::vector<int> ref_codes = codes_of(reference, protein), member_codes = codes_of(member, protein);
  // Row 0: any member prefix is skipped at no cost.
  for (std::size_t j = 0; j <= m; ++j) {
    M_prev[j] = 0;
    D_prev[j] = kNegative;
    I_prev[j] = kNegative;
    trace[j] = kFromStart;
  }
  int best = 0;
  std::size_t best_i = 0, best_j = 0;
  std::uint8_t best_state = kFromM;
  auto consider = [&](int score, std::size_t i, std::size_t j, std::uint8_t state) {
    if (score > best) {
      best = score;
      best_i = i;
      best_j = j;
      best_state = state;
    }
  };
  for (std::size_t i = 1; i <= n; ++i) {
    // Column 0: any reference prefix is skipped at no cost.
    M_cur[0] = 0;
    D_cur[0] = kNegative;
    I_cur[0] = kNegative;
    trace[i * width] = kFromStart;
    for (std::size_t j = 1; j <= m; ++j) {
      std::uint8_t bits = 0;
      // Match: from the diagonal cell's best state; a boundary cell is the free start.
      int from = kFromM, v = M_prev[j - 1];
      if (i - 1 == 0 || j - 1 == 0) {
        from = kFromStart;
        v = 0;
      } else {
        if (D_prev[j - 1] > v) v = D_prev[j - 1], from = kFromD;
        if (I_prev[j - 1] > v) v = I_prev[j - 1], from = kFromI;
      }
      M_cur[j] = v + pair_score(ref_codes[i - 1], member_codes[j - 1]);
      bits |= static_cast<std::uint8_t>(from);
      // Deletion (a reference position the member lacks): from the cell above.
      int d = M_prev[j] - kGapOpen, dfrom = kFromM;
      if (D_prev[j] != kNegative && D_prev[j] - kGapExtend > d) d = D_prev[j] - kGapExtend, dfrom = kFromD;
      if (I_prev[j] != kNegative && I_prev[j] - kGapOpen > d) d = I_prev[j] - kGapOpen, dfrom = kFromI;
      D_cur[j] = d;
      bits |= static_cast<std::uint8_t>(dfrom << 2);
      // Insertion (a member residue between reference positions): from the cell to the left.
      int ins = M_cur[j - 1] - kGapOpen, ifrom = kFromM;
      if (D_cur[j - 1] != kNegative && D_cur[j - 1] - kGapOpen > ins) ins = D_cur[j - 1] - kGapOpen, ifrom = kFromD;
      if (I_cur[j - 1] != kNegative && I_cur[j - 1] - kGapExtend > ins) ins = I_cur[j - 1] - kGapExtend, ifrom = kFromI;
      if (j - 1 == 0) ins = kNegative;  // an insertion never opens the alignment
      I_cur[j] = ins;
      bits |= static_cast<std::uint8_t>(ifrom << 4);
      trace[i * width + j] = bits;
      // The alignment may end where either sequence ends.
      if (i == n || j == m) consider(M_cur[j], i, j, kFromM);
    }
    std::swap(M_prev, M_cur);
    std::swap(D_prev, D_cur);
    std::swap(I_prev, I_cur);
  }

  // Trailing parts: member residues after the end are insertions, reference positions deletions.
  std::string tail(m - best_j, 'I');
  tail.append(n - best_i, 'D');
  std::string path;
  std::size_t i = best_i, j = best_j;
  std::uint8_t state = best_state;
  while (i > 0 && j > 0) {
    const std::uint8_t bits = trace[i * width + j];
    if (state == kFromM) {
      path.push_back('M');
      const std::uint8_t from = bits & 3;
      --i;
      --j;
      if (from == kFromStart) break;
      state = from;
    } else if (state == kFromD) {
      path.push_back('D');
      state = (bits >> 2) & 3;
      --i;
    } else {
      path.push_back('I');
      state = (bits >> 4) & 3;
      --j;
    }
  }
  // Leading parts, kept in path order once reversed: member residues first, then reference.
  path.append(i, 'D');
  path.append(j, 'I');
  std::reverse(path.begin(), path.end());
  return path + tail;
}

namespace {

// The steps of one copy between its first and last matched node: state, node and residue.
struct Step {
  char state;  // 'M', 'I', 'D'
  int node;
  int residue;  // -1 when none or not A, C, G, T
};

void normalise(float* p, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += p[i];
  for (int i = 0; i < n; ++i) p[i] = static_cast<float>(p[i] / s);
}

}  // namespace

profile::Hmm build_model(const std::string& name, std::string_view reference, const std::vector<std::string>& members,
                         const BuildOptions& options) {
  if (members.empty()) throw base::Error("model " + name + ": no copies to build from");
  const profile::Alphabet alphabet = options.protein ? profile::Alphabet::amino() : profile::Alphabet::dna();
  const profile::NullModel null = options.protein ? profile::NullModel::amino() : profile::NullModel::dna();
  const int K = alphabet.K;
  const std::size_t n = reference.size();
  std::vector<std::string> paths;
  paths.reserve(members.size());
  for (const auto& member : members) {
    if (member.empty()) throw base::Error("model " + name + ": a copy holds no residue");
    paths.push_back(align_to_reference(reference, member, options.protein));
  }

  // Occupancy of each reference position among the copies that span it.
  std::vector<int> filled(n, 0), spanned(n, 0);
  for (const auto& path : paths) {
    const auto first_m = path.find('M'), last_m = path.rfind('M');
    if (first_m == std::string::npos) continue;
    std::size_t pos = 0;
    for (std::size_t s = 0; s < path.size(); ++s) {
      const char op = path[s];
      if (op == 'I') continue;
      if (s > first_m && s < last_m) ++spanned[pos];
      if (s == first_m || s == last_m) ++spanned[pos];
      if (op == 'M') ++filled[pos];
      ++pos;
    }
  }
  std::vector<int> node_of(n, 0);
  int nodes = 0;
  for (std::size_t p = 0; p < n; ++p) {
    if (spanned[p] > 0 && 2 * filled[p] >= spanned[p]) node_of[p] = ++nodes;
  }
  if (nodes == 0) throw base::Error("model " + name + ": no position is shared by the copies");

  // Each copy's steps over the nodes.
  std::vector<std::vector<Step>> steps(members.size());
  for (std::size_t c = 0; c < members.size(); ++c) {
    const auto& path = paths[c];
    const auto& seq = members[c];
    std::vector<Step> all;
    std::size_t pos = 0, res = 0;
    int node = 0;
    for (char op : path) {
      if (op == 'M') {
        const int r = code(seq[res++], options.protein);
        const int k = node_of[pos++];
        if (k > 0) {
          node = k;
          all.push_back({'M', k, r});
        } else {
          all.push_back({'I', node, r});
        }
      } else if (op == 'D') {
        const int k = node_of[pos++];
        if (k > 0) {
          node = k;
          all.push_back({'D', k, -1});
        }
      } else {
        all.push_back({'I', node, code(seq[res++], options.protein)});
      }
    }
    // The copy's own ends are where it was cut, not where the molecule ends.
    auto first = std::find_if(all.begin(), all.end(), [](const Step& s) { return s.state == 'M'; });
    auto last = std::find_if(all.rbegin(), all.rend(), [](const Step& s) { return s.state == 'M'; });
    if (first != all.end()) steps[c].assign(first, last.base());
  }

  // Position-based weights: a residue shared by few copies weighs more, so that many identical
  // copies of one genome do not drown the others.
  std::vector<std::vector<double>> column_counts(nodes + 1, std::vector<double>(K, 0));
  for (const auto& s : steps) {
    for (const auto& st : s) {
      if (st.state == 'M' && st.residue >= 0) column_counts[st.node][st.residue] += 1;
    }
  }
  std::vector<double> weight(members.size(), 0);
  double total = 0;
  for (std::size_t c = 0; c < members.size(); ++c) {
    double w = 0;
    int columns = 0;
    for (const auto& st : steps[c]) {
      if (st.state != 'M' || st.residue < 0) continue;
      const auto& counts = column_counts[st.node];
      const int kinds = static_cast<int>(std::count_if(counts.begin(), counts.end(), [](double x) { return x > 0; }));
      w += 1.0 / (kinds * counts[st.residue]);
      ++columns;
    }
    weight[c] = columns > 0 ? w / columns : 0;
    total += weight[c];
  }
  if (total <= 0) throw base::Error("model " + name + ": no copy aligns to the reference");
  const double effective = std::min<double>(options.effective_count, static_cast<double>(members.size()));
  for (auto& w : weight) w *= effective / total;

  // Weighted counts of residues and moves.
  profile::Hmm hmm(nodes, alphabet);
  std::vector<std::vector<double>> emit(nodes + 1, std::vector<double>(K, 0));
  std::vector<std::array<double, 7>> move(nodes + 1, {0, 0, 0, 0, 0, 0, 0});
  using profile::kDD;
  using profile::kDM;
  using profile::kII;
  using profile::kIM;
  using profile::kMD;
  using profile::kMI;
  using profile::kMM;
  for (std::size_t c = 0; c < members.size(); ++c) {
    const auto& s = steps[c];
    const double w = weight[c];
    for (std::size_t t = 0; t < s.size(); ++t) {
      if (s[t].state == 'M' && s[t].residue >= 0) emit[s[t].node][s[t].residue] += w;
      if (t + 1 == s.size()) break;
      const Step& a = s[t];
      const Step& b = s[t + 1];
      if (a.state == 'M') {
        move[a.node][b.state == 'M' ? kMM : b.state == 'I' ? kMI : kMD] += w;
      } else if (a.state == 'I') {
        move[a.node][b.state == 'I' ? kII : kIM] += w;
      } else if (b.state != 'I') {
        move[a.node][b.state == 'M' ? kDM : kDD] += w;
      }
    }
  }

  // Probabilities: counts plus a prior mean that leans towards matching.
  constexpr std::array<double, 3> kMatchPrior{0.90, 0.05, 0.05};
  constexpr std::array<double, 2> kInsertPrior{0.60, 0.40};
  constexpr std::array<double, 2> kDeletePrior{0.70, 0.30};
  constexpr double kEmitPrior = 1.0, kMovePrior = 1.0;
  for (int k = 0; k <= nodes; ++k) {
    if (k > 0) {
      auto row = hmm.match(k);
      for (int x = 0; x < K; ++x) row[x] = static_cast<float>(emit[k][x] + kEmitPrior * null.frequencies[x]);
      normalise(row.data(), K);
    }
    auto ins = hmm.insert(k);
    for (int x = 0; x < K; ++x) ins[x] = null.frequencies[x];
    normalise(ins.data(), K);
    auto& t = hmm.transitions[k];
    for (int x = 0; x < 3; ++x) t[kMM + x] = static_cast<float>(move[k][kMM + x] + kMovePrior * kMatchPrior[x]);
    normalise(&t[kMM], 3);
    for (int x = 0; x < 2; ++x) t[kIM + x] = static_cast<float>(move[k][kIM + x] + kMovePrior * kInsertPrior[x]);
    normalise(&t[kIM], 2);
    for (int x = 0; x < 2; ++x) t[kDM + x] = static_cast<float>(move[k][kDM + x] + kMovePrior * kDeletePrior[x]);
    normalise(&t[kDM], 2);
  }
  // Node 0's delete state does not exist; the last node has no delete successor.
  hmm.transitions[0][kDM] = 1;
  hmm.transitions[0][kDD] = 0;
  hmm.transitions[nodes][kMD] = 0;
  hmm.transitions[nodes][kMM] = 1 - hmm.transitions[nodes][kMI];
  hmm.transitions[nodes][kDM] = 1;
  hmm.transitions[nodes][kDD] = 0;

  // Composition, consensus and annotation.
  for (int x = 0; x < K; ++x) {
    double s = 0;
    for (int k = 1; k <= nodes; ++k) s += hmm.match(k)[x];
    hmm.composition[x] = static_cast<float>(s / nodes);
  }
  std::string consensus;
  for (int k = 1; k <= nodes; ++k) {
    auto row = hmm.match(k);
    const auto best = std::max_element(row.begin(), row.end()) - row.begin();
    const char c = alphabet.symbols[static_cast<std::size_t>(best)];
    consensus.push_back(row[best] >= 0.5f ? c : static_cast<char>(c - 'A' + 'a'));
  }
  hmm.consensus_line = consensus;
  hmm.name = name;
  if (!options.description.empty()) {
    hmm.description = options.description;
    hmm.flags |= profile::hmm_flags::kDesc;
  }
  hmm.seq_count = static_cast<int>(members.size());
  hmm.effective_seq_count = static_cast<float>(effective);
  hmm.max_length = nodes + nodes / 5;
  std::uint32_t checksum = 2166136261u;
  for (const auto& member : members) {
    for (char c : member) checksum = (checksum ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  hmm.checksum = checksum == 0 ? 1 : checksum;
  hmm.flags |= profile::hmm_flags::kCompo | profile::hmm_flags::kCons | profile::hmm_flags::kChecksum;
  return hmm;
}

void calibrate(profile::Hmm& hmm, std::uint32_t seed) {
  // Local scores in bits of random sequences follow a Gumbel law (MSV, Viterbi) and an
  // exponential tail (Forward) whose slope is ln 2; only the locations are fitted.
  constexpr double kLambda = 0.69314718055994530942;
  constexpr int kLength = 200, kCount = 200, kForwardLength = 100, kForwardCount = 200;
  constexpr double kTail = 0.04;
  const profile::NullModel null = hmm.K() == 20 ? profile::NullModel::amino() : profile::NullModel::dna();
  profile::Profile gm(hmm);
  gm.configure(hmm, null, profile::ProfileMode::local, kLength);
  std::mt19937 rng(seed);
  std::discrete_distribution<int> residue(null.frequencies.begin(), null.frequencies.end());
  auto random_sequence = [&](int L) {
    std::vector<std::uint8_t> dsq(L + 2, profile::kSentinel);
    for (int i = 1; i <= L; ++i) dsq[i] = static_cast<std::uint8_t>(residue(rng));
    return dsq;
  };
  auto null_score = [](int L) {
    const double ratio = static_cast<double>(L) / (L + 1);
    return L * std::log(ratio) + std::log(1.0 - ratio);
  };
  auto gumbel_location = [&](const std::vector<double>& x) {
    double s = 0;
    for (double v : x) s += std::exp(-kLambda * v);
    return -std::log(s / static_cast<double>(x.size())) / kLambda;
  };

  // The sequences are drawn in the same order as when each was scored as soon as drawn, and
  // scored several at a time (the same scores).
  std::vector<profile::DigitalSequence> seqs;
  for (int r = 0; r < kCount; ++r) seqs.push_back(random_sequence(kLength));
  std::vector<float> msv_scores(seqs.size()), vit_scores(seqs.size());
  profile::generic_msv_scores(seqs, gm, msv_scores);
  profile::generic_viterbi_scores(seqs, gm, vit_scores);
  std::vector<double> msv, vit;
  const double ns = null_score(kLength);
  for (int r = 0; r < kCount; ++r) {
    msv.push_back((msv_scores[r] - ns) / kLambda);
    vit.push_back((vit_scores[r] - ns) / kLambda);
  }
  gm.reconfig_length(kForwardLength);
  seqs.clear();
  for (int r = 0; r < kForwardCount; ++r) seqs.push_back(random_sequence(kForwardLength));
  std::vector<float> fwd_scores(seqs.size());
  profile::generic_forward_scores(seqs, gm, fwd_scores);
  std::vector<double> fwd;
  for (int r = 0; r < kForwardCount; ++r) fwd.push_back((fwd_scores[r] - null_score(kForwardLength)) / kLambda);
  std::sort(fwd.begin(), fwd.end(), std::greater<>());
  const std::size_t tail_count = std::max<std::size_t>(1, static_cast<std::size_t>(kTail * fwd.size()));
  const double tail_start = fwd[tail_count - 1];
  const double tau = tail_start + std::log(kTail) / kLambda;

  hmm.stats = {static_cast<float>(gumbel_location(msv)),
               static_cast<float>(kLambda),
               static_cast<float>(gumbel_location(vit)),
               static_cast<float>(kLambda),
               static_cast<float>(tau),
               static_cast<float>(kLambda)};
  hmm.flags |= profile::hmm_flags::kStats;
}

}  // namespace orvan::rrnafind::model
