#include "orvan/graphasm/output/ecrivain.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/graphasm/core_types/fichiers.hpp"

namespace orvan::graphasm::output {

using core_types::echec_io;

void Ecrivain::ecrire_lignes(std::string_view lettres, std::size_t largeur) {
  for (std::size_t i = 0; i < lettres.size(); i += largeur) {
    ecrire(lettres.substr(i, largeur));
    ecrire('\n');
  }
}

EcrivainFichierTexte::EcrivainFichierTexte(std::filesystem::path cible, std::size_t tampon)
    : cible_(std::move(cible)), tampon_(tampon == 0 ? 1 : tampon) {
  // The shared output rules: a link is followed, a FIFO or a device written into.
  base::OutputNode noeud{cible_, false};
  try {
    noeud = base::resolve_output(cible_);
  } catch (const base::Error&) {
  }
  const std::filesystem::path reelle = noeud.target;
  direct_ = noeud.through;
  cible_ = reelle;
  // The temporary is made anew under a name no one can know before the run: never a file or a
  // link left there.
  if (direct_) {
    ecrit_ = reelle;
    fd_ = base::open_through(noeud);
  } else {
    fd_ = base::open_temp_beside(reelle, ecrit_, 0644);
  }
  if (fd_ < 0) echec_io(cible_, "création de", errno);
  if (!direct_) garde_ = std::make_unique<base::RemovedOnSignal>(ecrit_);
}

EcrivainFichierTexte::~EcrivainFichierTexte() {
  if (fd_ < 0) return;
  ::close(fd_);
  if (!direct_) {
    std::error_code ec;
    std::filesystem::remove(ecrit_, ec);
  }
}

void EcrivainFichierTexte::ecrire(std::string_view texte) {
  if (fd_ < 0) throw base::Error("écriture de " + cible_.string() + " après sa fermeture");
  while (!texte.empty()) {
    if (plein_ == tampon_.size()) vider();
    const std::size_t m = std::min(texte.size(), tampon_.size() - plein_);
    std::memcpy(tampon_.data() + plein_, texte.data(), m);
    plein_ += m;
    texte.remove_prefix(m);
  }
}

void EcrivainFichierTexte::vider() {
  // The buffer counts as emptied even when the write fails, so a second flush does not repeat it.
  const std::size_t n = plein_;
  plein_ = 0;
  core_types::ecrire_tout(fd_, tampon_.data(), n, cible_);
}

void EcrivainFichierTexte::terminer() {
  if (fd_ < 0) return;
  vider();
  if (!direct_ && ::fsync(fd_) != 0) echec_io(cible_, "écriture de", errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    if (!direct_) {
      std::error_code ec;
      std::filesystem::remove(ecrit_, ec);
    }
    echec_io(cible_, "fermeture de", err);
  }
  if (direct_) return;
  if (::rename(ecrit_.c_str(), cible_.c_str()) != 0) {
    const int err = errno;
    std::error_code ec;
    std::filesystem::remove(ecrit_, ec);
    garde_.reset();
    echec_io(cible_, "renommage vers", err);
  }
  // The temporary's name is free again: nothing of the run's is there to remove any more.
  garde_.reset();
}

void copier_fichier(const std::filesystem::path& source, const std::filesystem::path& cible) {
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) echec_io(source, "ouverture de", errno);
  EcrivainFichierTexte sortie(cible, 65536);
  char bloc[65536];
  for (;;) {
    const ssize_t r = ::read(fd, bloc, sizeof bloc);
    if (r < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      echec_io(source, "lecture de", err);
    }
    if (r == 0) break;
    try {
      sortie.ecrire(std::string_view(bloc, static_cast<std::size_t>(r)));
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  ::close(fd);
  sortie.terminer();
}

}  // namespace orvan::graphasm::output
