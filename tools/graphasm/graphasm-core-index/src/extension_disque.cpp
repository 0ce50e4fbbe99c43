#include "extension_disque.hpp"

#include <fmt/format.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <span>

#include "orvan/base/error.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"

namespace orvan::graphasm::core_index {

using core_types::abandon;

namespace {
// A key's first n words, n from 1 to 4: a copy of a length known only at run time would call the
// library's memmove for every key.
inline void copier_mots(std::uint64_t* d, const std::uint64_t* s, std::size_t n) {
  switch (n) {
    case 4:
      d[3] = s[3];
      [[fallthrough]];
    case 3:
      d[2] = s[2];
      [[fallthrough]];
    case 2:
      d[1] = s[1];
      [[fallthrough]];
    default:
      d[0] = s[0];
  }
}
}  // namespace

// Words left as they are when the array is made or grown (a grown one keeps none of its words):
// for arrays the pool writes whole before anything reads them. Outside the anonymous namespace:
// the key writes' halves (below) hold two.
class TamponMots {
 public:
  void preparer(std::size_t n) {
    if (n > capacite_) {
      mots_.reset();
      mots_ = std::make_unique_for_overwrite<std::uint64_t[]>(n);
      capacite_ = n;
    }
  }
  // The words go back (the next preparer makes a new array).
  void rendre() {
    mots_.reset();
    capacite_ = 0;
  }
  std::uint64_t* data() { return mots_.get(); }
  const std::uint64_t* data() const { return mots_.get(); }

 private:
  std::unique_ptr<std::uint64_t[]> mots_;
  std::size_t capacite_ = 0;
};

// The writes of a group's keys in hash order, in two halves (the first and second half of its
// positions), each from an array of its own: the halves are written one after the other in the
// file's order, by a task of the pool while the next halves are placed, and a half's array is
// placed into again once its own last write is over. A thread that waits for an array while no
// one writes writes the waiting halves itself: with one thread (or every worker busy) the task
// might never run before it.
struct ConstructeurDisque::Ecriture {
  struct Travail {
    std::size_t moitie, nb_mots;
    bool dernier;
  };
  tbb::task_group groupe;
  TamponMots plates[2];
  // Whether a half's array is free (its last write over).
  std::atomic<std::uint32_t> libre[2] = {1, 1};
  std::mutex verrou;
  std::deque<Travail> file;
  // A thread writes the waiting halves now; a task is to start.
  bool actif = false, planifie = false;
  core_types::EcrivainFichier* ecrivain = nullptr;

