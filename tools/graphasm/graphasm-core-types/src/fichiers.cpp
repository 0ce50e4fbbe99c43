#include "orvan/graphasm/core_types/fichiers.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "orvan/base/error.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/graphasm/core_types/fil_ordonne.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace orvan::graphasm::core_types {

// A memory file's descriptor, kept with its last owner (the store, its writer, its readers) and
// then handed to the reserve of spent memory files (see below) or closed. `compte` is what the
// store counts for it.
struct FichierMemoire {
  int fd;
  std::string role;
  std::atomic<std::uint64_t> compte{0};
  // What it counted in the store when taken out of it while readers still held it: those bytes
  // stay in memory until the last reader lets go.
  std::uint64_t hors_magasin = 0;
  FichierMemoire(int d, std::string r) : fd(d), role(std::move(r)) {}
  ~FichierMemoire();
  FichierMemoire(const FichierMemoire&) = delete;
  FichierMemoire& operator=(const FichierMemoire&) = delete;
};

namespace {
// The memory store: for each path whose bytes are in memory, its memory file (one descriptor a
// file, shared with its writer, so that the store does not double the descriptors of the files
// being written). Never destroyed: the cleaning thread may still remove files while the program
// ends.
struct Magasin {
  std::mutex verrou;
  std::unordered_map<std::string, std::shared_ptr<FichierMemoire>> fichiers;
  std::atomic<std::uint64_t> octets{0}, pic{0};
  // The bytes of the files taken out of the store that readers still hold.
  std::atomic<std::uint64_t> hors_magasin{0};
  std::atomic<bool> plafond_fixe{false};
  std::atomic<std::uint64_t> plafond{0};
};

Magasin& le_magasin() {
  static Magasin* m = new Magasin();
  return *m;
}

std::string cle_de(const std::filesystem::path& chemin) { return chemin.lexically_normal().string(); }

// What a file is for, the same from one K to the next: its name without its digits
// ("bucket_", "k1mers_K.depot").
std::string role_de(const std::filesystem::path& chemin) {
  std::string r;
  for (const char c : chemin.filename().string()) {
    if (c < '0' || c > '9') r.push_back(c);
  }
  return r;
}

std::uint64_t taille_fd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// The system's available memory (MemAvailable), absent when unreadable.
std::optional<std::uint64_t> memoire_disponible() {
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char texte[4096];
  const ssize_t n = ::read(fd, texte, sizeof texte - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  texte[n] = '\0';
  const char* p = std::strstr(texte, "MemAvailable:");
  if (p == nullptr) return std::nullopt;
  p += std::strlen("MemAvailable:");
  while (*p == ' ') ++p;
  std::uint64_t ko = 0;
  for (; *p >= '0' && *p <= '9'; ++p) ko = ko * 10 + static_cast<std::uint64_t>(*p - '0');
  return ko * 1024;
}

std::uint64_t tenus_par_les_fichiers();

// The room of the memory files: what the memory limit leaves beside the private memory at its
// highest so far and the margin the working estimates keep (min(limit / 16, 512 MiB)), and at most
// half of what the system has available beside them; nothing without a limit or the readings.
// Unlike the page cache, the files cannot be reclaimed while they are used, so they leave room for
// the private use to come back to its highest (each K's stages come again at the next K): filled
// beside a low private figure, they put the whole past the limit when it rose again.
std::uint64_t place_du_magasin() {
  Magasin& m = le_magasin();
  if (m.plafond_fixe.load(std::memory_order_relaxed)) return m.plafond.load(std::memory_order_relaxed);
  const std::uint64_t limite = memoire::limite();
  if (limite == 0) return 0;
  const auto prive = memoire::virtuel();
  if (!prive) return 0;
  const std::uint64_t reserve = std::min<std::uint64_t>(limite / 16, std::uint64_t{512} << 20);
  const std::uint64_t pris = std::max(*prive, memoire::pic_prive()) + reserve;
  const auto disponible = memoire_disponible();
  if (!disponible) return 0;
  const std::uint64_t place = limite > pris ? limite - pris : 0;
  return std::min(place, tenus_par_les_fichiers() + *disponible / 2);
}

// The room as read at most a few milliseconds ago: the writers look at it at every block, so that
// a store filled while the private use was low gives way (its next files go to disk) once that
// use grows, and the readings stay a few hundred a second at most.
std::uint64_t place_recente() {
  static std::atomic<std::int64_t> lue_a{std::numeric_limits<std::int64_t>::min()};
  static std::atomic<std::uint64_t> lue{0};
  if (le_magasin().plafond_fixe.load(std::memory_order_relaxed)) return place_du_magasin();
  const std::int64_t maintenant =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  const std::int64_t avant = lue_a.load(std::memory_order_relaxed);
  if (avant != std::numeric_limits<std::int64_t>::min() && maintenant - avant < 5000)
    return lue.load(std::memory_order_relaxed);
  const std::uint64_t place = place_du_magasin();
  lue.store(place, std::memory_order_relaxed);
  lue_a.store(maintenant, std::memory_order_relaxed);
  return place;
}

void compter_en_plus(FichierMemoire& f, std::uint64_t n) {
  f.compte.fetch_add(n, std::memory_order_relaxed);
  Magasin& m = le_magasin();
  const std::uint64_t v = m.octets.fetch_add(n, std::memory_order_relaxed) + n;
  std::uint64_t p = m.pic.load(std::memory_order_relaxed);
  while (v > p && !m.pic.compare_exchange_weak(p, v, std::memory_order_relaxed)) {
  }
}

// Takes the path out of the store; its memory goes once the last reader has closed it.
void oublier(const std::string& cle) {
  Magasin& m = le_magasin();
  std::shared_ptr<FichierMemoire> f;
  {
    std::lock_guard<std::mutex> garde(m.verrou);
    if (m.fichiers.empty()) return;
    const auto it = m.fichiers.find(cle);
    if (it == m.fichiers.end()) return;
    f = std::move(it->second);
    m.fichiers.erase(it);
  }
  const std::uint64_t n = f->compte.load(std::memory_order_relaxed);
  f->hors_magasin = n;
  m.hors_magasin.fetch_add(n, std::memory_order_relaxed);
  m.octets.fetch_sub(n, std::memory_order_relaxed);
}

// The store's descriptor of the path, duplicated, and a share of its memory file for the reader
// (its pages are not reused while the share is held); -1 when the path is not in the store. A
// file of the store that cannot be duplicated is an error: the empty file on disk is not its
// content.
int dupliquer_du_magasin(const std::filesystem::path& chemin, std::shared_ptr<FichierMemoire>* part) {
  Magasin& m = le_magasin();
  std::lock_guard<std::mutex> garde(m.verrou);
  if (m.fichiers.empty()) return -1;
  const auto it = m.fichiers.find(cle_de(chemin));
  if (it == m.fichiers.end()) return -1;
  const int fd = ::fcntl(it->second->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) echec_io(chemin, "ouverture de", errno);
  if (part != nullptr) *part = it->second;
  return fd;
}

// The reserve: memory files whose last owner has gone, their pages kept, so that the file of
// the same role at the next K is written over them in place. Fresh pages cost the kernel an
// allocation, a clearing, a charge and a place in its lists at every write, and again to free
// them at the removal: most of the writes' system time. Only files no reader holds come here
// (every reader holds a share), and the reserve and the store together stay within the store's
// room.
struct Reserve {
  std::mutex verrou;
  struct Entree {
    int fd;
    std::string role;
    std::uint64_t taille;
  };
  std::vector<Entree> fichiers;
  std::atomic<std::uint64_t> octets{0};
  // The old bytes of kept files being written over, past what their writers have written so far:
  // held as well until written over or cut at the close.
  std::atomic<std::uint64_t> perimes{0};
  bool fermee = false;
};

Reserve& la_reserve() {
  static Reserve* r = new Reserve();
  return *r;
}

// Files below this size are not kept: their pages are few, and small writes never take one.
constexpr std::uint64_t RESERVE_MIN = std::uint64_t{1} << 20;
constexpr std::size_t RESERVE_MAX_FICHIERS = 64;

// Kept files given up while the store grows are closed on a thread of their own: a close frees the
// file's pages (0.1 s for a few hundred MB), and on the writing thread it held up the loop of the
// pool that thread was in. Their bytes count beside the reserve's until they are closed, so that no
// file is kept meanwhile in the room their pages still take.
struct Fermetures {
  FilOrdonne fil;
  std::atomic<std::uint64_t> octets{0};

  void confier(const std::vector<std::pair<int, std::uint64_t>>& f) {
    for (const auto& [fd, taille] : f) {
      octets.fetch_add(taille, std::memory_order_relaxed);
      try {
        fil.confier([this, fd = fd, taille = taille] {
          ::close(fd);
          octets.fetch_sub(taille, std::memory_order_relaxed);
        });
      } catch (const std::system_error&) {
        // No thread to be had: closed here, as before.
        ::close(fd);
        octets.fetch_sub(taille, std::memory_order_relaxed);
      }
    }
  }
};

// Never destroyed: its thread may be closing files while the program ends.
Fermetures& les_fermetures() {
  static Fermetures* f = new Fermetures();
  return *f;
}

// Every page the memory files hold: the store's files, the files taken out of it that readers
// still hold, the kept files and the old bytes of those being written over, and the files whose
// close is under way.
std::uint64_t tenus_par_les_fichiers() {
  const Magasin& m = le_magasin();
  const Reserve& r = la_reserve();
  return m.octets.load(std::memory_order_relaxed) + m.hors_magasin.load(std::memory_order_relaxed) +
         r.octets.load(std::memory_order_relaxed) + r.perimes.load(std::memory_order_relaxed) +
         les_fermetures().octets.load(std::memory_order_relaxed);
}

void veiller_sur_la_reserve();

// Whether the file was kept, or its close handed over; the caller closes it otherwise.
bool accueillir(int fd, const std::string& role) {
  const std::uint64_t taille = taille_fd(fd);
  if (taille < RESERVE_MIN) return false;
  Reserve& r = la_reserve();
  // Once the reserve is closed, a large file's pages are freed on the closing thread too: the last
  // K's index and tables go on the main thread while the pool waits for it (0.2-0.3 s at a time).
  // Nothing is kept from then on, so the bytes still to free weigh on no later choice.
  bool fermee = false;
  {
    std::lock_guard<std::mutex> garde(r.verrou);
    fermee = r.fermee;
  }
  if (fermee) {
    les_fermetures().confier({{fd, taille}});
    return true;
  }
  // Nor do the store and the reserve together hold more than the store alone has held at its
  // highest: the kept pages take the place of pages the store would have freed, never more.
  const std::uint64_t place = std::min(place_du_magasin(), magasin::pic());
  std::lock_guard<std::mutex> garde(r.verrou);
  if (r.fermee || r.fichiers.size() >= RESERVE_MAX_FICHIERS) return false;
  if (tenus_par_les_fichiers() + taille > place) return false;
  r.fichiers.push_back({fd, role, taille});
  r.octets.fetch_add(taille, std::memory_order_relaxed);
  veiller_sur_la_reserve();
  return true;
}

// Kept files go, the largest first, until the store's n more bytes and the reserve stay within
// the store's highest so far.
void tailler(std::uint64_t n) {
  Reserve& r = la_reserve();
  std::vector<std::pair<int, std::uint64_t>> fermer;
  {
    std::lock_guard<std::mutex> garde(r.verrou);
    while (!r.fichiers.empty() && magasin::octets() + r.octets.load(std::memory_order_relaxed) +
                                          r.perimes.load(std::memory_order_relaxed) + n >
                                      magasin::pic()) {
      const auto it = std::max_element(r.fichiers.begin(), r.fichiers.end(),
                                       [](const auto& a, const auto& b) { return a.taille < b.taille; });
      fermer.emplace_back(it->fd, it->taille);
      r.octets.fetch_sub(it->taille, std::memory_order_relaxed);
      r.fichiers.erase(it);
    }
  }
  if (!fermer.empty()) les_fermetures().confier(fermer);
}

// The largest kept file of the role, its position at the start; -1 when there is none.
int reprendre(const std::string& role) {
  Reserve& r = la_reserve();
  std::lock_guard<std::mutex> garde(r.verrou);
  std::size_t choisi = r.fichiers.size();
  for (std::size_t i = 0; i < r.fichiers.size(); ++i) {
    if (r.fichiers[i].role == role && (choisi == r.fichiers.size() || r.fichiers[i].taille > r.fichiers[choisi].taille))
      choisi = i;
  }
  if (choisi == r.fichiers.size()) return -1;
  const Reserve::Entree e = r.fichiers[choisi];
  r.fichiers.erase(r.fichiers.begin() + static_cast<std::ptrdiff_t>(choisi));
  r.octets.fetch_sub(e.taille, std::memory_order_relaxed);
  if (::lseek(e.fd, 0, SEEK_SET) != 0) {
    ::close(e.fd);
    return -1;
  }
  return e.fd;
}
}  // namespace

FichierMemoire::~FichierMemoire() {
  le_magasin().hors_magasin.fetch_sub(hors_magasin, std::memory_order_relaxed);
  if (!accueillir(fd, role)) ::close(fd);
}

static void compter_perimes(std::uint64_t plus, std::uint64_t moins) {
  Reserve& r = la_reserve();
  if (plus != 0) r.perimes.fetch_add(plus, std::memory_order_relaxed);
  if (moins != 0) r.perimes.fetch_sub(moins, std::memory_order_relaxed);
}

namespace magasin {
std::uint64_t octets() { return le_magasin().octets.load(std::memory_order_relaxed); }
std::uint64_t tenus() { return tenus_par_les_fichiers(); }
std::uint64_t pic() { return le_magasin().pic.load(std::memory_order_relaxed); }
void fixer_plafond(std::optional<std::uint64_t> octets) {
  Magasin& m = le_magasin();
  m.plafond.store(octets.value_or(0), std::memory_order_relaxed);
  m.plafond_fixe.store(octets.has_value(), std::memory_order_relaxed);
}
std::uint64_t reserve() { return la_reserve().octets.load(std::memory_order_relaxed); }
void vider_reserve(bool fermer) {
  Reserve& r = la_reserve();
  std::vector<Reserve::Entree> fichiers;
  {
    std::lock_guard<std::mutex> garde(r.verrou);
    fichiers.swap(r.fichiers);
    r.octets.store(0, std::memory_order_relaxed);
    if (fermer) r.fermee = true;
  }
  // Emptied for the store's room, the pages must go now; once closed, no file waits for them.
  if (fermer) {
    std::vector<std::pair<int, std::uint64_t>> f;
    f.reserve(fichiers.size());
    for (const auto& e : fichiers) f.emplace_back(e.fd, e.taille);
    les_fermetures().confier(f);
    return;
  }
  for (const auto& e : fichiers) ::close(e.fd);
}
void fermer_reserve() { vider_reserve(true); }
}  // namespace magasin

namespace {
// The kept files give way as soon as the private use passes what the room left it: they are kept
// between one K's files and the next's, over stages that write nothing (the bulge tours among
// them), where the private use may rise past its highest so far with no writer there to see it.
// A thread looks every 10 ms while files are kept under a memory limit (each look also feeds the
// private figure's highest); started with the first file kept, never stopped.
void veiller_sur_la_reserve() {
  static std::once_flag une_fois;
  std::call_once(une_fois, [] {
    try {
      std::thread([] {
        for (;;) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          if (la_reserve().octets.load(std::memory_order_relaxed) == 0) continue;
          const std::uint64_t limite = memoire::limite();
          if (limite == 0 || le_magasin().plafond_fixe.load(std::memory_order_relaxed)) continue;
          const auto prive = memoire::virtuel();
          if (!prive) continue;
          const std::uint64_t marge = std::min<std::uint64_t>(limite / 16, std::uint64_t{512} << 20);
          if (*prive + tenus_par_les_fichiers() + marge > limite) magasin::vider_reserve(false);
        }
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the kept files go as before, when the store needs their room.
    }
  });
}
}  // namespace

int ouvrir_en_lecture(const std::filesystem::path& chemin, std::shared_ptr<FichierMemoire>& part) {
  part.reset();
  const int copie = dupliquer_du_magasin(chemin, &part);
  if (copie >= 0) return copie;
  const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) echec_io(chemin, "ouverture de", errno);
  return fd;
}

std::uint64_t taille_fichier(const std::filesystem::path& chemin) {
  std::shared_ptr<FichierMemoire> part;
  const int copie = dupliquer_du_magasin(chemin, &part);
  if (copie >= 0) {
    struct stat st {};
    const int r = ::fstat(copie, &st);
    const int err = errno;
    ::close(copie);
    if (r != 0) echec_io(chemin, "taille de", err);
    return static_cast<std::uint64_t>(st.st_size);
  }
  struct stat st {};
  if (::stat(chemin.c_str(), &st) != 0) echec_io(chemin, "taille de", errno);
  return static_cast<std::uint64_t>(st.st_size);
}

void supprimer_dossier_silencieux(const std::filesystem::path& dossier) {
  Magasin& m = le_magasin();
  std::vector<std::string> dedans;
  {
    std::lock_guard<std::mutex> garde(m.verrou);
    if (!m.fichiers.empty()) {
      std::string prefixe = cle_de(dossier);
      if (prefixe.empty() || prefixe.back() != '/') prefixe.push_back('/');
      for (const auto& [cle, fd] : m.fichiers) {
        if (cle.compare(0, prefixe.size(), prefixe) == 0) dedans.push_back(cle);
      }
    }
  }
  for (const std::string& cle : dedans) oublier(cle);
  std::error_code ec;
  std::filesystem::remove_all(dossier, ec);
}

void echec_io(const std::filesystem::path& chemin, const char* quoi, int err) {
  throw base::Error(std::string(quoi) + " " + chemin.string() + " : " + std::strerror(err));
}

void ecrire_tout(int fd, const char* octets, std::size_t n, const std::filesystem::path& chemin) {
  std::size_t fait = 0;
  while (fait < n) {
    const ssize_t r = ::write(fd, octets + fait, n - fait);
    if (r < 0) {
      if (errno == EINTR) continue;
      echec_io(chemin, "écriture de", errno);
    }
    fait += static_cast<std::size_t>(r);
  }
}

void liberer_nom(const std::filesystem::path& chemin) {
  if (base::clear_own_name(chemin) != 0) echec_io(chemin, "création de", errno);
}

void dossier_a_soi(const std::filesystem::path& dossier) {
  if (base::make_own_folder(dossier) != 0) echec_io(dossier, "création de", errno);
}

void supprimer_silencieux(const std::filesystem::path& chemin) {
  oublier(cle_de(chemin));
  std::error_code ec;
  std::filesystem::remove(chemin, ec);
}

EcrivainFichier::EcrivainFichier(const std::filesystem::path& chemin, std::size_t tampon, Mode mode, Stockage stockage)
    : chemin_(chemin), tampon_(tampon) {
  if (mode == Mode::remplacer_un_reste) liberer_nom(chemin);
  fd_ = base::open_new_file(chemin, 0644);
  if (fd_ < 0) echec_io(chemin, "création de", errno);
  // Whatever the store held under this name is replaced, as the file on disk was.
  const std::string cle = cle_de(chemin);
  oublier(cle);
  if (stockage != Stockage::memoire) return;
  plafond_ = place_recente();
  if (plafond_ <= tenus_par_les_fichiers()) return;
  const int memoire = ::memfd_create("graphasm", MFD_CLOEXEC);
  if (memoire < 0) return;
  memoire_ = std::make_shared<FichierMemoire>(memoire, role_de(chemin));
  {
    Magasin& m = le_magasin();
    std::lock_guard<std::mutex> verrou(m.verrou);
    m.fichiers[cle] = memoire_;
  }
  // The file on disk stays, empty, for the name.
  ::close(fd_);
  fd_ = memoire;
  en_memoire_ = true;
}

EcrivainFichier::~EcrivainFichier() {
  if (fd_ >= 0) {
    try {
      vider();
    } catch (...) {
    }
    if (memoire_ == nullptr) {
      ::close(fd_);
    } else {
      ajuster_taille();
    }
  }
}

// A kept memory file written over is longer than what was written so far until its tail goes.
void EcrivainFichier::ajuster_taille() {
  if (!reprise_) return;
  reprise_ = false;
  compter_perimes(0, std::exchange(perimes_, 0));
  if (taille_fd(fd_) > taille_ && ::ftruncate(fd_, static_cast<off_t>(taille_)) != 0) {
    echec_io(chemin_, "écriture de", errno);
  }
}

// New bytes written over a kept file's old ones: those are no longer held beside the store's.
void EcrivainFichier::ecrit_sur_perimes(std::uint64_t n) {
  if (perimes_ == 0) return;
  const std::uint64_t d = std::min(perimes_, n);
  perimes_ -= d;
  compter_perimes(0, d);
}

// A file that is going to be large is written over a kept memory file of its role, when there is
// one: its first block swaps the fresh, empty memory file for it. No reader holds either yet.
void EcrivainFichier::reprendre_des_pages(std::size_t n) {
  deja_tente_ = true;
  if (n < (std::size_t{32} << 10)) return;
  const int fd = reprendre(memoire_->role);
  if (fd < 0) return;
  {
    Magasin& m = le_magasin();
    std::lock_guard<std::mutex> verrou(m.verrou);
    ::close(memoire_->fd);
    memoire_->fd = fd;
  }
  fd_ = fd;
  reprise_ = true;
  perimes_ = taille_fd(fd);
  compter_perimes(perimes_, 0);
}

void EcrivainFichier::ecrire_bloc(const char* octets, std::size_t n) {
  if (en_memoire_ && !deja_tente_ && taille_ == 0) reprendre_des_pages(n);
  if (en_memoire_ && magasin::reserve() > 0 &&
      magasin::octets() + magasin::reserve() + la_reserve().perimes.load(std::memory_order_relaxed) + n >
          magasin::pic())
    tailler(n);
  if (en_memoire_) {
    // Bytes written over a kept file's old ones take no page of their own.
    const std::uint64_t neufs = n - std::min<std::uint64_t>(n, perimes_);
    plafond_ = place_recente();
    if (tenus_par_les_fichiers() + neufs > plafond_) {
      // The kept files give way to the files being written before these go to disk.
      if (magasin::reserve() > 0) magasin::vider_reserve(false);
      if (tenus_par_les_fichiers() + neufs > plafond_) deverser();
    }
  }
  ecrire_tout(fd_, octets, n, chemin_);
  if (en_memoire_) compter_en_plus(*memoire_, n);
  taille_ += n;
  ecrit_sur_perimes(n);
}

// The bytes so far go to the file on disk, and the writes after them.
void EcrivainFichier::deverser() {
  // The empty file made for the name, never a link put there since.
  const int disque = ::open(chemin_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (disque < 0) echec_io(chemin_, "création de", errno);
  std::vector<char> morceau(std::min<std::uint64_t>(taille_, 1 << 20));
  try {
    for (std::uint64_t fait = 0; fait < taille_;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(morceau.size(), taille_ - fait));
      const ssize_t r = ::pread(fd_, morceau.data(), n, static_cast<off_t>(fait));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) echec_io(chemin_, "lecture de", r < 0 ? errno : EIO);
      ecrire_tout(disque, morceau.data(), static_cast<std::size_t>(r), chemin_);
      fait += static_cast<std::uint64_t>(r);
    }
  } catch (...) {
    ::close(disque);
    throw;
  }
  reprise_ = false;
  compter_perimes(0, std::exchange(perimes_, 0));
  oublier(cle_de(chemin_));
  memoire_.reset();
  fd_ = disque;
  en_memoire_ = false;
}

