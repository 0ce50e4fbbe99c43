#include "orvan/graphasm/core_index/hachage_parfait.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <utility>

#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace orvan::graphasm::core_index {

using core_types::abandon;
using core_types::NB_PARTITIONS;

namespace {
constexpr std::uint64_t U32 = std::numeric_limits<std::uint32_t>::max();

struct PartitionConstruite {
  std::vector<std::uint32_t> niveaux;
  std::vector<std::uint64_t> bits;
  std::vector<std::uint32_t> rangs;
  std::vector<std::uint8_t> empreintes;
  std::size_t placees = 0;
};

// A worker's arrays for one partition's build, kept from partition to partition: made and freed
// for each of the 65,536 partitions, their pages went back to the system at once and were faulted
// in again by the next. Every element read is written first in each build.
struct BrouillonPartition {
  std::vector<std::uint64_t> h, position, collisions, pos;
  std::vector<std::uint32_t> restants, suivants, prefixe;
};
thread_local BrouillonPartition t_brouillon;

PartitionConstruite construire_partition(const std::uint64_t* mots, std::size_t n, std::size_t nb_mots,
                                         std::size_t niveaux_max) {
  PartitionConstruite r;
  BrouillonPartition& br = t_brouillon;
  std::vector<std::uint64_t>& h = br.h;
  h.resize(n);
  std::vector<std::uint64_t>& position = br.position;
  position.assign(n, std::numeric_limits<std::uint64_t>::max());
  r.empreintes.resize(n);
  // The keys still to place, then those a level leaves for the next: counted by hand, each array
  // sized once for the partition.
  std::vector<std::uint32_t>& restants = br.restants;
  restants.resize(n);
  std::vector<std::uint32_t>& suivants = br.suivants;
  suivants.resize(n);
  std::uint32_t* reste = restants.data();
  std::uint32_t* suite = suivants.data();
  std::size_t nr = n;
  for (std::size_t i = 0; i < n; ++i) {
    h[i] = mph::hachage_de_base(mots + i * nb_mots, nb_mots);
    r.empreintes[i] = mph::empreinte(h[i]);
    reste[i] = static_cast<std::uint32_t>(i);
  }
  std::vector<std::uint64_t>& collisions = br.collisions;
  std::vector<std::uint64_t>& pos = br.pos;
  pos.resize(n);
  // Both loops below go without branches on the keys' bits: whether a key's bit is taken or free is
  // a coin toss at these loads (about 6 keys in 10 stay at level 0), and the branches missed often.
  for (std::size_t j = 0; nr != 0 && j < niveaux_max; ++j) {
    const std::uint64_t m = (nr + 31) / 32;
    if (m > U32) abandon("niveau de plus de 2^32 mots");
    const std::size_t base = r.bits.size();
    r.bits.resize(base + m, 0);
    collisions.assign(m, 0);
    std::uint64_t* niveau = &r.bits[base];
    std::uint64_t* coll = collisions.data();
    for (std::size_t a = 0; a < nr; ++a) {
      const std::uint32_t i = reste[a];
      const std::uint64_t p = mph::position_niveau(mph::hachage_niveau(h[i], j), m);
      pos[i] = p;
      const std::uint64_t b = std::uint64_t{1} << (p % 64);
      // A bit already set marks a collision; set or not, it is set after.
      const std::uint64_t avant = niveau[p / 64];
      coll[p / 64] |= avant & b;
      niveau[p / 64] = avant | b;
    }
    for (std::size_t w = 0; w < m; ++w) niveau[w] &= ~coll[w];
    std::size_t ns = 0;
    bool trop = false;
    for (std::size_t a = 0; a < nr; ++a) {
      const std::uint32_t i = reste[a];
      const bool place = (niveau[pos[i] / 64] >> (pos[i] % 64)) & 1;
      const std::uint64_t global = 64 * base + pos[i];
      trop |= place && global > U32;
      position[i] = place ? global : std::numeric_limits<std::uint64_t>::max();
      suite[ns] = i;
      ns += !place;
    }
    if (trop) abandon("partition de plus de 2^32 bits");
    std::swap(reste, suite);
    nr = ns;
    r.niveaux.push_back(static_cast<std::uint32_t>(m));
  }
  std::vector<std::uint32_t>& prefixe = br.prefixe;
  prefixe.assign(r.bits.size() + 1, 0);
  for (std::size_t w = 0; w < r.bits.size(); ++w) {
    prefixe[w + 1] = prefixe[w] + static_cast<std::uint32_t>(std::popcount(r.bits[w]));
  }
  r.placees = prefixe[r.bits.size()];
  r.rangs.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (position[i] == std::numeric_limits<std::uint64_t>::max()) {
      r.rangs[i] = ConstructeurHachageParfait::AUCUNE;
      continue;
    }
    const std::uint64_t w = position[i] / 64, b = position[i] % 64;
    const std::uint64_t dessous = b == 0 ? 0 : (r.bits[w] & ((std::uint64_t{1} << b) - 1));
    r.rangs[i] = prefixe[w] + static_cast<std::uint32_t>(std::popcount(dessous));
  }
  return r;
}
}  // namespace