  std::uint64_t* preparer(std::size_t moitie, std::size_t n) {
    attendre_libre(moitie);
    plates[moitie].preparer(n);
    return plates[moitie].data();
  }
  void attendre_libre(std::size_t moitie) {
    while (libre[moitie].load(std::memory_order_acquire) == 0) {
      bool moi = false;
      {
        const std::lock_guard<std::mutex> garde(verrou);
        if (!actif && !file.empty()) moi = actif = true;
      }
      if (moi) {
        ecrire_la_file();
      } else {
        // The thread that writes stores and wakes each array as its write ends.
        libre[moitie].wait(0, std::memory_order_acquire);
      }
    }
  }
  // The half's words go to the file after those handed over before them; with `dernier` its
  // array is handed back once written.
  void confier(std::size_t moitie, std::size_t nb_mots, bool dernier) {
    libre[moitie].store(0, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> garde(verrou);
    file.push_back({moitie, nb_mots, dernier});
    if (actif || planifie) return;
    planifie = true;
    groupe.run([this] {
      {
        const std::lock_guard<std::mutex> garde(verrou);
        planifie = false;
        if (actif || file.empty()) return;
        actif = true;
      }
      ecrire_la_file();
    });
  }
  // Writes the waiting halves until none is left (the caller has set `actif`).
  void ecrire_la_file() {
    for (;;) {
      Travail t{};
      {
        const std::lock_guard<std::mutex> garde(verrou);
        if (file.empty()) {
          actif = false;
          return;
        }
        t = file.front();
        file.pop_front();
      }
      try {
        if constexpr (std::endian::native == std::endian::little) {
          ecrivain->ecrire(plates[t.moitie].data(), t.nb_mots * 8);
        } else {
          for (std::size_t i = 0; i < t.nb_mots; ++i) ecrivain->ecrire_u64(plates[t.moitie].data()[i]);
        }
      } catch (const base::Error& err) {
        abandon("ecriture de l'index d'extension impossible", err.what());
      }
      if (t.dernier) plates[t.moitie].rendre();
      libre[t.moitie].store(1, std::memory_order_release);
      libre[t.moitie].notify_all();
    }
  }
  // Every half handed over is written.
  void attendre() {
    groupe.wait();
    attendre_libre(0);
    attendre_libre(1);
  }
  ~Ecriture() { attendre(); }
};

ConstructeurDisque::ConstructeurDisque(std::size_t k, const std::filesystem::path& chemin)
    : hachage_(ConstructeurHachageParfait::sans_compte(k, 0)),
      // Read back by this K's lookups and removed with the index: in memory while the limit
      // leaves room.
      ecrivain_(std::make_unique<core_types::EcrivainFichier>(chemin, 262144,
                                                              core_types::EcrivainFichier::Mode::creer_nouveau,
                                                              core_types::EcrivainFichier::Stockage::memoire)),
      chemin_(chemin),
      k_(k),
      mots_(core_types::rtseq::mots_utiles(k)),
      ecriture_(std::make_unique<Ecriture>()) {}

ConstructeurDisque::~ConstructeurDisque() = default;

void ConstructeurDisque::absorber(TablesExtension& tables, std::size_t debut, std::size_t fin,
                                  const std::function<void(std::size_t, std::size_t)>& vides) {
  if (absorbees_ != debut) abandon("assertion failed: absorbees == plage_debut");
  // Partitions go by groups: each group's tables are emptied and sorted by the pool, then its keys
  // are hashed in one call, which numbers them exactly as partition after partition would.
  constexpr std::size_t GROUPE = 4096;
  // The keys' words of a group and their copy in hash order are written whole by the pool (every
  // partition's slice, every placed position), so they are not zeroed first: zeroed, their pages
  // (90 MB a range at K=55) were faulted in and cleared by this thread alone while the pool waited.
  TamponMots mots;
  std::vector<std::uint32_t> positions, bornes;
  std::vector<InOutMask> valeurs;
  // The masks of every range in one array, reserved for the whole index from this range's keys
  // (the partitions hold about as many each): grown by doubling, each growth copied the array and
  // faulted in the new one on this thread alone.
  if (fin > debut) {
    std::uint64_t e = 0;
    for (std::size_t p = debut; p < fin; ++p) e += tables[p].table.len();
    const std::uint64_t estimation = e / (fin - debut) * (core_types::NB_PARTITIONS - debut);
    const std::uint64_t cible = masques_.size() + estimation + estimation / 16;
    if (masques_.capacity() < cible && cible < UINT32_MAX) {
      masques_.reserve(cible);
      // The hash's level lines likewise (the room past the lines in use is never touched).
      hachage_.reserver(cible);
    }
  }
  // A group's keys are written by a task of the pool while the next group is sorted and hashed:
  // written in between, on one thread, they left the other threads idle. They are placed in
  // parts, two arrays taking turns, and a part is written while the next is placed: the next
  // group's first part waits only for the write of the part that last used its array. Placed
  // into one array, the next group waited for the whole write before placing anything, the pool
  // idle on one thread's copy into the file (a few hundredths of a second a group at K=77, 6
  // threads). The range's last group is written while the next range's keys are inserted (waited
  // for, the other threads stood idle at every range's end), its arrays handed back once written.
  Ecriture& ecriture = *ecriture_;
  ecriture.ecrivain = ecrivain_.get();
  for (std::size_t g = debut; g < fin; g += GROUPE) {
    const std::size_t h = std::min(fin, g + GROUPE);
    bornes.assign(1, 0);
    for (std::size_t p = g; p < h; ++p) {
      const std::size_t n = tables[p].table.len();
      if (bornes.back() + n > UINT32_MAX) abandon("plus de 2^32 cles dans un groupe de partitions");
      bornes.push_back(static_cast<std::uint32_t>(bornes.back() + n));
    }
    // Each partition's table is emptied, sorted, straight into its slice of the keys the hash
    // reads and of their masks.
    mots.preparer(std::size_t{bornes.back()} * mots_);
    valeurs.resize(bornes.back());
    // A slice of the group's tables at a time, each slice's pieces handed back once it is emptied:
    // emptied whole before any went back, the group's tables stood beside all of its keys, the top
    // of the pass (K=55: a group's 45 MB of keys beside the last range's tables).
    constexpr std::size_t TRANCHE = 512;
    for (std::size_t a = g; a < h; a += TRANCHE) {
      const std::size_t b = std::min(h, a + TRANCHE);
      core_types::parallel_for(a, b, [&](std::size_t p) {
        const std::size_t q = p - g;
        tables[p].table.vider_trie_vers(mots.data() + std::size_t{bornes[q]} * mots_, valeurs.data() + bornes[q]);
      });
      if (vides) vides(a, b);
    }
    const std::size_t nb_groupe = h - g;
    const std::size_t placees_avant = hachage_.placees();
    hachage_.ajouter(bornes, std::span<const std::uint64_t>(mots.data(), std::size_t{bornes.back()} * mots_),
                     positions);
    const std::size_t m = hachage_.placees() - placees_avant;
    const std::size_t base = masques_.size();
    masques_.resize(base + m);
    const bool dernier = h == fin;
    // Placed in eighths, the two arrays taking turns: an eighth is placed while the one before
    // it is written. The arrays then hold a quarter of the group's keys instead of all of them
    // (34 MB less at K=55 beside the range's tables, the pass's top; they stay from group to
    // group), for six more passes over the group's positions; the file gets the same words in
    // the same order.
    constexpr std::size_t PARTS = 8;  // two arrays: part d goes through array d % 2
    for (std::size_t d = 0; d < PARTS; ++d) {
      const std::size_t lo = d * m / PARTS, hi = (d + 1) * m / PARTS;
      std::uint64_t* const plates = ecriture.preparer(d % 2, (hi - lo) * mots_);
      core_types::parallel_for(std::size_t{0}, nb_groupe, [&](std::size_t q) {
        for (std::size_t i = bornes[q]; i < bornes[q + 1]; ++i) {
          const std::uint32_t pos = positions[i];
          if (pos == ConstructeurHachageParfait::AUCUNE) continue;
          if (pos < base || pos - base >= m) abandon("assertion failed: position hors du groupe");
          const std::size_t rel = pos - base;
          if (rel < lo || rel >= hi) continue;
          masques_[pos] = valeurs[i];
          copier_mots(plates + (rel - lo) * mots_, mots.data() + i * mots_, mots_);
        }
      });
      ecriture.confier(d % 2, (hi - lo) * mots_, dernier && d + 2 >= PARTS);  // each array's last use
    }
    // Keys the hash left aside keep their order, as they are placed after all others at the end.
    for (std::size_t i = 0; m != bornes.back() && i < bornes.back(); ++i) {
      if (positions[i] == ConstructeurHachageParfait::AUCUNE)
        en_attente_.emplace_back(
            CleKmer::depuis_mots(std::span<const std::uint64_t>(mots.data() + i * mots_, mots_), k_), valeurs[i]);
    }
    absorbees_ += h - g;
  }
}

std::unique_ptr<IndexDisque> ConstructeurDisque::figer() {
  ecriture_->attendre();
  HachageParfait h = hachage_.finir();
  std::unique_ptr<core_types::LecteurPositionne> lecteur;
  try {
    for (const auto& [cle, m] : en_attente_) {
      const auto i = h.indice(cle);
      if (!i || *i != masques_.size()) abandon("assertion failed: indice(cle) == masques.len()");
      for (std::size_t j = 0; j < mots_; ++j) ecrivain_->ecrire_u64(cle.mots[j]);
      masques_.push_back(m);
    }
    ecrivain_->fermer();
    ecrivain_.reset();
    lecteur = std::make_unique<core_types::LecteurPositionne>(chemin_);
  } catch (const base::Error& e) {
    abandon("finalisation de l'index d'extension impossible", e.what());
  }
  std::fprintf(stderr, "  [R-mem 33] extension sans cles en RAM : %zu cles, %zu octets de hachage et masques\n",
               masques_.size(), h.octets() + masques_.capacity());
  return std::make_unique<IndexDisque>(std::move(lecteur), std::move(h), std::move(masques_), chemin_, k_);
}

IndexDisque::IndexDisque(std::unique_ptr<core_types::LecteurPositionne> lecteur, HachageParfait hachage,
                         std::vector<InOutMask> masques, std::filesystem::path chemin, std::size_t k)
    : lecteur_(std::move(lecteur)),
      hachage_(std::move(hachage)),
      masques_(std::move(masques)),
      chemin_(std::move(chemin)),
      mots_(core_types::rtseq::mots_utiles(k)),
      k_(k) {}

IndexDisque::~IndexDisque() {
  lecteur_.reset();
  core_types::supprimer_silencieux(chemin_);
}

CleKmer IndexDisque::cle(std::size_t i) const {
  if (i >= masques_.size()) abandon("assertion failed: i < self.masks.len()");
  if (lecteur_ == nullptr) abandon("index ouvert");
  char octets[32];
  try {
    lecteur_->read_exact_at(std::span<char>(octets, mots_ * 8), std::uint64_t{i} * mots_ * 8);
  } catch (const base::Error& e) {
    abandon("relecture de l'index d'extension impossible", e.what());
  }
  std::uint64_t mots[4] = {0, 0, 0, 0};
  for (std::size_t j = 0; j < mots_; ++j) mots[j] = core_types::lire_le64(octets + 8 * j);
  return CleKmer::depuis_mots(std::span<const std::uint64_t>(mots, mots_), k_);
}

std::optional<std::size_t> IndexDisque::position_connue(const CleKmer& c) const {
  const auto i = hachage_.indice_connu(c);
  if (!i) return std::nullopt;
  return *i;
}

std::optional<std::size_t> IndexDisque::position(const CleKmer& c) const {
  const auto h = hachage_.indice(c);
  const std::optional<std::size_t> i = h ? std::optional<std::size_t>(*h) : std::nullopt;
  if (!i || cle(*i) != c) return std::nullopt;
  return i;
}

void IndexDisque::cles(std::size_t debut, std::size_t fin, const std::function<void(const CleKmer&)>& f) const {
  std::vector<char> tampon;
  std::uint64_t mots[4] = {0, 0, 0, 0};
  for (std::size_t position = debut; position < fin;) {
    const std::size_t n = std::min<std::size_t>(fin - position, 4096);
    tampon.resize(n * mots_ * 8);
    if (lecteur_ == nullptr) abandon("index ouvert");
    try {
      lecteur_->read_exact_at(tampon, std::uint64_t{position} * mots_ * 8);
    } catch (const base::Error& e) {
      abandon("balayage de l'index d'extension impossible", e.what());
    }
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < mots_; ++j) mots[j] = core_types::lire_le64(&tampon[(i * mots_ + j) * 8]);
      f(CleKmer::depuis_mots(std::span<const std::uint64_t>(mots, mots_), k_));
    }
    position += n;
  }
}