void EcrivainFichier::ecrire(const void* octets, std::size_t n) {
  const char* p = static_cast<const char*>(octets);
  // A block at least as large as the buffer goes to the file as it is, after what the buffer
  // holds: copied into the buffer, it would only be written from there.
  if (n >= tampon_.size()) {
    vider();
    ecrire_bloc(p, n);
    return;
  }
  while (n > 0) {
    if (plein_ == tampon_.size()) vider();
    const std::size_t m = std::min(n, tampon_.size() - plein_);
    std::memcpy(tampon_.data() + plein_, p, m);
    plein_ += m, p += m, n -= m;
  }
}

void EcrivainFichier::vider() {
  // The buffer counts as emptied even when the write fails, so a second flush does not repeat it.
  const std::size_t n = plein_;
  plein_ = 0;
  if (n > 0) ecrire_bloc(tampon_.data(), n);
}

void EcrivainFichier::ecrire_a(std::uint64_t position, const void* octets, std::size_t n) {
  vider();
  const char* p = static_cast<const char*>(octets);
  const std::uint64_t fin = position + n;
  if (fin > taille_) {
    if (en_memoire_) compter_en_plus(*memoire_, fin - taille_);
    ecrit_sur_perimes(fin - taille_);
    taille_ = fin;
  }
  while (n > 0) {
    const ssize_t r = ::pwrite(fd_, p, n, static_cast<off_t>(position));
    if (r < 0) {
      if (errno == EINTR) continue;
      echec_io(chemin_, "écriture de", errno);
    }
    p += r, n -= static_cast<std::size_t>(r), position += static_cast<std::uint64_t>(r);
  }
}

