// The k-mer map tests' helpers and the reference form of the map, shared by the sanitized
// kmer_mapper_test.cpp and the release-only sweep over every key length.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/graphasm/paired_info/kmer_mapper.hpp"

namespace ct = orvan::graphasm::core_types;
namespace pi = orvan::graphasm::paired_info;

namespace kmer_mapper_test {

// Both go over the characters through plain pointers: some texts here run to millions of
// letters, and test sources compile without optimisation, where each iterator step is a call.
inline std::string hasard(std::mt19937_64& alea, std::size_t n) {
  std::string s(n, 'A');
  char* const o = s.data();
  for (std::size_t i = 0; i < n; ++i) o[i] = "ACGT"[alea() % 4];
  return s;
}
inline std::string inverse(const std::string& s) {
  const std::size_t n = s.size();
  std::string r(n, 'A');
  const char* const d = s.data();
  char* const o = r.data();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = d[n - 1 - i];
    o[i] = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : 'C';
  }
  return r;
}
inline ct::CleKmer cle(const std::string& s) { return ct::RtSeq::from_acgt(s).cle(); }

// The map's pairs in key order: the compact form lists a window and its reverse complement
// together, where the packed form lists each in its own slot.
inline std::vector<std::pair<ct::CleKmer, ct::CleKmer>> triees(std::vector<std::pair<ct::CleKmer, ct::CleKmer>> v) {
  std::sort(v.begin(), v.end());
  return v;
}
// A binary dump's header, then its records (key and value) in byte order.
inline std::vector<std::string> enregistrements(const std::string& dump, std::size_t k) {
  const std::size_t taille = 16 * ct::rtseq::mots_utiles(k);
  std::vector<std::string> r{dump.substr(0, 9)};
  for (std::size_t i = 9; i < dump.size(); i += taille) r.push_back(dump.substr(i, taille));
  std::sort(r.begin() + 1, r.end());
  return r;
}

// The window of `nouveau` that each window of `ancien` was sent to (-1 when it has no entry).
inline std::vector<int> destinations(const pi::KmerMap& m, const std::string& ancien, const std::string& nouveau) {
  const std::size_t k = m.k();
  std::vector<int> r;
  for (std::size_t j = 0; j + k <= ancien.size(); ++j) {
    const auto o = cle(ancien.substr(j, k));
    if (!m.can_substitute(o)) {
      r.push_back(-1);
      continue;
    }
    const auto w = m.substitute(o);
    int p = -1;
    for (std::size_t i = 0; i + k <= nouveau.size(); ++i)
      if (cle(nouveau.substr(i, k)) == w) p = static_cast<int>(i);
    r.push_back(p);
  }
  return r;
}

// The map as it was first built, packed windows in the slots, with the glue rule written plainly:
// the model the compact form must answer like.
struct FormeDeReference {
  explicit FormeDeReference(std::size_t k) : k(k), carte(k) {}
  std::size_t k;
  pi::CarteCompacte carte;

  ct::CleKmer substitute(ct::CleKmer c) const {
    while (const auto v = carte.get(c)) c = *v;
    return c;
  }
  void remap(const std::string& ancien, const std::string& nouveau) {
    if (ancien.size() < k || nouveau.size() < k) return;
    const std::uint64_t na = ancien.size() - k + 1, nn = nouveau.size() - k + 1;
    for (std::uint64_t j = 0; j < na; ++j) {
      const auto o = cle(ancien.substr(j, k));
      if (carte.contient(o)) continue;
      std::uint64_t p = pi::UniformPositionAligner::get_position(na, nn, j);
      if (nn % 2 == 0 && 2 * j + 1 == na && k > 1) {
        const std::string communes = nouveau.substr(nn / 2, k - 1);
        if (communes < inverse(communes)) p = nn - 1 - p;
      }
      const auto w = cle(nouveau.substr(p, k));
      if (w == o) continue;
      if (carte.contient(w)) {
        if (substitute(w) != o) continue;
        carte.retirer(w);
      }
      carte.insert(o, w);
    }
  }
  void normalize() {
    std::vector<std::pair<ct::CleKmer, ct::CleKmer>> r;
    carte.pour_chaque([&](const ct::CleKmer& c, const ct::CleKmer&) { r.emplace_back(c, substitute(c)); });
    for (const auto& [c, v] : r) carte.insert(c, v);
  }
  std::vector<std::pair<ct::CleKmer, ct::CleKmer>> paires() const {
    std::vector<std::pair<ct::CleKmer, ct::CleKmer>> r;
    carte.pour_chaque([&](const ct::CleKmer& c, const ct::CleKmer& v) { r.emplace_back(c, v); });
    return r;
  }
  std::string dump() const {
    std::string o(1, static_cast<char>(k));
    const auto mot = [&](std::uint64_t x) {
      for (int b = 0; b < 8; ++b) o.push_back(static_cast<char>((x >> (8 * b)) & 0xff));
    };
    mot(carte.len());
    for (const auto& [c, v] : paires()) {
      for (std::size_t j = 0; j < ct::rtseq::mots_utiles(k); ++j) mot(c.mots[j]);
      for (std::size_t j = 0; j < ct::rtseq::mots_utiles(k); ++j) mot(v.mots[j]);
    }
    return o;
  }
};