ConstructeurHachageParfait::ConstructeurHachageParfait(std::size_t k, std::uint64_t capacite) {
  h_.k_ = k;
  h_.mots_ = core_types::rtseq::mots_utiles(k);
  h_.bornes_.reserve(NB_PARTITIONS + 1);
  h_.bornes_.push_back({});
  h_.niveaux_.reserve(524288);
  // The level words go straight into the lookup's lines: a copy of them beside the lines at the
  // end of the build was the build's peak (20 MB at K=77 for the gap closer's index).
  reserver(capacite);
}

void ConstructeurHachageParfait::reserver(std::uint64_t cles) {
  const std::uint64_t mots = (cles / 64) * 33 / 10 + 262144;
  const auto blocs = static_cast<std::size_t>(mots / HachageParfait::MOTS_PAR_BLOC + 1);
  if (h_.blocs_.capacity() < blocs) h_.blocs_.reserve(blocs);
}

ConstructeurHachageParfait ConstructeurHachageParfait::nouveau(std::size_t k, std::uint64_t n, bool empreintes) {
  if (n >= (std::uint64_t{1} << 32)) abandon("hachage parfait : plus de 2^32 cles");
  ConstructeurHachageParfait c(k, n);
  c.annonce_ = true;
  c.h_.n_ = n;
  c.empreintes_ = empreintes;
  c.h_.avec_empreintes_ = empreintes;
  if (empreintes) c.h_.empreintes_.assign(n, 0);
  return c;
}

ConstructeurHachageParfait ConstructeurHachageParfait::sans_compte(std::size_t k, std::uint64_t capacite,
                                                                   bool empreintes) {
  ConstructeurHachageParfait c(k, capacite);
  c.empreintes_ = empreintes;
  c.h_.avec_empreintes_ = empreintes;
  if (empreintes) c.h_.empreintes_.reserve(capacite);
  return c;
}