void IndexDisque::cles_aux_positions(std::span<const std::uint32_t> positions,
                                     const std::function<void(const CleKmer&)>& f) const {
  for (std::size_t i = 0; i < positions.size(); ++i)
    if ((i > 0 && positions[i] <= positions[i - 1]) || positions[i] >= masques_.size())
      abandon("positions de cles hors de l'index ou non croissantes");
  if (lecteur_ == nullptr) abandon("index ouvert");
  std::vector<char> tampon;
  std::uint64_t mots[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < positions.size();) {
    // The chosen keys among the next 4096 come in one read, from the first to the last of them.
    const std::size_t premier = positions[i];
    std::size_t fin = i + 1;
    while (fin < positions.size() && positions[fin] < premier + 4096) ++fin;
    tampon.resize((positions[fin - 1] - premier + 1) * mots_ * 8);
    try {
      lecteur_->read_exact_at(tampon, std::uint64_t{premier} * mots_ * 8);
    } catch (const base::Error& e) {
      abandon("balayage de l'index d'extension impossible", e.what());
    }
    for (; i < fin; ++i) {
      const std::size_t d = positions[i] - premier;
      for (std::size_t j = 0; j < mots_; ++j) mots[j] = core_types::lire_le64(&tampon[(d * mots_ + j) * 8]);
      f(CleKmer::depuis_mots(std::span<const std::uint64_t>(mots, mots_), k_));
    }
  }
}

}  // namespace orvan::graphasm::core_index