// Random glue histories over a pool of related texts: glues onto edges that were glued before
// (chains), glues back (cycles refused), both strands, hairpins and texts that hold the reverse
// complements of their own windows (at even k, windows that are their own), glues without their
// conjugate (a window's reverse complement missing, or sent elsewhere), texts of every length
// against each other, few distinct windows at small k so probe runs are long and removals move
// entries. With narrow one-word slots (positions of 10 to 14 bits, as the log of each k grows)
// the log outgrows them midway, and every slot turns wide; before that their references widen
// from 10 bits, one bit at a time, and the marks shrink. One key length k, its narrow slots of
// bits_etroits bits when etroits.
// The same glues also go, in lots of 1 to 40, to a map filled by remap_lot, which must end slot for
// slot as the map of the remaps one by one: lots that hold a glue and its conjugate, chains and
// glues back, so that a window's key was changed earlier in its own lot. They go as well to a
// map filled by enchainer_lot, whose lookups of each lot predate the changes of the lot before
// (a chain runs across lots), finished before each check.
inline void histoires_de_collages(std::size_t k, unsigned bits_etroits, bool etroits) {
  const unsigned bits = etroits ? bits_etroits : pi::CarteReferencee::BITS_ETROITS;
  SCOPED_TRACE(bits);
  std::mt19937_64 alea(100 + k);
  pi::KmerMap m(k, bits);
  bool etroite_au_debut = false;
  const unsigned references_au_debut = m.bits_des_references();
  FormeDeReference ref(k);
  pi::KmerMap par_lots(k, bits), en_chaine(k, bits);
  std::vector<std::pair<ct::Sequence, ct::Sequence>> lot;
  std::size_t taille_du_lot = 1;
  const auto envoyer_le_lot = [&] {
    par_lots.remap_lot(lot);
    en_chaine.enchainer_lot(lot);
    lot.clear();
    taille_du_lot = 1 + alea() % 40;
  };
  std::vector<std::string> textes;
  const auto muter = [&](std::string s) {
    const std::size_t n = 1 + alea() % 3;
    for (std::size_t i = 0; i < n; ++i) s[alea() % s.size()] = "ACGT"[alea() % 4];
    return s;
  };
  for (int i = 0; i < 40; ++i) textes.push_back(hasard(alea, k + alea() % (3 * k)));
  const int tours = k <= 6 ? 1500 : 400;
  for (int t = 0; t < tours; ++t) {
    const std::string& a = textes[alea() % textes.size()];
    std::string ancien, nouveau;
    bool propre_conjuguee = false;
    switch (alea() % 6) {
      case 0:  // a bulge: the kept text differs by a few letters
        ancien = a;
        nouveau = muter(a);
        break;
      case 1:  // the kept text of an earlier glue is glued on in turn
        ancien = a;
        nouveau = textes[alea() % textes.size()];
        break;
      case 2:  // a glue back, on the other strand
        ancien = inverse(textes[alea() % textes.size()]);
        nouveau = inverse(a);
        break;
      case 3:  // lengths that differ
        ancien = a.substr(0, k + alea() % (a.size() - k + 1));
        nouveau = muter(a) + hasard(alea, alea() % k);
        break;
      case 4: {  // a hairpin, its own conjugate (so its glue has none), onto another one
        const std::string moitie = a.substr(0, 1 + alea() % a.size()), autre = muter(moitie);
        ancien = moitie + inverse(moitie);
        nouveau = autre + inverse(autre);
        propre_conjuguee = true;
        break;
      }
      default:  // a text that holds the reverse complements of some of its own windows
        ancien = a + inverse(a.substr(alea() % a.size()));
        nouveau = muter(ancien);
    }
    m.remap_kmers(ancien, nouveau);
    ref.remap(ancien, nouveau);
    const ct::Sequence x = ct::Sequence::depuis_texte(ancien), y = ct::Sequence::depuis_texte(nouveau);
    lot.emplace_back(x, y);
    if (!propre_conjuguee && alea() % 3 != 0) {  // the conjugate glue that follows a glue in the graph
      m.remap_kmers(inverse(ancien), inverse(nouveau));
      ref.remap(inverse(ancien), inverse(nouveau));
      lot.emplace_back(x.complement_view(), y.complement_view());
    }
    if (lot.size() >= taille_du_lot) envoyer_le_lot();
    textes.push_back(nouveau);
    if (t == 10) etroite_au_debut = !m.positions_larges();
    if (t % 97 == 0 || t + 1 == tours) {
      ASSERT_EQ(m.len(), ref.carte.len()) << k << " " << t;
      ASSERT_EQ(triees(m.iter()), triees(ref.paires())) << k << " " << t;
      envoyer_le_lot();
      ASSERT_EQ(par_lots.len(), m.len()) << k << " " << t;
      ASSERT_EQ(par_lots.iter(), m.iter()) << k << " " << t;
      ASSERT_EQ(par_lots.positions_larges(), m.positions_larges()) << k << " " << t;
      en_chaine.terminer_lots();
      ASSERT_EQ(en_chaine.iter(), m.iter()) << k << " " << t;
      for (const auto& s : textes) {
        for (std::size_t j = 0; j + k <= s.size(); j += 1 + s.size() / 8) {
          const auto x = cle(s.substr(j, k));
          ASSERT_EQ(m.can_substitute(x), ref.carte.contient(x)) << k << " " << t;
          ASSERT_EQ(m.substitute(x), ref.substitute(x)) << k << " " << t;
        }
      }
    }
  }
  std::ostringstream o;
  m.bin_write(o);
  EXPECT_EQ(enregistrements(o.str(), k), enregistrements(ref.dump(), k)) << k;
  std::ostringstream o_lots;
  par_lots.bin_write(o_lots);
  EXPECT_EQ(o_lots.str(), o.str()) << k;
  std::ostringstream o_chaine;
  en_chaine.bin_write(o_chaine);
  EXPECT_EQ(o_chaine.str(), o.str()) << k;
  for (const auto& s : textes) {
    for (std::size_t j = 0; j + k <= s.size(); j += 1 + s.size() / 8) {
      const auto x = cle(s.substr(j, k));
      ASSERT_EQ(par_lots.substitute(x), m.substitute(x)) << k;
    }
  }
  m.normalize();
  ref.normalize();
  EXPECT_EQ(triees(m.iter()), triees(ref.paires())) << k;
  for (const auto& [x, v] : ref.paires()) {
    ASSERT_EQ(m.substitute(x), v) << k;
    ASSERT_FALSE(m.can_substitute(v)) << k;
  }
  std::ostringstream o2;
  m.bin_write(o2);
  EXPECT_EQ(enregistrements(o2.str(), k), enregistrements(ref.dump(), k)) << k;
  EXPECT_TRUE(etroite_au_debut) << k;
  EXPECT_EQ(m.positions_larges(), bits < pi::CarteReferencee::BITS_ETROITS) << k;
  // The narrow references widened as the log grew before the slots turned wide, each time
  // with marks two bits shorter.
  if (etroits) {
    EXPECT_EQ(m.bits_des_references(), bits + 1) << k;
    EXPECT_LT(references_au_debut, bits + 1) << k;
  }
}

}  // namespace kmer_mapper_test
