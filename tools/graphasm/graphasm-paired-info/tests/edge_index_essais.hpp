// The edge index's exhaustive checks, one key length at a time: the sanitized test program runs
// them for a few key lengths of every word count, the release-only one for every length.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"

namespace edge_index_essais {

namespace cg = orvan::graphasm::core_graph;
namespace ct = orvan::graphasm::core_types;
namespace pi = orvan::graphasm::paired_info;
using cg::EdgeId;

// The reverse complement of a text of ACGT.
inline std::string inverse(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (auto& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

// A graph of random edges that share a repeated stretch, so some windows occur several times.
struct Graphe {
  std::size_t k;
  cg::ObservableGraph<cg::TM> g;
  std::vector<EdgeId> aretes;  // every edge, conjugates included
  Graphe(std::size_t k_, std::uint64_t graine) : k(k_), g(cg::TM{k_}) {
    std::mt19937_64 alea(graine);
    auto hasard = [&](std::size_t n) {
      std::string s(n, 'A');
      for (auto& c : s) c = "ACGT"[alea() % 4];
      return s;
    };
    const std::string repete = hasard(k + 6);
    const std::vector<std::string> textes{hasard(k + 20) + repete, repete + hasard(k + 3),
                                          hasard(k / 2),  // shorter than a window
                                          hasard(3) + repete + hasard(2) + repete, "ACGTACGTACGT" + hasard(k + 1)};
    for (const auto& t : textes) ajouter(t);
  }
  // An edge of text t between two new vertices, and its conjugate.
  EdgeId ajouter(const std::string& t) {
    const auto a = g.add_vertex(0), b = g.add_vertex(0);
    const EdgeId e = g.add_edge(a, b, cg::TE{ct::Sequence::depuis_texte(t), 0, 0});
    aretes.push_back(e);
    aretes.push_back(g.core().conjugate_edge(e));
    return e;
  }
  // An edge that is its own conjugate: t then its reverse complement, from a new vertex to its
  // conjugate.
  EdgeId ajouter_propre(const std::string& t) {
    const auto v = g.add_vertex(0);
    const EdgeId e = g.add_edge(v, g.core().conjugate_vertex(v), cg::TE{ct::Sequence::depuis_texte(t + inverse(t)), 0, 0});
    aretes.push_back(e);
    return e;
  }
  std::string texte(EdgeId e) const { return g.core().edge_data(e).sequence.to_string_seq(); }
};

// Packed positions against the plain map for windows of k + 1 letters: palindromic windows for
// even lengths, repeats, both position forms, with and without the filter, and one range, a few
// ranges or a range per partition.
inline void positions_compactes(std::size_t k) {
  const std::size_t k1 = k + 1;
  Graphe b(std::max<std::size_t>(k, 1), 100 + k);
  std::mt19937_64 alea(k);
  std::string x(k1 / 2, 'A');
  for (auto& c : x) c = "ACGT"[alea() % 4];
  // An edge of palindromes (for even k1) and of a window repeated on both strands.
  std::string t = x + inverse(x) + "A" + x + inverse(x);
  t += inverse(t.substr(0, k1)) + t.substr(0, k1 + 3);
  b.ajouter(t);
  // An edge that is its own conjugate: a palindromic text from a vertex to its conjugate.
  std::string y(k1 + 5, 'A');
  for (auto& ch : y) ch = "ACGT"[alea() % 4];
  const EdgeId propre = b.ajouter_propre(y);
  ASSERT_EQ(b.g.core().conjugate_edge(propre), propre);
  std::vector<EdgeId> triee = b.aretes;
  std::sort(triee.begin(), triee.end());
  // The plain map: every window of every edge, first occurrence by (edge, position).
  std::map<std::string, std::pair<std::pair<EdgeId, std::uint64_t>, std::uint64_t>> fenetres;
  std::uint64_t doublons = 0;
  for (const EdgeId f : triee) {
    const std::string s = b.texte(f);
    for (std::size_t p = 0; p + k1 <= s.size(); ++p) {
      auto [it, neuf] = fenetres.try_emplace(s.substr(p, k1), std::pair{std::pair{f, std::uint64_t{p}}, 0});
      ++it->second.second;
      doublons += !neuf;
    }
  }
  bool palindrome = false;
  for (const auto& [w, v] : fenetres) palindrome |= w == inverse(w);
  EXPECT_EQ(palindrome, k1 % 2 == 0) << k1;
  for (const bool invalider : {false, true})
    for (const bool haut : {false, true})
      for (const bool filtre : {false, true})
        for (const std::uint64_t budget : {std::uint64_t{1} << 30, std::uint64_t{1}, std::uint64_t{2048}}) {
          const auto r = pi::canonique::construire_par_plages(b.g.core(), k1, triee, invalider, budget, haut, filtre);
          const pi::Canonique& c = r.index;
          // The wide form's 40 bits, or just the bits the texts' bases need, or behind the
          // filter filled by the build, their words' (and one value more).
          EXPECT_EQ(c.positions.largeur(), haut     ? 40u
                                           : filtre ? static_cast<unsigned>(std::bit_width(c.mots.size()))
                                                    : static_cast<unsigned>(std::bit_width(32 * c.mots.size() - 1)));
          EXPECT_EQ(c.decalage_positions, filtre && !haut ? 5u : 0u);
          EXPECT_EQ(c.positions.size(), c.hachage.len());
          // A filter filled by the build stands for the hash's fingerprints.
          EXPECT_EQ(c.a_un_filtre(), filtre);
          EXPECT_EQ(c.hachage.filtre_les_absentes(), !filtre);
          std::vector<ct::CleKmer> cles, inverses;
          std::vector<std::optional<std::pair<EdgeId, std::uint64_t>>> attendues;
          std::uint64_t invalidees = 0, repondues = 0;
          for (const auto& [w, v] : fenetres) {
            const auto rt = ct::RtSeq::from_acgt(w);
            cles.push_back(rt.cle());
            inverses.push_back(rt.complement_view().cle());
            const bool absente = invalider && v.second > 1;
            invalidees += absente;
            repondues += !absente;
            attendues.push_back(absente ? std::nullopt : std::optional(v.first));
          }
          std::vector<std::optional<pi::PaireCompacte>> lot(cles.size());
          c.get_brins_lot(cles, inverses, lot);
          for (std::size_t i = 0; i < cles.size(); ++i) {
            const auto un = c.get(cles[i]);
            ASSERT_EQ(un.has_value(), attendues[i].has_value()) << k1 << " " << i;
            ASSERT_EQ(lot[i], un) << k1 << " " << i;
            if (un) {
              EXPECT_EQ(pi::elargir(*un), *attendues[i]) << k1 << " " << i;
            }
          }
          EXPECT_EQ(c.nb_kmers, repondues) << k1;
          EXPECT_EQ(r.doublons, doublons) << k1;
          EXPECT_EQ(r.invalidees, invalider ? invalidees : 0u) << k1;
          // Windows of no edge are turned away.
          for (int n = 0; n < 50; ++n) {
            std::string w(k1, 'A');
            for (auto& ch : w) ch = "ACGT"[alea() % 4];
            if (!fenetres.contains(w)) {
              EXPECT_FALSE(c.get(ct::RtSeq::from_acgt(w).cle()).has_value()) << w;
            }
          }
        }
}

// Enough edges for the window pass to split them into stretches, each placing its own windows:
// short random edges sharing stretches of text, so that keys repeat across stretches.
inline void etirements(std::size_t k) {
  const std::size_t k1 = k + 1;
  cg::ObservableGraph<cg::TM> g(cg::TM{k});
  std::mt19937_64 alea(k * 7 + 1);
  std::string commun(400, 'A');
  for (auto& c : commun) c = "ACGT"[alea() % 4];
  std::vector<EdgeId> aretes;
  for (int i = 0; i < 2500; ++i) {
    std::string s(k1 + alea() % 40, 'A');
    for (auto& c : s) c = "ACGT"[alea() % 4];
    if (i % 3 == 0) s.replace(0, k1, commun.substr(alea() % (400 - k1), k1));
    const auto a = g.add_vertex(0), b = g.add_vertex(0);
    const EdgeId e = g.add_edge(a, b, cg::TE{ct::Sequence::depuis_texte(s), 0, 0});
    aretes.push_back(e);
    aretes.push_back(g.core().conjugate_edge(e));
  }
  std::sort(aretes.begin(), aretes.end());
  std::map<std::string, std::pair<EdgeId, std::uint64_t>> premiers;
  for (const EdgeId e : aretes) {
    const std::string s = g.core().edge_data(e).sequence.to_string_seq();
    for (std::size_t p = 0; p + k1 <= s.size(); ++p) premiers.try_emplace(s.substr(p, k1), std::pair{e, p});
  }
  // One range, many small ones, and (1 << 18) ranges whose lists take whole pages, in two groups:
  // a range's pages go back once it is placed, and the second group writes them again.
  for (const std::uint64_t budget :
       {std::uint64_t{1} << 30, std::uint64_t{4096}, std::uint64_t{1} << 16, std::uint64_t{1} << 18}) {
    for (const bool filtre : {false, true}) {
      const auto r = pi::canonique::construire_par_plages(g.core(), k1, aretes, false, budget, false, filtre);
      ASSERT_EQ(r.index.nb_kmers, premiers.size()) << k1;
      for (const auto& [w, v] : premiers) {
        const auto x = r.index.get(ct::RtSeq::from_acgt(w).cle());
        ASSERT_TRUE(x.has_value()) << k1 << " " << w;
        ASSERT_EQ(pi::elargir(*x), v) << k1 << " " << w;
      }
      // Windows of no edge: the filter turns most of them away, and none is answered.
      std::size_t refusees = 0;
      for (int n = 0; n < 2000; ++n) {
        std::string w(k1, 'A');
        for (auto& ch : w) ch = "ACGT"[alea() % 4];
        if (premiers.contains(w)) continue;
        ASSERT_FALSE(r.index.get(ct::RtSeq::from_acgt(w).cle()).has_value()) << w;
        refusees += !r.index.chercher(ct::RtSeq::from_acgt(w).get_minimal().cle()).has_value();
      }
      EXPECT_GT(refusees, 1900u);
    }
  }
}

}  // namespace edge_index_essais
