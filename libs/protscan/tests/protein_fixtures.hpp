// Proteins for the search tests: random ones, mutated copies, and real ones translated from the
// ResFinder genes.
#pragma once
#include <random>
#include <string>
#include <vector>

#include "orvan/protscan/fasta.hpp"
#include "orvan/protscan/translate.hpp"

namespace orvan::protscan::testing {

// The end-to-end tests run on less data under the address sanitizer, with the same checks.
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

inline std::vector<std::int8_t> random_protein(std::size_t n, std::mt19937& rng) {
  std::uniform_int_distribution<int> d(0, 19);
  std::vector<std::int8_t> out(n);
  for (auto& c : out) c = static_cast<std::int8_t>(d(rng));
  return out;
}

// A copy at about `identity` percent: substitutions, and now and then a short insertion or deletion.
inline std::vector<std::int8_t> mutate(const std::vector<std::int8_t>& seq, double identity, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  std::uniform_int_distribution<int> aa(0, 19);
  const double change = 1 - identity / 100;
  std::vector<std::int8_t> out;
  for (std::size_t i = 0; i < seq.size(); ++i) {
    const double r = u(rng);
    if (r < change * 0.05) continue;                                         // deletion
    if (r < change * 0.1) out.push_back(static_cast<std::int8_t>(aa(rng)));  // insertion
    out.push_back(u(rng) < change ? static_cast<std::int8_t>(aa(rng)) : seq[i]);
  }
  return out;
}

// Forward-frame proteins of the genes of one ResFinder file, without the stop.
inline std::vector<FastaRecord> resfinder_proteins(const std::string& file, std::size_t max_records) {
  std::vector<FastaRecord> out;
  const Translator t = Translator::init(11);
  auto in = DnaFastaFile::open("/usr/share/resfinder/db/" + file);
  while (out.size() < max_records) {
    auto r = in.read_record();
    if (!r) break;
    auto protein = t.translate_six_frames(r->sequence)[0];
    while (!protein.empty() && protein.back() == 24) protein.pop_back();
    out.push_back({r->title, std::move(protein)});
  }
  return out;
}

}  // namespace orvan::protscan::testing
