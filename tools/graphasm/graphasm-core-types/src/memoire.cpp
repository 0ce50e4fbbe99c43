#include "orvan/graphasm/core_types/memoire.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/fichiers.hpp"

namespace orvan::graphasm::core_types::memoire {

namespace {
std::atomic<std::uint64_t> g_limite{0};
constexpr std::uint64_t MIO = 1024 * 1024;

std::uint64_t champ_ko(std::string_view texte, std::string_view nom, bool& trouve) {
  std::size_t pos = 0;
  while (pos < texte.size()) {
    std::size_t fin = texte.find('\n', pos);
    if (fin == std::string_view::npos) fin = texte.size();
    std::string_view ligne = texte.substr(pos, fin - pos);
    if (ligne.size() > nom.size() && ligne.substr(0, nom.size()) == nom && ligne[nom.size()] == ':') {
      std::uint64_t v = 0;
      for (char c : ligne.substr(nom.size() + 1)) {
        if (c >= '0' && c <= '9') v = v * 10 + static_cast<std::uint64_t>(c - '0');
      }
      trouve = true;
      return v * 1024;
    }
    pos = fin + 1;
  }
  return 0;
}

std::string lire_status() {
  std::ifstream f("/proc/self/status");
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::uint64_t sat_sous(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }
}  // namespace

std::uint64_t limite() { return g_limite.load(std::memory_order_relaxed); }
void fixer_limite(std::uint64_t octets) { g_limite.store(octets, std::memory_order_relaxed); }

bool plafonner_processus(std::uint64_t octets) {
  struct rlimit r {};
  r.rlim_cur = octets == 0 ? RLIM_INFINITY : octets;
  r.rlim_max = RLIM_INFINITY;
  if (getrlimit(RLIMIT_DATA, &r) != 0) return false;
  r.rlim_cur = octets == 0 ? r.rlim_max : std::min<rlim_t>(octets, r.rlim_max);
  return setrlimit(RLIMIT_DATA, &r) == 0;
}

std::optional<std::uint64_t> prive_depuis_status(std::string_view texte) {
  bool anon = false, swap = false;
  const std::uint64_t a = champ_ko(texte, "RssAnon", anon);
  const std::uint64_t s = champ_ko(texte, "VmSwap", swap);
  if (!anon) return std::nullopt;
  return a + s;
}

namespace {
std::atomic<std::uint64_t> g_pic_prive{0};
}  // namespace

std::optional<std::uint64_t> virtuel() {
  const auto prive = prive_depuis_status(lire_status());
  if (prive) {
    std::uint64_t p = g_pic_prive.load(std::memory_order_relaxed);
    while (*prive > p && !g_pic_prive.compare_exchange_weak(p, *prive, std::memory_order_relaxed)) {
    }
  }
  return prive;
}

std::uint64_t pic_prive() { return g_pic_prive.load(std::memory_order_relaxed); }

std::optional<std::uint64_t> empreinte() {
  const auto prive = virtuel();
  if (!prive) return std::nullopt;
  return *prive + magasin::tenus();
}

std::uint64_t pic_residant() {
  bool trouve = false;
  return champ_ko(lire_status(), "VmHWM", trouve);
}

namespace {
// The working memory: the limit minus the given use minus the reserve, min(limit/16, 512 MiB).
std::uint64_t marge_de(std::uint64_t lim, std::optional<std::uint64_t> usage) {
  if (!usage) return 0;
  return sat_sous(sat_sous(lim, *usage), std::min<std::uint64_t>(lim / 16, 512 * MIO));
}
}  // namespace

std::uint64_t marge_pour(std::uint64_t lim, std::optional<std::uint64_t> prive) { return marge_de(lim, prive); }

// The private use alone: the memory files keep apart from it, in the room the limit leaves beside
// the private use at its highest (fichiers.hpp). Counted here as well, they took the room of a
// bucket that they themselves hold from its merge: at --memory 1 on one thread a 5 Mb set stopped
// at its first bucket ("le seau 0 demande ...") where the private use left room for it.
std::uint64_t marge() {
  const std::uint64_t lim = limite();
  if (lim == 0) return std::numeric_limits<std::uint64_t>::max();
  return marge_de(lim, virtuel());
}

std::uint64_t tampon_lectures_pour(std::uint64_t lim, std::optional<std::uint64_t> prive) {
  if (lim == 0) return MIO;
  return std::min<std::uint64_t>(std::max<std::uint64_t>(marge_de(lim, prive) / 3, 8192), MIO);
}

std::uint64_t lot_paires_pour(std::uint64_t lim, std::optional<std::uint64_t> prive) {
  if (lim == 0) return 16384;
  const std::uint64_t g = std::max<std::uint64_t>(marge_de(lim, prive) / 3, 8192);
  return std::max<std::uint64_t>(std::min<std::uint64_t>(g, 64 * MIO) / 4096, 100);
}

std::uint64_t tampon_lectures() { return tampon_lectures_pour(limite(), empreinte()); }
std::uint64_t lot_paires() { return lot_paires_pour(limite(), empreinte()); }

std::uint64_t defaut_gib() {
  const long pages = sysconf(_SC_PHYS_PAGES), taille = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || taille <= 0) return 16;
  const std::uint64_t gib = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(taille) >> 30;
  return std::clamp<std::uint64_t>(gib, 1, 250);
}

void configurer(std::uint64_t gib) {
  if (gib < 1 || gib >= (std::uint64_t{1} << 34)) throw base::Error("--memory doit être un entier positif de Gio");
  const std::uint64_t octets = gib << 30;
  if (!plafonner_processus(octets)) throw base::Error("plafond mémoire du processus refusé par le système");
  fixer_limite(octets);
}

std::uint64_t travail(std::uint64_t fils) {
  const std::uint64_t par = 512 * MIO;
  const std::uint64_t tous = fils != 0 && par > std::numeric_limits<std::uint64_t>::max() / fils
                                 ? std::numeric_limits<std::uint64_t>::max()
                                 : fils * par;
  if (limite() == 0) return tous;
  return std::max<std::uint64_t>(8192, std::min(tous, marge() / 3));
}

// A third of the margin shared by the threads, each at most 256 MiB.
std::uint64_t tampon_par_fil_pour(std::uint64_t fils, std::uint64_t marge) {
  return std::min<std::uint64_t>(marge / 3 / std::max<std::uint64_t>(fils, 1), 256 * MIO);
}

std::uint64_t tampon_par_fil_pour(std::uint64_t fils) { return tampon_par_fil_pour(fils, marge()); }

namespace {

// The whole pages of `taille` bytes that lie within [debut, fin): [first, second), empty when
// second <= first.
std::pair<std::uintptr_t, std::uintptr_t> pages_entieres(const void* debut, const void* fin, std::uintptr_t taille) {
  return {(reinterpret_cast<std::uintptr_t>(debut) + taille - 1) / taille * taille,
          reinterpret_cast<std::uintptr_t>(fin) / taille * taille};
}

// The advice on the whole pages of `taille` bytes that lie within [debut, fin).
void conseiller(const void* debut, const void* fin, std::uintptr_t taille, int conseil) {
  const auto [a, b] = pages_entieres(debut, fin, taille);
  if (b > a) ::madvise(reinterpret_cast<void*>(a), b - a, conseil);
}

constexpr std::uintptr_t GRANDE = std::uintptr_t{2} << 20;
#ifdef MADV_COLLAPSE
constexpr int CONSEIL_REGROUPER = MADV_COLLAPSE;
#else
constexpr int CONSEIL_REGROUPER = 25;  // the kernel's value, for older headers
#endif

}  // namespace

void rendre_au_systeme(const void* debut, const void* fin) {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  conseiller(debut, fin, page, MADV_DONTNEED);
}

PagesMisesDeCote::PagesMisesDeCote(void* debut, void* fin) {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto [a, b] = pages_entieres(debut, fin, page);
  if (b <= a) return;
  // A scratch file of no name in the run's temporary folder; none there, the pages stay in memory.
  std::filesystem::path dossier;
  try {
    dossier = base::temp_folder();
  } catch (const base::Error&) {
    return;
  }
  const int fd = base::open_scratch_file(dossier);
  if (fd < 0) return;
  const char* p = reinterpret_cast<const char*>(a);
  std::size_t reste = b - a;
  while (reste > 0) {
    const ssize_t n = ::write(fd, p, reste);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // a full disk: the pages stay in memory
      ::close(fd);
      return;
    }
    p += n;
    reste -= static_cast<std::size_t>(n);
  }
  debut_ = reinterpret_cast<char*>(a);
  octets_ = b - a;
  fd_ = fd;
  rendre_au_systeme(debut_, debut_ + octets_);
}

