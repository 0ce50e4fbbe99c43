// The extension index tests' brute-force reference and the batched-edges check for one key
// length, shared by the sanitized extension_index_test.cpp and the release-only sweep.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/core_index/debruijn_extension_index.hpp"
#include "outils.hpp"

namespace extension_essais {

namespace ci = orvan::graphasm::core_index;
namespace ct = orvan::graphasm::core_types;
using ct::RtSeq;
// Reference: for every k-mer text, the set of successors and predecessors, both strands.
struct Graphe {
  std::map<std::string, std::array<bool, 4>> suivants, precedents;
};
// Capital A C G T complemented, any other byte read as A (the fixtures hold bases only).
inline std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'A'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}
inline int code(char c) { return c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3; }
inline void ajouter(Graphe& g, const std::string& e) {
  const std::size_t k = e.size() - 1;
  for (const std::string& x : {e, revcomp(e)}) {
    g.suivants[x.substr(0, k)][code(x[k])] = true;
    g.precedents[x.substr(1)][code(x[0])] = true;
  }
}

inline std::filesystem::path chemin_temp(const char* nom) {
  return std::filesystem::temp_directory_path() / (std::string(nom) + std::to_string(::getpid()));
}

inline void verifier(const ci::DeBruijnExtensionIndex& index, const Graphe& g) {
  for (const auto& [x, s] : g.suivants) {
    const RtSeq r = RtSeq::from_acgt(x);
    ASSERT_TRUE(index.contains(r)) << x;
    unsigned n = 0;
    for (unsigned c = 0; c < 4; ++c) {
      EXPECT_EQ(index.check_outgoing(r, c), s[c]) << x << " " << c;
      n += s[c];
    }
    EXPECT_EQ(index.outgoing_edge_count(r), n);
  }
  for (const auto& [x, p] : g.precedents) {
    const RtSeq r = RtSeq::from_acgt(x);
    for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(index.check_incoming(r, c), p[c]) << x;
  }
}