void EcrivainFichier::fermer() {
  if (fd_ < 0) return;
  vider();
  if (memoire_ != nullptr) {
    // The store keeps the memory file for its readers.
    try {
      ajuster_taille();
    } catch (...) {
      fd_ = -1;
      memoire_.reset();
      throw;
    }
    fd_ = -1;
    memoire_.reset();
    return;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) echec_io(chemin_, "fermeture de", errno);
}

LecteurFichier::LecteurFichier(const std::filesystem::path& chemin, std::size_t tampon)
    : chemin_(chemin), tampon_(tampon) {
  fd_ = ouvrir_en_lecture(chemin, part_);
}

LecteurFichier::~LecteurFichier() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint64_t LecteurFichier::taille() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) echec_io(chemin_, "taille de", errno);
  return static_cast<std::uint64_t>(st.st_size);
}

std::size_t LecteurFichier::lire(void* dest, std::size_t n) {
  char* p = static_cast<char*>(dest);
  std::size_t fait = 0;
  while (fait < n) {
    if (debut_ == fin_) {
      ssize_t r;
      do {
        r = ::pread(fd_, tampon_.data(), tampon_.size(), static_cast<off_t>(position_));
      } while (r < 0 && errno == EINTR);
      if (r < 0) echec_io(chemin_, "lecture de", errno);
      if (r == 0) break;
      position_ += static_cast<std::uint64_t>(r);
      debut_ = 0, fin_ = static_cast<std::size_t>(r);
    }
    const std::size_t m = std::min(n - fait, fin_ - debut_);
    std::memcpy(p + fait, tampon_.data() + debut_, m);
    debut_ += m, fait += m;
  }
  return fait;
}