PagesMisesDeCote::~PagesMisesDeCote() {
  try {
    reprendre();
  } catch (...) {  // NOLINT(bugprone-empty-catch): an error is already on its way out
  }
}

void PagesMisesDeCote::reprendre() {
  if (fd_ < 0) return;
  std::size_t fait = 0;
  while (fait < octets_) {
    const ssize_t n = ::pread(fd_, debut_ + fait, octets_ - fait, static_cast<off_t>(fait));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd_);
      fd_ = -1;
      throw base::Error(fmt::format("relecture des pages mises de cote : {}", std::strerror(err)));
    }
    fait += static_cast<std::size_t>(n);
  }
  ::close(fd_);
  fd_ = -1;
}

void grandes_pages(const void* debut, const void* fin) { conseiller(debut, fin, GRANDE, MADV_HUGEPAGE); }

void regrouper_en_grandes_pages(const void* debut, const void* fin) {
  conseiller(debut, fin, GRANDE, CONSEIL_REGROUPER);
}

void regrouper_en_grandes_pages(std::span<const std::pair<const void*, const void*>> zones, std::size_t a_la_fois) {
  // One at a time: each range by one call, as range by range.
  if (a_la_fois <= 1) {
    for (const auto& [debut, fin] : zones) regrouper_en_grandes_pages(debut, fin);
    return;
  }
  // The whole large pages inside each range, one call each: the pages a range's call turns, but
  // where that call stops at some failures (no large page to be had), the pages after it are tried.
  std::vector<std::uintptr_t> pages;
  for (const auto& [debut, fin] : zones) {
    const auto [a, b] = pages_entieres(debut, fin, GRANDE);
    for (std::uintptr_t x = a; x < b; x += GRANDE) pages.push_back(x);
  }
  if (pages.empty()) return;
  const std::size_t fils = std::clamp<std::size_t>(a_la_fois, 1, pages.size());
  // Each of at most `fils` tasks takes the next page until none is left.
  std::atomic<std::size_t> suivante{0};
  core_types::parallel_for(std::size_t{0}, fils, [&](std::size_t) {
    for (std::size_t i = suivante.fetch_add(1, std::memory_order_relaxed); i < pages.size();
         i = suivante.fetch_add(1, std::memory_order_relaxed))
      ::madvise(reinterpret_cast<void*>(pages[i]), GRANDE, CONSEIL_REGROUPER);
  });
}