void ConstructeurHachageParfait::ajouter(std::span<const std::uint32_t> bornes, std::span<const std::uint64_t> mots,
                                         std::vector<std::uint32_t>& positions, std::vector<std::uint8_t>* empreintes) {
  const std::size_t P = bornes.size() - 1;
  const std::size_t nm = h_.mots_;
  if (partitions_ + P > NB_PARTITIONS) abandon("trop de partitions");
  if (mots.size() != std::size_t{bornes[P]} * nm) {
    abandon(fmt::format("bornes et cles incoherentes : {} != {}", mots.size(), std::size_t{bornes[P]} * nm));
  }
  if (annonce_ && ajoutees_ + bornes[P] > h_.n_) abandon("plus de cles que n");
  // Only the partitions that hold keys are built and stitched: an empty one has no level, slot or
  // key left aside, and most are empty in a small set and in finir's call for the missing ones.
  std::vector<std::uint32_t> pleines;
  for (std::size_t i = 0; i < P; ++i)
    if (bornes[i + 1] != bornes[i]) pleines.push_back(static_cast<std::uint32_t>(i));
  const std::size_t Q = pleines.size();
  std::vector<PartitionConstruite> resultats(Q);
  core_types::parallel_for(std::size_t{0}, Q, [&](std::size_t q) {
    const std::size_t i = pleines[q];
    resultats[q] =
        construire_partition(mots.data() + std::size_t{bornes[i]} * nm, bornes[i + 1] - bornes[i], nm, niveaux_max_);
  });
  // Where each partition's slots, level words, levels and keys left aside start: the partitions
  // are then stitched on the pool, each into its own slices, with the numbering partition after
  // partition gives.
  struct Depart {
    std::size_t place = 0, mot = 0, niveau = 0, attente = 0;
  };
  std::vector<Depart> departs(Q + 1);
  // The last bound says where the next partition's level words start: the words written so far.
  departs[0] = {places_, h_.bornes_.back().mot, h_.niveaux_.size(), en_attente_.size()};
  for (std::size_t q = 0; q < Q; ++q) {
    const PartitionConstruite& r = resultats[q];
    departs[q + 1] = {departs[q].place + r.placees, departs[q].mot + r.bits.size(),
                      departs[q].niveau + r.niveaux.size(), departs[q].attente + (r.rangs.size() - r.placees)};
  }
  const Depart& fin = departs[Q];
  if (fin.mot > U32) abandon("plus de 2^32 mots de niveaux");
  if (fin.niveau > U32) abandon("plus de 2^32 niveaux");
  const std::size_t secours_avant = empreintes_secours_.size();
  if (!annonce_ && empreintes_) {
    // Every new fingerprint is written below (the places from departs[0] to fin are a
    // partition's placed keys each). The array grows as resize grows it, to twice its size or to
    // the new size if more, so that its room, which octets() counts, is the same; the kept bytes
    // are copied by the pool (copied on one thread, with the new pages faulted in, they held the
    // pool for a few hundredths of a second a growth).
    auto& e = h_.empreintes_;
    if (fin.place > e.capacity()) {
      std::remove_reference_t<decltype(e)> plus;
      plus.reserve(std::max(2 * e.size(), fin.place));
      plus.resize(e.size());
      constexpr std::size_t TRANCHE = 1 << 16;
      core_types::parallel_for(std::size_t{0}, (e.size() + TRANCHE - 1) / TRANCHE, [&](std::size_t t) {
        const std::size_t a = t * TRANCHE, b = std::min(e.size(), a + TRANCHE);
        std::copy(e.begin() + static_cast<std::ptrdiff_t>(a), e.begin() + static_cast<std::ptrdiff_t>(b),
                  plus.begin() + static_cast<std::ptrdiff_t>(a));
      });
      e.swap(plus);
    }
    e.resize(fin.place);
    empreintes_secours_.resize(secours_avant + (fin.attente - departs[0].attente));
  }
  // New lines are zero: the words past the last one written count no bit.
  h_.blocs_.resize((fin.mot + HachageParfait::MOTS_PAR_BLOC - 1) / HachageParfait::MOTS_PAR_BLOC);
  h_.niveaux_.resize(fin.niveau);
  positions.resize(bornes[P] - bornes[0]);
  if (empreintes != nullptr) empreintes->resize(positions.size());
  core_types::parallel_for(std::size_t{0}, Q, [&](std::size_t q) {
    const PartitionConstruite& r = resultats[q];
    const Depart& d = departs[q];
    std::size_t attente = d.attente;
    std::uint32_t* pos = positions.data() + (bornes[pleines[q]] - bornes[0]);
    if (empreintes != nullptr)
      std::copy(r.empreintes.begin(), r.empreintes.end(),
                empreintes->begin() + static_cast<std::ptrdiff_t>(bornes[pleines[q]] - bornes[0]));
    for (std::size_t j = 0; j < r.rangs.size(); ++j) {
      if (r.rangs[j] != AUCUNE) {
        const std::size_t idx = d.place + r.rangs[j];
        if (empreintes_) h_.empreintes_[idx] = r.empreintes[j];
        pos[j] = static_cast<std::uint32_t>(idx);
      } else if (annonce_) {
        const std::uint32_t idx = static_cast<std::uint32_t>(h_.n_ - 1 - attente++);
        if (empreintes_) h_.empreintes_[idx] = r.empreintes[j];
        pos[j] = idx;
      } else {
        if (empreintes_) empreintes_secours_[secours_avant + (attente - departs[0].attente)] = r.empreintes[j];
        ++attente;
        pos[j] = AUCUNE;
      }
    }
    // Partitions share lines but never a word.
    for (std::size_t j = 0; j < r.bits.size(); ++j) {
      const std::size_t w = d.mot + j;
      h_.blocs_[w / HachageParfait::MOTS_PAR_BLOC].mots[w % HachageParfait::MOTS_PAR_BLOC] = r.bits[j];
    }
    std::copy(r.niveaux.begin(), r.niveaux.end(), h_.niveaux_.begin() + static_cast<std::ptrdiff_t>(d.niveau));
  });
  // The keys left aside are few: they are copied in order, from the partitions that have some.
  // Every partition, empty or not, gives its bounds: where the next one's words and levels start.
  for (std::size_t i = 0, q = 0; i < P; ++i) {
    if (q < Q && pleines[q] == i) {
      const PartitionConstruite& r = resultats[q];
      if (r.rangs.size() != r.placees) {
        for (std::size_t j = 0; j < r.rangs.size(); ++j) {
          if (r.rangs[j] != AUCUNE) continue;
          const std::uint64_t* w = mots.data() + (std::size_t{bornes[i]} + j) * nm;
          en_attente_.emplace_back(std::vector<std::uint64_t>(w, w + nm),
                                   annonce_ ? static_cast<std::uint32_t>(h_.n_ - 1 - en_attente_.size()) : AUCUNE);
        }
      }
      if (!r.niveaux.empty()) h_.bornes_.back().m0 = r.niveaux[0];
      if (r.niveaux.size() > 1) h_.bornes_.back().m1 = r.niveaux[1];
      ++q;
    }
    h_.bornes_.push_back(
        {static_cast<std::uint32_t>(departs[q].mot), static_cast<std::uint32_t>(departs[q].niveau), 0, 0});
  }
  places_ = fin.place;
  ajoutees_ += bornes[P];
  partitions_ += P;
}

