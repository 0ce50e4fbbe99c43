// Writes the small database's profile library (db/AMR.LIB) from db/profiles.tsv: one profile per
// line, made from a single protein stretch (each match row puts 0.6 on the stretch's residue over
// the background). Not part of the build; made once with
//   g++ -std=c++20 -I libs/profile/include -I libs/base/include make_profiles.cpp \
//       <build>/libs/profile/liborvan_profile.a <build>/libs/base/liborvan_base.a -lfmt
//   ./a.out db/profiles.tsv > db/AMR.LIB
#include <fstream>
#include <iostream>
#include <sstream>

#include "orvan/profile/alphabet.hpp"
#include "orvan/profile/hmm.hpp"
#include "orvan/profile/search_profile.hpp"
#include "orvan/profile/text_io.hpp"
using namespace orvan::profile;
int main(int argc, char** argv) {
  std::ifstream in(argv[1]);
  std::string line, out;
  while (std::getline(in, line)) {
    auto tab = line.find('\t');
    std::string name = line.substr(0, tab), seq = line.substr(tab + 1);
    const int m = static_cast<int>(seq.size());
    Hmm h(m, Alphabet::amino());
    const int K = h.K();
    NullModel null = NullModel::amino();
    for (int k = 0; k <= m; ++k) {
      if (k > 0) {
        auto row = h.match(k);
        int x = h.alphabet.symbols.find(seq[k - 1]);
        for (int a = 0; a < K; ++a) row[a] = 0.4f * null.frequencies[a];
        if (x >= 0 && x < K) row[x] += 0.6f;
      }
      auto ins = h.insert(k);
      for (int a = 0; a < K; ++a) ins[a] = null.frequencies[a];
      auto& t = h.transitions[k];
      t[kMM] = 0.96f;
      t[kMI] = 0.02f;
      t[kMD] = 0.02f;
      t[kIM] = 0.6f;
      t[kII] = 0.4f;
      t[kDM] = 0.7f;
      t[kDD] = 0.3f;
    }
    h.transitions[m][kMD] = 0;
    h.transitions[m][kMM] = 1 - h.transitions[m][kMI];
    h.transitions[m][kDM] = 1;
    h.transitions[m][kDD] = 0;
    h.transitions[0][kMD] = 0.02f;
    h.composition = null.frequencies;
    h.stats = {-9.0f, 0.69f, -10.0f, 0.69f, -4.0f, 0.69f};
    h.flags |= hmm_flags::kStats;
    h.name = name;
    out += write_ascii_hmm(h);
  }
  std::cout << out;
}