ZoneAnonyme::ZoneAnonyme(std::size_t octets, bool d_avance) {
  if (octets == 0) return;
  void* p = ::mmap(nullptr, octets, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  debut_ = static_cast<std::uint8_t*>(p);
  octets_ = octets;
  grandes_pages(debut_, debut_ + octets_);
  if (d_avance) preparer_en_parallele(debut_, debut_ + octets_);
}

ZoneAnonyme::~ZoneAnonyme() {
  if (debut_ != nullptr) ::munmap(debut_, octets_);
}

ZoneAnonyme& ZoneAnonyme::operator=(ZoneAnonyme&& z) noexcept {
  if (this != &z) {
    if (debut_ != nullptr) ::munmap(debut_, octets_);
    debut_ = std::exchange(z.debut_, nullptr);
    octets_ = std::exchange(z.octets_, 0);
  }
  return *this;
}

void preparer_en_parallele(const void* debut, const void* fin) {
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;
#endif
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto [a, b] = pages_entieres(debut, fin, page);
  if (b <= a) return;
  // Pieces of whole large pages, so that no large page is faulted by two threads at once.
  constexpr std::uintptr_t PIECE = 4 * GRANDE;
  const std::uintptr_t premiere = a / PIECE * PIECE;
  const std::size_t pieces = static_cast<std::size_t>((b - premiere + PIECE - 1) / PIECE);
  core_types::parallel_for(std::size_t{0}, pieces, [&](std::size_t i) {
    const std::uintptr_t x = std::max(a, premiere + i * PIECE), y = std::min(b, premiere + (i + 1) * PIECE);
    if (y > x) ::madvise(reinterpret_cast<void*>(x), y - x, MADV_POPULATE_WRITE);
  });
}

}  // namespace orvan::graphasm::core_types::memoire