HachageParfait ConstructeurHachageParfait::finir(std::size_t a_la_fois) {
  std::vector<std::uint32_t> positions;
  if (partitions_ < NB_PARTITIONS) {
    // The missing partitions are empty; adding them in one call gives the same result as one by one.
    const std::vector<std::uint32_t> vides(NB_PARTITIONS - partitions_ + 1, 0);
    ajouter(vides, {}, positions);
  }
  if (!annonce_) {
    const std::uint64_t total = places_ + en_attente_.size();
    if (total > U32) abandon("hachage parfait : plus de 2^32 cles");
    for (std::size_t i = 0; i < en_attente_.size(); ++i)
      en_attente_[i].second = static_cast<std::uint32_t>(places_ + i);
    h_.empreintes_.insert(h_.empreintes_.end(), empreintes_secours_.begin(), empreintes_secours_.end());
    h_.n_ = total;
  }
  if (places_ + en_attente_.size() != h_.n_) {
    abandon("hachage parfait : nombre de cles ajoutees different de celui annonce");
  }
  // Each line's last word: the set bits of the lines before it.
  std::uint64_t cumul = 0;
  for (HachageParfait::Bloc& b : h_.blocs_) {
    b.mots[HachageParfait::MOTS_PAR_BLOC] = cumul;
    for (std::size_t w = 0; w < HachageParfait::MOTS_PAR_BLOC; ++w)
      cumul += static_cast<std::uint64_t>(std::popcount(b.mots[w]));
  }
  h_.niveaux_.shrink_to_fit();
  // A lookup reads a line of each at random, over tens of megabytes for the coverage map.
  const std::array<std::pair<const void*, const void*>, 2> zones{
      {{h_.blocs_.data(), h_.blocs_.data() + h_.blocs_.size()},
       {h_.empreintes_.data(), h_.empreintes_.data() + h_.empreintes_.size()}}};
  core_types::memoire::regrouper_en_grandes_pages(zones, a_la_fois);
  std::sort(en_attente_.begin(), en_attente_.end());
  for (const auto& [cle, idx] : en_attente_) {
    h_.secours_mots_.insert(h_.secours_mots_.end(), cle.begin(), cle.end());
    h_.secours_indices_.push_back(idx);
  }
  en_attente_.clear();
  return std::move(h_);
}

