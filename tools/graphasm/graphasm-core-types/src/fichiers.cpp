#include "orvan/graphasm/core_types/fichiers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "orvan/base/error.hpp"

namespace orvan::graphasm::core_types {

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

void supprimer_silencieux(const std::filesystem::path& chemin) {
  std::error_code ec;
  std::filesystem::remove(chemin, ec);
}

EcrivainFichier::EcrivainFichier(const std::filesystem::path& chemin, std::size_t tampon, Mode mode)
    : chemin_(chemin), tampon_(tampon) {
  const int drapeaux = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::creer_nouveau ? O_EXCL : O_TRUNC);
  fd_ = ::open(chemin.c_str(), drapeaux, 0644);
  if (fd_ < 0) echec_io(chemin, "création de", errno);
}

EcrivainFichier::~EcrivainFichier() {
  if (fd_ >= 0) {
    try {
      vider();
    } catch (...) {
    }
    ::close(fd_);
  }
}

void EcrivainFichier::ecrire(const void* octets, std::size_t n) {
  const char* p = static_cast<const char*>(octets);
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
  ecrire_tout(fd_, tampon_.data(), n, chemin_);
}

void EcrivainFichier::ecrire_a(std::uint64_t position, const void* octets, std::size_t n) {
  vider();
  const char* p = static_cast<const char*>(octets);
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
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) echec_io(chemin_, "fermeture de", errno);
}

LecteurFichier::LecteurFichier(const std::filesystem::path& chemin, std::size_t tampon)
    : chemin_(chemin), tampon_(tampon) {
  fd_ = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) echec_io(chemin, "ouverture de", errno);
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
        r = ::read(fd_, tampon_.data(), tampon_.size());
      } while (r < 0 && errno == EINTR);
      if (r < 0) echec_io(chemin_, "lecture de", errno);
      if (r == 0) break;
      debut_ = 0, fin_ = static_cast<std::size_t>(r);
    }
    const std::size_t m = std::min(n - fait, fin_ - debut_);
    std::memcpy(p + fait, tampon_.data() + debut_, m);
    debut_ += m, fait += m;
  }
  return fait;
}

void LecteurFichier::positionner(std::uint64_t octet) {
  if (::lseek(fd_, static_cast<off_t>(octet), SEEK_SET) < 0) echec_io(chemin_, "positionnement dans", errno);
  debut_ = fin_ = 0;
}

void LecteurFichier::sauter(std::uint64_t n) {
  if (n <= fin_ - debut_) {
    debut_ += n;
    return;
  }
  const std::uint64_t reste = n - (fin_ - debut_);
  debut_ = fin_ = 0;
  if (::lseek(fd_, static_cast<off_t>(reste), SEEK_CUR) < 0) echec_io(chemin_, "positionnement dans", errno);
}

void LecteurFichier::lire_exact(void* dest, std::size_t n) {
  if (lire(dest, n) != n) throw base::Error("fin de fichier inattendue dans " + chemin_.string());
}

LecteurPositionne::LecteurPositionne(const std::filesystem::path& chemin) : chemin_(chemin) {
  fd_ = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) echec_io(chemin, "ouverture de", errno);
}

LecteurPositionne::~LecteurPositionne() {
  if (fd_ >= 0) ::close(fd_);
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