void LecteurFichier::positionner(std::uint64_t octet) {
  if (octet > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    echec_io(chemin_, "positionnement dans", EINVAL);
  }
  position_ = octet;
  debut_ = fin_ = 0;
}

void LecteurFichier::sauter(std::uint64_t n) {
  if (n <= fin_ - debut_) {
    debut_ += n;
    return;
  }
  const std::uint64_t reste = n - (fin_ - debut_);
  debut_ = fin_ = 0;
  if (reste > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - position_) {
    echec_io(chemin_, "positionnement dans", EINVAL);
  }
  position_ += reste;
}

void LecteurFichier::lire_exact(void* dest, std::size_t n) {
  if (lire(dest, n) != n) throw base::Error("fin de fichier inattendue dans " + chemin_.string());
}

FenetreLecture& FenetreLecture::operator=(FenetreLecture&& o) noexcept {
  if (this != &o) {
    liberer();
    carte_ = std::exchange(o.carte_, nullptr);
    longueur_ = std::exchange(o.longueur_, 0);
    decalage_ = std::exchange(o.decalage_, 0);
    taille_ = std::exchange(o.taille_, 0);
  }
  return *this;
}

void FenetreLecture::liberer() {
  if (carte_ != nullptr) ::munmap(carte_, longueur_);
  carte_ = nullptr;
  longueur_ = decalage_ = taille_ = 0;
}