// Blocks of (k+1)-mers added through the partition-grouped batch give, for keys of k letters
// (a palindromic k-mer at even k, repeated edges, blocks of one edge and blocks split unevenly,
// with and without presized tables), the masks of the brute-force graph and exactly the index of
// one-by-one additions; so do the same blocks with the ranges announced, the first range noting
// each key's ranges and the later ones passing over keys on those notes. `gen` gives the edges.
inline void aretes_en_lots(std::mt19937_64& gen, std::size_t k) {
  Graphe g;
  std::vector<std::string> aretes;
  for (int i = 0; i < 9000; ++i) aretes.push_back(essais::aleatoire(gen, k + 1));
  for (int i = 0; i < 500; ++i) aretes.push_back(aretes[gen() % aretes.size()]);
  if (k >= 33) {
    // Edges whose first k-mers, as stored, fall in the first 64 partitions (their first word
    // drawn through the partitions' hash), as a block of the sorted deposit gathers many of its
    // k-mers in a few partitions: the last block's groups there hold hundreds of entries each, so
    // their insertion tasks end on the entry count rather than on the group count.
    for (int faites = 0; faites < 3000;) {
      const std::uint64_t partition = gen() % 64;
      const std::uint64_t w0 = essais::mot_en_partition(partition, gen());
      std::string e;
      for (int i = 0; i < 32; ++i) e.push_back("ACGT"[(w0 >> (2 * i)) & 3]);
      e += essais::aleatoire(gen, k + 1 - 32);
      const RtSeq premier = RtSeq::from_acgt(e.substr(0, k));
      const ct::CleKmer c = premier.is_minimal() ? premier.cle() : premier.complement_view().cle();
      if (ct::rtseq::partition_de(c) >= 64) continue;
      aretes.push_back(e);
      ++faites;
    }
  }
  if (k % 2 == 0) {
    // An edge whose first k bases read the same on both strands.
    std::string moitie = essais::aleatoire(gen, k / 2);
    aretes.push_back(moitie + revcomp(moitie) + "C");
  }
  for (const auto& e : aretes) ajouter(g, e);
  // The brute-force reference gives a palindromic k-mer both strands' bits, which its one stored
  // mask does not hold: such k-mers are checked against the one-by-one additions alone.
  for (auto* m : {&g.suivants, &g.precedents})
    std::erase_if(*m, [](const auto& x) { return x.first == revcomp(x.first); });
  const std::size_t mots = ct::rtseq::mots_utiles(k + 1);
  std::vector<std::uint64_t> cles;
  for (const auto& e : aretes) {
    const ct::CleKmer c = RtSeq::from_acgt(e).cle();
    cles.insert(cles.end(), c.mots.begin(), c.mots.begin() + mots);
  }
  ci::DeBruijnExtensionIndex un(k), lots(k), notees(k);
  const std::vector<std::size_t> bornes = {0, 1000, 30000, 65536};
  ASSERT_TRUE(notees.annoncer_plages(bornes));
  const std::size_t n = aretes.size();
  std::vector<std::uint8_t> notes(n, 0xFF);
  for (std::size_t r = 0; r + 1 < bornes.size(); ++r) {
    const std::size_t lo = bornes[r], hi = bornes[r + 1];
    un.preparer_plage(lo, hi);
    lots.preparer_plage(lo, hi);
    notees.preparer_plage(lo, hi);
    if (lo == 1000) lots.reserver_plage(40);
    for (const auto& e : aretes) un.add_edge_concurrent(RtSeq::from_acgt(e));
    for (auto [a, b] : {std::pair<std::size_t, std::size_t>{0, 1}, {1, 5000}, {5000, 5000}, {5000, n}}) {
      lots.ajouter_aretes(std::span<const std::uint64_t>(cles).subspan(a * mots, (b - a) * mots));
      notees.ajouter_aretes(std::span<const std::uint64_t>(cles).subspan(a * mots, (b - a) * mots),
                            std::span<std::uint8_t>(notes).subspan(a, b - a));
    }
    // The last block's insertions may still wait in `notees`: the open range's readers see them.
    for (std::size_t i = n - 20; i < n; ++i) {
      const RtSeq e = RtSeq::from_acgt(aretes[i]);
      for (const RtSeq& km : {e.prefix(k), e.without_first(e.len() - 1)}) {
        const auto x = notees.get_mask_and_conjugated(km), y = un.get_mask_and_conjugated(km);
        ASSERT_EQ(x.has_value(), y.has_value()) << "k=" << k << " edge " << i;
        if (x) {
          EXPECT_EQ(x->first.m, y->first.m) << "k=" << k << " edge " << i;
        }
      }
    }
    EXPECT_EQ(notees.size(), un.size()) << "k=" << k;
    un.absorber_plage();
    lots.absorber_plage();
    notees.absorber_plage();
  }
  un.figer();
  lots.figer();
  notees.figer();
  verifier(lots, g);
  const auto a = un.cles_intervalle(0, un.nb_cles());
  const auto ma = un.masques_figes();
  for (ci::DeBruijnExtensionIndex* x : {&lots, &notees}) {
    ASSERT_EQ(x->nb_cles(), un.nb_cles()) << "k=" << k;
    const auto b = x->cles_intervalle(0, x->nb_cles());
    EXPECT_TRUE(a == b) << "k=" << k;
    const auto mb = x->masques_figes();
    EXPECT_TRUE(std::equal(ma.begin(), ma.end(), mb.begin(), [](auto x, auto y) { return x.m == y.m; })) << "k=" << k;
  }
  // Each key's note holds its two ranges: some keys have both k-mers in one range, some in two.
  EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](std::uint8_t x) { return (x >> 4) != (x & 15); }));
  EXPECT_TRUE(std::all_of(notes.begin(), notes.end(), [](std::uint8_t x) { return (x >> 4) < 3 && (x & 15) < 3; }));
}

}  // namespace extension_essais