std::uint32_t HachageParfait::rang(std::size_t mot, unsigned bit) const {
  const Bloc& b = blocs_[mot / MOTS_PAR_BLOC];
  const std::size_t dans = mot % MOTS_PAR_BLOC;
  std::uint64_t r = b.mots[MOTS_PAR_BLOC];
  for (std::size_t w = 0; w < dans; ++w) r += static_cast<std::uint64_t>(std::popcount(b.mots[w]));
  const std::uint64_t dessous = bit == 0 ? 0 : (b.mots[dans] & ((std::uint64_t{1} << bit) - 1));
  return static_cast<std::uint32_t>(r + static_cast<std::uint64_t>(std::popcount(dessous)));
}

std::optional<std::uint32_t> HachageParfait::indice(const CleKmer& cle) const { return chercher(cle, true); }

std::pair<std::optional<std::uint32_t>, bool> HachageParfait::place(const CleKmer& cle, std::uint64_t h,
                                                                    std::uint32_t p) const {
  const Borne& b = bornes_[p];
  std::size_t premier = b.mot;
  // The second level's line is asked for before the first is read: 2 keys in 5 need it, and
  // read after the first, its miss came after the first's.
  if (b.m1 != 0) __builtin_prefetch(ligne(b.mot + b.m0 + mph::position_niveau(mph::hachage_niveau(h, 1), b.m1) / 64));
  for (std::uint32_t j = b.niveau; j < bornes_[p + 1].niveau; ++j) {
    const std::uint32_t rang_niveau = j - b.niveau;
    const std::uint64_t m = rang_niveau == 0 ? b.m0 : rang_niveau == 1 ? b.m1 : niveaux_[j];
    const std::uint64_t pos = mph::position_niveau(mph::hachage_niveau(h, rang_niveau), m);
    const std::size_t mot = premier + pos / 64;
    if (bit(mot, static_cast<unsigned>(pos % 64))) return {rang(mot, static_cast<unsigned>(pos % 64)), true};
    premier += m;
  }
  return {chercher_secours(cle), false};
}

std::optional<std::uint32_t> HachageParfait::chercher(const CleKmer& cle, bool verifier) const {
  if (mots_ > 4) abandon("plus de 4 mots par cle");
  if (bornes_.size() != NB_PARTITIONS + 1) return std::nullopt;
  const std::uint64_t h = mph::hachage_de_base(cle.mots.data(), mots_);
  const auto [i, niveau] = place(cle, h, core_types::rtseq::partition_de(cle));
  if (niveau && verifier && avec_empreintes_ && empreintes_[*i] != mph::empreinte(h)) return std::nullopt;
  return i;
}