FenetreLecture LecteurPositionne::projeter(std::uint64_t position, std::size_t n) const {
  FenetreLecture f;
  if (n == 0) return f;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) echec_io(chemin_, "taille de", errno);
  // A map past the file's end would fault where it is read: the end is checked first.
  const auto taille = static_cast<std::uint64_t>(st.st_size);
  if (position > taille || n > taille - position)
    throw base::Error("fin de fichier inattendue dans " + chemin_.string());
  static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t debut = position - position % page;
  const std::uint64_t longueur = position + n - debut;
  if (longueur > std::numeric_limits<std::size_t>::max()) return f;
  // Its page entries are made at once, in one call, rather than a fault at a time as it is read.
  void* p = ::mmap(nullptr, static_cast<std::size_t>(longueur), PROT_READ, MAP_SHARED | MAP_POPULATE, fd_,
                   static_cast<off_t>(debut));
  if (p == MAP_FAILED) return f;
  f.carte_ = p;
  f.longueur_ = static_cast<std::size_t>(longueur);
  f.decalage_ = static_cast<std::size_t>(position - debut);
  f.taille_ = n;
  return f;
}

LecteurPositionne::LecteurPositionne(const std::filesystem::path& chemin) : chemin_(chemin) {
  fd_ = ouvrir_en_lecture(chemin, part_);
}

LecteurPositionne::~LecteurPositionne() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint64_t LecteurPositionne::taille() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) echec_io(chemin_, "taille de", errno);
  return static_cast<std::uint64_t>(st.st_size);
}

void LecteurPositionne::read_exact_at(std::span<char> tampon, std::uint64_t position) const {
  std::lock_guard<std::mutex> garde(verrou_);
  std::size_t fait = 0;
  while (fait < tampon.size()) {
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - fait) {
      throw base::Error("position de lecture hors limites dans " + chemin_.string());
    }
    const ssize_t r = ::pread(fd_, tampon.data() + fait, tampon.size() - fait, static_cast<off_t>(position + fait));
    if (r < 0) {
      if (errno == EINTR) continue;
      echec_io(chemin_, "lecture de", errno);
    }
    if (r == 0) throw base::Error("fin de fichier inattendue dans " + chemin_.string());
    fait += static_cast<std::size_t>(r);
  }
}

}  // namespace orvan::graphasm::core_types