void HachageParfait::lot(std::span<const CleKmer> cles, std::span<std::optional<std::uint32_t>> out, bool verifier,
                         const void* compagnon, std::size_t bits) const {
  if (out.size() != cles.size()) abandon("indices_lot : tailles differentes");
  if (mots_ > 4) abandon("plus de 4 mots par cle");
  if (bornes_.size() != NB_PARTITIONS + 1) {
    for (auto& o : out) o.reset();
    return;
  }
  // Each lot's keys go down their levels together, a level a round: the lines of every key still
  // searching are asked for before any is read, so that the misses of the deeper levels (and of
  // their sizes) overlap as those of the first two do, instead of following one another key by key.
  // Each key still reads the levels place reads, in the same order, and stops where place stops.
  constexpr std::size_t LOT = 32;
  std::uint64_t h[LOT], pos[LOT];
  std::uint32_t p[LOT], m[LOT], premier[LOT];
  std::uint8_t actives[LOT];
  std::pair<std::optional<std::uint32_t>, bool> r[LOT];
  for (std::size_t d = 0; d < cles.size(); d += LOT) {
    const std::size_t n = std::min(LOT, cles.size() - d);
    for (std::size_t i = 0; i < n; ++i) {
      h[i] = mph::hachage_de_base(cles[d + i].mots.data(), mots_);
      p[i] = core_types::rtseq::partition_de(cles[d + i]);
      __builtin_prefetch(&bornes_[p[i]]);
      // The next bound ends the partition's levels; it is read by the keys that miss the first.
      __builtin_prefetch(&bornes_[p[i] + 1]);
    }
    // Levels 0 and 1 from the partition's bounds: 2 keys in 5 go on to the second.
    std::size_t na = 0;
    std::uint64_t pos1[LOT];
    for (std::size_t i = 0; i < n; ++i) {
      const Borne& b = bornes_[p[i]];
      if (b.m0 == 0) {
        r[i] = {chercher_secours(cles[d + i]), false};
        continue;
      }
      premier[i] = b.mot;
      m[i] = b.m0;
      pos[i] = mph::position_niveau(mph::hachage_niveau(h[i], 0), b.m0);
      __builtin_prefetch(ligne(b.mot + pos[i] / 64));
      if (b.m1 != 0) {
        pos1[i] = mph::position_niveau(mph::hachage_niveau(h[i], 1), b.m1);
        __builtin_prefetch(ligne(b.mot + b.m0 + pos1[i] / 64));
      }
      actives[na++] = static_cast<std::uint8_t>(i);
    }
    for (std::uint32_t j = 0; na != 0; ++j) {
      if (j >= 2) {
        // The level's size was asked for when the key left the level before.
        for (std::size_t a = 0; a < na; ++a) {
          const std::size_t i = actives[a];
          m[i] = niveaux_[bornes_[p[i]].niveau + j];
          pos[i] = mph::position_niveau(mph::hachage_niveau(h[i], j), m[i]);
          __builtin_prefetch(ligne(premier[i] + pos[i] / 64));
        }
      } else if (j == 1) {
        for (std::size_t a = 0; a < na; ++a) {
          const std::size_t i = actives[a];
          m[i] = bornes_[p[i]].m1;
          pos[i] = pos1[i];
        }
      }
      std::size_t restantes = 0;
      for (std::size_t a = 0; a < na; ++a) {
        const std::size_t i = actives[a];
        const std::size_t mot = std::size_t{premier[i]} + pos[i] / 64;
        if (bit(mot, static_cast<unsigned>(pos[i] % 64))) {
          r[i] = {rang(mot, static_cast<unsigned>(pos[i] % 64)), true};
          continue;
        }
        premier[i] += m[i];
        const Borne& b = bornes_[p[i]];
        if (b.niveau + j + 1 >= bornes_[p[i] + 1].niveau) {
          r[i] = {chercher_secours(cles[d + i]), false};
          continue;
        }
        if (j >= 1) __builtin_prefetch(&niveaux_[b.niveau + j + 1]);
        actives[restantes++] = static_cast<std::uint8_t>(i);
      }
      na = restantes;
    }
    if (!verifier) {
      for (std::size_t i = 0; i < n; ++i) out[d + i] = r[i].first;
      continue;
    }
    if (!avec_empreintes_) {
      for (std::size_t i = 0; i < n; ++i) {
        out[d + i] = r[i].first;
        if (compagnon != nullptr && out[d + i])
          __builtin_prefetch(static_cast<const char*>(compagnon) + std::size_t{*out[d + i]} * bits / 8);
      }
      continue;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (r[i].second) __builtin_prefetch(&empreintes_[*r[i].first]);
      if (compagnon != nullptr && r[i].first)
        __builtin_prefetch(static_cast<const char*>(compagnon) + std::size_t{*r[i].first} * bits / 8);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const bool refusee = r[i].second && empreintes_[*r[i].first] != mph::empreinte(h[i]);
      out[d + i] = refusee ? std::nullopt : r[i].first;
    }
  }
}

std::optional<std::uint32_t> HachageParfait::chercher_secours(const CleKmer& cle) const {
  std::size_t lo = 0, hi = secours_indices_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const int c = core_types::rtseq::comparer_mots(&secours_mots_[mid * mots_], cle.mots.data(), mots_);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid;
    } else {
      return secours_indices_[mid];
    }
  }
  return std::nullopt;
}

std::size_t HachageParfait::octets() const {
  // The lines' room reserved past their last one is never touched.
  return sizeof(Borne) * bornes_.capacity() + 8 * secours_mots_.capacity() + sizeof(Bloc) * blocs_.size() +
         4 * (niveaux_.capacity() + secours_indices_.capacity()) + empreintes_.capacity();
}

}  // namespace orvan::graphasm::core_index
